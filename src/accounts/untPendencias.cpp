#include "accounts/untPendencias.h"

#include <exception>
#include <functional>

#include "platform/dialogs/dialogs.h"
#include "platform/format/format.h"
#include "platform/text/ascii.h"
#include "startup/backoffice/backoffice.h"
#include "startup/backoffice/model_request_http.h"
#include "startup/base/outgoing_request.h"
#include "startup/base/rotinas.h"
#include "startup/base/screen_cursor.h"

namespace pdv::accounts {

namespace json = platform::json;
using platform::table::Table;

namespace {

std::string dia(const QDate& data) {
    return platform::format::formatDateTime("yyyy-mm-dd", data);
}

// One POST of a body on the main API host through waitFor; true when the back office took it.
bool enviar(startup::TRequisicao& r, const std::string& rota, const json::Object& corpo,
            const startup::WaitFor& waitFor, const std::string& recurso = {}) {
    const bool ok = startup::chamarApi(r, {"post", rota, recurso, corpo.toJson()}, waitFor);
    if (!ok) r.MostrarMensagem();
    return ok;
}

}  // namespace

bool CarregarLinhas(Table& tabela, const std::function<void()>& carregar) {
    try {
        carregar();
        return true;
    } catch (const std::exception& e) {
        tabela.clear();
        startup::GravarLog(std::string("Resposta do servidor não pôde ser lida: ") + e.what());
        platform::dialogs::error(std::string("Resposta do servidor não pôde ser lida: ") + e.what());
        return false;
    }
}

bool CarregarHistoricoVendas(Table& vendas, const std::string& produto, int64_t clienteId,
                             const QDate& inicio, const std::string& empresa, bool somenteFiscais,
                             bool somentePendentes, const startup::WaitFor& waitFor) {
    json::Object corpo;
    corpo.put("cliente_id", clienteId);
    corpo.put("tipo", somenteFiscais ? "fiscal" : "venda");
    json::Array status{"salva"};
    if (!somentePendentes) status.add("autorizada");
    corpo.put("status", std::move(status));
    corpo.put("emissao_inicial", dia(inicio));
    if (clienteId == 1) corpo.put("length", 1000);
    corpo.put("n_produto", produto);
    if (empresa != "-1") corpo.put("empresas", json::Array{empresa});

    startup::TRequisicao r;
    if (!enviar(r, "sales/order", corpo, waitFor, "historic")) return false;
    return CarregarLinhas(vendas, [&] { startup::TRequisicao::CarregarDataSetTexto(vendas, r.Resposta); });
}

bool CarregarHistoricoOrcamentos(Table& orcamentos, const std::string& produto, int64_t clienteId,
                                 const QDate& inicio, const startup::WaitFor& waitFor) {
    json::Object corpo;
    corpo.put("cliente_id", clienteId);
    corpo.put("tipo", "orcamento");
    corpo.put("status", json::Array{"salva", "autorizada"});
    corpo.put("emissao_inicial", dia(inicio));
    if (clienteId == 1) corpo.put("length", 100);
    corpo.put("n_produto", produto);
    orcamentos.clear();

    startup::TRequisicao r;
    if (!enviar(r, "sales/order", corpo, waitFor, "historic")) return false;
    return CarregarLinhas(orcamentos, [&] { r.CarregarDataSet(orcamentos); });
}

bool CarregarCrediarioQuitado(Table& quitados, int64_t clienteId, const QDate& inicio,
                              const startup::WaitFor& waitFor) {
    json::Object corpo;
    corpo.put("pessoa_id", clienteId);
    corpo.put("hibrido", true);
    corpo.put("data_quitacao_inicio", dia(inicio));
    if (clienteId == 1) corpo.put("length", 500);
    quitados.clear();

    startup::TRequisicao r;
    if (!enviar(r, "finance/bill/credit/paid", corpo, waitFor)) return false;
    return CarregarLinhas(quitados, [&] {
        json::Array linhas = r.RespostaJson.arr("report");
        for (json::Value& v : linhas) {
            if (!v.isObject()) continue;
            json::Object& linha = v.asObject();
            // The date-time fields read "yyyy-mm-dd 00:00:00".
            for (const char* data : {"vencimento", "pagamento"})
                linha.set(data, linha.str(data) + " 00:00:00");
        }
        quitados.loadJson(linhas);
    });
}

bool CarregarValesCredito(Table& vales, int64_t clienteId, bool todos, const QDate& inicio,
                          const startup::WaitFor& waitFor) {
    json::Object corpo;
    corpo.put("pessoa_id", clienteId);
    corpo.put("hibrido", true);
    corpo.put("emissao_inicial", dia(inicio));
    corpo.put("status", todos ? json::Array{"P", "B", "U"} : json::Array{"P"});
    vales.clear();

    startup::TRequisicao r;
    if (!enviar(r, "finance/voucher-credit/list", corpo, waitFor)) return false;
    return CarregarLinhas(vales, [&] { vales.loadJson(json::parseArray(r.Resposta)); });
}

}  // namespace pdv::accounts
