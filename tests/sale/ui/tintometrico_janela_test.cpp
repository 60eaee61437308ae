// The tinting window against the sample back office, headless: the steps in their order with the
// choices they lock, the clear button, the price of one unit and what "&Confirmar" gives back;
// and the sale window's tinting button adding the tinted item to the current sale.
#include <QApplication>
#include <QtTest>

#include "platform/json/json.h"
#include "platform/ui/qt_dialogs.h"
#include "sale/ui/form_venda.h"
#include "sale/ui/frmTintometrico.h"
#include "startup/session/tobrik_pdv_sessao.h"
#include "startup/terminal_da_sessao.h"
#include "startup/ui/base/frmWait.h"
#include "support/backoffice/client_conf.h"
#include "support/backoffice/recorded_requests.h"
#include "support/modal.h"
#include "terminal_venda.h"

using namespace pdv;
using sale::TfrmTintometrico;

namespace {

constexpr const char* kRaiz = "/inventory/product/tintometric/";

// A terminal of the sample shop whose back office is running.
struct Ambiente {
    test::TerminalVenda terminal;
    test::SampleBackOffice backoffice;
    Ambiente() {
        backoffice.start();
        terminal.home.write("conf.ini", test::clientConf(backoffice.baseUrl()));
        pdv::test::terminalDaSessao(backoffice.state().addTerminal(1, "Caixa 1").token);
    }
    ~Ambiente() { backoffice.stop(); }

    std::string ultimoCorpo(const std::string& rota) {
        const auto feitos = test::withPathStarting(backoffice.requests(), kRaiz + rota);
        return feitos.empty() ? std::string() : feitos.back().body;
    }
};

// Colour, product and packaging as the operator takes them: the code and Enter, then the first
// product and the first packaging with the arrow key, and the price.
void corProdutoEPreco(TfrmTintometrico& w, const QString& cor) {
    QTest::keyClicks(w.edtCodigoCorUsuario, cor);
    QTest::keyClick(w.edtCodigoCorUsuario, Qt::Key_Return);
    QTest::keyClick(w.cbTipoBase, Qt::Key_Down);
    QTest::keyClick(w.cbEmbalagem, Qt::Key_Down);
    w.btBuscaPreco->click();
}

// A key to the control that has the focus, which must be the one named.
void tecla(const char* esperado, Qt::Key k) {
    // An operator's key comes through the event loop, after what is pending there.
    QCoreApplication::processEvents();
    QWidget* foco = QApplication::focusWidget();
    QVERIFY2(foco && foco->objectName() == esperado,
             qPrintable(QString("focus on %1, not %2").arg(foco ? foco->objectName() : "nothing", esperado)));
    QTest::keyClick(foco, k);
}

}  // namespace

class TintometricoJanelaTest : public QObject {
    Q_OBJECT

  private slots:
    void passoAPassoAtePrecoEConfirmacao() {
        Ambiente a;
        auto& dialogos = a.terminal.dialogs;
        TfrmTintometrico w;
        w.show();
        QCOMPARE(w.windowTitle(), QString("Varnel Sistemas  :: Tintometrico"));
        // Two systems: none is preselected; the later steps are closed.
        QTRY_COMPARE(w.cbTintoMetrico->count(), 2);
        QCOMPARE(w.cbTintoMetrico->currentIndex(), -1);
        for (QWidget* fechado :
             std::initializer_list<QWidget*>{w.cbColecao, w.btColecao, w.edtCodigoCorUsuario, w.cbTipoBase,
                                             w.cbEmbalagem, w.btBuscaPreco, w.btConfirma})
            QVERIFY2(!fechado->isEnabled(), qPrintable(fechado->objectName()));
        QCOMPARE(w.pnlPreco->text(), QString("R$ 0.00"));

        w.btTintometrico->click();
        QCOMPARE(a.terminal.ultimo(), std::string("Sistema Tintometrico não informado"));

        // System 1 preselects collection 5004 and the brand.
        w.cbTintoMetrico->setCurrentIndex(0);
        w.btTintometrico->click();
        QCOMPARE(w.cbColecao->count(), 2);
        QCOMPARE(w.cbColecao->currentData().toLongLong(), 5004);
        QCOMPARE(w.edtMarca->text(), QString("DACAR"));
        QVERIFY(!w.cbTintoMetrico->isEnabled());
        QVERIFY(!w.btTintometrico->isEnabled());
        QVERIFY(w.cbColecao->isEnabled());

        w.btColecao->click();
        QVERIFY(!w.cbColecao->isEnabled());
        QVERIFY(w.edtCodigoCorUsuario->isEnabled());
        QTest::keyClick(w.edtCodigoCorUsuario, Qt::Key_Return);
        QCOMPARE(a.terminal.ultimo(), std::string("Codigo não informado!"));

        // The code typed in lower case goes in upper case.
        dialogos->clear();
        QTest::keyClicks(w.edtCodigoCorUsuario, "a123");
        QTest::keyClick(w.edtCodigoCorUsuario, Qt::Key_Return);
        QCOMPARE(platform::json::parseObject(a.ultimoCorpo("1/color/"))["corUsuario"].asString(),
                 std::string("A123"));
        QCOMPARE(w.edtNomeCor->text(), QString("AZUL SERENO"));
        QCOMPARE(w.pnlCor->palette().color(QPalette::Window), QColor(70, 130, 180));
        QCOMPARE(w.CodCor, std::string("A123"));
        QCOMPARE(w.cbTipoBase->count(), 2);
        QVERIFY(w.cbTipoBase->isEnabled());
        QVERIFY(!w.cbEmbalagem->isEnabled());

        QTest::keyClick(w.cbTipoBase, Qt::Key_Down);
        QCOMPARE(w.edtBase->text(), QString("BASE A"));
        QCOMPARE(w.edtGrupo->text(), QString("CASA E CONSTRUCAO"));
        QCOMPARE(w.CodBase, std::string("1"));
        QCOMPARE(w.cbEmbalagem->count(), 2);
        QVERIFY(w.cbEmbalagem->isEnabled());
        QVERIFY(w.btBuscaPreco->isEnabled());
        QVERIFY(!w.btConfirma->isEnabled());

        QTest::keyClick(w.cbEmbalagem, Qt::Key_Down);
        w.btBuscaPreco->click();
        QCOMPARE(w.listas.qryItens.recordCount(), 3);
        QCOMPARE(w.pnlPreco->text(), QString("R$ 105,50"));
        QVERIFY(w.btConfirma->isEnabled());
        platform::json::Object preco = platform::json::parseObject(a.ultimoCorpo("1/quantity/"));
        QCOMPARE(preco.toJson(), std::string(R"({"codColecao":"5004","codCor":"A123","codProduto":"68",)"
                                             R"("codBase":"1","codEmbalagem":"36","quantidade":1,)"
                                             R"("tabela_id":1,"empresa_id":1})"));

        // Another packaging: no price until it is asked again.
        QTest::keyClick(w.cbEmbalagem, Qt::Key_Down);
        QCOMPARE(w.pnlPreco->text(), QString("R$ 0.00"));
        QVERIFY(!w.btConfirma->isEnabled());
        QVERIFY(w.listas.qryItens.isEmpty());
        w.btBuscaPreco->click();
        QCOMPARE(w.pnlPreco->text(), QString("R$ 97,63"));

        w.btConfirma->click();
        QCOMPARE(w.result(), int(QDialog::Accepted));
        QCOMPARE(w.ProdutoId, int64_t(68));
        QCOMPARE(w.Descricao, std::string("TINTA ACRILICA BASE A 3,6L(Base: BASE A cor : a123)"));
        QCOMPARE(w.ValorTotal, 95.0 + 2.25 + 0.38);
        QVERIFY(dialogos->texts().empty());
    }

    void umSistemaLimparEFecharSemConfirmar() {
        Ambiente a;
        a.backoffice.failNext(200, R"([{"id":2,"descricao":"CORES DO VALE"}])", 1,
                              std::string(kRaiz) + "list/");
        TfrmTintometrico w;
        w.show();
        QTRY_COMPARE(w.cbTintoMetrico->count(), 1);
        QCOMPARE(w.cbTintoMetrico->currentIndex(), 0);
        w.btTintometrico->click();
        QCOMPARE(w.cbColecao->currentIndex(), -1);
        QCOMPARE(w.edtMarca->text(), QString());
        w.btColecao->click();
        QCOMPARE(a.terminal.ultimo(), std::string("Coleção não informada"));

        // The clear button opens the first step again, with the systems still listed.
        w.BitBtn5->click();
        QVERIFY(w.cbTintoMetrico->isEnabled());
        QVERIFY(w.btTintometrico->isEnabled());
        QVERIFY(!w.cbColecao->isEnabled());
        QCOMPARE(w.cbTintoMetrico->count(), 1);
        w.btTintometrico->click();
        w.cbColecao->setCurrentIndex(0);
        w.btColecao->click();
        corProdutoEPreco(w, "cv01");
        QCOMPARE(w.edtNomeCor->text(), QString("AREIA DO VALE"));
        QVERIFY(w.btConfirma->isEnabled());

        // Closed after the price without confirming: nothing to sell.
        QTest::keyClick(&w, Qt::Key_Escape);
        QCOMPARE(w.result(), int(QDialog::Rejected));
        QCOMPARE(w.ProdutoId, int64_t(0));
    }

    void recusaDoServicoNaoAvancaOPasso() {
        Ambiente a;
        TfrmTintometrico w;
        w.show();
        QTRY_COMPARE(w.cbTintoMetrico->count(), 2);
        w.cbTintoMetrico->setCurrentIndex(0);
        w.btTintometrico->click();
        w.btColecao->click();
        // A reply that cannot be read: the warning of the step, which does not advance.
        a.backoffice.breakBodyNext(1, std::string(kRaiz) + "1/color/");
        QTest::keyClicks(w.edtCodigoCorUsuario, "zz9");
        QTest::keyClick(w.edtCodigoCorUsuario, Qt::Key_Return);
        QCOMPARE(a.terminal.ultimo(), std::string("Sistema Tintometrico não informado"));
        QVERIFY(!w.cbTipoBase->isEnabled());
        // A refusal: the service's words, and nothing to choose in the next step.
        a.backoffice.failNext(404, R"({"msg":"Cor não encontrada"})", 1, std::string(kRaiz) + "1/color/");
        w.btCodigoCor->click();
        QCOMPARE(a.terminal.ultimo(), std::string("Cor não encontrada"));
        QCOMPARE(w.cbTipoBase->count(), 0);
        QCOMPARE(w.edtNomeCor->text(), QString());
        QCOMPARE(w.pnlCor->palette().color(QPalette::Window), QColor(0, 0, 0));
    }

    void umaChamadaDeCadaVez() {
        Ambiente a;
        TfrmTintometrico w;
        w.show();
        QTRY_COMPARE(w.cbTintoMetrico->count(), 2);
        w.cbTintoMetrico->setCurrentIndex(0);
        w.btTintometrico->click();
        w.btColecao->click();
        corProdutoEPreco(w, "a123");
        // While the price is on its way, the window neither asks again nor closes.
        const std::string rota = std::string(kRaiz) + "1/quantity/";
        a.backoffice.clearRequests();
        a.backoffice.delayNext(std::chrono::milliseconds(1500), 1, rota);
        bool tentou = false;
        test::whenReady(
            [] {
                const auto* espera = startup::TfrmWait::instance();
                return espera && espera->isVisible();
            },
            [&] {
                w.btBuscaPreco->click();
                QTest::keyClick(&w, Qt::Key_Escape);
                tentou = true;
            },
            "the wait window");
        w.btBuscaPreco->click();
        QVERIFY(tentou);
        QCOMPARE(test::withPathStarting(a.backoffice.requests(), rota).size(), std::size_t(1));
        QVERIFY(w.isVisible());
        QVERIFY(w.btConfirma->isEnabled());
    }

    void botaoDaVendaLancaOItemTingido() {
        Ambiente a;
        test::abrirCaixa(a.terminal.dialogs);
        const int64_t venda = a.terminal.novaVenda();
        sale::Tform_venda j;
        j.show();
        QCOMPARE(j.VendaAtual(), venda);

        // With the keyboard alone: each step's Enter takes the operator to the next one.
        test::onNextModal<TfrmTintometrico>([](TfrmTintometrico& w) {
            test::whenReady([&w] { return w.cbTintoMetrico->count() == 2 && w.cbTintoMetrico->hasFocus(); },
                            [] {
                                tecla("cbTintoMetrico", Qt::Key_Down);
                                tecla("cbTintoMetrico", Qt::Key_Return);
                                tecla("btTintometrico", Qt::Key_Return);
                                tecla("cbColecao", Qt::Key_Return);
                                tecla("btColecao", Qt::Key_Return);
                                QTest::keyClicks(QApplication::focusWidget(), "a123");
                                tecla("edtCodigoCorUsuario", Qt::Key_Return);
                                tecla("cbTipoBase", Qt::Key_Down);
                                tecla("cbTipoBase", Qt::Key_Return);
                                tecla("cbEmbalagem", Qt::Key_Down);
                                tecla("cbEmbalagem", Qt::Key_Return);
                                tecla("btBuscaPreco", Qt::Key_Return);
                                tecla("btConfirma", Qt::Key_Return);
                            },
                            "the tinting systems");
        });
        j.SpeedButton8->click();
        QCOMPARE(
            a.terminal.linhas("select produto_id || '|' || descricao || '|' || valor_final || '|' || "
                              "custo_unitario from venda_itens where hibrido_venda_id = " +
                              std::to_string(venda)),
            std::vector<std::string>{"68|TINTA ACRILICA BASE A 3,6L(Base: BASE A cor : a123)|105.5|53.56"});
        // The sale was reloaded.
        QCOMPARE(j.qryItens->rowCount(), 1);
        QCOMPARE(j.qryItens->item(0, 2)->text(),
                 QString("TINTA ACRILICA BASE A 3,6L(Base: BASE A cor : a123)"));
        QCOMPARE(j.lblSubTotal->text(), QString("R$ 105,50"));

        // Closed without confirming: nothing is added.
        test::onNextModal<TfrmTintometrico>([](TfrmTintometrico& w) {
            test::whenReady([&w] { return w.cbTintoMetrico->count() == 2; },
                            [&w] { QTest::keyClick(&w, Qt::Key_Escape); }, "the tinting systems");
        });
        j.SpeedButton8->click();
        QCOMPARE(a.terminal.linhas("select count(*) from venda_itens"), std::vector<std::string>{"1"});
    }
};

int main(int argc, char** argv) {
    platform::ui::Application app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    TintometricoJanelaTest t;
    return QTest::qExec(&t, argc, argv);
}
#include "tintometrico_janela_test.moc"
