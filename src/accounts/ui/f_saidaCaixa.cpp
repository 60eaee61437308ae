/*
 * Records one cash movement of a register. Executar builds the window with the kind and the
 * register id and shows it modally through AbrirFormModal, and showEvent clears the remark and
 * moves the focus to the person id. The event filter catches Enter, Return and Tab in that id, so
 * EditIDExit can look the person up before the focus moves on to the amount. IdAnterior keeps the
 * id seen on focus-in, so an unchanged, non-empty id is not looked up again. Confirma checks the
 * register id and the amount, then sends the movement behind the wait window, and the window
 * closes only when that succeeds.
 */
#include "accounts/ui/f_saidaCaixa.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>

#include "accounts/caixa_operacoes.h"
#include "accounts/ui/campos_caixa.h"
#include "platform/dialogs/dialogs.h"
#include "platform/text/ascii.h"
#include "platform/ui/enter_key.h"
#include "platform/ui/named.h"
#include "platform/ui/qt_dialogs.h"
#include "platform/ui/tab_order.h"
#include "sale/ui/frame_cliente_localiza.h"
#include "startup/ui/base/frmWait.h"
#include "startup/ui/base/rotinas_ui.h"

namespace pdv::accounts {

using platform::ui::guard;
using platform::ui::named;

namespace {

// The largest amount of a movement: 999.999.999.999.
constexpr Centesimos4 kMaiorMovimento = 999'999'999'999LL * 10'000;
// The length limit handed to CampoObservacao for the remark field.
constexpr int kMaximoObservacao = 500;

}  // namespace

Tf_saidaCaixa::Tf_saidaCaixa(QWidget* parent) : QDialog(parent) {
    setObjectName("f_saidaCaixa");
    auto* g = new QGridLayout(this);
    framePessoa = new sale::TframePessoaGet(this);
    framePessoa->setObjectName("framePessoa");
    framePessoa->Label1->setText("Relacionado");
    // The frame's search button is hidden, so the search is reached from the id field itself, as
    // the hint label below tells the operator.
    framePessoa->SpeedButton1->hide();
    g->addWidget(framePessoa, 0, 0, 1, 2);
    g->addWidget(new QLabel("caso , não souber o codigo deixa em branco e pressiona enter", this), 1, 0, 1,
                 2);
    ed_valor = CampoValor("ed_valor", this);
    auto* rotuloValor = new QLabel("Valor", this);
    rotuloValor->setBuddy(ed_valor);
    g->addWidget(rotuloValor, 2, 0);
    g->addWidget(ed_valor, 3, 0);
    m_obs = CampoObservacao("m_obs", "Observação", kMaximoObservacao, g, 4, 2);
    btConfirma = named<QPushButton>("btConfirma", "Confirma (F6)", this);
    btCancelar = named<QPushButton>("btCancelar", "Cancelar (Esc)", this);
    auto* botoes = new QHBoxLayout;
    botoes->addStretch();
    // With autoDefault off, Enter in a field cannot press either button, so confirming goes only
    // through F6 or a click.
    for (QPushButton* b : {btConfirma, btCancelar}) {
        b->setAutoDefault(false);
        botoes->addWidget(b);
    }
    g->addLayout(botoes, 6, 0, 1, 2);
    platform::ui::ordemTab({framePessoa->EditID, ed_valor, m_obs, btConfirma});
    framePessoa->EditID->installEventFilter(this);
    // Enter and Tab in the id check the person (eventFilter) before the focus moves on.
    platform::ui::keepEnterKey(framePessoa->EditID);

    ac_confirma = named<QAction>("ac_confirma", "Confirma", this);
    ac_confirma->setShortcut(QKeySequence(Qt::Key_F6));
    connect(ac_confirma, &QAction::triggered, this, [this] { guard([this] { ac_confirmaExecute(); }); });
    ac_cancelar = named<QAction>("ac_cancelar", "Cancelar", this);
    ac_cancelar->setShortcut(QKeySequence(Qt::Key_Escape));
    // Esc rejects the window without recording anything.
    connect(ac_cancelar, &QAction::triggered, this, &QDialog::reject);
    addActions({ac_confirma, ac_cancelar});
    connect(btConfirma, &QPushButton::clicked, ac_confirma, &QAction::trigger);
    connect(btCancelar, &QPushButton::clicked, ac_cancelar, &QAction::trigger);
    resize(480, 300);
}

void Tf_saidaCaixa::Executar(const std::string& tipo, const std::string& caixaId, const std::string& titulo) {
    // The window is built inside the factory given to AbrirFormModal, and Tipo and CaixaId are set
    // before it can be shown, because Confirma reads both.
    startup::AbrirFormModal([&] {
        auto* janela = new Tf_saidaCaixa();
        janela->Tipo = tipo;
        janela->CaixaId = caixaId;
        janela->setWindowTitle(QString::fromStdString(titulo));
        return janela;
    });
}

void Tf_saidaCaixa::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // Each show clears the remark and puts the focus in the person id, where the event filter is
    // watching.
    m_obs->clear();
    framePessoa->EditID->setFocus();
}

bool Tf_saidaCaixa::eventFilter(QObject* o, QEvent* e) {
    if (o == framePessoa->EditID) {
        // The id is remembered when the field gains focus, so EditIDExit can tell an unchanged id
        // from a new one.
        if (e->type() == QEvent::FocusIn) IdAnterior = framePessoa->EditID->text().toStdString();
        if (e->type() == QEvent::KeyPress) {
            const int tecla = static_cast<QKeyEvent*>(e)->key();
            if (tecla == Qt::Key_Return || tecla == Qt::Key_Enter || tecla == Qt::Key_Tab) {
                bool sair = false;
                guard([&] { sair = EditIDExit(); });
                if (sair) ed_valor->setFocus();
                // The key is consumed whether or not the lookup passed, so Tab never moves the
                // focus by itself. On failure, EditIDExit has already put the focus back in the
                // id.
                return true;
            }
        }
    }
    return QDialog::eventFilter(o, e);
}

bool Tf_saidaCaixa::EditIDExit() {
    const std::string id = framePessoa->EditID->text().toStdString();
    // An unchanged, non-empty id skips the lookup: typing 15 again after 15 was found returns true
    // at once. An empty id always goes to Localizar.
    if (id == IdAnterior && !IdAnterior.empty()) return true;
    if (!framePessoa->Localizar()) {
        framePessoa->EditID->setFocus();
        return false;
    }
    // The id is read again after Localizar because the lookup may have filled the field in. That
    // value becomes the one later exits compare against.
    IdAnterior = framePessoa->EditID->text().toStdString();
    return true;
}

void Tf_saidaCaixa::ac_confirmaExecute() {
    // A register the back office does not know yet has no id to record the movement under.
    const std::string caixa(platform::text::trimBlanks(CaixaId));
    // A blank id and "0" both count as not synchronised; for example, " 0 " trims to "0" and is
    // refused.
    if (caixa.empty() || caixa == "0") {
        platform::dialogs::warning("Caixa Não sincronizado com servidor tente mais tarde...");
        return;
    }
    // A movement of nothing (an empty or zero amount) is refused here, never sent.
    const std::optional<Centesimos4> valor =
        LerValorOuAvisar(ed_valor, kMaiorMovimento, "Valor inválido: informe um valor como 150,75", true);
    // An empty result means the amount was refused, and the window stays open with the typed
    // value.
    if (!valor) return;
    // The person id, the amount and the remark go to RegistrarMovimentoCaixa, with runWhileWaiting
    // as the way to run the request. The window closes only on true, so a failed send keeps every
    // field for another try.
    if (RegistrarMovimentoCaixa(caixa, Tipo, framePessoa->ObterId(), *valor,
                                m_obs->toPlainText().toStdString(), &startup::TfrmWait::runWhileWaiting))
        accept();
}

}  // namespace pdv::accounts
