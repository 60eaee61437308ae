// The payment frame: the panel in which an operator records how an amount is paid now, one
// line per payment chosen from a fixed list of methods, until the lines cover the amount due.
// It never writes to the local database; its host reads the lines (TPagamento) and stores them.
#pragma once

#include <QListWidget>
#include <QWidget>

#include <cstdint>
#include <string>

#include "platform/json/json.h"
#include "sale/pagamento.h"

namespace pdv::sale {

class TframePagamento : public QWidget {
    Q_OBJECT

  public:
    explicit TframePagamento(QWidget* parent = nullptr);
    ~TframePagamento() override;

    // Starts a payment of valor: the lines are emptied and the method lists loaded.
    void IniciarPagamento(int maxParcelas, int64_t pessoaId, double valor, bool ehVenda,
                          const std::string& operacao, int64_t documento);
    // True when the lines may be accepted (see TPagamento::ValidarPagamento).
    bool ValidarPagamento(bool permitirTrocoAlemDoEfetivo);
    // Recomputes the paid total and the display panel.
    void AtualizarDisplay();

    // The lines and their figures (ValorPago, ValorTroco, GerarQuitacao, TemPix, TemCartao).
    TPagamento& Pagamento() { return pagamento_; }
    const TPagamento& Pagamento() const { return pagamento_; }

    // Set by a sale host before the operator opens the cashback page.
    platform::json::Object Venda;  // the sale document (its itens are read)
    std::string ClienteId;         // the customer id as text
    double AliqDesconto = 0;       // the order-level discount percentage

    // The methods list: "Efetivo (dinheiro)", "Cartão Crédito", ... "CashBack".
    QListWidget* ListBox1 = nullptr;

  private:
    TPagamento pagamento_;
};

}  // namespace pdv::sale
