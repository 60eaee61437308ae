// What a customer bought before: the customer's purchased items since a start date (90 days back
// at first), for one product or for items whose description holds a text, asked of the back
// office; a listed sale printed again ("Imprimir" on the grid's menu). The sale window opens it
// for its current item and customer.
#pragma once

#include <QAction>
#include <QDateEdit>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>

#include <functional>
#include <string>

#include "platform/table/table.h"
#include "startup/ui/base/frmWait.h"

namespace pdv::sale {

class Tf_historicoItem : public QDialog {
    Q_OBJECT

  public:
    explicit Tf_historicoItem(QWidget* parent = nullptr);
    ~Tf_historicoItem() override;

    std::string ClienteId;
    std::string ProdutoId;

    QPushButton* Button1;  // "Buscar (F4)"
    QAction* acBuscar;     // F4
    QAction* ac_fechar;    // Esc
    QDateEdit* edtData;
    QLineEdit* edtProdutoID;
    QLabel* lDescricao;
    QLineEdit* edtDescricaoContenha;
    QTableView* DBGrid1;
    QMenu* PopupMenu1;
    QAction* MenuItem1;  // "Imprimir"
    // id, data_emissao, documento, descricao, n_vendedor, quantidade, valor_final, vl_produtos,
    // n_unidade, produto_id.
    platform::table::Table qHitorico;

    // The window for the customer and the product, modally.
    static void Executar(const std::string& clienteId, const std::string& produtoId,
                         QWidget* parent = nullptr);

    // A call of the back office is under way (the window starts nothing else meanwhile).
    bool Esperando() const { return espera_.ocupada(); }

  public slots:
    void Button1Click();
    void edtProdutoIDExit();
    void edtProdutoIDChange();
    void MenuItem1Click();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    startup::EsperaJanela espera_{this};
};

}  // namespace pdv::sale
