/*
 * A customer picker: a digits-only id box, a read-only name box and a customer-history button.
 * Localizar resolves the person. It takes the typed id or, when the box is empty and no offline
 * code is held, it opens the customer search first. It then validates the id or offline code
 * through TPessoa and shows the name. LocalizarAoSair makes leaving the id box run that lookup,
 * deferred by a zero timer. A file-wide flag allows one such lookup at a time. Focus given to the
 * name box is sent back to the id box.
 */
#include "sale/ui/frame_cliente_localiza.h"

#include <QApplication>
#include <QFocusEvent>
#include <QGridLayout>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QTimer>

#include "platform/dialogs/dialogs.h"
#include "platform/text/ascii.h"
#include "platform/text/numbers.h"
#include "platform/ui/named.h"
#include "platform/ui/qt_dialogs.h"
#include "sale/draft/model_pessoa.h"
#include "startup/session/tobrik_pdv_sessao.h"

namespace pdv::sale {

using platform::ui::guard;
using platform::ui::named;

namespace {
// A lookup on leaving runs (its search, its message, the focus put back): the edit that the focus
// leaves meanwhile was not left by the operator, and one lookup never starts another.
bool localizandoAoSair = false;
}  // namespace

TframePessoaGet::TframePessoaGet(QWidget* parent) : QFrame(parent) {
    setObjectName("framePessoaGet");
    Label1 = named<QLabel>("Label1", "Cliente", this);
    EditID = named<QLineEdit>("EditID", this);
    EditID->setToolTip("Informe ID");
    // Digits only (Backspace still edits); 18 digits hold any id the back office gives.
    EditID->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]{0,18}"), EditID));
    edt_name = named<QLineEdit>("edt_name", this);
    edt_name->setReadOnly(true);
    // The name box is only a display: disabled, without focus, and any focus it still gets is
    // redirected by eventFilter.
    edt_name->setEnabled(false);
    edt_name->setFocusPolicy(Qt::NoFocus);
    edt_name->setStyleSheet("color: aqua;");
    edt_name->installEventFilter(this);
    SpeedButton1 = named<QToolButton>("SpeedButton1", this);
    SpeedButton1->setIcon(QApplication::style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    SpeedButton1->setToolTip("Histórico do cliente");
    Label1->setBuddy(EditID);
    // Focusing the frame focuses the id box, so callers can give the frame itself the focus.
    setFocusProxy(EditID);

    connect(SpeedButton1, &QToolButton::clicked, this, [this] { guard([this] { SpeedButton1Click(); }); });
    // A typed id replaces a person the search picked by offline code, and the name shown, which
    // was the previous id's.
    connect(EditID, &QLineEdit::textEdited, this, [this] {
        codigoOff_.clear();
        edt_name->clear();
    });

    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setHorizontalSpacing(4);
    layout->setVerticalSpacing(2);
    layout->addWidget(Label1, 0, 0, 1, 3);
    layout->addWidget(EditID, 1, 0);
    layout->addWidget(edt_name, 1, 1);
    layout->addWidget(SpeedButton1, 1, 2);
    layout->setColumnStretch(1, 1);
    EditID->setMaximumWidth(130);
}

int64_t TframePessoaGet::ObterId() const {
    // An empty or non-numeric box yields 0, which the callers treat as "no person".
    return platform::text::parseWhole(EditID->text().toStdString()).value_or(0);
}

bool TframePessoaGet::Localizar() {
    // Only with neither a typed id nor a held offline code is the search opened; a cancelled
    // search leaves both empty.
    if (platform::text::trimBlanks(EditID->text().toStdString()).empty() && codigoOff_.empty()) {
        startup::Sessao().IdSelecionado.clear();
        const auto busca = seams::customerSearch.getOrReport("Pesquisa de clientes");
        if (!busca) return false;
        // A pick with a positive id fills the box; otherwise only its offline code is kept, and
        // the box stays empty.
        if (const std::optional<PessoaEscolhida> escolhida = busca(Vendedor)) {
            if (escolhida->id > 0)
                EditID->setText(QString::number(escolhida->id));
            else
                codigoOff_ = escolhida->codigoOff;
        }
    }
    const bool porCodigo = platform::text::trimBlanks(EditID->text().toStdString()).empty();
    // Still no id and no offline code, as after a cancelled search: nothing to validate, false.
    if (porCodigo && codigoOff_.empty()) return false;
    TPessoa pessoa;
    const bool valida = porCodigo ? pessoa.ValidarCodigoOff(codigoOff_)
                                  : pessoa.ValidarCadastro(EditID->text().toStdString());
    // A failed validation clears the name and returns the focus to the code, so the operator
    // corrects it.
    if (!valida) {
        edt_name->clear();
        EditID->setFocus();
        return false;
    }
    edt_name->setText(QString::fromStdString(pessoa.Nome));
    return true;
}

void TframePessoaGet::SpeedButton1Click() {
    const int64_t id = ObterId();
    // With no positive id in the box, the history is not opened.
    if (id <= 0) return;
    const auto historico = seams::customerHistory.getOrReport("Histórico do cliente");
    if (!historico) return;
    historico(id);
}

void TframePessoaGet::LocalizarAoSair() {
    // Repeated calls install the filter once.
    if (localizarAoSair_) return;
    localizarAoSair_ = true;
    EditID->installEventFilter(this);
}

void TframePessoaGet::localizarAoSair() {
    // No lookup while the window is hidden, as while it closes.
    if (!window()->isVisible()) return;
    if (localizandoAoSair) return;
    localizandoAoSair = true;
    bool achou = false;
    guard([&] { achou = Localizar(); });
    // A failed lookup keeps the operator in the id box.
    if (!achou) EditID->setFocus();
    localizandoAoSair = false;
}

bool TframePessoaGet::eventFilter(QObject* o, QEvent* e) {
    if (o == edt_name && e->type() == QEvent::FocusIn) {
        EditID->setFocus();
        // Returning true swallows the event, so the name box never keeps the focus.
        return true;
    }
    if (o == EditID && e->type() == QEvent::FocusOut && localizarAoSair_ && !localizandoAoSair) {
        const Qt::FocusReason motivo = static_cast<QFocusEvent*>(e)->reason();
        // Switching to another window or opening a popup is not the operator leaving the box. The
        // zero timer runs the lookup once the focus change has finished.
        if (motivo != Qt::ActiveWindowFocusReason && motivo != Qt::PopupFocusReason)
            QTimer::singleShot(0, this, [this] { localizarAoSair(); });
    }
    return QFrame::eventFilter(o, e);
}

}  // namespace pdv::sale
