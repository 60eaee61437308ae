// The payment of an amount its caller worked out (store-credit instalments being collected, sales
// left pending payment): the sale's payment frame takes the payment lines; "Receber" (F6) checks
// them and hands them back as the JSON array a settlement sends; Esc gives up. It sends nothing.
#pragma once

#include <QAction>
#include <QDialog>
#include <QPushButton>

#include <cstdint>
#include <optional>
#include <string>

#include "platform/json/json.h"
#include "sale/closing/pagamento.h"

namespace pdv::sale {
class TframePagamento;
}

namespace pdv::accounts {

class Tf_liquidacao : public QDialog {
    Q_OBJECT
  public:
    explicit Tf_liquidacao(QWidget* parent = nullptr);

    // Shows the window modally for the amount and customer: the payment lines when "Receber"
    // accepted them, nothing when it was closed. The liquidationWindow seam.
    static std::optional<platform::json::Array> Executar(sale::Centesimos4 valor, int64_t pessoaId);

    sale::Centesimos4 Valor = 0;
    int64_t PessoaId = 0;
    int64_t Documento = 0;
    std::string Operacao;
    bool Confirmado = false;
    platform::json::Array Liquidacoes;

    sale::TframePagamento* framePagamento1;
    QPushButton* btReceber;
    QAction* ac_receber;
    QAction* ac_Fechar;

  public slots:
    void ac_receberExecute();

  protected:
    void showEvent(QShowEvent* e) override;
};

}  // namespace pdv::accounts
