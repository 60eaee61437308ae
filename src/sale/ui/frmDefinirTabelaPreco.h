// The price-table choice: shown when the terminal has no price table of its own. The operator
// picks one of the active tables (Enter or a double-click); the pick is given back (and left in
// Sessao().IdSelecionado) and is not stored, so the window comes back at the next call. Esc
// closes it without a pick (IdSelecionado keeps its value).
//
// It fills the session's seam startup::seams::priceTablePicker through Escolher.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QListWidget>

#include <cstdint>
#include <optional>
#include <vector>

#include "sale/item/pickers.h"

namespace pdv::sale {

class TfrmDefinirTabelaPreco : public QDialog {
    Q_OBJECT
  public:
    explicit TfrmDefinirTabelaPreco(QWidget* parent = nullptr);

    // Shows the window modally and gives back the id of the table picked; nothing when it is
    // closed without a pick.
    static std::optional<int64_t> Escolher();

    std::optional<int64_t> Escolhida;

    std::vector<TabelaPreco> cdsTabela;
    QLabel* Label1;
    QListWidget* DBLookupListBox1;  // shows descricao; the row's id is its Qt::UserRole

  public slots:
    void FormShow();
    void DBListBox1Click();

  protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;
};

}  // namespace pdv::sale
