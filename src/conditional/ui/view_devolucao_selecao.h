// The item choice of a return: the origin sale's items that can still come back, each ticked with
// the quantity to return ("Devolver": ticking takes the whole quantity, typing a quantity ticks the
// row, 0 unticks it), and on a second tab what earlier returns already took. "Confirmar" (F6)
// adds the ticked items to the open return in one request, once they pass the check of quantities
// (above 0, at most what can still be returned); "Sair" (Esc) sends nothing.
#pragma once

#include <QAction>
#include <QDialog>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>

#include "platform/table/table.h"

namespace pdv::platform::table {
class TableModel;
}

namespace pdv::conditional {

class TDevolucao;

class Tf_devolucaoSeleciona : public QDialog {
    Q_OBJECT

  public:
    explicit Tf_devolucaoSeleciona(QWidget* parent = nullptr);
    ~Tf_devolucaoSeleciona() override;

    // The window loaded from the open return of devolucao, shown modally; what it adds goes
    // through devolucao.
    static void SelecionarItens(TDevolucao& devolucao);

    // Fills both lists from the open return ("disponivel", "devolvidos").
    void Carregar(TDevolucao& devolucao);

    platform::table::Table cds_selecao, cds_devolvidos;
    QTabWidget* PageControl1;
    QTableView *DBGrid1, *gridDevolvidos;
    QPushButton* btConfirmar;
    QAction *ac_confirmar, *ac_sair;

  public slots:
    void ac_confirmarExecute();

    // "Descrição" fitted to what the grid's width leaves, run as the grid is resized.
    void AjustarColunas();

  protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // A row's tick and quantity kept together after an edit of either.
    void conferirLinha(int linha, int coluna);

    TDevolucao* Devolucao = nullptr;
    platform::table::TableModel *mSelecao_, *mDevolvidos_;
    bool ajustando_ = false;
};

}  // namespace pdv::conditional
