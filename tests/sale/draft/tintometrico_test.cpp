// The tinting service's calls against the sample back office, the figures of a price reply, and
// the tinted item written to a draft sale.
#include <gtest/gtest.h>

#include "platform/dialogs/dialogs.h"
#include "platform/json/json.h"
#include "sale/draft/controller_tintometrico.h"
#include "startup/base/hosts.h"
#include "startup/database/estrutura.h"
#include "support/backoffice/recorded_requests.h"
#include "support/db_values.h"
#include "support/shop/rascunho_de_teste.h"

namespace pdv::test {
namespace {

namespace json = platform::json;
using sale::ListasTintometrico;
using sale::TTintometrico;

constexpr const char* kRaiz = "/inventory/product/tintometric/";

class TintometricoTest : public VendaNoBackOfficeTest {
  protected:
    void SetUp() override {
        VendaNoBackOfficeTest::SetUp();
        ASSERT_TRUE(pdv::test::verificarIndicesProdutos());
    }

    std::vector<RecordedRequest> pedidos() { return withPathStarting(backoffice_.requests(), kRaiz); }

    static json::Object corpoCor(int64_t colecao, const std::string& cor) {
        json::Object o;
        o.put("colecaoID", colecao);
        o.put("corUsuario", cor);
        return o;
    }
    static json::Object corpoPreco(const std::string& embalagem) {
        json::Object o;
        for (auto [nome, valor] : {std::pair{"codColecao", "5004"},
                                   {"codCor", "A123"},
                                   {"codProduto", "68"},
                                   {"codBase", "1"},
                                   {"codEmbalagem", embalagem.c_str()}})
            o.put(nome, valor);
        o.put("quantidade", 1);
        o.put("tabela_id", 1);
        o.put("empresa_id", 1);
        return o;
    }
};

TEST_F(TintometricoTest, CadaPassoDoServicoComOToken) {
    ListasTintometrico l;
    TTintometrico t;
    ASSERT_TRUE(t.Listar(l.qryTintometrico));
    ASSERT_EQ(l.qryTintometrico.recordCount(), 2);
    EXPECT_EQ(l.qryTintometrico.field("descricao").asString(), "DACAR");

    ASSERT_TRUE(t.Colecoes(l.qryColecao, "1"));
    ASSERT_EQ(l.qryColecao.recordCount(), 2);
    EXPECT_EQ(l.qryColecao.field("codColecao").asInteger(), 5004);

    ASSERT_TRUE(t.BuscarCor(l.qryBase, corpoCor(5004, "A123"), "1"));
    ASSERT_EQ(l.qryBase.recordCount(), 2);
    EXPECT_EQ(l.qryBase.field("codProduto").asInteger(), 68);
    EXPECT_EQ(l.qryBase.field("nomeBase").asString(), "BASE A");
    EXPECT_EQ(t.RespostaCor["nomeCor"].asString(), "AZUL SERENO");
    EXPECT_EQ(t.RespostaCor["codCor"].asString(), "A123");
    EXPECT_EQ(t.RespostaCor["b"].asInteger(), 180);

    // The packagings come in the reply's "resultado".
    json::Object embalagem;
    embalagem.put("produtoID", "68");
    embalagem.put("baseID", "1");
    ASSERT_TRUE(t.Embalagens(l.qryEmbalagens, embalagem, "1"));
    ASSERT_EQ(l.qryEmbalagens.recordCount(), 2);
    EXPECT_EQ(l.qryEmbalagens.field("descricaoEmbalagem").asString(), "GALAO 3,6L");

    // The base and two colourants: every subtotal and every cost goes into the unit.
    ASSERT_TRUE(t.Precos(l.qryItens, corpoPreco("36"), "1"));
    ASSERT_EQ(l.qryItens.recordCount(), 3);
    l.qryItens.last();
    const sale::TotaisTintometrico totais = sale::SomarItensTintometrico(l.qryItens);
    EXPECT_DOUBLE_EQ(totais.valor, 95.0 + 9.0 + 1.5);
    EXPECT_DOUBLE_EQ(totais.custo, 48.36 + 0.05 * 90 + 0.01 * 70);
    EXPECT_EQ(l.qryItens.recNo(), 1);
    EXPECT_EQ(l.qryItens.field("produto_id").asInteger(), 68);

    const auto feitos = pedidos();
    ASSERT_EQ(feitos.size(), 5u);
    const std::vector<std::pair<std::string, std::string>> esperados = {{"GET", "list/"},
                                                                        {"GET", "1/colection/"},
                                                                        {"POST", "1/color/"},
                                                                        {"POST", "1/packaging/"},
                                                                        {"POST", "1/quantity/"}};
    for (std::size_t i = 0; i < feitos.size(); ++i) {
        EXPECT_EQ(feitos[i].method, esperados[i].first);
        EXPECT_EQ(feitos[i].path, kRaiz + esperados[i].second);
        EXPECT_EQ(headerOf(feitos[i], "Authorization").rfind("Bearer ", 0), 0u) << feitos[i].path;
    }
    EXPECT_EQ(json::parseObject(feitos[2].body), corpoCor(5004, "A123"));
    EXPECT_EQ(json::parseObject(feitos[4].body), corpoPreco("36"));
    EXPECT_TRUE(dialogs_->texts().empty());
}

TEST_F(TintometricoTest, SempreNaRaizDeProducaoDoHostPrincipal) {
    home_.write("conf.ini",
                "[backoffice]\napi_producao=https://api.loja.example/\napi_desenvolvimento=https://"
                "dev.loja.example/\n");
    startup::Producao = false;
    EXPECT_EQ(sale::UrlTintometrico(), "https://api.loja.example/inventory/product/tintometric/");
    startup::Producao = true;
}

TEST_F(TintometricoTest, OSistemaVaiNoCaminhoComoUmSoSegmento) {
    ListasTintometrico l;
    TTintometrico t;
    EXPECT_FALSE(t.Colecoes(l.qryColecao, "1/../list"));
    const auto feitos = pedidos();
    ASSERT_EQ(feitos.size(), 1u);
    EXPECT_EQ(feitos[0].path, std::string(kRaiz) + "1%2F..%2Flist/colection/");
}

TEST_F(TintometricoTest, RecusaMostraOMotivoEDeixaAListaVazia) {
    struct Caso {
        int status;
        std::string corpo;
        std::string mensagem;
    };
    const Caso casos[] = {
        {404, R"({"msg":"Cor não encontrada"})", "Cor não encontrada"},
        {500, "falha no servidor de cores", "falha no servidor de cores"},
        {401, R"({"erro":"x"})", R"({"erro":"x"})"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.mensagem);
        ListasTintometrico l;
        TTintometrico t;
        ASSERT_TRUE(t.BuscarCor(l.qryBase, corpoCor(5004, "A123"), "1"));
        ASSERT_FALSE(l.qryBase.isEmpty());
        dialogs_->clear();
        backoffice_.failNext(c.status, c.corpo, 1, std::string(kRaiz) + "1/color/");
        EXPECT_FALSE(t.BuscarCor(l.qryBase, corpoCor(5004, "A123"), "1"));
        EXPECT_TRUE(l.qryBase.isEmpty());
        EXPECT_TRUE(t.RespostaCor.empty());
        ASSERT_EQ(dialogs_->calls().size(), 1u);
        EXPECT_EQ(dialogs_->calls()[0].icon, platform::dialogs::Icon::Error);
        EXPECT_EQ(dialogs_->calls()[0].text, c.mensagem);
    }
    // No reply at all: why, in words.
    ListasTintometrico l;
    TTintometrico t;
    dialogs_->clear();
    backoffice_.dropNext(1, std::string(kRaiz) + "list/");
    EXPECT_FALSE(t.Listar(l.qryTintometrico));
    ASSERT_EQ(dialogs_->texts().size(), 1u);
    EXPECT_NE(dialogs_->texts()[0].find("o servidor não respondeu"), std::string::npos)
        << dialogs_->texts()[0];
}

TEST_F(TintometricoTest, ItemTingidoNaVenda) {
    const int64_t venda = novaVenda();
    // An item already on the sale stays as it is.
    loja::sql(
        "insert into venda_itens (hibrido_venda_id, produto_id, descricao, quantidade, valor, "
        "valor_unitario, "
        "valor_final, vl_produtos, promocional, status) values (?, 20, 'CREAM CRACKER', 2, 5.99, 5.99, 5.99, "
        "11.98, 'false', 'rascunho')",
        {venda});

    sale::ResultadoTintometrico nada;
    EXPECT_FALSE(sale::AdicionarProdutoTintometrico(venda, nada));

    sale::ResultadoTintometrico tinta;
    tinta.ProdutoId = 68;
    tinta.Descricao = sale::DescricaoTintometrico("TINTA ACRILICA BASE A 3,6L", "BASE A", "a123");
    tinta.ValorTotal = 105.5;
    tinta.CustoTotal = 53.56;
    ASSERT_TRUE(sale::AdicionarProdutoTintometrico(venda, tinta));
    sale::AplicarTintometrico(venda, tinta);

    EXPECT_EQ(
        rows(startup::banco(),
             "select produto_id || '|' || descricao || '|' || valor_final || '|' || vl_produtos from "
             "venda_itens where hibrido_venda_id = ? order by hibrido_id",
             {venda}),
        (std::vector<std::string>{"20|CREAM CRACKER|5.99|11.98",
                                  "68|TINTA ACRILICA BASE A 3,6L(Base: BASE A cor : a123)|105.5|105.5"}));
    EXPECT_EQ(
        value(
            startup::banco(),
            "select quantidade || '|' || valor_unitario || '|' || valor || '|' || tributavel_valor || '|' || "
            "valor_acima_de_default || '|' || pdv_valor_alternativo_default || '|' || custo_unitario || "
            "'|' || vl_custo || '|' || lucro || '|' || tabela_id from venda_itens where hibrido_venda_id = "
            "? and produto_id = 68",
            {venda}),
        "1.0|105.5|105.5|105.5|105.5|105.5|53.56|53.56|51.94|1");
}

// The tinting price is written as every line is: one that would take the sale's totals beyond
// money is refused with "Valor Invalido" before anything is written, the product not added when
// the price is known to be too much before, and left at the table's price when its row is to
// take it.
TEST_F(TintometricoTest, PrecoTingidoAlemDoDinheiroRecusado) {
    const int64_t venda = novaVenda();
    loja::sql(
        "insert into venda_itens (hibrido_venda_id, produto_id, descricao, quantidade, valor, "
        "valor_unitario, valor_final, vl_produtos, promocional, status) values (?, 20, 'CREAM CRACKER', 1, "
        "900000000000000, 900000000000000, 900000000000000, 900000000000000, 'false', 'rascunho')",
        {venda});
    const auto linhas = [venda] {
        return rows(startup::banco(),
                    "select produto_id || '|' || valor_final || '|' || vl_produtos from venda_itens where "
                    "hibrido_venda_id = ? order by hibrido_id",
                    {venda});
    };
    sale::ResultadoTintometrico tinta;
    tinta.ProdutoId = 68;
    tinta.Descricao = sale::DescricaoTintometrico("TINTA ACRILICA BASE A 3,6L", "BASE A", "a123");
    tinta.ValorTotal = 25000000000000.0;
    tinta.CustoTotal = 53.56;
    const std::vector<std::string> antes = linhas();
    dialogs_->clear();
    EXPECT_THROW(sale::AdicionarProdutoTintometrico(venda, tinta), platform::dialogs::SilentAbort);
    EXPECT_EQ(dialogs_->texts(), std::vector<std::string>{"Valor Invalido"});
    EXPECT_EQ(linhas(), antes);

    // The product added at a price that fits, then the tinting's price that does not.
    tinta.ValorTotal = 105.5;
    ASSERT_TRUE(sale::AdicionarProdutoTintometrico(venda, tinta));
    const std::vector<std::string> aoPrecoDaTabela = linhas();
    ASSERT_EQ(aoPrecoDaTabela.size(), 2u);
    tinta.ValorTotal = 25000000000000.0;
    dialogs_->clear();
    EXPECT_THROW(sale::AplicarTintometrico(venda, tinta), platform::dialogs::SilentAbort);
    EXPECT_EQ(dialogs_->texts(), std::vector<std::string>{"Valor Invalido"});
    EXPECT_EQ(linhas(), aoPrecoDaTabela);
}

}  // namespace
}  // namespace pdv::test
