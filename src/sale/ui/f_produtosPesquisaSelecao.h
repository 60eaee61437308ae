// The variant pick: a passive list the caller fills with the rows one typed code matched (the
// variants of a product with grades); the operator picks one with Enter or a double click.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QStatusBar>
#include <QTableView>

#include <optional>
#include <string>

#include "platform/json/json.h"
#include "platform/table/table.h"
#include "sale/item/item_add.h"

namespace pdv::platform::table {
class TableModel;
}

namespace pdv::sale {

class Tf_produtosPesquisaSelecao : public QDialog {
    Q_OBJECT

  public:
    explicit Tf_produtosPesquisaSelecao(QWidget* parent = nullptr);
    // The grid's model goes before the list it watches.
    ~Tf_produtosPesquisaSelecao() override;

    // Fills the list with the rows (id, descricao, n_marca, saldo, grade_id, un_medida, valor,
    // grade_1, grade_2), writes the status text and shows it modally. Gives back the row picked
    // (its id, and its grade id as text, also "0"), which the pick also leaves in
    // Sessao().IdSelecionado and GradeSelecionada; nothing when closed otherwise. Fills
    // sale::seams::productVariantPicker.
    static std::optional<VarianteEscolhida> Escolher(const platform::json::Array& linhas,
                                                     const std::string& status);

    QTableView* gridProdutos;
    QStatusBar* StatusBar1;
    QLabel* StatusPanel;
    // id, descricao, grade_1, grade_2, n_marca, saldo, un_medida, valor (the grid's columns in
    // order), grade_id (hidden).
    platform::table::Table qItens;

  public slots:
    void gridProdutosDblClick();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    platform::table::TableModel* modelo_;
    std::optional<VarianteEscolhida> escolha_;
};

}  // namespace pdv::sale
