// The variant window of the kit window: the variants of one component, with the stock of each;
// the operator picks one (F6, Enter or a double-click) or closes it with Esc.
//
//     TfrmSelecaoGradeKitItens janela;
//     janela.Carregar("269");
//     janela.exec();
//     if (janela.GradeId > 0) ... janela.Atual().grade_1 ...
#pragma once

#include <QAction>
#include <QDialog>
#include <QPushButton>
#include <QTableWidget>

#include <cstdint>
#include <string>
#include <vector>

#include "sale/item/pickers.h"

namespace pdv::sale {

class TfrmSelecaoGradeKitItens : public QDialog {
    Q_OBJECT
  public:
    explicit TfrmSelecaoGradeKitItens(QWidget* parent = nullptr);

    // Lists every variant of the product; the grade columns take the short names of its grade
    // dimensions.
    void Carregar(const std::string& produtoId);

    // The row the grid is on (an empty variant when the list is empty).
    VarianteGrade Atual() const;

    int64_t GradeId = 0;  // the chosen variant; 0 = none

    std::vector<VarianteGrade> qry;
    QTableWidget* DBGrid1;
    QPushButton* btnConfirmar;
    QAction* acConfirmar;
    QAction* acFechar;

  public slots:
    void acConfirmarExecute();
    void acFecharExecute();

  protected:
    void showEvent(QShowEvent* e) override;
};

}  // namespace pdv::sale
