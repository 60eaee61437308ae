// The customer side of a draft: the picked customer (id or offline code), the CPF with the series
// it moves the draft to, the addresses, the delivery flag, and the customer's cashback from the
// sample back office.
#include <gtest/gtest.h>

#include "sale/draft/model_pessoa.h"
#include "sale/draft/venda_cliente.h"
#include "startup/backoffice/backoffice.h"
#include "support/backoffice/recorded_requests.h"
#include "support/db_values.h"
#include "support/shop/rascunho_de_teste.h"

using namespace pdv;
namespace loja = test::loja;
namespace json = platform::json;

namespace {

class VendaClienteTest : public test::VendaLocalTest {
  protected:
    std::string linha(int64_t venda, const std::string& colunas) {
        return loja::valor("select " + colunas + " from vendas where hibrido_id = ?", {venda});
    }
};

TEST_F(VendaClienteTest, ClienteEscolhidoPorIdOuCodigoOffLimpaOsEnderecos) {
    struct Caso {
        sale::PessoaEscolhida pessoa;
        std::string esperado;  // cliente_id|cliente_codigooff|entrega|faturamento
    };
    const Caso casos[] = {
        {{3, ""}, "3|-|-|-"},
        // An id above 999,999 is an id, never an offline code.
        {{1234567, ""}, "1234567|-|-|-"},
        {{0, "7A1B2C3D"}, "-|7A1B2C3D|-|-"},
    };
    for (const Caso& c : casos) {
        const int64_t venda = novaVenda();
        loja::sql(
            "update vendas set cliente_codigooff = 'X', cliente_endereco_entrega_id = 5, "
            "cliente_endereco_id = 6 where hibrido_id = ?",
            {venda});
        sale::AlterarClienteVenda(venda, c.pessoa);
        EXPECT_EQ(linha(venda,
                        "coalesce(cliente_id, '-') || '|' || coalesce(cliente_codigooff, '-') || '|' || "
                        "coalesce(cliente_endereco_entrega_id, '-') || '|' || "
                        "coalesce(cliente_endereco_id, '-')"),
                  c.esperado)
            << c.pessoa.id << c.pessoa.codigoOff;
    }
}

TEST_F(VendaClienteTest, CpfLevaOrcamentoParaADavComNumeroNovoDaSerie) {
    // Two DAVs already took numbers 1 and 2 of the DAV series.
    loja::sql("update serie_fiscal set documento = 2 where id = 3");
    // A quote of the quote series with its own number 1.
    const int64_t orcamento = novaVenda();
    loja::sql("update vendas set serie_id = 4, id = 1, documento = 1 where hibrido_id = ?", {orcamento});

    sale::AlterarCpfVenda(orcamento, "");
    // An empty answer still makes it a DAV to become an NFC-e; it takes number 3 of the DAV
    // series, not its old 1, which the DAV series has already used.
    EXPECT_EQ(linha(orcamento,
                    "coalesce(cpf, '-') || '|' || serie_id || '|' || serie_conversao_id || '|' || "
                    "modelo_conversao_id || '|' || id || '|' || documento"),
              "|3|2|2|3|3");
    EXPECT_EQ(loja::valor("select documento from serie_fiscal where id = 3"), "3");

    // A DAV stays on its series and keeps its number.
    sale::AlterarCpfVenda(orcamento, "29164798801");
    EXPECT_EQ(linha(orcamento, "cpf || '|' || serie_id || '|' || id || '|' || documento"),
              "29164798801|3|3|3");
    EXPECT_EQ(loja::valor("select documento from serie_fiscal where id = 3"), "3");

    // An edited back-office order keeps the back office's id; only its number moves.
    const int64_t pedido = novaVenda();
    loja::sql("update vendas set serie_id = 4, id = 5001, documento = 7 where hibrido_id = ?", {pedido});
    sale::AlterarCpfVenda(pedido, "");
    EXPECT_EQ(linha(pedido, "serie_id || '|' || id || '|' || documento"), "3|5001|4");
}

TEST_F(VendaClienteTest, EnderecosPrincipalPrimeiroEGravadoNosDois) {
    // Customer 9 has a principal and a delivery address; an inactive one and one without CEP
    // are not listed.
    loja::sql(
        "insert into pessoas_endereco (id, pessoa_id, tipo, principal, cep, endereco, numero, bairro, "
        "cidade, uf, ativo) values (900, 9, 'x', 'false', '13000000', 'Rua A', '1', 'B', 'C', 'SP', "
        "'false'), (901, 9, 'x', 'false', ' ', 'Rua B', '2', 'B', 'C', 'SP', 'true')");
    const auto enderecos = sale::CarregarEnderecos("9");
    ASSERT_EQ(enderecos.size(), 2u);
    EXPECT_EQ(enderecos[0].id, 8);
    EXPECT_EQ(enderecos[0].texto, "Avenida Norte-Sul,269 - Jardim Chapadão, Campinas,SP");
    EXPECT_EQ(enderecos[1].id, 9);

    const int64_t venda = novaVenda(9);
    EXPECT_EQ(sale::SelecionarEnderecoPrincipal(venda, "9"), std::optional<int64_t>(8));
    EXPECT_EQ(linha(venda, "cliente_endereco_entrega_id || '|' || cliente_endereco_id"), "8|8");

    // A customer without addresses (or an offline one) leaves the draft alone.
    const int64_t outra = novaVenda(1);
    EXPECT_EQ(sale::SelecionarEnderecoPrincipal(outra, "1"), std::nullopt);
    EXPECT_EQ(sale::SelecionarEnderecoPrincipal(outra, ""), std::nullopt);
    EXPECT_EQ(linha(outra, "coalesce(cliente_endereco_entrega_id, '-')"), "-");
}

TEST_F(VendaClienteTest, EntregaValeParaAVendaESeusItens) {
    const int64_t venda = novaVenda();
    const int64_t outra = novaVenda();
    for (int64_t v : {venda, venda, outra})
        loja::sql("insert into venda_itens (hibrido_venda_id, produto_id, quantidade) values (?, 20, 1)",
                  {v});
    sale::AlterarEntregaVenda(venda, true);
    EXPECT_EQ(linha(venda, "entrega"), "true");
    EXPECT_EQ(test::rows(startup::banco(),
                         "select coalesce(entrega, '-') from venda_itens where hibrido_venda_id in (?, ?) "
                         "order by hibrido_id",
                         {venda, outra}),
              (std::vector<std::string>{"true", "true", "-"}));
    sale::AlterarEntregaVenda(venda, false);
    EXPECT_EQ(
        loja::valor("select group_concat(entrega) from venda_itens where hibrido_venda_id = ?", {venda}),
        "false,false");
}

TEST_F(VendaClienteTest, CodigoDoClienteParaOsHistoricos) {
    json::Object venda;
    venda.put("cliente_id", "1234567");
    EXPECT_EQ(sale::CodigoClienteHistorico(venda), 1234567);
    json::Object semCliente;
    semCliente.put("cliente_id", "");
    EXPECT_EQ(sale::CodigoClienteHistorico(semCliente), 1);
}

// The cashback of a customer from the sample back office.
class CashbackTest : public test::VendaNoBackOfficeTest {
  protected:
    std::vector<test::RecordedRequest> pedidos() {
        return test::withPathStarting(backoffice_.requests(), "/relationship/person", "GET");
    }
};

TEST_F(CashbackTest, FigurasDoClienteNumaSoChamada) {
    sale::TPessoa pessoa;
    int esperas = 0;
    ASSERT_TRUE(pessoa.ConsultarCashback(" 3 ", [&esperas](const std::function<void()>& w) {
        ++esperas;
        w();
    }));
    EXPECT_EQ(esperas, 1);
    EXPECT_DOUBLE_EQ(pessoa.CashbackDisponivel, 12.5);
    EXPECT_DOUBLE_EQ(pessoa.CashbackFuturo, 4.3);
    EXPECT_DOUBLE_EQ(pessoa.CashbackAliquota, 2);
    const auto p = pedidos();
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].path, "/relationship/person/3/cashback");
    EXPECT_TRUE(dialogs_->texts().empty());
}

TEST_F(CashbackTest, ConsumidorOuIdVazioNaoPergunta) {
    for (const char* id : {"", "0", "1", "abc"}) {
        sale::TPessoa pessoa;
        EXPECT_FALSE(pessoa.ConsultarCashback(id)) << id;
    }
    EXPECT_TRUE(pedidos().empty());
    EXPECT_TRUE(dialogs_->texts().empty());
}

TEST_F(CashbackTest, RecusaMostraAMensagemDoServidor) {
    sale::TPessoa pessoa;
    EXPECT_FALSE(pessoa.ConsultarCashback("999"));
    EXPECT_EQ(dialogs_->texts(), std::vector<std::string>{"Pessoa não encontrada"});
    backoffice_.failNext(500, "falha geral", 1, "/relationship");
    EXPECT_FALSE(pessoa.ConsultarCashback("3"));
    EXPECT_EQ(dialogs_->texts().back(), "falha geral");
    // A refusal without "msg" is said in its own words, not by its status.
    backoffice_.failNext(400, R"({"erro":"cliente sem cashback"})", 1, "/relationship");
    EXPECT_FALSE(pessoa.ConsultarCashback("3"));
    EXPECT_EQ(dialogs_->texts().back(), R"({"erro":"cliente sem cashback"})");
    EXPECT_EQ(dialogs_->calls().back().icon, platform::dialogs::Icon::Error);
    EXPECT_DOUBLE_EQ(pessoa.CashbackDisponivel, 0);
}

// Enrolment in the club and in the cashback programme: a PUT without a body, then the local flag;
// a refusal shows the back office's message and changes nothing.
TEST_F(CashbackTest, InscricaoNoClubeENoCashback) {
    struct Caso {
        const char* programa;
        const char* coluna;
        bool (sale::TPessoa::*ativar)(const std::string&, const startup::WaitFor&);
    };
    const Caso casos[] = {{"clube", "clube_ativacao", &sale::TPessoa::AtivarClube},
                          {"cashback", "programa_cashback", &sale::TPessoa::AtivarCashback}};
    for (const Caso& c : casos) {
        loja::sql(std::string("update pessoas set ") + c.coluna + " = 'false'");
        const std::string flag = std::string("select ") + c.coluna + " from pessoas where id = 4";
        backoffice_.clearRequests();
        dialogs_->clear();

        sale::TPessoa pessoa;
        backoffice_.failNext(500, R"({"msg":"Cliente bloqueado"})", 1, "/relationship");
        EXPECT_FALSE((pessoa.*c.ativar)("4", {})) << c.programa;
        EXPECT_EQ(dialogs_->texts(), std::vector<std::string>{"Cliente bloqueado"}) << c.programa;
        EXPECT_EQ(loja::valor(flag), "false") << c.programa;
        backoffice_.failNext(400, R"({"erro":"programa encerrado"})", 1, "/relationship");
        EXPECT_FALSE((pessoa.*c.ativar)("4", {})) << c.programa;
        EXPECT_EQ(dialogs_->texts().back(), R"({"erro":"programa encerrado"})") << c.programa;
        EXPECT_EQ(loja::valor(flag), "false") << c.programa;
        dialogs_->clear();

        int esperas = 0;
        EXPECT_TRUE((pessoa.*c.ativar)(" 4 ", [&esperas](const std::function<void()>& w) {
            ++esperas;
            w();
        })) << c.programa;
        EXPECT_EQ(esperas, 1);
        EXPECT_EQ(loja::valor(flag), "true") << c.programa;
        EXPECT_EQ(loja::valor(std::string("select count(*) from pessoas where ") + c.coluna + " = 'true'"),
                  "1")
            << c.programa;
        const auto p = test::withPathStarting(backoffice_.requests(), "/relationship/person", "PUT");
        ASSERT_EQ(p.size(), 3u) << c.programa;
        EXPECT_EQ(p[2].path, std::string("/relationship/person/4/") + c.programa);
        EXPECT_TRUE(p[2].body.empty());
        EXPECT_TRUE(dialogs_->texts().empty()) << c.programa;
    }
}

}  // namespace
