// What the product search and the variant pick share: a list of products shown in a read-only
// grid, one row selected at a time, with a status bar under it.
#pragma once

#include <functional>
#include <span>

#include "platform/table/table.h"

class QLabel;
class QObject;
class QStatusBar;
class QTableView;
class QWidget;

namespace pdv::platform::table {
class TableModel;
}

namespace pdv::sale {

struct ColunaProduto {
    const char* campo;
    platform::table::FieldType tipo;
    const char* titulo;
    int largura;  // 0: the grid's own width
};

// The fields of the list, one per column, in the columns' order.
void DefinirCampos(platform::table::Table& lista, std::span<const ColunaProduto> colunas);

// The grid "gridProdutos" of `janela` over `modelo` (numbers through their masks): rows selected
// whole, not editable, no row header, the columns' widths, the column `oculta` hidden; `janela`
// filters its events and `duploClique` runs (through the window's error guard) on a double click.
QTableView* MontarGradeProdutos(QWidget* janela, platform::table::TableModel* modelo,
                                std::span<const ColunaProduto> colunas, int oculta,
                                std::function<void()> duploClique);

// The status bar "StatusBar1" with its one panel "StatusPanel".
QStatusBar* MontarBarraStatus(QWidget* janela, QLabel*& painel);

}  // namespace pdv::sale
