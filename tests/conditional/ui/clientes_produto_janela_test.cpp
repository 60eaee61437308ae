// Who holds a product, as the price consultation opens it: the rows the back office lists for the
// terminal's company, the captions, a double click opening the customer's history, a failure said
// over an empty grid.
#include <QApplication>
#include <QMenu>
#include <QtTest>

#include <memory>
#include <optional>

#include "accounts/ui/f_historico.h"
#include "conditional/ui/view_cliente_itens.h"
#include "sale/draft/model_pessoa.h"
#include "sale/ui/terminal_venda.h"
#include "startup/session/tobrik_pdv_sessao.h"
#include "support/backoffice/client_conf.h"
#include "support/backoffice/recorded_requests.h"
#include "support/modal.h"

using namespace pdv;
using conditional::TfrmViewClienteCondicional;

// QtTest fixture on the shop's window helpers. The shop opens once for the class and a terminal
// once per test. Each test sees only its own back-office requests, since init clears the recorded
// ones.
class ClientesProdutoJanelaTest : public QObject, test::JanelasNaLoja {
    Q_OBJECT

  private slots:
    void initTestCase() { abrirLoja(); }
    void cleanupTestCase() { fecharLoja(); }

    void init() {
        abrirTerminal();
        backoffice_->clearRequests();
        // The customer history the conditional windows open (filled at program start).
        sale::seams::customerHistory.fill(&accounts::Tf_historico::Executar);
    }
    void cleanup() {
        // Emptied so that no later test opens the history through this seam.
        sale::seams::customerHistory.clear();
        fecharTerminal();
    }

    // The handler runs while MostrarClientesProduto has the window open: it checks the contents,
    // then closes the window with Esc. The request checks run after the call returns.
    void mostraQuemTemEAbreOHistorico() {
        std::optional<int64_t> historico;
        test::onNextModal<TfrmViewClienteCondicional>([&](TfrmViewClienteCondicional& j) {
            QCOMPARE(j.windowTitle(), QString("Varnel Sistemas  :: Cliente Com Condicionais"));
            // The sample back office lists one holding of product 1 for the terminal's company.
            QCOMPARE(j.qItens.recordCount(), 1);
            QCOMPARE(j.qItens.cell(0, j.qItens.fieldIndex("id")).asInteger(), int64_t{501});
            QCOMPARE(j.qItens.cell(0, j.qItens.fieldIndex("n_cliente")).asString(),
                     std::string("Francisca Silva Costa"));
            QCOMPARE(j.qItens.cell(0, j.qItens.fieldIndex("pecas")).asFloat(), 2.0);
            QStringList titulos;
            // Only visible columns count toward the captions.
            for (int c = 0; c < j.DBGrid1->model()->columnCount(); ++c)
                if (!j.DBGrid1->isColumnHidden(c))
                    titulos << j.DBGrid1->model()->headerData(c, Qt::Horizontal).toString();
            QCOMPARE(titulos, (QStringList{"Data", "Condicional", "Cliente", "Vendedor", "Peças"}));
            // Registered before the double click so the history that click opens is caught; the
            // handler records the customer and closes it.
            test::onNextModal<accounts::Tf_historico>([&](accounts::Tf_historico& h) {
                historico = h.ClienteId();
                h.reject();
            });
            const QModelIndex celula = j.DBGrid1->model()->index(0, 2);
            // A double click on a cell of the first row opens the history of that row's customer,
            // 2.
            emit j.DBGrid1->doubleClicked(celula);
            QCOMPARE(historico, std::optional<int64_t>(2));
            // The history took the activation, so the window must be active again for the Esc to
            // reach it.
            j.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&j));
            QTest::keyClick(&j, Qt::Key_Escape);
        });
        conditional::MostrarClientesProduto(1);
        const auto pedidos =
            test::withPathStarting(backoffice_->requests(), "/inventory/product/1/conditional");
        QCOMPARE(pedidos.size(), std::size_t{1});
        QCOMPARE(pedidos[0].body, std::string("{\"empresa_id\":\"1\"}\r\n"));
        QVERIFY((*dialogs_)->texts().empty());
    }

    // The grid's tools on keys: the filter hides the row that does not hold its text and Esc shows
    // it again, the find lands on the row, the chooser hides a column and shows it back; a last
    // Esc closes the window.
    void ferramentasDaGrade() {
        test::onNextModal<TfrmViewClienteCondicional>([&](TfrmViewClienteCondicional& j) {
            j.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&j));
            QTableView* g = j.DBGrid1;
            g->setFocus();
            // Ctrl+Shift+F opens the filter, Ctrl+F the find and Ctrl+Shift+C the column chooser.
            // The typed text goes to whatever widget then has the focus.
            QTest::keyClick(g, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
            QTest::keyClicks(QApplication::focusWidget(), "nenhum cliente");
            QVERIFY(g->isRowHidden(0));
            // Esc in the filter clears it and brings the row back without closing the window, as
            // the isVisible check shows.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            QVERIFY(!g->isRowHidden(0));
            QVERIFY(j.isVisible());
            QTest::keyClick(g, Qt::Key_F, Qt::ControlModifier);
            QTest::keyClicks(QApplication::focusWidget(), "francisca");
            QCOMPARE(g->currentIndex().row(), 0);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            // Leaving the find with Esc returns the focus to the grid.
            QCOMPARE(QApplication::focusWidget(), g);
            QTest::keyClick(g, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
            QMenu* colunas = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            QVERIFY(colunas);
            QCOMPARE(colunas->actions().first()->text(), QString("Data"));
            // Return on the chooser's first action, Data, toggles column 0. QTRY waits in case the
            // change is applied later.
            QTest::keyClick(colunas, Qt::Key_Return);
            QTRY_VERIFY(g->isColumnHidden(0));
            QTest::keyClick(g, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
            colunas = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            QVERIFY(colunas);
            QTest::keyClick(colunas, Qt::Key_Return);
            QTRY_VERIFY(!g->isColumnHidden(0));
            // This last Esc closes the window and lets MostrarClientesProduto return.
            QTest::keyClick(g, Qt::Key_Escape);
        });
        conditional::MostrarClientesProduto(1);
    }

    void falhaDitaEGradeVazia() {
        // The next request under /inventory/product/ fails with a 500; the window still opens.
        backoffice_->failNext(500, "indisponivel", 1, "/inventory/product/");
        test::onNextModal<TfrmViewClienteCondicional>([&](TfrmViewClienteCondicional& j) {
            // By the time the window shows, the failure has been said once and the grid is empty.
            QCOMPARE((*dialogs_)->texts().size(), std::size_t{1});
            QVERIFY(j.qItens.isEmpty());
            j.reject();
        });
        conditional::MostrarClientesProduto(1);
        // The message adds the back office's error text after the code and the connection hint.
        QCOMPARE((*dialogs_)->texts().back(),
                 std::string("#003 Verifique sua conexão com internet: indisponivel"));
    }

  private:
};

QTEST_MAIN(ClientesProdutoJanelaTest)
#include "clientes_produto_janela_test.moc"
