// The sale window's one-step actions at a checkout of the sample shop, headless and by their keys:
// the price-table combo (re-pricing the sale), the counter combo's action, the gift voucher
// (Ctrl+Alt+V, a card checked on the sample back office behind the wait window), the exchange
// complement (Ctrl+Insert) and the conditional import (Ctrl+I, from the sample back office).
#include <QApplication>
#include <QtTest>

#include <memory>
#include <optional>

#include "sale/condicional_falso.h"
#include "sale/draft/venda_acoes.h"
#include "sale/draft/venda_tabela.h"
#include "sale/item/item_add.h"
#include "sale/ui/form_venda.h"
#include "startup/backoffice/backoffice.h"
#include "startup/base/udm.h"
#include "startup/database/estrutura.h"
#include "startup/loja_local.h"
#include "startup/session/tobrik_pdv_sessao.h"
#include "support/backoffice/client_conf.h"
#include "support/backoffice/recorded_requests.h"
#include "support/backoffice/sample_back_office.h"
#include "support/scripted_dialogs.h"
#include "support/shop/sample_shop.h"
#include "support/temp_home.h"
#include "terminal_venda.h"

using namespace pdv;
using sale::Tform_venda;
namespace loja = test::loja;
namespace json = platform::json;

namespace {

// Returns the named columns of each of the sale's item rows as one text per row, ordered by local
// id, with the columns joined by "|". For example, "valor_final, tabela_id" gives "25.95|2".
std::vector<std::string> itens(int64_t venda, const std::string& colunas) {
    return test::rows(
        startup::banco(),
        "select " + colunas + " from venda_itens where hibrido_venda_id = ? order by hibrido_id", {venda});
}

// Types the text into the window and confirms it with Return. In the first test, "2*1" adds two of
// product 1, so the subtotal is 2 × 27,90 = 55,80.
void digitar(Tform_venda& j, const QString& texto) {
    QTest::keyClicks(&j, texto);
    QTest::keyClick(&j, Qt::Key_Return);
}

// Waits until the window is active, because the key clicks that follow go to its focused widget.
void ativar(Tform_venda& j) {
    j.show();
    j.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&j));
}

}  // namespace

// Runs each window test on a fresh terminal. The shop is opened once per run, while init and
// cleanup open and close a terminal around every test slot.
class VendaTabelaJanelaTest : public QObject, test::JanelasNaLoja {
    Q_OBJECT

  private slots:
    void initTestCase() { abrirLoja(); }
    void cleanupTestCase() { fecharLoja(); }

    // Turns on update_table_sell and makes product 4 the exchange product, which is why the
    // complement row has produto_id 4. It then opens the cash register through the scripted
    // dialogs, so each test starts on an open register.
    void init() {
        abrirTerminal("update_table_sell = 'true'",
                      [] { loja::sql("update parametros_venda set codigo_produto_troca_id = 4"); });
        QVERIFY(test::verificarIndicesProdutos());
        test::abrirCaixa(*dialogs_);
    }

    // Empties both seams before the terminal closes, so that a window scripted by one test cannot
    // answer in the next.
    void cleanup() {
        sale::seams::giftVoucherWindow.clear();
        sale::seams::conditionalItemsWindow.clear();
        fecharTerminal();
    }

    // Switching from table 1 to table 2 re-prices the item to 25.95, giving a subtotal of 2 ×
    // 25.95 = 51,90. It also writes table 2 to both the sale and its row, sends focus back to the
    // grid and raises no dialog.
    void aTabelaDoCaixaRepreficaAVendaPeloTeclado() {
        Tform_venda j;
        ativar(j);
        digitar(j, "2*1");
        const int64_t venda = j.VendaAtual();
        QVERIFY(venda > 0);
        QCOMPARE(j.lblSubTotal->text().contains("55,80"), true);
        QVERIFY(j.cb_tabela_pdv->isEnabled());
        QCOMPARE(j.cb_tabela_pdv->currentText(), QString("VAREJO"));

        // Tab reaches the combo past the grid (which notes its table); Down picks the next table.
        for (int i = 0; i < 3 && !j.cb_tabela_pdv->hasFocus(); ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QVERIFY(j.cb_tabela_pdv->hasFocus());
        QCOMPARE(j.TabelaAnterior, int64_t{1});
        QTest::keyClick(j.cb_tabela_pdv, Qt::Key_Down);
        QCOMPARE(loja::valor("select tabela_id from vendas where hibrido_id = ?", {venda}), std::string("2"));
        QCOMPARE(itens(venda, "valor_final, tabela_id"), std::vector<std::string>{"25.95|2"});
        QCOMPARE(j.cb_tabela_pdv->currentText(), QString("ATACADO"));
        QCOMPARE(j.lblSubTotal->text().contains("51,90"), true);
        QVERIFY(j.dbGridItens->hasFocus());
        QVERIFY((*dialogs_)->texts().empty());
    }

    // A combo named cb_tabela holding ATACADO (id 2) is added to the window. Triggering
    // ac_AlteraTabela writes table 2 to the sale only; the item keeps table 1 and 27.9.
    void aTabelaDoBalcaoSoGravaATabela() {
        Tform_venda j;
        auto* balcao = new QComboBox(&j);
        balcao->setObjectName("cb_tabela");
        balcao->addItem("ATACADO", QVariant::fromValue<qlonglong>(2));
        ativar(j);
        digitar(j, "1");
        const int64_t venda = j.VendaAtual();
        j.ac_AlteraTabela->trigger();
        QCOMPARE(loja::valor("select tabela_id from vendas where hibrido_id = ?", {venda}), std::string("2"));
        QCOMPARE(itens(venda, "valor_final, tabela_id"), std::vector<std::string>{"27.9|1"});
    }

    // The scripted voucher window answers in order: first a 50,00 voucher with no card, then 20,00
    // on card 7000000000011. A third call would make at() throw.
    void valePresentePorCtrlAltV() {
        std::vector<sale::seams::ValePresente> respostas = {{"50,00", ""}, {"20,00", "7000000000011"}};
        std::size_t proxima = 0;
        sale::seams::giftVoucherWindow.fill([&](const sale::seams::ValePresente&) {
            return std::optional<sale::seams::ValePresente>(respostas.at(proxima++));
        });
        Tform_venda j;
        ativar(j);
        // No open sale yet.
        QTest::keyClick(&j, Qt::Key_V, Qt::ControlModifier | Qt::AltModifier);
        // The first Ctrl+Alt+V comes before F5 opens a sale, so it only shows the message.
        QCOMPARE((*dialogs_)->texts(), std::vector<std::string>{"Nenhuma Operação de Venda Iniciada"});
        QTest::keyClick(&j, Qt::Key_F5);
        const int64_t venda = j.VendaAtual();
        QTest::keyClick(&j, Qt::Key_V, Qt::ControlModifier | Qt::AltModifier);
        QCOMPARE(j.qryItens->rowCount(), 1);
        QCOMPARE(j.qryItens->item(0, 2)->text(), QString("Vale Presente **AVULSO**"));
        QVERIFY(j.lblSubTotal->text().contains("50,00"));
        // The card is checked on the back office behind the wait window.
        QTest::keyClick(&j, Qt::Key_V, Qt::ControlModifier | Qt::AltModifier);
        QCOMPARE(j.qryItens->rowCount(), 2);
        QCOMPARE(j.qryItens->item(1, 2)->text(), QString("Vale Presente Card: 7000000000011"));
        QVERIFY(j.isEnabled());
        QCOMPARE(
            test::withPathStarting(backoffice_->requests(), "/finance/gift-voucher/7000000000011").size(),
            std::size_t{1});
        // A gift-voucher sale takes no other item.
        (*dialogs_)->clear();
        digitar(j, "1");
        QCOMPARE((*dialogs_)->texts(), std::vector<std::string>{"Rotina não permitido para Vale Presente"});
        // Type A goes with the "AVULSO" row and C with the card row. The refused item adds no
        // third row.
        QCOMPARE(itens(venda, "tipo_vale_presente"), (std::vector<std::string>{"A", "C"}));
    }

    // Ctrl+T followed by an entry adds product 1 as a returned item (quantity -1). A second Ctrl+T
    // leaves ModoTroca set, and the typed 27,90 answers the complement prompt of Ctrl+Insert.
    void complementoPorCtrlInsert() {
        Tform_venda j;
        ativar(j);
        QTest::keyClick(&j, Qt::Key_T, Qt::ControlModifier);  // exchange mode: a returned item
        digitar(j, "1");
        const int64_t venda = j.VendaAtual();
        QVERIFY(j.lblSubTotal->text().contains("27,90"));
        QTest::keyClick(&j, Qt::Key_T, Qt::ControlModifier);
        QVERIFY(j.ModoTroca);
        (*dialogs_)->type(std::string("27,90"));
        QTest::keyClick(&j, Qt::Key_Insert, Qt::ControlModifier);
        QVERIFY(!j.ModoTroca);
        QCOMPARE(j.qryItens->rowCount(), 2);
        QCOMPARE(j.qryItens->item(1, 2)->text(), QString("COMPLEMENTO TROCA"));
        // The complement (product 4, quantity 1, 27.9) balances the returned -27.9, so the
        // subtotal is 0,00 and exchange mode ends.
        QCOMPARE(itens(venda, "produto_id, quantidade, valor_final"),
                 (std::vector<std::string>{"1|-1|27.9", "4|1|27.9"}));
        QVERIFY(j.lblSubTotal->text().contains("0,00"));
    }

    // The conditional window is scripted to confirm every line it gets for the sale and to accept.
    void condicionalPorCtrlI() {
        sale::seams::conditionalItemsWindow.fill([](const json::Array& linhas, int64_t venda) {
            for (const json::Value& v : linhas)
                test::confirmarItemCondicional(v, venda);
            return true;
        });
        Tform_venda j;
        ativar(j);
        QTest::keyClick(&j, Qt::Key_I, Qt::ControlModifier);
        QCOMPARE((*dialogs_)->texts(), std::vector<std::string>{"Nenhuma Venda Iniciada"});
        QTest::keyClick(&j, Qt::Key_F5);
        (*dialogs_)->clear();
        (*dialogs_)->type(std::string("501"));
        QTest::keyClick(&j, Qt::Key_I, Qt::ControlModifier);
        QCOMPARE((*dialogs_)->texts(), std::vector<std::string>{"Informe N condicional/Reserva"});
        QCOMPARE(j.qryItens->rowCount(), 2);
        QCOMPARE(j.Venda.integer("modalidade_id"), int64_t{3});
        QCOMPARE(j.Venda.integer("cliente_id"), int64_t{2});
        QVERIFY(j.ed_cliente->text().startsWith("000002"));
    }

  private:
};

// QTEST_MAIN creates the QApplication these widgets need and runs the slots above.
QTEST_MAIN(VendaTabelaJanelaTest)
#include "venda_tabela_janela_test.moc"
