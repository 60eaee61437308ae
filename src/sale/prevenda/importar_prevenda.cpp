#include "sale/prevenda/importar_prevenda.h"

#include <string>

#include "platform/dialogs/dialogs.h"
#include "platform/text/ascii.h"
#include "sale/prevenda/pedido.h"
#include "startup/backoffice/backoffice.h"
#include "startup/backoffice/model_request_http.h"
#include "startup/base/rotinas.h"
#include "startup/session/tobrik_pdv_sessao.h"

namespace pdv::sale {

namespace json = platform::json;

json::Object CorpoPreVendas(const QDate& hoje) {
    json::Object corpo;
    corpo.put("status", json::Array{"pre-venda"});
    corpo.put("empresas", json::Array{startup::Sessao().EmpresaId()});
    // The back office reads the day from its midnight on, written in UTC.
    corpo.put("emissao_inicial", startup::InicioDiaBackOffice(hoje));
    return corpo;
}

std::optional<json::Array> BuscarPreVendas(const startup::WaitFor& waitFor) {
    startup::TRequisicao r;
    const std::string corpo = CorpoPreVendas(startup::HojeLoja()).toJson();
    const bool ok = startup::chamarApi(r, {"post", "sales/order/pre-sale", "", corpo}, waitFor);
    if (!ok) {
        platform::dialogs::error(r.failureText("#003 Verifique sua conexão com internet: "));
        return std::nullopt;
    }
    const json::Value* resultado = r.RespostaJson.find("resultado");
    if (!resultado || !resultado->isArray()) return json::Array{};
    return resultado->asArray();
}

int64_t ImportarPreVenda(int64_t preVendaId, const startup::WaitFor& waitFor) {
    return BuscarPedidoEdicao(
        preVendaId, {.modelo = 3, .novoRascunho = true, .preVenda = true, .editando = false}, waitFor);
}

}  // namespace pdv::sale
