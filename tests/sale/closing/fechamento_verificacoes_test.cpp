// The checks before a closed sale is saved, on a draft of the sample shop: the payment term's
// discount ceiling with its approval and item figures, the due dates, and the store-credit checks
// against the credit situation of the sample back office.
#include "sale/closing/fechamento_verificacoes.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/db/query.h"
#include "platform/dialogs/dialogs.h"
#include "platform/format/format.h"
#include "platform/json/json.h"
#include "startup/approval/controller_liberacao.h"
#include "startup/session/tobrik_pdv_sessao.h"
#include "support/backoffice/recorded_requests.h"
#include "support/shop/rascunho_de_teste.h"

namespace {

namespace db = pdv::platform::db;
namespace json = pdv::platform::json;
namespace loja = pdv::test::loja;
namespace sale = pdv::sale;
namespace startup = pdv::startup;
using pdv::platform::dialogs::SilentAbort;
using startup::tLiberacao;
using Linhas = std::vector<std::string>;

// The fixed "today" of every check here: the clock seam answers 10:00 at UTC-3 on this date, so
// instalments and stored due dates are judged against 14 December 2026.
const QDate kHoje(2026, 12, 14);

// Each test gets a fresh sale and a closing for customer 2 on model 1, outgoing ("S"), whose
// document carries a name, a CPF and a credit limit of 1500, with two instalments due today and a
// month later.
class FechamentoTest : public pdv::test::VendaNoBackOfficeTest {
  protected:
    void SetUp() override {
        VendaNoBackOfficeTest::SetUp();
        // The checks read the time through this seam; TearDown clears it so a later test does not
        // inherit this date.
        startup::seams::clock.fill(
            [] { return QDateTime(kHoje, QTime(10, 0), Qt::OffsetFromUTC, -3 * 3600); });
        // The sale id is the origin of the financeiro rows inserted below and the referente every
        // approval request is expected to carry.
        venda_ = novaVenda();
        f_.vendaId = venda_;
        f_.documento.put("cliente_id", 2);
        f_.documento.put("modeloid", 1);
        f_.documento.put("entrada_saida", "S");
        json::Object cliente;
        cliente.put("nome", "Francisca Silva Costa");
        cliente.put("cpf_cnpj", "29164798801");
        cliente.put("limitecredito", 1500.0);
        f_.documento.put("cliente", cliente);
        // The first instalment falls on today itself, which the due-date check accepts, so only a
        // test's own change makes a plan invalid.
        f_.parcelas = {parcela(kHoje), parcela(kHoje.addMonths(1))};
    }
    void TearDown() override {
        // Both seams are cleared before the base teardown so a window or clock filled by one test
        // never answers for the next.
        startup::seams::approvalWindow.clear();
        startup::seams::clock.clear();
        VendaNoBackOfficeTest::TearDown();
    }

    // The approval window: records each request and answers with aprovar.
    void janelaLiberacao(bool aprovar) {
        // Each approval request appends one entry to each of the four recorders, so their indexes
        // line up; tests clear them between cases when they compare whole vectors.
        startup::seams::approvalWindow.fill([this, aprovar](tLiberacao& l) {
            tipos_.push_back(l.Tipo);
            referentes_.push_back(l.Referente);
            // The expected detail lists below therefore start at the "Tipo:" line.
            detalhes_.emplace_back(l.Detalhes.begin() + 2, l.Detalhes.end());  // after the shop's heading
            objetos_.push_back(l.Objeto);
            l.Autorizado = aprovar;
        });
    }
    // Rows go straight into venda_itens for the current sale, all with product 5; a null status is
    // bound as SQL null rather than as a string.
    void item(const std::string& descricao, double quantidade, double valorUnitario, double vlProdutos,
              double desconto, double custo, const char* status = "rascunho") {
        loja::sql(
            "insert into venda_itens (hibrido_venda_id, produto_id, descricao, quantidade, valor_unitario, "
            "vl_produtos, vl_desconto, custo_unitario, status) values (?, 5, ?, ?, ?, ?, ?, ?, ?)",
            {venda_, descricao, quantidade, valorUnitario, vlProdutos, desconto, custo,
             status ? db::Param(std::string(status)) : db::Param(nullptr)});
    }
    static sale::ParcelaCrediario parcela(const QDate& vencimento) {
        sale::ParcelaCrediario p;
        p.Vencimento = vencimento;
        // Amounts are kept at four decimal places, so this instalment is 100,00.
        p.valor = 100 * 10000;
        return p;
    }
    json::Object& cliente() { return f_.documento.obj("cliente"); }
    // Only GETs under /relationship/person are kept, which are the credit-situation queries, so a
    // test can prove the store-credit check did or did not ask the back office.
    std::vector<pdv::test::RecordedRequest> consultas() {
        return pdv::test::withPathStarting(backoffice_.requests(), "/relationship/person", "GET");
    }

    int64_t venda_ = 0;
    sale::FechamentoVenda f_;
    std::vector<int> tipos_;
    std::vector<std::string> referentes_;
    std::vector<Linhas> detalhes_;
    std::vector<json::Object> objetos_;
};

// ----------------------------------------------------------------------------------------------
// Discount ceiling

TEST_F(FechamentoTest, TetoComparaPercentuaisInteiros) {
    struct Caso {
        double teto, aliq;
        bool pede;
    };
    janelaLiberacao(true);
    // The rate counts by its whole part against the ceiling: 10.9 is 10, not above 10, while 11.0
    // is; 0.99 is 0 against a ceiling of 0; 12.99 is 12, under 12.5.
    for (const Caso c : {Caso{10, 10.9, false}, Caso{10, 11.0, true}, Caso{0, 0.99, false}, Caso{0, 1, true},
                         Caso{12.5, 12.99, false}}) {
        // Only the type list is compared per case, so only it is cleared.
        tipos_.clear();
        f_.tetoDesconto = c.teto;
        f_.calculo.setAliqDescontoGeral(c.aliq);
        sale::VerificarTetoDesconto(f_);
        EXPECT_EQ(tipos_, c.pede ? std::vector<int>{tLiberacao::Desconto} : std::vector<int>{})
            << c.teto << " " << c.aliq;
    }
}

TEST_F(FechamentoTest, DescontoExcedidoMostraTotaisEItensComMargem) {
    item("CANETA", 2, 10, 20, 0, 5);           // no discount yet: the typed 10 % is spread
    item("ABAJUR", 1, 50, 45, 5, 0);           // already discounted, no cost: margin 0
    item("BORRACHA", 3, 1, 3, 0, 1, nullptr);  // status null counts
    // A cancelled row is left out of the items sent with the request, while a null status is kept,
    // so three items come back.
    item("CADERNO", 1, 9, 9, 0, 3, "cancelado");
    f_.tetoDesconto = 5;
    // The general rate of 9,5 % is the one compared with the 5 % ceiling and shown as "Utilizado";
    // the 10 % below is what gets spread onto items with no discount of their own.
    f_.calculo.setAliqDescontoGeral(9.5);
    f_.calculo.setAliqDesconto(10);
    // These totals are copied into the request's detail lines as they are, not recomputed from the
    // items.
    f_.calculo.setTotalBruto(73);
    f_.calculo.setTotalDescontos(7.3);
    f_.calculo.setTotalLiquido(65.7);
    janelaLiberacao(true);
    sale::VerificarTetoDesconto(f_);

    ASSERT_EQ(tipos_, std::vector<int>{tLiberacao::Desconto});
    // The referente is the sale id as decimal text.
    EXPECT_EQ(referentes_[0], std::to_string(venda_));
    EXPECT_EQ(detalhes_[0],
              (Linhas{"Tipo: Desconto Excedido", "IDCliente: 2", "Cliente: Francisca Silva Costa",
                      "Limite: 5,00%", "Utilizado: 9,50%", "", "Total Bruto: R$ 73,00", "",
                      "Total Desconto: R$ 7,30", "", "Total Liquido: R$ 65,70"}));
    // The items come back in alphabetical order of description (ABAJUR, BORRACHA, CANETA), not in
    // the order they were inserted.
    json::Array& itens = objetos_[0].arr("itens");
    ASSERT_EQ(itens.size(), 3u);
    Linhas vistos;
    for (json::Value& v : itens) {
        json::Object& i = v.asObject();
        // floatToStr writes a comma decimal and drops trailing zeros, hence "0,1" and "2,7".
        vistos.push_back(i.str("descricao") + " " +
                         pdv::platform::format::floatToStr(i.number("vl_desconto")) + " " +
                         pdv::platform::format::floatToStr(i.number("vl_produtos")) + " " +
                         pdv::platform::format::floatToStr(i.number("aliq_margem")));
    }
    // CANETA: 2 x (10 - 1) = 18 over a cost of 10: 80 %. BORRACHA: 3 x 0.9 = 2.7 over 3: -10 %.
    EXPECT_EQ(vistos, (Linhas{"ABAJUR 5 45 0", "BORRACHA 0,1 2,7 -10", "CANETA 1 18 80"}));
}

// The discount a pre-sale's closing gave its rows comes with the window's totals and is not
// counted again (its counter checked it); only what this closing adds is, over the gross.
TEST_F(FechamentoTest, DescontoDaPreVendaEntregueComOsTotaisNaoContaDeNovo) {
    struct Caso {
        double daPreVenda;
        bool pede;
    };
    janelaLiberacao(true);
    // With 2,00 of discount all from the pre-sale nothing new remains and no approval is asked;
    // with 0,20 from it, 1,80 over the gross of 28,85 is about 6,24 %, whole part 6, above the
    // ceiling of 5.
    for (const Caso c : {Caso{2.00, false}, Caso{0.20, true}}) {
        tipos_.clear();
        f_.tetoDesconto = 5;
        f_.calculo.setTotalBruto(28.85);
        f_.calculo.setTotalDescontos(2.00);  // 6,93 % of the gross
        f_.calculo.setAliqDescontoGeral(6.9324090);
        f_.calculo.setDescontoPreVenda(c.daPreVenda);
        sale::VerificarTetoDesconto(f_);
        EXPECT_EQ(tipos_, c.pede ? std::vector<int>{tLiberacao::Desconto} : std::vector<int>{})
            << c.daPreVenda;
    }
}

// The ceiling is left at the fixture's default, so 3 % exceeds it; a refused window shows the
// message and then aborts silently.
TEST_F(FechamentoTest, DescontoRecusadoEncerraOFechamento) {
    f_.calculo.setAliqDescontoGeral(3);
    janelaLiberacao(false);
    EXPECT_THROW(sale::VerificarTetoDesconto(f_), SilentAbort);
    EXPECT_EQ(dialogs_->texts(), Linhas{"Venda não permitida"});
}

// ----------------------------------------------------------------------------------------------
// Due dates

TEST_F(FechamentoTest, VencimentosAnterioresAHojeSaoRecusados) {
    // Of these rows, the one dated today and the unreadable one belong to this sale and pass; the
    // row dated 1 December belongs to another sale and is not looked at.
    loja::sql("insert into financeiro (origem_id, vencimento) values (?, ?), (?, ?)",
              {venda_, std::string("2026-12-14"), venda_, std::string("sem data")});
    loja::sql("insert into financeiro (origem_id, vencimento) values (?, '2026-12-01')", {novaVenda()});
    sale::ValidarVencimentos(f_);  // today, unreadable (now) and another sale's row pass
    EXPECT_TRUE(dialogs_->texts().empty());

    // Yesterday's instalment is refused from the plan in memory, before any row dated in the past
    // exists.
    f_.parcelas.push_back(parcela(kHoje.addDays(-1)));
    EXPECT_THROW(sale::ValidarVencimentos(f_), SilentAbort);
    EXPECT_EQ(dialogs_->texts().back(), "Vencimento não pode ser menor que hoje");

    // With yesterday's instalment still in the plan, the last message shown is the one about the
    // stored row of this sale.
    loja::sql("insert into financeiro (origem_id, vencimento) values (?, '2026-12-13')", {venda_});
    EXPECT_THROW(sale::ValidarVencimentos(f_), SilentAbort);
    EXPECT_EQ(dialogs_->texts().back(), "Data Vencimento Invalida");
}

// ----------------------------------------------------------------------------------------------
// Store credit

TEST_F(FechamentoTest, CrediarioSoParaVendaComPrazoCrediario) {
    f_.parcelas.clear();
    f_.documento.set("cliente_id", 1);
    // The plan is empty and the customer is the consumer, yet with no store-credit term nothing is
    // checked.
    EXPECT_TRUE(sale::VerificarCrediario(f_));  // not a store-credit term
    f_.crediario = true;
    f_.documento.set("entrada_saida", "E");
    EXPECT_TRUE(sale::VerificarCrediario(f_));  // a purchase
    EXPECT_TRUE(dialogs_->texts().empty());
    EXPECT_TRUE(consultas().empty());
}

TEST_F(FechamentoTest, CrediarioRecusaParcelaClienteSemDocumentoOuLimite) {
    f_.crediario = true;
    struct Caso {
        const char* nome;
        std::function<void(sale::FechamentoVenda&)> mudar;
        const char* mensagem;
    };
    const std::vector<Caso> casos = {
        {"plano vazio", [](sale::FechamentoVenda& f) { f.parcelas.clear(); }, "Valor da Parcela Invalida"},
        {"parcela zero", [](sale::FechamentoVenda& f) { f.parcelas[0].valor = 0; },
         "Valor da Parcela Invalida"},
        {"orçamento com parcela zero",
         [](sale::FechamentoVenda& f) {
             f.documento.set("modeloid", 4);
             f.parcelas[0].valor = 0;
         },
         "Valor da Parcela Invalida"},
        {"consumidor", [](sale::FechamentoVenda& f) { f.documento.set("cliente_id", 1); },
         "Venda Crediario para consumidor não permitida"},
        {"sem documento", [](sale::FechamentoVenda& f) { f.documento.obj("cliente").set("cpf_cnpj", " "); },
         "Cliente Sem Documento(cpf/cnpj/RUC) não permitido para venda Crediario"},
        {"sem limite", [](sale::FechamentoVenda& f) { f.documento.obj("cliente").set("limitecredito", 0); },
         "Cliente Sem Limite de Crédito Informado"},
    };
    for (const Caso& c : casos) {
        // Each case works on a copy of the fixture's closing, so one case's change never carries
        // into the next; the dialog texts do accumulate, hence back().
        sale::FechamentoVenda f = f_;
        c.mudar(f);
        EXPECT_THROW(sale::VerificarCrediario(f), SilentAbort) << c.nome;
        EXPECT_EQ(dialogs_->texts().back(), c.mensagem) << c.nome;
    }
    // A quote with a first instalment skips the customer, limit and arrears checks.
    f_.documento.set("modeloid", 4);
    f_.documento.set("cliente_id", 1);
    EXPECT_TRUE(sale::VerificarCrediario(f_));
    EXPECT_TRUE(consultas().empty());
}

TEST_F(FechamentoTest, CrediarioPedeLiberacaoConformeSituacaoDeCredito) {
    struct Caso {
        int64_t cliente;
        double limite, financiado;
        int tipo;  // -1: no approval
        Linhas linhas;
    };
    // The back office's figures for customers 2, 3 and 4 are fixed; the Limite line shows the
    // limit set in the document, while the used, available and overdue figures come from the
    // answer for that customer.
    const std::vector<Caso> casos = {
        // 1500 available, nothing overdue.
        {2, 1500, 1500, -1, {}},
        {2,
         1500,
         1500.01,
         tLiberacao::LimiteCredito,
         {"Tipo: Limite Crédito", "IDCliente: 2", "Cliente: X", "Limite: R$ 1.500,00", "Utilizado: R$ 0,00",
          "", "Limite Disponivel: R$ 1.500,00", "", "Venda Atual: R$ 1.500,01", "",
          "Valor Excedido: R$ 0,01"}},
        // 1200 available, 250.40 overdue.
        {3,
         3000,
         1000,
         tLiberacao::Inadimplencia,
         {"Tipo: Inadimplencia", "IDCliente: 3", "Cliente: X", "Limite: R$ 3.000,00",
          "Limite Disponivel: R$ 1.200,00", "", "Valor Vencido: R$ 250,40", "", "Venda Atual: R$ 1.000,00"}},
        {3,
         3000,
         1300,
         tLiberacao::LimiteEInadimplencia,
         {"Tipo: Limite Crédito e Inadimplencia", "IDCliente: 3", "Cliente: X", "Limite: R$ 3.000,00",
          "Utilizado: R$ 1.800,00", "", "Limite Disponivel: R$ 1.200,00", "", "Venda Atual: R$ 1.300,00", "",
          "Valor Excedido: R$ 100,00", "Valor Vencido: R$ 250,40"}},
        // -100 available: shown as zero.
        {4,
         800,
         50,
         tLiberacao::LimiteCredito,
         {"Tipo: Limite Crédito", "IDCliente: 4", "Cliente: X", "Limite: R$ 800,00", "Utilizado: R$ 900,00",
          "", "Limite Disponivel: R$ 0,00", "", "Venda Atual: R$ 50,00", "", "Valor Excedido: R$ 150,00"}},
    };
    janelaLiberacao(true);
    f_.crediario = true;
    // The fixed name makes every "Cliente:" line read "Cliente: X".
    cliente().set("nome", "X");
    for (const Caso& c : casos) {
        tipos_.clear();
        detalhes_.clear();
        f_.documento.set("cliente_id", c.cliente);
        cliente().set("limitecredito", c.limite);
        f_.calculo.setValorFinanciado(c.financiado);
        EXPECT_TRUE(sale::VerificarCrediario(f_)) << c.cliente;
        if (c.tipo < 0) {
            EXPECT_TRUE(tipos_.empty()) << c.cliente;
            continue;
        }
        ASSERT_EQ(tipos_, std::vector<int>{c.tipo}) << c.cliente << " " << c.financiado;
        EXPECT_EQ(detalhes_[0], c.linhas) << c.cliente << " " << c.financiado;
        EXPECT_EQ(referentes_.back(), std::to_string(venda_));
    }
    const auto p = consultas();
    // Every call queries the credit situation once, so there is one request per case, the first
    // for customer 2.
    ASSERT_EQ(p.size(), casos.size());
    EXPECT_EQ(p[0].path, "/relationship/person/2/credit-situation");
}

TEST_F(FechamentoTest, CrediarioRecusadoEncerraSemMensagem) {
    f_.crediario = true;
    f_.calculo.setValorFinanciado(2000);
    janelaLiberacao(false);
    int esperas = 0;
    // The second argument is handed a function to run; the test counts the handoff and runs it at
    // once, and the limit request (2000 over the 1500 available) still follows, with no message
    // once refused.
    EXPECT_FALSE(sale::VerificarCrediario(f_, [&esperas](const std::function<void()>& w) {
        ++esperas;
        w();
    }));
    EXPECT_EQ(esperas, 1);
    EXPECT_EQ(tipos_, std::vector<int>{tLiberacao::LimiteCredito});
    EXPECT_TRUE(dialogs_->texts().empty());
}

TEST_F(FechamentoTest, FalhaNaConsultaMostraMensagemESegueComZeros) {
    f_.crediario = true;
    f_.calculo.setValorFinanciado(10);
    janelaLiberacao(true);
    // Only the next request under /relationship fails; the check shows the back office's text as
    // information and goes on with zero figures, so the available amount is 0 and 10 financed
    // exceeds it.
    backoffice_.failNext(500, "falha geral", 1, "/relationship");
    EXPECT_TRUE(sale::VerificarCrediario(f_));
    EXPECT_EQ(dialogs_->texts(), Linhas{"falha geral"});
    EXPECT_EQ(dialogs_->calls()[0].icon, pdv::platform::dialogs::Icon::Information);
    ASSERT_EQ(tipos_, std::vector<int>{tLiberacao::LimiteCredito});
    // The seventh detail line is the available amount: Tipo, IDCliente, Cliente, Limite, Utilizado
    // and a blank line come before it.
    EXPECT_EQ(detalhes_[0][6], "Limite Disponivel: R$ 0,00");

    // An unknown customer: the back office's message.
    EXPECT_TRUE(sale::ConsultarSituacaoCredito(999).toJson() == "{}");
    EXPECT_EQ(dialogs_->texts().back(), "Pessoa não encontrada");
}

TEST_F(FechamentoTest, VerificacoesNaOrdem) {
    // The discount approval is asked first and granted; the due-date check then aborts, and since
    // the window shows no dialog, its message is the only text.
    f_.calculo.setAliqDescontoGeral(3);  // over a term without ceiling
    f_.parcelas[0].Vencimento = kHoje.addDays(-1);
    janelaLiberacao(true);
    EXPECT_THROW(sale::VerificarFechamento(f_), SilentAbort);
    EXPECT_EQ(tipos_, std::vector<int>{tLiberacao::Desconto});
    EXPECT_EQ(dialogs_->texts(), Linhas{"Vencimento não pode ser menor que hoje"});
}

}  // namespace
