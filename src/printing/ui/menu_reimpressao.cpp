/*
 * Builds a sales grid's reprint menu: MontarMenuReimpressao parents the menu to the grid, sends
 * its one entry through the caller's executar into ReimprimirLinhaAtual, and pops the menu up
 * where the grid asks. The entry's lambda keeps lista by reference, so the table must outlive the
 * grid.
 */
#include "printing/ui/menu_reimpressao.h"

#include "platform/ui/grade_lista.h"
#include "printing/reimpressao.h"

namespace pdv::printing {

void ReimprimirLinhaAtual(const QTableView* grade, const platform::table::Table& lista,
                          const char* campoVenda, const startup::WaitFor& espera) {
    const int linha = platform::ui::LinhaAtual(grade, lista);
    if (linha < 0) return;
    ReimprimirVendaComoConfigurado(lista.cell(linha, lista.fieldIndex(campoVenda)).asInteger(), "", espera);
}

std::pair<QMenu*, QAction*> MontarMenuReimpressao(
    QTableView* grade, const platform::table::Table& lista, const char* campoVenda,
    const startup::WaitFor& espera, const std::function<void(const std::function<void()>&)>& executar) {
    // Without this policy the grid never emits customContextMenuRequested.
    grade->setContextMenuPolicy(Qt::CustomContextMenu);
    auto* menu = new QMenu(grade);
    menu->setObjectName("PopupMenu1");
    QAction* item = menu->addAction("Imprimir");
    item->setObjectName("MenuItem1");
    QObject::connect(item, &QAction::triggered, grade, [grade, &lista, campoVenda, espera, executar] {
        executar([&] { ReimprimirLinhaAtual(grade, lista, campoVenda, espera); });
    });
    QObject::connect(grade, &QWidget::customContextMenuRequested, menu, [grade, menu](const QPoint& ponto) {
        // The point comes in viewport coordinates, hence the mapping to global ones.
        menu->popup(grade->viewport()->mapToGlobal(ponto));
    });
    return {menu, item};
}

}  // namespace pdv::printing
