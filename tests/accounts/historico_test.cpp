// A customer's history as the back office gives it, on a terminal of the sample shop talking to
// the sample back office: what each list asks (bodies member by member), what it loads, the
// totals under each page, the registration card, the sale document for reprints, and how every
// list fails (the back office's "msg", the raw reply, a reply that does not read).
#include <gtest/gtest.h>

#include <QDate>

#include <string>
#include <vector>

#include "accounts/historico_cliente.h"
#include "accounts/untPendencias.h"
#include "platform/format/shop_clock.h"
#include "platform/json/json.h"
#include "printing/reimpressao.h"
#include "printing/sessao_servicos.h"
#include "terminal_historico.h"

namespace {

namespace accounts = pdv::accounts;
namespace json = pdv::platform::json;
using pdv::platform::table::Table;
using Linhas = std::vector<std::string>;

class HistoricoTest : public pdv::test::TerminalHistoricoTest {
  protected:
    // The values of one field of a list, row by row, as text.
    static Linhas coluna(const Table& t, const char* campo) {
        Linhas out;
        for (int i = 0; i < t.recordCount(); ++i)
            out.push_back(t.cell(i, t.fieldIndex(campo)).asString());
        return out;
    }
    const QDate inicio_ = pdv::platform::format::shopToday().addDays(-30);
    accounts::ListasHistorico listas_;
};

// The sales page's request, member by member, for the consumer and a customer, every company or
// one, all documents or the fiscal ones pending; and the customer's rows each request brings.
TEST_F(HistoricoTest, VendasDoClientePorEmpresaTipoEStatus) {
    struct Caso {
        int64_t cliente;
        std::string empresa;
        bool fiscais, pendentes;
        std::string produto;
        std::string corpo;  // after "emissao_inicial"
        Linhas ids;
    };
    const std::string d = dia(inicio_);
    const std::vector<Caso> casos = {
        {2, "-1", false, false, "", R"(,"n_produto":""})", {"71001", "71002", "71003"}},
        {2, "1", false, false, "", R"(,"n_produto":"","empresas":["1"]})", {"71001", "71002"}},
        {2, "", false, false, "", R"(,"n_produto":"","empresas":[""]})", {}},
        {2, "-1", true, false, "", R"(,"n_produto":""})", {"71002"}},
        {2, "-1", false, true, "", R"(,"n_produto":""})", {"71001"}},
        {2, "-1", false, false, "café", R"(,"n_produto":"café"})", {}},
        {2, "-1", false, false, "cafe", R"(,"n_produto":"cafe"})", {"71001"}},
        {1, "-1", true, false, "", R"(,"length":1000,"n_produto":""})", {"71006"}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.empresa + " " + c.produto + " " + std::to_string(c.cliente));
        listas_.vendas.clear();
        ASSERT_TRUE(accounts::CarregarHistoricoVendas(listas_.vendas, c.produto, c.cliente, inicio_,
                                                      c.empresa, c.fiscais, c.pendentes));
        EXPECT_EQ(pedidos("/sales/order/historic").back().path, "/sales/order/historic");
        EXPECT_EQ(pedidos("/sales/order/historic").back().body,
                  R"({"cliente_id":)" + std::to_string(c.cliente) + R"(,"tipo":")" +
                      (c.fiscais ? "fiscal" : "venda") + R"(","status":)" +
                      (c.pendentes ? R"(["salva"])" : R"(["salva","autorizada"])") +
                      R"(,"emissao_inicial":")" + d + "\"" + c.corpo + "\r\n");
        EXPECT_EQ(coluna(listas_.vendas, "id"), c.ids);
    }
    // A loaded row as the grid shows it: the kind, whether a fiscal document was made, the total.
    listas_.vendas.clear();
    accounts::CarregarHistoricoVendas(listas_.vendas, "", 2, inicio_, "-1", false, false);
    EXPECT_EQ(coluna(listas_.vendas, "abreviacao"), (Linhas{"dav", "NFC", "dav"}));
    EXPECT_EQ(coluna(listas_.vendas, "docfiscal"), (Linhas{"false", "true", "true"}));
    EXPECT_EQ(coluna(listas_.vendas, "n_unidade"),
              (Linhas{"Loja Exemplo Centro", "Loja Exemplo Centro", "Loja Exemplo Valinhos"}));
    // 94,17 (2 x 27,90 + 18,90 + 3 x 6,49) + 34,94 + 21,90
    EXPECT_EQ(accounts::SomarValores(listas_.vendas, "total_nota"), 1510100);
    EXPECT_TRUE(textos().empty());
}

// A footer sums its rows in money and shows every cent it holds, near money's edge too: the
// history's sales of 52,45, 99.999.999.999.999,00 and 30,00, the dashboard's "Total" and "ICMS";
// a sum money cannot hold, or a row that is none, shows "Valor Invalido".
TEST(RodapeTest, SomaEmDinheiroAteOCentavo) {
    const auto somar = [](std::vector<double> valores) {
        Table t;
        t.addField("valor", pdv::platform::table::FieldType::Float);
        for (double v : valores) {
            t.append();
            t.field("valor").setFloat(v);
            t.post();
        }
        return accounts::SomarValores(t, "valor");
    };
    const struct {
        std::vector<double> valores;
        const char* figura;
    } casos[] = {
        {{52.45, 99999999999999.00, 30.00}, "R$ 100.000.000.000.081,45"},
        {{99999999999999.00, 250.50, 53.30}, "R$ 100.000.000.000.302,80"},
        {{9999999999999.00, 20.50, 11.21}, "R$ 10.000.000.000.030,71"},
        {{}, "R$ 0,00"},
        {{900000000000000.0, 900000000000000.0}, "Valor Invalido"},
        {{1.0, 1e300}, "Valor Invalido"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.figura);
        EXPECT_EQ(accounts::FiguraDoRodape(somar(c.valores), "R$ #,##0.00,"), c.figura);
    }
    EXPECT_EQ(somar({52.45, 99999999999999.00, 30.00}), 1000000000000814500);
}

// Quotes, paid instalments and credit vouchers: their requests, their rows, and the totals the
// pages show (a voucher state other than U, P or B keeps its text and counts nowhere).
TEST_F(HistoricoTest, OrcamentosQuitadosEValesComSeusTotais) {
    const std::string d = dia(inicio_);
    ASSERT_TRUE(accounts::CarregarHistoricoOrcamentos(listas_.orcamentos, "", 2, inicio_));
    EXPECT_EQ(pedidos("/sales/order/historic").back().path, "/sales/order/historic");
    EXPECT_EQ(pedidos("/sales/order/historic").back().body,
              R"({"cliente_id":2,"tipo":"orcamento","status":["salva","autorizada"],"emissao_inicial":")" +
                  d + R"(","n_produto":""})" + "\r\n");
    EXPECT_EQ(coluna(listas_.orcamentos, "id"), (Linhas{"71101", "71102"}));
    EXPECT_EQ(coluna(listas_.orcamentos, "orcamento_ganho"), (Linhas{"false", "true"}));
    accounts::CarregarHistoricoOrcamentos(listas_.orcamentos, "", 1, inicio_);
    EXPECT_NE(pedidos("/sales/order/historic").back().body.find(R"("length":100,)"), std::string::npos);

    ASSERT_TRUE(accounts::CarregarCrediarioQuitado(listas_.quitados, 2, inicio_));
    EXPECT_EQ(pedidos("/finance/bill/credit/paid").back().body,
              R"({"pessoa_id":2,"hibrido":true,"data_quitacao_inicio":")" + d + "\"}\r\n");
    EXPECT_EQ(coluna(listas_.quitados, "baixa_id"), (Linhas{"9201", "9202"}));
    EXPECT_EQ(coluna(listas_.quitados, "pagamento")[1],
              dia(pdv::platform::format::shopToday().addDays(-3)) + " 00:00:00.000");
    EXPECT_EQ(accounts::SomarValores(listas_.quitados, "valor_pago"), 150700 + 153800);
    accounts::CarregarCrediarioQuitado(listas_.quitados, 1, inicio_);
    EXPECT_NE(pedidos("/finance/bill/credit/paid").back().body.find(R"("length":500)"), std::string::npos);
    EXPECT_EQ(listas_.quitados.recordCount(), 0);

    ASSERT_TRUE(accounts::CarregarValesCredito(listas_.vales, 2, true, inicio_));
    EXPECT_EQ(
        pedidos("/finance/voucher-credit/list").back().body,
        R"({"pessoa_id":2,"hibrido":true,"emissao_inicial":")" + d + R"(","status":["P","B","U"]})" + "\r\n");
    const accounts::TotaisVales t = accounts::ClassificarVales(listas_.vales);
    EXPECT_EQ(coluna(listas_.vales, "status"), (Linhas{"Disponivel", "Utilizado", "Bloqueado", "X"}));
    EXPECT_EQ(t.disponivel, 378000);
    EXPECT_EQ(t.utilizado, 200000);
    EXPECT_EQ(t.bloqueado, 125000);
    accounts::CarregarValesCredito(listas_.vales, 2, false, inicio_);
    EXPECT_NE(pedidos("/finance/voucher-credit/list").back().body.find(R"("status":["P"])"),
              std::string::npos);
    EXPECT_TRUE(textos().empty());
}

// The conditional sales of the customer (every state and kind, at most 75) and the returns: only
// this customer's, whatever other customers returned in the period.
TEST_F(HistoricoTest, CondicionaisEDevolucoesSoDoCliente) {
    const std::string d = dia(inicio_);
    ASSERT_TRUE(accounts::ListarCondicionaisCliente(listas_.condicionais, "", 2, inicio_));
    EXPECT_EQ(
        pedidos("/sales/conditional/list").back().body,
        R"({"nome_cliente":"","nome_vendedor":"","tipo_operacao":[2,1],"status":[],"emissao_inicial":")" + d +
            R"(","referencia":"","n_produto":"","length":75,"cliente_id":"2"})" + "\r\n");
    EXPECT_EQ(coluna(listas_.condicionais, "id"), (Linhas{"501", "498"}));
    EXPECT_EQ(accounts::SomarValores(listas_.condicionais, "total_pendente"), 564900);
    EXPECT_EQ(accounts::SomarValores(listas_.condicionais, "total_vendido"), 418000);

    ASSERT_TRUE(accounts::ListarDevolucoesCliente(listas_.devolucoes, 2, inicio_));
    EXPECT_EQ(pedidos("/api/v1/vendas/devolucao/listar").back().body,
              R"({"ativo":true,"cliente_id":"2","emissao_inicial":")" + d + R"(","n_cliente":""})" + "\r\n");
    EXPECT_EQ(coluna(listas_.devolucoes, "id"), (Linhas{"4501"}));
    EXPECT_EQ(accounts::SomarValores(listas_.devolucoes, "total_devolucao"), 378000);
    ASSERT_TRUE(accounts::ListarDevolucoesCliente(listas_.devolucoes, 3, inicio_));
    EXPECT_EQ(coluna(listas_.devolucoes, "id"), (Linhas{"4502"}));
    EXPECT_TRUE(textos().empty());
}

// The open instalments of a customer: due before today is overdue, due today or later is still to
// come; the fields the page reads (parcel "n/m", what is left to pay).
TEST_F(HistoricoTest, PendenciasVencidasEAVencer) {
    ASSERT_TRUE(pdv::printing::CarregarPendencias(listas_.pendentes, "2", false));
    EXPECT_EQ(coluna(listas_.pendentes, "parcela"), (Linhas{"1/3", "2/3", "3/3"}));
    EXPECT_EQ(coluna(listas_.pendentes, "valor_pendente"), (Linhas{"31.44", "30.52", "30.53"}));
    EXPECT_EQ(coluna(listas_.pendentes, "valor_pago"), (Linhas{"0", "0", "0"}));
    EXPECT_EQ(coluna(listas_.pendentes, "vencimento")[1], dia(pdv::platform::format::shopToday()));
    accounts::TotaisPendencias t =
        accounts::SomarPendencias(listas_.pendentes, pdv::platform::format::shopToday());
    EXPECT_EQ(t.vencido, 314400);
    EXPECT_EQ(t.vencer, 305200 + 305300);
    // Rafael's only instalment fell due yesterday.
    ASSERT_TRUE(pdv::printing::CarregarPendencias(listas_.pendentes, "3", false));
    t = accounts::SomarPendencias(listas_.pendentes, pdv::platform::format::shopToday());
    EXPECT_EQ(t.vencido, 321000);
    EXPECT_EQ(t.vencer, 0);
    // A customer without instalments: nothing loaded, nothing said unless asked to.
    EXPECT_FALSE(pdv::printing::CarregarPendencias(listas_.pendentes, "5", false));
    EXPECT_TRUE(textos().empty());
    EXPECT_FALSE(pdv::printing::CarregarPendencias(listas_.pendentes, "5", true));
    EXPECT_EQ(textos(), (Linhas{"Nenhuma pendência para o cliente"}));
}

// Every list that the back office refuses or answers with something that is not its rows says
// why and loads nothing.
TEST_F(HistoricoTest, FalhasDasListasSaoDitasENadaCarrega) {
    backoffice_.failNext(400, R"({"msg":"Cliente bloqueado"})", 1, "/sales/order/historic");
    EXPECT_FALSE(accounts::CarregarHistoricoVendas(listas_.vendas, "", 2, inicio_, "-1", false, false));
    backoffice_.breakBodyNext(1, "/sales/order/historic");
    EXPECT_FALSE(accounts::CarregarHistoricoVendas(listas_.vendas, "", 2, inicio_, "-1", false, false));
    EXPECT_EQ(listas_.vendas.recordCount(), 0);
    backoffice_.failNext(500, "erro interno", 1, "/sales/conditional/list");
    EXPECT_FALSE(accounts::ListarCondicionaisCliente(listas_.condicionais, "", 2, inicio_));
    backoffice_.failNext(502, "", 1, "/api/v1/vendas/devolucao/listar");
    EXPECT_FALSE(accounts::ListarDevolucoesCliente(listas_.devolucoes, 2, inicio_));
    backoffice_.failNext(200, R"({"msg":"sem lista"})", 1, "/finance/voucher-credit/list");
    EXPECT_FALSE(accounts::CarregarValesCredito(listas_.vales, 2, true, inicio_));
    const auto t = textos();
    ASSERT_EQ(t.size(), 5u);
    EXPECT_EQ(t[0], "Cliente bloqueado");
    EXPECT_EQ(t[1].rfind("Resposta do servidor não pôde ser lida", 0), 0u) << t[1];
    EXPECT_EQ(t[2], "#003 Verifique sua conexão com internet: erro interno");
    EXPECT_EQ(t[3], "#010 Verifique sua conexão com internet: o servidor respondeu com o status HTTP 502");
    EXPECT_EQ(t[4].rfind("Resposta do servidor não pôde ser lida", 0), 0u) << t[4];
    for (const Table* l : {&listas_.vendas, &listas_.condicionais, &listas_.devolucoes, &listas_.vales})
        EXPECT_EQ(l->recordCount(), 0);
}

// The sale document of a reprint: its headers in order (with the SAT/MFE flag when asked), the
// reply kept with xmlEncode true; an unknown sale or a reply that is not a document gives nothing.
TEST_F(HistoricoTest, DocumentoDaVenda) {
    std::optional<json::Object> doc = printing::BuscarDocumentoVenda(71001, true);
    ASSERT_TRUE(doc);
    const auto p = pedidos("/sales/order/71001/pdf");
    ASSERT_EQ(p.size(), 1u);
    std::vector<std::string> extras;
    for (const auto& [nome, valor] : p[0].headers)
        if (nome == "kind-report" || nome == "xmlEncode" || nome == "mfe")
            extras.push_back(nome + "=" + valor);
    EXPECT_EQ(extras, (Linhas{"kind-report=json", "xmlEncode=true", "mfe=true"}));
    EXPECT_TRUE((*doc)["xmlEncode"].asBoolean());
    EXPECT_EQ((*doc)["documento"].asInteger(), 1587);
    EXPECT_EQ((*doc)["itens"].asArray().size(), 3u);
    printing::BuscarDocumentoVenda(71002, false);
    EXPECT_EQ(pdv::test::headerOf(pedidos("/sales/order/71002/pdf").back(), "mfe"), "<ausente>");

    EXPECT_FALSE(printing::BuscarDocumentoVenda(999, false));
    backoffice_.failNext(200, "[1,2]", 1, "/sales/order/71001/pdf");
    EXPECT_FALSE(printing::BuscarDocumentoVenda(71001, false));
    // An empty object holds no sale: nothing would be printed, sent or converted from it.
    backoffice_.failNext(200, "{}", 1, "/sales/order/71001/pdf");
    EXPECT_FALSE(printing::BuscarDocumentoVenda(71001, false));
    const auto t = textos();
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[0], "Venda não localizada");
    EXPECT_EQ(t[1], "Documento da venda 71001 não pôde ser lido na resposta do servidor");
    EXPECT_EQ(t[2], t[1]);
}

// The registration card from the person's record: texts, amounts "#0.00,", the birth date read
// day/month/year, the kind of person compared exactly, and the four lists.
TEST_F(HistoricoTest, CadastroDoCliente) {
    std::optional<json::Object> r = accounts::ConsultarPessoa(2);
    ASSERT_TRUE(r);
    EXPECT_EQ(pedidos("/relationship/person/2/").size(), 1u);
    accounts::CadastroCliente c = accounts::PreencherCadastro(*r, listas_);
    EXPECT_EQ(c.razao, "Francisca Silva Costa");
    EXPECT_EQ(c.apelido, "Chica");
    EXPECT_EQ(c.cpfCnpj, "29164798801");
    EXPECT_EQ(c.nascimento, "16/05/1971");
    EXPECT_EQ(c.renda, "4.500,00");
    EXPECT_EQ(c.limite, "1.500,00");
    EXPECT_EQ(c.tipoPessoa, "Fisica");
    EXPECT_EQ(coluna(listas_.enderecos, "cidade"), (Linhas{"Hortolândia"}));
    EXPECT_EQ(coluna(listas_.enderecos, "principal"), (Linhas{"true"}));
    EXPECT_EQ(coluna(listas_.fones, "fone"), (Linhas{"19950802654"}));
    EXPECT_EQ(coluna(listas_.emails, "email").size(), 2u);
    EXPECT_EQ(coluna(listas_.classificacoes, "descricao"), (Linhas{"CLIENTE OURO"}));

    struct Caso {
        std::string registro;
        std::string tipo, nascimento, renda;
    };
    for (const Caso& k : std::vector<Caso>{
             {R"({"tipo_pessoa":"j","nascimento":"05/03/1990","renda":1234.5})", "Juridica", "05/03/1990",
              "1.234,50"},
             {R"({"tipo_pessoa":"J","nascimento":"1990-03-05"})", "Estrangeira", "", "0,00"},
             {R"({"tipo_pessoa":"","nascimento":"31/02/1990","renda":0})", "Estrangeira", "", "0,00"},
         }) {
        json::Object o = json::parseObject(k.registro);
        c = accounts::PreencherCadastro(o, listas_);
        EXPECT_EQ(c.tipoPessoa, k.tipo) << k.registro;
        EXPECT_EQ(c.nascimento, k.nascimento) << k.registro;
        EXPECT_EQ(c.renda, k.renda) << k.registro;
        EXPECT_EQ(listas_.enderecos.recordCount(), 0) << k.registro;
    }
    EXPECT_FALSE(accounts::ConsultarPessoa(9999));
    EXPECT_EQ(textos(), (Linhas{"Pessoa não encontrada"}));
}

}  // namespace
