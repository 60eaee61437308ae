// The gift voucher being sold: its value and card code (empty for a standalone voucher). "Lançar"
// (F6) checks them and closes, confirmed; Esc closes without.
//
//     if (auto v = TfrmValePresente::Executar({valor, codigo, manter})) ...;  // v->valor, v->codigo
#pragma once

#include <QAction>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>

#include <optional>

#include "sale/draft/venda_acoes.h"

namespace pdv::accounts {

class TfrmValePresente : public QDialog {
    Q_OBJECT
  public:
    explicit TfrmValePresente(QWidget* parent = nullptr);

    // Shows the window modally, with the given value and code (the code not editable) when
    // inicial.manterValores, else empty: what it held when "Lançar" accepted it, the code with
    // blanks removed at both ends; nothing when it was closed. The giftVoucherWindow seam.
    static std::optional<sale::seams::ValePresente> Executar(const sale::seams::ValePresente& inicial);

    bool Confirmado = false;
    bool ManterValores = false;

    QLineEdit* edtValor;
    QLineEdit* edtCodigoBarra;
    QPushButton* btLancar;
    QAction* acLancar;
    QAction* acFechar;

  public slots:
    void acLancarExecute();

  protected:
    void showEvent(QShowEvent* e) override;
};

}  // namespace pdv::accounts
