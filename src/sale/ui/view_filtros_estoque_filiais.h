// The stock of one product in every branch, per stock location and grade variant, as the back
// office answered it. ConsultarEstoqueFiliais asks the back office and shows the window.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QTableView>

#include <cstdint>
#include <memory>
#include <string>

#include "platform/table/table.h"
#include "platform/table/table_model.h"
#include "startup/backoffice/backoffice.h"

namespace pdv::sale {

class TfrmFiltroEstoqueFiliais : public QDialog {
    Q_OBJECT

  public:
    explicit TfrmFiltroEstoqueFiliais(QWidget* parent = nullptr);
    ~TfrmFiltroEstoqueFiliais() override;

    // The reply to show, set before the window is shown: a JSON array of {"n_produto",
    // "n_unidade", "n_estoque", "desc_grade_item", "desc_grade", "desc_grade_item2", "desc_grade2",
    // "saldo", "condicional"}.
    std::string Resposta;

    QLabel* lDescricao;
    QTableView* RxDBGrid1;
    platform::table::Table qry;

    // Fills the list from Resposta: the product's name and the grade columns from the first
    // element, one row per element.
    void Carregar();

    // The stock of the product (grade: only that variant when above 0) in every branch, asked of
    // the back office through waitFor and shown modally; a refusal is said and shows no window.
    static void ConsultarEstoqueFiliais(int64_t produtoId, int64_t gradeId, QWidget* parent = nullptr,
                                        const startup::WaitFor& waitFor = {});

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    std::unique_ptr<platform::table::TableModel> modelo_;
    bool carregada_ = false;
};

}  // namespace pdv::sale
