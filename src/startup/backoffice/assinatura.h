// The signed time stamp that authorises the synchronisation routes: "data-auth" is the local time
// "yyyy-mm-dd hh:mm" and "wb-signature" its HMAC-SHA256 under the signing key, in Base64.
#pragma once

#include <string>

namespace pdv::startup {

class TRequisicao;

// HMAC-SHA256 (RFC 2104) of the data under the key: 32 bytes.
std::string CalcularHmacSha256(const std::string& dados, const std::string& chave);
// The "wb-signature" value of a text: Base64 of its HMAC-SHA256 under the configured key.
std::string AssinarTexto(const std::string& texto);
// The current "data-auth" text.
std::string authDateNow();
// Adds "wb-signature" and then "data-auth" to a request (after its other extra headers).
void signRequest(TRequisicao& requisicao, const std::string& dataAuth);
// A signed request to the terminal web host: method, route, then the signature headers.
void prepareTerminalRequest(TRequisicao& requisicao, const std::string& metodo, const std::string& rota,
                            const std::string& dataAuth);

}  // namespace pdv::startup
