// A gift-voucher card's movements and available balance. The code is typed straight into the window
// (digits, letters, "*" and ","; Backspace removes the last character, Esc empties it) and Enter
// looks it up; the result replaces the code until the next key. Esc does not close the window.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QTableView>

#include "platform/table/table.h"

namespace pdv::accounts {

class TfrmValePresenteConsulta : public QDialog {
    Q_OBJECT
  public:
    explicit TfrmValePresenteConsulta(QWidget* parent = nullptr);
    ~TfrmValePresenteConsulta() override;

    // Shows a new window modally (AbrirFormModal). The giftVoucherQuery seam.
    static void Executar();

    platform::table::Table movimentos;
    QLabel* lblCodigo;
    QTableView* DBGrid1;

  protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

  private:
    void limpar();
    void pesquisar();
};

}  // namespace pdv::accounts
