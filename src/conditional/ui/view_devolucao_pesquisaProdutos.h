// The sale finder of a return: the sales of a period (the last days a sale may be returned, by
// default) filtered by product, seller, company and customer; Enter or a double click on a row
// hands its sale id back (and leaves it in Sessao().IdSelecionado) and closes the window.
//
//     if (auto venda = Tf_devolucaoLocalizaVenda::Escolher(produto, this)) ...;  // a sale id
#pragma once

#include <QAction>
#include <QDateEdit>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include <optional>
#include <string>

#include "platform/table/table.h"

namespace pdv::platform::table {
class TableModel;
}
namespace pdv::sale {
class TframePessoaGet;
}
namespace pdv::startup {
class TFrame1;
}

namespace pdv::conditional {

class Tf_devolucaoLocalizaVenda : public QDialog {
    Q_OBJECT

  public:
    explicit Tf_devolucaoLocalizaVenda(QWidget* parent = nullptr);
    ~Tf_devolucaoLocalizaVenda() override;

    // Shows the finder modally with the product filter set to produto; gives back the sale id
    // picked, nothing when it is closed without a pick.
    static std::optional<std::string> Escolher(const QString& produto, QWidget* parent);

    // The filter "Buscar" sends: the period, "empresas" (not for "Consolidado"), "vendedor_id"
    // (only above 0), "produto_id", "n_cliente" and "cliente_id" as typed.
    platform::json::Object Filtro() const;

    sale::TframePessoaGet* framePessoaGet1;
    startup::TFrame1* Frame1_1;
    QLineEdit *edtProduto, *edtNomeCliente, *edtClienteID;
    QDateEdit *edtDataInicio, *edtDataFinal;
    QPushButton* btBuscar;
    QTableView* DBGrid1;
    platform::table::Table qItens;
    QAction* ac_buscar;

  public slots:
    void ac_buscarExecute();
    // The current row's sale chosen.
    void DBGrid1DblClick();

  protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    platform::table::TableModel* modelo_;
    bool mostrado_ = false;
    std::optional<std::string> escolhida_;
};

}  // namespace pdv::conditional
