#include "startup/ui/start/frm_login.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QEventLoop>
#include <QFont>
#include <QGridLayout>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <filesystem>
#include <memory>

#include "platform/dialogs/dialogs.h"
#include "platform/ini/ini.h"
#include "platform/paths/paths.h"
#include "platform/text/ascii.h"
#include "platform/text/numbers.h"
#include "platform/ui/named.h"
#include "platform/ui/qt_dialogs.h"
#include "startup/backoffice/backoffice.h"
#include "startup/backoffice/estrutura_login.h"
#include "startup/backoffice/model_login.h"
#include "startup/base/historico_busca.h"
#include "startup/base/outgoing_request.h"
#include "startup/base/rotinas.h"
#include "startup/base/screen_cursor.h"
#include "startup/base/version.h"
#include "startup/database/quv_conexao.h"
#include "startup/session/tobrik_pdv_sessao.h"
#include "startup/sync/sincFirst.h"
#include "startup/ui/base/frmWait.h"
#include "startup/ui/base/rotinas_ui.h"

namespace pdv::startup {

namespace fs = std::filesystem;
namespace dialogs = platform::dialogs;

namespace {

constexpr const char* kSiteTreinamento = "https://treinamento.tobrik.example/";

QLabel* rotulo(const QString& texto, QWidget* pai, const char* nome) {
    return platform::ui::named<QLabel>(nome, texto, pai);
}

// conf.ini [backoffice] espera_inicio: the seconds a call of the set-up waits while nothing
// arrives (1 to 600; the default when unreadable).
long esperaInicialMs() {
    const Setting& chave = setting("backoffice", "espera_inicio");
    auto segundos = platform::text::parseWhole(LerConf(chave));
    if (!segundos || *segundos < 1 || *segundos > 600)
        segundos = platform::text::parseWhole(chave.textDefault);
    return static_cast<long>(*segundos) * 1000;
}

}  // namespace

Tfrm_login::Tfrm_login(QWidget* parent) : QWidget(parent) {
    setObjectName("frm_login");
    setFixedSize(760, 520);

    Panel3 = new QWidget(this);
    Panel3->setObjectName("Panel3");
    Panel3->setGeometry(0, 0, 300, 520);
    Panel3->setAutoFillBackground(true);
    QPalette lado = Panel3->palette();
    lado.setColor(QPalette::Window, QColor(0x00, 0x5f, 0x8c));
    Panel3->setPalette(lado);
    Image1 = rotulo({}, Panel3, "Image1");
    Image1->setGeometry(0, 0, 300, 520);
    Image1->setAlignment(Qt::AlignCenter);
    Label3 = rotulo({}, Panel3, "Label3");
    Label3->setGeometry(20, 440, 260, 60);
    Label3->setCursor(Qt::PointingHandCursor);

    Panel1 = new QWidget(this);
    Panel1->setObjectName("Panel1");
    Panel1->setGeometry(300, 0, 460, 520);
    Image2 = rotulo({}, Panel1, "Image2");
    Image2->setGeometry(110, 20, 240, 80);
    Image2->setAlignment(Qt::AlignCenter);
    pnlRegistro = rotulo("Não Registrado", Panel1, "pnlRegistro");
    pnlRegistro->setGeometry(30, 120, 400, 40);
    pnlRegistro->setAlignment(Qt::AlignCenter);

    Panel2 = new QWidget(Panel1);
    Panel2->setObjectName("Panel2");
    Panel2->setGeometry(30, 180, 400, 125);
    Label1 = rotulo("E-Mail", Panel2, "Label1");
    Label1->setGeometry(0, 0, 400, 20);
    edtEmail = new QLineEdit(Panel2);
    edtEmail->setObjectName("edtEmail");
    edtEmail->setGeometry(0, 22, 400, 30);
    Label2 = rotulo("Senha", Panel2, "Label2");
    Label2->setGeometry(0, 62, 400, 20);
    edtSenha = new QLineEdit(Panel2);
    edtSenha->setObjectName("edtSenha");
    edtSenha->setGeometry(0, 84, 400, 30);
    edtSenha->setEchoMode(QLineEdit::Password);
    lblApelido = rotulo("Apelido", Panel2, "lblApelido");
    lblApelido->setGeometry(0, 122, 400, 20);
    edtApelido = new QLineEdit(Panel2);
    edtApelido->setObjectName("edtApelido");
    edtApelido->setGeometry(0, 144, 400, 30);

    btLogar = new QPushButton("Logar", Panel1);
    btLogar->setObjectName("btLogar");
    btLogar->setGeometry(30, 378, 400, 36);
    lblRecuperaSenha = rotulo("Recuperar Senha?", Panel1, "lblRecuperaSenha");
    lblRecuperaSenha->setGeometry(30, 420, 400, 20);
    lblRecuperaSenha->setAlignment(Qt::AlignCenter);
    lblVersion = rotulo(kVersaoLog, Panel1, "lblVersion");
    lblVersion->setGeometry(30, 490, 400, 20);
    lblVersion->setAlignment(Qt::AlignRight);

    mProcesso = new QPlainTextEdit(Panel1);
    mProcesso->setObjectName("mProcesso");
    mProcesso->setReadOnly(true);
    mProcesso->setStyleSheet("QPlainTextEdit { background: black; color: lime; }");
    mProcesso->hide();

    connect(btLogar, &QPushButton::clicked, this,
            [this] { platform::ui::guard([this] { btLogarClick(); }); });
    connect(edtSenha, &QLineEdit::returnPressed, this,
            [this] { platform::ui::guard([this] { edtSenhaKeyPress(); }); });
    Label3->installEventFilter(this);
    FormCreate();
}

Tfrm_login::~Tfrm_login() {
    if (principal_) delete principal_.data();
}

void Tfrm_login::FormCreate() {
    setWindowTitle("Varnel Sistemas ");
    setLogVersion(lblVersion->text().toStdString());
    createSession();
    lblVersion->setText(kVersaoTela);
    resetSearchHistory();
    // The progress box fills its parent.
    mProcesso->setGeometry(Panel1->rect());
}

void Tfrm_login::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!mostrado_) {
        mostrado_ = true;
        // No login until the set-up is done.
        btLogar->setEnabled(false);
        QTimer::singleShot(1000, this, [this] { startFormShow(); });
    }
}

void Tfrm_login::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    // The set-up's calls start once the window is on screen: the system may expose a shown
    // window some time after the show.
    if (mostrado_ && !iniciado_) QTimer::singleShot(0, this, [this] { startFormShow(); });
}

void Tfrm_login::startFormShow() {
    if (iniciado_) return;
    iniciado_ = true;
    platform::ui::guard([this] { FormShow(); });
}

void Tfrm_login::FormShow() {
    // On screen before anything goes to the network. The calls then run in a worker behind the
    // wait window, one step after the other, while this window goes on painting and taking keys.
    // The layout is the local table's business: a registered terminal never reads "Não
    // Registrado" while the calls are out.
    AjustarLayoutRegistro();
    repaint();
    // The calls share one wait: once nothing has arrived on any of them for the configured
    // seconds, the set-up gives up what is left, so a back office that takes the connection and
    // never answers keeps the login closed for those seconds, however many calls there are; the
    // operator then logs in offline and the synchronisation threads try again.
    auto prazo = std::make_shared<SharedIdleDeadline>(esperaInicialMs());
    const WaitFor esperar = [prazo](const std::function<void()>& tarefa) {
        TfrmWait::runWhileWaiting([&] {
            GiveUpWhenIdle limite(*prazo);
            tarefa();
        });
    };
    const fs::path pasta = platform::paths::applicationFolder();
    const fs::path imagem = pasta / "imagem";
    VersaoInstalada = LerConf(setting("geral", "versao"));
    readHostSet();
    // The password edit starts empty; it keeps nothing between starts. The e-mail of the last
    // good login is there before the calls, so what the operator types meanwhile stays, and
    // with it remembered the password is what is left to type.
    edtSenha->clear();
    edtEmail->setText(QString::fromStdString(LerConf(setting("autenticacao", "usuario"))));
    if (edtEmail->text().trimmed().isEmpty())
        edtEmail->setFocus(Qt::OtherFocusReason);
    else
        edtSenha->setFocus(Qt::OtherFocusReason);
    std::error_code ec;
    fs::create_directories(imagem, ec);

    esperar([this] { downloadSupportFiles(); });
    if (fechando_) return;
    QPixmap marca(QString::fromStdString((pasta / "tobrik.bmp").string()));
    if (!marca.isNull())
        Image2->setPixmap(marca.scaled(Image2->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));

    std::string versao = VersaoInstalada;
    if (VerificarVersao(versao, esperar)) {
        GravarConf(setting("geral", "versao"), versao);
        dialogs::information("Feche a Aplicação e Abra novamente");
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    }
    if (fechando_) return;

    try {
        esperar([this] { BaixarModelosRelatorio(); });
    } catch (const std::exception& e) {
        // A template that cannot be fetched is tried again at the next start; the window
        // finishes its set-up all the same.
        GravarLog(std::string("Modelos de relatório: ") + e.what());
    }
    if (fechando_) return;
    AjustarLayoutRegistro();
    btLogar->setStyleSheet("QPushButton { background: black; color: white; }");
    btLogar->setEnabled(true);
    preparado_ = true;
}

void Tfrm_login::downloadSupportFiles() {
    const std::string pasta = PastaAplicacao();
    const std::string imagem = pasta + "imagem";
    struct Arquivo {
        std::string local;
        std::string pasta;
        std::string url;
        bool compactado;
    };
    const std::string downloads = downloadHostRoot();
    const std::string arquivos = fileHostRoot();
    // The program runs on Linux: the list holds no Windows runtime libraries.
    const Arquivo lista[] = {
        {"default.jpg", imagem, downloads + "download/default.jpg", false},
        {"load-sincronizacao.gif", pasta, arquivos + "atualizacao/load-sincronizacao.gif", false},
        {"tobrik.bmp", pasta, downloads + "download/tobrik.bmp", false},
        {"biblioteca.zip", pasta, downloads + "download/biblioteca.zip", true},
        {"schemas.zip", pasta, downloads + "download/schemas.zip", true},
        {"logos.zip", pasta, downloads + "download/logos.zip", true},
    };
    for (const auto& a : lista) {
        if (fs::exists(fs::path(a.pasta) / a.local)) continue;
        std::string erro;
        if (!BaixarArquivo(a.url, a.local, a.pasta, erro)) {
            GravarLog("Arquivo de apoio " + a.local + ": " + erro);
            continue;
        }
        if (a.compactado) {
            try {
                Descompactar(fs::path(a.pasta) / a.local, a.pasta);
            } catch (const std::exception& e) {
                GravarLog("Arquivo de apoio " + a.local + ": " + e.what());
            }
        }
    }
}

void Tfrm_login::BaixarModelosRelatorio() {
    TDownFile f;
    f.Pasta = PastaAplicacao() + "frx";
    f.SomenteSeFaltar = false;
    for (const char* nome : {"condicionalFull.fr3", "condicionalItem.fr3", "condicionalSimples.fr3"}) {
        f.Arquivo = nome;
        f.Link = fileHostRoot() + "atualizacao/" + nome;
        f.Baixar();
    }
}

void Tfrm_login::AjustarLayoutRegistro() {
    edtApelido->hide();
    lblApelido->hide();
    pnlRegistro->hide();
    Panel2->resize(Panel2->width(), 125);
    btLogar->move(btLogar->x(), 378);
    lblRecuperaSenha->move(lblRecuperaSenha->x(), 420);

    TConexao c;
    c.Qry.setSql("select count(*) from quv_pdv");
    c.Qry.open();
    if (c.Qry.field(0).asInteger() == 0) {
        pnlRegistro->setText("Não Registrado!");
        pnlRegistro->show();
        edtApelido->show();
        lblApelido->show();
        Panel2->resize(Panel2->width(), 180);
        btLogar->move(btLogar->x(), 432);
        lblRecuperaSenha->move(lblRecuperaSenha->x(), 470);
    }
}

void Tfrm_login::edtSenhaKeyPress() {
    btLogarClick();
}

bool Tfrm_login::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Label3 && event->type() == QEvent::MouseButtonRelease) {
        platform::ui::guard([this] { Label3Click(); });
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void Tfrm_login::Label3Click() {
    QDesktopServices::openUrl(QUrl(kSiteTreinamento));
}

bool Tfrm_login::runFirstImport(const std::string& token) {
    // The hourglass for the whole import, the calls inside it nested under it.
    BusyCursor ampulheta;
    btLogar->setEnabled(false);
    struct Restaurar {
        Tfrm_login* w;
        ~Restaurar() {
            w->mProcesso->clear();
            w->mProcesso->hide();
            w->pnlRegistro->setStyleSheet({});
        }
    } restaurar{this};

    if (!AtualizarEstrutura(&TfrmWait::runWhileWaiting)) return false;
    pnlRegistro->hide();
    mProcesso->clear();
    mProcesso->setGeometry(Panel1->rect());
    mProcesso->show();
    mProcesso->raise();
    mProcesso->appendPlainText("Conectando Com servidor...");
    QThread::msleep(500);

    QPointer<QPlainTextEdit> caixa(mProcesso);
    TSincFirst sinc(token, [caixa](const std::string& linha) {
        if (!caixa) return;
        caixa->appendPlainText(QString::fromStdString(linha));
        caixa->moveCursor(QTextCursor::End);
    });
    sinc.Iniciar();
    while (!sinc.Terminado()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 25);
        QThread::msleep(10);
    }
    sinc.Aguardar();
    QCoreApplication::processEvents();
    if (!sinc.Sucesso()) {
        // The line that told why, so the reason stays in sight once the progress box is gone.
        const std::string falha = sinc.Falha();
        dialogs::error(falha.empty() ? std::string("Falha na Implantacao")
                                     : "Falha na Implantacao\n" + falha);
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        return false;
    }
    TClassLogin login;
    login.TokenRemoto = token;
    login.ConcluirPrimeiraSincronizacao();
    return true;
}

void Tfrm_login::btLogarClick() {
    // Enter in the password edit comes here too: nothing before the set-up is done, nor while a
    // login runs (its waits go on with the window's events).
    if (!preparado_ || ocupado_) return;
    ocupado_ = true;
    btLogar->setEnabled(false);
    struct Sempre {
        Tfrm_login* w;
        ~Sempre() {
            QFont f = w->pnlRegistro->font();
            f.setPointSize(20);
            w->pnlRegistro->setFont(f);
            w->btLogar->setEnabled(true);
            w->ocupado_ = false;
        }
    } sempre{this};

    TClassLogin login;
    login.Email = edtEmail->text().toStdString();
    login.Senha = edtSenha->text().toStdString();
    login.Apelido = edtApelido->text().toStdString();
    TSessao& sessao = Sessao();
    sessao.UsuarioEmail = login.Email;
    sessao.UsuarioSenha = login.Senha;

    if (edtApelido->isVisible()) {
        if (platform::text::trimBlanks(login.Apelido).empty()) {
            dialogs::error("Informe um apelido para este equipamento");
            return;
        }
        login.waitFor = &TfrmWait::runWhileWaiting;
        login.Registrar();
        AjustarLayoutRegistro();
        return;
    }

    if (login.PrimeiraSincronizacao()) {
        if (!runFirstImport(login.TokenRemoto)) return;
    }
    if (!login.ValidarUsuario()) return;
    // Remembered now: once the main window opens, this window is only hidden, not closed.
    GravarConf(setting("autenticacao", "usuario"), edtEmail->text().toStdString());

    const auto criarPrincipal = seams::mainWindow.getOrReport("Janela principal");
    if (!criarPrincipal) return;
    MainWindow* principal = criarPrincipal();
    principal_ = principal;
    DefinirFormPrincipal(principal);
    {
        TConexao c;
        c.CriarIndiceFone();
    }
    if (LerConf(setting("Form", "frmprincipal")) == "false") {
        // Shown over the hidden login window; closing it ends the program.
        QEventLoop espera;
        connect(principal, &MainWindow::Fechada, &espera, &QEventLoop::quit);
        principal->setWindowModality(Qt::ApplicationModal);
        principal->show();
        espera.exec();
        close();
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    } else {
        principal->show();
        hide();
    }
}

void Tfrm_login::closeEvent(QCloseEvent* event) {
    // A set-up still under way stops after the step that runs.
    fechando_ = true;
    platform::ui::guard(
        [this] { GravarConf(setting("autenticacao", "usuario"), edtEmail->text().toStdString()); });
    event->accept();
}

}  // namespace pdv::startup
