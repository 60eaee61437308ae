// The "Imprimir" entry of a list of sales: the grid's context menu (right click or the menu key)
// prints the sale of the current row again, as this terminal's settings say.
#pragma once

#include <QAction>
#include <QMenu>
#include <QTableView>

#include <functional>
#include <utility>

#include "platform/table/table.h"
#include "startup/backoffice/backoffice.h"

namespace pdv::printing {

// The grid's context menu (PopupMenu1) and its entry "Imprimir" (MenuItem1), which runs executar
// with the reprint of the sale whose id is the current row's campoVenda (nothing on an empty
// list). executar is the window's guard (it refuses while the window waits).
std::pair<QMenu*, QAction*> MontarMenuReimpressao(
    QTableView* grade, const platform::table::Table& lista, const char* campoVenda,
    const startup::WaitFor& espera, const std::function<void(const std::function<void()>&)>& executar);

// Prints the sale of the grid's current row again (ReimprimirVendaComoConfigurado); nothing on an
// empty list.
void ReimprimirLinhaAtual(const QTableView* grade, const platform::table::Table& lista,
                          const char* campoVenda, const startup::WaitFor& espera);

}  // namespace pdv::printing
