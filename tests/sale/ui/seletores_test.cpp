// The small pickers of the sale, headless, on the sample shop: the price-table choice through the
// session's seam, the price-table frame, the person frame and the seller picker, driven by keys.
#include <QApplication>
#include <QtTest>

#include <optional>

#include "platform/ui/qt_dialogs.h"
#include "sale/draft/model_pessoa.h"
#include "sale/ui/frame_cliente_localiza.h"
#include "sale/ui/frame_tabelaPrecos.h"
#include "sale/ui/frmDefinirTabelaPreco.h"
#include "sale/ui/view_frmVendedorListar.h"
#include "startup/session/tobrik_pdv_sessao.h"
#include "support/modal.h"
#include "terminal_venda.h"

using namespace pdv;
using sale::TfrmDefinirTabelaPreco;
using sale::TfrmVendedorListar;

namespace {

// A modal window that just opened, made the active one so its shortcuts and focus work.
bool ativa(QWidget& janela) {
    janela.activateWindow();
    return QTest::qWaitForWindowActive(&janela);
}

// Closes a modal window the test left open when a check failed, so the caller's exec() returns.
struct Fechar {
    QWidget& janela;
    ~Fechar() {
        if (janela.isVisible()) janela.close();
    }
};

QStringList itens(const QListWidget& lista) {
    QStringList r;
    for (int i = 0; i < lista.count(); ++i)
        r << lista.item(i)->text();
    return r;
}

QStringList nomes(const TfrmVendedorListar& j) {
    QStringList r;
    for (int i = 0; i < j.RxDBGrid1->rowCount(); ++i)
        r << j.RxDBGrid1->item(i, 1)->text();
    return r;
}

// A window holding the frame, shown and active so the focus can be checked.
template <class Frame>
struct JanelaComFrame {
    QWidget janela;
    Frame* frame = new Frame(&janela);
    QLineEdit* outro = new QLineEdit(&janela);
    JanelaComFrame() {
        outro->move(0, 80);
        janela.show();
        janela.activateWindow();
        (void)QTest::qWaitForWindowActive(&janela);
    }
};

}  // namespace

class SeletoresTest : public QObject {
    Q_OBJECT

  private slots:
    void init() { t_ = std::make_unique<test::TerminalVenda>(); }
    void cleanup() {
        startup::seams::priceTablePicker.clear();
        sale::seams::customerSearch.clear();
        sale::seams::customerHistory.clear();
        t_.reset();
    }

    // Three active tables of priorities 2, 1 and 1: the choice lists the two of priority 1 first,
    // by name, and preselects the first; the pick is used for that call only and the window comes
    // back at the next; Esc leaves the picked id as it was. The frame lists them by name only.
    void tabelaDePrecosSemTabelaNoTerminal() {
        t_->sql("update tabela_preco set ativo = 'true', prioridade = 1 where id = 3");
        t_->sql("update quv_pdv set tabela_preco_id = 0");
        startup::seams::priceTablePicker.fill(&TfrmDefinirTabelaPreco::Escolher);
        startup::TSessao& sessao = startup::Sessao();

        int vezes = 0;
        test::onNextModal<TfrmDefinirTabelaPreco>([&](TfrmDefinirTabelaPreco& j) {
            Fechar fechar{j};
            QVERIFY(ativa(j));
            ++vezes;
            QCOMPARE(j.windowTitle(), QString("Tobrik Sistemas :: Definir Tabela de Preços"));
            QCOMPARE(itens(*j.DBLookupListBox1), (QStringList{"FUNCIONARIOS", "VAREJO", "ATACADO"}));
            QCOMPARE(j.DBLookupListBox1->currentRow(), 0);
            QTRY_VERIFY(QApplication::focusWidget() == j.DBLookupListBox1);
            QTest::keyClick(j.DBLookupListBox1, Qt::Key_Down);
            QTest::keyClick(j.DBLookupListBox1, Qt::Key_Return);
        });
        QCOMPARE(sessao.TabelaPrecoId(), int64_t(1));
        QCOMPARE(vezes, 1);

        test::onNextModal<TfrmDefinirTabelaPreco>([&](TfrmDefinirTabelaPreco& j) {
            Fechar fechar{j};
            QVERIFY(ativa(j));
            ++vezes;
            QTest::keyClick(j.DBLookupListBox1, Qt::Key_Escape);
        });
        QCOMPARE(sessao.TabelaPrecoId(), int64_t(1));
        QCOMPARE(vezes, 2);

        // The frame asks the session too: the choice opens again, and its pick is selected.
        JanelaComFrame<sale::Tframe_tabelasPrecos> f;
        QCOMPARE(f.frame->Label1->text(), QString("Tabela Preço"));
        test::onNextModal<TfrmDefinirTabelaPreco>([&](TfrmDefinirTabelaPreco& j) {
            Fechar fechar{j};
            QVERIFY(ativa(j));
            ++vezes;
            QTest::keyClick(j.DBLookupListBox1, Qt::Key_End);
            QTest::keyClick(j.DBLookupListBox1, Qt::Key_Return);
        });
        f.frame->Carregar();
        QCOMPARE(vezes, 3);
        QStringList lista;
        for (int i = 0; i < f.frame->DBLookupComboBox1->count(); ++i)
            lista << f.frame->DBLookupComboBox1->itemText(i);
        QCOMPARE(lista, (QStringList{"ATACADO", "FUNCIONARIOS", "VAREJO"}));
        QCOMPARE(f.frame->DBLookupComboBox1->currentText(), QString("ATACADO"));
        QCOMPARE(f.frame->ObterTabelaId(), int64_t(2));
    }

    void frameDeTabelasComATabelaDoTerminal() {
        t_->sql("update quv_pdv set tabela_preco_id = 2");
        JanelaComFrame<sale::Tframe_tabelasPrecos> f;
        f.frame->Carregar();
        QCOMPARE(f.frame->DBLookupComboBox1->count(), 2);
        QCOMPARE(f.frame->ObterTabelaId(), int64_t(2));
        QTest::keyClick(f.frame->DBLookupComboBox1, Qt::Key_Down);
        QCOMPARE(f.frame->ObterTabelaId(), int64_t(1));
    }

    // Digits only; a valid, an inactive, an unknown and a large id; the name edit gives the
    // focus back to the id.
    void framePessoaPorId() {
        t_->sql(
            "insert into pessoas (id, nome, cliente, colaborador, ativo, empresa_registro_id) "
            "values (1234567, 'Cliente Grande', 'true', 'false', 'true', 1)");
        JanelaComFrame<sale::TframePessoaGet> f;
        sale::TframePessoaGet& p = *f.frame;
        QCOMPARE(p.Label1->text(), QString("Cliente"));
        QCOMPARE(p.EditID->toolTip(), QString("Informe ID"));
        p.EditID->setFocus();
        QTest::keyClicks(p.EditID, "1a2-,");
        QCOMPARE(p.EditID->text(), QString("12"));
        QCOMPARE(p.ObterId(), int64_t(12));
        QVERIFY(p.Localizar());
        QCOMPARE(p.edt_name->text(), QString("Lucas Santos Vieira"));
        QVERIFY(t_->textos().empty());

        t_->sql("update pessoas set ativo = 'false' where id = 12");
        f.outro->setFocus();
        QVERIFY(!p.Localizar());
        QCOMPARE(t_->ultimo(), std::string("Cadastro esta Inativado"));
        QVERIFY(p.edt_name->text().isEmpty());
        QTRY_VERIFY(QApplication::focusWidget() == p.EditID);

        p.EditID->setText("99999999");
        QVERIFY(!p.Localizar());
        QCOMPARE(t_->ultimo(), std::string("Registro invalido"));

        p.EditID->setText("1234567");
        QVERIFY(p.Localizar());
        QCOMPARE(p.ObterId(), int64_t(1234567));
        QCOMPARE(p.edt_name->text(), QString("Cliente Grande"));
        QCOMPARE(p.ObterCodigoOff(), std::string());

        // The name edit never keeps the focus.
        p.edt_name->setEnabled(true);
        p.edt_name->setFocusPolicy(Qt::StrongFocus);
        p.edt_name->setFocus();
        QTRY_VERIFY(QApplication::focusWidget() == p.EditID);
    }

    // An empty id opens the customer search (of collaborators for a seller frame): nothing
    // picked, an id, an offline code of a person not yet sent; without the search the operator
    // is told.
    void framePessoaPelaPesquisa() {
        t_->sql(
            "insert into pessoas (id, nome, cliente, colaborador, ativo, codigooff) "
            "values (null, 'Cliente Novo', 'true', 'false', 'true', 'OFF-7')");
        JanelaComFrame<sale::TframePessoaGet> f;
        sale::TframePessoaGet& p = *f.frame;
        startup::Sessao().IdSelecionado = "33";
        QVERIFY(!p.Localizar());
        QCOMPARE(t_->ultimo(), std::string("Pesquisa de clientes não disponível nesta versão"));

        std::vector<bool> pedidos;
        bool limpo = true;  // the id picked before is cleared before each search
        std::optional<sale::PessoaEscolhida> resposta;
        sale::seams::customerSearch.fill([&](bool colaboradores) -> std::optional<sale::PessoaEscolhida> {
            pedidos.push_back(colaboradores);
            limpo = limpo && startup::Sessao().IdSelecionado.empty();
            return resposta;
        });
        QVERIFY(!p.Localizar());
        QVERIFY(p.EditID->text().isEmpty());

        p.Vendedor = true;
        resposta = sale::PessoaEscolhida{51, ""};
        QVERIFY(p.Localizar());
        QCOMPARE(p.EditID->text(), QString("51"));
        QCOMPARE(p.edt_name->text(), QString("Roberto Carlos Nogueira"));

        p.Vendedor = false;
        p.EditID->clear();
        resposta = sale::PessoaEscolhida{0, "OFF-7"};
        QVERIFY(p.Localizar());
        QCOMPARE(p.ObterId(), int64_t(0));
        QCOMPARE(p.ObterCodigoOff(), std::string("OFF-7"));
        QCOMPARE(p.edt_name->text(), QString("Cliente Novo"));
        QCOMPARE(pedidos, (std::vector<bool>{false, true, false}));
        QVERIFY(limpo);

        // Typing an id replaces the offline pick.
        p.EditID->setFocus();
        QTest::keyClicks(p.EditID, "3");
        QCOMPARE(p.ObterCodigoOff(), std::string());
        QVERIFY(p.Localizar());
        QCOMPARE(p.edt_name->text(), QString("Rafael Lopes Lima"));

        // The history button, with and without an id.
        std::vector<int64_t> historicos;
        sale::seams::customerHistory.fill([&](int64_t id) { historicos.push_back(id); });
        p.SpeedButton1->click();
        p.EditID->clear();
        p.SpeedButton1->click();
        QCOMPARE(historicos, std::vector<int64_t>{3});
    }

    // The seller list starts over every company and narrows at each keystroke; the arrows move
    // between the edits and the grid; Enter on the grid picks; Esc picks nothing.
    void vendedorPeloTeclado() {
        t_->sql(
            "insert into pessoas (id, nome, cliente, colaborador, ativo, empresa_registro_id) "
            "values (60, 'Marta Filial', 'false', 'true', 'true', 2)");
        startup::Sessao().IdSelecionado = "99";
        test::onNextModal<TfrmVendedorListar>([&](TfrmVendedorListar& j) {
            Fechar fechar{j};
            QVERIFY(ativa(j));
            QCOMPARE(j.windowTitle(), QString("Tobrik Sistemas :: Vendedor "));
            QCOMPARE(j.Frame1_1->EmpresaSelecionada(), std::string("-1"));
            QCOMPARE(nomes(j), (QStringList{"Ana Paula Ribeiro", "Marcos Antônio Ferreira", "Marta Filial",
                                            "Roberto Carlos Nogueira", "Tatiane Moura"}));
            QVERIFY(j.RxDBGrid1->isColumnHidden(2));
            QTRY_VERIFY(QApplication::focusWidget() == j.edtCodigo);
            QTest::keyClick(j.edtCodigo, Qt::Key_Right);
            QTRY_VERIFY(QApplication::focusWidget() == j.edtVendedor);
            QTest::keyClicks(j.edtVendedor, "m");
            QCOMPARE(nomes(j), (QStringList{"Marcos Antônio Ferreira", "Marta Filial", "Tatiane Moura"}));
            QTest::keyClicks(j.edtVendedor, "ar");
            QCOMPARE(nomes(j), (QStringList{"Marcos Antônio Ferreira", "Marta Filial"}));
            QTest::keyClicks(j.edtVendedor, " f");
            QCOMPARE(nomes(j), (QStringList{"Marcos Antônio Ferreira", "Marta Filial"}));
            QVERIFY(j.Frame1_1->selectCompany("1"));
            QCOMPARE(nomes(j), (QStringList{"Marcos Antônio Ferreira"}));
            QVERIFY(j.Frame1_1->selectCompany("-1"));
            QTest::keyClick(j.edtVendedor, Qt::Key_Left);
            QTRY_VERIFY(QApplication::focusWidget() == j.edtCodigo);
            // A code names that one person, whatever his kind: customer 6.
            QTest::keyClicks(j.edtCodigo, "6");
            QCOMPARE(nomes(j), QStringList{"Antônio Lopes Moreira"});
            QTest::keyClick(j.edtCodigo, Qt::Key_Backspace);
            QTest::keyClick(j.edtCodigo, Qt::Key_Down);
            QTRY_VERIFY(QApplication::focusWidget() == j.RxDBGrid1);
            QCOMPARE(j.RxDBGrid1->currentRow(), 0);
            QTest::keyClick(j.RxDBGrid1, Qt::Key_Down);
            QCOMPARE(j.RxDBGrid1->currentRow(), 1);
            QTest::keyClick(j.RxDBGrid1, Qt::Key_Up);
            QCOMPARE(j.RxDBGrid1->currentRow(), 0);
            QTRY_VERIFY(QApplication::focusWidget() == j.RxDBGrid1);
            QTest::keyClick(j.RxDBGrid1, Qt::Key_Up);
            QTRY_VERIFY(QApplication::focusWidget() == j.edtCodigo);
            QTest::keyClick(j.edtCodigo, Qt::Key_Down);
            QTest::keyClick(j.RxDBGrid1, Qt::Key_Down);
            QTest::keyClick(j.RxDBGrid1, Qt::Key_Return);
        });
        QCOMPARE(TfrmVendedorListar::Escolher(), std::string("60"));
        QVERIFY(t_->textos().empty());

        test::onNextModal<TfrmVendedorListar>([&](TfrmVendedorListar& j) {
            Fechar fechar{j};
            QVERIFY(ativa(j));
            QVERIFY(j.Conexao);
            QTest::keyClick(j.edtCodigo, Qt::Key_Escape);
        });
        QCOMPARE(TfrmVendedorListar::Escolher(), std::string());
    }

  private:
    std::unique_ptr<test::TerminalVenda> t_;
};

int main(int argc, char** argv) {
    platform::ui::Application app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    SeletoresTest t;
    return QTest::qExec(&t, argc, argv);
}

#include "seletores_test.moc"
