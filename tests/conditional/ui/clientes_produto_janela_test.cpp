// Who holds a product, as the price consultation opens it: the rows the back office lists for the
// terminal's company, the captions, a double click opening the customer's history, a failure said
// over an empty grid.
#include <QApplication>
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

class ClientesProdutoJanelaTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() {
        loja_ = std::make_unique<test::LojaEBackOffice>();
        backoffice_ = &loja_->backoffice;
    }
    void cleanupTestCase() { loja_.reset(); }

    void init() {
        terminal_ = std::make_unique<test::TerminalRegistrado>(*loja_);
        dialogs_ = &terminal_->dialogs;
        home_ = &terminal_->home;
        backoffice_->clearRequests();
        // The customer history the conditional windows open (filled at program start).
        sale::seams::customerHistory.fill(&accounts::Tf_historico::Executar);
    }
    void cleanup() {
        sale::seams::customerHistory.clear();
        terminal_.reset();
    }

    void mostraQuemTemEAbreOHistorico() {
        std::optional<int64_t> historico;
        test::onNextModal<TfrmViewClienteCondicional>([&](TfrmViewClienteCondicional& j) {
            QCOMPARE(j.windowTitle(), QString("Varnel Sistemas  :: Cliente Com Condicionais"));
            QCOMPARE(j.qItens.recordCount(), 1);
            QCOMPARE(j.qItens.cell(0, j.qItens.fieldIndex("id")).asInteger(), int64_t{501});
            QCOMPARE(j.qItens.cell(0, j.qItens.fieldIndex("n_cliente")).asString(),
                     std::string("Francisca Silva Costa"));
            QCOMPARE(j.qItens.cell(0, j.qItens.fieldIndex("pecas")).asFloat(), 2.0);
            QStringList titulos;
            for (int c = 0; c < j.DBGrid1->model()->columnCount(); ++c)
                if (!j.DBGrid1->isColumnHidden(c))
                    titulos << j.DBGrid1->model()->headerData(c, Qt::Horizontal).toString();
            QCOMPARE(titulos, (QStringList{"Data", "Condicional", "Cliente", "Vendedor", "Peças"}));
            test::onNextModal<accounts::Tf_historico>([&](accounts::Tf_historico& h) {
                historico = h.ClienteId();
                h.reject();
            });
            const QModelIndex celula = j.DBGrid1->model()->index(0, 2);
            emit j.DBGrid1->doubleClicked(celula);
            QCOMPARE(historico, std::optional<int64_t>(2));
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

    void falhaDitaEGradeVazia() {
        backoffice_->failNext(500, "indisponivel", 1, "/inventory/product/");
        test::onNextModal<TfrmViewClienteCondicional>([&](TfrmViewClienteCondicional& j) {
            QCOMPARE((*dialogs_)->texts().size(), std::size_t{1});
            QVERIFY(j.qItens.isEmpty());
            j.reject();
        });
        conditional::MostrarClientesProduto(1);
        QCOMPARE((*dialogs_)->texts().back(),
                 std::string("#003 Verifique sua conexão com internet: indisponivel"));
    }

  private:
    std::unique_ptr<test::LojaEBackOffice> loja_;
    test::SampleBackOffice* backoffice_ = nullptr;
    std::unique_ptr<test::TerminalRegistrado> terminal_;
    test::ScopedDialogs* dialogs_ = nullptr;
    test::TempHome* home_ = nullptr;
};

QTEST_MAIN(ClientesProdutoJanelaTest)
#include "clientes_produto_janela_test.moc"
