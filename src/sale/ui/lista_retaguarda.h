// A list of rows a window fetched from the back office: a read-only grid, one whole row selected at
// a time, with the columns' titles and widths; Tab leaves the grid.
#pragma once

#include <QHeaderView>
#include <QTableWidget>

#include <span>

namespace pdv::sale {

struct ColunaLista {
    const char* campo;
    const char* titulo;
    int largura;
};

inline void montarGradeLista(QTableWidget* grade, std::span<const ColunaLista> colunas) {
    grade->setColumnCount(static_cast<int>(colunas.size()));
    for (int c = 0; c < grade->columnCount(); ++c) {
        grade->setHorizontalHeaderItem(c, new QTableWidgetItem(colunas[static_cast<std::size_t>(c)].titulo));
        grade->setColumnWidth(c, colunas[static_cast<std::size_t>(c)].largura);
    }
    grade->setSelectionBehavior(QAbstractItemView::SelectRows);
    grade->setSelectionMode(QAbstractItemView::SingleSelection);
    grade->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grade->setAlternatingRowColors(true);
    grade->verticalHeader()->hide();
    grade->setTabKeyNavigation(false);
}

}  // namespace pdv::sale
