// The payment frame at a terminal of the sample shop, headless and by the keyboard: a method chosen
// in the list, a value typed, Enter registers; a credit voucher looked up on the sample back
// office behind the wait window; the cheque's second cheque; the cashback page; the lines as the
// settlement's JSON.
#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QtTest>

#include <memory>
#include <string>
#include <vector>

#include "platform/json/json.h"
#include "platform/ui/qt_dialogs.h"
#include "sale/ui/frame_pagamento.h"
#include "startup/base/udm.h"
#include "startup/loja_local.h"
#include "startup/session/tobrik_pdv_sessao.h"
#include "support/backoffice/client_conf.h"
#include "support/backoffice/sample_back_office.h"
#include "support/scripted_dialogs.h"
#include "support/shop/sample_shop.h"
#include "support/temp_home.h"
#include "terminal_venda.h"

using namespace pdv;
using sale::TframePagamento;
namespace loja = test::loja;
namespace json = platform::json;

namespace {

using Textos = std::vector<std::string>;

QString linha(const TframePagamento& f, int r) {
    return f.gridValores->item(r, 0)->text() + "|" + f.gridValores->item(r, 1)->text();
}

}  // namespace

class FramePagamentoTest : public QObject, test::JanelasNaLoja {
    Q_OBJECT

  private slots:
    void initTestCase() { abrirLoja(); }
    void cleanupTestCase() { fecharLoja(); }

    void init() {
        abrirTerminal();
        janela_ = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(janela_.get());
        frame_ = new TframePagamento(janela_.get());
        layout->addWidget(frame_);
        janela_->resize(900, 600);
        janela_->show();
        janela_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(janela_.get()));
    }

    void cleanup() {
        janela_.reset();
        fecharTerminal();
    }

    // What a host does: start, focus the list, select its first entry.
    void iniciar(double valor, int maxParcelas = 6, int64_t pessoa = 3) {
        frame_->IniciarPagamento(maxParcelas, pessoa, valor, true, "Compra", 55);
        frame_->ListBox1->setFocus();
        frame_->ListBox1->setCurrentRow(0);
    }

    void porTecladoDinheiroECartao() {
        iniciar(100);
        TframePagamento& f = *frame_;
        QCOMPARE(f.PageControl1->currentWidget(), f.tabDinheiro);
        QCOMPARE(f.pnlDisplay->text(), QString("Falta pagar R$ 100,00"));
        QCOMPARE(f.DBLookupComboBox1->currentText(), QString("Real"));

        // Enter in the list goes to the value; Enter there registers at once.
        QTest::keyClick(f.ListBox1, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), f.ed_valorDinheiro);
        QTest::keyClicks(f.ed_valorDinheiro, "30");
        QTest::keyClick(f.ed_valorDinheiro, Qt::Key_Return);
        QCOMPARE(f.gridValores->rowCount(), 1);
        QCOMPARE(linha(f, 0), QString("Efetivo|R$ 30,00"));
        QCOMPARE(f.pnlDisplay->text(), QString("Falta pagar R$ 70,00"));
        QCOMPARE(f.ed_valorDinheiro->text(), QString("0,00"));
        QVERIFY(f.ListBox1->hasFocus());
        QCOMPARE(f.ListBox1->currentRow(), 0);
        QCOMPARE(f.ed_valorDinheiro->focusPolicy(), Qt::StrongFocus);  // back in the tab order

        // Down to the credit card: the term's instalments are proposed.
        QTest::keyClick(f.ListBox1, Qt::Key_Down);
        QCOMPARE(f.PageControl1->currentWidget(), f.tabCredito);
        QCOMPARE(f.edtNParcelasCredito->text(), QString("6"));
        QTest::keyClick(f.ListBox1, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), f.cbCredito);
        QTest::keyClick(f.cbCredito, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), f.ed_valorCredito);
        QTest::keyClicks(f.ed_valorCredito, "90");
        QTest::keyClick(f.ed_valorCredito, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), f.btRegistrarCredito);
        QTest::keyClick(f.btRegistrarCredito, Qt::Key_Return);
        QCOMPARE(f.gridValores->rowCount(), 2);
        QCOMPARE(linha(f, 1), QString::fromUtf8("Crédito(American Express) |R$ 90,00"));
        QCOMPARE(f.pnlDisplay->text(), QString("Troco R$ 20,00"));
        QCOMPARE(f.ListBox1->currentRow(), 0);
        QCOMPARE(f.cbCredito->currentIndex(), -1);  // no brand chosen for the next card
        QVERIFY((*dialogs_)->texts().empty());

        // A card without a brand goes back to the brand.
        f.ListBox1->setCurrentRow(1);
        f.ed_valorCredito->setText("10");
        f.btRegistrarCredito->click();
        QCOMPARE((*dialogs_)->texts(), Textos{"Bandeira Não selecionada"});
        QVERIFY(f.cbCredito->hasFocus());

        // The settlement: the change line, the terminal and settlement stamped.
        QVERIFY(f.ValidarPagamento());
        QVERIFY(!f.TemPix());
        QVERIFY(f.TemCartao());
        QCOMPARE(f.ValorPago(), 100.0);
        QCOMPARE(f.ValorTroco(), 20.0);
        std::string texto;
        f.GerarQuitacao(7, 3, false, texto);
        const json::Array a = json::parseArray(texto);
        QCOMPARE(a.size(), std::size_t{3});
        QCOMPARE(a[1].asObject()["tipo_liquidacao"].asString(), std::string("credito"));
        QCOMPARE(a[1].asObject()["cartao_parcela"].asInteger(), int64_t{6});
        QCOMPARE(a[1].asObject()["cartao_bandeira_id"].asInteger(), int64_t{4});
        QCOMPARE(a[2].asObject()["tipo_liquidacao"].asString(), std::string("troco"));
        QCOMPARE(a[2].asObject()["valor"].asNumber(), -20.0);
        QCOMPARE(a[0].asObject()["moeda_id"].asInteger(), int64_t{1});
        for (const json::Value& v : a) {
            QCOMPARE(v.asObject()["pdv_id"].asInteger(), int64_t{7});
            QCOMPARE(v.asObject()["hibrido_baixa_id"].asInteger(), int64_t{3});
        }
        QCOMPARE(f.gridValores->rowCount(), 3);
    }

    // A cash value refused stays to be corrected: the focus back in it, and Tab stops there again.
    void dinheiroRecusadoFicaNaOrdemDoTab() {
        iniciar(100);
        TframePagamento& f = *frame_;
        QTest::keyClick(f.ListBox1, Qt::Key_Return);
        QTest::keyClicks(f.ed_valorDinheiro, "trinta");
        QTest::keyClick(f.ed_valorDinheiro, Qt::Key_Return);
        QCOMPARE((*dialogs_)->texts(), Textos{"Valor Invalido"});
        QCOMPARE(f.gridValores->rowCount(), 0);
        QCOMPARE(QApplication::focusWidget(), f.ed_valorDinheiro);
        QCOMPARE(f.ed_valorDinheiro->selectedText(), QString("trinta"));  // typing replaces it
        f.DBLookupComboBox1->setFocus();
        QTest::keyClick(f.DBLookupComboBox1, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), f.ed_valorDinheiro);
        f.ed_valorDinheiro->selectAll();
        QTest::keyClicks(f.ed_valorDinheiro, "30");
        QTest::keyClick(f.ed_valorDinheiro, Qt::Key_Return);
        QCOMPARE(linha(f, 0), QString("Efetivo|R$ 30,00"));
    }

    void valeCreditoNoBackOffice() {
        iniciar(40);
        TframePagamento& f = *frame_;
        f.ListBox1->setCurrentRow(4);
        QCOMPARE(f.PageControl1->currentWidget(), f.tabValeCredito);
        QTest::keyClick(f.ListBox1, Qt::Key_Return);
        QVERIFY(f.edtValeCredito->hasFocus());
        (*dialogs_)->answer(true);
        QTest::keyClicks(f.edtValeCredito, "5001");
        QTest::keyClick(f.edtValeCredito, Qt::Key_Return);
        QCOMPARE((*dialogs_)->texts(), Textos{"Registrar Vale\rValor:R$ 50,00"});
        QCOMPARE(f.gridValores->rowCount(), 1);
        QCOMPARE(linha(f, 0), QString("Vale Credito 5001|R$ 50,00"));
        QCOMPARE(f.pnlDisplay->text(), QString("Troco R$ 10,00"));
        QVERIFY(f.edtValeCredito->text().isEmpty());
        QCOMPARE(f.ListBox1->currentRow(), 0);
        QVERIFY(janela_->isEnabled());

        // The same voucher again: refused, the number stays.
        (*dialogs_)->clear();
        f.ListBox1->setCurrentRow(4);
        f.edtValeCredito->setText("5001");
        f.btBuscarVale->click();
        QCOMPARE((*dialogs_)->texts(), Textos{"Vale Ja Lançado"});
        QCOMPARE(f.gridValores->rowCount(), 1);
        QCOMPARE(f.edtValeCredito->text(), QString("5001"));
        // Change beyond the cash lines only with the host's permission, which this payment has not.
        (*dialogs_)->clear();
        QVERIFY(!f.ValidarPagamento());
        QCOMPARE((*dialogs_)->texts(), Textos{"troco permitido somente atraves de vale crédito"});
    }

    void chequeReaproveitaOsDados() {
        iniciar(300);
        TframePagamento& f = *frame_;
        f.ListBox1->setCurrentRow(3);
        QCOMPARE(f.edtValorCheque->text(), QString("0,00"));
        f.edtNumeroCheque->setText("000101");
        f.edtNomeBanco->setText("Banco X");
        f.edtDocumentoCheque->setText("123.456.789-09");
        f.edtNomeCheque->setText("Fulano");
        f.edtValorCheque->setText("100,00");
        f.edtAgencia->setText("0001");
        f.edtVencimento->setText("10012027");
        (*dialogs_)->answer(true);
        f.btRegistrarCheque->click();
        QCOMPARE((*dialogs_)->texts(), Textos{"Reaproveitar Dados"});
        QCOMPARE(linha(f, 0), QString("Cheque: 10/01/2027|R$ 100,00"));
        // The next cheque of the same drawer: only number, date and value are cleared.
        QVERIFY(f.edtNumeroCheque->text().isEmpty());
        QCOMPARE(f.edtValorCheque->text(), QString("0,00"));
        QCOMPARE(f.edtNomeCheque->text(), QString("Fulano"));
        QCOMPARE(f.edtAgencia->text(), QString("0001"));
        QVERIFY(f.edtNumeroCheque->hasFocus());
        QCOMPARE(f.PageControl1->currentWidget(), f.tabCheque);

        f.edtNumeroCheque->setText("000102");
        f.edtValorCheque->setText("1.200,00");  // a thousands separator does not read
        f.edtVencimento->setText("10022027");
        (*dialogs_)->clear();
        f.btRegistrarCheque->click();
        QCOMPARE((*dialogs_)->texts(), Textos{"Valor do Cheque Invalido"});
        f.edtValorCheque->setText("200,00");
        (*dialogs_)->clear();
        (*dialogs_)->answer(false);
        f.btRegistrarCheque->click();
        QCOMPARE(f.gridValores->rowCount(), 2);
        QVERIFY(f.edtNomeCheque->text().isEmpty());
        QCOMPARE(f.ListBox1->currentRow(), 0);
        QCOMPARE(f.pnlDisplay->text(), QString("Pago"));
    }

    void chequeDeConsumidorAvisaAoEntrar() {
        iniciar(50, 1, 1);
        TframePagamento& f = *frame_;
        f.ListBox1->setCurrentRow(3);
        QTest::keyClick(f.ListBox1, Qt::Key_Return);
        QVERIFY(f.edtNumeroCheque->hasFocus());
        QCOMPARE((*dialogs_)->texts(), Textos{"Não Aceito cheque de cliente sem cadastro"});
    }

    void cartaoSemParcelasNoPrazo() {
        iniciar(50, 0);
        TframePagamento& f = *frame_;
        f.ListBox1->setCurrentRow(1);
        QCOMPARE(f.edtNParcelasCredito->text(), QString("1"));
        f.cbCredito->setCurrentIndex(0);
        f.ed_valorCredito->setText("50");
        f.btRegistrarCredito->click();
        QCOMPARE((*dialogs_)->texts(),
                 Textos{"Numero de parcelas Excede maximo permitido\r Verifique prazo de pagamento "});
        QCOMPARE(f.gridValores->rowCount(), 0);
    }

    void paginaDoCashback() {
        // Customer 3 of the sample back office: 12,50 available, ceiling 2 %.
        frame_->Venda = json::parseObject(
            R"({"itens": [{"vl_produtos": 1000, "vl_desconto": 0, "aliq_cashback": 1, "cachBackEstimado": 10}]})");
        frame_->ClienteId = "3";
        frame_->AliqDesconto = 0;
        iniciar(1000);
        TframePagamento& f = *frame_;
        f.ListBox1->setCurrentRow(9);
        QCOMPARE(f.PageControl1->currentWidget(), f.tabCashBack);
        QCOMPARE(f.lblCashBackDisponivel->text(), QString("R$ 12,50"));
        QCOMPARE(f.lblCashBackFuturo->text(), QString("R$ 4,30"));
        QCOMPARE(f.lblCashBackTeto->text(), QString("( 2 %)R$ 12,50"));
        QCOMPARE(f.lblProdutos->text(), QString("R$ 1.000,00"));
        QCOMPARE(f.lblCahBackEstimado->text(), QString("R$ 10,00"));
        QCOMPARE(f.edtCashBack->text(), QString("12,50"));
        f.btCashBack->click();
        QCOMPARE(linha(f, 0), QString("CashBack|R$ 12,50"));
        QCOMPARE(f.ListBox1->currentRow(), 0);

        // A customer the back office does not know: back to cash.
        f.ClienteId = "999";
        f.ListBox1->setCurrentRow(9);
        QCOMPARE(f.ListBox1->currentRow(), 0);
        QCOMPARE(f.PageControl1->currentWidget(), f.tabDinheiro);
    }

    void enterNumDialogoNaoAcionaOBotaoPadrao() {
        // A dialog host (the closing wizard) with its own button: Enter registers the cash line
        // and does not press that button as well.
        janela_.reset();
        QDialog dialogo;
        auto* layout = new QVBoxLayout(&dialogo);
        auto* frame = new TframePagamento(&dialogo);
        layout->addWidget(frame);
        auto* proximo = new QPushButton("Proximo (F6)", &dialogo);
        layout->addWidget(proximo);
        int cliques = 0;
        connect(proximo, &QPushButton::clicked, [&] { ++cliques; });
        dialogo.show();
        dialogo.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&dialogo));
        frame->IniciarPagamento(1, 3, 10, true, "Compra", 1);
        frame->ListBox1->setFocus();
        frame->ListBox1->setCurrentRow(0);
        QTest::keyClick(frame->ListBox1, Qt::Key_Return);
        QTest::keyClicks(frame->ed_valorDinheiro, "10");
        QTest::keyClick(frame->ed_valorDinheiro, Qt::Key_Return);
        QCOMPARE(frame->pnlDisplay->text(), QString("Pago"));
        QCOMPARE(cliques, 0);
    }

    void paginaPixRecebeOWidget() {
        iniciar(10);
        TframePagamento& f = *frame_;
        auto* pagina = new QLabel("QR");
        f.DefinirPaginaPix(pagina);
        QCOMPARE(pagina->parentWidget(), f.tabPixEfiBank);
        f.ListBox1->setCurrentRow(8);
        QCOMPARE(f.PageControl1->currentWidget(), f.tabPixEfiBank);
        QVERIFY(pagina->isVisible());
        // Starting again empties the lines, leaves no method selected and tells the page the
        // origin of its charges.
        QSignalSpy origem(&f, &TframePagamento::PagamentoIniciado);
        f.IniciarPagamento(1, 3, 20, true, "Compra", 123);
        QCOMPARE(origem.count(), 1);
        QCOMPARE(origem.at(0).at(0).toString(), QString("Compra"));
        QCOMPARE(origem.at(0).at(1).toLongLong(), 123LL);
        QCOMPARE(f.MetodoSelecionado(), -1);
        QCOMPARE(f.pnlDisplay->text(), QString("Falta pagar R$ 20,00"));
    }

  private:
    std::unique_ptr<QWidget> janela_;
    TframePagamento* frame_ = nullptr;
};

int main(int argc, char** argv) {
    platform::ui::Application app(argc, argv);
    FramePagamentoTest t;
    return QTest::qExec(&t, argc, argv);
}

#include "frame_pagamento_test.moc"
