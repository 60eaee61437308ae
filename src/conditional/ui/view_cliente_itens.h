// Who holds a product: the conditional sales and reservations of the company in which the product
// (or one of its variants) is out with customers, with the pieces each holds. Opened by the price
// consultation for the product it shows; it asks the back office as it opens, a title click sorts,
// a double click opens the row's customer history and Esc closes it.
#pragma once

#include <QDialog>
#include <QTableView>

#include <cstdint>
#include <string>

#include "platform/table/table.h"

namespace pdv::conditional {

class TfrmViewClienteCondicional : public QDialog {
    Q_OBJECT
  public:
    explicit TfrmViewClienteCondicional(QWidget* parent = nullptr);
    ~TfrmViewClienteCondicional() override;

    // Set by the opener before showing: the product, the company and the variant (empty: none).
    std::string ProdutoId;
    std::string EmpresaId;
    std::string GradeId;

    platform::table::Table qItens;
    QTableView* DBGrid1;

    // Asks the back office who holds the product (behind the wait window) and fills the grid; a
    // failure is said and leaves it empty.
    void Consultar();

  public slots:
    void DBGrid1DblClick();
};

// The customers holding that product in the terminal's company (of that variant, when gradeId is
// above 0; any variant otherwise), shown modally.
void MostrarClientesProduto(int64_t produtoId, int64_t gradeId = 0);

}  // namespace pdv::conditional
