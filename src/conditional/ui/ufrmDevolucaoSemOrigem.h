// A return without an origin sale: the customer and the seller, then products of the local
// catalogue one piece at a time at the value the operator types ("Inserir"), and "Gravar" (F6),
// which creates the return on the back office and prints its voucher with the credit voucher. A
// refused save keeps the window and its items. Closing the window in any way asks first when it
// holds items.
#pragma once

#include <QAction>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include "platform/json/json.h"
#include "platform/table/table.h"

namespace pdv::platform::table {
class TableModel;
}
namespace pdv::sale {
class TframePessoaGet;
}

namespace pdv::conditional {

class TfrmDevolucaoSemOrigem : public QDialog {
    Q_OBJECT

  public:
    explicit TfrmDevolucaoSemOrigem(QWidget* parent = nullptr);
    ~TfrmDevolucaoSemOrigem() override;

    // Looks the product up (BuscarProdutoDevolucao) and shows it with its price in "Valor".
    void BuscarProduto(const std::string& codigo, const std::string& grade);
    // Both totals and the total edit.
    void CalcularTotais();

    platform::json::Object Produto;  // the product of the last lookup; empty when none is pending
    platform::table::Table qItens;
    sale::TframePessoaGet *frameCliente, *frameVendedor;
    QLineEdit *edtTotal, *ed_ProdutoID, *ed_ProdutoDescricao, *edtValor;
    QPushButton *Button1, *btGravar, *btFechar;
    QTableView* RxDBGrid1;
    QAction *ac_gravar, *ac_fechar;

  public slots:
    void ed_ProdutoIDReturn();
    void Button1Click();
    void ac_gravarExecute();
    void reject() override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    platform::table::TableModel* modelo_;
    bool gravado_ = false;
};

}  // namespace pdv::conditional
