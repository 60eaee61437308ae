/*
 * Handles a return that has no origin sale. Products are looked up in the local catalogue, one
 * piece per product is appended at the value typed by the operator, and the totals are kept in
 * checked fixed-point money. From those the JSON body of the new return is built. The usual path
 * is BuscarProdutoDevolucao, then InserirItemSemOrigem, then CorpoDevolucaoSemOrigem. The totals
 * are never stored: CalcularTotaisSemOrigem sums them again from the table each time, so the table
 * is the only state.
 */
#include "conditional/devolucao_sem_origem.h"

#include "platform/db/query.h"
#include "platform/format/money.h"
#include "platform/text/numbers.h"
#include "printing/texto_impressao.h"
#include "sale/item/item_add.h"
#include "startup/base/rotinas.h"
#include "startup/base/udm.h"
#include "startup/database/quv_conexao.h"
#include "startup/session/tobrik_pdv_sessao.h"

namespace pdv::conditional {

namespace {

namespace json = platform::json;
namespace table = platform::table;
using table::FieldType;

// The lookup uses the terminal's storage location and price table. It runs on the local database
// and gives the rows as a JSON array.
json::Array consultar(const std::string& codigo, const std::string& grade) {
    startup::TSessao& s = startup::Sessao();
    const sale::ConsultaProduto consulta = sale::ConsultarProdutoTabela(
        codigo, std::to_string(s.ArmazenamentoId()), std::to_string(s.TabelaPrecoId()), grade);
    // An empty SQL text means there is nothing to run, so no rows come back.
    if (consulta.sql.empty()) return {};
    platform::db::Query q(startup::banco());
    consulta.preparar(q);
    q.open();
    return startup::TConexao::DataSetParaJson(q);
}

}  // namespace

void DefinirCamposSemOrigem(table::Table& itens) {
    // Only some fields get a caption; the rest are added without one.
    itens.addField("produto_id", FieldType::Integer, "ID Produto");
    itens.addField("n_marca", FieldType::String, "Marca");
    itens.addField("n_unidade", FieldType::String, "UN");
    itens.addField("quantidade", FieldType::Float, "Qtde");
    itens.addField("valor_unitario", FieldType::Float, "Valor");
    itens.addField("valor_final", FieldType::Float);
    itens.addField("aliq_desconto", FieldType::Float);
    itens.addField("vl_desconto", FieldType::Float);
    itens.addField("sub_total", FieldType::Float, "SubTotal");
    itens.addField("descricao", FieldType::String, "Descrição");
    for (const char* custo : {"valor_custof", "valor_custo", "total_custof", "total_custo"})
        itens.addField(custo, FieldType::Float);
    itens.addField("grade_id", FieldType::Integer);
    itens.addField("descricao_adicional", FieldType::String);
}

std::optional<json::Object> BuscarProdutoDevolucao(const std::string& codigo, const std::string& grade) {
    json::Array linhas = consultar(codigo, grade);
    // Several variants: the one the operator picks is looked up again.
    if (linhas.size() > 1) {
        const std::optional<sale::VarianteEscolhida> escolha = sale::EscolherVariante(linhas);
        // Cancelling the picker returns nothing, and no check is made.
        if (!escolha) return std::nullopt;
        linhas = consultar(escolha->produtoId, escolha->gradeId);
    }
    // No rows gives an empty object, which then goes through the same checks as a real row.
    json::Object produto = linhas.empty() ? json::Object() : linhas[0].asObject();
    const std::optional<int64_t> id = platform::text::parseWhole(produto["produto_id"].asString());
    // The checks run in this order, so the first one that fails decides the message.
    if (!id || *id == 0) startup::MsgErro("Produto Invalido");
    if (produto.number("valor") == 0) startup::MsgErro("produto sem preco definido");
    if (produto.str("ativo") == "false") startup::MsgErro("produto esta inativo");
    // A unit description shorter than 2 characters is rejected.
    if (printing::TamanhoCaracteres(produto.str("medida_descricao")) < 2)
        startup::MsgErro("Unidade Medida informada Invalida");
    return produto;
}

bool InserirItemSemOrigem(table::Table& itens, json::Object& produto, double valor) {
    const double custo = produto.number("custo_unitario");
    // The totals with this item, before it is appended.
    TotaisSemOrigem t = CalcularTotaisSemOrigem(itens);
    platform::format::ContaEmDinheiro conta;
    t.devolucao = conta.mais(t.devolucao, conta.fixo(valor));
    t.custo = conta.mais(t.custo, conta.fixo(custo));
    // The profit is worked out here so that it, too, passes through the overflow check made by
    // conta.cabe().
    conta.menos(t.devolucao, t.custo);
    // If the existing totals, the new sums or the profit do not fit, nothing is appended.
    if (!t.cabe || !conta.cabe()) return false;

    itens.append();
    itens.field("produto_id").setInteger(produto.integer("produto_id"));
    itens.field("descricao").setString(produto.str("descricao"));
    itens.field("n_marca").setString(produto.str("n_marca"));
    itens.field("n_unidade").setString(produto.str("medida_descricao"));
    // The quantity is always one piece, so the typed value serves as unit price, final price and
    // subtotal at once.
    itens.field("quantidade").setFloat(1);
    for (const char* campo : {"valor_unitario", "valor_final", "sub_total"})
        itens.field(campo).setFloat(valor);
    itens.field("aliq_desconto").setFloat(0);
    itens.field("vl_desconto").setFloat(0);
    // With one piece, the unit cost and the total cost are the same value.
    for (const char* campo : {"valor_custof", "valor_custo", "total_custof", "total_custo"})
        itens.field(campo).setFloat(custo);
    itens.field("grade_id").setInteger(0);
    itens.field("descricao_adicional").setString("");
    itens.post();
    return true;
}

// Sums sub_total as the return's value and total_custof as its cost, each passed through the same
// ContaEmDinheiro so any overflow is caught.
TotaisSemOrigem CalcularTotaisSemOrigem(const table::Table& itens) {
    platform::format::ContaEmDinheiro conta;
    TotaisSemOrigem t;
    const int subtotal = itens.fieldIndex("sub_total");
    const int custo = itens.fieldIndex("total_custof");
    for (int r = 0; r < itens.recordCount(); ++r) {
        t.devolucao = conta.mais(t.devolucao, conta.fixo(itens.cell(r, subtotal).asFloat()));
        t.custo = conta.mais(t.custo, conta.fixo(itens.cell(r, custo).asFloat()));
    }
    t.lucro = conta.menos(t.devolucao, t.custo);
    // On any overflow every amount is zeroed and cabe is false, so no partial total is used.
    if (!conta.cabe()) return TotaisSemOrigem{0, 0, 0, false};
    return t;
}

json::Object CorpoDevolucaoSemOrigem(const table::Table& itens, int64_t clienteId, int64_t vendedorId,
                                     int64_t operadorId, int64_t empresaId, const std::string& dataEmissao) {
    const TotaisSemOrigem t = CalcularTotaisSemOrigem(itens);
    // Totals that do not fit stop the operation before any body is built.
    if (!t.cabe) startup::MsgErro("Valor Invalido");
    json::Object corpo;
    corpo.put("data_emissao", dataEmissao);
    corpo.put("cliente_id", clienteId);
    corpo.put("vendedor_id", vendedorId);
    corpo.put("operador_id", operadorId);
    corpo.put("empresa_devolucao_id", empresaId);
    // The same company is given as both the return's company and the sale's company.
    corpo.put("empresa_venda_id", empresaId);
    // The fixed-point totals are turned back into plain numbers for the JSON.
    corpo.put("total_devolucao", platform::format::deFixo(t.devolucao));
    corpo.put("total_custo", platform::format::deFixo(t.custo));
    corpo.put("total_lucro", platform::format::deFixo(t.lucro));
    corpo.put("obs", "");
    corpo.put("ativo", true);
    // The items are sent with the fields in the order DefinirSemOrigem added them.
    corpo.put("itens", itens.toJson());
    return corpo;
}

}  // namespace pdv::conditional
