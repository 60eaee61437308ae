/*
 * A dialog that shows the given lines in an editable combo box and returns whatever text the box
 * holds when the dialog ends. Confirmar only closes the dialog, so the result is the chosen line,
 * the typed text, or the placeholder when the operator changed nothing.
 */
#include "startup/ui/start/f_selecionaEmpresa.h"

#include <QVBoxLayout>

#include "platform/ui/qt_dialogs.h"
#include "startup/backoffice/model_login.h"

namespace pdv::startup {

Tf_selecionaEmpresa::Tf_selecionaEmpresa(QWidget* parent) : QDialog(parent) {
    setObjectName("f_selecionaEmpresa");
    setWindowTitle("f_selecionaEmpresa");
    Label1 = new QLabel("Escolha uma Empresa ", this);
    Label1->setObjectName("Label1");
    cbEmpresa = new QComboBox(this);
    cbEmpresa->setObjectName("cbEmpresa");
    cbEmpresa->setEditable(true);
    // Typed text is never added as a new item; it only becomes the current text.
    cbEmpresa->setInsertPolicy(QComboBox::NoInsert);
    cbEmpresa->setMinimumWidth(420);
    Button1 = new QPushButton("Confirmar", this);
    Button1->setObjectName("Button1");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(cbEmpresa);
    layout->addWidget(Button1, 0, Qt::AlignRight);
    connect(Button1, &QPushButton::clicked, this,
            [this] { platform::ui::guard([this] { Button1Click(); }); });
}

void Tf_selecionaEmpresa::Button1Click() {
    close();
}

std::string Tf_selecionaEmpresa::Escolher(const std::vector<std::string>& linhas) {
    Tf_selecionaEmpresa janela;
    for (const auto& l : linhas)
        janela.cbEmpresa->addItem(QString::fromStdString(l));
    // With no item selected, the placeholder stays the edit text, and Escolher returns it if the
    // dialog is dismissed untouched.
    janela.cbEmpresa->setCurrentIndex(-1);
    janela.cbEmpresa->setEditText("Selecione uma Empresa");
    janela.exec();
    // The same text is returned whether the dialog ended through Confirmar, Esc or the close
    // button.
    return janela.cbEmpresa->currentText().toStdString();
}

}  // namespace pdv::startup
