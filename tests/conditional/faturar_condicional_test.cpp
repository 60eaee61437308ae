// Invoicing a conditional's kept items into an open sale: the item a selection row becomes, all
// ticked rows in one transaction (a failure leaves none, a second confirmation bills nothing
// twice), and the whole road from the back office's conditional through the sale window's import.
#include "conditional/faturar_condicional.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "conditional/condicional_teste.h"
#include "sale/draft/venda_tabela.h"

namespace {

namespace json = pdv::platform::json;
namespace loja = pdv::test::loja;
namespace sale = pdv::sale;
using pdv::conditional::InserirItensSelecionados;
using pdv::conditional::ItemDaSelecao;
using Linhas = std::vector<std::string>;

class FaturarCondicionalTest : public pdv::test::CondicionalTest {
  protected:
    void TearDown() override {
        // The seam is process-wide state, and only the import test fills it. Emptying it before
        // the base teardown keeps a later test from running with that lambda.
        sale::seams::conditionalItemsWindow.clear();
        CondicionalTest::TearDown();
    }

    // Builds one selection row in the shape the selection window hands over: quantity 2 at 10.0,
    // no grade, origin "condicional". Passing marcada = false gives an unticked row, which the
    // insertion must skip.
    static json::Object linha(int64_t item, int64_t produto, bool marcada = true) {
        return json::Object{{"seleciona", marcada},
                            {"produto_id", produto},
                            {"condicional_item_id", item},
                            {"descricao", "ITEM"},
                            {"quantidade", 2},
                            {"valor_bruto", 10.0},
                            {"valor_final", 10.0},
                            {"grade_id", 0},
                            {"desc_grade_1", ""},
                            {"origem_mercadoria", "condicional"}};
    }
};

TEST_F(FaturarCondicionalTest, TheItemCarriesTheSaleTheTerminalAndTheGradeTexts) {
    struct Caso {
        std::string desc1, grade1, desc2, grade2, esperada;
    };
    // Each case traces how the grade texts join the description. The row's " CAMISA " is trimmed,
    // and each pair with a non-empty label is appended with single spaces. For example, case two
    // gives "CAMISA" + " COR AZUL" + " TAM M". The fourth case drops a pair whose label is empty
    // even though its value is set. In the last case no pair contributes, and the description
    // comes back as given, untrimmed.
    const std::vector<Caso> casos = {
        {"COR", "AZUL", "", "", "CAMISA COR AZUL"},
        {"COR", "AZUL", "TAM", "M", "CAMISA COR AZUL TAM M"},
        {" COR ", " AZUL ", " TAM ", " M ", "CAMISA COR AZUL TAM M"},
        {"", "AZUL", "TAM", "M", "CAMISA TAM M"},
        {"  ", "", "", "", " CAMISA "},
    };
    for (const Caso& c : casos) {
        json::Object l{{"descricao", " CAMISA "}, {"desc_grade_1", c.desc1}, {"grade_1", c.grade1},
                       {"desc_grade_2", c.desc2}, {"grade_2", c.grade2},     {"condicional_item_id", 9}};
        // The item is attached to sale 42. It lands as a draft with the fixture's terminal and
        // storage ids and an empty origem, and keeps the conditional item id that ties it back to
        // the conditional.
        json::Object item = ItemDaSelecao(l, 42);
        EXPECT_EQ(item.str("descricao"), c.esperada);
        EXPECT_EQ(item.integer("hibrido_venda_id"), 42);
        EXPECT_EQ(item.str("status"), "rascunho");
        EXPECT_EQ(item.integer("pdv_id"), 7);
        EXPECT_EQ(item.integer("armazenamento_id"), 1);
        EXPECT_EQ(item.str("origem"), "");
        EXPECT_EQ(item.integer("condicional_item_id"), 9);
    }
}

TEST_F(FaturarCondicionalTest, TickedRowsGoInTogetherOrNotAtAll) {
    const int64_t venda = novaVenda(2);
    // Four rows, of which 9002 is unticked, so 9001, 9003 and 9004 are the candidates, in that
    // order.
    const json::Array linhas{linha(9001, 1), linha(9002, 3, false), linha(9003, 3), linha(9004, 2)};

    // The third row cannot be stored: nothing of the selection stays on the sale.
    loja::sql(
        "create trigger recusa before insert on venda_itens when new.condicional_item_id = 9004 "
        "begin select raise(abort, 'recusado'); end");
    // The trigger aborts 9004 after 9001 and 9003 were accepted. The empty result shows that those
    // two were rolled back with it and that the error reached the caller.
    EXPECT_ANY_THROW(InserirItensSelecionados(linhas, venda));
    EXPECT_TRUE(itens(venda, "condicional_item_id").empty());

    loja::sql("drop trigger recusa");
    // The return value counts the inserted rows, and each row keeps linha's quantity 2 and value
    // 10.
    EXPECT_EQ(InserirItensSelecionados(linhas, venda), 3);
    EXPECT_EQ(itens(venda, "condicional_item_id || ' ' || quantidade || ' ' || valor_final"),
              (Linhas{"9001 2.0 10.0", "9003 2.0 10.0", "9004 2.0 10.0"}));
    // Confirming again bills nothing twice; nothing ticked inserts nothing.
    EXPECT_EQ(InserirItensSelecionados(linhas, venda), 0);
    // A selection with no ticked row returns 0 rather than failing.
    EXPECT_EQ(InserirItensSelecionados(json::Array{linha(9002, 3, false)}, venda), 0);
    // Neither repeated call added a row.
    EXPECT_EQ(itens(venda, "condicional_item_id").size(), 3u);
}

TEST_F(FaturarCondicionalTest, KeptItemsOfABackOfficeConditionalEndOnTheSale) {
    pdv::test::TCondicional c = novo();
    // Product 1 with quantity 2 and product 3 with quantity 1.
    ASSERT_TRUE(c.IncluirItem("1", "", 2, 0));
    ASSERT_TRUE(c.IncluirItem("3", "", 1, 0));
    json::Array itens = pdv::conditional::documentoDaResposta(c.Resposta)->arr("itens");
    pdv::platform::table::Table devolucao;
    devolucao.addField("id", pdv::platform::table::FieldType::Integer);
    devolucao.addField("qtde_devolvida", pdv::platform::table::FieldType::Float);
    // One return row: the first item gives back 1 of its 2, so 1 is kept.
    devolucao.append();
    devolucao.field("id").setInteger(itens[0].asObject().integer("id"));
    devolucao.field("qtde_devolvida").setFloat(1);
    devolucao.post();
    ASSERT_TRUE(c.DevolverItens(devolucao));

    // The sale window's import, with the selection window confirming every row.
    sale::seams::conditionalItemsWindow.fill(
        [](const json::Array& linhas, int64_t venda) { return InserirItensSelecionados(linhas, venda) > 0; });
    const int64_t venda = novaVenda(2);
    dialogs_->type(std::to_string(c.Id));
    // Imports the conditional whose id was typed into the dialog. Product 1 arrives at 1, which is
    // 2 less the 1 returned, and product 3 at 1.
    ASSERT_TRUE(sale::ImportarCondicional(venda, true));
    EXPECT_EQ(this->itens(venda, "produto_id || ' ' || quantidade || ' ' || origem_mercadoria"),
              (Linhas{"1 1.0 condicional", "3 1.0 condicional"}));
    // The sale's header takes its modality, customer and seller from the fixture's conditional.
    EXPECT_EQ(loja::valor("select modalidade_id || ' ' || cliente_id || ' ' || vendedor_id from vendas "
                          "where hibrido_id = ?",
                          {venda}),
              "3 2 5");
    // Importing the same conditional again offers nothing new.
    dialogs_->type(std::to_string(c.Id));
    // The import still succeeds but adds nothing, since every kept item is already on the sale.
    ASSERT_TRUE(sale::ImportarCondicional(venda, true));
    EXPECT_EQ(this->itens(venda, "produto_id").size(), 2u);
}

}  // namespace
