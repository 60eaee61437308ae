/*
 * Creates a conditional sale or reservation in three steps on one window. At first only the kind
 * buttons show. Picking one records the kind, loads the price tables and the due date, and reveals
 * the data and start panels. Leaving the customer or seller id field queues a person check that
 * runs once the focus has settled. Iniciar (F6) sends the chosen table, channel, customer and
 * seller to the back office behind the wait window, opens the editor on the returned document, and
 * closes this window when the editor closes.
 */
#include "conditional/ui/view_condicional_criar.h"

#include <QDate>
#include <QFocusEvent>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include "conditional/controller_condicional.h"
#include "conditional/ui/view_condicional.h"
#include "platform/dialogs/dialogs.h"
#include "platform/format/format.h"
#include "platform/format/shop_clock.h"
#include "platform/ui/named.h"
#include "platform/ui/qt_dialogs.h"
#include "platform/ui/window_action.h"
#include "sale/ui/frame_cliente_localiza.h"
#include "sale/ui/frame_tabelaPrecos.h"
#include "startup/database/quv_conexao.h"
#include "startup/session/tobrik_pdv_sessao.h"
#include "startup/ui/base/frmWait.h"

namespace pdv::conditional {

using platform::ui::guard;
using platform::ui::named;

TfrmCondicionalCriar::TfrmCondicionalCriar(QWidget* parent) : QDialog(parent) {
    setObjectName("frmCondicionalCriar");
    setWindowTitle("Varnel Sistemas  :: Criar Condicional/Reserva ");
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

    pnlTipo = new QWidget(this);
    btCondicional = named<QPushButton>("btCondicional", "Condicional", pnlTipo);
    btReserva = named<QPushButton>("btReserva", "Reserva", pnlTipo);
    connect(btCondicional, &QPushButton::clicked, this, [this] { guard([this] { EscolherTipo(1); }); });
    connect(btReserva, &QPushButton::clicked, this, [this] { guard([this] { EscolherTipo(2); }); });
    auto* tipo = new QHBoxLayout(pnlTipo);
    tipo->addWidget(btCondicional);
    tipo->addWidget(btReserva);

    pnlDados = new QWidget(this);
    frameTabela = new sale::Tframe_tabelasPrecos(pnlDados);
    edtPrazoEntrega = named<QLineEdit>("edtPrazoEntrega", pnlDados);
    edtPrazoEntrega->setReadOnly(true);
    edtPrazoEntrega->setFocusPolicy(Qt::NoFocus);
    cbCanal = named<QComboBox>("cbCanal", pnlDados);
    frameCliente = new sale::TframePessoaGet(pnlDados);
    frameCliente->setObjectName("frameCliente");
    frameCliente->Label1->setText("Cliente");
    frameVendedor = new sale::TframePessoaGet(pnlDados);
    frameVendedor->setObjectName("frameVendedor");
    frameVendedor->Label1->setText("Vendedor");
    // The filter lets eventFilter see these two fields gain and lose focus, which drives the
    // person checks.
    for (sale::TframePessoaGet* f : {frameCliente, frameVendedor})
        f->EditID->installEventFilter(this);
    auto* dados = new QVBoxLayout(pnlDados);
    dados->addWidget(frameTabela);
    dados->addWidget(new QLabel("Prazo Entrega", pnlDados));
    dados->addWidget(edtPrazoEntrega);
    dados->addWidget(new QLabel("Canal de Vendas", pnlDados));
    dados->addWidget(cbCanal);
    dados->addWidget(frameCliente);
    dados->addWidget(frameVendedor);
    // Hidden until EscolherTipo, as is pnlIniciar, so nothing can be started before a kind is
    // chosen.
    pnlDados->setVisible(false);

    pnlIniciar = new QWidget(this);
    btIniciar = named<QPushButton>("btIniciar", "Iniciar (F6)", pnlIniciar);
    // Not auto-default, so it does not take Enter pressed in the fields; it runs only by click or
    // F6.
    btIniciar->setAutoDefault(false);
    ac_iniciar = platform::ui::windowAction(this, "ac_iniciar", "Iniciar (F6)", Qt::Key_F6,
                                            [this] { guard([this] { ac_iniciarExecute(); }); });
    // The click goes through the action so that the button and F6 reach ac_iniciarExecute along
    // the same guarded path.
    connect(btIniciar, &QPushButton::clicked, ac_iniciar, &QAction::trigger);
    auto* iniciar = new QHBoxLayout(pnlIniciar);
    iniciar->addWidget(btIniciar);
    pnlIniciar->setVisible(false);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pnlTipo);
    layout->addWidget(pnlDados);
    layout->addWidget(pnlIniciar);
}

void TfrmCondicionalCriar::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Runs on every show, so the channel list is rebuilt from the database each time the window
    // appears.
    guard([this] { CarregarCanais(); });
}

void TfrmCondicionalCriar::CarregarCanais() {
    cbCanal->clear();
    // The placeholder holds -1 and stays selected after the refill, so ac_iniciarExecute refuses
    // until a real channel is picked.
    cbCanal->addItem("Defina Canal de Vendas", QVariant::fromValue<qlonglong>(-1));
    startup::TConexao c;
    c.Qry.setSql("select id, descricao from canais_vendas where ativo = 'true'");
    c.Qry.open();
    while (!c.Qry.eof()) {
        cbCanal->addItem(QString::fromStdString(c.Qry.fieldByName("descricao").asString()),
                         QVariant::fromValue<qlonglong>(c.Qry.fieldByName("id").asInteger()));
        c.Qry.next();
    }
    c.Qry.close();
    cbCanal->setCurrentIndex(0);
}

// Called with 1 from "Condicional" and 2 from "Reserva"; the value is passed on as the operation
// kind.
void TfrmCondicionalCriar::EscolherTipo(int64_t tipo) {
    TipoOperacao = tipo;
    frameTabela->Carregar();
    // The shop's today plus the session's conditional days, e.g. 7 days ahead when
    // CondicionalDias() is 7; shown only, never sent.
    edtPrazoEntrega->setText(QString::fromStdString(platform::format::formatDateTime(
        "dd/mm/yyyy", platform::format::shopToday().addDays(startup::Sessao().CondicionalDias()))));
    pnlTipo->setVisible(false);
    pnlDados->setVisible(true);
    pnlIniciar->setVisible(true);
    // The panels' visibility has just changed, so the window is resized to fit them.
    adjustSize();
    frameVendedor->Vendedor = true;
    frameCliente->Vendedor = false;
    cbCanal->setFocus();
}

bool TfrmCondicionalCriar::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type tipo = event->type();
    if (tipo != QEvent::FocusIn && tipo != QEvent::FocusOut) return QDialog::eventFilter(watched, event);
    // A field is entered and left within the window; the window losing or regaining the keyboard
    // (another window opened over it, a box) neither enters nor leaves it.
    const Qt::FocusReason motivo = static_cast<QFocusEvent*>(event)->reason();
    if (motivo == Qt::ActiveWindowFocusReason || motivo == Qt::PopupFocusReason)
        return QDialog::eventFilter(watched, event);
    for (sale::TframePessoaGet* f : {frameCliente, frameVendedor}) {
        if (watched != f->EditID) continue;
        // The text on entry is kept to tell, on leaving, whether the field was changed.
        if (tipo == QEvent::FocusIn) TextoAnterior = f->EditID->text().toStdString();
        // While a check is running, its own search window and its setFocus move the focus;
        // verificando_ keeps those moves from queueing further checks.
        if (tipo == QEvent::FocusOut && !verificando_) {
            const std::string texto = f->EditID->text().toStdString();
            // The check runs once the focus has moved on: the person search it may open then has
            // the keyboard, which a window opened while the focus is changing does not get.
            if (!(texto == TextoAnterior && !texto.empty())) {
                ++verificacoesPendentes_;
                // The zero timer runs the check after the focus change ends; the counter lets
                // VerificacoesPendentes report checks still waiting.
                QTimer::singleShot(0, this, [this, f] {
                    --verificacoesPendentes_;
                    VerificarPessoa(f);
                });
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmCondicionalCriar::VerificarPessoa(sale::TframePessoaGet* frame) {
    // The window may have closed while the check was queued; then nothing is looked up.
    if (!isVisible()) return;
    verificando_ = true;
    bool ok = false;
    guard([&] { ok = frame->Localizar(); });
    // A failed lookup returns the focus to the field, and verificando_ is still set, so the
    // resulting FocusOut of the other field checks nothing.
    if (!ok) frame->EditID->setFocus();
    verificando_ = false;
}

void TfrmCondicionalCriar::ac_iniciarExecute() {
    // F6 reaches here even before a kind is chosen; the hidden start panel makes it a no-op then.
    if (!pnlIniciar->isVisible()) return;
    const int64_t canal = cbCanal->currentData().toLongLong();
    // Index below 0 means an empty combo; -1 is the placeholder's data.
    if (cbCanal->currentIndex() < 0 || canal == -1) {
        platform::dialogs::information("Canal de Vendas não informado");
        return;
    }
    TCondicional c;
    c.EmpresaId = startup::Sessao().EmpresaId();
    c.TipoOperacao = TipoOperacao;
    c.TabelaPrecoId = frameTabela->ObterTabelaId();
    c.CanalVendaId = canal;
    c.VendedorId = frameVendedor->ObterId();
    c.ClienteId = frameCliente->ObterId();
    // On failure the window stays open with the choices as entered.
    if (!c.Criar(&startup::TfrmWait::runWhileWaiting)) return;
    // The editor is modal, so accept runs only after it is closed.
    Tf_condicional::Executar(c.Json);
    accept();
}

void TfrmCondicionalCriar::Executar() {
    TfrmCondicionalCriar janela;
    janela.exec();
}

}  // namespace pdv::conditional
