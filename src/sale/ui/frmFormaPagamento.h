// The payment-method chooser: which means of payment a sale was paid with, as one of the payment
// record's kind texts ("credito", "debito", "pix", "efetivo"). One window serves the whole run;
// each show clears the previous answer.
#pragma once

#include <QButtonGroup>
#include <QDialog>
#include <QGroupBox>
#include <QPushButton>

#include <string>

namespace pdv::sale {

class TfrmFormaPagamento : public QDialog {
    Q_OBJECT

  public:
    explicit TfrmFormaPagamento(QWidget* parent = nullptr);

    QGroupBox* rgFormaPagamento;  // "Forma de Pagamento": "Cartão Crédito", "Débito", "Pix", "Dinheiro"
    QButtonGroup* grupo;          // the radio buttons, ids 0 to 3 in that order
    QPushButton* BitBtn1;         // "&Confirmar" (default)

    // The answer; empty when nothing was chosen.
    std::string FormaPagamento;

    // The one chooser of the run, created on first use (freed when the application quits, or by
    // Destruir).
    static TfrmFormaPagamento& Instancia();
    static void Destruir();
    // Shows the chooser modally and gives its answer.
    static std::string Escolher();

  public slots:
    void FormShow();
    void BitBtn1Click();

  protected:
    void showEvent(QShowEvent* event) override;
};

}  // namespace pdv::sale
