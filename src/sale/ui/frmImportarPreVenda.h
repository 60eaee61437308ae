// The checkout's pre-sale import (the sale window's Ctrl+F10): today's pre-sales of the company,
// parked at other terminals; "Confirmar (F6)" imports the highlighted one as a new local sale,
// "Imprimir" prints it, Esc closes. The list is loaded once per show, behind the wait window.
#pragma once

#include <QAction>
#include <QDialog>
#include <QPushButton>
#include <QTableWidget>

#include "platform/json/json.h"
#include "startup/ui/base/frmWait.h"

namespace pdv::sale {

class TfrmImportarPreVenda : public QDialog {
    Q_OBJECT
  public:
    explicit TfrmImportarPreVenda(QWidget* parent = nullptr);

    // Shows the window modally; true when a pre-sale was imported (the caller reloads its drafts).
    static bool Executar();

    bool Importada = false;
    platform::json::Array qry;  // the listed pre-sales, in the grid's order
    QTableWidget* RxDBGrid1;
    QPushButton* SpeedButton1;  // acConfirmar
    QPushButton* btprint_venda;
    QAction* acConfirmar;
    QAction* acFecharJanela;

    void BuscarPreVendas();

  public slots:
    void acConfirmarExecute();
    void btprint_vendaClick();

  protected:
    void showEvent(QShowEvent* e) override;
    void reject() override;

  private:
    int linhaAtual() const;
    startup::EsperaJanela espera_{this};
};

}  // namespace pdv::sale
