// Title-click sorting of grids over in-memory tables.
//
// A grid is a QTableView whose model is a platform::table::TableModel. Its sort is written as a
// sort order text of field=direction pairs in click order, direction "A" (ascending) or "D"
// (descending), for example "nome=A,data=D"; at most three fields. The text is kept on the model
// (the table's "index name") together with the list of sort orders already built (its
// "index definitions"), and the table is sorted by it.
//
// Column titles carry an image index, -1 for none: a window passes the indexes of its ascending
// and descending arrows (the list windows use 0 and 1). The grid's header shows the ascending
// index as an up arrow and the descending one as a down arrow when it is a SortHeader, which
// connectGridSorting installs.
//
//     connectGridSorting(DBGrid1);  // title click sorts, row indicator and corner clear the sort
#pragma once

#include <QHeaderView>
#include <QStringList>
#include <QTableView>

#include <string>
#include <string_view>
#include <vector>

#include "platform/table/table_model.h"

namespace pdv::startup {

// One field of a sort order; direction is "A" or "D".
struct ParOrdenacao {
    std::string campo;
    std::string direcao;

    friend bool operator==(const ParOrdenacao&, const ParOrdenacao&) = default;
};
using ParesOrdenacao = std::vector<ParOrdenacao>;

// The fields of an index built from a sort order: all names joined by ";" in order, and the
// names of the descending ones joined by ";".
struct CamposDoIndice {
    std::string campos;
    std::string camposDesc;
};

CamposDoIndice CamposIndice(const ParesOrdenacao& pares);

// Gives every column of the grid the ascending image when its field has "A" in the pairs, the
// descending image when it has "D", and no image (-1) otherwise.
void AtualizarImagensTitulo(QTableView* grade, const ParesOrdenacao& pares, int imagemAsc, int imagemDesc);

// True when an index definition of that name exists (ASCII case ignored).
bool IndiceExiste(const QStringList& definicoes, std::string_view nome);

// The title click: toggles the field's direction (a field not in the sort starts ascending). With
// Shift the field is set within the current sort (added at the end when new) unless that would
// make more than three fields, in which case nothing changes; without Shift the sort becomes this
// field alone. Nothing happens when the grid's model is not a TableModel, or when the field is
// not a field of its table or is marked unsortable.
void OrdenarGrade(QTableView* grade, std::string_view campo, int imagemAsc, int imagemDesc,
                  Qt::KeyboardModifiers modificadores = Qt::NoModifier);

// Removes the grid's sort: the table goes back to its insertion order, the sort order is
// cleared and every column title loses its image.
void LimparOrdenacao(QTableView* grade);

// ---- Helpers around the routines above

// "nome=A,data=D" <-> pairs. Blank entries are skipped; a direction other than "D" reads as "A".
ParesOrdenacao parseSortPairs(std::string_view texto);
std::string sortPairsText(const ParesOrdenacao& pairs);

// The grid's current sort order ("" when unsorted or without a table model).
std::string sortOrderText(const QTableView* grid);
// The sort orders built so far for the grid's table (the index definitions).
QStringList indexDefinitions(const QTableView* grid);
// Empties the index definitions and the sort order of the model's table, as a window does
// when it reopens the data set; the table's sort is left to the caller.
void clearIndexDefinitions(platform::table::TableModel* model);

// The image index of a column title, -1 when none.
int titleImage(const QTableView* grid, int column);

// Fields the title click must not sort (binary contents, for example).
void markFieldUnsortable(platform::table::TableModel* model, std::string_view field);
bool isFieldSortable(const platform::table::TableModel* model, std::string_view field);

// Gives the grid the title-click sort in one call: installs a SortHeader as its horizontal
// header (keeping the section sizes already set), sorts on a title click with the keyboard
// modifiers of that click, and clears the sort on a click on the vertical header (the row
// indicator) or the corner button. Handlers run under the window guard.
void connectGridSorting(QTableView* grid, int ascImage = 0, int descImage = 1);

// A horizontal header that paints each title's sort image and remembers the keyboard modifiers
// of the last click.
class SortHeader : public QHeaderView {
    Q_OBJECT
  public:
    explicit SortHeader(QWidget* parent = nullptr);
    Qt::KeyboardModifiers lastClickModifiers() const { return lastModifiers_; }
    // A new model drops the title images of the old one.
    void setModel(QAbstractItemModel* model) override;

  protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void initStyleOptionForIndex(QStyleOptionHeader* option, int logicalIndex) const override;

  private:
    Qt::KeyboardModifiers lastModifiers_ = Qt::NoModifier;
};

}  // namespace pdv::startup
