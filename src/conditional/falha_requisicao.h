// Why a call of this subsystem failed, in the words the operator sees.
#pragma once

#include <string>
#include <string_view>

#include "startup/backoffice/model_request_http.h"

namespace pdv::conditional {

// The reply's "msg" when the reply is a JSON object that has one; else the raw reply after the
// operation's prefix (which may be empty); else, when no reply came, the prefix and the reason
// the request layer gives (TRequisicao::failureReason).
std::string textoFalha(const startup::TRequisicao& r, std::string_view prefixo = {});

}  // namespace pdv::conditional
