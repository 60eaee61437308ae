// The sales pending payment (the sale window's Ctrl+P): the back office's list, ticked in the
// first column (Space), settled together through the liquidation window ("Baixar"), reloaded by
// "Atualizar", a listed sale reprinted by "Imprimir Venda"; Esc closes. Each call runs behind the
// wait window.
#pragma once

#include <QAction>
#include <QDialog>
#include <QPushButton>
#include <QTableWidget>

#include <cstdint>
#include <optional>

#include "platform/json/json.h"
#include "sale/closing/pagamento.h"
#include "startup/ui/base/frmWait.h"

namespace pdv::sale {

class Tf_pendente : public QDialog {
    Q_OBJECT
  public:
    explicit Tf_pendente(QWidget* parent = nullptr);

    // Shows the window modally.
    static void Executar();

    platform::json::Array qry;  // the listed sales, in the grid's order
    QTableWidget* DBGrid1;      // column 0: the tick (baixar)
    QPushButton* Button1;       // ac_liquidar "Baixar"
    QPushButton* Button2;       // "Atualizar"
    QPushButton* Button3;       // "Imprimir Venda"
    QAction* ac_liquidar;
    QAction* ac_sair;

    void CarregarPendentes();
    // The sum of the ticked rows' valor, with the checked sum of money: nothing when a value or the
    // sum is more than money holds, which the settlement refuses with "Valor Invalido".
    std::optional<Centesimos4> SomaSelecionada() const;
    // SomaSelecionada as an amount (0 when it does not fit).
    Centesimos4 SomarSelecionados() const { return SomaSelecionada().value_or(0); }
    // The title click: sorts by the column, the same column again the other way.
    void OrdenarPor(int coluna);
    // The rows back in the back office's order.
    void LimparOrdenacao();
    // The index in qry of a row of the grid; -1 when none.
    int LinhaLista(int linha) const;

  public slots:
    void ac_liquidarExecute();
    void Button3Click();

  protected:
    void showEvent(QShowEvent* e) override;
    void reject() override;

  private:
    startup::EsperaJanela espera_{this};
    int coluna_ = -1;  // the column sorted by, -1 for the back office's order
    Qt::SortOrder ordem_ = Qt::AscendingOrder;
};

}  // namespace pdv::sale
