#include "sale/prevenda/pendentes.h"

#include <string>

#include "platform/dialogs/dialogs.h"
#include "startup/backoffice/backoffice.h"
#include "startup/backoffice/model_request_http.h"
#include "startup/base/rotinas.h"
#include "startup/session/tobrik_pdv_sessao.h"

namespace pdv::sale {

namespace json = platform::json;

std::optional<json::Array> CarregarPendentes(const startup::WaitFor& waitFor) {
    startup::TRequisicao r;
    const bool ok = startup::chamarApi(r,
                                       {.metodo = "get",
                                        .rota = "finance/cashier",
                                        .recurso = "checkout/list-pending-itens",
                                        .lerJson = false},
                                       waitFor);
    if (!ok) {
        platform::dialogs::information(r.failureText({}, "\n Falha Conexão"));
        return std::nullopt;
    }
    json::Value lista;
    try {
        lista = startup::TRequisicao::TextoParaJson(r.Resposta);
    } catch (const json::ParseError&) {
    }
    if (!lista.isArray()) {
        platform::dialogs::information("Resposta inválida do servidor\n Falha Conexão");
        return std::nullopt;
    }
    return lista.asArray();
}

json::Object CorpoLiquidacao(json::Array liquidacoes, const std::vector<int64_t>& vendas, int64_t caixaId) {
    startup::TSessao& s = startup::Sessao();
    for (json::Value& l : liquidacoes) {
        if (!l.isObject()) continue;
        l.asObject().set("pdv_id", 0);
        l.asObject().set("hibrido_baixa_id", 0);
    }
    json::Object corpo;
    corpo.put("liquidacoes", std::move(liquidacoes));
    json::Array ids;
    for (int64_t v : vendas)
        ids.add(v);
    corpo.put("vendas", std::move(ids));
    corpo.put("caixa_id", caixaId);
    corpo.put("conta_corrente_id", s.ContaCorrenteId());
    corpo.put("pdv_id", s.PdvId());
    return corpo;
}

bool LiquidarPendentes(const json::Object& corpo, const startup::WaitFor& waitFor) {
    startup::TRequisicao r;
    const std::string texto = corpo.toJson();
    const bool ok = startup::chamarApi(
        r, {.metodo = "post", .rota = "finance/cashier/liquidate-sales", .corpo = texto, .lerJson = false},
        waitFor);
    if (!ok) {
        // The payment was taken at the counter: what was taken and for which sales stays on record.
        startup::GravarLog("Baixa de vendas pendentes recusada (" + r.failureDetail() + "): " + texto);
        platform::dialogs::error(r.failureText());
    }
    return ok;
}

}  // namespace pdv::sale
