/*
 * Signs the synchronisation requests: the "data-auth" time-stamp text is put through HMAC-SHA256
 * under the configured signing key and sent Base64-encoded as "wb-signature" beside the stamp
 * itself. authDateNow makes the stamp, signRequest adds both headers, and prepareTerminalRequest
 * aims a request at the terminal web host before signing it. Callers take one stamp and hand the
 * same text to signing and sending, so what is signed is exactly what is sent.
 */
#include "startup/backoffice/assinatura.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QMessageAuthenticationCode>

#include "platform/format/format.h"
#include "startup/backoffice/backoffice.h"
#include "startup/backoffice/model_request_http.h"
#include "startup/base/rotinas.h"

namespace pdv::startup {

std::string CalcularHmacSha256(const std::string& dados, const std::string& chave) {
    // The 32 raw digest bytes come back in a std::string, not as hex, and may contain zero bytes.
    return QMessageAuthenticationCode::hash(QByteArray::fromStdString(dados),
                                            QByteArray::fromStdString(chave), QCryptographicHash::Sha256)
        .toStdString();
}

std::string AssinarTexto(const std::string& texto) {
    // Texts are UTF-8 throughout the program: the bytes signed are the text's own.
    return QByteArray::fromStdString(CalcularHmacSha256(texto, backofficeSettings().chaveAssinatura))
        .toBase64()
        .toStdString();
}

std::string authDateNow() {
    // The stamp comes from the back office clock, so a moved test clock moves the signed time too.
    return platform::format::formatDateTime("yyyy-mm-dd hh:nn", AgoraBackOffice());
}

void signRequest(TRequisicao& requisicao, const std::string& dataAuth) {
    requisicao.AdicionarHeader("wb-signature", AssinarTexto(dataAuth));
    requisicao.AdicionarHeader("data-auth", dataAuth);
}

void prepareTerminalRequest(TRequisicao& requisicao, const std::string& metodo, const std::string& rota,
                            const std::string& dataAuth) {
    requisicao.Metodo = metodo;
    // No bearer token is set here: on the terminal host the request is authorised by the signature
    // headers alone.
    requisicao.UrlBase = UrlApi(HostPdv);
    requisicao.Rota = rota;
    signRequest(requisicao, dataAuth);
}

}  // namespace pdv::startup
