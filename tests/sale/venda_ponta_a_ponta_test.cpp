// Drafts that go the whole road of a sale on the sample shop's own rows: codes typed as the sale
// window passes them (barcode, quantity prefix, scale label), the prices (club, campaign, quantity
// price, kit), the tax rules by the customer's state, the item taxes and the sale's totals.
//
// Every expected figure is worked out by hand from the sample's rows (data/sample/rows) and the
// formulas of the item values, taxes and totals; a comment shows the arithmetic where it is not
// plain. T2 is the rounding of totals: to three places half away from zero, then to two with ties
// to even (1.30492 -> 1.305 -> 1.30).
//
// The shop: company 1 in SP; fiscal defaults cst_icms 00, 18 %, PIS 01 1.65 %, COFINS 01 7.6 %,
// cfop 5102 / 6102; cashback switched off (t_cashback 0); price table 1 "VAREJO".
#include <QDate>
#include <QDateTime>
#include <QTime>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/db/query.h"
#include "sale/item/club.h"
#include "sale/item/item_add.h"
#include "sale/item/item_taxes.h"
#include "sale/venda_local.h"
#include "startup/backoffice/backoffice.h"
#include "startup/database/estrutura.h"
#include "startup/session/rotinas_entrada.h"

namespace {

namespace db = pdv::platform::db;
namespace loja = pdv::test::loja;
namespace sale = pdv::sale;

// One expected venda_itens row.
struct Linha {
    int64_t produto_id;
    double quantidade, valor, valor_final, vl_desconto;
    bool promocional;
    int64_t promocao_id;
    bool aplicado_acima_de;
    const char* cfop;
    const char* cst_icms;
    const char* csosn;
    double aliq_icms, bc_icms, vl_icms, bc_icms_st, vl_icms_st, vl_pis, vl_cofins;
};

// The expected totals of the vendas row.
struct Totais {
    double total_produtos, total_desconto, total_nota, total_icms, total_icms_st, total_pis, total_cofins,
        t_cashback;
};

constexpr double kCentavo = 1e-6;

class VendaPontaAPontaTest : public pdv::test::VendaLocalTest {
  protected:
    void SetUp() override {
        VendaLocalTest::SetUp();
        ASSERT_TRUE(pdv::test::verificarIndicesProdutos());
        // The campaigns are read on a fixed day: campaign 2 (until 2099) runs, campaign 4
        // (from 2099-05-01) has not started.
        pdv::startup::seams::clock.fill(
            [] { return QDateTime(QDate(2026, 12, 14), QTime(10, 0), Qt::OffsetFromUTC, -3 * 3600); });
    }
    void TearDown() override {
        pdv::startup::seams::clock.clear();
        VendaLocalTest::TearDown();
    }

    // What the sale window does with a typed entry: quantity and scale label, then the add.
    static void lancar(std::string texto, int64_t venda) {
        const std::string digitado = texto;
        double quantidade = 1;
        bool porValor = false;
        pdv::startup::LerQuantidadeCodigo(texto, quantidade, porValor);
        EXPECT_TRUE(sale::AdicionarItemVenda(texto, venda, porValor, quantidade, 0, -1)) << digitado;
    }

    static void conferirLinhas(int64_t venda, const std::vector<Linha>& esperadas, const std::string& ordem) {
        db::Query q(pdv::startup::banco());
        q.setSql(
            "select produto_id, quantidade, valor, valor_final, vl_desconto, promocional, "
            "coalesce(promocao_id, 0) promocao_id, coalesce(nullif(aplicado_acima_de, ''), 'false') "
            "aplicado_acima_de, "
            "cfop, cst_icms, coalesce(csosn, '') csosn, aliq_icms, bc_icms, vl_icms, coalesce(bc_icms_st, 0) "
            "bc_icms_st, vl_icms_st, vl_pis, vl_cofins from venda_itens where hibrido_venda_id = ? order "
            "by " +
            ordem);
        q.bind(1, venda);
        std::size_t i = 0;
        for (q.open(); !q.eof(); q.next(), ++i) {
            if (i >= esperadas.size()) {
                ADD_FAILURE() << "linha a mais: produto " << q.fieldByName("produto_id").asString();
                continue;
            }
            const Linha& e = esperadas[i];
            SCOPED_TRACE("linha " + std::to_string(i + 1) + ", produto " + std::to_string(e.produto_id));
            auto numero = [&q](const char* coluna) { return q.fieldByName(coluna).asFloat(); };
            auto texto = [&q](const char* coluna) { return q.fieldByName(coluna).asString(); };
            EXPECT_EQ(q.fieldByName("produto_id").asInteger(), e.produto_id);
            EXPECT_NEAR(numero("quantidade"), e.quantidade, kCentavo);
            EXPECT_NEAR(numero("valor"), e.valor, kCentavo);
            EXPECT_NEAR(numero("valor_final"), e.valor_final, kCentavo);
            EXPECT_NEAR(numero("vl_desconto"), e.vl_desconto, kCentavo);
            EXPECT_EQ(texto("promocional"), e.promocional ? "true" : "false");
            EXPECT_EQ(q.fieldByName("promocao_id").asInteger(), e.promocao_id);
            EXPECT_EQ(texto("aplicado_acima_de"), e.aplicado_acima_de ? "true" : "false");
            EXPECT_EQ(texto("cfop"), e.cfop);
            EXPECT_EQ(texto("cst_icms"), e.cst_icms);
            EXPECT_EQ(texto("csosn"), e.csosn);
            EXPECT_NEAR(numero("aliq_icms"), e.aliq_icms, kCentavo);
            EXPECT_NEAR(numero("bc_icms"), e.bc_icms, kCentavo);
            EXPECT_NEAR(numero("vl_icms"), e.vl_icms, kCentavo);
            EXPECT_NEAR(numero("bc_icms_st"), e.bc_icms_st, kCentavo);
            EXPECT_NEAR(numero("vl_icms_st"), e.vl_icms_st, kCentavo);
            EXPECT_NEAR(numero("vl_pis"), e.vl_pis, kCentavo);
            EXPECT_NEAR(numero("vl_cofins"), e.vl_cofins, kCentavo);
        }
        EXPECT_EQ(i, esperadas.size());
    }

    static void conferirTotais(int64_t venda, const Totais& e) {
        sale::TotalizarVenda(std::to_string(venda), false, false, "", 0, false);
        db::Query q(pdv::startup::banco());
        q.setSql(
            "select total_produtos, total_desconto, total_nota, total_icms, total_icms_st, total_pis, "
            "total_cofins, t_cashback from vendas where hibrido_id = ?");
        q.bind(1, venda);
        q.open();
        ASSERT_FALSE(q.eof());
        EXPECT_NEAR(q.fieldByName("total_produtos").asFloat(), e.total_produtos, kCentavo);
        EXPECT_NEAR(q.fieldByName("total_desconto").asFloat(), e.total_desconto, kCentavo);
        EXPECT_NEAR(q.fieldByName("total_nota").asFloat(), e.total_nota, kCentavo);
        EXPECT_NEAR(q.fieldByName("total_icms").asFloat(), e.total_icms, kCentavo);
        EXPECT_NEAR(q.fieldByName("total_icms_st").asFloat(), e.total_icms_st, kCentavo);
        EXPECT_NEAR(q.fieldByName("total_pis").asFloat(), e.total_pis, kCentavo);
        EXPECT_NEAR(q.fieldByName("total_cofins").asFloat(), e.total_cofins, kCentavo);
        EXPECT_NEAR(q.fieldByName("t_cashback").asFloat(), e.t_cashback, kCentavo);
    }
};

// A consumer without an address (customer 1): the company's state, cfop 5102.
TEST_F(VendaPontaAPontaTest, AConsumerInTheCompanysState) {
    const int64_t venda = novaVenda(1);
    for (const char* codigo : {
             "7896000000200",    // 20 cream cracker, plain barcode
             "3*7896000000019",  // 1 rice 5 kg: base reduction, PIS/COFINS exception
             "2000263005987",    // 263 banana by the kilogram, label of R$ 5,98
             "7896000000491",    // 49 disinfectant: campaigns 1 (10 %) and 7 (20 %)
             "7896000000125",    // 12 coffee: fixed-price campaigns 2 and 4
             "6*7896000001870",  // 187 pasta, 3.49, 3.14 from 10 units
             "4*7896000001870",  // ... the second add reaches 10
         })
        lancar(codigo, venda);

    // clang-format off
    const std::vector<Linha> esperadas = {
        // 5.99 x 18 % = 1.0782 -> 1.08; PIS/COFINS base 5.99 - 1.08 = 4.91:
        // 4.91 x 1.65 % = 0.081 -> 0.08, 4.91 x 7.6 % = 0.37316 -> 0.37
        {20, 1, 5.99, 5.99, 0, false, 0, false, "5102", "00", "", 18, 5.99, 1.08, 0, 0, 0.08, 0.37},
        // single rule "020", 18 %, reduction 61.11: 83.70 - 61.11 % of 83.70 (51.14907)
        // = 32.55093 -> 32.55; 32.55 x 18 % = 5.859 -> 5.86; exception 06 at 0 %: no PIS or COFINS
        {1, 3, 27.9, 27.9, 0, false, 0, false, "5102", "20", "", 18, 32.55, 5.86, 0, 0, 0, 0},
        // 5.98 / 6.99 kg = 0.8555079; vl_produtos 5.98; single rule "040" at 0 %, exception 06
        {263, 5.98 / 6.99, 6.99, 6.99, 0, false, 0, false, "5102", "40", "", 0, 0, 0, 0, 0, 0, 0},
        // campaign 7 (promocao_itens 26 above 8 of campaign 1): 9.90 - 20 % = 7.92, discount 1.98;
        // no rule for NCM 38089419: the defaults. 7.92 x 18 % = 1.4256 -> 1.43; base 6.49:
        // 6.49 x 1.65 % = 0.107085 -> 0.11, 6.49 x 7.6 % = 0.49324 -> 0.49
        {49, 1, 9.9, 7.92, 1.98, true, 7, false, "5102", "00", "", 18, 7.92, 1.43, 0, 0, 0.11, 0.49},
        // campaign 2 at 15.90 (campaign 4 starts in 2099): discount 20.41 - 15.90 = 4.51;
        // 15.90 x 18 % = 2.862 -> 2.86; base 13.04: 0.21516 -> 0.22, 0.99104 -> 0.99
        {12, 1, 20.41, 15.9, 4.51, true, 2, false, "5102", "00", "", 18, 15.9, 2.86, 0, 0, 0.22, 0.99},
        // written at 3.49: 6 x 3.49 = 20.94, 20.94 x 18 % = 3.7692 -> 3.77, base 17.17:
        // 0.283305 -> 0.28, 1.30492 -> 1.305 -> 1.30; the second add re-prices the row to 3.14
        // (vl_produtos 18.84) and its taxes stay as written
        {187, 6, 3.14, 3.14, 0, true, 0, true, "5102", "00", "", 18, 20.94, 3.77, 0, 0, 0.28, 1.30},
        // priced 3.14 when added: 12.56 x 18 % = 2.2608 -> 2.26; base 10.30: 0.16995 -> 0.17,
        // 0.7828 -> 0.78
        {187, 4, 3.14, 3.14, 0, true, 0, true, "5102", "00", "", 18, 12.56, 2.26, 0, 0, 0.17, 0.78},
    };
    // clang-format on
    conferirLinhas(venda, esperadas, "hibrido_id");
    EXPECT_NEAR(std::stod(loja::valor("select sum(vl_produtos) from venda_itens where hibrido_venda_id = ?",
                                      {venda})),
                5.99 + 83.70 + 5.98 + 7.92 + 15.90 + 18.84 + 12.56, kCentavo);

    // products 150.89 + discounts 1.98 + 4.51 = 157.38; ICMS 1.08 + 5.86 + 1.43 + 2.86 + 3.77 + 2.26;
    // PIS 0.08 + 0.11 + 0.22 + 0.28 + 0.17; COFINS 0.37 + 0.49 + 0.99 + 1.30 + 0.78
    conferirTotais(venda, {157.38, 6.49, 150.89, 17.26, 0, 0.86, 3.93, 0});
}

// A club member in RJ (customer 57 at her address 67): club prices and the interstate cfop. The
// sample has no detailed rule for RJ, so the soft drink falls back on the defaults there. Then
// the draft passes to a customer outside the club in MG (58 at address 68): only the rows the club
// priced return to the table price, and a soft drink added afterwards takes the ST rule for MG.
TEST_F(VendaPontaAPontaTest, AClubMemberInAnotherStateThenACustomerOutsideTheClub) {
    const int64_t venda = novaVenda(57);
    loja::sql("update vendas set cliente_endereco_id = 67 where hibrido_id = ?", {venda});
    for (const char* codigo : {
             "7896000000132",  // 13 coffee, 21.50, club 19.35
             "7896000000149",  // 14 soy oil, 7.49, club price 0
             "7896000000453",  // 45 detergent, 2.69, club 2.42, in campaign 1 (10 %)
             "7896000000347",  // 34 soft drink, NCM 22021000: detailed rules for SP, MG and PR only
         })
        lancar(codigo, venda);

    loja::sql("update vendas set cliente_id = 58, cliente_endereco_id = 68 where hibrido_id = ?", {venda});
    sale::AplicarClubeVenda(venda);
    lancar("2*7896000000361", venda);  // 36 orange soda, 3.99, NCM 22021000, to MG

    // clang-format off
    const std::vector<Linha> esperadas = {
        // club price 19.35 when added; outside the club: back to 21.50, no discount. Single rule
        // "000" 18 %, cfop_externo 6102 kept from the add. 21.50 x 18 % = 3.87; base 17.63:
        // 0.290895 -> 0.29, 1.33988 -> 1.34
        {13, 1, 21.5, 21.5, 0, false, 0, false, "6102", "00", "", 18, 21.5, 3.87, 0, 0, 0.29, 1.34},
        // club price 0: the table price all along. Rule "020" 18 % less 61.11 %:
        // 7.49 - 4.577139 = 2.912861 -> 2.91; 2.91 x 18 % = 0.5238 -> 0.52; exception 06
        {14, 1, 7.49, 7.49, 0, false, 0, false, "6102", "20", "", 18, 2.91, 0.52, 0, 0, 0, 0},
        // club 2.42, then the campaign's 10 %: 2.42 - 0.242 = 2.178, discount 2.69 - 2.178 = 0.512;
        // not at the club price, so it keeps its price outside the club. vl_produtos 2.178 -> 2.18;
        // 2.18 x 18 % = 0.3924 -> 0.39; base 1.79: 0.029535 -> 0.03, 0.13604 -> 0.14
        {45, 1, 2.69, 2.178, 0.512, true, 1, false, "6102", "00", "", 18, 2.18, 0.39, 0, 0, 0.03, 0.14},
        // no rule for RJ: defaults, cfop_interestadual 6102; 8.49 x 18 % = 1.5282 -> 1.53;
        // exception 04 at 0 %. Renormalised for MG, the row keeps its codes and rates and fills
        // only what it left empty: csosn 201 of the MG rule.
        {34, 1, 8.49, 8.49, 0, false, 0, false, "6102", "00", "201", 18, 8.49, 1.53, 0, 0, 0, 0},
        // rule 3 (MG, purpose 1, regime 1): "010", csosn 201, 12 %, MVA 40, destination 18 %, cfop
        // 6403. 7.98 x 12 % = 0.9576 -> 0.96; ST base 7.98 + 3.192 = 11.172 -> 11.17;
        // 11.17 x 18 % = 2.0106 -> 2.01, less 0.96 = 1.05
        {36, 2, 3.99, 3.99, 0, false, 0, false, "6403", "10", "201", 12, 7.98, 0.96, 11.17, 1.05, 0, 0},
    };
    // clang-format on
    conferirLinhas(venda, esperadas, "hibrido_id");

    // products 21.50 + 7.49 + 2.18 + 8.49 + 7.98 = 47.64, plus the discount 0.512 = 48.152, stored
    // in cents as 48.15 and 0.51; note 48.15 + ST 1.05 - 0.51 = 48.69; ICMS 3.87 + 0.52 + 0.39 + 1.53
    // + 0.96 = 7.27
    conferirTotais(venda, {48.15, 0.51, 48.69, 7.27, 1.05, 0.29 + 0.03, 1.34 + 0.14, 0});
}

// Kit 281 typed with quantity 2: two copies of its three components at the kit table's prices.
TEST_F(VendaPontaAPontaTest, APlainKitTypedWithQuantityTwo) {
    const int64_t venda = novaVenda(1);
    lancar("2*7896000003621", venda);

    // clang-format off
    const Linha detergente =  // 2 x 2.24 = 4.48; 0.8064 -> 0.81; base 3.67: 0.060555 -> 0.06, 0.27892 -> 0.28
        {44, 2, 2.24, 2.24, 0, true, 0, false, "5102", "00", "", 18, 4.48, 0.81, 0, 0, 0.06, 0.28};
    const Linha sabao =  // 12.51 x 18 % = 2.2518 -> 2.25; base 10.26: 0.16929 -> 0.17, 0.77976 -> 0.78
        {46, 1, 12.51, 12.51, 0, true, 0, false, "5102", "00", "", 18, 12.51, 2.25, 0, 0, 0.17, 0.78};
    const Linha esponja =  // 4.94 x 18 % = 0.8892 -> 0.89; base 4.05: 0.066825 -> 0.07, 0.3078 -> 0.31
        {51, 1, 4.94, 4.94, 0, true, 0, false, "5102", "00", "", 18, 4.94, 0.89, 0, 0, 0.07, 0.31};
    // clang-format on
    conferirLinhas(venda, {detergente, detergente, sabao, sabao, esponja, esponja}, "produto_id, hibrido_id");

    EXPECT_EQ(loja::contar("venda_itens",
                           "hibrido_venda_id = ? and descricao_adicional = 'Kit(7896000003621)'", {venda}),
              6);
    EXPECT_EQ(pdv::test::rows(pdv::startup::banco(),
                              "select count(*) from venda_itens where hibrido_venda_id = ? group by hash_kit",
                              {venda}),
              (std::vector<std::string>{"3", "3"}));

    // 2 x (4.48 + 12.51 + 4.94) = 43.86; ICMS 2 x (0.81 + 2.25 + 0.89) = 7.90;
    // PIS 2 x (0.06 + 0.17 + 0.07) = 0.60; COFINS 2 x (0.28 + 0.78 + 0.31) = 2.74
    conferirTotais(venda, {43.86, 0, 43.86, 7.90, 0, 0.60, 2.74, 0});
}

}  // namespace
