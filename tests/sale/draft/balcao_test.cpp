// The counter layout's rows: what a typed discount, final value and quantity do to a row, its
// subtotal and ICMS, the statements that make a draft's stored values agree, and the write of a
// row through to venda_itens.
#include "sale/draft/balcao.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/db/query.h"
#include "platform/dialogs/dialogs.h"
#include "sale/item_json.h"
#include "sale/venda_local.h"
#include "support/db_values.h"

namespace {

namespace json = pdv::platform::json;
using pdv::test::expectMembers;
using pdv::test::VendaLocalTest;
namespace loja = pdv::test::loja;
using namespace pdv::sale;

// The sample shop's places: unit prices 2, quantities 3.
class BalcaoTest : public VendaLocalTest {};

struct Caso {
    const char* nome;
    void (*passo)(json::Object&);
    const char* linha;
    const char* esperado;
};

TEST_F(BalcaoTest, PassosDaLinha) {
    const Caso casos[] = {
        {"10 % de desconto sobre 50", &AlterarDescontoBalcao, R"({"valor":50,"aliq_desconto":10})",
         R"({"vl_desconto":5,"valor_final":45})"},
        {"Enter no desconto", &AplicarDescontoBalcao, R"({"valor":50,"aliq_desconto":12.5,"valor_final":1})",
         R"({"valor_final":43.75})"},
        {"valor final abaixo do valor", &AlterarValorFinalBalcao, R"({"valor":50,"valor_final":40})",
         R"({"aliq_desconto":20,"vl_desconto":10})"},
        {"valor final acima do valor: preço aumentado", &AlterarValorFinalBalcao,
         R"({"valor":50,"valor_unitario":50,"valor_final":60.004,"aliq_desconto":10,"vl_desconto":5})",
         R"({"valor":60.004,"valor_unitario":60,"tributavel_valor":60,"aliq_desconto":0,"vl_desconto":0})"},
        {"valor final sem valor: volta ao unitário", &AlterarValorFinalBalcao,
         R"({"valor":0,"valor_unitario":7,"valor_final":0,"aliq_desconto":3})",
         R"({"valor_final":7,"aliq_desconto":0,"vl_desconto":0})"},
        {"recalcular com desconto", &RecalcularItemBalcao,
         R"({"valor":50,"valor_unitario":50,"valor_final":45,"quantidade":2,"aliq_icms":0})",
         R"({"vl_desconto":5,"aliq_desconto":10,"vl_produtos":90,"bc_icms":null})"},
        {"recalcular preço aumentado", &RecalcularItemBalcao,
         R"({"valor":50,"valor_unitario":50,"valor_final":60,"quantidade":1.5,"aliq_desconto":10})",
         R"({"valor":60,"valor_unitario":60,"tributavel_valor":60,"vl_desconto":0,"aliq_desconto":0,
             "vl_produtos":90})"},
        {"recalcular: quantidade e preço nas casas configuradas", &RecalcularItemBalcao,
         R"({"valor":10,"valor_unitario":10,"valor_final":3.335,"quantidade":1.0004})",
         R"({"vl_produtos":3.34,"valor_final":3.335})"},
        {"recalcular linha sem preço", &RecalcularItemBalcao,
         R"({"valor":0,"valor_unitario":0,"valor_final":0,"quantidade":1})",
         R"({"vl_desconto":0,"aliq_desconto":0,"vl_produtos":0})"},
        {"ICMS 18 sobre 100 e ST com MVA 40", &CalcularIcmsItemBalcao,
         R"({"vl_produtos":100,"aliq_icms":18,"aliq_mva":40,"aliq_icmsufdest":18})",
         R"({"bc_icms":100,"vl_icms":18,"bc_icms_st":140,"vl_icms_st":7.2})"},
        {"ICMS com redução, ST com frete e redução", &CalcularIcmsItemBalcao,
         R"({"vl_produtos":100,"aliq_icms":12,"aliq_redicms":50,"aliq_mva":40,"vl_frete":10,
             "aliq_redicmsst":10,"aliq_icmsufdest":18})",
         R"({"bc_icms":50,"vl_icms":6,"bc_icms_st":135,"vl_icms_st":18.3})"},
        {"sem MVA não há ST", &CalcularIcmsItemBalcao, R"({"vl_produtos":100,"aliq_icms":18,"vl_icms_st":3})",
         R"({"vl_icms":18,"bc_icms_st":null,"vl_icms_st":3})"},
        {"sem ICMS nada muda", &CalcularIcmsItemBalcao, R"({"vl_produtos":100,"aliq_icms":0,"aliq_mva":40})",
         R"({"bc_icms":null,"bc_icms_st":null})"},
        {"gravação: entrega e sub-total (8,985 ao par)", &PrepararGravacaoBalcao,
         R"({"produto_id":20,"valor_final":2.995,"quantidade":3,"entrega":" True"})",
         R"({"entrega":true,"vl_produtos":8.98})"},
        {"gravação: linha sem produto", &PrepararGravacaoBalcao,
         R"({"produto_id":null,"valor_final":5,"quantidade":3,"entrega":"-1"})",
         R"({"entrega":false,"vl_produtos":null})"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        json::Object linha = json::parseObject(c.linha);
        c.passo(linha);
        expectMembers(linha, c.esperado);
    }
}

TEST_F(BalcaoTest, NormalizarAcertaOsValoresGuardadosDaVenda) {
    const int64_t venda = novaVenda();
    const int64_t outra = novaVenda();
    const char* insercao =
        "insert into venda_itens (hibrido_venda_id, produto_id, quantidade, valor, valor_unitario, "
        "valor_final, "
        "vl_desconto, aliq_desconto, custo_unitario, vl_produtos, vl_custo, tributavel_valor) "
        "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
    // Raised price; sold below its price; unchanged; a row of another sale.
    loja::sql(insercao, {venda, int64_t{1}, 2.0, 50.0, 50.0, 60.0, 5.0, 10.0, 30.0, 1.0, 2.0, 0.0});
    loja::sql(insercao, {venda, int64_t{2}, 3.0, 20.0, 20.0, 15.0, 0.0, 0.0, 10.0, 7.0, 4.0, 0.0});
    loja::sql(insercao, {venda, int64_t{3}, 1.0, 8.0, 8.0, 8.0, 0.0, 0.0, 5.0, 8.0, 5.0, 0.0});
    loja::sql(insercao, {outra, int64_t{4}, 1.0, 50.0, 50.0, 60.0, 0.0, 0.0, 5.0, 0.0, 0.0, 0.0});

    NormalizarItensBalcao(venda);

    const auto linhas = pdv::test::rows(pdv::startup::banco(),
                                        "select produto_id, valor, valor_unitario, tributavel_valor, "
                                        "vl_desconto, aliq_desconto, vl_produtos, "
                                        "vl_custo, lucro "
                                        "from venda_itens where hibrido_venda_id = ? order by produto_id",
                                        {venda});
    // The profit comes from the line and cost values as they were before the statement.
    EXPECT_EQ(linhas, (std::vector<std::string>{"1|60|60|60|0|0|120|60|-1", "2|20|20|20|5|25|45|30|3",
                                                "3|8|8|8|0|0|8|5|3"}));
    EXPECT_EQ(loja::valor("select valor || '|' || valor_final from venda_itens where produto_id = 4"),
              "50.0|60.0");
}

TEST_F(BalcaoTest, GravarInsereAtualizaSoOQueMudouENormaliza) {
    const int64_t venda = novaVenda();
    json::Object nova{{"hibrido_venda_id", venda}, {"descricao", "#"}, {"status", "rascunho"},
                      {"produto_id", nullptr},     {"entrega", true},  {"n_marca", "não é coluna"}};
    GravarLinhaBalcao(nova, {}, venda);
    const int64_t id = nova.integer("hibrido_id");
    ASSERT_GT(id, 0);
    EXPECT_EQ(loja::valor("select descricao || '|' || entrega || '|' || coalesce(produto_id, 'nulo') from "
                          "venda_itens where hibrido_id = " +
                          std::to_string(id)),
              "#|true|nulo");

    // A row with a null status: an update of other members leaves it null, so it stays in the grid.
    loja::sql(
        "insert into venda_itens (hibrido_venda_id, produto_id, descricao, quantidade, valor, "
        "valor_unitario, "
        "valor_final, vl_produtos) values (?, 20, 'CREAM CRACKER', 1, 10, 10, 10, 10)",
        {venda});
    std::vector<json::Object> linhas = LinhasBalcao(venda);
    ASSERT_EQ(linhas.size(), 2u);
    const json::Object original = linhas[1];
    json::Object linha = original;
    linha.set("quantidade", 3.0);
    linha.set("valor_final", 9.0);
    GravarLinhaBalcao(linha, original, venda);
    EXPECT_EQ(
        loja::valor("select coalesce(status, 'nulo') || '|' || quantidade || '|' || vl_produtos || '|' || "
                    "vl_desconto from venda_itens where produto_id = 20"),
        "nulo|3.0|27.0|1.0");
    EXPECT_EQ(LinhasBalcao(venda).size(), 2u);
    EXPECT_EQ(LinhaBalcao(linha.integer("hibrido_id"))["valor_final"].asNumber(), 9.0);

    EXPECT_EQ(ExcluirLinhaBalcao(id), 1);
    EXPECT_EQ(ExcluirLinhaBalcao(id), 0);
    EXPECT_TRUE(LinhaBalcao(id).empty());
}

TEST_F(BalcaoTest, GravacaoQueFalhaNaoMudaNada) {
    const int64_t venda = novaVenda();
    loja::sql(
        "insert into venda_itens (hibrido_venda_id, produto_id, descricao, quantidade, valor, "
        "valor_unitario, "
        "valor_final, vl_produtos) values (?, 20, 'CREAM CRACKER', 1, 10, 10, 10, 5)",
        {venda});
    loja::sql(
        "create trigger recusa before update of quantidade on venda_itens begin select raise(abort, "
        "'recusada'); end");
    json::Object original = LinhasBalcao(venda).at(0);
    json::Object linha = original;
    linha.set("quantidade", 2.0);
    EXPECT_ANY_THROW(GravarLinhaBalcao(linha, original, venda));
    // Neither the row nor the normalisation reached the table.
    EXPECT_EQ(loja::valor("select quantidade || '|' || vl_produtos from venda_itens"), "1.0|5.0");

    // A price below zero writes nothing either.
    for (const char* preco : {"valor", "valor_unitario", "valor_final"}) {
        json::Object abaixo = original;
        abaixo.set(preco, -0.01);
        EXPECT_THROW(GravarLinhaBalcao(abaixo, original, venda), pdv::platform::dialogs::SilentAbort)
            << preco;
        EXPECT_EQ(dialogs_->texts().back(), "Valor Invalido");
    }
    EXPECT_EQ(loja::valor("select valor || '|' || valor_unitario || '|' || valor_final from venda_itens"),
              "10.0|10.0|10.0");

    json::Object nova{{"hibrido_venda_id", venda}, {"descricao", "#"}};
    loja::sql(
        "create trigger recusaNova before insert on venda_itens begin select raise(abort, 'recusada'); end");
    EXPECT_ANY_THROW(GravarLinhaBalcao(nova, {}, venda));
    EXPECT_FALSE(nova.contains("hibrido_id"));
}

}  // namespace
