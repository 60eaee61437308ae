#include "sale/ui/frame_tabelaPrecos.h"

#include <QVBoxLayout>

#include "platform/ui/named.h"
#include "startup/session/tobrik_pdv_sessao.h"

namespace pdv::sale {

using platform::ui::named;

Tframe_tabelasPrecos::Tframe_tabelasPrecos(QWidget* parent) : QFrame(parent) {
    setObjectName("frame_tabelasPrecos");
    Label1 = named<QLabel>("Label1", "Tabela Preço", this);
    DBLookupComboBox1 = named<QComboBox>("DBLookupComboBox1", this);
    Label1->setBuddy(DBLookupComboBox1);
    setFocusProxy(DBLookupComboBox1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(Label1);
    layout->addWidget(DBLookupComboBox1);
}

void Tframe_tabelasPrecos::Carregar() {
    qry = TabelasPrecoPorDescricao();
    DBLookupComboBox1->clear();
    for (const TabelaPreco& t : qry)
        DBLookupComboBox1->addItem(QString::fromStdString(t.descricao), QVariant::fromValue<qlonglong>(t.id));
    const int64_t terminal = startup::Sessao().TabelaPrecoId();
    DBLookupComboBox1->setCurrentIndex(DBLookupComboBox1->findData(QVariant::fromValue<qlonglong>(terminal)));
}

int64_t Tframe_tabelasPrecos::ObterTabelaId() const {
    const QVariant id = DBLookupComboBox1->currentData();
    return id.isValid() ? id.toLongLong() : 0;
}

}  // namespace pdv::sale
