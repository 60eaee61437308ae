// The payment-method chooser (one window for the run, each show starting blank) and the delivery
// prompt behind the session's sales channel, headless.
#include <QApplication>
#include <QtTest>

#include "platform/ui/qt_dialogs.h"
#include "sale/ui/frmDelivery.h"
#include "sale/ui/frmFormaPagamento.h"
#include "startup/session/tobrik_pdv_sessao.h"
#include "support/modal.h"
#include "terminal_venda.h"

using namespace pdv;
using sale::TfrmFormaPagamento;
using sale::TfrmShowDelivery;

class FormaPagamentoDeliveryTest : public QObject {
    Q_OBJECT

  private slots:
    void cleanup() { TfrmFormaPagamento::Destruir(); }

    void cadaOpcaoDaSeuTexto() {
        test::ScopedDialogs dialogos;
        const char* esperados[] = {"credito", "debito", "pix", "efetivo"};
        for (int i = 0; i < 4; ++i) {
            test::onNextModal<TfrmFormaPagamento>([i](TfrmFormaPagamento& w) {
                w.grupo->button(i)->click();
                w.BitBtn1->click();
            });
            QCOMPARE(TfrmFormaPagamento::Escolher(), std::string(esperados[i]));
        }
        QCOMPARE(TfrmFormaPagamento::Instancia().windowTitle(),
                 QString("Tobrik Sistemas :: Forma de Pagamento"));
        QVERIFY(dialogos->texts().empty());
    }

    // "Débito" the first time; the second time nothing is checked, confirming is refused and
    // closing gives no answer.
    void cadaVezComecaEmBranco() {
        test::ScopedDialogs dialogos;
        TfrmFormaPagamento* primeira = nullptr;
        test::onNextModal<TfrmFormaPagamento>([&](TfrmFormaPagamento& w) {
            primeira = &w;
            w.grupo->button(1)->click();
            QTest::keyClick(&w, Qt::Key_Return);  // the default button
        });
        QCOMPARE(TfrmFormaPagamento::Escolher(), std::string("debito"));

        bool ficouAberta = false;
        test::onNextModal<TfrmFormaPagamento>([&](TfrmFormaPagamento& w) {
            QCOMPARE(&w, primeira);
            QCOMPARE(w.grupo->checkedId(), -1);
            w.BitBtn1->click();
            ficouAberta = w.isVisible();
            w.close();
        });
        QCOMPARE(TfrmFormaPagamento::Escolher(), std::string());
        QVERIFY(ficouAberta);
        QCOMPARE(dialogos->texts(), std::vector<std::string>{"Informe uma opção de pagamento"});
    }

    void deliveryPelaSessao() {
        test::TerminalVenda terminal;
        terminal.sql("update quv_pdv set canal_venda_id = 2");
        startup::TSessao& sessao = startup::Sessao();
        startup::seams::deliveryPrompt.fill(&TfrmShowDelivery::Executar);

        // Without the option the prompt is not shown.
        sessao.Config.remove("canalVenda");
        sessao.Config.put("canalVenda", false);
        QCOMPARE(sessao.CanalVendaId(), int64_t(2));

        sessao.Config.remove("canalVenda");
        sessao.Config.put("canalVenda", true);
        test::onNextModal<TfrmShowDelivery>([](TfrmShowDelivery& w) {
            QCOMPARE(w.windowTitle(), QString("Varnel Sistemas  :: Delivery"));
            QCOMPARE(w.Label1->text(), QString("Delivery ? "));
            QCOMPARE(w.CanalVenda, int64_t(2));
            w.bitDelivery->click();
        });
        QCOMPARE(sessao.CanalVendaId(), int64_t(7));

        test::onNextModal<TfrmShowDelivery>([](TfrmShowDelivery& w) { w.close(); });
        QCOMPARE(sessao.CanalVendaId(), int64_t(2));
        startup::seams::deliveryPrompt.clear();
    }

    // BitBtn2: a click does nothing; any key on it closes the window, the channel unchanged.
    void segundoBotaoFechaSoComTecla() {
        for (Qt::Key tecla : {Qt::Key_Return, Qt::Key_Escape, Qt::Key_A}) {
            bool ficouAberta = false;
            test::onNextModal<TfrmShowDelivery>([&](TfrmShowDelivery& w) {
                w.BitBtn2->click();
                ficouAberta = w.isVisible();
                w.BitBtn2->setFocus();
                QTest::keyClick(w.BitBtn2, tecla);
            });
            QCOMPARE(TfrmShowDelivery::Executar(3), int64_t(3));
            QVERIFY(ficouAberta);
        }
    }
};

int main(int argc, char** argv) {
    platform::ui::Application app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    FormaPagamentoDeliveryTest t;
    return QTest::qExec(&t, argc, argv);
}
#include "forma_pagamento_delivery_test.moc"
