#include "accounts/ui/frmValePresenteConsulta.h"

#include <QKeyEvent>
#include <QVBoxLayout>

#include "accounts/vale_presente.h"
#include "platform/dialogs/dialogs.h"
#include "platform/ui/enter_key.h"
#include "platform/ui/grade_lista.h"
#include "platform/ui/named.h"
#include "platform/ui/qt_dialogs.h"
#include "startup/ui/base/frmWait.h"
#include "startup/ui/base/rotinas_ui.h"

namespace pdv::accounts {

using platform::ui::named;

TfrmValePresenteConsulta::TfrmValePresenteConsulta(QWidget* parent) : QDialog(parent) {
    setObjectName("frmvalepresenteConsulta");
    setWindowTitle("Varnel Sistemas ");
    platform::table::DefinirColunas(movimentos, CamposMovimentosValePresente());
    auto* raiz = new QVBoxLayout(this);
    raiz->addWidget(new QLabel("Informe Codigo do Vale Presente", this));
    lblCodigo = named<QLabel>("lblCodigo", this);
    QFont fonte = lblCodigo->font();
    fonte.setPointSize(fonte.pointSize() * 2);
    fonte.setBold(true);
    lblCodigo->setFont(fonte);
    lblCodigo->setMinimumHeight(48);
    raiz->addWidget(lblCodigo);
    DBGrid1 = platform::ui::MontarGradeLista(this, "DBGrid1", movimentos, CamposMovimentosValePresente());
    startup::aplicarFormatos(DBGrid1, movimentos, CamposMovimentosValePresente());
    // Every key is the window's: the code is typed into it.
    DBGrid1->setFocusPolicy(Qt::NoFocus);
    raiz->addWidget(DBGrid1, 1);
    platform::ui::keepEnterKey(this);
    setFocusPolicy(Qt::StrongFocus);
    resize(760, 420);
}

TfrmValePresenteConsulta::~TfrmValePresenteConsulta() {
    platform::ui::soltarModelos(this);
}

void TfrmValePresenteConsulta::Executar() {
    startup::AbrirFormModal<TfrmValePresenteConsulta>();
}

void TfrmValePresenteConsulta::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    limpar();
    setFocus();
}

void TfrmValePresenteConsulta::limpar() {
    lblCodigo->clear();
    DBGrid1->hide();
}

void TfrmValePresenteConsulta::keyPressEvent(QKeyEvent* e) {
    if (DBGrid1->isVisible()) limpar();
    const QString texto = lblCodigo->text();
    e->accept();
    switch (e->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (!texto.isEmpty()) platform::ui::guard([this] { pesquisar(); });
            return;
        case Qt::Key_Backspace:
            setFocus();
            lblCodigo->setText(texto.left(texto.size() - 1));
            return;
        case Qt::Key_Escape:
            setFocus();
            if (!texto.trimmed().isEmpty()) lblCodigo->clear();
            return;
        default:
            break;
    }
    const QString t = e->text();
    if (t.size() != 1) return;
    const QChar c = t[0];
    const bool aceito =
        (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '*' || c == ',';
    if (!aceito) return;
    setFocus();
    lblCodigo->setText(texto + c);
}

void TfrmValePresenteConsulta::pesquisar() {
    std::string falha;
    const std::optional<std::string> resultado = ConsultarValePresente(
        movimentos, lblCodigo->text().toStdString(), falha, &startup::TfrmWait::runWhileWaiting);
    if (!resultado) {
        if (!falha.empty()) platform::dialogs::error(falha);
        limpar();
        return;
    }
    lblCodigo->setText(QString::fromStdString(*resultado));
    DBGrid1->show();
    platform::ui::irParaPrimeira(DBGrid1);
    setFocus();
}

}  // namespace pdv::accounts
