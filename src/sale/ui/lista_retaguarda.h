// A list of rows a window fetched from the back office: a read-only grid, one whole row selected at
// a time, with the columns' titles and widths; Tab leaves the grid.
#pragma once

#include <QHeaderView>
#include <QTableWidget>

#include <functional>
#include <span>

#include "platform/json/json.h"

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

// Shows the rows the back office listed: one grid row per element, in order (an element that is not
// an object becomes an empty one), each cell made by celula from the row, its index and the column's index.
inline void PreencherGradeLista(
    QTableWidget* grade, platform::json::Array& linhas,
    const std::function<QTableWidgetItem*(platform::json::Object&, int, int)>& celula) {
    grade->setRowCount(0);
    grade->setRowCount(static_cast<int>(linhas.size()));
    int r = 0;
    for (platform::json::Value& v : linhas) {
        if (!v.isObject()) v = platform::json::Object{};
        for (int c = 0; c < grade->columnCount(); ++c)
            grade->setItem(r, c, celula(v.asObject(), r, c));
        ++r;
    }
}

}  // namespace pdv::sale
