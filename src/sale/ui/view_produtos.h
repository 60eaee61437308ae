// The recent sales of one product, asked of the back office from a start date (90 days back at
// first) to today, and a listed sale printed again ("Imprimir" on the grid's menu). The caller sets
// the four fields, shows it modally (Executar) and frees it.
#pragma once

#include <QAction>
#include <QDateEdit>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTableView>

#include <cstdint>
#include <functional>
#include <string>

#include "platform/table/table.h"
#include "startup/ui/base/frmWait.h"

namespace pdv::sale {

class TfrmViewProdutos : public QDialog {
    Q_OBJECT

  public:
    explicit TfrmViewProdutos(QWidget* parent = nullptr);
    ~TfrmViewProdutos() override;

    std::string ProdutoId;
    std::string GradeId;
    std::string Descricao;
    double Saldo = 0;  // not shown

    QAction* acFiltro;
    QAction* ac_fechar;  // Esc
    QPushButton* btFiltro;
    QDateEdit* edtDataInicial;
    QLabel* lblDescricaoProduto;
    QTableView* gridItens;
    QMenu* PopupMenu1;
    QAction* MenuItem1;  // "Imprimir"
    // venda_id, data_emissao, documento, n_cliente, n_unidade, quantidade, n_vendedor, valor_final.
    platform::table::Table qItens;

    // The window for a product, modally.
    static void Executar(const std::string& produtoId, const std::string& gradeId,
                         const std::string& descricao, double saldo, QWidget* parent = nullptr);

    // A call of the back office is under way (the window starts nothing else meanwhile).
    bool Esperando() const { return espera_.ocupada(); }

  public slots:
    void acFiltroExecute();
    void MenuItem1Click();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    startup::EsperaJanela espera_{this};
};

}  // namespace pdv::sale
