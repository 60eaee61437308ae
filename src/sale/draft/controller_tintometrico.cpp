/*
 * Talks to the back office's tinting service and turns a priced tint into a sale row. Each public
 * call of TTintometrico empties its target Table and runs one request through executar, which
 * builds a TRequisicao on UrlTintometrico, fetches the token and runs the request inside
 * runWaiting. The caller then parses the reply into that Table with CarregarDataSetValor, using
 * the fields ListasTintometrico declared. SomarItensTintometrico totals a price reply.
 * AdicionarProdutoTintometrico adds the product at the price table's price, and
 * AplicarTintometrico rewrites the sale's row with the highest hibrido_id using the tinting
 * description, price and cost.
 */
#include "sale/draft/controller_tintometrico.h"

#include <utility>

#include "platform/db/query.h"
#include "platform/db/transaction.h"
#include "platform/dialogs/dialogs.h"
#include "platform/format/money.h"
#include "platform/text/ascii.h"
#include "sale/item/item_add.h"
#include "sale/item/item_values.h"
#include "sale/item/totais_venda.h"
#include "startup/backoffice/model_request_http.h"
#include "startup/base/hosts.h"
#include "startup/base/outgoing_request.h"
#include "startup/base/udm.h"
#include "startup/database/quv_conexao.h"
#include "startup/session/tobrik_pdv_sessao.h"

namespace pdv::sale {

namespace dialogs = platform::dialogs;
using platform::table::FieldType;
using platform::text::trimBlanks;
using startup::TConexao;
using startup::TRequisicao;

// Declares each list's fields up front so the loaded replies have columns to fill; only qryItens
// gets captions, and custo_medio, marca_id and unidade_id get none.
ListasTintometrico::ListasTintometrico() {
    qryTintometrico.addField("id", FieldType::Integer);
    qryTintometrico.addField("descricao", FieldType::String);
    qryColecao.addField("codColecao", FieldType::Integer);
    qryColecao.addField("nomeColecao", FieldType::String);
    qryBase.addField("codBase", FieldType::Integer);
    qryBase.addField("nomeBase", FieldType::String);
    qryBase.addField("codProduto", FieldType::Integer);
    qryBase.addField("nomeProduto", FieldType::String);
    qryBase.addField("descricaoGrupoProduto", FieldType::String);
    qryEmbalagens.addField("codEmbalagem", FieldType::Integer);
    qryEmbalagens.addField("descricaoEmbalagem", FieldType::String);
    // In the grid's order: "ID", "Descrição", "Qtde", "UN", "Valor", "Sub Total".
    qryItens.addField("produto_id", FieldType::Integer, "ID");
    qryItens.addField("descricao", FieldType::String, "Descrição");
    qryItens.addField("quantidade", FieldType::Float, "Qtde");
    qryItens.addField("unidade_medida", FieldType::String, "UN");
    qryItens.addField("valor", FieldType::Float, "Valor");
    qryItens.addField("subtotal", FieldType::Float, "Sub Total");
    qryItens.addField("custo_medio", FieldType::Float);
    qryItens.addField("marca_id", FieldType::Integer);
    qryItens.addField("unidade_id", FieldType::Integer);
}

// executar appends each call's segment to this root through the request's Segmento, giving for
// example ".../tintometric/list".
std::string UrlTintometrico() {
    return startup::backofficeSettings().apiProducao + "inventory/product/tintometric/";
}

TTintometrico::TTintometrico(startup::WaitFor waitFor) : waitFor_(std::move(waitFor)) {}

// The token is fetched inside the waited block, so fetching it also runs under the window's wait.
// On a refusal resposta and respostaJson are left untouched; callers have already emptied their
// Table, so it stays empty.
bool TTintometrico::executar(const std::string& metodo, const std::string& segmento, const std::string& corpo,
                             std::string& resposta, json::Object& respostaJson) {
    TRequisicao r;
    r.Metodo = metodo;
    r.UrlBase = UrlTintometrico();
    r.Segmento = segmento;
    r.Corpo = corpo;
    bool sucesso = false;
    startup::runWaiting(waitFor_, [&] {
        r.Token = startup::ObterToken();
        sucesso = r.Executar(true);
    });
    if (!sucesso) {
        dialogs::error(r.failureText());
        return false;
    }
    // r is local, so its reply is moved out rather than copied.
    resposta = std::move(r.Resposta);
    respostaJson = std::move(r.RespostaJson);
    return true;
}

namespace {

// A system's id as the one path segment it stands for.
std::string segmentoSistema(const std::string& sistema, const char* operacao) {
    // Blanks are trimmed before encoding, so a system " 3 " gives the segment "3/colection".
    return startup::encodePathSegment(std::string(trimBlanks(sistema))) + "/" + operacao;
}

void carregar(Table& tabela, const json::Value& valor) {
    TRequisicao::CarregarDataSetValor(tabela, valor);
}

}  // namespace

// The raw text is parsed as a json::Value rather than read from respostaJson, which is an Object,
// so a reply that is a bare list can still be loaded.
bool TTintometrico::Listar(Table& qryTintometrico) {
    qryTintometrico.clear();
    std::string resposta;
    json::Object respostaJson;
    if (!executar("get", "list", {}, resposta, respostaJson)) return false;
    carregar(qryTintometrico, json::parse(resposta));
    return true;
}

bool TTintometrico::Colecoes(Table& qryColecao, const std::string& sistema) {
    qryColecao.clear();
    std::string resposta;
    json::Object respostaJson;
    if (!executar("get", segmentoSistema(sistema, "colection"), {}, resposta, respostaJson)) return false;
    carregar(qryColecao, json::parse(resposta));
    return true;
}

// RespostaCor is cleared before the call, so a refused search leaves it empty; a reply without
// "produtos" leaves qryBase empty but still gives true.
bool TTintometrico::BuscarCor(Table& qryBase, const json::Object& corpo, const std::string& sistema) {
    qryBase.clear();
    RespostaCor.clear();
    std::string resposta;
    json::Object respostaJson;
    if (!executar("post", segmentoSistema(sistema, "color"), corpo.toJson(), resposta, respostaJson))
        return false;
    RespostaCor = json::parseObject(resposta);
    if (const json::Value* produtos = RespostaCor.find("produtos")) carregar(qryBase, *produtos);
    return true;
}

bool TTintometrico::Embalagens(Table& qryEmbalagens, const json::Object& corpo, const std::string& sistema) {
    qryEmbalagens.clear();
    std::string resposta;
    json::Object respostaJson;
    if (!executar("post", segmentoSistema(sistema, "packaging"), corpo.toJson(), resposta, respostaJson))
        return false;
    // A reply that wraps its rows in "resultado" is unwrapped; any other reply is parsed and
    // loaded whole.
    if (const json::Value* resultado = respostaJson.find("resultado"))
        carregar(qryEmbalagens, *resultado);
    else
        carregar(qryEmbalagens, json::parse(resposta));
    return true;
}

bool TTintometrico::Precos(Table& qryItens, const json::Object& corpo, const std::string& sistema) {
    qryItens.clear();
    std::string resposta;
    json::Object respostaJson;
    if (!executar("post", segmentoSistema(sistema, "quantity"), corpo.toJson(), resposta, respostaJson))
        return false;
    carregar(qryItens, json::parse(resposta));
    return true;
}

// Subtotals go through conta's fixed-point sum, and conta.cabe() reports whether any conversion or
// addition overflowed. For example, subtotals 10,50 and 4,25 give valor 14,75, and rows with cost
// 2 x 3 and 1,5 x 1 give custo 7,5.
TotaisTintometrico SomarItensTintometrico(Table& qryItens) {
    TotaisTintometrico t;
    // The subtotals are money, added as such; the cost is a product of the rows' cost and
    // quantity, of more places than money keeps, and is added as it comes.
    platform::format::ContaEmDinheiro conta;
    platform::format::Centesimos4 valor = 0;
    for (qryItens.first(); !qryItens.eof(); qryItens.next()) {
        valor = conta.mais(valor, conta.fixo(qryItens.field("subtotal").asFloat()));
        t.custo += qryItens.field("custo_medio").asFloat() * qryItens.field("quantidade").asFloat();
    }
    // The cursor goes back to the first row so the caller can read the first priced row's
    // description.
    qryItens.first();
    t.cabe = conta.cabe();
    t.valor = t.cabe ? platform::format::deFixo(valor) : 0;
    return t;
}

// For example, "Tinta", "B1" and "123" give "Tinta(Base: B1 cor : 123)", with no blank before the
// parenthesis.
std::string DescricaoTintometrico(const std::string& descricao, const std::string& base,
                                  const std::string& cor) {
    return descricao + "(" + "Base: " + base + " cor : " + cor + ")";
}

// A product id of 0 or below means nothing is to be sold: false, with no fit check and nothing
// added.
bool AdicionarProdutoTintometrico(int64_t vendaId, const ResultadoTintometrico& resultado) {
    if (resultado.ProdutoId <= 0) return false;
    // The product at the tinting price, as AplicarTintometrico will write it, must fit the sale
    // before the product is added at the table's.
    const json::Object tingido{{"quantidade", 1},
                               {"valor_unitario", resultado.ValorTotal},
                               {"valor_final", resultado.ValorTotal},
                               {"vl_produtos", resultado.ValorTotal}};
    RecusarSeNaoCouber(vendaId, {&tingido});
    // The product id is passed as text, with quantity 1 and the session's price table.
    return AdicionarItemVenda(std::to_string(resultado.ProdutoId), vendaId, false, 1, 0,
                              startup::Sessao().TabelaPrecoId(), false);
}

void AplicarTintometrico(int64_t vendaId, const ResultadoTintometrico& resultado) {
    TConexao c;
    // The row with the highest hibrido_id of the sale is taken; a sale with no rows returns
    // without change.
    c.Qry.setSql("select * from venda_itens where hibrido_venda_id = ? order by hibrido_id desc limit 1");
    c.Qry.bind(1, vendaId);
    c.Qry.open();
    if (c.Qry.eof()) {
        c.Qry.close();
        return;
    }
    json::Object item = c.RegistroAtualJson();
    c.Qry.close();

    // With quantity fixed at 1, vl_produtos equals the price and vl_custo the cost. For example,
    // price 80 and cost 50 give lucro 30.
    const double quantidade = 1;
    const double valor = resultado.ValorTotal;
    const double custo = resultado.CustoTotal;
    item.set("descricao", resultado.Descricao);
    // All six price columns take the same value, so valor and valor_final are equal and the row
    // carries no discount.
    for (const char* membro : {"valor_unitario", "tributavel_valor", "valor_final", "valor",
                               "valor_acima_de_default", "pdv_valor_alternativo_default"})
        item.set(membro, valor);
    item.set("vl_produtos", quantidade * valor);
    item.set("custo_unitario", custo);
    item.set("vl_custo", quantidade * custo);
    item.set("lucro", item.number("vl_produtos") - item.number("vl_custo"));
    // The row is normalised before the fit check, so the check sees the values that will be
    // written.
    NormalizarItem(item, vendaId);
    // The row in place of the stored one (the same hibrido_id) must fit the sale's totals.
    RecusarSeNaoCouber(vendaId, {&item});

    // Columns the row held as null stay null.
    json::Object gravar;
    // Values are moved out of item, which is not read after this loop.
    for (auto& [nome, v] : item)
        if (!v.isNull()) gravar.put(nome, std::move(v));
    c.AtualizarJson("venda_itens", gravar);
}

}  // namespace pdv::sale
