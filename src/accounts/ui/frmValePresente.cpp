#include "accounts/ui/frmValePresente.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>

#include "accounts/vale_presente.h"
#include "platform/dialogs/dialogs.h"
#include "platform/text/ascii.h"
#include "platform/ui/named.h"
#include "platform/ui/qt_dialogs.h"

namespace pdv::accounts {

using platform::ui::guard;
using platform::ui::named;

TfrmValePresente::TfrmValePresente(QWidget* parent) : QDialog(parent) {
    setObjectName("frmValePresente");
    setWindowTitle("Varnel Sistemas ");
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    auto* g = new QGridLayout(this);
    edtValor = named<QLineEdit>("edtValor", this);
    edtValor->setMaxLength(20);
    edtCodigoBarra = named<QLineEdit>("edtCodigoBarra", this);
    edtCodigoBarra->setMaxLength(60);
    auto* rotuloValor = new QLabel("Valor", this);
    rotuloValor->setBuddy(edtValor);
    auto* rotuloCodigo = new QLabel("Codigo Cartão", this);
    rotuloCodigo->setBuddy(edtCodigoBarra);
    g->addWidget(rotuloValor, 0, 0);
    g->addWidget(edtValor, 1, 0);
    g->addWidget(rotuloCodigo, 0, 1);
    g->addWidget(edtCodigoBarra, 1, 1);
    g->addWidget(new QLabel("Para Avulso deixar Codigo Cartão vazio", this), 2, 0, 1, 2);
    btLancar = named<QPushButton>("btLancar", "Lançar (F6)", this);
    btLancar->setAutoDefault(false);
    g->addWidget(btLancar, 3, 1, Qt::AlignRight);

    acLancar = named<QAction>("acLancar", "Lançar", this);
    acLancar->setShortcut(QKeySequence(Qt::Key_F6));
    connect(acLancar, &QAction::triggered, this, [this] { guard([this] { acLancarExecute(); }); });
    acFechar = named<QAction>("acFechar", "Fechar", this);
    acFechar->setShortcut(QKeySequence(Qt::Key_Escape));
    connect(acFechar, &QAction::triggered, this, &QDialog::reject);
    addActions({acLancar, acFechar});
    connect(btLancar, &QPushButton::clicked, acLancar, &QAction::trigger);
    resize(420, 150);
}

std::optional<sale::seams::ValePresente> TfrmValePresente::Executar(
    const sale::seams::ValePresente& inicial) {
    TfrmValePresente janela(QApplication::activeWindow());
    if (inicial.manterValores) {
        janela.ManterValores = true;
        janela.edtValor->setText(QString::fromStdString(inicial.valor));
        janela.edtCodigoBarra->setText(QString::fromStdString(inicial.codigo));
        janela.edtCodigoBarra->setEnabled(false);
    }
    janela.exec();
    if (!janela.Confirmado) return std::nullopt;
    return sale::seams::ValePresente{
        janela.edtValor->text().toStdString(),
        std::string(platform::text::trimBlanks(janela.edtCodigoBarra->text().toStdString())),
        inicial.manterValores};
}

void TfrmValePresente::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    Confirmado = false;
    if (!ManterValores) {
        edtValor->clear();
        edtCodigoBarra->clear();
    }
    edtValor->setFocus();
}

void TfrmValePresente::acLancarExecute() {
    const ValidacaoValePresente v =
        ValidarValePresente(edtValor->text().toStdString(), edtCodigoBarra->text().toStdString());
    if (v.campo != CampoValePresente::Nenhum) {
        platform::dialogs::warning(v.mensagem);
        QLineEdit* campo = v.campo == CampoValePresente::Valor ? edtValor : edtCodigoBarra;
        campo->setFocus();
        campo->selectAll();
        return;
    }
    Confirmado = true;
    accept();
}

}  // namespace pdv::accounts
