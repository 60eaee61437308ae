#include "sale/ui/frmDelivery.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QStyle>
#include <QVBoxLayout>

#include "platform/ui/enter_key.h"
#include "platform/ui/named.h"
#include "platform/ui/qt_dialogs.h"

namespace pdv::sale {

TfrmShowDelivery::TfrmShowDelivery(QWidget* parent) : QDialog(parent) {
    setObjectName("frmShowDelivery");
    setWindowTitle("Varnel Sistemas  :: Delivery");
    Label1 = platform::ui::named<QLabel>("Label1", "Delivery ? ", this);
    QFont fonte = Label1->font();
    fonte.setPointSize(fonte.pointSize() * 2);
    fonte.setBold(true);
    Label1->setFont(fonte);
    bitDelivery = platform::ui::named<QPushButton>("bitDelivery", "OK", this);
    bitDelivery->setDefault(true);
    BitBtn2 = platform::ui::named<QPushButton>("BitBtn2", this);
    BitBtn2->setAutoDefault(false);
    BitBtn2->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
    BitBtn2->installEventFilter(this);
    // Every key on it closes the window, Enter too.
    platform::ui::keepEnterKey(BitBtn2);

    auto* botoes = new QHBoxLayout;
    botoes->addWidget(bitDelivery);
    botoes->addWidget(BitBtn2);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1, 0, Qt::AlignCenter);
    layout->addLayout(botoes);
    connect(bitDelivery, &QPushButton::clicked, this,
            [this] { platform::ui::guard([this] { bitDeliveryClick(); }); });
}

void TfrmShowDelivery::bitDeliveryClick() {
    CanalVenda = 7;
    accept();
}

bool TfrmShowDelivery::eventFilter(QObject* objeto, QEvent* evento) {
    if (objeto == BitBtn2 && evento->type() == QEvent::KeyPress) {
        reject();
        return true;
    }
    return QDialog::eventFilter(objeto, evento);
}

int64_t TfrmShowDelivery::Executar(int64_t canal) {
    TfrmShowDelivery janela;
    janela.CanalVenda = canal;
    janela.exec();
    return janela.CanalVenda;
}

}  // namespace pdv::sale
