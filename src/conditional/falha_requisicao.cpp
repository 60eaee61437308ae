/*
 * Turns a failed request into the message the operator sees, taking the reply's "msg" first, then
 * the raw reply, then the reason from the request layer.
 */
#include "conditional/falha_requisicao.h"

#include "platform/json/json.h"
#include "platform/text/ascii.h"

namespace pdv::conditional {

std::string textoFalha(const startup::TRequisicao& r, std::string_view prefixo) {
    try {
        const platform::json::Object resposta = platform::json::parseObject(r.Resposta);
        if (const platform::json::Value* msg = resposta.find("msg")) return msg->asString();
    } catch (const std::exception&) {
        // not an object: the raw reply below
    }
    // A reply made only of blanks counts as no reply.
    if (!platform::text::trimBlanks(r.Resposta).empty()) return std::string(prefixo) + r.Resposta;
    return std::string(prefixo) + r.failureReason();
}

}  // namespace pdv::conditional
