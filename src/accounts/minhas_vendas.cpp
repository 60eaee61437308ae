/*
 * Turns the back office's answers into the sales dashboard's tables and labels. The constructor
 * gives each table its columns from the fixed field lists, and campos maps a table back to its
 * list. CarregarSegmentos fills the segment picker from the local database. BuscarMinhasVendas and
 * BuscarVendasSegmento each build a JSON body, post it through enviar, and only then fill their
 * out-parameters. The summary or info the page already holds is replaced only after the reply's
 * rows have loaded, so a refusal leaves the previous figures on screen.
 */
#include "accounts/minhas_vendas.h"

#include <algorithm>
#include <stdexcept>

#include "accounts/historico_cliente.h"
#include "accounts/untPendencias.h"
#include "platform/dialogs/dialogs.h"
#include "platform/format/format.h"
#include "platform/format/money.h"
#include "platform/text/ascii.h"
#include "printing/comprovante_venda.h"
#include "startup/backoffice/backoffice.h"
#include "startup/backoffice/model_request_http.h"
#include "startup/base/rotinas.h"
#include "startup/database/quv_conexao.h"
#include "startup/session/tobrik_pdv_sessao.h"

namespace pdv::accounts {

namespace json = platform::json;
using platform::table::FieldType;
using platform::table::Table;

namespace {

using namespace platform::table::abreviacoes;

// Column lists for the dashboard's grids: field name, type, caption and, for dates and amounts, a
// display format. campos returns these same vectors, so a column added here is both created and
// reported.
const std::vector<platform::table::CampoLista> kDocumentos = {
    {"id", I, "id"},
    {"data_emissao", DT, "Data", 0, DATA},
    {"documento", I, "Documento"},
    {"tipo", S, "Tipo"},
    {"cliente", S, "Cliente"},
    {"frete", F, "Frete", 0, DIN},
    {"icms_st", F, "ST", 0, DIN},
    {"icms", F, "ICMS", 0, DIN},
    {"outras_despesas", F, "Out.Desp.", 0, DIN},
    {"total", F, "Total", 0, DIN},
    {"print", S, "print"},
    {"vendedor", S, "Vendedor"},
};

// Shared by the two segment grids. segmento_id has no caption and comes last, after the grid
// columns.
const std::vector<platform::table::CampoLista> kClientes = {
    {"id", I, "Cliente ID"},
    {"nome", S, "Cliente"},
    {"n_segmento", S, "Segmento"},
    {"ultima_compra", DT, "Ult. Compra"},
    {"valor_compra", F, "Total Compra", 0, DIN},
    {"segmento_id", I},
};

const std::vector<platform::table::CampoLista> kSegmentos = {{"id", I}, {"segmento", S}};

// Every date in a request body goes through this one mask.
std::string dia(const QDate& data) {
    return platform::format::formatDateTime("yyyy-mm-dd", data);
}

// Every amount label on the "Minhas Vendas" page uses the session's totals mask.
std::string dinheiro(double valor) {
    return platform::format::formatFloat(startup::Sessao().MascaraTotalizador(true), valor);
}

// One POST of the dashboard through waitFor; a refusal is shown and gives false.
bool enviar(startup::TRequisicao& r, const std::string& rota, const json::Object& corpo,
            const startup::WaitFor& waitFor) {
    // A call that succeeds but leaves a "json_error" key in the parsed reply counts as a refusal
    // as well, so callers never read a reply that failed to parse.
    if (startup::chamarApi(r, {"post", rota, "", corpo.toJson()}, waitFor) &&
        !r.RespostaJson.find("json_error"))
        return true;
    platform::dialogs::error(r.failureText());
    return false;
}

}  // namespace

// clientesSegmento and vendasSegmento get identical columns from kClientes.
ListasMinhasVendas::ListasMinhasVendas() {
    platform::table::DefinirColunas(documentos, kDocumentos);
    platform::table::DefinirColunas(clientesSegmento, kClientes);
    platform::table::DefinirColunas(vendasSegmento, kClientes);
    platform::table::DefinirColunas(segmentos, kSegmentos);
}

// Lists are matched by address, not by content, so only this object's own tables are recognised;
// any other table throws invalid_argument.
const std::vector<platform::table::CampoLista>& ListasMinhasVendas::campos(const Table& lista) const {
    if (&lista == &documentos) return kDocumentos;
    if (&lista == &clientesSegmento || &lista == &vendasSegmento) return kClientes;
    if (&lista == &segmentos) return kSegmentos;
    throw std::invalid_argument("lista desconhecida do painel de vendas");
}

void CarregarSegmentos(Table& segmentos) {
    segmentos.clear();
    segmentos.append();
    segmentos.field("id").setInteger(0);
    segmentos.field("segmento").setString("Todos");
    segmentos.post();
    startup::TConexao c;
    c.Qry.setSql("select * from pessoas_segmentos where ativo = 'true' order by descricao");
    c.Qry.open();
    while (!c.Qry.eof()) {
        segmentos.append();
        segmentos.field("id").setInteger(c.Qry.fieldByName("id").asInteger());
        std::string descricao(platform::text::trimBlanks(c.Qry.fieldByName("descricao").asString()));
        segmentos.field("segmento").setString(QString::fromStdString(descricao).toUpper().toStdString());
        segmentos.post();
        c.Qry.next();
    }
    segmentos.first();
}

// Whatever Percentual returns is cut by Truncar and then clamped, so an overshoot such as 137
// shows as 100 and a negative result shows as 0.
int ValorMedidor(double realizado, double meta) {
    const int64_t valor = startup::Truncar(startup::Percentual(meta, realizado));
    return static_cast<int>(std::clamp<int64_t>(valor, 0, 100));
}

bool BuscarMinhasVendas(const QDate& inicial, const QDate& final, bool orcamento, bool cancelada,
                        Table& documentos, ResumoMinhasVendas& resumo, const startup::WaitFor& waitFor) {
    // The summary is built in novo and copied into resumo only at the end, so a refused request or
    // a failed load leaves the caller's summary unchanged.
    json::Object corpo;
    corpo.put("dataInicial", dia(inicial));
    corpo.put("dataFinal", dia(final));
    corpo.put("tipo", orcamento ? "orcamento" : "vendas");
    corpo.put("status", cancelada ? "cancelada" : "salva");
    startup::TRequisicao r;
    if (!enviar(r, "sales/order/my", corpo, waitFor)) return false;

    json::Object& resposta = r.RespostaJson;
    json::Object& meta = resposta.obj("meta");
    json::Object& orc = resposta.obj("orcamento");
    ResumoMinhasVendas novo;
    novo.medidorDia = ValorMedidor(meta.number("vendaDia"), meta.number("metaDia"));
    novo.medidorMes = ValorMedidor(meta.number("vendaMes"), meta.number("metaMes"));
    // The quote gauge compares counts, not amounts: quotes won (q_ganho) against quotes generated
    // (q_gerado), both converted to double.
    novo.medidorOrcamentos = ValorMedidor(static_cast<double>(orc.integer("q_ganho")),
                                          static_cast<double>(orc.integer("q_gerado")));
    novo.metaDia = "Meta: " + dinheiro(meta.number("metaDia"));
    novo.realizadoDia = "Realizado:" + dinheiro(meta.number("vendaDia"));
    novo.metaMes = "Meta: " + dinheiro(meta.number("metaMes"));
    novo.realizadoMes = "Realizado:" + dinheiro(meta.number("vendaMes"));
    novo.gerados =
        "(" + std::to_string(orc.integer("q_gerado")) + ")  " + dinheiro(orc.number("total_gerado"));
    novo.ganhos = "(" + std::to_string(orc.integer("q_ganho")) + ")  " + dinheiro(orc.number("total_ganho"));

    // The list is emptied inside the loader, so a refused request leaves the old documents in
    // place. Reply entries that are not objects are skipped.
    const bool carregou = CarregarLinhas(documentos, [&] {
        documentos.clear();
        for (json::Value& v : resposta.arr("vendas")) {
            if (!v.isObject()) continue;
            json::Object& venda = v.asObject();
            const int64_t modelo = venda.integer("modelo");
            documentos.append();
            documentos.field("id").setInteger(venda.integer("id"));
            documentos.field("documento").setInteger(venda.integer("documento"));
            // modelo -1 gives a return and 3 a sale; any other value is shown as a quote.
            documentos.field("tipo").setString(modelo == -1  ? "Devolução"
                                               : modelo == 3 ? "Venda"
                                                             : "Orçamento");
            documentos.field("total").setFloat(venda.number("total_nota"));
            documentos.field("icms_st").setFloat(venda.number("total_icms_st"));
            documentos.field("frete").setFloat(venda.number("total_frete"));
            documentos.field("icms").setFloat(venda.number("total_icms"));
            documentos.field("outras_despesas").setFloat(printing::OutrasDespesasVenda(venda));
            // The emission date is written only when DataBackOffice gives a valid date; otherwise
            // the field stays as the new row left it.
            const QDateTime emissao = startup::DataBackOffice(venda.str("data_emissao"));
            if (emissao.isValid())
                documentos.field("data_emissao")
                    .setString(emissao.toString("yyyy-MM-dd HH:mm:ss").toStdString());
            documentos.field("cliente").setString(venda.str("cliente"));
            documentos.field("print").setString("P");
            documentos.field("vendedor").setString(venda.str("vendedor"));
            documentos.post();
        }
        documentos.first();
    });
    if (!carregou) return false;
    resumo = novo;
    return true;
}

// Unlike BuscarMinhasVendas, the customer list is emptied before the request, so a refusal leaves
// it empty.
bool BuscarVendasSegmento(const QDate& de, const QDate& ate, int64_t segmentoId, bool atendidoPorMim,
                          bool porValor, Table& clientes, InfoSegmentos& info,
                          const startup::WaitFor& waitFor) {
    clientes.clear();
    json::Object corpo;
    corpo.put("data_venda_inicial", dia(de));
    corpo.put("data_venda_final", dia(ate));
    corpo.put("segmento_id", segmentoId == 0 ? json::Value() : json::Value(segmentoId));
    corpo.put("carteira", atendidoPorMim ? "atendidoPorMim" : "minhaCarteira");
    startup::TRequisicao r;
    if (!enviar(r, "sales/order/inf", corpo, waitFor)) return false;

    // The count uses the size of the reply's "pessoas" array itself, not the number of rows the
    // loader produced.
    json::Array& pessoas = r.RespostaJson.arr("pessoas");
    if (!CarregarLinhas(clientes, [&] { r.CarregarDataSet(clientes, &r.RespostaJson["pessoas"]); }))
        return false;
    InfoSegmentos novo;
    // The sum starts at 0. After a value or a running total that money cannot hold it stays empty,
    // and FiguraDoRodape then shows "Valor Invalido".
    std::optional<platform::format::Centesimos4> soma = 0;
    for (json::Value& v : r.RespostaJson.arr("segmentos")) {
        if (!v.isObject()) continue;
        json::Object& s = v.asObject();
        FatiaSegmento fatia;
        fatia.segmento = s.str("segmento");
        // A slice holds the count or the amount, but the sum always adds valor_compra. It is shown
        // only with porValor.
        fatia.valor = porValor ? s.number("valor_compra") : static_cast<double>(s.integer("qtde"));
        // Each amount is converted to fixed point before it is added; 12.5, for example, becomes
        // 125000.
        soma = platform::format::somaSeCouber(soma,
                                              platform::format::paraFixoSeCouber(s.number("valor_compra")));
        novo.fatias.push_back(std::move(fatia));
    }
    novo.contagem = std::to_string(pessoas.size()) + " Cliente(s)";
    if (porValor) novo.contagem += " - R$: " + FiguraDoRodape(soma, "#0.00,");
    // info is replaced only when every step has succeeded.
    info = std::move(novo);
    return true;
}

}  // namespace pdv::accounts
