// The back office's routes for terminal registration, the access token, the version check, the
// table structure, the first import and the self-update file, with the checks the real back office
// makes (Basic credentials, channel token, request signature, terminal token).
#pragma once

#include <httplib.h>

#include <functional>
#include <string>
#include <string_view>

#include "support/backoffice/backoffice_state.h"
#include "support/shop/sample_shop.h"

namespace pdv::test {

// Gives the sample shop, loading it on first use (throws when it cannot be loaded).
using ShopSource = std::function<const SampleShop&()>;

// Adds every route at the root of server. state and shop must outlive it.
void addBackOfficeRoutes(httplib::Server& server, BackOfficeState& state, ShopSource shop);

// ---- checks for routes added elsewhere ----

// The request carries "wb-signature" = Base64(HMAC-SHA256(signing key, data-auth)) and a
// "data-auth" of the form "yyyy-mm-dd hh:mm" whose minute is within the allowed skew of the
// server's local clock.
bool signatureValid(const httplib::Request& req, const BackOfficeState& state);
// The request carries "Authorization: Bearer <token>" with a token the token route issued.
bool bearerAuthorized(const httplib::Request& req, const BackOfficeState& state);
// The token of the terminal whose access token the request carries; "" when the token was issued
// to no terminal.
std::string requestTerminal(const httplib::Request& req, const BackOfficeState& state);
// Sets a failure reply: status and {"msg": msg}.
void replyMessage(httplib::Response& res, int status, std::string_view msg);

}  // namespace pdv::test
