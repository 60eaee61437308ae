#include "sale/ui/frmDefinirTabelaPreco.h"

#include <QApplication>
#include <QKeyEvent>
#include <QVBoxLayout>

#include "platform/ui/enter_key.h"
#include "platform/ui/named.h"
#include "platform/ui/qt_dialogs.h"
#include "startup/session/tobrik_pdv_sessao.h"

namespace pdv::sale {

using platform::ui::guard;
using platform::ui::named;

TfrmDefinirTabelaPreco::TfrmDefinirTabelaPreco(QWidget* parent) : QDialog(parent) {
    setObjectName("frmDefinirTabelaPreco");
    setWindowTitle("Tobrik Sistemas :: Definir Tabela de Preços");
    Label1 = named<QLabel>("Label1", "Defina Tabela de Preços", this);
    QFont negrito = Label1->font();
    negrito.setBold(true);
    Label1->setFont(negrito);
    DBLookupListBox1 = named<QListWidget>("DBLookupListBox1", this);
    DBLookupListBox1->installEventFilter(this);
    platform::ui::keepEnterKey(DBLookupListBox1);
    connect(DBLookupListBox1, &QListWidget::itemDoubleClicked, this,
            [this] { guard([this] { DBListBox1Click(); }); });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(DBLookupListBox1);
    resize(360, 260);
}

void TfrmDefinirTabelaPreco::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    guard([this] { FormShow(); });
}

void TfrmDefinirTabelaPreco::FormShow() {
    cdsTabela = TabelasPrecoPorPrioridade();
    DBLookupListBox1->clear();
    for (const TabelaPreco& t : cdsTabela) {
        auto* item = new QListWidgetItem(QString::fromStdString(t.descricao), DBLookupListBox1);
        item->setData(Qt::UserRole, QVariant::fromValue<qlonglong>(t.id));
    }
    if (DBLookupListBox1->count() > 0) DBLookupListBox1->setCurrentRow(0);
    DBLookupListBox1->setFocus();
}

void TfrmDefinirTabelaPreco::DBListBox1Click() {
    const QListWidgetItem* item = DBLookupListBox1->currentItem();
    if (!item) return;
    Escolhida = item->data(Qt::UserRole).toLongLong();
    startup::Sessao().IdSelecionado = std::to_string(*Escolhida);
    close();
}

bool TfrmDefinirTabelaPreco::eventFilter(QObject* o, QEvent* e) {
    if (o == DBLookupListBox1 && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            guard([this] { DBListBox1Click(); });
            return true;
        }
    }
    return QDialog::eventFilter(o, e);
}

std::optional<int64_t> TfrmDefinirTabelaPreco::Escolher() {
    TfrmDefinirTabelaPreco janela(QApplication::activeWindow());
    janela.exec();
    return janela.Escolhida;
}

}  // namespace pdv::sale
