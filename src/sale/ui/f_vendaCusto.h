// The cost view of a sale: cost, gross profit, margin and contribution of every item of the
// current sale and of the whole sale. The sale window opens it after a supervisor approved the
// cost view; nothing it shows is stored.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QTableView>

#include <cstdint>
#include <memory>
#include <string>

#include "platform/table/table.h"
#include "platform/table/table_model.h"

namespace pdv::sale {

class Tf_vendaCusto : public QDialog {
    Q_OBJECT

  public:
    explicit Tf_vendaCusto(QWidget* parent = nullptr);
    ~Tf_vendaCusto() override;

    // The sale's hibrido_id, set by the caller before the window is shown.
    std::string VendaId;

    platform::table::Table qItens;
    QTableView* DBGrid1;
    QLabel* lMargemContribuicao;
    QLabel* lLucro;
    QLabel* lVenda;
    QLabel* lCusto;
    QLabel* lMargem;

    // Shows the cost view of the sale modally (the seams::costWindow of the sale actions).
    static void Executar(int64_t vendaId);

  protected:
    void showEvent(QShowEvent* event) override;

  public slots:
    // Sets the masks, reads the sale's items and fills the list and the totals.
    void FormShow();

  private:
    std::unique_ptr<platform::table::TableModel> modelo_;
};

}  // namespace pdv::sale
