// The consultations' calls of the back office on a terminal of the sample shop: a sale printed
// from the report data, a product's sales history, the branch stock, the product lookup with a
// typed code, the average cost, the price texts, and a customer's past purchases of an item.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "accounts/terminal_historico.h"
#include "platform/format/shop_clock.h"
#include "platform/json/json.h"
#include "platform/table/table.h"
#include "printing/sessao_servicos.h"
#include "sale/consulta/consulta_produto.h"
#include "startup/session/tobrik_pdv_sessao.h"

using namespace pdv;
namespace json = platform::json;
using Linhas = std::vector<std::string>;

namespace {

class ConsultaServicosTest : public test::TerminalHistoricoTest {};

// A table with the given text fields.
void campos(platform::table::Table& t, std::initializer_list<const char*> nomes) {
    for (const char* n : nomes)
        t.addField(n, platform::table::FieldType::String);
}

}  // namespace

// The sale from the back office's report data is printed as "Venda" with the reprint question; an
// unknown sale shows the back office's reply and prints nothing.
TEST_F(ConsultaServicosTest, VendaImpressaDoRelatorioDoBackOffice) {
    dialogs_->answer(false);
    printing::ImprimirVenda(71002);
    EXPECT_NE(impresso().find("912"), std::string::npos);
    const auto p = pedidos("/sales/order/71002/pdf");
    ASSERT_EQ(p.size(), 1u);
    bool kind = false;
    for (const auto& [nome, valor] : p[0].headers)
        kind = kind || (nome == "kind-report" && valor == "json");
    EXPECT_TRUE(kind);
    EXPECT_EQ(textos(), (Linhas{"Reemprimir Venda?"}));

    dialogs_->clear();
    const std::size_t antes = impresso().size();
    printing::ImprimirVenda(999);
    EXPECT_EQ(impresso().size(), antes);
    EXPECT_EQ(textos(), (Linhas{"Venda não localizada"}));
}

// The product's sales since the start date: the body the back office reads (neither the grade nor
// the company), the rows of its "report", the raw reply in the "debug" log; a refusal says so and
// leaves the list empty.
TEST_F(ConsultaServicosTest, HistoricoDeVendasDoProduto) {
    platform::table::Table itens;
    campos(itens, {"venda_id", "documento", "n_cliente", "quantidade"});
    const QDate inicio = pdv::platform::format::shopToday().addDays(-30);
    ASSERT_TRUE(printing::HistoricoVendasProduto(1, itens, "77", inicio, 1));
    const json::Object corpo = ultimoCorpo("/inventory/product/historic/sales");
    EXPECT_EQ(corpo.toJson(), "{\"emissao_inicial\":\"" + dia(inicio) + "\",\"emissao_final\":\"" +
                                  dia(pdv::platform::format::shopToday()) +
                                  "\",\"produto_id\":1,\"length\":\"1000\",\"tipo_operacao\":\"venda\"}");
    ASSERT_GE(itens.recordCount(), 1);
    EXPECT_EQ(itens.cell(0, 0).asString(), "71001");
    EXPECT_EQ(itens.cell(0, 3).asString(), "2");
    EXPECT_NE(home_.read("debug.txt").find("71001"), std::string::npos);
    EXPECT_TRUE(textos().empty());

    backoffice_.failNext(500, R"({"msg":"fora do ar"})");
    EXPECT_FALSE(printing::HistoricoVendasProduto(1, itens, "", inicio, 1));
    EXPECT_EQ(itens.recordCount(), 0);
    EXPECT_EQ(textos(), (Linhas{"fora do ar"}));
}

// Grade 0 sends only the product; a grade above 0 sends it too; a refusal gives its failure text
// (the back office's "msg", else the "#002" box with the reply) and no reply.
TEST_F(ConsultaServicosTest, EstoqueDasFiliais) {
    auto resposta = printing::BuscarEstoqueFiliais(1, 0);
    ASSERT_TRUE(resposta);
    EXPECT_EQ(ultimoCorpo("/inventory/product/stock").toJson(), R"({"produtoID":1})");
    EXPECT_NE(resposta->find("LOJA VALINHOS"), std::string::npos);
    resposta = printing::BuscarEstoqueFiliais(269, 3);
    ASSERT_TRUE(resposta);
    EXPECT_EQ(ultimoCorpo("/inventory/product/stock").toJson(), R"({"produtoID":269,"gradeamentoID":3})");
    EXPECT_TRUE(textos().empty());

    backoffice_.failNext(503, "sem conexao");
    EXPECT_FALSE(printing::BuscarEstoqueFiliais(1, 0));
    backoffice_.failNext(404, R"({"msg":"Produto sem estoque nas filiais"})");
    EXPECT_FALSE(printing::BuscarEstoqueFiliais(1, 0));
    EXPECT_EQ(textos(), (Linhas{"#002 Verifique sua conexão com internet: sem conexao",
                                "Produto sem estoque nas filiais"}));
}

// A typed code goes into the path as one percent-encoded segment; a refusal gives the back
// office's "msg", else its raw reply. The cost path keeps the back office's two slashes.
TEST_F(ConsultaServicosTest, ProdutoPeloCodigoECusto) {
    json::Object produto;
    std::string falha;
    ASSERT_TRUE(sale::ConsultarProduto("7896000000019", produto, falha));
    EXPECT_EQ(produto.str("id"), "1");
    EXPECT_FALSE(sale::ConsultarProduto("999999", produto, falha));
    EXPECT_EQ(falha, "Produto não encontrado");
    EXPECT_FALSE(sale::ConsultarProduto("1/../../auth/token", produto, falha));
    ASSERT_EQ(pedidos("/inventory/product/").size(), 3u);
    EXPECT_EQ(pedidos("/inventory/product/")[2].path,
              "/inventory/product/1%2F..%2F..%2Fauth%2Ftoken/info/1/");
    backoffice_.failNext(502, "gateway ruim");
    EXPECT_FALSE(sale::ConsultarProduto("1", produto, falha));
    EXPECT_EQ(falha, "gateway ruim");

    const std::optional<double> custo = sale::CustoMedioProduto("1", falha);
    ASSERT_TRUE(custo);
    EXPECT_DOUBLE_EQ(*custo, 12.4375);
    EXPECT_EQ(pedidos("/sales/order/pdv//item/").at(0).path, "/sales/order/pdv//item/1/cost");
    EXPECT_FALSE(sale::CustoMedioProduto("99999", falha));
    EXPECT_EQ(falha, "Produto não encontrado");
}

// The terminal's price table is read once for a product, however many tables it has (reading it
// may open the picker), and not at all without tables; the tables' text pads and cuts by
// characters.
TEST_F(ConsultaServicosTest, PrecoDaTabelaETextoDasTabelas) {
    const json::Array tabelas = json::parse(R"([{"id":1,"descricao":"VAREJO","valor":27.9},
        {"id":2,"descricao":"ATACADO","valor":25.95},
        {"id":3,"descricao":"OUTLET LIQUIDAÇÃO DE VERÃO","valor":1234.5}])")
                                    .asArray();
    int leituras = 0;
    const auto terminal = [&](int64_t id) {
        return [&leituras, id] {
            ++leituras;
            return id;
        };
    };
    EXPECT_EQ(sale::PrecoDaTabelaTerminal(tabelas, terminal(3)), "  Valor Unitario:  R$ 1234,50");
    EXPECT_EQ(leituras, 1);
    EXPECT_EQ(sale::PrecoDaTabelaTerminal(tabelas, terminal(9)), "");
    EXPECT_EQ(leituras, 2);
    EXPECT_EQ(sale::PrecoDaTabelaTerminal(json::Array(), terminal(1)), "");
    EXPECT_EQ(leituras, 2);

    EXPECT_EQ(sale::TextoTabelas(json::Array{tabelas.begin()[0]}), "");
    const auto linha = [](const std::string& tabela, int brancos, const std::string& preco) {
        return tabela + std::string(static_cast<std::size_t>(brancos), ' ') + preco;
    };
    EXPECT_EQ(sale::TextoTabelas(tabelas), linha("VAREJO", 14 + 7, "R$ 27,90") + "\r" +
                                               linha("ATACADO", 13 + 7, "R$ 25,95") + "\r" +
                                               linha("OUTLET LIQUIDAÇÃO DE", 5, "R$ 1234,50"));
}

// A customer's purchases of one product since the date; with no product, those whose description
// holds the text; all values sent as texts. A refusal shows the back office's message.
TEST_F(ConsultaServicosTest, HistoricoDoItemDoCliente) {
    platform::table::Table h;
    campos(h, {"id", "produto_id", "descricao", "quantidade"});
    const QDate inicio = pdv::platform::format::shopToday().addDays(-90);
    ASSERT_TRUE(sale::CarregarHistoricoItem(h, "2", "9", "", inicio));
    EXPECT_EQ(ultimoCorpo("/sales/order/item/historic").toJson(),
              R"({"clienteID":"2","produtoID":"9","n_produto":"","dataEmissao":")" + dia(inicio) + "\"}");
    ASSERT_EQ(h.recordCount(), 1);
    EXPECT_EQ(h.cell(0, 0).asString(), "71002");

    ASSERT_TRUE(sale::CarregarHistoricoItem(h, "2", "", "arroz", inicio));
    ASSERT_GE(h.recordCount(), 2);
    for (int i = 0; i < h.recordCount(); ++i)
        EXPECT_NE(h.cell(i, 2).asString().find("ARROZ"), std::string::npos) << h.cell(i, 2).asString();

    backoffice_.failNext(400, R"({"msg":"Cliente inválido"})");
    EXPECT_FALSE(sale::CarregarHistoricoItem(h, "x", "", "", inicio));
    EXPECT_EQ(h.recordCount(), 0);
    EXPECT_EQ(textos(), (Linhas{"Cliente inválido"}));
}
