/*
 * Wraps the back-office calls that feed shared lists and reprints. Each request function builds
 * one TRequisicao and sends it with chamarApi through the caller's WaitFor. On failure it shows
 * the request's message or failure text and returns. On success it fills a Table, returns the raw
 * reply, builds a receipt text and prints it through the session, or passes the JSON to the
 * bankSlips seam. The two store-credit prints share buscarCrediario and imprimirCrediario. They
 * differ only in the resource, the receipt builder and the printed document name.
 */
#include "printing/sessao_servicos.h"

#include <QDate>

#include "platform/dialogs/dialogs.h"
#include "platform/format/shop_clock.h"
#include "printing/comprovante_venda.h"
#include "printing/recibos_financeiros.h"
#include "startup/backoffice/backoffice.h"
#include "startup/backoffice/model_request_http.h"
#include "startup/base/outgoing_request.h"
#include "startup/base/rotinas.h"
#include "startup/base/screen_cursor.h"
#include "startup/session/tobrik_pdv_sessao.h"

namespace pdv::printing {

namespace json = platform::json;
using platform::table::Table;

namespace {

// A GET of finance/bill/credit/<chave>/<recurso> through waitFor; true when the back office
// answered with success.
bool buscarCrediario(startup::TRequisicao& r, const std::string& chave, const char* recurso,
                     const startup::WaitFor& waitFor) {
    // The key is encoded as one path segment, so a documento text cannot add path levels; the
    // resource is appended as given.
    const bool ok = startup::chamarApi(
        r, {"get", "finance/bill/credit", startup::encodePathSegment(chave) + "/" + recurso}, waitFor);
    return ok;
}

// A refusal's failure text: the back office's "msg", else "Nenhum Registro Encontrado(" + the
// reply or why none came + ")".
void mostrarNenhumRegistro(const startup::TRequisicao& r) {
    platform::dialogs::information(r.failureText("Nenhum Registro Encontrado(", ")"));
}

// A store-credit report asked of the back office by its key (refused when 0, with the message
// given) and printed as the session prints receipts.
void imprimirCrediario(int64_t chave, const char* chaveInvalida, const char* recurso,
                       std::string (*montar)(json::Object&, const ReceiptSettings&), const char* documento,
                       const startup::WaitFor& waitFor) {
    // MsgErro with code 400 ends the operation here, before the busy cursor or any request.
    if (chave == 0) startup::MsgErro(chaveInvalida, "", 400);
    // The hourglass stays up until the function returns, on every path.
    startup::BusyCursor ampulheta;
    startup::TRequisicao r;
    // Returning the void MostrarMensagem call shows the refusal and leaves without printing.
    if (!buscarCrediario(r, std::to_string(chave), recurso, waitFor)) return r.MostrarMensagem();
    json::Object relatorio = r.RespostaJson.obj("report");
    // montar turns the report object into the receipt text; the settings are read from the session
    // at each print.
    startup::Sessao().Imprimir(montar(relatorio, ajustesImpressaoSessao()), documento, false, false, true);
}

}  // namespace

ReceiptSettings ajustesImpressaoSessao() {
    ReceiptSettings conf = receiptSettingsFromSession();
    // The session's print footer replaces whatever footer receiptSettingsFromSession gave.
    conf.rodape = startup::Sessao().RodapeImpressao();
    return conf;
}

bool CarregarPendencias(Table& pendencias, const std::string& documento, bool mostrarNaoEncontrado,
                        const startup::WaitFor& waitFor) {
    startup::TRequisicao r;
    // The table is cleared only after success, so a failed request leaves its old rows in place.
    if (!buscarCrediario(r, documento, "pendency", waitFor)) {
        if (mostrarNaoEncontrado) mostrarNenhumRegistro(r);
        return false;
    }
    json::Array& itens = r.RespostaJson.obj("report").arr("itens");
    pendencias.clear();
    // Controls are off while rows are appended; the Reabilitar guard turns them back on at scope
    // exit, even when a field setter throws.
    pendencias.disableControls();
    struct Reabilitar {
        Table& t;
        ~Reabilitar() { t.enableControls(); }
    } reabilitar{pendencias};

    // por writes a member only when the table has a field of that name, so tables with different
    // columns can share this loader.
    auto por = [&](const char* campo, auto&& valor) {
        if (pendencias.hasField(campo)) valor(pendencias.field(campo));
    };
    for (json::Value& v : itens) {
        // Elements that are not objects are skipped without adding a row.
        if (!v.isObject()) continue;
        json::Object& item = v.asObject();
        pendencias.append();
        for (const char* campo : {"competencia", "documento", "juros_modelo", "origem", "n_meio_pagamento",
                                  "n_pessoa", "n_unidade"})
            por(campo, [&](auto f) { f.setString(item.str(campo)); });
        // Each of these dates is parsed and written back as "yyyy-MM-dd HH:mm:ss" text, whatever
        // the field's own type.
        for (const char* campo : {"vencimento", "data_juros", "desconto_data_limite"})
            por(campo, [&](auto f) {
                f.setString(
                    startup::TextoParaData(item.str(campo)).toString("yyyy-MM-dd HH:mm:ss").toStdString());
            });
        for (const char* campo :
             {"juros", "multa", "desconto", "multa_apos", "valor", "valor_original", "valor_multa",
              "valor_juros", "valor_desconto", "valor_pagar", "juros_diario"})
            por(campo, [&](auto f) { f.setFloat(item.number(campo)); });
        for (const char* campo : {"financeiro_id", "origem_id", "dias_atraso", "pessoa_id"})
            por(campo, [&](auto f) { f.setInteger(item.integer(campo)); });
        // parcela "2" and parcela_de "5" give "2/5".
        por("parcela", [&](auto f) { f.setString(item.str("parcela") + "/" + item.str("parcela_de")); });
        // Nothing has been paid at load, so pending starts at the whole valor_pagar.
        por("valor_pago", [&](auto f) { f.setFloat(0); });
        por("valor_pendente", [&](auto f) { f.setFloat(item.number("valor_pagar")); });
        por("dispensa_juros", [&](auto f) { f.setBoolean(item.boolean("dispensa_juros")); });
        // The waived interest and fine start at the full interest and fine of the instalment.
        por("jurosDispensado", [&](auto f) { f.setFloat(item.number("valor_juros")); });
        por("multaDispensada", [&](auto f) { f.setFloat(item.number("valor_multa")); });
        pendencias.post();
    }
    // Leaves the table on its first row, whether or not any row was added.
    pendencias.first();
    return true;
}

void ImprimirPendencias(int64_t clienteId, const startup::WaitFor& waitFor) {
    imprimirCrediario(clienteId, "Cliente Invalido", "pendency", &MontarComprovantePendencias, "Pendencias",
                      waitFor);
}

void ImprimirRecibo(int64_t protocolo, const startup::WaitFor& waitFor) {
    imprimirCrediario(protocolo, "Codigo Protocolo baixa Invalido", "paid", &MontarReciboBaixa, "Recibo",
                      waitFor);
}

void ImprimirVenda(int64_t vendaId, const startup::WaitFor& waitFor) {
    startup::BusyCursor ampulheta;
    startup::TRequisicao r;
    r.AdicionarHeader("kind-report", "json");
    // The id is a number, so it goes into the path without encoding; the header asks the route for
    // JSON report data.
    const bool ok = startup::chamarApi(r, {"get", "sales/order", std::to_string(vendaId) + "/pdf"}, waitFor);
    if (!ok) return r.MostrarMensagem();
    // A reply taken that does not read as JSON, as it came.
    if (r.RespostaJson.contains("json_error")) return platform::dialogs::information(r.replyOrReason());
    startup::Sessao().Imprimir(MontarComprovanteVenda(r.RespostaJson, ajustesImpressaoSessao()), "Venda",
                               false, false, true);
}

bool HistoricoVendasProduto(int64_t produtoId, Table& itens, const std::string& /*gradeId*/,
                            const QDate& inicio, int64_t /*empresaId*/, const startup::WaitFor& waitFor) {
    // Cleared before the request, so here a failure leaves the table empty, unlike
    // CarregarPendencias.
    itens.clear();
    json::Object corpo;
    corpo.put("emissao_inicial", inicio.toString("yyyy-MM-dd").toStdString());
    // The end of the range is today by the shop's clock, not the machine's date.
    corpo.put("emissao_final", platform::format::shopToday().toString("yyyy-MM-dd").toStdString());
    corpo.put("produto_id", static_cast<long long>(produtoId));
    // The limit is sent as the text "1000", not as a number.
    corpo.put("length", "1000");
    corpo.put("tipo_operacao", "venda");
    startup::TRequisicao r;
    const bool ok =
        startup::chamarApi(r, {"post", "inventory/product/historic/sales", "", corpo.toJson()}, waitFor);
    if (!ok) {
        mostrarNenhumRegistro(r);
        return false;
    }
    startup::GravarLog(r.Resposta, "debug");
    json::Value relatorio = r.RespostaJson["report"];
    // A report that is missing or not an array is replaced by an empty array before loading.
    if (!relatorio.isArray()) relatorio = json::Array();
    r.CarregarDataSet(itens, &relatorio);
    itens.first();
    return true;
}

std::optional<std::string> BuscarEstoqueFiliais(int64_t produtoId, int64_t gradeId,
                                                const startup::WaitFor& waitFor) {
    json::Object corpo;
    corpo.put("produtoID", static_cast<long long>(produtoId));
    // A grade of 0 or below leaves gradeamentoID out of the body.
    if (gradeId > 0) corpo.put("gradeamentoID", static_cast<long long>(gradeId));
    startup::TRequisicao r;
    // lerJson is false, so the reply is not parsed and its raw text is what gets returned.
    const bool ok = startup::chamarApi(
        r, {.metodo = "post", .rota = "inventory/product/stock", .corpo = corpo.toJson(), .lerJson = false},
        waitFor);
    if (!ok) {
        platform::dialogs::error(r.failureText("#002 Verifique sua conexão com internet: "));
        return std::nullopt;
    }
    return r.Resposta;
}

void GerarBoletoExpress(const json::Object& corpo, const startup::WaitFor& waitFor) {
    // With the seam empty, getOrReport tells the operator and yields nothing, so no request is
    // sent.
    const auto boletos = seams::bankSlips.getOrReport("Emissão de boletos");
    if (!boletos) return;
    startup::BusyCursor ampulheta;
    startup::TRequisicao r;
    const bool ok =
        startup::chamarApi(r, {"post", "finance/boleto-express/boleto", "", corpo.toJson()}, waitFor);
    if (!ok) {
        r.MostrarMensagem();
        return;
    }
    // The seam gets the whole parsed reply and does all the building, showing and printing.
    boletos(r.RespostaJson);
}

}  // namespace pdv::printing
