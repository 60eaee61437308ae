/*
 * Asks the operator for the document type of a new counter sale with a two-row list. Enter or a
 * double click calls ListBox1DblClick, which maps the current row to a type code and accepts. Esc
 * runs Action1 and rejects, leaving the code at 0. Escolher runs the dialog modally and returns
 * the code.
 */
#include "sale/ui/f_tipoDocumento.h"

#include <QVBoxLayout>

#include "platform/dialogs/dialogs.h"
#include "platform/ui/enter_key.h"
#include "platform/ui/named.h"
#include "platform/ui/qt_dialogs.h"
#include "platform/ui/window_action.h"

namespace pdv::sale {

Tf_tipoDocumento::Tf_tipoDocumento(QWidget* parent) : QDialog(parent) {
    setObjectName("f_tipoDocumento");
    setWindowTitle("Tobrik Sistemas :: Tipo Documento");
    ListBox1 = platform::ui::named<QListWidget>("ListBox1", this);
    ListBox1->addItems({"DAV( Doc. Auxiliar de Vendas)", "ORÇAMENTO"});
    ListBox1->setMinimumSize(320, 90);
    // Enter on the list makes the same choice as a double click.
    platform::ui::onEnterKey(ListBox1, [this] { platform::ui::guard([this] { ListBox1DblClick(); }); });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ListBox1);
    // Enter chooses the selected row here; it does not move to another field.
    platform::ui::keepEnterKey(this);

    Action1 = platform::ui::windowAction(this, "Action1", "Action1", QKeySequence(Qt::Key_Escape),
                                         [this] { platform::ui::guard([this] { Action1Execute(); }); });
    connect(ListBox1, &QListWidget::itemDoubleClicked, this,
            [this] { platform::ui::guard([this] { ListBox1DblClick(); }); });
}

void Tf_tipoDocumento::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

void Tf_tipoDocumento::FormShow() {
    // Every show starts on the first row, so a bare Enter picks the DAV.
    ListBox1->setCurrentRow(0);
    ListBox1->setFocus();
}

void Tf_tipoDocumento::ListBox1DblClick() {
    // With no current item the row is -1, so no branch runs; the dialog still accepts and
    // TipoDocumento stays 0, the same as closing without a choice.
    const int linha = ListBox1->currentItem() ? ListBox1->currentRow() : -1;
    if (linha == 0)
        TipoDocumento = 3;
    else if (linha == 1)
        TipoDocumento = 4;
    else if (linha > 1)
        platform::dialogs::information("Não Habilitado");
    accept();
}

void Tf_tipoDocumento::Action1Execute() {
    reject();
}

int Tf_tipoDocumento::Escolher(QWidget* parent) {
    Tf_tipoDocumento janela(parent);
    janela.exec();
    // Read after exec returns: 3 or 4 after a pick, 0 after Esc or any other close.
    return janela.TipoDocumento;
}

}  // namespace pdv::sale
