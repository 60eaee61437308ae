// The sales dashboard against the sample back office, headless: the three gauges and their labels,
// the documents with their footer and the reprint cell, both segment pages with their pie series,
// count panels and customer lists, and the customer history opened from a list. A picture of each
// page is saved under the test's temporary folder.
#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QPieSeries>
#include <QPieSlice>
#include <QtTest>

#include "accounts/ui/f_historico.h"
#include "accounts/ui/fmMinhasVendas.h"
#include "app/ui/frmPrincipal.h"
#include "platform/format/shop_clock.h"
#include "sale/ui/frame_cliente_localiza.h"
#include "sale/ui/terminal_venda.h"
#include "startup/session/tobrik_pdv_sessao.h"
#include "startup/terminal_da_sessao.h"
#include "support/backoffice/client_conf.h"
#include "support/backoffice/recorded_requests.h"
#include "support/modal.h"
#include "support/relogio.h"

using namespace pdv;
using accounts::TfmMinhasVendas;

namespace {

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
    }
    ~Ambiente() { backoffice.stop(); }
};

QStringList fatias(const QPieSeries* s) {
    QStringList out;
    for (const QPieSlice* f : s->slices())
        out << f->label() + "=" + QString::number(f->value(), 'f', 2);
    return out;
}

void salvar(QWidget& w, const std::filesystem::path& pasta, const char* nome) {
    QCoreApplication::processEvents();
    const QString arquivo = QString::fromStdString((pasta / nome).string());
    QVERIFY(w.grab().save(arquivo));
    QVERIFY(QImage(arquivo).width() > 100);
}

}  // namespace

class MinhasVendasJanelaTest : public QObject {
    Q_OBJECT

  private slots:
    void cleanup() { startup::seams::printModelChooser.clear(); }

    void paineisGraficosEReimpressao() {
        Ambiente a;
        TfmMinhasVendas w;
        w.resize(1100, 700);
        // The documents of the last 30 days are asked once the window shows.
        w.edDataInicial->setDate(pdv::platform::format::shopToday().addDays(-30));
        w.show();
        QCOMPARE(w.windowTitle(), QString("Varnel Sistemas  :: Minhas Vendas"));
        QCOMPARE(w.paginas->currentWidget(), w.vendas.pagina);
        // The window paints first, then asks for its figures.
        QTRY_COMPARE(w.gaugeDia->valor(), 100);
        QCOMPARE(w.clientes.cbSegmento->itemText(0), QString("Todos"));
        QCOMPARE(w.clientes.cbSegmento->count(), 4);
        QVERIFY(w.vendas.rbAtendidos->isChecked());
        QVERIFY(!w.vendas.rgTipoCliente->isEnabled());
        QCOMPARE(w.vendas.edDe->date().day(), 1);

        // "Minhas Vendas": the day's goal surpassed fills its gauge; the month and the quotes.
        w.paginas->setCurrentWidget(w.tsMinhasVendas);
        QCOMPARE(w.gaugeDia->valor(), 100);
        QCOMPARE(w.gaugeMes->valor(), 42);
        QCOMPARE(w.gaugeOrcamentos->valor(), 37);
        QCOMPARE(w.lblMetaDia->text(), QString("Meta: R$ 1.000,00"));
        QCOMPARE(w.lblRealizadoMes->text(), QString("Realizado:R$ 8.450,50"));
        QCOMPARE(w.lblGerados->text(), QString("(8)  R$ 4.210,90"));
        QCOMPARE(w.lblGanhos->text(), QString("(3)  R$ 1.320,40"));
        QCOMPARE(w.RxDBGrid1->model()->rowCount(), 8);
        QVERIFY(w.lblRodapeDocumentos->text().contains("Total: R$ 534,59"));
        salvar(w, a.terminal.home.root(), "minhas_vendas.png");

        // A click on a cell other than "print" does nothing; on "print" the chooser decides.
        const int print = w.listas.documentos.fieldIndex("print");
        int escolhas = 0;
        startup::seams::printModelChooser.fill([&] {
            ++escolhas;
            return std::pair<int, bool>{0, false};
        });
        a.backoffice.clearRequests();
        QTest::mouseClick(w.RxDBGrid1->viewport(), Qt::LeftButton, {},
                          w.RxDBGrid1->visualRect(w.RxDBGrid1->model()->index(0, 4)).center());
        QCOMPARE(escolhas, 0);
        a.terminal.dialogs->answer(false);
        w.RxDBGrid1->setFocus();
        w.RxDBGrid1->setCurrentIndex(w.RxDBGrid1->model()->index(0, print));
        QTest::keyClick(w.RxDBGrid1, Qt::Key_Return);
        QCOMPARE(escolhas, 1);
        QCOMPARE(test::withPathStarting(a.backoffice.requests(), "/sales/order/71001/pdf").size(),
                 std::size_t(1));
        QVERIFY(a.terminal.home.read("impressora.txt").find("1587") != std::string::npos);

        // Both segment pages over the last 30 days: counted customers, then their purchases.
        for (accounts::PaginaSegmento* p : {&w.clientes, &w.vendas})
            p->edDe->setDate(pdv::platform::format::shopToday().addDays(-30));
        w.paginas->setCurrentWidget(w.clientes.pagina);
        w.clientes.btBuscar->click();
        QCOMPARE(fatias(w.clientes.serie),
                 (QStringList{"VAREJO=2.00", "ATACADO=1.00", "NÃO INFORMADO=1.00"}));
        QCOMPARE(w.clientes.grafico->title(), QString("Clientes Por Segmentos"));
        QCOMPARE(w.clientes.pnlQuantidade->text(), QString("4 Cliente(s)"));
        QCOMPARE(w.clientes.grade->model()->rowCount(), 4);
        salvar(w, a.terminal.home.root(), "clientes_por_segmento.png");

        w.paginas->setCurrentWidget(w.vendas.pagina);
        w.vendas.btBuscar->click();
        QCOMPARE(fatias(w.vendas.serie),
                 (QStringList{"VAREJO=400.35", "ATACADO=61.93", "NÃO INFORMADO=250.00"}));
        QCOMPARE(w.vendas.pnlQuantidade->text(), QString("4 Cliente(s) - R$: 712,28"));
        for (const QPieSlice* f : w.vendas.serie->slices())
            QVERIFY(!f->isLabelVisible());
        QCOMPARE(w.vendas.grafico->legend()->alignment(), Qt::AlignTop);
        salvar(w, a.terminal.home.root(), "vendas_por_segmento.png");

        // One segment: only its customers.
        w.vendas.cbSegmento->setCurrentIndex(w.vendas.cbSegmento->findText("ATACADO"));
        w.vendas.btBuscar->click();
        QCOMPARE(fatias(w.vendas.serie), QStringList{"ATACADO=61.93"});
        QCOMPARE(w.vendas.grade->model()->rowCount(), 1);

        // "Historico Cliente" on the current customer opens the history.
        QString historico;
        test::onNextModal<accounts::Tf_historico>([&](accounts::Tf_historico& h) {
            historico = h.framePessoaGet1->EditID->text();
            QTest::keyClick(&h, Qt::Key_Escape);
        });
        w.MenuItem1->trigger();
        QCOMPARE(historico, QString("3"));
        QVERIFY(a.terminal.textos() == std::vector<std::string>{"Reemprimir venda?"});
    }

    // An empty period: an empty chart and list, and the panel says so; "Historico Cliente" on the
    // empty list opens nothing.
    void periodoVazio() {
        Ambiente a;
        TfmMinhasVendas w;
        w.show();
        QTRY_COMPARE(w.vendas.cbSegmento->count(), 4);
        for (accounts::PaginaSegmento* p : {&w.clientes, &w.vendas}) {
            p->edDe->setDate(pdv::platform::format::shopToday().addDays(1));
            p->edAte->setDate(pdv::platform::format::shopToday().addDays(2));
        }
        w.paginas->setCurrentWidget(w.clientes.pagina);
        w.clientes.btBuscar->click();
        QCOMPARE(w.clientes.serie->count(), 0);
        QCOMPARE(w.clientes.pnlQuantidade->text(), QString("0 Cliente(s)"));
        w.MenuItem1->trigger();
        QVERIFY(QApplication::activeModalWidget() == nullptr || QApplication::activeModalWidget() == &w);
        QVERIFY(a.terminal.textos().empty());
    }

    // The main window's "Inf.Vendas" opens the dashboard.
    void aberturaPelaJanelaPrincipal() {
        Ambiente a;
        app::TfrmPrincipal principal;
        QCOMPARE(principal.SpeedButton1->defaultAction(), principal.acMinhasVendas);
        bool aberta = false;
        test::onNextModal<TfmMinhasVendas>([&](TfmMinhasVendas& d) {
            aberta = true;
            QTest::keyClick(&d, Qt::Key_Escape);
        });
        principal.acMinhasVendas->trigger();
        QVERIFY(aberta);
    }
};

QTEST_MAIN(MinhasVendasJanelaTest)
#include "minhas_vendas_janela_test.moc"
