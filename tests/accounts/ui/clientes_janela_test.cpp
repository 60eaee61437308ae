// The customer windows on a checkout of the sample shop against the sample back office, headless,
// driven by the keyboard: the people search, the quick registration from the phone (a person who
// has it, a number not on WhatsApp, a new customer, a phone the back office already knows), the
// duplicate-phone dialog, the customer card and the person view.
#include <QApplication>
#include <QtTest>

#include <optional>
#include <string>

#include "accounts/ui/f_clienteRapido.h"
#include "accounts/ui/frmClienteCad.h"
#include "accounts/ui/frmConfirmaCliente.h"
#include "accounts/ui/frmFiltroCliente.h"
#include "accounts/ui/frmPessoaView.h"
#include "platform/ui/qt_dialogs.h"
#include "startup/session/tobrik_pdv_sessao.h"
#include "terminal_clientes.h"

using namespace pdv;
using accounts::Tf_clienteRapido;
using accounts::TfrmFiltroCliente;
using test::digitar;
using test::foco;
using test::tecla;

namespace {

QStringList coluna(const platform::table::Table& t, const char* campo) {
    QStringList r;
    for (int i = 0; i < t.recordCount(); ++i)
        r << QString::fromStdString(t.cell(i, t.fieldIndex(campo)).asString());
    return r;
}

}  // namespace

class ClientesJanelaTest : public QObject {
    Q_OBJECT

  private slots:
    // Opening lists every active customer by name; a name narrows the list; Enter goes to the
    // grid and Enter picks. By document (its digits, punctuated or not), by id (an inactive person too), a
    // person not yet sent (his offline code); Up on the first row goes back to the name; Esc picks nothing.
    void pesquisaPeloTeclado() {
        test::TerminalClientes t;
        t.sql(
            "insert into pessoas (id, nome, cliente, ativo, codigooff) values "
            "(null, 'Cliente Offline Teste', 'true', 'true', 'OFF-9')");
        const int ativos =
            std::stoi(t.valor("select count(*) from pessoas where ativo = 'true' and cliente = 'true'"));

        test::onNextModal<TfrmFiltroCliente>([&](TfrmFiltroCliente& j) {
            test::Fechar fechar{j};
            QVERIFY(test::ativa(j));
            QCOMPARE(j.windowTitle(), QString("Store :: Filtro de Pessoas"));
            QTRY_COMPARE(j.qPessoas.recordCount(), ativos);
            QCOMPARE(j.statusPanel()->text(), QString("Registro(s) Encontrado(s):%1").arg(ativos));
            QCOMPARE(coluna(j.qPessoas, "nome").first(), QString("Adriana Martins Souza"));
            QTRY_COMPARE(foco(), j.edt_razao);
            digitar("francisca");
            QTRY_COMPARE(coluna(j.qPessoas, "nome"), QStringList{"Francisca Silva Costa"});
            QCOMPARE(coluna(j.qPessoas, "fone"), QStringList{"(19) 9.5080-2654"});
            tecla(Qt::Key_Return);
            QCOMPARE(foco(), j.DBGrid1);
            tecla(Qt::Key_Return);
        });
        std::optional<sale::PessoaEscolhida> escolhida = TfrmFiltroCliente::Escolher(false);
        QVERIFY(escolhida);
        QCOMPARE(escolhida->id, int64_t{2});
        QCOMPARE(startup::Sessao().IdSelecionado, std::string("2"));

        test::onNextModal<TfrmFiltroCliente>([&](TfrmFiltroCliente& j) {
            test::Fechar fechar{j};
            QVERIFY(test::ativa(j));
            QTRY_COMPARE(foco(), j.edt_razao);
            tecla(Qt::Key_Tab);
            QCOMPARE(foco(), j.edt_CNPJ);
            digitar("0658496");
            tecla(Qt::Key_F4);
            QCOMPARE(coluna(j.qPessoas, "nome"), QStringList{"Rafael Lopes Lima"});
            QCOMPARE(coluna(j.qPessoas, "cashback"), QStringList{"Sim"});
            // A CPF typed with its usual punctuation is found by its digits.
            j.edt_CNPJ->clear();
            digitar("291.647.988-01");
            tecla(Qt::Key_F4);
            QCOMPARE(coluna(j.qPessoas, "nome"), QStringList{"Francisca Silva Costa"});
            j.edt_CNPJ->clear();
            digitar("291.647");
            tecla(Qt::Key_F4);
            QCOMPARE(coluna(j.qPessoas, "nome"), QStringList{"Francisca Silva Costa"});
            // An id names one person, whatever the other fields say: an inactive one too.
            j.edt_ID->setText("8");
            tecla(Qt::Key_F4);
            QCOMPARE(coluna(j.qPessoas, "nome"), QStringList{"Carlos Andrade Carvalho"});
            j.edt_ID->clear();
            j.edt_CNPJ->clear();
            j.edt_razao->setFocus();
            digitar("offline teste");
            tecla(Qt::Key_F4);
            QCOMPARE(coluna(j.qPessoas, "nome"), QStringList{"Cliente Offline Teste"});
            tecla(Qt::Key_Down);
            QCOMPARE(foco(), j.DBGrid1);
            tecla(Qt::Key_Up);
            QCOMPARE(foco(), j.edt_razao);
            tecla(Qt::Key_Down);
            tecla(Qt::Key_Return);
        });
        escolhida = TfrmFiltroCliente::Escolher(false);
        QVERIFY(escolhida);
        QCOMPARE(escolhida->id, int64_t{0});
        QCOMPARE(escolhida->codigoOff, std::string("OFF-9"));
        QCOMPARE(startup::Sessao().IdSelecionado, std::string("OFF-9"));

        test::onNextModal<TfrmFiltroCliente>([&](TfrmFiltroCliente& j) {
            test::Fechar fechar{j};
            QVERIFY(test::ativa(j));
            QTRY_VERIFY(j.qPessoas.recordCount() > 0);
            tecla(Qt::Key_Escape);
        });
        QVERIFY(!TfrmFiltroCliente::Escolher(false));
        QVERIFY(startup::Sessao().IdSelecionado.empty());
        QVERIFY(t.textos().empty());
    }

    // F5: a phone some local customers have lists them, and "&Confirma" takes one; the search
    // then shows him by id.
    void cadastroRapidoComTelefoneConhecido() {
        test::TerminalClientes t;
        test::onNextModal<TfrmFiltroCliente>([&](TfrmFiltroCliente& j) {
            test::Fechar fechar{j};
            QVERIFY(test::ativa(j));
            test::onNextModal<Tf_clienteRapido>([&](Tf_clienteRapido& c) {
                test::Fechar fecharCadastro{c};
                QVERIFY(test::ativa(c));
                QCOMPARE(c.windowTitle(), QString("Varnel Sistemas  : Clientes"));
                QCOMPARE(c.PageControl1->currentWidget(), c.tbInicio);
                QCOMPARE(c.width(), 520);
                QCOMPARE(c.RxDBLookupCombo1->currentText(), QString("BRASIL"));
                QTRY_COMPARE(foco(), c.EdtWhatsApp);
                digitar("19 98670-0137");
                tecla(Qt::Key_Return);
                QCOMPARE(c.PageControl1->currentWidget(), c.tbExistente);
                QCOMPARE(coluna(c.qExistente, "nome"), QStringList{"RAFAEL LOPES LIMA"});
                c.btConfirma->setFocus();
                tecla(Qt::Key_Return);
            });
            tecla(Qt::Key_F5);
            QCOMPARE(j.edt_ID->text(), QString("3"));
            QVERIFY(j.edt_razao->text().isEmpty());
            QTRY_COMPARE(coluna(j.qPessoas, "nome"), QStringList{"Rafael Lopes Lima"});
            QTRY_COMPARE(foco(), j.edt_razao);
            tecla(Qt::Key_Escape);
        });
        TfrmFiltroCliente::Escolher(false);
        QVERIFY(t.pedidos("/relationship/person/check").empty());
    }

    // A number not on WhatsApp stops at the phone page until the operator skips the check; then
    // the form, the nickname from the name, an invalid CPF refused before anything is sent, F6
    // registers and the search shows the new customer by his name.
    void cadastroRapidoDeUmClienteNovo() {
        test::TerminalClientes t;
        test::onNextModal<TfrmFiltroCliente>([&](TfrmFiltroCliente& j) {
            test::Fechar fechar{j};
            QVERIFY(test::ativa(j));
            test::onNextModal<Tf_clienteRapido>([&](Tf_clienteRapido& c) {
                test::Fechar fecharCadastro{c};
                QVERIFY(test::ativa(c));
                QTRY_COMPARE(foco(), c.EdtWhatsApp);
                digitar("1933334444");
                tecla(Qt::Key_Return);
                QCOMPARE(
                    t.textos().back(),
                    std::string("WhatsApp Invalido para prosseguir sem validar assinale a opção avançar sem "
                                "validar"));
                QCOMPARE(c.PageControl1->currentWidget(), c.tbInicio);
                QVERIFY(!c.ckIgnoreWhatsApp->isHidden());
                c.ckIgnoreWhatsApp->setChecked(true);
                c.EdtWhatsApp->setFocus();
                tecla(Qt::Key_Return);
                QCOMPARE(c.PageControl1->currentWidget(), c.tbCadastro);
                QCOMPARE(c.width(), 990);
                QCOMPARE(c.lblWhatsApp->text(), QString("(19)3333-4444"));
                QVERIFY(c.imgWhats->isHidden());
                QVERIFY(!c.imgPhone->isHidden());
                QTRY_COMPARE(foco(), c.edtNome);
                digitar("marina souza prado");
                tecla(Qt::Key_Tab);
                QCOMPARE(c.edtApelido->text(), QString("MARINA SOUZA PRADO"));
                tecla(Qt::Key_Tab);
                digitar("52910473644");  // a wrong check digit
                tecla(Qt::Key_F6);
                QVERIFY(c.isVisible());
                QVERIFY(t.pedidos("/relationship/person/", "POST").empty());
                QCOMPARE(foco(), c.edtCPF);
                c.edtCPF->selectAll();
                digitar("52910473643");
                c.edIdentificacao->setFocus();
                c.edIdentificacao->selectAll();
                digitar("casa");
                tecla(Qt::Key_Tab);
                digitar("rua barao de jaguara");
                tecla(Qt::Key_Tab);
                digitar("1020");
                c.edtCep->setFocus();
                digitar("13015002");
                tecla(Qt::Key_F6);
            });
            tecla(Qt::Key_F5);
            QCOMPARE(j.edt_razao->text(), QString("MARINA SOUZA PRADO"));
            QTRY_COMPARE(coluna(j.qPessoas, "id"), QStringList{"9001"});
            QCOMPARE(coluna(j.qPessoas, "fone"), QStringList{"(19)3333-4444"});
            QTRY_COMPARE(foco(), j.edt_razao);
            tecla(Qt::Key_Return);
            tecla(Qt::Key_Return);
        });
        const std::optional<sale::PessoaEscolhida> escolhida = TfrmFiltroCliente::Escolher(false);
        QVERIFY(escolhida);
        QCOMPARE(escolhida->id, int64_t{9001});
        QCOMPARE(t.linhas("select apelido, cpf_cnpj from pessoas where id = 9001"),
                 std::vector<std::string>{"MARINA SOUZA PRADO|52910473643"});
        QCOMPARE(
            t.linhas(
                "select tipo, endereco, numero, cep, ativo from pessoas_endereco where pessoa_id = 9001"),
            std::vector<std::string>{"CASA|RUA BARAO DE JAGUARA|1020|13015002|true"});
    }

    // The form filled by Tab alone, in the order it shows its fields: each text typed lands in the
    // field that has the focus, the segment is picked by its first letter, the classification
    // through "..." and its list by keys; the boxes tick with Space, Tab goes on to the buttons and
    // from "Voltar" back to the name, and Shift+Tab walks the same way back.
    void cadastroRapidoPreenchidoSoComTab() {
        test::TerminalClientes t;
        t.sql("update parametros_venda set cashback_ativo = 'true'");
        startup::Sessao().LimparCache();
        bool percorreu = false;
        test::onNextModal<Tf_clienteRapido>([&](Tf_clienteRapido& c) {
            test::Fechar fechar{c};
            QVERIFY(test::ativa(c));
            QTRY_COMPARE(foco(), c.EdtWhatsApp);
            digitar("19997776655");
            tecla(Qt::Key_Return);
            QCOMPARE(c.PageControl1->currentWidget(), c.tbCadastro);
            QTRY_COMPARE(foco(), c.edtNome);
            struct Campo {
                QLineEdit* campo;
                QString digitado;
                QString mostrado;
            };
            // The text each field shows after the keys (the classification's list and "..." come
            // between the segment and the e-mail).
            const auto preencher = [&](std::initializer_list<Campo> campos) {
                for (const Campo& k : campos) {
                    QCOMPARE(foco(), k.campo);
                    k.campo->selectAll();
                    digitar(k.digitado);
                    QCOMPARE(k.campo->text(), k.mostrado);
                    tecla(Qt::Key_Tab);
                }
            };
            preencher({{c.edtNome, "marina souza prado", "MARINA SOUZA PRADO"},
                       {c.edtApelido, "nina", "NINA"},
                       {c.edtCPF, "52910473643", "52910473643"},
                       {c.edtNascimento, "07031990", "07/03/1990"}});
            QCOMPARE(foco(), c.rxSegmento);
            digitar("c");
            QCOMPARE(c.rxSegmento->currentText(), QString("CONSTRUÇÃO CIVIL"));
            tecla(Qt::Key_Tab);
            QCOMPARE(foco(), c.btClassificacao);
            tecla(Qt::Key_Space);
            QCOMPARE(c.PageControl1->currentWidget(), c.tbClassificacao);
            QCOMPARE(foco(), c.CheckListBox1);
            tecla(Qt::Key_Space);
            tecla(Qt::Key_Tab);
            QCOMPARE(foco(), c.btOkClassificacao);
            tecla(Qt::Key_Space);
            QCOMPARE(c.PageControl1->currentWidget(), c.tbCadastro);
            QCOMPARE(c.edtClassificacao->text(), QString("CLIENTE VIP"));
            preencher({{c.edtEmail, "marina@exemplo.com.br", "marina@exemplo.com.br"},
                       {c.edIdentificacao, "trabalho", "TRABALHO"},
                       {c.edtEndereco, "rua barao de jaguara", "RUA BARAO DE JAGUARA"},
                       {c.edtNumero, "1020", "1020"},
                       {c.edtComplemento, "sala 4", "SALA 4"},
                       {c.edtBairro, "centro", "CENTRO"},
                       {c.edtCidade, "campinas", "CAMPINAS"},
                       {c.edtCep, "13015002", "13015002"}});
            for (QCheckBox* caixa : {c.ckCashBack, c.ckParticiparClube}) {
                QCOMPARE(foco(), caixa);
                tecla(Qt::Key_Space);
                QVERIFY(caixa->isChecked());
                tecla(Qt::Key_Tab);
            }
            QCOMPARE(foco(), c.btSalvar);
            tecla(Qt::Key_Tab);
            QCOMPARE(foco(), c.btVoltarCadastro);
            tecla(Qt::Key_Tab);
            QCOMPARE(foco(), c.edtNome);

            // Back: every stop of the form, from the name to the last button and round.
            const QWidget* paradas[] = {
                c.edtNome,           c.edtApelido, c.edtCPF,          c.edtNascimento, c.rxSegmento,
                c.btClassificacao,   c.edtEmail,   c.edIdentificacao, c.edtEndereco,   c.edtNumero,
                c.edtComplemento,    c.edtBairro,  c.edtCidade,       c.edtCep,        c.ckCashBack,
                c.ckParticiparClube, c.btSalvar,   c.btVoltarCadastro};
            for (std::size_t i = std::size(paradas); i-- > 0;) {
                tecla(Qt::Key_Backtab, Qt::ShiftModifier);
                QCOMPARE(foco(), paradas[i]);
            }
            QCOMPARE(c.edtNome->text(), QString("MARINA SOUZA PRADO"));
            percorreu = true;
            tecla(Qt::Key_Escape);
        });
        Tf_clienteRapido janela;
        janela.exec();
        QVERIFY(percorreu);
        QVERIFY(t.pedidos("/relationship/person/", "POST").empty());
    }

    // A phone the back office already knows (this terminal does not have it yet): the dialog
    // lists who has it, nobody is registered, and the window stays open saying so.
    void telefoneConhecidoDoServidorNaoFechaComoSucesso() {
        test::TerminalClientes t;
        t.sql("delete from pessoas_fone where pessoa_id = 2");
        bool listou = false;
        test::onNextModal<Tf_clienteRapido>([&](Tf_clienteRapido& c) {
            test::Fechar fechar{c};
            QVERIFY(test::ativa(c));
            QTRY_COMPARE(foco(), c.EdtWhatsApp);
            digitar("19950802654");
            tecla(Qt::Key_Return);
            QCOMPARE(c.PageControl1->currentWidget(), c.tbCadastro);
            QVERIFY(!c.imgWhats->isHidden());
            QTRY_COMPARE(foco(), c.edtNome);
            digitar("FRANCISCA COSTA");
            tecla(Qt::Key_Tab);
            test::onNextModal<accounts::TfrmConfirmaCliente>([&](accounts::TfrmConfirmaCliente& d) {
                test::Fechar fecharDialogo{d};
                QVERIFY(test::ativa(d));
                QCOMPARE(d.windowTitle(), QString("Tobrik Sistemas :: Confirmar"));
                QCOMPARE(coluna(d.cdsCliente, "razao"), QStringList{"Francisca Silva Costa"});
                QVERIFY(d.edtDuplicar->isHidden());
                listou = true;
                tecla(Qt::Key_Escape);
            });
            tecla(Qt::Key_F6);
            QVERIFY(listou);
            QVERIFY(c.isVisible());
            QCOMPARE(
                t.textos().back(),
                std::string("Nenhum cliente foi cadastrado: este telefone já pertence a outro cadastro"));
            tecla(Qt::Key_Escape);
        });
        Tf_clienteRapido janela;
        janela.exec();
        QVERIFY(janela.IdExistente.empty());
        QCOMPARE(t.valor("select count(*) from pessoas where nome = 'FRANCISCA COSTA'"), std::string("0"));
    }

    // The hidden confirmation of the dialog answers only to the word "duplicar".
    void dialogoDeDuplicadoSoComAPalavra() {
        test::TerminalClientes t;
        accounts::TfrmConfirmaCliente d;
        d.Preencher(platform::json::parseArray(R"([{"id":3,"nome":"A","fantasia":"","apelido":"B"},)"
                                               R"({"id":9,"nome":"C","fantasia":"D","apelido":""}])"));
        QCOMPARE(d.gridClientes->currentIndex().row(), 0);
        QVERIFY(!d.acConfirmar->isEnabled());
        const std::pair<const char*, bool> casos[] = {
            {"  Duplicar ", true}, {"duplicarx", false}, {"DUPLICAR", true}, {"", false}};
        for (const auto& [texto, habilitado] : casos) {
            d.edtDuplicar->setText(texto);
            QCOMPARE(d.acConfirmar->isEnabled(), habilitado);
        }
    }

    // The card: one stacked panel per address of the back office's record, only the last showing
    // its marked button; a customer without addresses keeps the design panel. "Editar Cliente
    // Selecionado" opens it from the search.
    void fichaDoCliente() {
        test::TerminalClientes t;
        {
            accounts::TfrmClienteCad card;
            card.Carregar(59);
            QCOMPARE(card.windowTitle(), QString("Varnel Sistemas  :: Clientes"));
            QCOMPARE(card.edtNome->text(), QString("Helena Duarte Campos"));
            QCOMPARE(card.edtApelido->text(), QString("LENA"));
            QCOMPARE(card.edtCnpj->text(), QString("31846205735"));
            QVERIFY(card.edtCnpj1->text().isEmpty());
            QCOMPARE(card.rxSegmento->currentIndex(), -1);
            QCOMPARE(card.rxSegmento->count(), 3);
            QCOMPARE(card.PaineisEndereco.size(), std::size_t{3});
            QVERIFY(card.pnlAddEndereco->isHidden());
            for (std::size_t i = 0; i < 3; ++i) {
                QCOMPARE(card.PaineisEndereco[i]->y(),
                         i == 0 ? 2 : card.PaineisEndereco[i - 1]->geometry().bottom() + 6);
                QCOMPARE(card.PaineisEndereco[i]->findChild<QToolButton*>("btUltimoEndereco")->isHidden(),
                         i != 2);
            }
        }
        {
            accounts::TfrmClienteCad card;
            card.Carregar(1);
            QVERIFY(card.PaineisEndereco.empty());
            QVERIFY(!card.pnlAddEndereco->isHidden());
        }
        bool abriu = false;
        test::onNextModal<TfrmFiltroCliente>([&](TfrmFiltroCliente& j) {
            test::Fechar fechar{j};
            QVERIFY(test::ativa(j));
            j.edt_ID->setText("9");
            tecla(Qt::Key_F4);
            test::onNextModal<accounts::TfrmClienteCad>([&](accounts::TfrmClienteCad& c) {
                abriu = c.edtNome->text() == "Patrícia Moreira Almeida" && c.PaineisEndereco.size() == 2;
                c.close();
            });
            j.b_editar->click();
            j.close();
        });
        TfrmFiltroCliente::Escolher(false);
        QVERIFY(abriu);
    }

    void vistaDaPessoa() {
        test::TerminalClientes t;
        accounts::TfrmPessoaView v;
        v.Exibir(platform::json::parseObject(
            R"({"id":7,"nome":"Joana","tipo_pessoa":"J","nascimento":"02/09/1988","renda":0,)"
            R"("enderecos":[{"principal":true,"tipo":"Casa","cep":"13015002"},{"principal":"false"}],)"
            R"("fones":[{"id":4,"tipo":"Celular","fone":"19997776655","contato":"JO"}],)"
            R"("classificacao":[{"id":1,"n_classificacao":"VIP"}]})"));
        QCOMPARE(v.edtRazao->text(), QString("Joana"));
        QCOMPARE(v.edtTipoPessoa->text(), QString("Estrangeira"));
        QCOMPARE(v.edtNascimento->text(), QString("02/09/1988"));
        QCOMPARE(v.edtRenda->text(), QString("0,00"));
        QCOMPARE(v.edtLimiteCredito->text(), QString("0,00"));
        QCOMPARE(v.qEnderecos.recordCount(), 2);
        QVERIFY(v.qEnderecos.cell(0, 0).asBoolean());
        QVERIFY(!v.qEnderecos.cell(1, 0).asBoolean());
        QCOMPARE(coluna(v.qFones, "fone"), QStringList{"19997776655"});
        QCOMPARE(coluna(v.qClassificacao, "descricao"), QStringList{"VIP"});
        QVERIFY(v.qEmails.isEmpty());
        QCOMPARE(v.PageControl1->tabText(v.PageControl1->currentIndex()), QString("Cadastro"));
    }
};

int main(int argc, char** argv) {
    platform::ui::Application app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    ClientesJanelaTest t;
    return QTest::qExec(&t, argc, argv);
}
#include "clientes_janela_test.moc"
