// A draft's items as the sale window lists them and its running totals: which rows count as
// discountable or promotional, the item discounts, ICMS ST, cashback, the club's saving and the
// pieces; cancelled rows left out.
#include "sale/draft/venda_aberta.h"

#include <string>

#include "sale/venda_local.h"

namespace {

using pdv::test::VendaLocalTest;
namespace loja = pdv::test::loja;
namespace sale = pdv::sale;

class VendaAbertaTest : public VendaLocalTest {};

TEST_F(VendaAbertaTest, TotaisDasLinhasDoRascunho) {
    const int64_t venda = novaVenda();
    const std::string colunas =
        "status, descricao, descricao_adicional, promocional, quantidade, valor, valor_unitario, "
        "valor_final, "
        "vl_desconto, vl_produtos, vl_icms_st, vl_cashback, valor_clube";
    const std::string valores = "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?";
    auto inserir = [&](pdv::test::SqlValues v) {
        loja::sql("insert into venda_itens (hibrido_venda_id, " + colunas + ") values (" +
                      std::to_string(venda) + ", " + valores + ")",
                  v);
    };
    // at the table price: discountable, with cashback
    inserir({"rascunho", "BISCOITO", "", "false", 2.0, 5.99, 5.99, 5.99, 0.0, 11.98, 0.0, 0.5, 0.0});
    // an item discount makes the row promotional for the totals even when not marked so
    inserir({nullptr, "CAFE", "", "false", 2.0, 10.0, 10.0, 8.5, 1.5, 17.0, 0.0, 0.0, 0.0});
    // promotional, with ICMS ST
    inserir({"rascunho", "DESINFETANTE", "KIT ", "true", 1.0, 9.9, 9.9, 9.9, 0.0, 9.9, 1.234, 0.0, 0.0});
    // cancelled: not counted
    inserir({"cancelada", "ARROZ", "", "false", 1.0, 27.9, 27.9, 27.9, 0.0, 27.9, 0.0, 0.0, 0.0});
    // a club price: the saving is (2 x 5.00) - (2 x 4.50)
    inserir({"rascunho", "SUCO", "", "false", 2.0, 5.0, 5.0, 5.0, 0.0, 10.0, 0.0, 0.0, 4.5});

    const sale::ItensVenda r = sale::CarregarItensVenda(venda, false);
    ASSERT_EQ(r.linhas.size(), 4u);
    EXPECT_EQ(r.linhas[2].descricao, "KIT DESINFETANTE");
    EXPECT_EQ(r.linhas[1].valorUnitario, 8.5);
    EXPECT_EQ(r.linhas[3].sequencia, 4);
    const sale::TotaisVenda& t = r.totais;
    EXPECT_EQ(t.TotalDescontavel, 219800);  // 11.98 + 10.00
    EXPECT_EQ(t.TotalPromocional, 269000);  // 17.00 + 9.90
    EXPECT_EQ(t.DescontoItens, 30000);      // 1.50 x 2
    EXPECT_EQ(t.TotalBruto, 518800);
    EXPECT_EQ(t.totalPagar(), 488800);
    EXPECT_EQ(t.TotalIcmsSt, 12300);
    EXPECT_EQ(t.TotalCashback, 5000);
    EXPECT_EQ(t.DescontoClube, 10000);
    EXPECT_DOUBLE_EQ(t.TotalPecas, 7.0);
}

TEST_F(VendaAbertaTest, RascunhoTodoPromocionalNadaDescontavel) {
    const int64_t venda = novaVenda();
    loja::sql(
        "insert into venda_itens (hibrido_venda_id, promocional, quantidade, valor_unitario, vl_produtos) "
        "values (?, 'true', 3, 2.5, 7.5), (?, ' TRUE', 1, 1, 1)",
        {venda, venda});
    const sale::TotaisVenda t = sale::CarregarItensVenda(venda, false).totais;
    EXPECT_EQ(t.TotalDescontavel, 0);
    EXPECT_EQ(t.TotalPromocional, 85000);
}

// The surcharge and the freight a pre-sale's closing gave its rows (by unit) are totals of their
// own, summed at their cents and paid with the rows: not promotional value.
TEST_F(VendaAbertaTest, ASobretaxaEOFreteDaPreVendaTemTotaisProprios) {
    const int64_t venda = novaVenda();
    loja::sql(
        "insert into venda_itens (hibrido_venda_id, pre_venda, promocional, quantidade, valor, "
        "valor_unitario, "
        "valor_final, vl_desconto, vl_produtos, vl_outras_despesas, vl_frete) values "
        "(?, 'true', 'false', 1, 20, 20, 18.61, 1.39, 18.61, 0.76, 5.48), "
        "(?, 'true', 'false', 3, 2.95, 2.95, 2.7467, 0.2033333, 8.24, 0.1133333, 0.8066667)",
        {venda, venda});
    const sale::TotaisVenda t = sale::CarregarItensVenda(venda, false).totais;
    EXPECT_EQ(t.TotalPromocional, 268500);  // 18.61 + 8.24
    EXPECT_EQ(t.DescontoItens, 20000);      // 1.39 + 0.61
    EXPECT_EQ(t.DescontoPreVenda, 20000);
    EXPECT_EQ(t.TotalBruto, 288500);
    EXPECT_EQ(t.DespesasPreVenda, 11000);  // 0.76 + 3 x 0.1133333
    EXPECT_EQ(t.FretePreVenda, 79000);     // 5.48 + 3 x 0.8066667
    EXPECT_EQ(t.totalPagar(), 358500);
}

// A line (price x quantity, or any of its parts) or a total money cannot hold leaves the rows
// listed and the totals refused (cabe false, every amount 0), never wrapped round nor taken as 0;
// a line just inside money is summed.
TEST_F(VendaAbertaTest, UmaLinhaOuUmTotalForaDoDinheiroRecusaOsTotais) {
    struct Caso {
        const char* nome;
        const char* linhas;  // promocional, quantidade, valor_unitario, vl_desconto, vl_produtos, vl_icms_st,
                             // vl_cashback
        bool cabe;
    };
    const Caso casos[] = {
        {"preço vezes quantidade", "('false', 2, 900000000000000, 0, 1800000000000000, 0, 0)", false},
        {"duas linhas",
         "('false', 1, 500000000000000, 0, 500000000000000, 0, 0), "
         "('false', 1, 500000000000000, 0, 500000000000000, 0, 0)",
         false},
        {"desconto da linha", "('true', 2, 900000000000000, 900000000000000, 0, 0, 0)", false},
        {"infinito no ICMS ST", "('true', 1, 1, 0, 1, 1e999, 0)", false},
        {"infinito no cashback", "('true', 1, 1, 0, 1, 0, 1e999)", false},
        {"infinito no valor", "('true', 1, 1, 0, 1e999, 0, 0)", false},
        {"no limite", "('false', 2, 460000000000000, 0, 920000000000000, 0, 0)", true},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        const int64_t venda = novaVenda();
        loja::sql(
            "insert into venda_itens (promocional, quantidade, valor_unitario, vl_desconto, vl_produtos, "
            "vl_icms_st, vl_cashback) values " +
            std::string(c.linhas));
        loja::sql("update venda_itens set hibrido_venda_id = ? where hibrido_venda_id is null", {venda});
        const sale::ItensVenda r = sale::CarregarItensVenda(venda, false);
        EXPECT_FALSE(r.linhas.empty());
        EXPECT_EQ(r.totais.cabe, c.cabe);
        if (c.cabe) {
            EXPECT_EQ(r.totais.totalPagar(), 9200000000000000000);
        } else {
            EXPECT_EQ(r.totais.TotalBruto, 0);
            EXPECT_EQ(r.totais.totalPagar(), 0);
        }
    }
}

// A new draft takes the series' next number; when its row cannot be written the series keeps
// its number, so the next draft has no gap before it.
TEST_F(VendaAbertaTest, ONumeroEALinhaDoRascunhoNumaTransacao) {
    const std::string numero = "select documento from serie_fiscal where id = 3";
    const std::string antes = loja::valor(numero);
    loja::sql("create trigger recusar before insert on vendas begin select raise(abort, 'disco cheio'); end");
    EXPECT_THROW(sale::InserirVenda("", sale::DAV, 1), std::exception);
    EXPECT_EQ(loja::valor(numero), antes);

    loja::sql("drop trigger recusar");
    const sale::NovaVenda nova = sale::InserirVenda("", sale::DAV, 1);
    const std::string proximo = std::to_string(std::stoll(antes) + 1);
    EXPECT_EQ(loja::valor(numero), proximo);
    EXPECT_EQ(loja::valor("select documento || '|' || id from vendas where hibrido_id = ?", {nova.hibridoId}),
              proximo + "|" + proximo);
}

}  // namespace
