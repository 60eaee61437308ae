/*
 * Sets up the parts that product lists share. It registers one table field per column descriptor,
 * builds the read-only, single-row grid over the model with its number masks, column widths and
 * one hidden column, and builds the status bar that holds a single label panel. The window
 * receives the grid's events, and a double click runs the given callback inside the error guard.
 */
#include "sale/ui/grade_produtos.h"

#include <QHeaderView>
#include <QLabel>
#include <QStatusBar>
#include <QTableView>

#include <string_view>
#include <utility>

#include "platform/format/format.h"
#include "platform/table/table_model.h"
#include "platform/ui/named.h"
#include "platform/ui/qt_dialogs.h"

namespace pdv::sale {

using platform::ui::named;

void DefinirCampos(platform::table::Table& lista, std::span<const ColunaProduto> colunas) {
    for (const ColunaProduto& c : colunas)
        lista.addField(c.campo, c.tipo, c.titulo);
}

QTableView* MontarGradeProdutos(QWidget* janela, platform::table::TableModel* modelo,
                                std::span<const ColunaProduto> colunas, int oculta,
                                std::function<void()> duploClique) {
    // Numeric cells are shown through their field's mask by way of formatFloat, so the mask
    // decides the decimals and grouping the grid displays.
    modelo->setNumberFormatter(
        [](std::string_view mascara, double valor) { return platform::format::formatFloat(mascara, valor); });
    auto* grade = named<QTableView>("gridProdutos", janela);
    grade->setModel(modelo);
    grade->setSelectionBehavior(QAbstractItemView::SelectRows);
    grade->setSelectionMode(QAbstractItemView::SingleSelection);
    grade->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grade->verticalHeader()->hide();
    // A width of 0 (or below) keeps the grid's default width for that column.
    for (std::size_t i = 0; i < colunas.size(); ++i)
        if (colunas[i].largura > 0) grade->setColumnWidth(static_cast<int>(i), colunas[i].largura);
    grade->setColumnHidden(oculta, true);
    // The window sees the grid's events before the grid does, so it can handle keys such as Enter
    // itself.
    grade->installEventFilter(janela);
    // The callback is moved into the lambda, so it lives as long as the connection.
    QObject::connect(grade, &QTableView::doubleClicked, janela,
                     [f = std::move(duploClique)] { platform::ui::guard(f); });
    return grade;
}

QStatusBar* MontarBarraStatus(QWidget* janela, QLabel*& painel) {
    auto* barra = named<QStatusBar>("StatusBar1", janela);
    barra->setSizeGripEnabled(false);
    // The panel is handed back through the reference, and stretch 1 lets it fill the bar's width.
    painel = named<QLabel>("StatusPanel", "", janela);
    barra->addWidget(painel, 1);
    return barra;
}

}  // namespace pdv::sale
