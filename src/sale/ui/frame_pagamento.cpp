#include "sale/ui/frame_pagamento.h"

#include <QVBoxLayout>

namespace pdv::sale {

TframePagamento::TframePagamento(QWidget* parent) : QWidget(parent) {
    setObjectName("framePagamento");
    auto* layout = new QVBoxLayout(this);
    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName("ListBox1");
    for (const char* metodo :
         {"Efetivo (dinheiro)", "Cartão Crédito", "Cartão Débito", "Cheque", "Vale Crédito", "TEF",
          "PIX(manual)", "Vale Presente", "Pix(Efi Bank)", "CashBack"})
        ListBox1->addItem(QString::fromUtf8(metodo));
    layout->addWidget(ListBox1);
}

TframePagamento::~TframePagamento() = default;

void TframePagamento::IniciarPagamento(int maxParcelas, int64_t pessoaId, double valor, bool ehVenda,
                                       const std::string& operacao, int64_t documento) {
    pagamento_.IniciarPagamento(maxParcelas, pessoaId, valor, ehVenda, operacao, documento);
    AtualizarDisplay();
}

bool TframePagamento::ValidarPagamento(bool permitirTrocoAlemDoEfetivo) {
    return pagamento_.ValidarPagamento(permitirTrocoAlemDoEfetivo);
}

void TframePagamento::AtualizarDisplay() {}

}  // namespace pdv::sale
