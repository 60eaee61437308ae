/*
 * Builds the point-of-sale main window: a store banner, company data, a centred logo, two rows of
 * tool buttons, the state of three synchronisation threads and a footer. Every button stays hidden
 * until criarAcoes binds an action to it through LigarBotao, and every action body runs through
 * platform::ui::guard. The first show fills the labels from the session, starts the main window's
 * threads and loads the sync animations. Closing asks for confirmation, lowers the three sync
 * flags, stops the threads, releases the session, emits Fechada and quits the application on the
 * next event-loop turn.
 */
#include "app/ui/frmPrincipal.h"

#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMovie>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <array>
#include <string>

#include "accounts/ui/fmMinhasVendas.h"
#include "accounts/ui/frmValePresenteConsulta.h"
#include "app/ui/sincronizacao_ui.h"
#include "conditional/ui/view_condicional_filtrar.h"
#include "conditional/ui/view_devolucao_filtrar.h"
#include "platform/dialogs/dialogs.h"
#include "platform/paths/paths.h"
#include "platform/ui/named.h"
#include "platform/ui/qt_dialogs.h"
#include "platform/ui/tab_order.h"
#include "platform/ui/window_action.h"
#include "printing/ui/f_configPrinter.h"
#include "sale/ui/form_venda.h"
#include "sale/ui/view_produtos_consulta.h"
#include "startup/base/rotinas.h"
#include "startup/base/sync_flags.h"
#include "startup/base/version.h"
#include "startup/session/tobrik_pdv_sessao.h"
#include "startup/ui/base/rotinas_ui.h"
#include "startup/ui/main/f_sql.h"

namespace pdv::app {

using namespace startup;

namespace {

// Shorthand for a QLabel made with an object name, so every label here carries one.
QLabel* rotulo(const QString& texto, QWidget* pai, const char* nome) {
    return platform::ui::named<QLabel>(nome, texto, pai);
}

// Every bar button gets the same size and text-under-icon style and starts hidden; a button with
// no action bound never appears.
QToolButton* botao(QWidget* pai, const char* nome) {
    auto* b = platform::ui::named<QToolButton>(nome, pai);
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setMinimumSize(96, 90);
    b->hide();  // shown once an action is bound to it
    return b;
}

}  // namespace

TfrmPrincipal::TfrmPrincipal(QWidget* parent) : MainWindow(parent) {
    setObjectName("frmPrincipal");
    setWindowTitle("Tobrik Sistemas");
    // Closing does not delete the window, so the object outlives its closeEvent.
    setAttribute(Qt::WA_DeleteOnClose, false);

    auto* central = new QWidget(this);
    setCentralWidget(central);
    auto* raiz = new QVBoxLayout(central);
    raiz->setContentsMargins(0, 0, 0, 0);
    raiz->setSpacing(0);

    // Placeholder text; FormShow replaces it with the session's company name.
    pnlLoja = rotulo("   BRISA NOVA", central, "pnlLoja");
    pnlLoja->setMinimumHeight(56);
    QFont grande = pnlLoja->font();
    grande.setPointSize(20);
    grande.setBold(true);
    pnlLoja->setFont(grande);
    pnlLoja->setAutoFillBackground(true);
    raiz->addWidget(pnlLoja);

    auto* dados = new QWidget(central);
    auto* linhaDados = new QHBoxLayout(dados);
    lblCNPJ2 = rotulo("CNPJ:", dados, "lblCNPJ2");
    // Left empty until FormShow writes the formatted CNPJ; lblUnidade likewise gets the short
    // company name.
    lblCNPJ = rotulo({}, dados, "lblCNPJ");
    lblUnidade2 = rotulo("Unidade:", dados, "lblUnidade2");
    lblUnidade = rotulo({}, dados, "lblUnidade");
    linhaDados->addWidget(lblCNPJ2);
    linhaDados->addWidget(lblCNPJ);
    linhaDados->addSpacing(30);
    linhaDados->addWidget(lblUnidade2);
    linhaDados->addWidget(lblUnidade);
    linhaDados->addStretch();
    raiz->addWidget(dados);

    // Logo block, kept in the middle of the window.
    pnlTobrik = new QWidget(central);
    pnlTobrik->setObjectName("pnlTobrik");
    auto* logo = new QVBoxLayout(pnlTobrik);
    Image2 = rotulo({}, pnlTobrik, "Image2");
    Image2->setAlignment(Qt::AlignCenter);
    // The logo is read from the application folder; a missing or unreadable bitmap leaves the
    // label blank instead of failing.
    QPixmap marca(QString::fromStdString((platform::paths::applicationFolder() / "tobrik.bmp").string()));
    if (!marca.isNull()) Image2->setPixmap(marca);
    logo->addWidget(Image2);
    // The stretches above and below the logo block keep it in the vertical middle.
    raiz->addStretch();
    raiz->addWidget(pnlTobrik, 0, Qt::AlignCenter);
    raiz->addStretch();

    // Button bar, centred.
    pnlButton = new QWidget(central);
    pnlButton->setObjectName("pnlButton");
    auto* barra = new QHBoxLayout(pnlButton);
    pnlButtonCenter = new QWidget(pnlButton);
    pnlButtonCenter->setObjectName("pnlButtonCenter");
    // Two rows of six keep the eleven buttons within an 800-pixel screen.
    auto* botoes = new QGridLayout(pnlButtonCenter);
    // Creation order differs from display order; naBarra below fixes both the grid position and
    // the Tab order.
    SpeedButton5 = botao(pnlButtonCenter, "SpeedButton5");
    SpeedButton1 = botao(pnlButtonCenter, "SpeedButton1");
    SpeedButton3 = botao(pnlButtonCenter, "SpeedButton3");
    SpeedButton2 = botao(pnlButtonCenter, "SpeedButton2");
    spConsultaPreco = botao(pnlButtonCenter, "spConsultaPreco");
    spConsultaPreco1 = botao(pnlButtonCenter, "spConsultaPreco1");
    SpeedButton4 = botao(pnlButtonCenter, "SpeedButton4");
    btAbreCaixa = botao(pnlButtonCenter, "btAbreCaixa");
    btSuprimento = botao(pnlButtonCenter, "btSuprimento");
    btSangria = botao(pnlButtonCenter, "btSangria");
    btFechaCaixa = botao(pnlButtonCenter, "btFechaCaixa");
    // Tab goes along the bar in the order it shows, whatever order the buttons were made in.
    const std::array<QWidget*, 11> naBarra = {SpeedButton5,    SpeedButton1,     SpeedButton3, SpeedButton2,
                                              spConsultaPreco, spConsultaPreco1, btAbreCaixa,  btSuprimento,
                                              btSangria,       btFechaCaixa,     SpeedButton4};
    // Index i goes to row i/6, column i%6. The first six fill row 0 and the other five take row 1,
    // columns 0 to 4, so SpeedButton4 (index 10) lands at row 1, column 4.
    for (std::size_t i = 0; i < naBarra.size(); ++i)
        botoes->addWidget(naBarra[i], static_cast<int>(i / 6), static_cast<int>(i % 6));
    platform::ui::ordemTab(naBarra);
    // The stretches on either side keep the button grid centred horizontally.
    barra->addStretch();
    barra->addWidget(pnlButtonCenter);
    barra->addStretch();
    raiz->addWidget(pnlButton);

    // The state of the three synchronisation threads.
    raiz->addWidget(montarEstadoSincronizacao(central));

    pnlRodape = new QWidget(central);
    pnlRodape->setObjectName("pnlRodape");
    auto* rodape = new QHBoxLayout(pnlRodape);
    lblUsuario = rotulo({}, pnlRodape, "lblUsuario");
    rodape->addWidget(lblUsuario);
    raiz->addWidget(pnlRodape);

    // Runs after every button exists, because the actions are bound to those buttons.
    criarAcoes();

    resize(1024, 700);
}

// The state of the three synchronisation threads: caption, animation, picture and status of each.
QWidget* TfrmPrincipal::montarEstadoSincronizacao(QWidget* central) {
    auto* estado = new QWidget(central);
    auto* grade = new QGridLayout(estado);
    // Each group takes three grid columns starting at column 3 × coluna. The caption spans all
    // three in row 0; animation, picture and status fill row 1. For group 2 these are columns 6, 7
    // and 8.
    auto grupo = [&](int coluna, QLabel*& titulo, const char* nomeTitulo, const char* texto,
                     QLabel*& rotuloEstado, const char* nomeEstado, QLabel*& animacao,
                     const char* nomeAnimacao, QLabel*& imagem, const char* nomeImagem) {
        titulo = rotulo(texto, estado, nomeTitulo);
        rotuloEstado = rotulo("ok", estado, nomeEstado);
        // A failure's reason can be long: it wraps within its third of the window and never
        // widens it.
        rotuloEstado->setWordWrap(true);
        rotuloEstado->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        // Only each group's status column stretches, so columns 2, 5 and 8 share the spare width
        // equally.
        grade->setColumnStretch(coluna * 3 + 2, 1);
        animacao = rotulo({}, estado, nomeAnimacao);
        animacao->setFixedSize(24, 24);
        animacao->hide();
        imagem = rotulo({}, estado, nomeImagem);
        // Every group starts with the standard "apply" icon next to "ok".
        imagem->setPixmap(style()->standardIcon(QStyle::SP_DialogApplyButton).pixmap(20, 20));
        grade->addWidget(titulo, 0, coluna * 3, 1, 3);
        grade->addWidget(animacao, 1, coluna * 3);
        grade->addWidget(imagem, 1, coluna * 3 + 1);
        grade->addWidget(rotuloEstado, 1, coluna * 3 + 2);
    };
    grupo(0, Label1, "Label1", "Atualização Dados", lblDownloadDados, "lblDownloadDados", AnimacaoDownDados,
          "AnimacaoDownDados", imgDownDados, "imgDownDados");
    grupo(1, Label3, "Label3", "Download de Imagem", lblDownloadImage, "lblDownloadImage", AnimacaoDownImage,
          "AnimacaoDownImage", imgDownimage, "imgDownimage");
    grupo(2, Label5, "Label5", "Upload de Vendas", lblUploadVendas, "lblUploadVendas", AnimacaoUpVendas,
          "AnimacaoUpVendas", imgUPVenda, "imgUPVenda");
    return estado;
}

// The actions, the buttons they are bound to and the pop-up menu.
void TfrmPrincipal::criarAcoes() {
    // The SQL command window has no button or menu entry; it is reached only by the shortcuts set
    // below.
    Action1 = platform::ui::windowAction(this, "Action1", "Comando Sql", {},
                                         [this] { platform::ui::guard([this] { Action1Execute(); }); });
    // Linux keymaps take Ctrl+Alt+F12 for a console switch: Ctrl+Shift+F12 opens it there.
    Action1->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_F12), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F12)});

    ac_sair = platform::ui::windowAction(this, "ac_sair", "Sair", QKeySequence(Qt::Key_F12),
                                         [this] { platform::ui::guard([this] { ac_sairExecute(); }); });
    // The exit button is bound first; the others follow.
    LigarBotao(SpeedButton4, ac_sair);

    // Wraps a member function as a named action with no shortcut whose body runs through guard,
    // like Action1 and ac_sair.
    auto acaoGuardada = [this](const QString& texto, const char* nome, void (TfrmPrincipal::*executar)()) {
        return platform::ui::windowAction(this, nome, texto, {}, [this, executar] {
            platform::ui::guard([this, executar] { (this->*executar)(); });
        });
    };
    ac_abreCaixa = acaoGuardada("Abre Caixa", "ac_abreCaixa", &TfrmPrincipal::ac_abreCaixaExecute);
    ac_suprimento = acaoGuardada("Suprimento", "ac_suprimento", &TfrmPrincipal::ac_suprimentoExecute);
    ac_sangria = acaoGuardada("Sangria", "ac_sangria", &TfrmPrincipal::ac_sangriaExecute);
    ac_fechaCaixa = acaoGuardada("Fecha Caixa", "ac_fechaCaixa", &TfrmPrincipal::ac_fechaCaixaExecute);
    LigarBotao(btAbreCaixa, ac_abreCaixa);
    LigarBotao(btSuprimento, ac_suprimento);
    LigarBotao(btSangria, ac_sangria);
    LigarBotao(btFechaCaixa, ac_fechaCaixa);

    // Does the same as acaoGuardada and also binds the action to the given button, which makes
    // that button visible.
    auto acaoJanela = [this, acaoGuardada](const QString& texto, const char* nome, QToolButton* botao,
                                           void (TfrmPrincipal::*executar)()) {
        QAction* acao = acaoGuardada(texto, nome, executar);
        LigarBotao(botao, acao);
        return acao;
    };
    ac_venda = acaoJanela("Vendas", "ac_venda", SpeedButton5, &TfrmPrincipal::ac_vendaExecute);
    acMinhasVendas =
        acaoJanela("Inf.Vendas", "acMinhasVendas", SpeedButton1, &TfrmPrincipal::acMinhasVendasExecute);

    ac_condicional =
        acaoJanela("Condicional", "ac_condicional", SpeedButton3, &TfrmPrincipal::ac_condicionalExecute);
    ac_devolucao = acaoJanela("Devolução", "ac_devolucao", SpeedButton2, &TfrmPrincipal::ac_devolucaoExecute);
    acValePresente = acaoJanela("Vale Presente", "acValePresente", spConsultaPreco1,
                                &TfrmPrincipal::acValePresenteExecute);
    acConsultaPreco =
        acaoJanela("Consulta ", "acConsultaPreco", spConsultaPreco, &TfrmPrincipal::acConsultaPrecoExecute);

    // Entries in order: Vendas, Condicional, Devolução, then Sair. Action2 is inserted before Sair
    // below, making it the fourth of five.
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName("PopupMenu1");
    PopupMenu1->addAction(ac_venda);
    PopupMenu1->addAction(ac_condicional);
    PopupMenu1->addAction(ac_devolucao);
    PopupMenu1->addAction(ac_sair);

    // This action exists only in the pop-up menu, with no button or shortcut. It opens the printer
    // configuration modally through guard.
    Action2 = new QAction("Configuração Impressora", this);
    Action2->setObjectName("Action2");
    connect(Action2, &QAction::triggered, this,
            [] { platform::ui::guard([] { AbrirFormModal<printing::Tf_configPrinter>(); }); });
    PopupMenu1->insertAction(ac_sair, Action2);
}

// The button takes its text and enabled state from the action and is shown only now.
void TfrmPrincipal::LigarBotao(QToolButton* botao, QAction* acao) {
    botao->setDefaultAction(acao);
    botao->show();
}

void TfrmPrincipal::contextMenuEvent(QContextMenuEvent* event) {
    PopupMenu1->popup(event->globalPos());
    // Opened by the Menu key, the menu starts on its first entry: Return runs it at once.
    if (event->reason() == QContextMenuEvent::Keyboard && !PopupMenu1->actions().isEmpty())
        PopupMenu1->setActiveAction(PopupMenu1->actions().first());
}

// mostrada_ limits FormShow to the first show; later shows only reach the base class.
void TfrmPrincipal::showEvent(QShowEvent* event) {
    MainWindow::showEvent(event);
    if (mostrada_) return;
    mostrada_ = true;
    // The maximise is queued with a zero timer, so it runs once the window is on screen.
    platform::ui::guard([this] { FormShow(); });
    // Maximised once it is on screen, and again at every activation (changeEvent).
    QTimer::singleShot(0, this, [this] { setWindowState(windowState() | Qt::WindowMaximized); });
}

// Re-maximises only when the window has just become active and is not already maximised. It is
// deferred to the event loop rather than done inside the event.
void TfrmPrincipal::changeEvent(QEvent* event) {
    MainWindow::changeEvent(event);
    // Every time the window is activated it is maximised again.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() &&
        !(windowState() & Qt::WindowMaximized))
        QTimer::singleShot(0, this, [this] { setWindowState(windowState() | Qt::WindowMaximized); });
}

void TfrmPrincipal::FormShow() {
    TSessao& sessao = Sessao();
    sessao.EmpresaId();

    // The synchronisation threads registered at program start (sincronizacao_ui.h).
    startMainWindowThreads(*this);

    // The banner gets a dark blue background with white text; setAutoFillBackground from the
    // constructor makes the Window colour paint.
    QPalette loja = pnlLoja->palette();
    loja.setColor(QPalette::Window, QColor(0x00, 0x5f, 0x8c));  // $8C5F00
    loja.setColor(QPalette::WindowText, Qt::white);
    pnlLoja->setPalette(loja);
    // Replaces the title set in the constructor.
    setWindowTitle("Varnel Sistemas ");
    pnlLoja->setText(QString::fromStdString("    " + sessao.EmpresaRazao));
    lblCNPJ->setText(QString::fromStdString(FormatarCnpj(sessao.EmpresaCnpj)));
    lblUnidade->setText(QString::fromStdString(sessao.EmpresaNomeResumido));
    // Shows user name, terminal nickname and the version in one line.
    lblUsuario->setText(QString::fromStdString(
        " Usuario: " + sessao.UsuarioNome + "  PDV: " + sessao.ApelidoPdv() + "  |  Versão " + kVersaoTela));

    const QString gif =
        QString::fromStdString((platform::paths::applicationFolder() / "load-sincronizacao.gif").string());
    // Each of the three hidden animation labels gets its own QMovie, parented to the label. An
    // invalid or missing gif leaves that label without a movie.
    for (QLabel* animacao : {AnimacaoDownDados, AnimacaoDownImage, AnimacaoUpVendas}) {
        auto* filme = new QMovie(gif, {}, animacao);
        if (filme->isValid()) animacao->setMovie(filme);
    }
}

// Modal SQL window, destroyed when exec returns.
void TfrmPrincipal::Action1Execute() {
    Tf_sql janela;
    janela.exec();
}

// The sale window opens with this window as its parent; the other list windows here take no
// parent.
void TfrmPrincipal::ac_vendaExecute() {
    sale::Tform_venda::Executar(this);
}

void TfrmPrincipal::acMinhasVendasExecute() {
    accounts::TfmMinhasVendas::Executar(this);
}

void TfrmPrincipal::ac_condicionalExecute() {
    conditional::Tfrm_CondicionalFIltrar::Executar();
}

void TfrmPrincipal::ac_devolucaoExecute() {
    conditional::Tf_devolucaoFiltrar::Executar();
}

void TfrmPrincipal::acValePresenteExecute() {
    accounts::TfrmValePresenteConsulta::Executar();
}

void TfrmPrincipal::acConsultaPrecoExecute() {
    sale::TfrmConsultaPreco::Executar();
}

void TfrmPrincipal::ac_sairExecute() {
    close();
}

// Checks run in order: the terminal must allow a checkout, then no register may be open
// (CaixaAberto(false) above 0). Only then is the register opened.
void TfrmPrincipal::ac_abreCaixaExecute() {
    TSessao& sessao = Sessao();
    if (!sessao.LerCheckoutAtivo()) {
        platform::dialogs::warning("Não é permitido Abrir caixa neste terminal");
        return;
    }
    if (sessao.CaixaAberto(false) > 0) {
        platform::dialogs::warning("Ja Existe um caixa aberto em andamento");
        return;
    }
    sessao.AbrirCaixa();
}

void TfrmPrincipal::ac_suprimentoExecute() {
    // Runs only when PossuiCaixaAberto is true; sangria below follows the same rule.
    if (Sessao().PossuiCaixaAberto()) Sessao().SuprimentoCaixa();
}

void TfrmPrincipal::ac_sangriaExecute() {
    if (Sessao().PossuiCaixaAberto()) Sessao().SangriaCaixa();
}

void TfrmPrincipal::ac_fechaCaixaExecute() {
    // The opposite test of opening: zero or below means no open register, so there is nothing to
    // close.
    if (Sessao().CaixaAberto(false) <= 0) {
        platform::dialogs::warning("Este Checkout não possui caixa em aberto");
        return;
    }
    Sessao().FecharCaixa();
}

void TfrmPrincipal::closeEvent(QCloseEvent* event) {
    // Once closing has been confirmed, any later close is accepted without asking again.
    if (fechando_) {
        event->accept();
        return;
    }
    bool sair = false;
    platform::ui::guard([&] {
        // The default answer is "no", and sair starts false, so a question that does not complete
        // cancels the close.
        sair = platform::dialogs::service().question(
            platform::dialogs::Icon::Warning, platform::dialogs::kDefaultTitle, "Sair do Sistema?", false);
    });
    if (!sair) {
        event->ignore();
        return;
    }
    // Set before the threads stop, so a close arriving during the shutdown is accepted at once.
    fechando_ = true;
    platform::ui::guard([] {
        // Data, then pictures, then the upload; each flag lowered before its thread stops.
        SincronizarDados = false;
        SincronizarImagens = false;
        SincronizarEnvio = false;
        stopMainWindowThreads();
        // The session is released only after the threads have stopped.
        releaseSession();
    });
    event->accept();
    // Fechada is emitted after the event is accepted. The quit is queued with a zero timer, so
    // this handler and the signal's receivers finish first.
    emit Fechada();
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
}

}  // namespace pdv::app
