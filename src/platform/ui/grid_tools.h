// The tools of a list grid, on keys a Qt user expects:
// - Ctrl+F opens the find field under the grid: typing moves to the first row, from the current one
//   on, whose visible text holds what was typed (case ignored); Enter or F3 moves to the next one,
//   wrapping around; F3 also works from the grid. Esc goes back to the grid.
// - Ctrl+Shift+F opens the quick filter: as one types, only the rows whose visible text holds the
//   text stay shown; Esc empties it (every row is shown again) and goes back to the grid; Enter or
//   Down goes to the grid with the filter kept. The filter follows the grid's changes (a reload, a
//   sort by title).
// - Ctrl+Shift+C, or the context menu of the column titles, shows the column chooser: one checked
//   entry per titled column the window shows; unchecking one hides it, checking it shows it again.
//   The last shown column cannot be hidden.
//
// The filter hides rows of the grid itself, so a row of the grid stays the row of its model and
// the window's routines that read the current row need no mapping. Install the tools after the
// grid has its model and its final horizontal header (connectGridSorting replaces it).
#pragma once

#include <QObject>
#include <QSet>
#include <QTimer>

class QLineEdit;
class QMenu;
class QPoint;
class QTableView;
class QWidget;

namespace pdv::platform::ui {

class GridTools : public QObject {
    Q_OBJECT
  public:
    explicit GridTools(QTableView* grid);

    QTableView* grid() const { return grid_; }
    QWidget* bar() const { return bar_; }
    QLineEdit* findEdit() const { return find_; }      // "edLocalizar"
    QLineEdit* filterEdit() const { return filter_; }  // "edFiltrar"

    // The find field, focused, with its text selected.
    void openFind();
    // Moves to the next shown row (the current one included when fromCurrent) that holds the find
    // text; false when none does.
    bool findNext(bool fromCurrent = false);
    // The quick filter, focused.
    void openFilter();
    // Empties the filter: every row shown again.
    void clearFilter();
    // Shows the column chooser at a global position.
    void showColumnChooser(const QPoint& globalPos);
    // The column chooser's menu while it is shown ("mnColunas").
    QMenu* columnChooser() const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void applyFilter();
    void closeBarIfIdle();
    bool rowHolds(int row, const QString& text) const;
    void goToRow(int row);

    QTableView* grid_;
    QWidget* bar_;
    QLineEdit* find_;
    QLineEdit* filter_;
    QSet<int> hiddenByChooser_;
    QTimer refilter_;
};

// Gives the grid its tools (once; a second call returns the same ones).
GridTools* installGridTools(QTableView* grid);
// The grid's tools, nullptr when none were installed.
GridTools* gridTools(const QTableView* grid);

}  // namespace pdv::platform::ui
