// The list grids of the windows: a read-only grid over one of their lists, showing the list's
// titled fields in order, numbers through their field's mask, money through the window's totals
// mask and dates through its date-and-time format; which row an action on the grid means; the page
// shortcuts of a window with pages.
#pragma once

#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>

#include <span>
#include <string>

#include "platform/table/campos_lista.h"
#include "platform/table/table.h"
#include "platform/table/table_model.h"

namespace pdv::platform::ui {

// Shows a date-time cell through a FormatDateTime mask ("dd/mm/yyyy hh:mm"). It reads the grid's
// own text of the cell ("dd/mm/yyyy" with the time after it) or a text field holding the moment as
// "yyyy-mm-dd hh:mm:ss" (which sorts in time order).
class DelegateDataHora : public QStyledItemDelegate {
  public:
    DelegateDataHora(std::string formato, QObject* parent)
        : QStyledItemDelegate(parent), formato_(std::move(formato)) {}

    QString displayText(const QVariant& valor, const QLocale& local) const override;

  private:
    std::string formato_;
};

// The model of a grid over the table: numbers drawn by their field's mask (pt-BR separators).
platform::table::TableModel* ModeloLista(platform::table::Table& lista, QObject* pai);

// A read-only grid named nome of whole rows over the list (its model a child of the grid), no row
// header, Tab leaving it and Enter left to it and its window: only the fields with a title show,
// with it as the column's caption and its width when it has one; numbers are drawn by their
// field's mask. The window frees the model with soltarModelos before the list goes.
QTableView* MontarGradeLista(QWidget* pai, const char* nome, platform::table::Table& lista,
                             std::span<const platform::table::CampoLista> campos);

// The model of a grid over the table: numbers drawn by their field's mask (pt-BR separators).
platform::table::TableModel* ModeloLista(platform::table::Table& lista, QObject* pai);

// A read-only grid named nome of whole rows, one at a time, over the table (its model a child of
// the grid, numbers drawn by their field's mask). The list grids above and the windows' own grids
// start from it.
QTableView* MontarGrade(QWidget* pai, const char* nome, platform::table::Table& lista);

// Gives the money columns the totals mask mascaraDinheiro and the date columns the date-and-time
// format formatoDataHora.
void aplicarFormatos(QTableView* grade, platform::table::Table& lista,
                     std::span<const platform::table::CampoLista> campos, const std::string& mascaraDinheiro,
                     const std::string& formatoDataHora);

// The row an action on the grid means: the current row, else the first; -1 when the list is
// empty.
int LinhaAtual(const QTableView* grade, const platform::table::Table& lista);

// The grid after a load: its columns fitted to what they show, the first row current (nothing for
// an empty list).
void irParaPrimeira(QTableView* grade);

// Ctrl+Page Down and Ctrl+Tab show the next visible page of the window's page control, Ctrl+Page
// Up and Ctrl+Shift+Tab the one before, wherever the focus is in the window.
void ligarAtalhosPaginas(QWidget* janela, QTabWidget* paginas);

// Frees the models of the window's grids. A window whose lists are its own members calls it in its
// destructor: the members go before the child widgets, and a model still alive would read a list
// already gone.
void soltarModelos(QWidget* janela);

}  // namespace pdv::platform::ui
