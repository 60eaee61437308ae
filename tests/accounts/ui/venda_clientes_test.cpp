// The sale window's customers with the real customer windows, against the sample back office,
// keyboard first: F1 finds a customer by name and by document, registers a new one with an
// address, the delivery address is picked, and a store-credit sale to him is closed and queued
// without a line of SQL from the test; on the counter layout, the customer's code looked up with
// Enter, "..." searching, a delivery address added with "Inserir".
#include <QApplication>
#include <QtTest>

#include <memory>
#include <string>
#include <vector>

#include "accounts/ui/f_clienteRapido.h"
#include "accounts/ui/frmEndereco.h"
#include "accounts/ui/frmFiltroCliente.h"
#include "accounts/ui/frmSelecaoEndereco.h"
#include "platform/escpos/endpoints.h"
#include "platform/json/json.h"
#include "platform/ui/qt_dialogs.h"
#include "sale/ui/balcao_cabecalho.h"
#include "sale/ui/f_fechamento.h"
#include "sale/ui/form_venda.h"
#include "sale/ui/frame_pagamento.h"
#include "startup/approval/controller_liberacao.h"
#include "terminal_clientes.h"

using namespace pdv;
using accounts::Tf_clienteRapido;
using accounts::TfrmFiltroCliente;
using accounts::TfrmSelecaoEndereco;
using sale::Tf_fechamento;
using sale::Tform_venda;
using test::digitar;
using test::foco;
using test::tecla;
namespace json = platform::json;

namespace {

// Collects the "nome" column of every row the search window's result table holds, in row order;
// the tests compare it with a one-name list to know the filter has narrowed to exactly the
// expected customer.
QStringList nomes(const TfrmFiltroCliente& j) {
    QStringList r;
    for (int i = 0; i < j.qPessoas.recordCount(); ++i)
        r << QString::fromStdString(j.qPessoas.cell(i, j.qPessoas.fieldIndex("nome")).asString());
    return r;
}

// The grid's current row is used as the record number into qPagamento, so this reads the id of the
// payment term under the cursor only while the grid shows the table's rows in the same order.
int64_t prazoAtual(Tf_fechamento& j) {
    return j.qPagamento.cell(j.gridPrazo->currentIndex().row(), j.qPagamento.fieldIndex("id")).asInteger();
}

// The search: what the operator types into the focused filter, the one row it leaves, Enter into
// the grid and Enter to pick it.
void escolherNaPesquisa(const QString& texto, bool documento, const QString& esperado) {
    // Captured by value because the handler runs later, when the caller opens the search (F1,
    // "..." or an empty code), after this function has already returned and its parameters are
    // gone.
    test::onNextModal<TfrmFiltroCliente>([=](TfrmFiltroCliente& j) {
        // If a check fails and returns early from the handler, the search window is closed so the
        // modal call that opened it returns instead of leaving the test waiting.
        test::Fechar fechar{j};
        QVERIFY(test::ativa(j));
        QTRY_COMPARE(foco(), j.edt_razao);
        // The name filter has the focus when the window opens; one Tab moves it to the document
        // filter, where a number such as "06584963799" is typed.
        if (documento) tecla(Qt::Key_Tab);
        digitar(texto);
        // Polled rather than compared once, since the list is refilled after the typing; it passes
        // only when the single expected name is left.
        QTRY_COMPARE(nomes(j), QStringList{esperado});
        // Down takes the focus from the filter into the grid, and Return there picks the row and
        // closes the window.
        tecla(Qt::Key_Down);
        tecla(Qt::Key_Return);
    });
}

}  // namespace

class VendaClientesTest : public QObject {
    Q_OBJECT

  private slots:
    void vendaNoCrediarioAUmClienteNovo() {
        test::TerminalClientes t;
        test::TcpPrinter impressora;
        startup::TSessao& s = startup::Sessao();
        test::imprimirNaPorta(impressora.portName());
        test::abrirCaixa(t.dialogs);
        std::vector<int> liberacoes;
        // Every approval request is recorded by its type and granted; the list is expected to stay
        // empty, so a credit sale within the new customer's limit must not ask for approval at
        // all.
        startup::seams::approvalWindow.fill([&](startup::tLiberacao& l) {
            liberacoes.push_back(l.Tipo);
            l.Autorizado = true;
        });
        // Clears the approval seam on every way out of the test, including a failed QVERIFY
        // returning early.
        struct Limpar {
            ~Limpar() { startup::seams::approvalWindow.clear(); }
        } limpar;

        auto j = std::make_unique<Tform_venda>();
        j->show();
        j->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(j.get()));
        j->ac_novaAba->trigger();
        // Scanning a barcode and pressing Enter adds the item, which gives the new tab a draft
        // sale whose hibrido_id VendaAtual returns.
        QTest::keyClicks(j.get(), "7896000000019");
        QTest::keyClick(j.get(), Qt::Key_Return);
        const int64_t venda = j->VendaAtual();
        QVERIFY(venda > 0);

        // F1 by name, then by document.
        escolherNaPesquisa("francisca", false, "Francisca Silva Costa");
        QVERIFY(test::ativa(*j));
        QTest::keyClick(j.get(), Qt::Key_F1);
        // The field shows the customer's code zero-padded to six digits, then the name.
        QCOMPARE(j->ed_cliente->text(), QString("000002 Francisca Silva Costa"));
        escolherNaPesquisa("06584963799", true, "Rafael Lopes Lima");
        QVERIFY(test::ativa(*j));
        QTest::keyClick(j.get(), Qt::Key_F1);
        QCOMPARE(j->ed_cliente->text(), QString("000003 Rafael Lopes Lima"));

        // F1, F5: a new customer with his address; this shop asks for the delivery address, so
        // the chooser follows the pick, on his only address.
        s.Config.remove("canalVenda");
        // Setting canalVenda makes the shop ask for a delivery address, which is what brings the
        // address chooser up right after the pick.
        s.Config.put("canalVenda", true);
        test::onNextModal<TfrmFiltroCliente>([&](TfrmFiltroCliente& f) {
            test::Fechar fechar{f};
            QVERIFY(test::ativa(f));
            // The quick registration opens from inside the search (F5), so its handler must be
            // registered inside the search's handler, before F5 is pressed.
            test::onNextModal<Tf_clienteRapido>([&](Tf_clienteRapido& c) {
                test::Fechar fecharCadastro{c};
                QVERIFY(test::ativa(c));
                QTRY_COMPARE(foco(), c.EdtWhatsApp);
                digitar("19997776655");
                tecla(Qt::Key_Return);
                QTRY_COMPARE(foco(), c.edtNome);
                digitar("marina souza prado");
                tecla(Qt::Key_Tab);
                tecla(Qt::Key_Tab);
                digitar("52910473643");
                // The focus is put on edIdentificacao directly; one Tab from there reaches the
                // street field.
                c.edIdentificacao->setFocus();
                tecla(Qt::Key_Tab);
                digitar("rua barao de jaguara");
                tecla(Qt::Key_Tab);
                digitar("1020");
                tecla(Qt::Key_Tab);
                tecla(Qt::Key_Tab);
                digitar("centro");
                tecla(Qt::Key_Tab);
                // The city is never typed: by this point the window has filled it itself, in
                // capitals.
                QCOMPARE(c.edtCidade->text(), QString("CAMPINAS"));
                tecla(Qt::Key_Tab);
                digitar("13015002");
                // F6 saves the registration and closes it, handing the focus back to the search
                // window.
                tecla(Qt::Key_F6);
            });
            tecla(Qt::Key_F5);
            // The new customer comes back in capitals; 277 shows the back office gave her code
            // 9001.
            QTRY_COMPARE(nomes(f), QStringList{"MARINA SOUZA PRADO"});
            QTRY_COMPARE(foco(), f.edt_razao);
            tecla(Qt::Key_Return);
            tecla(Qt::Key_Return);
        });
        // Starts at -1 so that a chooser that never opened fails differently from one that listed
        // no address.
        int enderecos = -1;
        test::onNextModal<TfrmSelecaoEndereco>([&](TfrmSelecaoEndereco& e) {
            test::Fechar fechar{e};
            QVERIFY(test::ativa(e));
            enderecos = e.listEnderecos->count();
            QTRY_COMPARE(foco(), e.listEnderecos);
            tecla(Qt::Key_Return);
        });
        QVERIFY(test::ativa(*j));
        QTest::keyClick(j.get(), Qt::Key_F1);
        QCOMPARE(enderecos, 1);
        QCOMPARE(j->ed_cliente->text(), QString("009001 MARINA SOUZA PRADO"));
        // Three columns joined with '|' into one value: customer, delivery address and address all
        // 9001, her only address.
        QCOMPARE(
            t.valor("select cliente_id || '|' || cliente_endereco_entrega_id || '|' || cliente_endereco_id "
                    "from vendas where hibrido_id = ?",
                    {venda}),
            std::string("9001|9001|9001"));

        // The wizard: store credit with a down payment of 10,00 in cash, within the limit the shop
        // gives a new customer.
        bool concluiu = false;
        test::onNextModal<Tf_fechamento>([&](Tf_fechamento& w) {
            test::Fechar fechar{w};
            w.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&w));
            // Steps the grid toward the row of term id 5, at most ten times; Down is used while
            // the id is below 5, so this relies on the ids rising down the grid. If 5 is never
            // reached, the QCOMPARE below fails.
            for (int i = 0; i < 10 && prazoAtual(w) != 5; ++i)
                tecla(prazoAtual(w) < 5 ? Qt::Key_Down : Qt::Key_Up);
            QCOMPARE(prazoAtual(w), int64_t{5});
            tecla(Qt::Key_Return);
            // Tabs until the focus lands on the down-payment field; reaching mObs also ends the
            // loop.
            while (foco() != w.ed_valorEntrada && foco() != w.mObs)
                tecla(Qt::Key_Tab);
            digitar("10");
            tecla(Qt::Key_F6);
            QCOMPARE(foco(), w.FramePagamento->ListBox1);
            tecla(Qt::Key_Return);
            digitar("10");
            tecla(Qt::Key_Return);
            tecla(Qt::Key_F6);
            // The answer is queued before the F6 that asks "Reemprimir venda?", since the question
            // is answered by the scripted dialog service.
            t.dialogs->answer(false);  // "Reemprimir venda?"
            tecla(Qt::Key_F6);
            concluiu = w.Finalizada;
        });
        QVERIFY(test::ativa(*j));
        QTest::keyClick(j.get(), Qt::Key_F6);
        QVERIFY(concluiu);
        QVERIFY(liberacoes.empty());
        // Exactly one credit-situation query for customer 9001 went to the back office during the
        // closing.
        QCOMPARE(t.pedidos("/relationship/person/9001/credit-situation", "GET").size(), std::size_t{1});

        // The queued sync entries are read in id order; only those carrying a "venda" object are
        // sales, and exactly one is expected.
        std::vector<json::Object> vendas;
        for (const std::string& texto : t.linhas("select json from sincronizacao order by id")) {
            json::Object entrada = json::parseObject(texto);
            if (entrada.contains("venda")) vendas.push_back(entrada.obj("venda"));
        }
        QCOMPARE(vendas.size(), std::size_t{1});
        QCOMPARE(vendas[0].integer("cliente_id"), int64_t{9001});
        QCOMPARE(vendas[0].integer("cliente_endereco_entrega_id"), int64_t{9001});
        QCOMPARE(vendas[0].integer("prazo_id"), int64_t{5});
        QCOMPARE(vendas[0].obj("cliente").str("cpf_cnpj"), std::string("52910473643"));
        // The sale window is destroyed before the printer's received bytes are searched for the
        // customer's name.
        j.reset();
        QVERIFY(impressora.received().find("MARINA SOUZA PRADO") != std::string::npos);
    }

    // A customer with two addresses: "Endereços" moves the delivery to the other one after the
    // question.
    void enderecoDeEntregaPeloBotao() {
        test::TerminalClientes t;
        test::abrirCaixa(t.dialogs);
        Tform_venda j;
        j.show();
        QVERIFY(test::ativa(j));
        j.ac_novaAba->trigger();
        QTest::keyClicks(&j, "7896000000019");
        QTest::keyClick(&j, Qt::Key_Return);
        const int64_t venda = j.VendaAtual();
        escolherNaPesquisa("moreira almeida", false, "Patrícia Moreira Almeida");
        QVERIFY(test::ativa(j));
        QTest::keyClick(&j, Qt::Key_F1);
        // The pick sets the delivery to address 8, the one the chooser shows as current
        // ("Residencial").
        QCOMPARE(t.valor("select cliente_endereco_entrega_id from vendas where hibrido_id = ?", {venda}),
                 std::string("8"));
        test::onNextModal<TfrmSelecaoEndereco>([&](TfrmSelecaoEndereco& e) {
            test::Fechar fechar{e};
            QVERIFY(test::ativa(e));
            QCOMPARE(e.listEnderecos->currentItem()->text(), QString("Residencial"));
            QTRY_COMPARE(foco(), e.listEnderecos);
            tecla(Qt::Key_Down);
            // The yes is queued before Return, whose change of address asks the question checked
            // at the end.
            t.dialogs->answer(true);
            tecla(Qt::Key_Return);
        });
        // The button opens the chooser modally; when the click returns, both the delivery address
        // and the address have moved to 9.
        j.sbEndereco->click();
        QCOMPARE(t.valor("select cliente_endereco_entrega_id || '|' || cliente_endereco_id from vendas where "
                         "hibrido_id = ?",
                         {venda}),
                 std::string("9|9"));
        QCOMPARE(t.textos().back(), std::string("Endereço alterado, Continuar ? "));
    }

    // The counter layout: Enter on the customer's code makes it the sale's customer (a code of
    // nobody is told and changes nothing); an empty code and "..." search; "Inserir" in the
    // delivery combo registers an address and selects it.
    void balcaoCodigoDoClienteEInserirEndereco() {
        test::TerminalClientes t;
        t.sql("update quv_pdv set layout = 'balcao', active_checkout = 'false'");
        // The cache is cleared so the session reads the new layout before the window is built; the
        // draft made at 369 is then the window's current sale.
        startup::Sessao().LimparCache();
        const int64_t venda = t.novaVenda();
        Tform_venda j;
        j.show();
        QVERIFY(test::ativa(j));
        QCOMPARE(j.VendaAtual(), venda);
        sale::TpnlBalcaoCabecalho& c = *j.pnlBalcaoCabecalho;
        QLineEdit* codigo = c.frameBalcaoCliente->EditID;

        codigo->setFocus();
        codigo->selectAll();
        digitar("4321");
        tecla(Qt::Key_Return);
        QCOMPARE(t.textos().back(), std::string("Registro invalido"));
        // An unknown code leaves the customer as the draft started, 1.
        QCOMPARE(t.valor("select cliente_id from vendas where hibrido_id = ?", {venda}), std::string("1"));

        codigo->setFocus();
        codigo->selectAll();
        digitar("9");
        tecla(Qt::Key_Return);
        // Code 9 makes customer 9 the sale's customer, with her address 8 as the delivery.
        QCOMPARE(
            t.valor(
                "select cliente_id || '|' || cliente_endereco_entrega_id from vendas where hibrido_id = ?",
                {venda}),
            std::string("9|8"));
        QCOMPARE(c.frameBalcaoCliente->edt_name->text(), QString("Patrícia Moreira Almeida"));

        // An empty code searches, as "..." does.
        escolherNaPesquisa("rafael", false, "Rafael Lopes Lima");
        codigo->setFocus();
        codigo->clear();
        // Return on an empty code opens the search whose handler was registered at 396.
        tecla(Qt::Key_Return);
        QCOMPARE(t.valor("select cliente_id from vendas where hibrido_id = ?", {venda}), std::string("3"));
        escolherNaPesquisa("moreira almeida", false, "Patrícia Moreira Almeida");
        c.sbBuscarCliente->click();
        QCOMPARE(t.valor("select cliente_id from vendas where hibrido_id = ?", {venda}), std::string("9"));

        // "Inserir" in the delivery combo: the address form, by its CEP.
        test::onNextModal<accounts::TfrmEndereco>([&](accounts::TfrmEndereco& e) {
            test::Fechar fechar{e};
            QVERIFY(test::ativa(e));
            // The form opens on the CEP; after Tab the focus skips to the number, since the CEP
            // alone fills the street, district and city shown at 418.
            QTRY_COMPARE(foco(), e.edtCep);
            digitar("13271600");
            tecla(Qt::Key_Tab);
            QTRY_COMPARE(foco(), e.edtNumero);
            digitar("12");
            tecla(Qt::Key_F6);
        });
        c.cbEntrega->setCurrentIndex(c.cbEntrega->findText("Inserir"));
        // setCurrentIndex does not emit activated, which Qt sends only on user interaction, so it
        // is emitted by hand to run the combo's handler.
        emit c.cbEntrega->activated(c.cbEntrega->currentIndex());
        QCOMPARE(c.cbEntrega->currentText(), QString("Rua Doze de Outubro,12 - Vila Santana, Valinhos,SP"));
        QCOMPARE(t.valor("select cliente_endereco_entrega_id from vendas where hibrido_id = ?", {venda}),
                 std::string("9001"));
        // The new address got id 9001, is the sale's delivery address, and is stored as active.
        QCOMPARE(t.valor("select ativo from pessoas_endereco where id = 9001"), std::string("true"));
    }
};

int main(int argc, char** argv) {
    platform::ui::Application app(argc, argv);
    // Keeps the application running when a test's last window closes, so the following test
    // functions still have a working event loop.
    app.setQuitOnLastWindowClosed(false);
    VendaClientesTest t;
    return QTest::qExec(&t, argc, argv);
}
#include "venda_clientes_test.moc"
