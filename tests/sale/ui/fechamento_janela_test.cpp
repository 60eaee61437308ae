// Closing a sale from the sale window (F6) at a checkout of the sample shop, headless: the
// refusals in their order, the questions of the discount club (the enrolment on the sample back
// office), the cashback and the raffle, the pre-sale divergence, the pre-sale terminal, and the
// hand-over to the closing wizard with the window's totals.
#include <QApplication>
#include <QtTest>

#include <memory>
#include <optional>

#include "sale/ui/f_fechamento.h"
#include "sale/ui/form_venda.h"
#include "sale/ui/frame_pagamento.h"
#include "sale/ui/grade_balcao.h"
#include "startup/approval/controller_liberacao.h"
#include "startup/backoffice/backoffice.h"
#include "startup/base/udm.h"
#include "startup/database/estrutura.h"
#include "startup/loja_local.h"
#include "startup/session/tobrik_pdv_sessao.h"
#include "support/backoffice/client_conf.h"
#include "support/backoffice/recorded_requests.h"
#include "support/backoffice/sample_back_office.h"
#include "support/modal.h"
#include "support/scripted_dialogs.h"
#include "support/shop/sample_shop.h"
#include "support/temp_home.h"
#include "terminal_venda.h"

using namespace pdv;
using sale::Tform_venda;
namespace loja = test::loja;

namespace {

// Drives the sale window headlessly through F6, or Button2 in the counter layout, and checks what
// closing a sale does. Each test shapes the sale by writing to the shop's database and reloading
// the window. It then asserts three things: the texts the scripted dialogs showed, which closing
// callback received the sale's key, and which PUT requests reached the sample back office. init
// opens a terminal, pins the clock, opens the till and swaps the window's closing actions for
// recorders that fill entregue_ or preVenda_ and return false, so the draft stays open. Tests that
// need the real wizard clear acoes and catch it with onNextModal or naJanela.
constexpr const char* kClube =
    "Esta venda possui benefícios de desconto para clientes participantes do clube.\rTotal de desconto: R$ "
    "7,90\r\r";
// The raffle question, expected as the only box when a raffle is running and the sale has no
// customer.
constexpr const char* kSorteio = "Checar com Cliente, para participar do sorteio\rIra Participar?";

// Sends keys to the window as a cashier would: the text typed into whatever field has focus, then
// Enter to enter it.
void digitar(Tform_venda& j, const QString& texto) {
    QTest::keyClicks(&j, texto);
    QTest::keyClick(&j, Qt::Key_Return);
}

// After changing a parameter row, the session cache is cleared so the next check reads the new
// value rather than a copy taken before the update.
void parametros(const std::string& sql) {
    loja::sql(sql);
    startup::Sessao().LimparCache();
}

// The window's sale: a new tab with one item of product 1 (27,90), no cashback and no club price
// unless asked.
int64_t vendaComItem(Tform_venda& j) {
    // A new tab starts a fresh draft, so each call gives a sale of its own; the key is read after
    // the item is typed.
    j.ac_novaAba->trigger();
    digitar(j, "1");
    const int64_t venda = j.VendaAtual();
    // Zeroing cashback and the club price keeps the cashback and club questions away, so a test
    // only meets them when it sets them; the reload lets the window's totals follow the database.
    loja::sql("update venda_itens set vl_cashback = 0, valor_clube = 0 where hibrido_venda_id = ?", {venda});
    j.CarregarVendaAtual();
    return venda;
}

// The club would save 7,90 on the sale's items.
void economiaDoClube(Tform_venda& j, int64_t venda) {
    // For product 1 at 27,90 this sets the club price to 20,00, a saving of 27,90 - 20,00 = 7,90,
    // the figure quoted in kClube.
    loja::sql("update venda_itens set valor_clube = valor - 7.9 where hibrido_venda_id = ?", {venda});
    j.CarregarVendaAtual();
}

// atribuicoes is a SET list placed as is into the statement, such as "cliente_id = 3, serie_id =
// 3"; the window is reloaded so its checks see the change.
void alterarVenda(Tform_venda& j, int64_t venda, const std::string& atribuicoes) {
    loja::sql("update vendas set " + atribuicoes + " where hibrido_id = ?", {venda});
    j.CarregarVendaAtual();
}

}  // namespace

// The shop is opened once for the whole run, and a terminal is opened per test; dialogs_ and
// backoffice_ come from the base.
class FechamentoJanelaTest : public QObject, test::JanelasNaLoja {
    Q_OBJECT

  private slots:
    void initTestCase() { abrirLoja(); }
    void cleanupTestCase() { fecharLoja(); }

    void init() {
        abrirTerminal();
        QVERIFY(test::verificarIndicesProdutos());
        // A fixed instant makes date-dependent checks, such as whether the raffle in
        // sorteioDoConsumidor is running, give the same result on every run.
        startup::seams::clock.fill(
            [] { return QDateTime(QDate(2026, 12, 14), QTime(10, 0), Qt::OffsetFromUTC, -3 * 3600); });
        test::abrirCaixa(*dialogs_);
        // Requests are cleared so each test's PUT counts cover only its own closings.
        backoffice_->clearRequests();
        janela_ = std::make_unique<Tform_venda>();
        janela_->show();
        janela_->activateWindow();
        // Key clicks go to the active window, so the test waits for activation before any F6 is
        // sent.
        QVERIFY(QTest::qWaitForWindowActive(janela_.get()));
        // The wizard as the window hands the sale to it (not finished); the real one in
        // assistenteAbertoComOsTotais.
        janela_->acoes.fechamento = janela_fechamento();
        // The pre-sale closing is recorded apart from the wizard, so terminalDePreVenda can tell
        // which of the two received the sale.
        janela_->acoes.fechamentoPreVenda = [this](const std::string& venda, const sale::TotaisFechamento&) {
            preVenda_ = venda;
            return false;
        };
        // Both recorders start empty, so a test that sees a value knows its own F6 set it.
        entregue_.reset();
        preVenda_.reset();
    }

    void cleanup() {
        janela_.reset();
        startup::seams::approvalWindow.clear();
        startup::seams::clock.clear();
        fecharTerminal();
    }

    // Each sale breaks its own check and, where it can, later ones: only the first is shown, and
    // nothing is asked (the club would save on each of them).
    void recusasNaOrdem_data() {
        // caso picks the setup branches below; mensagem is the one box expected.
        QTest::addColumn<int>("caso");
        QTest::addColumn<QString>("mensagem");
        QTest::addRow("vale presente do consumidor")
            << 0 << "Rotina Vale Presente Obrigatorio Informar Cliente";
        QTest::addRow("produto sem preço") << 1 << "A Produtos sem preço ";
        QTest::addRow("terminal sem permissão") << 2 << "Não Permitido Fechar venda neste terminal";
        QTest::addRow("sem valor") << 3 << "Sem valor para finalizar venda";
        QTest::addRow("negativa") << 4 << "Valor da Operação não pode ser negativo";
        QTest::addRow("sem vendedor") << 5 << "Vendedor não informado";
        QTest::addRow("delivery do consumidor")
            << 6 << "Não é permitido cliente consumidor,  para venda delivery!";
        QTest::addRow("delivery sem endereço") << 7 << "Não foi informado endereço para entrega!";
    }
    // Each case also breaks a check that comes later in the list, so a single matching box shows
    // the order. Case 0 also zeroes the price and requires a seller. Case 2 also requires a
    // seller. Cases 3 to 5 also set channel 7, which cases 6 and 7 show is refused as delivery.
    void recusasNaOrdem() {
        QFETCH(int, caso);
        QFETCH(QString, mensagem);
        Tform_venda& j = *janela_;
        int64_t venda = 0;
        // Case 3 leaves the tab without rows, so there is no value to close.
        if (caso == 3) {
            j.ac_novaAba->trigger();
            venda = j.VendaAtual();
        } else if (caso == 4) {
            QTest::keyClick(&j, Qt::Key_T, Qt::ControlModifier);  // exchange: the item comes negative
            venda = vendaComItem(j);
        } else {
            venda = vendaComItem(j);
        }
        // The club saving is given to every case that has an item, so a club question would appear
        // if a refusal came after it.
        if (caso != 3) economiaDoClube(j, venda);
        switch (caso) {
            case 0:
                loja::sql("update venda_itens set vl_produtos = 0 where hibrido_venda_id = ?", {venda});
                parametros("update parametros_venda set informar_vendedor = 'true'");
                alterarVenda(j, venda, "vale_presente = 'true'");
                break;
            case 1:
                // A second product is typed and left without a price; the terminal is also barred,
                // so the price check is shown to come first.
                digitar(j, "2");
                loja::sql(
                    "update venda_itens set vl_produtos = 0 where hibrido_venda_id = ? and produto_id = 2",
                    {venda});
                parametros("update quv_pdv set permitir_vendas = 'false'");
                j.CarregarVendaAtual();
                break;
            case 2:
                parametros("update quv_pdv set permitir_vendas = 'false'");
                parametros("update parametros_venda set informar_vendedor = 'true'");
                break;
            case 3:
            case 4:
            case 5:
                parametros("update parametros_venda set informar_vendedor = 'true'");
                // With the seller required and channel 7 set, case 3 must still stop at the
                // missing value, case 4 at the negative total and case 5 at the seller.
                alterarVenda(j, venda, "canal_venda_id = 7");
                break;
            case 6:
                alterarVenda(j, venda, "canal_venda_id = 7");
                break;
            case 7:
                // Customer 3 is not the consumer, so the delivery check moves on to the missing
                // address.
                alterarVenda(j, venda,
                             "canal_venda_id = 7, cliente_id = 3, cliente_endereco_entrega_id = null");
                break;
        }
        QTest::keyClick(&j, Qt::Key_F6);
        // Exactly one box was shown, the wizard was never reached and the same draft is still
        // current.
        QCOMPARE((*dialogs_)->texts(), std::vector<std::string>{mensagem.toStdString()});
        QVERIFY(!entregue_);
        QCOMPARE(j.VendaAtual(), venda);
    }

    // Positive and negative items that cancel out still have rows: the closing goes on.
    void trocaQueZeraAVendaSegue() {
        // Ctrl+T switches to exchange, so the second product 1 comes in at -27,90 and cancels the
        // first, giving a total of 0 with two rows. Case 3 above refuses zero only when there are
        // no rows.
        Tform_venda& j = *janela_;
        const int64_t venda = vendaComItem(j);
        QTest::keyClick(&j, Qt::Key_T, Qt::ControlModifier);
        digitar(j, "1");
        QCOMPARE(j.Totais.totalPagar(), int64_t{0});
        QTest::keyClick(&j, Qt::Key_F6);
        QVERIFY((*dialogs_)->texts().empty());
        QCOMPARE(entregue_.value_or(""), std::to_string(venda));
    }

    // Two rounds with the club saving and the consumer as customer. Yes stops so a customer can be
    // chosen, and the wizard is not called. No goes on to the wizard.
    void clubeParaOConsumidor() {
        const std::string pergunta =
            std::string(kClube) + "No entanto, nenhum cliente foi definido. Deseja definir um cliente agora?";
        for (bool sim : {true, false}) {
            Tform_venda& j = *janela_;
            const int64_t venda = vendaComItem(j);
            economiaDoClube(j, venda);
            (*dialogs_)->clear();
            (*dialogs_)->answer(sim);
            QTest::keyClick(&j, Qt::Key_F6);
            if (sim) {
                QCOMPARE((*dialogs_)->texts(), std::vector<std::string>{pergunta});
                QVERIFY(!entregue_);
            } else {
                QCOMPARE((*dialogs_)->texts(), std::vector<std::string>{pergunta});
                QCOMPARE(entregue_.value_or(""), std::to_string(venda));
            }
            j.ac_novaAba->trigger();  // the next round's sale is another draft
        }
        // Neither answer enrols anyone, since there is no customer to enrol.
        QVERIFY(test::withPathStarting(backoffice_->requests(), "/relationship/person", "PUT").empty());
    }

    // Customer 4 is outside the club. The refused first F6 leaves the draft open, so the second F6
    // asks the same question again.
    void clubeParaClienteForaDoClube() {
        const std::string pergunta =
            std::string(kClube) +
            "No entanto, o cliente não está inscrito no clube. Deseja inscrevê-lo agora?";
        Tform_venda& j = *janela_;
        const int64_t venda = vendaComItem(j);
        economiaDoClube(j, venda);
        alterarVenda(j, venda, "cliente_id = 4");

        // No: the sale stays open, nobody is enrolled.
        (*dialogs_)->answer(false);
        QTest::keyClick(&j, Qt::Key_F6);
        QCOMPARE((*dialogs_)->texts(), std::vector<std::string>{pergunta});
        QVERIFY(!entregue_);
        QVERIFY(test::withPathStarting(backoffice_->requests(), "/relationship/person", "PUT").empty());

        // Yes: enrolled on the back office and here, the sale read again, then the wizard.
        (*dialogs_)->clear();
        (*dialogs_)->answer(true);
        QTest::keyClick(&j, Qt::Key_F6);
        QCOMPARE((*dialogs_)->texts(), std::vector<std::string>{pergunta});
        // The one PUT goes to the club path of customer 4. The local person row and the reloaded
        // sale both show the activation before the wizard gets the sale.
        const auto put = test::withPathStarting(backoffice_->requests(), "/relationship/person", "PUT");
        QCOMPARE(put.size(), std::size_t(1));
        QCOMPARE(put[0].path, std::string("/relationship/person/4/clube"));
        QCOMPARE(loja::valor("select clube_ativacao from pessoas where id = 4"), std::string("true"));
        QVERIFY(j.Venda["clube_ativacao"].asBoolean());
        QCOMPARE(entregue_.value_or(""), std::to_string(venda));
    }

    void cashback_data() {
        // cliente is 1 for the consumer, 3 for a member and 4 for a non-member. serie 4 is the
        // budget series, per its row name. segue says whether the wizard receives the sale.
        QTest::addColumn<int>("cliente");
        QTest::addColumn<int>("serie");
        QTest::addColumn<bool>("sim");
        QTest::addColumn<QString>("pergunta");  // empty: none
        QTest::addColumn<bool>("segue");
        const QString fora =
            "Esta Venda gera cashback de: 3,50\r Porem Cliente não participa do programa de "
            "CashBack, Cadastrar Cliente? ";
        const QString consumidor =
            "Esta Venda gera cashback de: 3,50\r Porem não tem cliente definido, definir "
            "cliente ? ";
        // A budget is never asked about cashback, even with customer 4 outside the programme.
        QTest::addRow("orçamento não pergunta") << 4 << 4 << true << QString() << true;
        QTest::addRow("cliente já participa") << 3 << 3 << true << QString() << true;
        QTest::addRow("cliente fora do programa, sim") << 4 << 3 << true << fora << true;
        QTest::addRow("cliente fora do programa, não") << 4 << 3 << false << fora << true;
        // Only the consumer answering yes stops the closing, so a customer can be defined; every
        // other row reaches the wizard.
        QTest::addRow("consumidor, sim") << 1 << 3 << true << consumidor << false;
        QTest::addRow("consumidor, não") << 1 << 3 << false << consumidor << true;
    }
    void cashback() {
        QFETCH(int, cliente);
        QFETCH(int, serie);
        QFETCH(bool, sim);
        QFETCH(QString, pergunta);
        QFETCH(bool, segue);
        Tform_venda& j = *janela_;
        const int64_t venda = vendaComItem(j);
        // With one item, 3,50 of cashback is the amount both questions quote.
        loja::sql("update venda_itens set vl_cashback = 3.5 where hibrido_venda_id = ?", {venda});
        alterarVenda(j, venda,
                     "cliente_id = " + std::to_string(cliente) + ", serie_id = " + std::to_string(serie));
        if (!pergunta.isEmpty()) (*dialogs_)->answer(sim);
        QTest::keyClick(&j, Qt::Key_F6);

        std::vector<std::string> esperado;
        if (!pergunta.isEmpty()) esperado.push_back(pergunta.toStdString());
        QCOMPARE((*dialogs_)->texts(), esperado);
        QCOMPARE(entregue_.has_value(), segue);
        // Enrolment happens only for the non-member on a sales series who answers yes; the
        // consumer's yes only stops the closing.
        const bool inscreve = cliente == 4 && serie == 3 && sim;
        const auto put = test::withPathStarting(backoffice_->requests(), "/relationship/person", "PUT");
        QCOMPARE(put.size(), std::size_t(inscreve ? 1 : 0));
        if (inscreve) {
            QCOMPARE(put[0].path, std::string("/relationship/person/4/cashback"));
            QCOMPARE(loja::valor("select programa_cashback from pessoas where id = 4"), std::string("true"));
        }
    }

    // The raffle is running at the pinned instant, and the 27,90 sale is above its minimum
    // purchase of 10. Yes stops the closing, and no goes on.
    void sorteioDoConsumidor() {
        loja::sql(
            "insert into sorteio (id, descricao, status, datainicio, datasorteio, compra_minima, empresa_id) "
            "values (10, 'NATAL', 'vigente', '2026-12-01', '2026-12-14', 10, 1)");
        for (bool sim : {true, false}) {
            Tform_venda& j = *janela_;
            const int64_t venda = vendaComItem(j);
            (*dialogs_)->clear();
            (*dialogs_)->answer(sim);
            QTest::keyClick(&j, Qt::Key_F6);
            if (sim) {
                QCOMPARE((*dialogs_)->texts(), std::vector<std::string>{kSorteio});
                QVERIFY(!entregue_);
            } else {
                QCOMPARE((*dialogs_)->texts(), std::vector<std::string>{kSorteio});
                QCOMPARE(entregue_.value_or(""), std::to_string(venda));
            }
            j.ac_novaAba->trigger();
        }
        // A customer is not asked.
        Tform_venda& j = *janela_;
        const int64_t venda = vendaComItem(j);
        alterarVenda(j, venda, "cliente_id = 3");
        (*dialogs_)->clear();
        // The "no" round filled entregue_, so it is cleared before checking the round with a
        // customer.
        entregue_.reset();
        QTest::keyClick(&j, Qt::Key_F6);
        QVERIFY((*dialogs_)->texts().empty());
        QCOMPARE(entregue_.value_or(""), std::to_string(venda));
    }

    // The pre-sale row expects 3 but only 1 was typed, and pre-sale checking is on for the
    // terminal. The approval seam stands in for the supervisor window: it records the details and
    // answers with aprovar.
    void divergenciaDaPreVenda() {
        Tform_venda& j = *janela_;
        const int64_t venda = vendaComItem(j);
        loja::sql("update venda_itens set pre_venda = 'true', esperado = 3 where hibrido_venda_id = ?",
                  {venda});
        parametros("update quv_pdv set conferencia_pre_venda = 'true'");
        alterarVenda(j, venda, "pre_venda_id = 5");
        std::vector<std::string> detalhes;
        bool aprovar = false;
        startup::seams::approvalWindow.fill([&](startup::tLiberacao& l) {
            QCOMPARE(int(l.Tipo), int(startup::tLiberacao::DivergenciaPreVenda));
            QCOMPARE(l.Referente, std::to_string(venda));
            detalhes = l.Detalhes;
            l.Autorizado = aprovar;
        });

        // Refused: the sale stays open without another box.
        QTest::keyClick(&j, Qt::Key_F6);
        QVERIFY((*dialogs_)->texts().empty());
        QVERIFY(!entregue_);
        // The last five lines of the details name the item and both quantities. The refusal shows
        // no box of its own.
        QCOMPARE(std::vector<std::string>(detalhes.end() - 5, detalhes.end()),
                 (std::vector<std::string>{"Tipo: Divergencia Pré-venda", "",
                                           "Itens: ARROZ BRANCO TIPO 1 5KG AURORA", "Esperado: 3",
                                           "Registrado: 1"}));

        // The same F6 with approval granted now reaches the wizard.
        aprovar = true;
        QTest::keyClick(&j, Qt::Key_F6);
        QVERIFY((*dialogs_)->texts().empty());
        QCOMPARE(entregue_.value_or(""), std::to_string(venda));

        // Every row validated: no supervisor.
        detalhes.clear();
        // Once expected matches typed quantity on every row, the approval window is not opened at
        // all, so detalhes stays empty.
        loja::sql("update venda_itens set esperado = quantidade where hibrido_venda_id = ?", {venda});
        j.CarregarVendaAtual();
        QTest::keyClick(&j, Qt::Key_F6);
        QVERIFY(detalhes.empty());
    }

    void terminalDePreVenda() {
        // A pre-sale terminal that is barred from selling and requires a seller. Exchange mode
        // makes the item -27,90.
        parametros("update quv_pdv set modelo_pre_venda = 'padrao', permitir_vendas = 'false'");
        parametros("update parametros_venda set informar_vendedor = 'true'");
        Tform_venda& j = *janela_;
        QTest::keyClick(&j, Qt::Key_T, Qt::ControlModifier);
        const int64_t venda = vendaComItem(j);
        economiaDoClube(j, venda);
        QTest::keyClick(&j, Qt::Key_F6);
        // The seller check comes first even though the total is negative.
        QCOMPARE((*dialogs_)->texts(), std::vector<std::string>{"Vendedor não informado"});

        alterarVenda(j, venda, "vendedor_id = 5");
        (*dialogs_)->clear();
        QTest::keyClick(&j, Qt::Key_F6);
        // Here the negative message carries the amount, -27,90.
        QCOMPARE((*dialogs_)->texts(),
                 std::vector<std::string>{"Valor da Operação não pode ser negativo (-27,90)"});

        // Neither the permission to sell nor the club is checked here.
        loja::sql("delete from venda_itens where hibrido_venda_id = ?", {venda});
        // With the rows replaced by a positive item and a club saving, no box appears, even though
        // the terminal is barred from selling.
        digitar(j, "1");
        economiaDoClube(j, venda);
        (*dialogs_)->clear();
        QTest::keyClick(&j, Qt::Key_F6);
        QCOMPARE((*dialogs_)->texts(), std::vector<std::string>{});
        // The pre-sale closing, not the wizard, receives the sale.
        QCOMPARE(preVenda_.value_or(""), std::to_string(venda));
        QVERIFY(!entregue_);
    }

    // The wizard gets the sale's key and the window's four totals; a finished sale leaves the tabs.
    void totaisParaOFechamento() {
        Tform_venda& j = *janela_;
        // The setup gives product 2 twice, promotional, with a discount of 1,50 and 3 taken off
        // its product value. This must make all three parts of the gross total non-zero.
        const int64_t venda = vendaComItem(j);
        digitar(j, "2*2");
        loja::sql(
            "update venda_itens set promocional = 'true', vl_desconto = 1.5, vl_produtos = vl_produtos - 3 "
            "where hibrido_venda_id = ? and produto_id = 2",
            {venda});
        j.CarregarVendaAtual();
        const sale::TotaisVenda t = j.Totais;
        QVERIFY(t.TotalDescontavel > 0 && t.TotalPromocional > 0 && t.DescontoItens > 0);
        // The window's gross total is the sum of the discountable part, the promotional part and
        // the item discounts.
        QCOMPARE(t.TotalBruto, t.TotalDescontavel + t.TotalPromocional + t.DescontoItens);

        // This callback marks the sale saved and returns true, as a finished wizard would, so the
        // window drops the tab.
        j.acoes.fechamento = [&](const std::string& id, const sale::TotaisFechamento& totais) {
            entregue_ = id;
            totais_ = totais;
            loja::sql("update vendas set status = 'salva' where hibrido_id = ?", {venda});
            return true;
        };
        QTest::keyClick(&j, Qt::Key_F6);
        QCOMPARE(entregue_.value_or(""), std::to_string(venda));
        // Each total reaches the wizard as the window's value passed through sale::dinheiro.
        QCOMPARE(totais_.TotalBruto, sale::dinheiro(t.TotalBruto));
        QCOMPARE(totais_.TotalDescontavel, sale::dinheiro(t.TotalDescontavel));
        QCOMPARE(totais_.TotalPromocional, sale::dinheiro(t.TotalPromocional));
        QCOMPARE(totais_.DescontoItens, sale::dinheiro(t.DescontoItens));
        // The sale's tab was the only one, so none remains after it is finished.
        QCOMPARE(j.TabControl1->count(), 0);
        QVERIFY((*dialogs_)->texts().empty());
    }

    // The counter layout: the delivery choice, rows without a price, and a zero total refused even
    // with rows (its check looks at the checkout grid, empty in this layout); Button2 closes too.
    void balcao() {
        // The layout is set before a window is built, so the fixture's window is dropped and a
        // local one is made.
        janela_.reset();
        parametros(
            "update quv_pdv set layout = 'balcao', active_checkout = 'false', gerar_controle_entrega = "
            "'true'");
        // A draft on terminal 7 is written directly, and the new window opens it as its current
        // sale, as the check below asserts.
        loja::sql(
            "insert into vendas (status, empresa_id, pdv_id, operador_id, cliente_id, tabela_id, "
            "armazenamento_id, "
            "serie_id, data_emissao, entrada_saida) values ('rascunho', 1, 7, 1, 1, 1, 1, 3, '2026-12-14 "
            "09:00:00', "
            "'S')");
        const int64_t venda = std::stoll(loja::valor("select max(hibrido_id) from vendas"));
        // Adds a draft row priced the same everywhere, with vl_produtos = quantidade * valor; for
        // example, -1 at 27,90 gives -27,90.
        const auto item = [venda](int64_t produto, double quantidade, double valor) {
            loja::sql(
                "insert into venda_itens (hibrido_venda_id, produto_id, descricao, quantidade, valor, "
                "valor_unitario, valor_final, vl_produtos, promocional, status, pdv_id, armazenamento_id) "
                "values (?, ?, 'ITEM', ?, ?, ?, ?, ?, 'false', 'rascunho', 7, 1)",
                {venda, produto, quantidade, valor, valor, valor, quantidade * valor});
        };
        item(1, 1, 27.9);
        // Product 2 at 0 triggers the missing-price refusal once the delivery type is set.
        item(2, 1, 0);
        Tform_venda j;
        j.acoes.fechamento = janela_fechamento();
        j.show();
        QVERIFY(!j.pnlBalcao->isHidden());
        QCOMPARE(j.VendaAtual(), venda);
        // With delivery control on, the combo is shown and starts with no choice, so the first
        // closing stops on the delivery type.
        QCOMPARE(j.cb_entrega->currentIndex(), -1);
        QVERIFY(!j.cb_entrega->isHidden());

        const auto fechar = [&](const char* mensagem) {
            (*dialogs_)->clear();
            j.Button2->click();
            QCOMPARE((*dialogs_)->texts(), std::vector<std::string>{mensagem});
        };
        fechar("Tipo de Entrega Não informado");
        // Setting entrega to false selects entry 1 in the combo after the reload.
        alterarVenda(j, venda, "entrega = 'false'");
        QCOMPARE(j.cb_entrega->currentIndex(), 1);
        fechar("A Produtos sem preço ");

        // The delivery combo hidden, the terminal asking for the delivery type.
        loja::sql("delete from venda_itens where produto_id = 2");
        // The combo is now hidden, and the terminal's own setting asks for the delivery type with
        // a differently worded message.
        parametros("update quv_pdv set gerar_controle_entrega = 'false', requisitar_tipo_entrega = 'true'");
        alterarVenda(j, venda, "entrega = null");
        QVERIFY(j.cb_entrega->isHidden());
        fechar("Tipo de Entrega Não informada");

        parametros("update quv_pdv set requisitar_tipo_entrega = 'false'");
        // A -1 row cancels the 27,90 one, so there are two rows and a total of 0.
        item(1, -1, 27.9);
        j.CarregarVendaAtual();
        QCOMPARE(j.qbalcaoitens->rowCount(), 2);
        fechar("Sem valor para finalizar venda");

        // Without the negative row, Button2 closes with no box and hands the sale to the recorder.
        loja::sql("delete from venda_itens where quantidade < 0");
        j.CarregarVendaAtual();
        (*dialogs_)->clear();
        j.Button2->click();
        QVERIFY((*dialogs_)->texts().empty());
        QCOMPARE(entregue_.value_or(""), std::to_string(venda));
    }

    // The real wizard opens modally with the sale's key and the window's totals in its calculator;
    // leaving it unfinished keeps the draft.
    void assistenteAbertoComOsTotais() {
        Tform_venda& j = *janela_;
        // Emptying acoes leaves the window to open the real wizard, which onNextModal inspects and
        // then rejects.
        j.acoes = {};
        const int64_t venda = vendaComItem(j);
        std::string id;
        double bruto = -1, descontavel = -1, promocional = -1, descontoItens = -1;
        test::onNextModal<sale::Tf_fechamento>([&](sale::Tf_fechamento& w) {
            id = w.VendaId;
            bruto = w.Calculo.TotalBruto();
            descontavel = w.Calculo.TotalDescontavel();
            promocional = w.Calculo.TotalPromocional();
            descontoItens = w.Calculo.DescontoItens();
            w.reject();
        });
        QTest::keyClick(&j, Qt::Key_F6);
        QCOMPARE(id, std::to_string(venda));
        // The single 27,90 item is all discountable, with nothing promotional and no item
        // discount.
        QCOMPARE(bruto, 27.9);
        QCOMPARE(descontavel, 27.9);
        QCOMPARE(promocional, 0.0);
        QCOMPARE(descontoItens, 0.0);
        // The rejected wizard leaves the same draft current.
        QCOMPARE(j.VendaAtual(), venda);
    }

    // A voucher's look-up at step 2 ends with the methods list focused, whatever its outcome (a
    // box, a declined question, a refusal that ends the action): the arrows move in the list, the
    // voucher's entry still selected when its code stays, entry 0 when it was cleared. By keys:
    // the entry chosen in the list, Enter to the code, the code typed, Enter looks it up.
    void valeRecusadoDeixaAsSetasNaLista() {
        Tform_venda& j = *janela_;
        j.acoes = {};
        vendaComItem(j);
        // Cases run in order against the same wizard, so the 5001 entries build on each other:
        // declined, then registered, then refused as already entered.
        struct Caso {
            int entrada;  // 4 credit voucher, 7 gift voucher
            const char* codigo;
            std::optional<bool> resposta;  // to "Registrar Vale"
            const char* texto;             // the last box's text (its start)
            int linha;                     // the list's entry then
        };
        // Entry 4 is the credit voucher and entry 7 the gift voucher. linha is 0 where the case
        // expects the code to be cleared and stays on the entry otherwise.
        const Caso casos[] = {
            {4, "", {}, "Numero do vale não informado", 4},
            {4, "999", {}, "Vale Invalido: ", 0},
            {4, "5002", {}, "Vale Credito BLOQUEADO", 4},
            {4, "5003", {}, "Vale Credito Ja UTILIZADO", 4},
            {4, "5005", true, "Vale crédito com saldo zero ", 4},
            {4, "5001", false, "Registrar Vale", 0},
            {4, "5001", true, "Registrar Vale", 0},  // registered
            {4, "5001", {}, "Vale Ja Lançado", 4},
            {7, "7000000000028", {}, "Vale Presente BLOQUEADO", 7},
            {7, "7000000000011", {}, "Vale presente sem saldo !!!", 7},
            {7, "123", {}, "Vale Presente Invalido", 0},
        };
        const auto foco = [] { return QApplication::focusWidget(); };
        QString linhas;
        test::naJanela<sale::Tf_fechamento>([&](sale::Tf_fechamento& w) {
            QTest::keyClick(&w, Qt::Key_F6);
            QCOMPARE(w.PageControl1->currentIndex(), 1);
            sale::TframePagamento& f = *w.FramePagamento;
            for (const Caso& c : casos) {
                const QString caso = QString("%1 %2").arg(c.entrada).arg(c.codigo);
                (*dialogs_)->clear();
                // A scripted answer is given only when the case expects the register question.
                if (c.resposta) (*dialogs_)->answer(*c.resposta);
                QVERIFY2(foco() == f.ListBox1, qPrintable(caso));
                // Home, then entrada presses of Down, selects the entry; Enter moves to the code,
                // and Ctrl+A with Delete clears any code left by the previous case.
                QTest::keyClick(foco(), Qt::Key_Home);
                for (int i = 0; i < c.entrada; ++i)
                    QTest::keyClick(foco(), Qt::Key_Down);
                QTest::keyClick(foco(), Qt::Key_Return);
                QTest::keyClick(foco(), Qt::Key_A, Qt::ControlModifier);
                QTest::keyClick(foco(), Qt::Key_Delete);
                QTest::keyClicks(foco(), c.codigo);
                QTest::keyClick(foco(), Qt::Key_Return);
                QVERIFY2(!(*dialogs_)->texts().empty(), qPrintable(caso));
                QVERIFY2(QString::fromStdString((*dialogs_)->texts().back())
                             .startsWith(QString::fromUtf8(c.texto)),
                         qPrintable(caso));
                // After a box closes, activation comes back to the wizard later, so this waits
                // before checking focus.
                QTRY_VERIFY2(w.isActiveWindow(), qPrintable(caso));
                QVERIFY2(foco() == f.ListBox1, qPrintable(caso));
                QCOMPARE(f.ListBox1->currentRow(), c.linha);
                // Down then Up proves the arrows move in the list. This needs an entry after
                // linha, which holds for rows 0, 4 and 7.
                QTest::keyClick(foco(), Qt::Key_Down);
                QCOMPARE(f.ListBox1->currentRow(), c.linha + 1);
                QTest::keyClick(foco(), Qt::Key_Up);
                QCOMPARE(f.ListBox1->currentRow(), c.linha);
            }
            // Only the registered voucher, 5001, ends up as a row of values.
            linhas = QString::number(f.gridValores->rowCount()) + " " + f.gridValores->item(0, 0)->text();
        });
        QTest::keyClick(&j, Qt::Key_F6);
        QCOMPARE(linhas, QString("1 Vale Credito 5001"));
    }

    // An imported pre-sale of 28,85 less 2,00 with a surcharge of 1,10 and a delivery fee of 7,90
    // (its rows carry them by unit): step 1 counts only the items as promotional, step 3 shows the
    // surcharge and the fee where it shows this sale's, and the figures add up to 35,85; the
    // pre-sale's discount reaches the wizard with the window's totals.
    void preVendaComAcrescimoEEntregaNosResumos() {
        // Rows per unit: ARROZ has 1,39 discount, 0,76 surcharge and 5,48 fee. CREAM CRACKER,
        // times 3, has about 0,61, 0,34 and 2,42. Discount is 1,39 + 0,61 = 2,00, surcharge 0,76 +
        // 0,34 = 1,10, fee 5,48 + 2,42 = 7,90. Gross is 20 + 3 × 2,95 = 28,85, and 28,85 - 2,00 +
        // 1,10 + 7,90 = 35,85.
        parametros("update quv_pdv set active_checkout = 'false'");
        Tform_venda& j = *janela_;
        j.acoes = {};
        j.ac_novaAba->trigger();
        const int64_t venda = j.VendaAtual();
        loja::sql(
            "insert into venda_itens (hibrido_venda_id, produto_id, descricao, status, pre_venda, "
            "promocional, "
            "quantidade, esperado, valor, valor_unitario, valor_final, vl_desconto, vl_produtos, "
            "vl_outras_despesas, vl_frete) values "
            "(?, 1, 'ARROZ', 'rascunho', 'true', 'false', 1, 1, 20, 20, 18.61, 1.39, 18.61, 0.76, 5.48), "
            "(?, 20, 'CREAM CRACKER', 'rascunho', 'true', 'false', 3, 3, 2.95, 2.95, 2.7466667, 0.2033333, "
            "8.24, 0.1133333, 0.8066667)",
            {venda, venda});
        alterarVenda(j, venda, "pre_venda_id = 5");
        // The window's subtotal already includes the surcharge and fee, the same 35,85.
        QCOMPARE(j.lblSubTotal->text(), QString("R$ 35,85"));

        QStringList passo1, passo3;
        double descontoPreVenda = -1;
        test::onNextModal<sale::Tf_fechamento>([&](sale::Tf_fechamento& w) {
            w.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&w));
            passo1 << w.lTotalGeral->text() << w.lPromocao->text() << w.lblValorOperacao->text()
                   << w.lTotalPagar->text();
            descontoPreVenda = w.Calculo.DescontoPreVenda();
            // F6 inside the wizard advances it to the step whose summary labels are read next.
            QTest::keyClick(&w, Qt::Key_F6);
            passo3 << w.lTotal->text() << w.lDesconto->text() << w.lAcrescimo->text() << w.lEntrega->text()
                   << w.lTotalVenda->text();
            w.reject();
        });
        QTest::keyClick(&j, Qt::Key_F6);
        // The items' net value, 18,61 + 8,24 = 26,85, is what step 1 shows as promotional.
        QCOMPARE(passo1, (QStringList{"R$ 0,00", "R$ 26,85", "R$ 35,85", "R$ 35,85"}));
        QCOMPARE(passo3, (QStringList{"R$ 28,85", "R$ 2,00", "R$ 1,10", "R$ 7,90", "R$ 35,85"}));
        QCOMPARE(descontoPreVenda, 2.0);
    }

  private:
    std::function<bool(const std::string&, const sale::TotaisFechamento&)> janela_fechamento() {
        return [this](const std::string& venda, const sale::TotaisFechamento& totais) {
            entregue_ = venda;
            totais_ = totais;
            return false;
        };
    }

    // Rebuilt in each init, and dropped early by balcao, which needs a window built after its
    // layout change.
    std::unique_ptr<Tform_venda> janela_;
    // Key handed to the closing wizard, as its decimal text; empty when no closing went through.
    std::optional<std::string> entregue_;
    // Key handed to the pre-sale closing instead of the wizard.
    std::optional<std::string> preVenda_;
    sale::TotaisFechamento totais_;
};

// QTEST_MAIN creates the application the widgets need and runs every private slot as a test,
// calling init and cleanup around each one.
QTEST_MAIN(FechamentoJanelaTest)
#include "fechamento_janela_test.moc"
