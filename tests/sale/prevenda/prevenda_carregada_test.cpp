// A pre-sale closed at a counter and imported at a checkout is charged and declared as its closing
// stored it: over seeded generated pre-sales (whole and weighed lines, weighed lines whose gross is
// a half cent, prices at cents and at three places, items with a discount of their own and
// promotional ones, discounts as a value or a rate from a few cents to the whole, surcharges and
// delivery fees), the closing's figures are the ones its window showed, none is below zero, and the
// checkout's running totals, its stored totals (as the finish sums them, in SQL and in memory), each
// line's value and discount, and the note's vProd, vDesc, vOutro and vNF are the pre-sale's to the
// cent.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/db/query.h"
#include "platform/fiscal/nota.h"
#include "platform/format/money.h"
#include "platform/json/json.h"
#include "printing/fiscal/nfe_secoes.h"
#include "sale/closing/calculo_venda.h"
#include "sale/closing/conclusao_de_teste.h"
#include "sale/closing/conclusao_venda.h"
#include "sale/closing/pagamento.h"
#include "sale/draft/venda_aberta.h"
#include "sale/item/item_taxes.h"
#include "sale/item/item_values.h"
#include "sale/item/totais_venda.h"
#include "sale/prevenda/fecha_prevenda.h"
#include "sale/prevenda/pedido.h"
#include "startup/base/udm.h"
#include "startup/database/quv_conexao.h"
#include "startup/session/untCasasDecimais.h"
#include "startup/sync/fila_envio.h"
#include "support/shop/rascunho_de_teste.h"
#include "support/test_seed.h"

namespace prevenda_carregada {

namespace db = pdv::platform::db;
namespace json = pdv::platform::json;
namespace loja = pdv::test::loja;
namespace sale = pdv::sale;
using pdv::platform::format::Centesimos4;
using pdv::platform::format::deFixo;
using pdv::platform::format::paraFixo;

Centesimos4 centavos(double v) {
    return paraFixo(pdv::startup::ArredondarDecimal(2, "T", v));
}
Centesimos4 dinheiro(const pdv::platform::fiscal::Decimal& d) {
    return paraFixo(std::stod(d.text(2)));
}

class PreVendaCarregadaTest : public pdv::test::VendaNoBackOfficeTest {
  protected:
    PreVendaCarregadaTest() : VendaNoBackOfficeTest("Balcao 1") {}

    // A line as the counter puts it on a draft: its final price the unit price less its discount by
    // unit, its value the quantity times that at the sale's rounding.
    struct Linha {
        double quantidade, unitario, descontoPorUnidade;
        bool promocional;
    };
    static void gravar(int64_t venda, const Linha& l) {
        json::Object item{{"quantidade", l.quantidade},
                          {"valor_unitario", l.unitario},
                          {"valor_final", l.unitario},
                          {"vl_desconto", l.descontoPorUnidade}};
        sale::CalcularValoresItem(item);
        pdv::test::gravarItem({venda,
                               20,
                               "BISCOITO",
                               l.quantidade,
                               l.unitario,
                               {{"valor_final", item.number("valor_final")},
                                {"vl_desconto", item.number("vl_desconto")},
                                {"vl_produtos", item.number("vl_produtos")},
                                {"custo_unitario", 1},
                                {"medida_descricao", "UN"},
                                {"tributavel_unidade", "UN"},
                                {"promocional", l.promocional ? "true" : "false"}}});
    }

    // The stored totals of ColunasDosTotais of a sale's rows, as the finish hands them in memory.
    static std::optional<json::Object> totaisEmMemoria(int64_t venda) {
        const std::vector<std::vector<db::Param>> linhas = pdv::test::storedValues(
            pdv::startup::banco(), sale::ColunasDosTotais(),
            "venda_itens where hibrido_venda_id = ? order by produto_id, hibrido_id", {venda});
        std::vector<const std::vector<db::Param>*> ponteiros;
        for (const auto& l : linhas)
            ponteiros.push_back(&l);
        return sale::TotaisDosItensGravados(std::to_string(venda), ponteiros, 0, false);
    }
};

TEST_F(PreVendaCarregadaTest, APreSaleIsChargedAndDeclaredAsItsClosingStoredIt) {
    std::mt19937 sorte(pdv::test::testSeed());
    const auto entre = [&](int de, int ate) { return std::uniform_int_distribution<int>(de, ate)(sorte); };
    const auto chance = [&](int porCento) { return entre(1, 100) <= porCento; };
    int diferencas = 0;
    for (int caso = 0; caso < 400 && diferencas < 5; ++caso) {
        std::ostringstream descricao;
        descricao << "pré-venda " << caso << ":";
        // The counter's draft.
        const int64_t venda = novaVenda();
        const int n = entre(1, 5);
        for (int i = 0; i < n; ++i) {
            Linha l{};
            // Whole units, or weighed at three places, half a kilo often (a half cent of gross).
            l.quantidade = chance(40) ? entre(1, 5) : chance(50) ? 0.5 : entre(1, 3000) / 1000.0;
            l.unitario = chance(15) ? entre(1, 99999) / 1000.0 : entre(1, 9999) / 100.0;
            l.promocional = chance(10);
            l.descontoPorUnidade = !l.promocional && chance(10) ? entre(1, 50) * l.unitario / 100.0 : 0;
            gravar(venda, l);
            descricao << " " << l.quantidade << " x " << l.unitario << (l.promocional ? " promo" : "")
                      << (l.descontoPorUnidade > 0 ? " desc " + std::to_string(l.descontoPorUnidade) : "");
        }
        // What the counter's closing window shows and concludes (CalcularPreVenda over the sale
        // window's totals).
        const sale::TotaisVenda t = sale::TotaisComLinhas(venda, {});
        sale::EntradasPreVenda e;
        e.TotalDescontavel = t.TotalDescontavel;
        e.TotalPromocional = t.TotalPromocional;
        if (t.TotalDescontavel > 0 && chance(70)) {
            e.descontoPorAliquota = chance(30);
            e.aliqDesconto = entre(1, 10000) / 100.0;
            const int forma = entre(1, 4);
            e.desconto = forma == 1   ? entre(1, 9) * 100
                         : forma == 2 ? t.TotalDescontavel
                         : forma == 3 ? std::max<Centesimos4>(t.TotalDescontavel - 100, 0)
                                      : centavos(deFixo(t.TotalDescontavel) * entre(1, 99) / 100.0);
        }
        if (chance(30)) e.acrescimo = entre(1, 1000) * 100;
        if (chance(30)) e.entrega = entre(1, 2000) * 100;
        const std::optional<sale::TotaisPreVenda> tela = sale::CalcularPreVenda(e);
        ASSERT_TRUE(tela) << descricao.str();
        sale::ConclusaoPreVenda c;
        c.comanda = std::to_string(caso);
        c.prazo.id = 1;
        c.prazo.teto_desconto = 100;
        c.TotalBruto = t.TotalBruto;
        c.desconto = tela->desconto;
        c.aliqDesconto = tela->aliqDesconto;
        c.acrescimo = tela->acrescimo;
        c.entrega = tela->entrega;
        descricao << " | desconto " << deFixo(c.desconto) << " acréscimo " << deFixo(c.acrescimo)
                  << " entrega " << deFixo(c.entrega) << " | Total Pagar " << deFixo(tela->TotalPagar);
        SCOPED_TRACE(descricao.str());
        sale::ConcluirPreVenda(venda, c);
        json::Object pre =
            json::parseObject(loja::valor("select json from sincronizacao order by id desc limit 1"))
                .obj("preVenda");
        const int antes =
            ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();

        EXPECT_EQ(paraFixo(pre.number("total_nota")), tela->TotalPagar);
        for (json::Value& v : pre.arr("itens")) {
            json::Object& i = v.asObject();
            for (const char* coluna :
                 {"valor_final", "vl_produtos", "vl_desconto", "vl_outras_despesas", "vl_frete"})
                EXPECT_GE(i[coluna].asNumber(), 0) << coluna;
            EXPECT_EQ(centavos(i.number("vl_produtos") + i.number("vl_desconto")),
                      centavos(i.number("quantidade") * i.number("valor_unitario")))
                << "a line's value and discount are its gross";
        }

        // The checkout imports it.
        pre.set("id", 90000 + caso);
        const int64_t caixa = sale::ImportarPedido(pre, {.novoRascunho = true, .preVenda = true});
        const sale::TotaisVenda noCaixa = sale::TotaisComLinhas(caixa, {});
        EXPECT_EQ(noCaixa.TotalBruto, paraFixo(pre.number("total_produtos")));
        EXPECT_EQ(noCaixa.DescontoItens, paraFixo(pre.number("total_desconto")));
        EXPECT_EQ(noCaixa.DespesasPreVenda, paraFixo(pre.number("total_outras_despesas")));
        EXPECT_EQ(noCaixa.FretePreVenda, paraFixo(pre.number("total_frete")));
        EXPECT_EQ(noCaixa.totalPagar(), tela->TotalPagar);

        // Each line valued again as the finish values it, and written.
        pdv::startup::TConexao con;
        con.Qry.setSql("select * from venda_itens where hibrido_venda_id = ? order by hibrido_id");
        con.Qry.bind(1, caixa);
        con.Qry.open();
        json::Array linhas = pdv::startup::TConexao::DataSetParaJson(con.Qry);
        con.Qry.close();
        ASSERT_EQ(linhas.size(), pre.arr("itens").size());
        for (std::size_t k = 0; k < linhas.size(); ++k) {
            json::Object& l = linhas.begin()[static_cast<std::ptrdiff_t>(k)].asObject();
            json::Object& p = pre.arr("itens").begin()[static_cast<std::ptrdiff_t>(k)].asObject();
            sale::NormalizarItem(l, caixa);
            const double q = l.number("quantidade");
            EXPECT_EQ(paraFixo(l.number("vl_produtos")), paraFixo(p.number("vl_produtos"))) << "line " << k;
            EXPECT_EQ(paraFixo(l.number("sub_total")) - paraFixo(l.number("vl_produtos")),
                      paraFixo(p.number("vl_desconto")))
                << "line " << k;
            EXPECT_EQ(centavos(l.number("vl_outras_despesas") * q), paraFixo(p.number("vl_outras_despesas")));
            EXPECT_EQ(centavos(l.number("vl_frete") * q), paraFixo(p.number("vl_frete")));
            EXPECT_GE(l.number("valor_final"), 0);
            EXPECT_LE(l.number("vl_desconto"), l.number("valor_unitario"));
            con.AtualizarJson("venda_itens", l);
        }

        // The totals the finish stores, summed in SQL and in memory.
        sale::TotalizarVenda(std::to_string(caixa), false, false, "", 0, false);
        const std::optional<json::Object> emMemoria = totaisEmMemoria(caixa);
        ASSERT_TRUE(emMemoria);
        json::Object gravada = pdv::startup::MontarJsonVenda(std::to_string(caixa));
        for (const char* total :
             {"total_produtos", "total_desconto", "total_outras_despesas", "total_frete", "total_nota"}) {
            EXPECT_EQ(paraFixo(gravada.number(total)), paraFixo(pre.number(total))) << total;
            EXPECT_EQ((*emMemoria)[total].asNumber(), gravada.number(total)) << total;
        }

        // The note's figures.
        pdv::platform::fiscal::Note nota;
        pdv::printing::PreencherItens(nota, gravada, pdv::printing::ModeloNota::NFCe);
        pdv::printing::PreencherTotais(nota, gravada, pdv::printing::ModeloNota::NFCe);
        const auto& tot = nota.infNFe.total.ICMSTot;
        EXPECT_EQ(dinheiro(tot.vProd), paraFixo(pre.number("total_produtos")));
        EXPECT_EQ(dinheiro(tot.vDesc), paraFixo(pre.number("total_desconto")));
        EXPECT_EQ(dinheiro(tot.vOutro),
                  paraFixo(pre.number("total_outras_despesas")) + paraFixo(pre.number("total_frete")));
        EXPECT_EQ(dinheiro(tot.vNF), paraFixo(pre.number("total_nota")));

        if (::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count() != antes)
            ++diferencas;
    }
    EXPECT_EQ(diferencas, 0);
}

// The checkout's own discount, surcharge and delivery fee over the lines of an imported pre-sale:
// the lines without a discount take the discount (the rounding's rest on the largest), and every
// line takes the surcharge and fee on top of the pre-sale's; the sale uploaded is charged what the
// wizard asked, and keeps the pre-sale's surcharge and fee with the checkout's added.
TEST_F(PreVendaCarregadaTest, TheCheckoutsOwnAmountsGoOnTopOfThePreSalesLines) {
    struct Caso {
        const char* nome;
        std::vector<Linha> linhas;
        sale::ValoresPreVenda naPreVenda;
        double aliqDesconto, aliqAcrescimo, entrega;
    };
    const Caso casos[] = {
        {"10 % off three half-cent lines the pre-sale left whole",
         {{0.5, 6.99, 0, false}, {0.5, 5.99, 0, false}, {0.5, 4.99, 0, false}},
         {},
         10,
         0,
         0},
        {"a surcharge and a fee on top of the pre-sale's",
         {{0.5, 5.99, 0, false}, {3, 4.63, 0, false}},
         {paraFixo(0.03), paraFixo(0.10), paraFixo(1)},
         0,
         5,
         2},
        {"a fee over a line the pre-sale discounted whole and a promotional one",
         {{0.5, 5.99, 0, false}, {1, 2, 0, true}},
         {paraFixo(3), 0, paraFixo(0.5)},
         0,
         0,
         1},
    };
    int documento = 500;
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        loja::sql("delete from sincronizacao");
        const int64_t venda = novaVenda();
        for (const Linha& l : caso.linhas)
            gravar(venda, l);
        sale::ConclusaoPreVenda c;
        c.comanda = caso.nome;
        c.prazo.id = 1;
        c.prazo.teto_desconto = 100;
        c.desconto = caso.naPreVenda.desconto;
        c.acrescimo = caso.naPreVenda.acrescimo;
        c.entrega = caso.naPreVenda.entrega;
        sale::ConcluirPreVenda(venda, c);
        json::Object pre =
            json::parseObject(loja::valor("select json from sincronizacao order by id desc limit 1"))
                .obj("preVenda");
        loja::sql("delete from sincronizacao");
        pre.set("id", ++documento);
        const int64_t caixa = sale::ImportarPedido(pre, {.novoRascunho = true, .preVenda = true});
        loja::sql("update vendas set id = ?, documento = ? where hibrido_id = ?",
                  {documento, documento, caixa});

        const sale::TotaisVenda t = sale::TotaisComLinhas(caixa, {});
        sale::ConclusaoVenda d = pdv::test::conclusaoDeTeste(caixa, 0, "1", std::to_string(documento));
        d.calculo.setTotalBruto(sale::dinheiro(t.TotalBruto));
        d.calculo.setTotalDescontavel(sale::dinheiro(t.TotalDescontavel));
        d.calculo.setTotalPromocional(sale::dinheiro(t.TotalPromocional));
        d.calculo.setDescontoItens(sale::dinheiro(t.DescontoItens));
        d.calculo.setDespesasPreVenda(sale::dinheiro(t.DespesasPreVenda));
        d.calculo.setFretePreVenda(sale::dinheiro(t.FretePreVenda));
        d.calculo.setDescontoPreVenda(sale::dinheiro(t.DescontoPreVenda));
        d.calculo.setAliqDesconto(caso.aliqDesconto);
        d.calculo.setAliqAcrescimo(caso.aliqAcrescimo);
        d.calculo.setValorEntrega(caso.entrega);
        d.calculo.Calcular();
        const double pagar = d.calculo.TotalPagar();
        d.calculo.setValorReceber(pagar);
        sale::TPagamento p = pdv::test::pagamentoDeTeste(pagar, {{"efetivo", pagar}}, documento);
        ASSERT_TRUE(sale::ConcluirVenda(d, p));

        json::Object enviada =
            json::parseObject(loja::valor("select json from sincronizacao order by id limit 1")).obj("venda");
        EXPECT_EQ(paraFixo(enviada.number("total_nota")), paraFixo(pagar));
        EXPECT_EQ(paraFixo(enviada.number("total_outras_despesas")),
                  paraFixo(pre.number("total_outras_despesas")) + paraFixo(d.calculo.ValorAcrescimo()));
        EXPECT_EQ(paraFixo(enviada.number("total_frete")),
                  paraFixo(pre.number("total_frete")) + paraFixo(d.calculo.ValorEntrega()));
        for (json::Value& v : enviada.arr("itens")) {
            json::Object& i = v.asObject();
            for (const char* coluna :
                 {"valor_final", "vl_produtos", "vl_desconto", "vl_outras_despesas", "vl_frete"})
                EXPECT_GE(i[coluna].asNumber(), 0) << coluna;
        }
    }
}

}  // namespace prevenda_carregada
