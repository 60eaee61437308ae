// Who holds a product: the back office's open conditionals with pieces of it, by product and by
// variant, and what the operator sees when the query fails.
#include "conditional/clientes_produto.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "conditional/condicional_teste.h"

namespace {

namespace table = pdv::platform::table;
using pdv::conditional::ConsultarClientesProduto;
using pdv::test::headerOf;

class ClientesProdutoTest : public pdv::test::CondicionalTest {
  protected:
    void SetUp() override {
        CondicionalTest::SetUp();
        for (const char* campo : {"id", "cliente_id"})
            grade_.addField(campo, table::FieldType::Integer);
        grade_.addField("n_cliente", table::FieldType::String);
        grade_.addField("pecas", table::FieldType::Float);
    }
    std::vector<std::string> linhas() {
        std::vector<std::string> out;
        for (int i = 0; i < grade_.recordCount(); ++i)
            out.push_back(grade_.cell(i, 0).asString() + " " + grade_.cell(i, 2).asString() + " " +
                          grade_.cell(i, 3).asString());
        return out;
    }
    std::string ultimoCorpo() {
        return pdv::test::withPathStarting(backoffice_.requests(), "/inventory/product/").back().body;
    }
    table::Table grade_;
};

TEST_F(ClientesProdutoTest, ListsTheOpenConditionalsHoldingTheProductOrItsVariant) {
    pdv::test::TCondicional francisca = novo(1, 2);
    ASSERT_TRUE(francisca.IncluirItem("1", "", 2, 0));
    ASSERT_TRUE(francisca.IncluirItem("1", "", 1, 0));
    pdv::test::TCondicional rafael = novo(2, 3);
    ASSERT_TRUE(rafael.ConsultarItem("269", ""));
    const auto variantes = pdv::platform::json::parse(rafael.Resposta).asArray();
    const std::string grade = variantes[1].asObject()["grade_id"].asString();
    ASSERT_TRUE(rafael.IncluirItem("269", grade, 1, 0));
    ASSERT_TRUE(rafael.IncluirItem("1", "", 4, 0));
    pdv::test::TCondicional cancelado = novo(1, 4);
    ASSERT_TRUE(cancelado.IncluirItem("1", "", 1, 0));
    dialogs_->type("erro");
    ASSERT_TRUE(cancelado.Cancelar());

    // The sample's conditional 501 already holds two of them.
    ASSERT_TRUE(ConsultarClientesProduto(grade_, "1", "1", ""));
    EXPECT_EQ(linhas(), (std::vector<std::string>{"501 Francisca Silva Costa 2",
                                                  std::to_string(francisca.Id) + " Francisca Silva Costa 3",
                                                  std::to_string(rafael.Id) + " Rafael Lopes Lima 4"}));
    EXPECT_EQ(ultimoCorpo(), "{\"empresa_id\":\"1\"}\r\n");

    // A variant narrows it; a variant id of 0 or one that does not read is no variant.
    ASSERT_TRUE(ConsultarClientesProduto(grade_, "269", "1", grade));
    EXPECT_EQ(linhas(), (std::vector<std::string>{std::to_string(rafael.Id) + " Rafael Lopes Lima 1"}));
    EXPECT_EQ(ultimoCorpo(), "{\"empresa_id\":\"1\",\"grade_id\":\"" + grade + "\"}\r\n");
    for (const std::string semGrade : {"0", " ", "x"}) {
        ASSERT_TRUE(ConsultarClientesProduto(grade_, "269", "1", semGrade));
        EXPECT_EQ(ultimoCorpo(), "{\"empresa_id\":\"1\"}\r\n");
    }
    // Nobody holds it (the sample's reservation 498 invoiced it): an empty grid and no message.
    ASSERT_TRUE(ConsultarClientesProduto(grade_, "10", "1", ""));
    EXPECT_TRUE(linhas().empty());
    EXPECT_EQ(dialogs_->texts(), (std::vector<std::string>{"Motivo Cancelamento"}));
}

TEST_F(ClientesProdutoTest, AFailureIsSaidAndLeavesTheGridEmpty) {
    pdv::test::TCondicional c = novo();
    ASSERT_TRUE(c.IncluirItem("4", "", 1, 0));
    ASSERT_TRUE(ConsultarClientesProduto(grade_, "4", "1", ""));
    ASSERT_EQ(grade_.recordCount(), 1);

    backoffice_.failNext(500, "indisponivel", 1, "/inventory/product/");
    EXPECT_FALSE(ConsultarClientesProduto(grade_, "1", "1", ""));
    EXPECT_EQ(grade_.recordCount(), 0);
    backoffice_.failNext(403, R"({"msg":"Sem permissão"})", 1, "/inventory/product/");
    EXPECT_FALSE(ConsultarClientesProduto(grade_, "1", "1", ""));
    EXPECT_EQ(
        dialogs_->texts(),
        (std::vector<std::string>{"#003 Verifique sua conexão com internet: indisponivel", "Sem permissão"}));
    // The product goes into the path as one segment (which names no product here).
    EXPECT_FALSE(ConsultarClientesProduto(grade_, "1/../../auth", "1", ""));
    EXPECT_EQ(pdv::test::withPathStarting(backoffice_.requests(), "/inventory/product/").back().path,
              "/inventory/product/1%2F..%2F..%2Fauth/conditional/");
}

}  // namespace
