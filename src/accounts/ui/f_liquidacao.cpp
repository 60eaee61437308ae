/*
 * Collects the payment lines for an amount the caller has already worked out. Executar sets Valor
 * and PessoaId before the modal loop, showEvent passes them to the payment frame, and
 * ac_receberExecute turns the frame's validated lines into a JSON array. Confirmado is set only in
 * ac_receberExecute, so Esc, or any other way of rejecting the window, makes Executar return
 * nothing. Executar never sets Operacao or Documento, so the frame always receives their defaults:
 * an empty string and 0.
 */
#include "accounts/ui/f_liquidacao.h"

#include <QApplication>
#include <QListWidget>
#include <QVBoxLayout>

#include "platform/ui/named.h"
#include "platform/ui/qt_dialogs.h"
#include "sale/ui/frame_pagamento.h"

namespace pdv::accounts {

using platform::ui::guard;
using platform::ui::named;

Tf_liquidacao::Tf_liquidacao(QWidget* parent) : QDialog(parent) {
    setObjectName("f_liquidacao");
    setWindowTitle("Tobrik Sistemas : Vendas Pendentes de Pagamentos");
    auto* raiz = new QVBoxLayout(this);
    framePagamento1 = new sale::TframePagamento(this);
    framePagamento1->setObjectName("framePagamento1");
    raiz->addWidget(framePagamento1, 1);
    btReceber = named<QPushButton>("btReceber", "Receber (F6)", this);
    btReceber->setAutoDefault(false);
    raiz->addWidget(btReceber, 0, Qt::AlignRight);

    ac_receber = named<QAction>("ac_receber", "Receber", this);
    ac_receber->setShortcut(QKeySequence(Qt::Key_F6));
    connect(ac_receber, &QAction::triggered, this, [this] { guard([this] { ac_receberExecute(); }); });
    ac_Fechar = named<QAction>("ac_Fechar", "Fechar", this);
    ac_Fechar->setShortcut(QKeySequence(Qt::Key_Escape));
    connect(ac_Fechar, &QAction::triggered, this, &QDialog::reject);
    addActions({ac_receber, ac_Fechar});
    connect(btReceber, &QPushButton::clicked, ac_receber, &QAction::trigger);
    resize(900, 560);
}

std::optional<platform::json::Array> Tf_liquidacao::Executar(sale::Centesimos4 valor, int64_t pessoaId) {
    // Valor and PessoaId must be set before exec(), because showEvent reads them when the dialog
    // first appears.
    Tf_liquidacao janela(QApplication::activeWindow());
    janela.Valor = valor;
    janela.PessoaId = pessoaId;
    janela.exec();
    if (!janela.Confirmado) return std::nullopt;
    // The array is moved out, since the window is destroyed when this call returns.
    return std::move(janela.Liquidacoes);
}

void Tf_liquidacao::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // A liquidation gives change beyond the cash lines.
    guard([this] {
        framePagamento1->IniciarPagamento(1, PessoaId, platform::format::deFixo(Valor), false, Operacao,
                                          Documento, [] { return true; });
    });
    // The first entry of the frame's list is selected and focused, so a payment type can be chosen
    // from the keyboard at once.
    framePagamento1->ListBox1->setFocus();
    framePagamento1->ListBox1->setCurrentRow(0);
}

void Tf_liquidacao::ac_receberExecute() {
    if (!framePagamento1->ValidarPagamento()) return;
    std::string linhas;
    // GerarQuitacao writes the lines into linhas as JSON text, which is then parsed back into an
    // array. A failed ValidarPagamento returns before anything is stored, so Confirmado stays
    // false and the window stays open.
    framePagamento1->GerarQuitacao(0, 0, false, linhas);
    Liquidacoes = platform::json::parseArray(linhas);
    Confirmado = true;
    accept();
}

}  // namespace pdv::accounts
