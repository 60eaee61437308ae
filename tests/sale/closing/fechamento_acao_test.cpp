// The closing action's rules (what F6 in the sale window decides), as a table of cases on a draft
// of the sample shop: each case changes the draft, the terminal or what the window shows, answers
// the questions, and gets the boxes in their order and where the sale goes. The club and cashback
// enrolments go to the sample back office.
#include "sale/closing/fechamento_acao.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "startup/approval/controller_liberacao.h"
#include "startup/backoffice/backoffice.h"
#include "startup/session/tobrik_pdv_sessao.h"
#include "support/backoffice/recorded_requests.h"
#include "support/shop/rascunho_de_teste.h"

namespace {

namespace loja = pdv::test::loja;
namespace sale = pdv::sale;
namespace startup = pdv::startup;
using sale::DestinoFechamento;
using sale::PedidoFechamento;
using Textos = std::vector<std::string>;

// Head shared by both club questions. The draft's item costs 27,90 and economiaDoClube gives it a
// club price of 20, so the discount shown is 27,90 − 20 = 7,90. The \r characters are the dialog's
// line breaks.
constexpr const char* kClube =
    "Esta venda possui benefícios de desconto para clientes participantes do clube.\rTotal de desconto: R$ "
    "7,90\r\r";
// Asked in the cases that move the draft to customer 1, which the rules treat as no customer
// defined; the same customer is refused by the gift-voucher and delivery rules.
const std::string kClubeConsumidor =
    std::string(kClube) + "No entanto, nenhum cliente foi definido. Deseja definir um cliente agora?";
// Asked when the draft keeps customer 4, who is outside the club until ClubeClienteSocio or the
// enrolment turns clube_ativacao on.
const std::string kClubeInscrever =
    std::string(kClube) + "No entanto, o cliente não está inscrito no clube. Deseja inscrevê-lo agora?";
// The 3,50 comes from vl_cashback = 3.5 on the draft's single item. The boxes are compared byte
// for byte, so the odd spacing and trailing space must stay as they are.
const std::string kCashbackFora =
    "Esta Venda gera cashback de: 3,50\r Porem Cliente não participa do programa de CashBack, Cadastrar "
    "Cliente? ";
// The cashback variant for customer 1; it shows the same 3,50 as the question for a customer
// outside the programme.
const std::string kCashbackConsumidor =
    "Esta Venda gera cashback de: 3,50\r Porem não tem cliente definido, definir cliente ? ";
// Asked only when the raffle from sorteio() is running and the draft is on customer 1;
// SorteioClienteNaoPergunta shows customer 4 is not asked.
const std::string kSorteio = "Checar com Cliente, para participar do sorteio\rIra Participar?";

// The terminal's parameters (quv_pdv or parametros_venda), read again by the session.
void parametros(const std::string& sql) {
    // The write comes first and the cache is cleared after it, so the rules' next read of the
    // terminal sees the new value rather than one cached by an earlier case.
    loja::sql(sql);
    startup::Sessao().LimparCache();
}

// What a case changes on the draft before the window's view of it is taken (SQL with the draft's
// key), and on that view itself (the layout's controls).
struct Caso {
    // Used as the instance name by the generator at the end and printed by PrintTo, so it must be
    // unique and made only of letters and digits.
    const char* id;
    // Empty for cases that keep the draft exactly as rascunho() builds it; receives the draft's
    // hibrido_id.
    std::function<void(int64_t venda)> rascunho;
    // Runs after janela() has built the view from the database, so it can contradict the draft, as
    // the counter cases do.
    std::function<void(PedidoFechamento&)> janela;
    // Queued on the dialog double before the evaluation and consumed in order, one per question
    // box.
    std::vector<bool> respostas;
    // Every box the evaluation shows, in order; empty means it showed none.
    Textos caixas;
    DestinoFechamento destino;
};

// Lets gtest print only the case's id in failure messages instead of the std::function members.
void PrintTo(const Caso& c, std::ostream* os) {
    *os << c.id;
}

// The counter layout as the window shows it: its grid's values, a delivery choice made and shown
// (the draft's rows stay in the request's grade, which this layout does not show).
void balcao(PedidoFechamento& p) {
    // These flags are the ones the counter cases turn off again to reach the delivery-type rules.
    p.balcao = true;
    p.entregaVisivel = true;
    p.entregaEscolhida = true;
    // Rows are loaded with conference off, so each draft row contributes exactly its subTotal to
    // the counter's values.
    for (const sale::LinhaGrade& l : sale::CarregarItensVenda(p.vendaId, false).linhas)
        p.valoresBalcao.push_back(l.subTotal);
}

// Binds the draft key to the single ? in the statement.
void sql(int64_t venda, const std::string& texto) {
    loja::sql(texto, {venda});
}

// The club would save 7,90 on the draft's item.
void economiaDoClube(int64_t venda) {
    // Product 1 is the draft's ARROZ item, so this flag puts that item under the club rule.
    loja::sql("update produtos set clube_desconto = 'true' where id = 1");
    sql(venda, "update venda_itens set valor_clube = 20 where hibrido_venda_id = ?");
}

// A raffle running on the clock's day, from 10,00.
void sorteio(int64_t) {
    // Fixes the clock at UTC−3 between the raffle's start and draw dates, so the raffle counts as
    // running. TearDown clears the clock again.
    startup::seams::clock.fill(
        [] { return QDateTime(QDate(2026, 12, 14), QTime(10, 0), Qt::OffsetFromUTC, -3 * 3600); });
    // The item's 27,90 clears the raffle's minimum purchase of 10.
    loja::sql(
        "insert into sorteio (id, descricao, status, datainicio, datasorteio, compra_minima, empresa_id) "
        "values (10, 'NATAL', 'vigente', '2026-12-01', '2026-12-24', 10, 1)");
}

// Each case starts from the same draft that rascunho() builds. A case that stops the sale ends in
// Nenhum, usually after a single box; a case that lets it through ends in Assistente, or in
// PreVenda on a pre-sale terminal.
const Caso kCasos[] = {
    {"ValePresenteDoConsumidor",
     [](int64_t v) {
         sql(v, "update vendas set vale_presente = 'true', cliente_id = 1 where hibrido_id = ?");
     },
     {},
     {},
     {"Rotina Vale Presente Obrigatorio Informar Cliente"},
     DestinoFechamento::Nenhum},
    {"BalcaoSemTipoDeEntrega",
     {},
     [](PedidoFechamento& p) {
         // The counter layout is set up fully first, and only the delivery choice is undone, so
         // that is the one rule the case can trip.
         balcao(p);
         p.entregaEscolhida = false;
     },
     {},
     {"Tipo de Entrega Não informado"},
     DestinoFechamento::Nenhum},
    {"BalcaoComLinhaSemPreco",
     {},
     [](PedidoFechamento& p) {
         balcao(p);
         // The zero is added only to the window's values while the draft's rows keep their prices,
         // so the refusal must come from what the window shows.
         p.valoresBalcao.push_back(0);
     },
     {},
     {"A Produtos sem preço "},
     DestinoFechamento::Nenhum},
    {"BalcaoQuandoOTerminalPedeOTipoDeEntrega",
     [](int64_t) { parametros("update quv_pdv set requisitar_tipo_entrega = 'true'"); },
     [](PedidoFechamento& p) {
         // Unlike BalcaoSemTipoDeEntrega, the choice is also hidden. The expected text ends in
         // "informada" rather than "informado", which tells the two rules apart.
         balcao(p);
         p.entregaVisivel = false;
         p.entregaEscolhida = false;
     },
     {},
     {"Tipo de Entrega Não informada"},
     DestinoFechamento::Nenhum},
    {"CaixaComLinhaSemPreco",
     [](int64_t v) {
         // A second row priced at zero in the checkout layout; the first row keeps the total
         // positive, so the price rule fires and not the no-value rule.
         sql(v,
             "insert into venda_itens (hibrido_venda_id, produto_id, descricao, quantidade, valor, "
             "valor_unitario, valor_final, vl_produtos, promocional, status) values (?, 2, 'SEM PRECO', 1, "
             "0, 0, "
             "0, 0, 'false', 'rascunho')");
     },
     {},
     {},
     {"A Produtos sem preço "},
     DestinoFechamento::Nenhum},
    {"PreVendaSemVendedor",
     [](int64_t v) {
         // Seller removed and required on a pre-sale terminal; the same box as SemVendedor is
         // expected.
         sql(v, "update vendas set vendedor_id = null where hibrido_id = ?");
         parametros("update quv_pdv set modelo_pre_venda = 'padrao'");
         parametros("update parametros_venda set informar_vendedor = 'true'");
     },
     {},
     {},
     {"Vendedor não informado"},
     DestinoFechamento::Nenhum},
    {"PreVendaNegativa",
     [](int64_t v) {
         parametros("update quv_pdv set modelo_pre_venda = 'padrao'");
         // On the pre-sale terminal the negative box carries the amount, here −1 × 27,90 = −27,90;
         // Negativa expects it without the amount.
         sql(v, "update venda_itens set quantidade = -1, vl_produtos = -27.9 where hibrido_venda_id = ?");
     },
     {},
     {},
     {"Valor da Operação não pode ser negativo (-27,90)"},
     DestinoFechamento::Nenhum},
    // Neither the permission to sell nor the club is checked on a pre-sale terminal.
    {"PreVendaSegueParaOFechamentoDePreVenda",
     [](int64_t v) {
         // Sales are forbidden and the club would save money, yet no box appears.
         parametros("update quv_pdv set modelo_pre_venda = 'padrao', permitir_vendas = 'false'");
         economiaDoClube(v);
     },
     {},
     {},
     {},
     DestinoFechamento::PreVenda},
    {"TerminalSemPermissao",
     [](int64_t) { parametros("update quv_pdv set permitir_vendas = 'false'"); },
     {},
     {},
     {"Não Permitido Fechar venda neste terminal"},
     DestinoFechamento::Nenhum},
    {"SemValor",
     [](int64_t v) { sql(v, "delete from venda_itens where hibrido_venda_id = ?"); },
     {},
     {},
     {"Sem valor para finalizar venda"},
     DestinoFechamento::Nenhum},
    // The counter layout has no checkout grid: a zero total is refused even with rows.
    {"BalcaoSemValorComLinhas",
     [](int64_t v) {
         // A return row of −27,90 against the 27,90 item brings the total to 0.
         sql(v,
             "insert into venda_itens (hibrido_venda_id, produto_id, descricao, quantidade, valor, "
             "valor_unitario, valor_final, vl_produtos, promocional, status) values (?, 1, 'TROCA', -1, "
             "27.9, "
             "27.9, 27.9, -27.9, 'false', 'rascunho')");
     },
     balcao,
     {},
     {"Sem valor para finalizar venda"},
     DestinoFechamento::Nenhum},
    {"TrocaQueZeraAVendaSegue",
     [](int64_t v) {
         // The same zeroed draft in the checkout layout reaches the wizard, unlike the counter
         // case above.
         sql(v,
             "insert into venda_itens (hibrido_venda_id, produto_id, descricao, quantidade, valor, "
             "valor_unitario, valor_final, vl_produtos, promocional, status) values (?, 1, 'TROCA', -1, "
             "27.9, "
             "27.9, 27.9, -27.9, 'false', 'rascunho')");
     },
     {},
     {},
     {},
     DestinoFechamento::Assistente},
    {"Negativa",
     [](int64_t v) {
         sql(v, "update venda_itens set quantidade = -1, vl_produtos = -27.9 where hibrido_venda_id = ?");
     },
     {},
     {},
     {"Valor da Operação não pode ser negativo"},
     DestinoFechamento::Nenhum},
    {"SemVendedor",
     [](int64_t v) {
         // Seller removed and required on a normal terminal.
         sql(v, "update vendas set vendedor_id = null where hibrido_id = ?");
         parametros("update parametros_venda set informar_vendedor = 'true'");
     },
     {},
     {},
     {"Vendedor não informado"},
     DestinoFechamento::Nenhum},
    {"DeliveryDoConsumidor",
     [](int64_t v) { sql(v, "update vendas set canal_venda_id = 7, cliente_id = 1 where hibrido_id = ?"); },
     {},
     {},
     {"Não é permitido cliente consumidor,  para venda delivery!"},
     DestinoFechamento::Nenhum},
    {"DeliverySemEndereco",
     [](int64_t v) {
         // Channel 7 with customer 4 but no delivery address.
         sql(v,
             "update vendas set canal_venda_id = 7, cliente_endereco_entrega_id = null where hibrido_id = ?");
     },
     {},
     {},
     {"Não foi informado endereço para entrega!"},
     DestinoFechamento::Nenhum},
    {"DeliveryComEnderecoSegue",
     [](int64_t v) {
         // Same channel with address 3, which is enough to pass on to the wizard.
         sql(v, "update vendas set canal_venda_id = 7, cliente_endereco_entrega_id = 3 where hibrido_id = ?");
     },
     {},
     {},
     {},
     DestinoFechamento::Assistente},
    {"ClubeConsumidorEscolheCliente",
     [](int64_t v) {
         // Answering yes stops the sale with Nenhum so a customer can be chosen;
         // ClubeConsumidorSegue answers no and reaches the wizard.
         economiaDoClube(v);
         sql(v, "update vendas set cliente_id = 1 where hibrido_id = ?");
     },
     {},
     {true},
     {kClubeConsumidor},
     DestinoFechamento::Nenhum},
    {"ClubeConsumidorSegue",
     [](int64_t v) {
         economiaDoClube(v);
         sql(v, "update vendas set cliente_id = 1 where hibrido_id = ?");
     },
     {},
     {false},
     {kClubeConsumidor},
     DestinoFechamento::Assistente},
    {"ClubeClienteForaNaoInscreve",
     economiaDoClube,
     {},
     {false},
     {kClubeInscrever},
     DestinoFechamento::Nenhum},
    {"ClubeClienteForaInscreve",
     economiaDoClube,
     {},
     {true},
     {kClubeInscrever},
     DestinoFechamento::Assistente},
    {"ClubeClienteSocio",
     [](int64_t v) {
         economiaDoClube(v);
         // Customer 4 made a member beforehand, so no club question is asked.
         loja::sql("update pessoas set clube_ativacao = 'true' where id = 4");
     },
     {},
     {},
     {},
     DestinoFechamento::Assistente},
    // The supervisor refuses the divergence (see the fixture); the counter layout has no checkout
    // grid to confer, so nobody is asked there.
    {"DivergenciaDaPreVendaRecusada",
     [](int64_t v) {
         // Conference is on, the draft is linked to pre-sale 5, and the items expect 3 against a
         // quantity of 1. The divergence goes to the supervisor from SetUp, who refuses, so the
         // sale stops without any box.
         parametros("update quv_pdv set conferencia_pre_venda = 'true'");
         sql(v, "update vendas set pre_venda_id = 5 where hibrido_id = ?");
         sql(v, "update venda_itens set pre_venda = 'true', esperado = 3 where hibrido_venda_id = ?");
     },
     {},
     {},
     {},
     DestinoFechamento::Nenhum},
    {"DivergenciaNoBalcaoNaoPedeAprovacao",
     [](int64_t v) {
         // The same divergence in the counter layout neither asks for approval nor stops the sale.
         parametros("update quv_pdv set conferencia_pre_venda = 'true'");
         sql(v, "update vendas set pre_venda_id = 5 where hibrido_id = ?");
         sql(v, "update venda_itens set pre_venda = 'true', esperado = 3 where hibrido_venda_id = ?");
     },
     balcao,
     {},
     {},
     DestinoFechamento::Assistente},
    {"CashbackClienteForaInscreve",
     [](int64_t v) { sql(v, "update venda_itens set vl_cashback = 3.5 where hibrido_venda_id = ?"); },
     {},
     {true},
     {kCashbackFora},
     DestinoFechamento::Assistente},
    {"CashbackClienteForaNaoInscreve",
     [](int64_t v) { sql(v, "update venda_itens set vl_cashback = 3.5 where hibrido_venda_id = ?"); },
     {},
     {false},
     {kCashbackFora},
     DestinoFechamento::Assistente},
    {"CashbackConsumidorEscolheCliente",
     [](int64_t v) {
         sql(v, "update venda_itens set vl_cashback = 3.5 where hibrido_venda_id = ?");
         sql(v, "update vendas set cliente_id = 1 where hibrido_id = ?");
     },
     {},
     {true},
     {kCashbackConsumidor},
     DestinoFechamento::Nenhum},
    {"CashbackConsumidorSegue",
     [](int64_t v) {
         sql(v, "update venda_itens set vl_cashback = 3.5 where hibrido_venda_id = ?");
         sql(v, "update vendas set cliente_id = 1 where hibrido_id = ?");
     },
     {},
     {false},
     {kCashbackConsumidor},
     DestinoFechamento::Assistente},
    {"CashbackDeOrcamentoNaoPergunta",
     [](int64_t v) {
         // With series 4 the cashback question is skipped even though the item earns 3,50.
         sql(v, "update venda_itens set vl_cashback = 3.5 where hibrido_venda_id = ?");
         sql(v, "update vendas set serie_id = 4 where hibrido_id = ?");
     },
     {},
     {},
     {},
     DestinoFechamento::Assistente},
    {"SorteioConsumidorEscolheCliente",
     [](int64_t v) {
         sorteio(v);
         sql(v, "update vendas set cliente_id = 1 where hibrido_id = ?");
     },
     {},
     {true},
     {kSorteio},
     DestinoFechamento::Nenhum},
    {"SorteioConsumidorSegue",
     [](int64_t v) {
         sorteio(v);
         sql(v, "update vendas set cliente_id = 1 where hibrido_id = ?");
     },
     {},
     {false},
     {kSorteio},
     DestinoFechamento::Assistente},
    {"SorteioClienteNaoPergunta", sorteio, {}, {}, {}, DestinoFechamento::Assistente},
};

// Each test gets the back-office fixture plus a supervisor double that refuses every approval. The
// test body then checks the approval kinds that double recorded.
class AcaoFechamentoTest : public pdv::test::VendaNoBackOfficeTest,
                           public ::testing::WithParamInterface<Caso> {
  protected:
    void SetUp() override {
        VendaNoBackOfficeTest::SetUp();
        // A supervisor who refuses and notes what was asked.
        startup::seams::approvalWindow.fill([this](startup::tLiberacao& l) {
            // Records the approval kind before refusing, so the test can check which approvals
            // were asked for and that no others were.
            aprovacoes_.push_back(l.Tipo);
            l.Autorizado = false;
        });
    }
    void TearDown() override {
        // The seams are cleared before the base fixture tears down, so no later test sees this
        // supervisor or a fixed clock.
        startup::seams::approvalWindow.clear();
        startup::seams::clock.clear();
        VendaNoBackOfficeTest::TearDown();
    }

    // A DAV draft of customer 4 (outside the club and the cashback programme), seller 5, with one
    // item of 27,90.
    int64_t rascunho() {
        // Customer 4 and seller 5 are what the club, cashback and seller cases start from; the
        // single item is 27,90.
        const int64_t venda = novaVenda(4);
        loja::sql("update vendas set vendedor_id = 5 where hibrido_id = ?", {venda});
        loja::sql(
            "insert into venda_itens (hibrido_venda_id, produto_id, descricao, quantidade, valor, "
            "valor_unitario, valor_final, vl_produtos, promocional, permitir_desconto, status, pdv_id, "
            "armazenamento_id) values (?, 1, 'ARROZ', 1, 27.9, 27.9, 27.9, 27.9, 'false', 'true', "
            "'rascunho', 7, 1)",
            {venda});
        return venda;
    }

    // What the checkout window shows of the draft.
    static PedidoFechamento janela(int64_t venda) {
        PedidoFechamento p;
        p.vendaId = venda;
        p.venda = sale::CabecalhoVenda(venda);
        // Items are conferred only when the draft has a pre-sale and the terminal requires
        // conference. This is why the divergence cases reach the approval rule.
        const bool conferir = p.venda.integer("pre_venda_id") > 0 && startup::Sessao().ConferenciaPreVenda();
        sale::ItensVenda itens = sale::CarregarItensVenda(venda, conferir);
        p.totais = itens.totais;
        p.grade = std::move(itens.linhas);
        return p;
    }

    std::vector<int> aprovacoes_;
};

TEST_P(AcaoFechamentoTest, RegrasNaOrdem) {
    const Caso& c = GetParam();
    const int64_t venda = rascunho();
    // The draft's changes come before the view is built, so the view reflects them; the window
    // changes come after it.
    if (c.rascunho) c.rascunho(venda);
    PedidoFechamento pedido = janela(venda);
    if (c.janela) c.janela(pedido);
    for (bool r : c.respostas)
        dialogs_->answer(r);
    int recargas = 0;
    // The reload callback rebuilds the view from the database and counts calls. Only the club
    // enrolment is expected to use it.
    const DestinoFechamento destino = sale::AvaliarFechamento(pedido, {}, [&](PedidoFechamento& p) {
        ++recargas;
        p = janela(venda);
    });
    EXPECT_EQ(dialogs_->texts(), c.caixas);
    EXPECT_EQ(destino, c.destino);

    const std::string id = c.id;
    // Only PUT requests under /relationship/person count as enrolments.
    const auto puts = pdv::test::withPathStarting(backoffice_.requests(), "/relationship/person", "PUT");
    if (id == "ClubeClienteForaInscreve") {
        // Enrolled on the back office and here, the club prices applied and the view read again.
        ASSERT_EQ(puts.size(), 1u);
        EXPECT_EQ(puts[0].path, "/relationship/person/4/clube");
        EXPECT_EQ(loja::valor("select clube_ativacao from pessoas where id = 4"), "true");
        // The item's final value is now the club price of 20, which shows the club prices were
        // applied to the draft.
        EXPECT_EQ(loja::valor("select valor_final from venda_itens where hibrido_venda_id = ?", {venda}),
                  "20");
        EXPECT_EQ(recargas, 1);
        EXPECT_TRUE(pedido.venda["clube_ativacao"].asBoolean());
        // The check is on the reloaded view's totals, so the callback must have replaced the
        // pedido.
        EXPECT_EQ(pedido.totais.TotalDescontavel + pedido.totais.TotalPromocional, 200000);
    } else if (id == "CashbackClienteForaInscreve") {
        ASSERT_EQ(puts.size(), 1u);
        EXPECT_EQ(puts[0].path, "/relationship/person/4/cashback");
        EXPECT_EQ(loja::valor("select programa_cashback from pessoas where id = 4"), "true");
    } else {
        // Every other case, including a cashback enrolment declined with no, sends nothing and
        // never reloads.
        EXPECT_TRUE(puts.empty());
        EXPECT_EQ(recargas, 0);
    }
    // The divergence case asks exactly once, for DivergenciaPreVenda; every other case asks for no
    // approval.
    EXPECT_EQ(aprovacoes_, id == "DivergenciaDaPreVendaRecusada"
                               ? std::vector<int>{startup::tLiberacao::DivergenciaPreVenda}
                               : std::vector<int>{});
}

INSTANTIATE_TEST_SUITE_P(Casos, AcaoFechamentoTest, ::testing::ValuesIn(kCasos),
                         [](const ::testing::TestParamInfo<Caso>& i) { return std::string(i.param.id); });

// The counter layout's rows are made to agree before the wizard: a final value typed above the
// row's price becomes its price.
TEST_F(AcaoFechamentoTest, BalcaoNormalizaAsLinhasAntesDoAssistente) {
    const int64_t venda = rascunho();
    // The final value 30 is above the row's 27,90 price.
    loja::sql("update venda_itens set valor_final = 30, vl_produtos = 30 where hibrido_venda_id = ?",
              {venda});
    PedidoFechamento pedido = janela(venda);
    balcao(pedido);
    EXPECT_EQ(sale::AvaliarFechamento(pedido, {}, {}), DestinoFechamento::Assistente);
    EXPECT_EQ(loja::valor("select printf('%.2f|%.2f', valor, valor_final) from venda_itens where "
                          "hibrido_venda_id = ?",
                          {venda}),
              "30.00|30.00");
}

}  // namespace
