// The scans of the give-back list: quantities spread over matching rows up to what each holds, the
// 8-character product and variant codes (an odd one is an ordinary code), leading zeros, and what
// the operator is told.
#include "conditional/devolucao_condicional.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/format/format.h"
#include "sale/venda_local.h"
#include "startup/session/untCasasDecimais.h"

namespace {

namespace json = pdv::platform::json;
namespace table = pdv::platform::table;
using pdv::conditional::LerCodigoDevolucao;

class DevolucaoCondicionalTest : public pdv::test::VendaLocalTest {
  protected:
    void SetUp() override {
        VendaLocalTest::SetUp();
        pdv::conditional::DefinirCamposDevolucao(itens_);
        json::Array elementos;
        auto item = [&](int64_t id, int64_t produto, const char* gtin, const char* interno, int64_t grade,
                        double quantidade) {
            elementos.add(json::Object{{"condicional_item_id", id},
                                       {"produto_id", produto},
                                       {"gtin", gtin},
                                       {"gtin_grade", ""},
                                       {"codigo_grade", interno},
                                       {"grade_id", grade},
                                       {"quantidade", quantidade},
                                       {"valor_final", 10.0},
                                       {"data_inclusao", "2026-12-10T14:30:00-03:00"}});
        };
        item(1, 123, "7896000000019", "", 0, 2);
        item(2, 77, "", "", 0, 1);
        item(3, 77, "", "", 0, 1);
        item(4, 55, "", "81A23456", 456, 1.5);
        item(5, 56, "", "70001234", 0, 1);
        pdv::conditional::CarregarItensDevolucao(itens_, elementos);
    }
    std::vector<double> devolvidas() const {
        std::vector<double> out;
        for (int r = 0; r < itens_.recordCount(); ++r)
            out.push_back(itens_.cell(r, itens_.fieldIndex("qtde_devolvida")).asFloat());
        return out;
    }
    static std::string q(double n) {
        return pdv::platform::format::formatFloat(pdv::startup::MascaraDecimal(7, "Q", false, false), n);
    }
    table::Table itens_;
};

TEST_F(DevolucaoCondicionalTest, AScanIsSpreadOverTheMatchingRowsUpToWhatEachHolds) {
    EXPECT_EQ(itens_.cell(0, itens_.fieldIndex("data_inclusao")).asString(), "10/12/2026 14:30");
    // The last row looked at did not match: the field keeps the code.
    EXPECT_FALSE(LerCodigoDevolucao(itens_, "3*7896000000019"));
    EXPECT_EQ(devolvidas(), (std::vector<double>{2, 0, 0, 0, 0}));
    EXPECT_EQ(dialogs_->texts(), (std::vector<std::string>{"Quantidade Superior ao esperado: " + q(1)}));

    // Two rows of one product: each scan takes the next row with room.
    EXPECT_TRUE(LerCodigoDevolucao(itens_, "77"));
    EXPECT_TRUE(LerCodigoDevolucao(itens_, "77"));
    EXPECT_EQ(devolvidas(), (std::vector<double>{2, 1, 1, 0, 0}));
    EXPECT_EQ(dialogs_->texts().size(), 1u);

    // A fraction fills what is left at two places; then the row is complete.
    EXPECT_TRUE(LerCodigoDevolucao(itens_, "1,5*90004567"));
    EXPECT_EQ(devolvidas()[3], 1.5);
    const auto totais = pdv::conditional::SomarDevolucao(itens_);
    EXPECT_EQ(totais.quantidade, 6.5);
    EXPECT_EQ(totais.devolvendo, 5.5);
    EXPECT_EQ(totais.pendente(), 1.0);
}

// A fraction given back in pieces fills the row at the quantity's places and is kept at them.
TEST_F(DevolucaoCondicionalTest, FractionsAddUpAtTheQuantitysPlaces) {
    table::Table itens;
    pdv::conditional::DefinirCamposDevolucao(itens);
    pdv::conditional::CarregarItensDevolucao(
        itens, json::Array{json::Object{{"condicional_item_id", 9}, {"produto_id", 3}, {"quantidade", 0.3}}});
    EXPECT_TRUE(LerCodigoDevolucao(itens, "0,1*3"));
    EXPECT_TRUE(LerCodigoDevolucao(itens, "0,2*3"));
    EXPECT_EQ(itens.cell(0, itens.fieldIndex("qtde_devolvida")).asFloat(), 0.3);
    EXPECT_TRUE(dialogs_->texts().empty());
    // Nothing is left: one more piece is too many.
    EXPECT_TRUE(LerCodigoDevolucao(itens, "0,1*3"));
    EXPECT_EQ(dialogs_->texts(), (std::vector<std::string>{"Quantidade Superior ao esperado: " + q(0.1)}));
}

TEST_F(DevolucaoCondicionalTest, CodesNameProductsVariantsOrOrdinaryCodes) {
    struct Caso {
        std::string codigo;
        int linha;  // the row that takes one piece; -1: none
    };
    const std::vector<Caso> casos = {
        {"80001230", 0},       // "8", the product id in six digits, a check character
        {"90004567", 3},       // "9", the variant id in six digits, a check character
        {"81A23456", 3},       // an 8-character code whose middle is not digits: an ordinary code
        {"70001234", 4},       // an 8-character code of another digit: an ordinary code
        {"000123", 0},         // leading zeros
        {"7896000000019", 0},  // the gtin
        {"999", -1},
    };
    for (const Caso& c : casos) {
        for (int r = 0; r < itens_.recordCount(); ++r)
            itens_.cell(r, itens_.fieldIndex("qtde_devolvida")).setFloat(0);
        dialogs_->clear();
        const bool lido = LerCodigoDevolucao(itens_, c.codigo);
        std::vector<double> esperado(5, 0);
        if (c.linha >= 0) esperado[static_cast<std::size_t>(c.linha)] = 1;
        EXPECT_EQ(devolvidas(), esperado) << c.codigo;
        EXPECT_EQ(lido, c.linha >= 0) << c.codigo;
        if (c.linha < 0) {
            EXPECT_EQ(dialogs_->texts(), (std::vector<std::string>{"Produto não localizado"}));
        }
    }
    // A quantity of 0 places nothing; its code is still looked for, and one that matches no row
    // is said and kept in the field.
    for (int r = 0; r < itens_.recordCount(); ++r)
        itens_.cell(r, itens_.fieldIndex("qtde_devolvida")).setFloat(0);
    dialogs_->clear();
    EXPECT_TRUE(LerCodigoDevolucao(itens_, "0*123"));
    EXPECT_TRUE(dialogs_->texts().empty());
    EXPECT_FALSE(LerCodigoDevolucao(itens_, "0*999"));
    EXPECT_EQ(dialogs_->texts(), (std::vector<std::string>{"Produto não localizado"}));
    EXPECT_EQ(devolvidas(), std::vector<double>(5, 0));
}

}  // namespace
