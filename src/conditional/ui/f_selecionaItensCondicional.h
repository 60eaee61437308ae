// The selection of a conditional's kept items to invoice: the sale window fills it with the items
// still with the customer and not yet on the sale, all ticked; the operator unticks what comes
// back and confirms. The ticked rows go into the sale together (InserirItensSelecionados).
#pragma once

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTableView>

#include <cstdint>

#include "platform/json/json.h"
#include "platform/table/table.h"

namespace pdv::platform::table {
class TableModel;
}

namespace pdv::conditional {

class Tf_selecionaItensCondicional : public QDialog {
    Q_OBJECT

  public:
    explicit Tf_selecionaItensCondicional(QWidget* parent = nullptr);
    ~Tf_selecionaItensCondicional() override;

    // Shows the rows (the sale window's selection rows: seleciona, produto_id, condicional_item_id,
    // descricao, ..., valor_final, valor_bruto) for the sale vendaId, modally. True when at least
    // one item went into the sale. Fills sale::seams::conditionalItemsWindow.
    static bool Executar(const platform::json::Array& linhas, int64_t vendaId);

    // Appends the rows to cds_itens (members into the fields of the same name).
    void Carregar(const platform::json::Array& linhas);
    // Every row as an object with one member per field, under the field's name.
    platform::json::Array Linhas() const;

    double QtdeSelecionada = 0;
    int64_t HibridoVendaId = 0;
    bool Inserido = false;

    platform::table::Table cds_itens;
    QTableView* gridItens;
    QCheckBox* ckMarcar;
    QLabel* lItens;
    QLabel* lSelecionado;
    QPushButton* btConfirmar;
    QPushButton* btSair;
    QAction* ac_confirma;
    QAction* ac_sair;

  public slots:
    void ckMarcarClick();
    void ac_confirmaExecute();
    // "Selecionado:" the ticked rows, "Total Itens:" the rows left unticked.
    void AtualizarContagem();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    platform::table::TableModel* modelo_;
};

}  // namespace pdv::conditional
