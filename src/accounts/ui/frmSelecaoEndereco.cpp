#include "accounts/ui/frmSelecaoEndereco.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>

#include "platform/dialogs/dialogs.h"
#include "platform/ui/enter_key.h"
#include "platform/ui/named.h"
#include "platform/ui/qt_dialogs.h"

namespace pdv::accounts {

using platform::ui::guard;
using platform::ui::named;

TfrmSelecaoEndereco::TfrmSelecaoEndereco(QWidget* parent) : QDialog(parent) {
    setObjectName("frmSelecaoEndereco");
    setWindowTitle("Varnel Sistemas  :: Endereço");
    listEnderecos = named<QListWidget>("listEnderecos", this);
    platform::ui::onEnterKey(listEnderecos, [this] { accept(); });
    platform::ui::keepEnterKey(listEnderecos);
    auto* g = new QGridLayout(this);
    g->addWidget(listEnderecos, 0, 0, 8, 1);
    int linha = 0;
    const auto texto = [&](QLineEdit*& e, const char* nome, const char* rotulo) {
        e = named<QLineEdit>(nome, this);
        e->setReadOnly(true);
        e->setFocusPolicy(Qt::NoFocus);
        g->addWidget(new QLabel(rotulo, this), linha, 1);
        g->addWidget(e, linha++, 2);
    };
    texto(edtEndereco, "edtEndereco", "Endereço");
    texto(edtNumero, "edtNumero", "Numero");
    texto(edtComplemento, "edtComplemento", "Complemento");
    texto(edtBairro, "edtBairro", "Bairro");
    texto(edtCep, "edtCep", "Cep");
    texto(edtCidade, "edtCidade", "Cidade");
    texto(edtUf, "edtUf", "UF");
    btOk = named<QPushButton>("btOk", "OK", this);
    btOk->setAutoDefault(false);
    g->addWidget(btOk, linha, 2, Qt::AlignRight);
    g->setColumnStretch(0, 1);
    g->setColumnStretch(2, 2);
    resize(700, 320);
    connect(btOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(listEnderecos, &QListWidget::currentRowChanged, this, [this] { listEnderecosChange(); });
}

void TfrmSelecaoEndereco::CarregarEnderecos(int64_t clienteId) {
    Enderecos = EnderecosParaSelecao(clienteId);
    const QSignalBlocker bloqueio(listEnderecos);
    listEnderecos->clear();
    for (const EnderecoSelecao& e : Enderecos) {
        auto* item = new QListWidgetItem(QString::fromStdString(e.tipo), listEnderecos);
        item->setData(Qt::UserRole, QVariant::fromValue<qlonglong>(e.id));
    }
}

int64_t TfrmSelecaoEndereco::Escolher(int64_t clienteId, int64_t enderecoAtual) {
    TfrmSelecaoEndereco janela(QApplication::activeWindow());
    janela.CarregarEnderecos(clienteId);
    janela.EnderecoOriginalId = enderecoAtual;
    janela.EnderecoId = enderecoAtual;
    janela.exec();
    return janela.EnderecoId;
}

void TfrmSelecaoEndereco::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    guard([this] { FormShow(); });
}

void TfrmSelecaoEndereco::FormShow() {
    listEnderecos->setFocus();
    // A sale without a delivery address takes the principal one without asking.
    if (EnderecoOriginalId == 0 && !Enderecos.empty()) {
        EnderecoOriginalId = Enderecos.front().id;
        EnderecoId = Enderecos.front().id;
    }
    listEnderecos->setCurrentRow(-1);
    for (int i = 0; i < listEnderecos->count(); ++i)
        if (listEnderecos->item(i)->data(Qt::UserRole).toLongLong() == EnderecoOriginalId)
            listEnderecos->setCurrentRow(i);
    listEnderecosChange();
}

void TfrmSelecaoEndereco::listEnderecosChange() {
    const int linha = listEnderecos->currentRow();
    const bool ha = linha >= 0 && linha < static_cast<int>(Enderecos.size());
    const EnderecoSelecao vazio;
    const EnderecoSelecao& e = ha ? Enderecos[static_cast<std::size_t>(linha)] : vazio;
    edtEndereco->setText(QString::fromStdString(e.endereco));
    edtNumero->setText(QString::fromStdString(e.numero));
    edtComplemento->setText(QString::fromStdString(e.complemento));
    edtBairro->setText(QString::fromStdString(e.bairro));
    edtCep->setText(QString::fromStdString(e.cep));
    edtCidade->setText(QString::fromStdString(e.cidade));
    edtUf->setText(QString::fromStdString(e.uf));
}

int64_t TfrmSelecaoEndereco::idSelecionado() const {
    const QListWidgetItem* item = listEnderecos->currentItem();
    return item ? item->data(Qt::UserRole).toLongLong() : 0;
}

void TfrmSelecaoEndereco::done(int r) {
    const int64_t selecionado = idSelecionado();
    if (listEnderecos->currentItem() && selecionado != EnderecoOriginalId) {
        bool continuar = false;
        if (!guard([&] { continuar = platform::dialogs::confirm("Endereço alterado, Continuar ? "); }))
            return;
        if (!continuar) return;
        EnderecoId = selecionado;
    }
    QDialog::done(r);
}

}  // namespace pdv::accounts
