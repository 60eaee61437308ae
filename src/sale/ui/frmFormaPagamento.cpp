#include "sale/ui/frmFormaPagamento.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QPointer>
#include <QRadioButton>
#include <QVBoxLayout>

#include "platform/dialogs/dialogs.h"
#include "platform/ui/named.h"
#include "platform/ui/qt_dialogs.h"

namespace pdv::sale {

namespace {

struct Opcao {
    const char* item;
    const char* texto;
};
constexpr Opcao kOpcoes[] = {
    {"Cartão Crédito", "credito"},
    {"Débito", "debito"},
    {"Pix", "pix"},
    {"Dinheiro", "efetivo"},
};

QPointer<TfrmFormaPagamento> instancia;

}  // namespace

TfrmFormaPagamento::TfrmFormaPagamento(QWidget* parent) : QDialog(parent) {
    setObjectName("frmFormaPagamento");
    setWindowTitle("Tobrik Sistemas :: Forma de Pagamento");
    rgFormaPagamento = platform::ui::named<QGroupBox>("rgFormaPagamento", "Forma de Pagamento", this);
    grupo = new QButtonGroup(this);
    auto* itens = new QVBoxLayout(rgFormaPagamento);
    int id = 0;
    for (const Opcao& o : kOpcoes) {
        auto* botao = new QRadioButton(QString::fromUtf8(o.item), rgFormaPagamento);
        grupo->addButton(botao, id++);
        itens->addWidget(botao);
    }
    BitBtn1 = platform::ui::named<QPushButton>("BitBtn1", "&Confirmar", this);
    BitBtn1->setDefault(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(rgFormaPagamento);
    layout->addWidget(BitBtn1, 0, Qt::AlignRight);
    connect(BitBtn1, &QPushButton::clicked, this,
            [this] { platform::ui::guard([this] { BitBtn1Click(); }); });
}

void TfrmFormaPagamento::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

void TfrmFormaPagamento::FormShow() {
    FormaPagamento.clear();
    // An exclusive group keeps one button checked; it lets go only while not exclusive.
    grupo->setExclusive(false);
    for (QAbstractButton* b : grupo->buttons())
        b->setChecked(false);
    grupo->setExclusive(true);
}

void TfrmFormaPagamento::BitBtn1Click() {
    const int escolhido = grupo->checkedId();
    if (escolhido < 0) {
        platform::dialogs::information("Informe uma opção de pagamento");
        return;
    }
    FormaPagamento = kOpcoes[escolhido].texto;
    accept();
}

TfrmFormaPagamento& TfrmFormaPagamento::Instancia() {
    if (!instancia) {
        instancia = new TfrmFormaPagamento();
        if (QCoreApplication* app = QCoreApplication::instance())
            connect(app, &QCoreApplication::aboutToQuit, instancia.data(), [] { Destruir(); });
    }
    return *instancia;
}

void TfrmFormaPagamento::Destruir() {
    delete instancia.data();
    instancia.clear();
}

std::string TfrmFormaPagamento::Escolher() {
    TfrmFormaPagamento& janela = Instancia();
    janela.exec();
    return janela.FormaPagamento;
}

}  // namespace pdv::sale
