// The kit window: one row per component unit of each copy of a kit being added to a sale. The
// operator chooses the variant of every component with grades (the row's "..." cell, or Enter on
// the grid, opens TfrmSelecaoGradeKitItens) and confirms with F6; Esc closes without adding.
//
// It fills the seam sale::seams::kitGradeWindow (sale/item_add.h) through Executar.
#pragma once

#include <QAction>
#include <QDialog>
#include <QPushButton>
#include <QTableWidget>

#include "platform/json/json.h"
#include "sale/item/item_add.h"

namespace pdv::sale {

class TfrmSelecaoGradeKit : public QDialog {
    Q_OBJECT
  public:
    // The rows as AdicionarItemVenda gives them (n_marca, descricao, desc_original, produto_id,
    // unidade, preco_kit_id, valor, kit, hash_kit, button, grade); the grid starts on the first.
    explicit TfrmSelecaoGradeKit(const json::Array& linhas, QWidget* parent = nullptr);

    // Shows the window modally over the rows; gives back whether it was confirmed and the rows
    // with each chosen gradeamento_id.
    static seams::EscolhaGradeKit Executar(const json::Array& linhas);

    // The image of the first column of a row: 1 while a component with grades has no variant
    // chosen, 0 otherwise.
    int Icone(int linha) const;

    bool Confirmado = false;
    json::Array qry;
    QTableWidget* DBGrid1;
    QPushButton* btnConfirmar;
    QAction* acConfirmar;
    QAction* acButton;

  public slots:
    void acButtonExecute();
    void acConfirmarExecute();

  protected:
  private:
    void mostrarLinha(int linha);
};

}  // namespace pdv::sale
