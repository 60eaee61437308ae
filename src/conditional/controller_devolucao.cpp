/*
 * Implements TDevolucao and the two free calls as single requests to the API v1 host through
 * startup::chamarApi, each failure shown with its own numbered prefix. A return is built in order:
 * BuscarVenda puts the open return in Json, then AdicionarItens and RemoverItem send that open
 * return's "protocolo" (and AdicionarItens its "id") and replace Json with the reply's
 * "resultado". Confirmar then swaps Json for the confirmed document, sets Id and prints.
 * AdicionarItens checks the items locally against Json's "disponivel" before anything is sent. An
 * unusable reply leaves Json as it was.
 */
#include "conditional/controller_devolucao.h"

#include <cmath>
#include <map>
#include <stdexcept>
#include <utility>

#include "conditional/comprovante_devolucao.h"
#include "conditional/controller_condicional.h"
#include "conditional/data_filtro.h"
#include "platform/dialogs/dialogs.h"
#include "platform/format/format.h"
#include "platform/text/ascii.h"
#include "platform/text/numbers.h"
#include "printing/comprovante_comum.h"
#include "startup/backoffice/backoffice.h"
#include "startup/backoffice/model_request_http.h"
#include "startup/base/hosts.h"
#include "startup/base/outgoing_request.h"
#include "startup/base/screen_cursor.h"
#include "startup/session/tobrik_pdv_sessao.h"

namespace pdv::conditional {

namespace {

namespace dialogs = platform::dialogs;
namespace fmt = platform::format;
namespace json = platform::json;
using startup::TRequisicao;

// Base route for every TDevolucao call except RemoverItem, which splits the same path as "vendas"
// plus "devolucao/item/…"; GravarDevolucaoSemOrigem uses its own route.
constexpr const char* kRota = "vendas/devolucao";

void mostrarFalha(const TRequisicao& r, std::string_view prefixo) {
    dialogs::error(r.failureText(prefixo));
}

// A filter id: the text as typed (leading zeros kept, blanks at its ends dropped) when it reads as
// an integer above 0; nothing otherwise.
std::optional<std::string> idFiltro(const std::string& texto) {
    // For example, " 007 " gives "007", while "0", "-3" and "12a" give nothing, so the key is left
    // out of the filter.
    const std::string_view id = platform::text::trimBlanks(texto);
    const std::optional<int64_t> n = platform::text::parseWhole(id);
    if (!n || *n <= 0) return std::nullopt;
    return std::string(id);
}

// The reply's "resultado" object; nothing when the reply has none.
std::optional<json::Object> resultado(TRequisicao& r) {
    json::Value* v = r.RespostaJson.find("resultado");
    if (!v || !v->isObject()) return std::nullopt;
    return v->asObject();
}

// The open return taken from a reply; a reply without one is said.
bool trocarAberta(TRequisicao& r, json::Object& destino) {
    // When the reply has no "resultado" object, destino is not touched, so Json keeps the open
    // return it held before the call.
    std::optional<json::Object> aberta = resultado(r);
    if (!aberta) {
        dialogs::error("Resposta inválida do servidor: " + r.Resposta);
        return false;
    }
    destino = std::move(*aberta);
    return true;
}

// Any value asInteger refuses (missing, text, null) reads as 0; ids are above 0, so 0 here means
// "none".
int64_t inteiroDe(const json::Value& v) {
    try {
        return v.asInteger();
    } catch (const std::exception&) {
        return 0;
    }
}

// Likewise, a value that is not a number reads as 0, which ConferirItens then refuses as a
// quantity.
double numeroDe(const json::Value& v) {
    try {
        return v.asNumber();
    } catch (const std::exception&) {
        return 0;
    }
}

// A quantity at the seven places quantities carry, so 0.1 + 0.2 is 0.3.
int64_t seteCasas(double quantidade) {
    // 0.1 + 0.2 is 0.30000000000000004 in doubles, and times 1e7 that rounds to 3000000, the same
    // as 0.3 does, so the two compare equal.
    return std::llround(quantidade * 1e7);
}

}  // namespace

json::Object TDevolucao::FiltroListar() const {
    // "ativo" and "n_cliente" are always sent; each other key only when its member holds something
    // usable.
    json::Object filtro;
    filtro.put("ativo", Ativo);
    if (auto c = idFiltro(CreditoId)) filtro.put("credito_id", *c);
    if (auto c = idFiltro(ClienteId)) filtro.put("cliente_id", *c);
    if (!EmissaoInicial.empty()) filtro.put("emissao_inicial", dataFiltro(EmissaoInicial));
    if (!EmissaoFinal.empty()) filtro.put("emissao_final", dataFiltro(EmissaoFinal));
    if (!EmpresaDevolucao.empty()) filtro.put("empresa_devolucao", json::Array{EmpresaDevolucao});
    filtro.put("n_cliente", NCliente);
    return filtro;
}

bool TDevolucao::Listar(platform::table::Table& tabela, const startup::WaitFor& waitFor) {
    // Built before the table is cleared, so a bad date throws from dataFiltro and leaves the
    // table's rows as they were.
    const json::Object filtro = FiltroListar();
    tabela.clear();
    TRequisicao r;
    // On failure the table stays empty and TotalDevolucao keeps its last value.
    if (!startup::chamarApi(r, {"post", kRota, "listar", filtro.toJson(), startup::HostApiV1}, waitFor)) {
        mostrarFalha(r, "#010 Verifique sua conexão com internet: ");
        return false;
    }
    r.CarregarDataSet(tabela);
    // A total that is missing or not a number becomes 0.
    TotalDevolucao =
        platform::format::paraFixo(numeroDe(r.RespostaJson["total"].asObject()["total_devolucao"]));
    return true;
}

bool TDevolucao::Cancelar(const startup::WaitFor& waitFor) {
    const std::optional<std::string> motivo =
        dialogs::service().input(dialogs::kDefaultTitle, "Motivo Cancelamento", "", false);
    // Nothing is sent if the prompt is cancelled or the reason holds a control character.
    if (!motivo || !aceitarCabecalho(*motivo, "Motivo")) return false;
    TRequisicao r;
    r.AdicionarHeader("motivo", *motivo);
    if (!startup::chamarApi(r,
                            {.metodo = "delete",
                             .rota = std::string(kRota) + "/" + std::to_string(Id),
                             .host = startup::HostApiV1},
                            waitFor)) {
        mostrarFalha(r, "#011 Verifique sua conexão com internet: ");
        return false;
    }
    dialogs::information("Cancelamento Efetuado com sucesso");
    return true;
}

bool TDevolucao::Imprimir(bool buscar, const startup::WaitFor& waitFor) {
    // Confirmar passes false, so the document it just received is printed without a second
    // request.
    if (buscar) {
        TRequisicao r;
        r.AdicionarHeader("kind-report", "json");
        if (!startup::chamarApi(r,
                                {.metodo = "get",
                                 .rota = kRota,
                                 .recurso = std::to_string(Id) + "/report",
                                 .host = startup::HostApiV1},
                                waitFor)) {
            mostrarFalha(r, "#12 Verifique sua conexão com internet: ");
            return false;
        }
        // A reply carrying "json_error" is treated as unreadable, and Json keeps the document it
        // held.
        if (r.RespostaJson.find("json_error")) {
            dialogs::error("Resposta inválida do servidor: " + r.Resposta);
            return false;
        }
        Json = r.RespostaJson;
    }
    startup::TSessao& sessao = startup::Sessao();
    std::string texto;
    // Only std::invalid_argument, the missing credit number, is caught; any other exception leaves
    // this method.
    try {
        texto = MontarComprovanteDevolucao(Json, printing::receiptSettingsFromSession(),
                                           sessao.DevolucaoDisplay());
    } catch (const std::invalid_argument&) {
        dialogs::error("Devolução sem número de vale crédito: o comprovante não foi impresso");
        return false;
    }
    sessao.Imprimir(texto, "Venda", false, false, true);
    return true;
}

bool TDevolucao::BuscarVenda(const std::string& texto, const startup::WaitFor& waitFor) {
    // Blank text ends the call before the protocol is even checked.
    if (platform::text::trimBlanks(texto).empty()) return false;
    // The protocol of the open return being built goes with the search, so the back office can tie
    // the sale to it.
    const std::string protocolo = Json["protocolo"].asString();
    if (!aceitarCabecalho(protocolo, "Protocolo")) return false;
    TRequisicao r;
    r.AdicionarHeader("protocolo", protocolo);
    if (!startup::chamarApi(r,
                            {.metodo = "get",
                             .rota = kRota,
                             .recurso = "venda/" + startup::encodePathSegment(texto),
                             .host = startup::HostApiV1},
                            waitFor)) {
        mostrarFalha(r, "#013 Verifique sua conexão com internet: ");
        return false;
    }
    return trocarAberta(r, Json);
}

std::string TDevolucao::ConferirItens(const json::Object& corpo) const {
    // Works on copies of Json and corpo, so nothing looked up here changes the object's state.
    json::Object aberta = Json;
    std::map<int64_t, double> disponivel;
    // Entries that are not objects are skipped; entries sharing a venda_item_id add up, so 1 and 2
    // for item 5 allow 3.
    for (json::Value& v : aberta["disponivel"].asArray())
        if (v.isObject())
            disponivel[inteiroDe(v.asObject()["venda_item_id"])] += numeroDe(v.asObject()["quantidade"]);
    json::Object escolhidos = corpo;
    // The first item that fails ends the check with its message.
    for (json::Value& v : escolhidos["itens"].asArray()) {
        if (!v.isObject()) return "Item inválido";
        json::Object& item = v.asObject();
        const int64_t id = inteiroDe(item["venda_item_id"]);
        const double quantidade = numeroDe(item["quantidade"]);
        const auto achado = disponivel.find(id);
        if (achado == disponivel.end()) return "Item " + std::to_string(id) + " não pertence à venda";
        // A missing or unreadable quantity reads as 0 and is refused here.
        if (quantidade <= 0)
            return "Quantidade a devolver do item " + std::to_string(id) + " deve ser maior que zero";
        // Compared at seven places: with 0.1 and 0.2 available for the same item, choosing 0.3
        // passes.
        if (seteCasas(quantidade) > seteCasas(achado->second))
            return "Quantidade a devolver do item " + std::to_string(id) +
                   " maior que a quantidade disponível";
    }
    // An empty string means every item passed, including when "itens" is empty.
    return {};
}

bool TDevolucao::AdicionarItens(json::Object corpo, const startup::WaitFor& waitFor) {
    if (const std::string erro = ConferirItens(corpo); !erro.empty()) {
        dialogs::error(erro);
        return false;
    }
    // Added only after the check, taken from the open return; venda_id goes as a number here.
    corpo.put("protocolo", Json["protocolo"].asString());
    corpo.put("venda_id", inteiroDe(Json["id"]));
    TRequisicao r;
    if (!startup::chamarApi(r, {"post", kRota, "item", corpo.toJson(), startup::HostApiV1}, waitFor)) {
        mostrarFalha(r, "#014 Verifique sua conexão com internet: ");
        return false;
    }
    return trocarAberta(r, Json);
}

bool TDevolucao::RemoverItem(int64_t vendaItemId, const startup::WaitFor& waitFor) {
    const std::string protocolo = Json["protocolo"].asString();
    if (!aceitarCabecalho(protocolo, "Protocolo")) return false;
    TRequisicao r;
    r.AdicionarHeader("protocolo", protocolo);
    // A fixed reason is sent; unlike Cancelar, the operator is not asked for one.
    r.AdicionarHeader("motivo", "removacao de item lançado errado");
    if (!startup::chamarApi(r,
                            {.metodo = "delete",
                             .rota = "vendas",
                             .recurso = "devolucao/item/" + std::to_string(vendaItemId),
                             .host = startup::HostApiV1},
                            waitFor)) {
        mostrarFalha(r, "#015 Verifique sua conexão com internet: ");
        return false;
    }
    return trocarAberta(r, Json);
}

bool TDevolucao::Confirmar(const startup::WaitFor& waitFor) {
    json::Object corpo;
    corpo.put("protocolo", Json["protocolo"].asString());
    // Here venda_id goes as text, unlike AdicionarItens.
    corpo.put("venda_id", std::to_string(inteiroDe(Json["id"])));
    corpo.put("obs", Obs);
    TRequisicao r;
    if (!startup::chamarApi(r, {"post", kRota, "", corpo.toJson(), startup::HostApiV1}, waitFor)) {
        mostrarFalha(r, "#016 Verifique sua conexão com internet: ");
        return false;
    }
    // Without a credit number above 0, Json and Id are left unchanged and nothing is printed.
    if (r.RespostaJson.find("json_error") || inteiroDe(r.RespostaJson["credito_id"]) <= 0) {
        dialogs::error("Resposta sem número de vale crédito: " + r.Resposta);
        return false;
    }
    Json = r.RespostaJson;
    // Taking Id from the new document lets Cancelar and Imprimir(true) address this return
    // afterwards.
    Id = inteiroDe(Json["id"]);
    // Printing's result is ignored: a confirmed return reports true even when the voucher fails to
    // print.
    Imprimir(false);
    return true;
}

bool ListarVendasDevolucao(const json::Object& filtro, json::Array& vendas, const startup::WaitFor& waitFor) {
    TRequisicao r;
    if (!startup::chamarApi(r, {"post", kRota, "listarvendas", filtro.toJson(), startup::HostApiV1},
                            waitFor)) {
        mostrarFalha(r, "#150 Verifique sua conexão com internet: ");
        return false;
    }
    json::Value* lista = r.RespostaJson.find("resultado");
    // A missing or non-array "resultado" gives an empty list, still with true.
    vendas = lista && lista->isArray() ? lista->asArray() : json::Array{};
    return true;
}

bool GravarDevolucaoSemOrigem(const json::Object& corpo, int64_t& id, const startup::WaitFor& waitFor) {
    TRequisicao r;
    const bool ok = startup::chamarApi(
        r, {"post", "vendas/devolucao-sem-origem", "", corpo.toJson(), startup::HostApiV1}, waitFor);
    // The reply is read in both outcomes, since a refusal may still carry the back office's
    // message.
    json::Object resposta = r.RespostaJson;
    if (ok) {
        // A "resultado" without a readable id gives 0 and falls through to the error below.
        id = inteiroDe(resposta["resultado"].asObject()["id"]);
        if (id > 0) return true;
        dialogs::error("Resposta inválida do servidor: " + r.Resposta);
        return false;
    }
    std::string msg;
    if (json::Value* res = resposta.find("resultado"); res && res->isObject())
        if (json::Value* m = res->asObject().find("msg"); m && m->isString()) msg = m->asString();
    // A message that is absent or only blanks falls back to the request's own failure text with
    // this prefix.
    if (platform::text::trimBlanks(msg).empty()) msg = r.failureText("Falha ao gravar a devolução: ");
    dialogs::error(msg);
    return false;
}

}  // namespace pdv::conditional
