// The program's start, the login window and the main window, headless, against the sample back
// office.
#include <QComboBox>
#include <QContextMenuEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <vector>

#include "app/ui/frmPrincipal.h"
#include "app/ui/sincronizacao_ui.h"
#include "platform/text/ascii.h"
#include "platform/ui/qt_dialogs.h"
#include "startup/backoffice/backoffice.h"
#include "startup/backoffice/model_login.h"
#include "startup/base/rotinas.h"
#include "startup/base/screen_cursor.h"
#include "startup/database/quv_conexao.h"
#include "startup/database/tabelas_terminal.h"
#include "startup/loja_local.h"
#include "startup/session/tobrik_pdv_sessao.h"
#include "startup/ui/base/frmWait.h"
#include "startup/ui/base/rotinas_ui.h"
#include "startup/ui/base/wcursos.h"
#include "startup/ui/start/f_download.h"
#include "startup/ui/start/f_selecionaEmpresa.h"
#include "startup/ui/start/frm_login.h"
#include "startup/ui/start/programa.h"
#include "support/backoffice/sample_back_office.h"
#include "support/db_values.h"
#include "support/modal.h"
#include "support/raw_http.h"
#include "support/scripted_dialogs.h"
#include "support/temp_home.h"

using namespace pdv;
using namespace pdv::startup;
using namespace pdv::app;

namespace {

std::string valor(const std::string& sql) {
    return test::value(banco(), sql);
}

// One login window over a fresh home, a running sample back office and a scripted dialog service.
struct Ambiente {
    test::TempHome home;
    test::SampleBackOffice backoffice;
    test::ScopedDialogs dialogs;
    std::unique_ptr<Tfrm_login> login;

    // mostrarJa: shows the window at once; a test that sets the back office up first calls mostrar().
    explicit Ambiente(bool mostrarJa = true) {
        backoffice.start();
        const std::string url = backoffice.baseUrl();
        home.write("conf.ini", "[geral]\nversao=1.25.08.01\n[backoffice]\napi_producao=" + url +
                                   "\napi_v1_producao=" + url + "\npdv=" + url + "\narquivos=" + url +
                                   "\ndownloads=" + url + "\n");
        login = std::make_unique<Tfrm_login>();
        DataModuleCreate();
        if (mostrarJa) mostrar();
    }
    void mostrar() { login->show(); }
    ~Ambiente() {
        if (auto* p = login->Principal()) p->hide();
        login.reset();
        if (sessionExists()) releaseSession();
        Tdm::destroy();
    }
    bool preparar() {
        return QTest::qWaitFor([&] { return login->isPrepared(); }, 60000);
    }

    void registrar(const char* email = "operador@loja.exemplo", const char* senha = "1234") {
        login->edtEmail->setText(email);
        login->edtSenha->setText(senha);
        login->edtApelido->setText("Caixa 1");
        login->btLogar->click();
    }
    void logar(const char* email, const char* senha) {
        login->edtEmail->setText(email);
        login->edtSenha->setText(senha);
        login->btLogar->click();
    }
};

// The application's override cursors, the top one first (left as they are).
std::vector<Qt::CursorShape> pilhaDeCursores() {
    std::vector<QCursor> pilha;
    while (const QCursor* c = QGuiApplication::overrideCursor()) {
        pilha.push_back(*c);
        QGuiApplication::restoreOverrideCursor();
    }
    std::vector<Qt::CursorShape> formas;
    for (auto c = pilha.rbegin(); c != pilha.rend(); ++c) {
        QGuiApplication::setOverrideCursor(*c);
        formas.insert(formas.begin(), c->shape());
    }
    return formas;
}

}  // namespace

class LoginTest : public QObject {
    Q_OBJECT

  private slots:
    // The main window the program makes after login.
    void initTestCase() {
        startup::seams::mainWindow.fill([]() -> MainWindow* { return new TfrmPrincipal(); });
    }
    void cleanupTestCase() { startup::seams::mainWindow.clear(); }

    void init() { seams::companyChooser.fill(&Tf_selecionaEmpresa::Escolher); }
    void cleanup() { seams::companyChooser.fill(nullptr); }

    void segundaInstanciaNaoAbreJanela() {
        test::TempHome home;
        test::ScopedDialogs dialogs;
        auto trava = lockInstance();
        QVERIFY(trava);
        auto* app = static_cast<platform::ui::Application*>(QCoreApplication::instance());
        QCOMPARE(runProgram(*app), 0);
        QCOMPARE(dialogs->texts(), std::vector<std::string>{"Ja existe uma instância aberta"});
        for (QWidget* w : QApplication::topLevelWidgets())
            QVERIFY(!qobject_cast<Tfrm_login*>(w));
        trava.reset();
        QVERIFY(lockInstance());  // free again once the first one let go
    }

    void registroComEscolhaDeEmpresa() {
        Ambiente a;
        QVERIFY(a.preparar());
        QVERIFY(a.login->pnlRegistro->isVisible());
        QCOMPARE(a.login->pnlRegistro->text(), QString("Não Registrado!"));
        QVERIFY(a.login->edtApelido->isVisible());
        QCOMPARE(a.login->Panel2->height(), 180);
        QCOMPARE(a.login->btLogar->y(), 432);
        QCOMPARE(a.login->lblRecuperaSenha->y(), 470);
        QCOMPARE(a.login->windowTitle(), QString("Varnel Sistemas "));
        QCOMPARE(a.login->lblVersion->text(), QString("1.25.08.01 (beta)"));
        QVERIFY(a.login->edtSenha->text().isEmpty());
        QVERIFY(QFile::exists(QString::fromStdString((a.home / "imagem/default.jpg").string())));
        // The conditional list's report templates come from the sample back office too.
        for (const char* modelo : {"condicionalFull.fr3", "condicionalItem.fr3", "condicionalSimples.fr3"})
            QVERIFY2(QFile::exists(QString::fromStdString((a.home / "frx" / modelo).string())), modelo);

        // A blank nickname sends nothing.
        a.login->edtEmail->setText("gerente@loja.exemplo");
        a.login->edtSenha->setText("4321");
        a.login->edtApelido->setText("   ");
        a.backoffice.clearRequests();
        a.login->btLogar->click();
        QCOMPARE(a.dialogs->texts(), std::vector<std::string>{"Informe um apelido para este equipamento"});
        QVERIFY(a.backoffice.requests().empty());

        // The operator picks the second company in the chooser.
        test::onNextModal<Tf_selecionaEmpresa>([](Tf_selecionaEmpresa& janela) {
            janela.cbEmpresa->setCurrentIndex(1);
            janela.Button1->click();
        });
        a.registrar("gerente@loja.exemplo", "4321");
        QCOMPARE(a.dialogs->texts().size(), size_t(1));
        QCOMPARE(valor("select count(*) from quv_pdv"), std::string("1"));
        QCOMPARE(a.backoffice.state().terminals().back().company, int64_t(2));
        QVERIFY(!a.login->edtApelido->isVisible());
        QVERIFY(!a.login->pnlRegistro->isVisible());
        QCOMPARE(a.login->Panel2->height(), 125);
        QCOMPARE(a.login->btLogar->y(), 378);
    }

    void primeiraImportacaoELogin() {
        Ambiente a;
        QVERIFY(a.preparar());
        a.registrar();
        QCOMPARE(valor("select first_sinc from quv_pdv"), std::string("true"));

        // The program's screen cursor, over two cursors other parts of it set.
        seams::screenCursor.fill(&TWaitCursor::DefinirCursor);
        struct Limpar {
            ~Limpar() {
                seams::screenCursor.clear();
                while (QGuiApplication::overrideCursor())
                    QGuiApplication::restoreOverrideCursor();
            }
        } limpar;
        QGuiApplication::setOverrideCursor(QCursor(Qt::CrossCursor));
        QGuiApplication::setOverrideCursor(QCursor(Qt::SizeAllCursor));

        // Wrong password first: the import runs, then the operator check refuses.
        QStringList vistas;
        std::vector<Qt::CursorShape> cursores;
        QTimer amostra;
        QObject::connect(&amostra, &QTimer::timeout, [&] {
            if (!a.login->mProcesso->isVisible()) return;
            vistas << a.login->mProcesso->toPlainText();
            const QCursor* c = QGuiApplication::overrideCursor();
            cursores.push_back(c ? c->shape() : Qt::ArrowCursor);
            // A wait among the events the import lets run (a call of another window), nested.
            BusyCursor outra;
        });
        amostra.start(5);
        a.logar("operador@loja.exemplo", "errada");
        amostra.stop();
        // The hourglass all through the import, though waits ran and ended inside it; then the
        // cursors as they were.
        QVERIFY2(cursores.size() > 1, std::to_string(cursores.size()).c_str());
        QCOMPARE(std::count(cursores.begin(), cursores.end(), Qt::WaitCursor), std::ssize(cursores));
        QCOMPARE(pilhaDeCursores(), (std::vector<Qt::CursorShape>{Qt::SizeAllCursor, Qt::CrossCursor}));
        QVERIFY(!vistas.isEmpty());
        QVERIFY(vistas.first().startsWith("Conectando Com servidor..."));
        QVERIFY(vistas.join("\n").contains("Preparando Download..."));
        QVERIFY(!a.login->mProcesso->isVisible());
        QCOMPARE(valor("select first_sinc from quv_pdv"), std::string("false"));
        QCOMPARE(a.dialogs->texts(), std::vector<std::string>{"Senha Invalida"});
        QVERIFY(!a.login->Principal());
        QVERIFY(a.login->btLogar->isEnabled());
        QCOMPARE(a.home.read("conf.ini").find("usuario="), std::string::npos);

        a.dialogs->clear();
        a.logar("inativo@loja.exemplo", "1234");
        QCOMPARE(a.dialogs->texts(), std::vector<std::string>{"Usuario Inativo"});
        QVERIFY(!a.login->Principal());

        a.dialogs->clear();
        a.backoffice.clearRequests();
        a.logar("operador@loja.exemplo", "1234");
        QVERIFY(a.dialogs->texts().empty());
        // The import ran once only.
        for (const auto& r : a.backoffice.requests())
            QVERIFY(r.path.find("download-first") == std::string::npos);
        auto* p = static_cast<TfrmPrincipal*>(a.login->Principal());
        QVERIFY(p);
        QVERIFY(p->isVisible());
        QVERIFY(!a.login->isVisible());
        QCOMPARE(p->windowTitle(), QString("Varnel Sistemas "));
        const std::string razao = valor("select empresa from empresa order by rowid limit 1");
        QCOMPARE(p->pnlLoja->text().toStdString(), "    " + razao);
        QCOMPARE(p->lblCNPJ->text().toStdString(), FormatarCnpj(valor("select cnpj from empresa limit 1")));
        QCOMPARE(p->lblUnidade->text().toStdString(), valor("select nomeresumido from empresa limit 1"));
        const std::string nome = valor("select nome_completo from usuarios where id = 1");
        QCOMPARE(p->lblUsuario->text().toStdString(),
                 " Usuario: " + nome + "  PDV: Caixa 1  |  Versão 1.25.08.01 (beta)");
        // The e-mail of a good login is remembered, though the window is only hidden.
        QVERIFY(a.login->isHidden());
        QVERIFY(a.home.read("conf.ini").find("usuario=operador@loja.exemplo\n") != std::string::npos);
    }

    void falhaNaImplantacao() {
        Ambiente a;
        QVERIFY(a.preparar());
        a.registrar();
        a.backoffice.state().firstImportScript("insert into nada values (1);\n");
        a.logar("operador@loja.exemplo", "1234");
        QCOMPARE(a.dialogs->texts(),
                 std::vector<std::string>{
                     "Falha na Implantacao\nFalha ao Importar Script : veja o arquivo importacao.txt"});
        QVERIFY(!a.login->Principal());
        QCOMPARE(valor("select first_sinc from quv_pdv"),
                 std::string("true"));  // tried again at the next start

        // The back office's own message reaches the box.
        a.dialogs->clear();
        const std::string token = platform::text::toLowerAscii(valor("select token_remoto from quv_pdv"));
        a.backoffice.failNext(409, R"({"msg":"carga em preparo"})", 1,
                              "/general/pdv/" + token + "/download-first");
        a.logar("operador@loja.exemplo", "1234");
        QCOMPARE(a.dialogs->texts(),
                 std::vector<std::string>{"Falha na Implantacao\nFalha: carga em preparo"});
    }

    // Registering with no back office to answer says what failed and where to look.
    void registroSemServidorDizPorque() {
        Ambiente a;
        QVERIFY(a.preparar());
        const std::string url = a.backoffice.baseUrl() + "general/pdv/";
        a.backoffice.stop();
        a.registrar();
        QCOMPARE(a.dialogs->texts(),
                 std::vector<std::string>{"Registro do terminal não concluído: o servidor não "
                                          "respondeu (" +
                                          url + "). Consulte o log (log.txt)"});
        QCOMPARE(valor("select count(*) from quv_pdv"), std::string("0"));
        QVERIFY(a.login->edtApelido->isVisible());
    }

    // The window's calls to the back office run in a worker behind the wait window: with a back
    // office that takes its time, the window is painted before the first call goes out and keeps
    // repainting, taking keys and running its timers while the calls are out.
    void janelaRespondeEnquantoBusca() {
        Ambiente a(false);
        for (const char* rota :
             {"/download/", "/general/pdv/app/version/", "/atualizacao/condicionalFull.fr3"})
            a.backoffice.delayNext(std::chrono::milliseconds(1500), 1, rota);

        struct Observador : QObject {
            Ambiente* a;
            std::function<bool()> buscando;
            std::optional<std::size_t> pedidosNaPrimeiraPintura;
            int pinturas = 0;
            int teclasEsc = 0;
            bool eventFilter(QObject*, QEvent* e) override {
                if (e->type() == QEvent::Paint) {
                    if (!pedidosNaPrimeiraPintura) pedidosNaPrimeiraPintura = a->backoffice.requests().size();
                    if (buscando()) ++pinturas;
                } else if (e->type() == QEvent::KeyPress &&
                           static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape && buscando()) {
                    ++teclasEsc;
                }
                return false;
            }
        } observador;
        observador.a = &a;
        observador.buscando = [&] { return !a.login->isPrepared() && !a.backoffice.requests().empty(); };
        a.login->installEventFilter(&observador);

        int tiques = 0;
        bool esperaVista = false;
        bool botaoLiberado = false;
        QTimer relogio;
        QObject::connect(&relogio, &QTimer::timeout, [&] {
            if (!observador.buscando()) return;
            ++tiques;
            esperaVista = esperaVista || (TfrmWait::instance() && TfrmWait::instance()->isVisible());
            botaoLiberado = botaoLiberado || a.login->btLogar->isEnabled();
            a.login->update();
            QCoreApplication::postEvent(a.login.get(),
                                        new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
        });
        relogio.start(20);
        a.mostrar();
        QVERIFY(a.preparar());
        relogio.stop();
        a.login->removeEventFilter(&observador);

        QCOMPARE(observador.pedidosNaPrimeiraPintura, std::optional<std::size_t>(0));
        QVERIFY2(tiques >= 3, std::to_string(tiques).c_str());
        QVERIFY(observador.pinturas > 0);
        QVERIFY(observador.teclasEsc > 0);
        QVERIFY(esperaVista);
        QVERIFY(!botaoLiberado);  // no login while the window gets ready
        QVERIFY(!TfrmWait::instance() || !TfrmWait::instance()->isVisible());
        QVERIFY(a.login->btLogar->isEnabled());
    }

    // A registered terminal whose back office takes connections and never answers: the calls of
    // the set-up are given up within the one configured wait, the window never reads "Não Registrado",
    // the focus waits in the password (the e-mail is remembered), and the operator logs in
    // offline.
    void backofficeMudoNaoPrendeOLogin() {
        test::TempHome home;
        test::ScopedDialogs dialogs;
        test::SilentServer mudo;
        const std::string url = mudo.baseUrl();
        home.write("conf.ini",
                   "[geral]\nversao=1.25.08.01\n[autenticacao]\nusuario=operador@loja.exemplo\n"
                   "[backoffice]\nespera_inicio=1\napi_producao=" +
                       url + "\napi_v1_producao=" + url + "\npdv=" + url + "\narquivos=" + url +
                       "\ndownloads=" + url + "\n");
        auto login = std::make_unique<Tfrm_login>();
        DataModuleCreate();
        {
            test::SampleShop shop(test::sampleDataDir());
            test::loja::carregarLoja(shop);
        }
        test::loja::sql(
            "update quv_pdv set id = 7, apelido = 'Caixa 1', first_sinc = 'false', "
            "token_remoto = 'ABCDEF0123456789ABCDEF0123456789'");

        // Sampled while the set-up runs its calls (its waits run the window's events).
        bool ocupada = false, naoRegistrado = false;
        QWidget* foco = nullptr;
        QTimer amostra;
        QObject::connect(&amostra, &QTimer::timeout, [&] {
            if (login->isPrepared() || !TfrmWait::instance() || !TfrmWait::instance()->isVisible()) return;
            ocupada = true;
            naoRegistrado = naoRegistrado || login->pnlRegistro->isVisible();
            foco = login->focusWidget();
        });
        amostra.start(10);
        login->show();
        QVERIFY(QTest::qWaitFor([&] { return login->isPrepared(); }, 60000));
        amostra.stop();
        QVERIFY(ocupada);
        QVERIFY(!naoRegistrado);
        QCOMPARE(foco, static_cast<QWidget*>(login->edtSenha));
        QVERIFY(login->pnlRegistro->isHidden());
        QVERIFY(login->btLogar->isEnabled());
        QCOMPARE(login->focusWidget(), static_cast<QWidget*>(login->edtSenha));
        // Every call of the set-up (support files, version, templates) was given up within the
        // one configured wait they share, not each after a wait of its own: the first waited it
        // out, the others were then not sent, or (on a slow run) met the little that was left of
        // the wait while connecting. The log says so for each.
        int chamadas = 0, esperaram = 0;
        for (const QString& linha : QString::fromStdString(home.read("log.txt")).split('\n')) {
            if (!linha.contains("(código ") && !linha.contains("Error Request : ")) continue;
            ++chamadas;
            const bool esperou = linha.contains("transferred the last 1 seconds");
            esperaram += esperou ? 1 : 0;
            const QRegularExpressionMatch resto =
                QRegularExpression("\\(código 28:.* after (\\d+) ms").match(linha);
            const bool restoDaEspera = !esperou && resto.hasMatch() && resto.captured(1).toInt() < 1000;
            QVERIFY2(esperou || restoDaEspera || linha.contains("transfer stopped by the caller"),
                     qPrintable(linha));
        }
        QVERIFY(chamadas >= 3);
        QVERIFY2(esperaram <= 1, std::to_string(esperaram).c_str());

        login->edtSenha->setText("1234");
        login->btLogar->click();
        QVERIFY(dialogs->texts().empty());
        QVERIFY(login->Principal());
        login->Principal()->hide();
        login.reset();
        if (sessionExists()) releaseSession();
        Tdm::destroy();
    }

    // With a new version announced the steps keep their order: support files, the version, the
    // update window with its download, the message, then the report templates.
    void atualizacaoNaOrdemDosPassos() {
        seams::updateWindow.fill(&Tf_download::Executar);
        Ambiente a(false);
        a.backoffice.state().setAnnouncedVersion("1.26.01.01");
        a.backoffice.state().setUpdateFile("new_pdv", std::string(100000, 'n'));
        a.mostrar();
        const bool preparada = a.preparar();
        seams::updateWindow.fill(nullptr);
        QVERIFY(preparada);
        QCOMPARE(a.dialogs->texts(), std::vector<std::string>{"Feche a Aplicação e Abra novamente"});
        QCOMPARE(a.home.read("pdv"), std::string(100000, 'n'));
        QVERIFY(a.home.read("conf.ini").find("versao=1.26.01.01") != std::string::npos);
        std::string passos;
        for (const auto& r : a.backoffice.requests()) {
            char passo = '?';
            if (r.path.rfind("/download/", 0) == 0 || r.path == "/atualizacao/load-sincronizacao.gif")
                passo = 'A';
            else if (r.path.rfind("/general/pdv/app/version/", 0) == 0)
                passo = 'V';
            else if (r.path == "/atualizacao/new_pdv")
                passo = 'U';
            else if (r.path.find(".fr3") != std::string::npos)
                passo = 'M';
            if (passos.empty() || passos.back() != passo) passos += passo;
        }
        QCOMPARE(passos, std::string("AVUM"));
    }

    // Esc while the update window's download runs stops it: the transfer is cut, the bar is back
    // at 0 and the window says "Download Encerrado..." until Esc closes it; the program file is
    // as it was and nothing was left beside it. (The file host takes the connection and never
    // answers, so only the stop ends the download.)
    void atualizacaoEncerradaPeloOperador() {
        test::TempHome home;
        test::ScopedDialogs dialogs;
        test::SilentServer mudo;
        home.write("conf.ini", "[backoffice]\narquivos=" + mudo.baseUrl() + "\n");
        home.write("pdv", "programa instalado");
        QString texto;
        int barra = -1;
        bool aberta = false;
        // Each step waits apart: the window's own wait for the download runs the events that
        // bring them, and ends only once the step before it returned.
        Tf_download* janela = nullptr;
        test::whenReady(
            [&] {
                janela = qobject_cast<Tf_download*>(QApplication::activeModalWidget());
                return janela && janela->Baixando();
            },
            [&] {
                QTest::keyClick(janela, Qt::Key_Escape);
                test::whenReady([&] { return !janela->Baixando(); },
                                [&] {
                                    texto = janela->lConnectionInfo->text();
                                    barra = janela->ProgressBar1->value();
                                    aberta = janela->isVisible();
                                    QTest::keyClick(janela, Qt::Key_Escape);
                                },
                                "the download stopped");
            },
            "the download running");
        QVERIFY(!Tf_download::Executar());
        QCOMPARE(texto, QString("Download Encerrado..."));
        QCOMPARE(barra, 0);
        QVERIFY(aberta);
        QCOMPARE(home.read("pdv"), std::string("programa instalado"));
        for (const auto& arquivo : std::filesystem::directory_iterator(home.dir()))
            QVERIFY2(arquivo.path().filename().string().find("new_pdv") == std::string::npos,
                     arquivo.path().c_str());
    }

    void saidaPerguntaEDesligaNaOrdem() {
        test::TempHome home;
        test::ScopedDialogs dialogs;
        DataModuleCreate();
        createSession();
        TConexao().ExecutaSQL(
            "create table empresa (id integer, empresa text, cnpj text, nomeresumido text, fantasia text, "
            "cidade "
            "text, uf text);"
            "insert into empresa values (1, 'Loja Teste Ltda', '11222333000181', 'Loja Teste', 'Loja', 'Sao "
            "Paulo', "
            "'SP');",
            "t");
        std::vector<std::string> ordem;
        registerMainWindowThread({kUploadThreadOrder, [&](TfrmPrincipal&) { ordem.push_back("iniciar"); },
                                  [&] { ordem.push_back("parar"); }});
        {
            TfrmPrincipal p;
            p.show();
            p.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&p));
            QCOMPARE(p.pnlLoja->text(), QString("    Loja Teste Ltda"));
            QCOMPARE(p.lblCNPJ->text(), QString("11.222.333/0001-81"));
            QTRY_VERIFY(p.windowState() & Qt::WindowMaximized);
            // Restored by the operator, it is maximised again when it is activated again.
            p.setWindowState(Qt::WindowNoState);
            {
                QWidget outra;
                outra.show();
                outra.activateWindow();
                QVERIFY(QTest::qWaitForWindowActive(&outra));
            }
            p.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&p));
            QTRY_VERIFY(p.windowState() & Qt::WindowMaximized);
            QSignalSpy fechada(&p, &TfrmPrincipal::Fechada);

            dialogs->answer(false);
            QTest::keyClick(&p, Qt::Key_F12);
            QVERIFY(p.isVisible());
            QCOMPARE(fechada.count(), 0);
            QVERIFY(sessionExists());

            dialogs->answer(true);
            p.ac_sair->trigger();
            QCOMPARE(fechada.count(), 1);
            QVERIFY(!p.isVisible());
            QVERIFY(!sessionExists());
            QCOMPARE(dialogs->texts(), std::vector<std::string>(2, "Sair do Sistema?"));
        }
        QCOMPARE(ordem, (std::vector<std::string>{"iniciar", "parar"}));
        unregisterMainWindowThread(kUploadThreadOrder);
        Tdm::destroy();
    }

    // The Menu key opens the window's menu on its first entry: one Return runs it.
    void teclaMenuEUmEnter() {
        test::TempHome home;
        test::ScopedDialogs dialogs;
        DataModuleCreate();
        createSession();
        TConexao().ExecutaSQL(
            "create table empresa (id integer, empresa text, cnpj text, nomeresumido text, fantasia text, "
            "cidade text, uf text);"
            "insert into empresa values (1, 'Loja Teste Ltda', '11222333000181', 'Loja Teste', 'Loja', 'Sao "
            "Paulo', 'SP');",
            "t");
        {
            TfrmPrincipal p;
            p.show();
            // What the system sends for the Menu key.
            QObject::disconnect(p.ac_venda, &QAction::triggered, nullptr, nullptr);
            QSignalSpy vendas(p.ac_venda, &QAction::triggered);
            QContextMenuEvent tecla(QContextMenuEvent::Keyboard, QPoint(10, 10),
                                    p.mapToGlobal(QPoint(10, 10)));
            QApplication::sendEvent(&p, &tecla);
            QTRY_VERIFY(p.PopupMenu1->isVisible());
            QTest::keyClick(p.PopupMenu1, Qt::Key_Return);
            QCOMPARE(vendas.count(), 1);
            QTRY_VERIFY(!p.PopupMenu1->isVisible());
            dialogs->answer(true);
            p.ac_sair->trigger();
        }
        Tdm::destroy();
    }

    void modosDeJanela() {
        QWidget normal, maxima, cheia, outra;
        applyWindowMode(&normal, 0);
        applyWindowMode(&maxima, 1);
        applyWindowMode(&cheia, 2);
        applyWindowMode(&outra, 7);
        QCOMPARE(normal.windowState(), Qt::WindowNoState);
        QVERIFY(maxima.windowState() & Qt::WindowMaximized);
        QVERIFY(cheia.windowState() & Qt::WindowFullScreen);
        QVERIFY(cheia.windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(outra.windowState(), Qt::WindowNoState);
    }
};

int main(int argc, char** argv) {
    platform::ui::Application app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    LoginTest t;
    return QTest::qExec(&t, argc, argv);
}

#include "login_test.moc"
