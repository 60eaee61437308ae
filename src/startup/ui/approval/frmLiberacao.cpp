/*
 * Runs the approval dialog for a tLiberacao request. It shows the request's memo lines and offers
 * approval by card or by user and password, a network wait, or closing. The constructor builds the
 * panels, wires every action through platform::ui::guard and picks the initial credential form. On
 * first show, FormShow decides whether the go-on button runs Avançar (already allowed locally) or
 * Liberar. A remote approval runs a TPermissaoWait inside a nested event loop; while Espera points
 * at it, Esc, Fechar, closing and done abort the wait instead of closing, and the close is carried
 * out after the wait ends.
 */
#include "startup/ui/approval/frmLiberacao.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <string>

#include "platform/dialogs/dialogs.h"
#include "platform/text/ascii.h"
#include "platform/ui/named.h"
#include "platform/ui/qt_dialogs.h"
#include "platform/ui/window_action.h"
#include "startup/base/rotinas.h"

namespace pdv::startup {

namespace {

QLabel* rotulo(const QString& texto, QWidget* pai, const char* nome) {
    return platform::ui::named<QLabel>(nome, texto, pai);
}

QLineEdit* campo(QWidget* pai, const char* nome) {
    return platform::ui::named<QLineEdit>(nome, pai);
}

// The button takes only the action's caption; its click is connected to the action separately
// (montarBotoes, ligarProsseguir).
QPushButton* botao(QWidget* pai, const char* nome, QAction* acao) {
    auto* b = platform::ui::named<QPushButton>(nome, acao ? acao->text() : QString(), pai);
    b->setAutoDefault(false);  // Enter in an edit belongs to the edit's own handler
    b->setMinimumHeight(36);
    return b;
}

// A field holding only blanks counts as not informed.
bool vazio(const QString& texto) {
    return platform::text::trimBlanks(texto.toStdString()).empty();
}

// Overwrites a copy of a typed secret before it is freed.
void apagar(std::string& segredo) {
    // Filling before clearing overwrites the bytes; clear alone would leave them in the buffer.
    std::fill(segredo.begin(), segredo.end(), '\0');
    segredo.clear();
}

}  // namespace

TfrmLiberacao::TfrmLiberacao(tLiberacao& liberacao, QWidget* parent) : QDialog(parent), Liberacao(liberacao) {
    setObjectName("frmLiberacao");
    setWindowTitle("Tobrik Sistemas :: Liberação");
    setMinimumWidth(520);

    // Only acLIberacao starts with F6; ligarProsseguir moves F6 to whichever action the go-on
    // button runs.
    acLIberacao = platform::ui::windowAction(this, "acLIberacao", "Liberar", QKeySequence(Qt::Key_F6));
    acAvancar = platform::ui::windowAction(this, "acAvancar", "Avançar");  // takes F6 when the button runs it
    acFechar = platform::ui::windowAction(this, "acFechar", "Fechar", QKeySequence(Qt::Key_Escape));
    acRede = platform::ui::windowAction(this, "acRede", "Rede");

    Panel1 = rotulo("Liberação", this, "Panel1");
    Panel1->setAlignment(Qt::AlignCenter);
    QFont titulo = Panel1->font();
    titulo.setBold(true);
    titulo.setPointSize(titulo.pointSize() + 4);
    Panel1->setFont(titulo);

    mObs = new QPlainTextEdit(this);
    mObs->setObjectName("mObs");
    mObs->setReadOnly(true);
    QFont consolas("Consolas");
    consolas.setStyleHint(QFont::Monospace);
    mObs->setFont(consolas);
    mObs->setMinimumHeight(200);

    // The actions must exist first: montarBotoes reads their captions and enabled state.
    montarAutenticacao();
    montarEspera();
    QHBoxLayout* botoes = montarBotoes();

    auto* raiz = new QVBoxLayout(this);
    raiz->addWidget(Panel1);
    raiz->addWidget(mObs);
    raiz->addWidget(pnlAutenticacao);
    raiz->addWidget(pnlWait);
    raiz->addLayout(botoes);

    // Wired after every widget exists, because it connects their signals.
    ligarAcoes();

    // FormCreate
    mObs->clear();
    edtCartao->clear();
    edtSenha->clear();
    edtUsuario->clear();
    // With Exibida false, rbUsuarioSenhaChange shows the right panel but does not move focus
    // before the window is visible.
    Exibida = false;
    if (Liberacao.CartaoPreferido) {
        rbCartao->setChecked(true);
    } else {
        rbUsuarioSenha->setChecked(true);
    }
    // Called directly as well, so the panels match the choice even when setChecked emitted no
    // toggled signal.
    rbUsuarioSenhaChange();

    // The request's memo, and the lines it gains while the window is open (the remote wait adds
    // one from its own thread).
    for (const std::string& linha : Liberacao.Memo)
        mObs->appendPlainText(QString::fromStdString(linha));
    // The lambda copies linha. AutoConnection appends at once on the dialog's thread and queues
    // the append from any other thread. The destructor removes this observer.
    Liberacao.setMemoObserver([this](const std::string& linha) {
        QMetaObject::invokeMethod(
            this, [this, linha] { mObs->appendPlainText(QString::fromStdString(linha)); },
            Qt::AutoConnection);
    });
}

// The choice between a card and a user and password, and the fields of each.
void TfrmLiberacao::montarAutenticacao() {
    pnlAutenticacao = new QWidget(this);
    pnlAutenticacao->setObjectName("pnlAutenticacao");
    // Both radio buttons share pnlAutenticacao as parent, so Qt keeps them mutually exclusive.
    rbCartao = new QRadioButton("Cartão ", pnlAutenticacao);
    rbCartao->setObjectName("rbCartao");
    rbUsuarioSenha = new QRadioButton("Usuario e Senha", pnlAutenticacao);
    rbUsuarioSenha->setObjectName("rbUsuarioSenha");

    pnlCartao = new QWidget(pnlAutenticacao);
    pnlCartao->setObjectName("pnlCartao");
    lblCartao = rotulo("Bipa Cartão", pnlCartao, "lblCartao");
    edtCartao = campo(pnlCartao, "edtCartao");
    edtCartao->setEchoMode(QLineEdit::Password);  // a card key is a credential
    auto* layoutCartao = new QVBoxLayout(pnlCartao);
    layoutCartao->setContentsMargins(0, 0, 0, 0);
    layoutCartao->addWidget(lblCartao);
    layoutCartao->addWidget(edtCartao);

    pnlUsuarioSenha = new QWidget(pnlAutenticacao);
    pnlUsuarioSenha->setObjectName("pnlUsuarioSenha");
    lblUsuario = rotulo("Usuario", pnlUsuarioSenha, "lblUsuario");
    edtUsuario = campo(pnlUsuarioSenha, "edtUsuario");
    lblSenha = rotulo("Senha", pnlUsuarioSenha, "lblSenha");
    edtSenha = campo(pnlUsuarioSenha, "edtSenha");
    edtSenha->setEchoMode(QLineEdit::Password);
    // Labels go on row 0 and edits on row 1, with the user in column 0 and the password in column
    // 1.
    auto* layoutUsuario = new QGridLayout(pnlUsuarioSenha);
    layoutUsuario->setContentsMargins(0, 0, 0, 0);
    layoutUsuario->addWidget(lblUsuario, 0, 0);
    layoutUsuario->addWidget(edtUsuario, 1, 0);
    layoutUsuario->addWidget(lblSenha, 0, 1);
    layoutUsuario->addWidget(edtSenha, 1, 1);

    auto* layoutAutenticacao = new QVBoxLayout(pnlAutenticacao);
    layoutAutenticacao->setContentsMargins(0, 0, 0, 0);
    auto* opcoes = new QHBoxLayout;
    opcoes->addWidget(rbCartao);
    opcoes->addWidget(rbUsuarioSenha);
    opcoes->addStretch();
    layoutAutenticacao->addLayout(opcoes);
    layoutAutenticacao->addWidget(pnlCartao);
    layoutAutenticacao->addWidget(pnlUsuarioSenha);
}

// The panel shown while the approval is awaited from the network.
void TfrmLiberacao::montarEspera() {
    pnlWait = new QFrame(this);
    pnlWait->setObjectName("pnlWait");
    pnlWait->setFrameShape(QFrame::StyledPanel);
    lblAguardando = rotulo("Aguardando Resposta ", pnlWait, "lblAguardando");
    lblAguardando->setAlignment(Qt::AlignCenter);
    lblAbortar = rotulo("Pressione \"ESC\" para abortar operação", pnlWait, "lblAbortar");
    lblAbortar->setAlignment(Qt::AlignCenter);
    auto* layoutEspera = new QVBoxLayout(pnlWait);
    layoutEspera->addWidget(lblAguardando);
    layoutEspera->addWidget(lblAbortar);
    // Hidden until ModoEspera(true).
    pnlWait->hide();
}

// "Rede", "Fechar" and the button that goes on (approve or advance).
QHBoxLayout* TfrmLiberacao::montarBotoes() {
    btProsseguir = botao(this, "btProsseguir", acLIberacao);
    btfecharJanela = botao(this, "btfecharJanela", acFechar);
    btLIberacaoRede = botao(this, "btLIberacaoRede", acRede);
    // Clicks trigger the actions, so their guarded handlers run.
    connect(btfecharJanela, &QPushButton::clicked, acFechar, &QAction::trigger);
    connect(btLIberacaoRede, &QPushButton::clicked, acRede, &QAction::trigger);
    // Keeps the button's enabled state in step with acRede, which ModoEspera toggles.
    connect(acRede, &QAction::changed, this, [this] { btLIberacaoRede->setEnabled(acRede->isEnabled()); });
    ligarProsseguir(acLIberacao);
    auto* botoes = new QHBoxLayout;
    botoes->addWidget(btLIberacaoRede);
    botoes->addStretch();
    botoes->addWidget(btfecharJanela);
    botoes->addWidget(btProsseguir);
    return botoes;
}

// What each action, choice and field does; Enter moves from the user name to the password.
void TfrmLiberacao::ligarAcoes() {
    // Turns a member handler into a slot that runs it inside platform::ui::guard.
    auto guardado = [this](void (TfrmLiberacao::*handler)()) {
        return [this, handler] { platform::ui::guard([this, handler] { (this->*handler)(); }); };
    };
    connect(acLIberacao, &QAction::triggered, this, guardado(&TfrmLiberacao::acLIberacaoExecute));
    connect(acAvancar, &QAction::triggered, this, guardado(&TfrmLiberacao::acAvancarExecute));
    connect(acFechar, &QAction::triggered, this, guardado(&TfrmLiberacao::acFecharExecute));
    connect(acRede, &QAction::triggered, this, guardado(&TfrmLiberacao::acRedeExecute));
    connect(rbCartao, &QRadioButton::toggled, this, guardado(&TfrmLiberacao::rbUsuarioSenhaChange));
    connect(rbUsuarioSenha, &QRadioButton::toggled, this, guardado(&TfrmLiberacao::rbUsuarioSenhaChange));
    // Enter moves from the user name to the password, and approves from the card or password.
    connect(edtUsuario, &QLineEdit::returnPressed, this, [this] { edtSenha->setFocus(); });
    // Enter in the card or password edit runs the same guarded approval as F6.
    connect(edtCartao, &QLineEdit::returnPressed, this, guardado(&TfrmLiberacao::acLIberacaoExecute));
    connect(edtSenha, &QLineEdit::returnPressed, this, guardado(&TfrmLiberacao::acLIberacaoExecute));
}

TfrmLiberacao::~TfrmLiberacao() {
    // After the dialog is gone, later memo lines from Liberacao no longer reach it.
    Liberacao.setMemoObserver({});
}

// Drops the previous click connection, so a click triggers only the bound action. The caption and
// enabled state are copied at binding time.
void TfrmLiberacao::ligarProsseguir(QAction* acao) {
    if (prosseguir_) disconnect(prosseguir_);
    acaoProsseguir_ = acao;
    btProsseguir->setText(acao->text());
    btProsseguir->setEnabled(acao->isEnabled());
    prosseguir_ = connect(btProsseguir, &QPushButton::clicked, acao, &QAction::trigger);
    // F6 confirms, whichever action the button runs.
    for (QAction* a : {acLIberacao, acAvancar})
        a->setShortcut(a == acao ? QKeySequence(Qt::Key_F6) : QKeySequence());
    // With nothing to type (the operator may already), Enter presses the button; otherwise Enter
    // belongs to the card and password edits.
    btProsseguir->setDefault(acao == acAvancar);
}

void TfrmLiberacao::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // FormShow runs on the first show only; re-showing the dialog keeps its state.
    if (!Exibida) platform::ui::guard([this] { FormShow(); });
}

void TfrmLiberacao::FormShow() {
    Exibida = true;
    // When the request is already allowed locally, the credential panel and the network button are
    // hidden, and the button becomes Avançar with F6 and Enter.
    const bool permitido = Liberacao.LiberadoLocal;
    pnlAutenticacao->setVisible(!permitido);
    btLIberacaoRede->setVisible(!permitido);
    if (permitido) {
        ligarProsseguir(acAvancar);
        btProsseguir->setFocus(Qt::OtherFocusReason);
    } else {
        ligarProsseguir(acLIberacao);
        rbUsuarioSenhaChange();
    }
}

// Clears all three fields on each switch, so text typed for one form is not sent with the other. A
// switch emits toggled on both buttons, so this runs twice, and both runs reach the same state.
void TfrmLiberacao::rbUsuarioSenhaChange() {
    pnlCartao->setVisible(rbCartao->isChecked());
    pnlUsuarioSenha->setVisible(rbUsuarioSenha->isChecked());
    edtCartao->clear();
    edtSenha->clear();
    edtUsuario->clear();
    if (Exibida) {
        if (rbCartao->isChecked()) {
            edtCartao->setFocus();
        } else {
            edtUsuario->setFocus();
        }
    }
}

void TfrmLiberacao::acLIberacaoExecute() {
    // Only the card and the user are checked; an empty password still goes on. Example: card empty
    // and user "  " give the message and nothing is sent.
    if (vazio(edtCartao->text()) && vazio(edtUsuario->text())) {
        platform::dialogs::information("Usuario não informado");
        return;
    }
    Credenciais credenciais;
    // All fields are copied whichever form is chosen; porCartao tells which ones apply.
    credenciais.cartao = edtCartao->text().toStdString();
    credenciais.usuario = edtUsuario->text().toStdString();
    credenciais.senha = edtSenha->text().toStdString();
    credenciais.porCartao = rbCartao->isChecked();
    // The destructor overwrites the password and card copies on every exit, including when
    // VerificarPermissao throws. The user name is not erased.
    struct Apagar {
        Credenciais& c;
        ~Apagar() {
            apagar(c.senha);
            apagar(c.cartao);
        }
    } apagarAoSair{credenciais};
    Liberacao.VerificarPermissao(false, credenciais);
    // When Autorizado is not set, the dialog stays open for another attempt.
    if (Liberacao.Autorizado) accept();
}

void TfrmLiberacao::acAvancarExecute() {
    Liberacao.Avancar();
    if (Liberacao.Autorizado) accept();
}

// acAvancar is never disabled here, so when it is bound the go-on button stays usable during a
// wait. repaint draws the change before the wait starts.
void TfrmLiberacao::ModoEspera(bool ligado) {
    pnlWait->setVisible(ligado);
    if (ligado) lblAguardando->setText("Aguardando Resposta ");
    acRede->setEnabled(!ligado);
    acLIberacao->setEnabled(!ligado);
    btProsseguir->setEnabled(acaoProsseguir_->isEnabled());
    btfecharJanela->setEnabled(!ligado);
    pnlCartao->setEnabled(!ligado);
    pnlUsuarioSenha->setEnabled(!ligado);
    repaint();
}

void TfrmLiberacao::acRedeExecute() {
    // Espera is set while a wait runs, and the nested loop can deliver another Rede trigger; that
    // trigger is ignored.
    if (Espera) return;
    ModoEspera(true);
    try {
        QEventLoop laco;
        TPermissaoWait::Eventos eventos;
        // The caption may be set from the wait's own thread; the update is queued to the dialog.
        eventos.legenda = [this](const std::string& texto) {
            QMetaObject::invokeMethod(
                this,
                [this, texto] {
                    lblAguardando->setText(QString::fromStdString(texto));
                    lblAguardando->repaint();
                },
                Qt::QueuedConnection);
        };
        // Queued, so a finish signalled before exec() starts is still delivered once the loop
        // runs.
        eventos.terminou = [&laco] {
            QMetaObject::invokeMethod(
                &laco, [&laco] { laco.quit(); }, Qt::QueuedConnection);
        };
        TPermissaoWait espera(Liberacao, std::move(eventos));
        // Espera points at the stack object and is reset before the object goes out of scope on
        // both paths.
        Espera = &espera;
        espera.Iniciar();
        laco.exec();
        espera.Aguardar();
        Espera = nullptr;

        // Not authorized with a message shows an error. Authorized shows the message and accepts.
        // Not authorized without a message leaves the dialog open silently.
        if (!Liberacao.Mensagem.empty() && !Liberacao.Autorizado) {
            platform::dialogs::error(Liberacao.Mensagem);
        } else if (Liberacao.Autorizado) {
            platform::dialogs::information(Liberacao.Mensagem);
            accept();
        }
    } catch (const std::exception& e) {
        // The exception is only logged, and a failing log write is ignored; no dialog is shown.
        Espera = nullptr;
        try {
            GravarLog(std::string("Liberacao remota: ") + e.what());
        } catch (...) {
        }
    }
    // Runs on every path, including after an exception, so the controls come back.
    ModoEspera(false);
    if (fecharAoTerminar_) {
        fecharAoTerminar_ = false;
        // A close asked during the wait is carried out now. When the wait already accepted, the
        // dialog is hidden and is not rejected afterwards.
        if (isVisible()) done(QDialog::Rejected);
    }
}

void TfrmLiberacao::acFecharExecute() {
    // During a wait, Fechar and Esc only abort; acRedeExecute's loop then ends and restores the
    // window.
    if (Espera) {
        Espera->Abortar();
        return;
    }
    done(QDialog::Rejected);
}

void TfrmLiberacao::reject() {
    // Esc comes through here, so it follows the same rule as Fechar.
    platform::ui::guard([this] { acFecharExecute(); });
}

void TfrmLiberacao::closeEvent(QCloseEvent* e) {
    // The window's close button only aborts the wait; the close is remembered and done after the
    // wait ends.
    if (Espera) {
        fecharAoTerminar_ = true;
        Espera->Abortar();
        e->ignore();
        return;
    }
    QDialog::closeEvent(e);
}

// Every ending (accept, reject, close) passes through here, so a wait is always aborted before the
// dialog can close.
void TfrmLiberacao::done(int resultado) {
    if (Espera) {
        fecharAoTerminar_ = true;
        Espera->Abortar();
        return;
    }
    // FormCloseQuery: the approval form chosen is kept for the next request.
    try {
        // The chosen approval form is saved. A failing write is ignored, so the dialog always
        // closes.
        GravarConf(setting("liberacao", "tipo"), rbCartao->isChecked() ? "cartao" : "senha");
    } catch (...) {
    }
    QDialog::done(resultado);
}

// Modal; the outcome stays in liberacao (Autorizado, Mensagem), and exec's return value is not
// used.
void TfrmLiberacao::Executar(tLiberacao& liberacao) {
    TfrmLiberacao janela(liberacao);
    janela.exec();
}

}  // namespace pdv::startup
