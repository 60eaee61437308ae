// The customer history window against the sample back office, headless: a customer's card and
// every page with its rows and totals, the company filter of the sales page, a sale reprinted on
// the receipt printer, the consumer's narrower history, actions on empty lists asking nothing,
// and the sale window's F8 opening the history of the draft's customer.
#include <QApplication>
#include <QStyledItemDelegate>
#include <QtTest>

#include "accounts/ui/f_historico.h"
#include "platform/format/shop_clock.h"
#include "platform/json/json.h"
#include "sale/draft/model_pessoa.h"
#include "sale/ui/form_venda.h"
#include "sale/ui/frame_cliente_localiza.h"
#include "sale/ui/terminal_venda.h"
#include "startup/session/tobrik_pdv_sessao.h"
#include "startup/terminal_da_sessao.h"
#include "startup/ui/base/Frame1.h"
#include "support/backoffice/client_conf.h"
#include "support/backoffice/recorded_requests.h"
#include "support/backoffice/upload_routes.h"
#include "support/modal.h"
#include "support/relogio.h"

using namespace pdv;
using accounts::Tf_historico;

namespace {

// A terminal of the sample shop whose back office is running, printing to a file.
struct Ambiente {
    // The shop clock for the window and the back office: 23:30 on 15 December 2026 (-03:00).
    test::RelogioFixo relogio{test::horaLoja(QDate(2026, 12, 15), QTime(23, 30))};
    test::TerminalVenda terminal;
    test::SampleBackOffice backoffice;
    Ambiente() {
        backoffice.start();
        terminal.home.write("conf.ini", test::clientConf(backoffice.baseUrl()));
        startup::TSessao& s = startup::Sessao();
        pdv::test::terminalDaSessao(backoffice.state().addTerminal(1, "Caixa 1").token);
        s.Config.set("porta", (terminal.home / "impressora.txt").string());
        s.Config.set("printDireto", false);
        s.Config.set("satMFE", false);
    }
    ~Ambiente() { backoffice.stop(); }

    std::vector<test::RecordedRequest> pedidos(const std::string& rota) const {
        return test::withPathStarting(backoffice.requests(), rota);
    }
    std::string impresso() const {
        return std::filesystem::exists(terminal.home / "impressora.txt")
                   ? terminal.home.read("impressora.txt")
                   : std::string();
    }
};

int linhas(QTableView* g) {
    return g->model()->rowCount();
}

// A key as the operator presses it: to the control that has the focus in the active window (the
// wait window of a load may have taken the activation in the headless platform).
void tecla(QWidget& janela, Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
    janela.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&janela));
    QWidget* foco = QApplication::focusWidget();
    QTest::keyClick(foco ? foco : &janela, k, m);
}

void mostrar(Tf_historico& w, QWidget* pagina) {
    w.pageHistorico->setCurrentWidget(pagina);
    QCoreApplication::processEvents();
}

}  // namespace

class HistoricoJanelaTest : public QObject {
    Q_OBJECT

  private slots:
    void cleanup() { sale::seams::customerHistory.clear(); }

    // Francisca's history page by page: the card, her sales of this company and of all of them,
    // the fiscal-only filter, a sale reprinted, and each other page with its totals; her returns
    // only, never another customer's.
    void clientePaginaAPaginaEReimpressao() {
        Ambiente a;
        Tf_historico w;
        w.framePessoaGet1->EditID->setText("2");
        w.show();
        QCOMPARE(w.windowTitle(), QString("Tobrik Sistemas :: Historico"));
        QCOMPARE(w.pageHistorico->currentWidget(), w.tsCadastro);
        // The window paints first, then loads the card.
        QTRY_COMPARE(w.edtRazao->text(), QString("Francisca Silva Costa"));
        QCOMPARE(w.edtLimite->text(), QString("1.500,00"));
        QCOMPARE(w.edtTipoPessoa->text(), QString("Fisica"));
        QCOMPARE(linhas(w.gridEnderecos), 1);
        QCOMPARE(w.edData->date(), pdv::platform::format::shopToday().addDays(-30));
        QCOMPARE(w.Frame1_1->CodigoEmpresa(), std::string("1"));
        QVERIFY(!w.Frame1_1->isEnabled());
        for (QWidget* p : {w.tsCondicionais, w.tsPendentes, w.tsQuitados, w.tsVales})
            QVERIFY(w.pageHistorico->isTabVisible(w.pageHistorico->indexOf(p)));

        // Sales of this terminal's company (the next page, by keyboard); then of every company.
        tecla(w, Qt::Key_PageDown, Qt::ControlModifier);
        QCOMPARE(w.pageHistorico->currentWidget(), w.tsVendas);
        QVERIFY(w.Frame1_1->isEnabled());
        QCOMPARE(linhas(w.gridVendas), 2);
        QCOMPARE(w.lblTotalVenda->text(), QString("Total Venda: R$ 129,11"));
        QVERIFY(!w.lblTotalVenda->isHidden());
        auto* datas = static_cast<QStyledItemDelegate*>(w.gridVendas->itemDelegateForColumn(1));
        QCOMPARE(datas->displayText(w.gridVendas->model()->index(0, 1).data(), QLocale()),
                 pdv::platform::format::shopToday().addDays(-2).toString("dd/MM/yyyy") + " 14:30");
        w.Frame1_1->selectCompany("-1");
        tecla(w, Qt::Key_F4);
        QCOMPARE(linhas(w.gridVendas), 3);
        QVERIFY(
            platform::json::parseObject(a.pedidos("/sales/order/historic").back().body).find("empresas") ==
            nullptr);
        w.ckDocumentoFiscais->setChecked(true);
        QCOMPARE(linhas(w.gridVendas), 1);
        QVERIFY(w.pnlEnviarSefaz->isHidden());
        w.ckDocumentoFiscais->setChecked(false);
        QCOMPARE(linhas(w.gridVendas), 3);

        // The DAV 1587 printed directly as the sale receipt.
        startup::Sessao().Config.set("printDireto", true);
        startup::Sessao().Config.set("printModelo", 0);
        w.gridVendas->setCurrentIndex(w.gridVendas->model()->index(0, 0));
        a.terminal.dialogs->answer(false);
        w.btImprimirVenda->click();
        QVERIFY(a.impresso().find("1587") != std::string::npos);
        QCOMPARE(a.terminal.textos(), std::vector<std::string>{"Reemprimir venda?"});

        // Leaving the sales page locks the company again.
        mostrar(w, w.tsCondicionais);
        QVERIFY(!w.Frame1_1->isEnabled());
        QCOMPARE(linhas(w.gridCondicionais), 2);
        QCOMPARE(w.lblPendente->text(), QString("Pendente: R$ 56,49"));
        QCOMPARE(w.lblVendido->text(), QString("Vendido: R$ 41,80"));

        mostrar(w, w.tsDevolucoes);
        QCOMPARE(linhas(w.gridDevolucoes), 1);
        QCOMPARE(w.lblTotalDevolucao->text(), QString("Total Devolução: R$ 37,80"));
        QCOMPARE(platform::json::parseObject(
                     a.pedidos("/api/v1/vendas/devolucao/listar").back().body)["cliente_id"],
                 platform::json::Value("2"));

        mostrar(w, w.tsPendentes);
        QCOMPARE(linhas(w.gridPendentes), 3);
        QCOMPARE(w.lblVencido->text(), QString("Vencido: R$ 31,44"));
        QCOMPARE(w.lblVencer->text(), QString("Vencer: R$ 61,05"));
        QCOMPARE(w.lblTotalPendente->text(), QString("Total: R$ 92,49"));

        mostrar(w, w.tsQuitados);
        QCOMPARE(linhas(w.gridQuitados), 2);
        QCOMPARE(w.lblTotalPago->text(), QString("Total Pago: R$ 30,45"));

        mostrar(w, w.tsOrcamentos);
        QCOMPARE(linhas(w.gridOrcamentos), 2);

        mostrar(w, w.tsVales);
        QCOMPARE(linhas(w.gridVales), 4);
        QCOMPARE(w.lblUtilizado->text(), QString("Utilizado: R$ 20,00"));
        QCOMPARE(w.lblDisponivel->text(), QString("Disponivel: R$ 37,80"));
        QCOMPARE(w.lblBloqueado->text(), QString("Bloqueado: R$ 12,50"));
        QCOMPARE(a.terminal.textos(), std::vector<std::string>{"Reemprimir venda?"});
        tecla(w, Qt::Key_Escape);
        QVERIFY(!w.isVisible());
    }

    // Sales the terminal sent near money's edge (a gift voucher of 99.999.999.999.999,00 among them)
    // are summed to the cent under the sales page: with Francisca's own 129,11 of this company,
    // 52,45 + 99.999.999.999.999,00 + 30,00 is 100.000.000.000.210,56.
    void totalVendaNaBeiraDoDinheiro() {
        Ambiente a;
        test::UploadStore& enviadas = test::uploadStore(a.backoffice.server());
        int64_t hibrido = 900;
        for (const char* total : {"52.45", "99999999999999.00", "30.00"}) {
            const std::string id = std::to_string(++hibrido);
            enviadas.store("CAIXA1", "venda",
                           R"({"venda":{"pdv_id":1,"hibrido_id":)" + id +
                               R"(,"cliente_id":2,"empresa_id":1,"documento":)" + id + R"(,"total_nota":)" +
                               total + R"(,"itens":[]}})");
        }
        Tf_historico w;
        w.framePessoaGet1->EditID->setText("2");
        w.show();
        QTRY_COMPARE(w.edtRazao->text(), QString("Francisca Silva Costa"));
        tecla(w, Qt::Key_PageDown, Qt::ControlModifier);
        QCOMPARE(w.pageHistorico->currentWidget(), w.tsVendas);
        QCOMPARE(linhas(w.gridVendas), 5);
        QCOMPARE(w.lblTotalVenda->text(), QString("Total Venda: R$ 100.000.000.000.210,56"));
    }

    // The consumer (customer 1): today as the start, only the pages that make sense for a walk-in
    // customer, no sales total. Every action on an empty list does nothing: no request, no box.
    void consumidorEAcoesEmListaVazia() {
        Ambiente a;
        Tf_historico w;
        w.framePessoaGet1->EditID->setText("1");
        w.show();
        QCOMPARE(w.edData->date(), pdv::platform::format::shopToday());
        QTRY_COMPARE(w.edtRazao->text(), QString("CONSUMIDOR FINAL"));
        for (QWidget* p : {w.tsCondicionais, w.tsPendentes, w.tsQuitados, w.tsVales})
            QVERIFY(!w.pageHistorico->isTabVisible(w.pageHistorico->indexOf(p)));
        for (QWidget* p : {w.tsCadastro, w.tsVendas, w.tsDevolucoes, w.tsOrcamentos})
            QVERIFY(w.pageHistorico->isTabVisible(w.pageHistorico->indexOf(p)));

        mostrar(w, w.tsVendas);
        QVERIFY(w.lblTotalVenda->isHidden());
        QCOMPARE(linhas(w.gridVendas), 1);
        QTest::keyClicks(w.edt_produto, "nada assim");
        tecla(w, Qt::Key_F4);
        QCOMPARE(linhas(w.gridVendas), 0);
        a.backoffice.clearRequests();
        for (QPushButton* b : {w.btImprimirVenda, w.btCopiarVenda, w.btCarne, w.btPromissoria,
                               w.btValePresente, w.btNfce, w.btEnviarSefaz})
            b->click();
        QVERIFY(a.backoffice.requests().empty());
        mostrar(w, w.tsOrcamentos);
        QCOMPARE(linhas(w.gridOrcamentos), 0);
        a.backoffice.clearRequests();
        for (QPushButton* b :
             {w.btImprimirOrcamento, w.btEditarOrcamento, w.btConverterOrcamento, w.btCopiarOrcamento})
            b->click();
        QVERIFY(a.backoffice.requests().empty());
        mostrar(w, w.tsDevolucoes);
        QCOMPARE(linhas(w.gridDevolucoes), 0);
        a.backoffice.clearRequests();
        w.btImprimirDevolucao->click();
        QVERIFY(a.backoffice.requests().empty());
        QVERIFY(a.terminal.textos().empty());
    }

    // F8 in the sale window opens the history of the draft's customer.
    void f8NaVendaAbreOHistoricoDoCliente() {
        Ambiente a;
        sale::seams::customerHistory.fill(&Tf_historico::Executar);
        const int64_t venda = a.terminal.novaVenda();
        a.terminal.sql("update vendas set cliente_id = 3 where hibrido_id = ?", {venda});
        sale::Tform_venda j;
        j.show();
        j.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&j));
        QString nome;
        QString id;
        test::onNextModal<Tf_historico>([&](Tf_historico& h) {
            id = h.framePessoaGet1->EditID->text();
            // The window loads the card once it has painted.
            test::whenReady([&h] { return !h.edtRazao->text().isEmpty(); },
                            [&] {
                                nome = h.edtRazao->text();
                                QTest::keyClick(&h, Qt::Key_Escape);
                            },
                            "the customer's card");
        });
        QTest::keyClick(&j, Qt::Key_F8);
        QCOMPARE(id, QString("3"));
        QCOMPARE(nome, QString("Rafael Lopes Lima"));
    }
};

QTEST_MAIN(HistoricoJanelaTest)
#include "historico_janela_test.moc"
