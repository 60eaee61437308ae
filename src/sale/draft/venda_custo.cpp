#include "sale/draft/venda_custo.h"

#include "platform/format/money.h"
#include "sale/item/item_values.h"
#include "startup/database/quv_conexao.h"

namespace pdv::sale {

AnaliseCusto AnalisarCustoVenda(int64_t vendaId) {
    namespace fmt = platform::format;
    AnaliseCusto r;
    // Each item's value and cost at four places (halves to even, as the sale's rows), added as
    // money.
    fmt::Centesimos4 custo = 0, venda = 0;
    fmt::ContaEmDinheiro conta;
    startup::TConexao c;
    c.Qry.setSql(
        "select produto_id, descricao, vl_produtos, quantidade, custo_unitario * quantidade as custo"
        " from venda_itens where hibrido_venda_id = ? and (status is null or status = '' or status = "
        "'rascunho')"
        " order by descricao");
    c.Qry.bind(1, vendaId);
    c.Qry.open();
    while (!c.Qry.eof()) {
        ItemCusto item;
        item.produtoId = c.Qry.fieldByName("produto_id").asInteger();
        item.descricao = c.Qry.fieldByName("descricao").asString();
        item.valorFinal = c.Qry.fieldByName("vl_produtos").asFloat();
        item.custo = c.Qry.fieldByName("custo").asFloat();
        custo = conta.mais(custo, conta.fixo(item.custo, fmt::Metades::Par));
        venda = conta.mais(venda, conta.fixo(item.valorFinal, fmt::Metades::Par));
        item.lucro = item.valorFinal - item.custo;
        item.contribuicao = item.valorFinal != 0 ? item.lucro / item.valorFinal * 100 : 100;
        item.margem = item.custo != 0 ? item.lucro / item.custo * 100 : 0;
        r.itens.push_back(std::move(item));
        c.Qry.next();
    }
    c.Qry.close();
    const fmt::Centesimos4 lucro = conta.menos(venda, custo);
    if (!conta.cabe()) {
        r.cabe = false;
        r.margemContribuicao = 0;
        return r;
    }
    r.totalCusto = fmt::deFixo(custo);
    r.totalVenda = fmt::deFixo(venda);
    r.totalLucro = fmt::deFixo(lucro);
    r.margemContribuicao = r.totalVenda != 0 ? r.totalLucro / r.totalVenda * 100 : 100;
    r.margemCusto = r.totalCusto != 0 ? r.totalLucro / r.totalCusto * 100 : 0;
    return r;
}

}  // namespace pdv::sale
