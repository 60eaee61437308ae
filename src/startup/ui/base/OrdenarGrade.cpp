/*
 * Sorts a grid by clicks on its column titles and keeps all the sorting state in dynamic
 * properties. The TableModel holds the sort order text, the sort orders used so far and the
 * unsortable fields; the view holds the per-column title images and the two image indexes.
 * connectGridSorting installs a SortHeader once, sends title clicks to OrdenarGrade and sends
 * row-header or corner clicks to LimparOrdenacao. OrdenarGrade works out the new pairs, applies
 * them to the table, records them and refreshes the images that SortHeader draws as arrows. Sort
 * orders travel as text such as "nome=A,id=D".
 */
#include "startup/ui/base/OrdenarGrade.h"

#include <QAbstractButton>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionHeader>

#include <algorithm>
#include <utility>

#include "platform/json/json.h"
#include "platform/text/ascii.h"
#include "platform/ui/qt_dialogs.h"

namespace pdv::startup {

namespace table = platform::table;
using platform::json::equalsIgnoreCase;

namespace {

// Kept on the model: the table's sort order, the sort orders built so far and the
// fields that must not be sorted.
constexpr const char* kSortOrderProperty = "pdvSortOrder";
constexpr const char* kIndexDefsProperty = "pdvIndexDefinitions";
constexpr const char* kUnsortableProperty = "pdvUnsortableFields";
// Kept on the view: the title images and the two indexes the header draws as arrows.
constexpr const char* kTitleImagesProperty = "pdvTitleImages";
constexpr const char* kAscImageProperty = "pdvSortAscImage";
constexpr const char* kDescImageProperty = "pdvSortDescImage";
constexpr const char* kConnectedProperty = "pdvSortingConnected";

QString toQ(std::string_view s) {
    // The explicit length means the string_view need not end in NUL.
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

std::string trimmed(std::string_view s) {
    return std::string(platform::text::trimBlanks(s));
}

table::TableModel* tableModelOf(const QTableView* grid) {
    return grid ? qobject_cast<table::TableModel*>(grid->model()) : nullptr;
}

std::vector<table::SortKey> keysOf(const ParesOrdenacao& pairs) {
    std::vector<table::SortKey> keys;
    for (const auto& p : pairs)
        keys.push_back({p.campo, p.direcao == "D"});
    return keys;
}

bool sameKeys(const std::vector<table::SortKey>& a, const std::vector<table::SortKey>& b) {
    // Fields compare without case, but order counts: nome,id differs from id,nome.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!equalsIgnoreCase(a[i].field, b[i].field) || a[i].descending != b[i].descending) return false;
    }
    return true;
}

// The sort the model's table has now: the kept sort order, or, when the table was sorted
// some other way since, the sort order of its current keys.
ParesOrdenacao currentPairs(const table::TableModel* model) {
    ParesOrdenacao pairs = parseSortPairs(model->property(kSortOrderProperty).toString().toStdString());
    const auto& keys = model->table().sortKeys();
    // The table wins when the kept text disagrees. For example, a kept "nome=D" on a table
    // resorted by id elsewhere gives [id A], and an empty kept text on an unsorted table gives no
    // pairs.
    if (!sameKeys(keysOf(pairs), keys)) {
        pairs.clear();
        for (const auto& k : keys)
            pairs.push_back({k.field, k.descending ? "D" : "A"});
    }
    return pairs;
}

void setTitleImages(QTableView* grid, const QVariantList& images) {
    grid->setProperty(kTitleImagesProperty, images);
    // The header draws from this property, so its viewport is updated to show the new arrows at
    // once.
    if (QHeaderView* h = grid->horizontalHeader()) h->viewport()->update();
}

}  // namespace

ParesOrdenacao parseSortPairs(std::string_view texto) {
    ParesOrdenacao pairs;
    std::size_t start = 0;
    // Using <= also reads the text after the last comma; an empty text gives one empty item, which
    // is skipped, so it yields no pairs.
    while (start <= texto.size()) {
        std::size_t end = texto.find(',', start);
        if (end == std::string_view::npos) end = texto.size();
        std::string_view item = texto.substr(start, end - start);
        const auto eq = item.find('=');
        std::string field = trimmed(item.substr(0, eq));
        // Empty items and items with no field name are dropped. "D" in either case is descending,
        // and anything else, a missing "=" included, is ascending. For example, " nome = d ,,id"
        // gives [nome D, id A].
        if (!field.empty()) {
            std::string dir = eq == std::string_view::npos ? std::string() : trimmed(item.substr(eq + 1));
            pairs.push_back({std::move(field), equalsIgnoreCase(dir, "D") ? "D" : "A"});
        }
        start = end + 1;
    }
    return pairs;
}

std::string sortPairsText(const ParesOrdenacao& pairs) {
    std::string out;
    for (const auto& p : pairs) {
        // The inverse of parseSortPairs: [nome D, id A] gives "nome=D,id=A".
        if (!out.empty()) out += ',';
        out += p.campo + '=' + p.direcao;
    }
    return out;
}

CamposDoIndice CamposIndice(const ParesOrdenacao& pares) {
    CamposDoIndice r;
    // Every field goes into campos, and the descending ones also go into camposDesc, both
    // separated by ';': nome=D,id=A gives "nome;id" and "nome".
    for (const auto& p : pares) {
        if (!r.campos.empty()) r.campos += ';';
        r.campos += p.campo;
        if (p.direcao == "D") {
            if (!r.camposDesc.empty()) r.camposDesc += ';';
            r.camposDesc += p.campo;
        }
    }
    return r;
}

void AtualizarImagensTitulo(QTableView* grade, const ParesOrdenacao& pares, int imagemAsc, int imagemDesc) {
    if (!grade) return;
    grade->setProperty(kAscImageProperty, imagemAsc);
    grade->setProperty(kDescImageProperty, imagemDesc);
    QVariantList images;
    const int columns = grade->model() ? grade->model()->columnCount() : 0;
    const table::TableModel* model = tableModelOf(grade);
    // There is one entry per model column. It is -1 where the model is not a TableModel, the
    // column is past the table's fields, or no pair names the field; otherwise the first pair that
    // names the field decides its image.
    for (int c = 0; c < columns; ++c) {
        int image = -1;
        if (model && c < model->table().fieldCount()) {
            const std::string& name = model->table().fieldDef(c).name;
            for (const auto& p : pares) {
                if (!equalsIgnoreCase(p.campo, name)) continue;
                if (p.direcao == "A") image = imagemAsc;
                if (p.direcao == "D") image = imagemDesc;
                break;
            }
        }
        images.push_back(image);
    }
    setTitleImages(grade, images);
}

bool IndiceExiste(const QStringList& definicoes, std::string_view nome) {
    // Whole definitions compare without case, so "NOME=A" matches "nome=A".
    return definicoes.contains(toQ(nome), Qt::CaseInsensitive);
}

void OrdenarGrade(QTableView* grade, std::string_view campo, int imagemAsc, int imagemDesc,
                  Qt::KeyboardModifiers modificadores) {
    table::TableModel* model = tableModelOf(grade);
    if (!model) return;
    table::Table& t = model->table();
    const int column = t.fieldIndex(campo);
    // Unknown and unsortable fields are ignored; the table's own spelling of the field is used
    // from here on.
    if (column < 0 || !isFieldSortable(model, campo)) return;
    const std::string& field = t.fieldDef(column).name;

    ParesOrdenacao pairs = currentPairs(model);
    auto it = std::find_if(pairs.begin(), pairs.end(),
                           [&](const ParOrdenacao& p) { return equalsIgnoreCase(p.campo, field); });
    // A field sorted ascending turns descending, and a descending or unsorted one sorts ascending,
    // so repeated clicks alternate.
    const std::string direction = (it != pairs.end() && it->direcao == "A") ? "D" : "A";

    // Shift adds the field as a further key or flips it in place, but a fourth key drops the click
    // and leaves the sort as it was. For example, from [nome A], Shift on id gives [nome A, id A];
    // a plain click on nome then gives [nome D].
    if (modificadores & Qt::ShiftModifier) {
        if (it != pairs.end())
            it->direcao = direction;
        else
            pairs.push_back({field, direction});
        if (pairs.size() > 3) return;
    } else {
        pairs = {{field, direction}};
    }

    t.setSort(keysOf(pairs));
    const std::string spec = sortPairsText(pairs);
    // Each distinct sort order used is added once to the model's definitions (compared without
    // case), and the kept order is replaced.
    QStringList defs = model->property(kIndexDefsProperty).toStringList();
    if (!IndiceExiste(defs, spec)) {
        defs.push_back(toQ(spec));
        model->setProperty(kIndexDefsProperty, defs);
    }
    model->setProperty(kSortOrderProperty, toQ(spec));
    AtualizarImagensTitulo(grade, pairs, imagemAsc, imagemDesc);
}

void LimparOrdenacao(QTableView* grade) {
    if (!grade) return;
    if (table::TableModel* model = tableModelOf(grade)) {
        // The definitions list is kept; only the table's sort and the kept order are cleared.
        model->table().clearSort();
        model->setProperty(kSortOrderProperty, QString());
    }
    QVariantList images;
    // Images are reset for every column, even when the model is not a TableModel.
    const int columns = grade->model() ? grade->model()->columnCount() : 0;
    for (int c = 0; c < columns; ++c)
        images.push_back(-1);
    setTitleImages(grade, images);
}

std::string sortOrderText(const QTableView* grid) {
    const table::TableModel* model = tableModelOf(grid);
    // Goes through currentPairs, so the text follows the table's actual sort; it is empty without
    // a TableModel.
    return model ? sortPairsText(currentPairs(model)) : std::string();
}

QStringList indexDefinitions(const QTableView* grid) {
    const table::TableModel* model = tableModelOf(grid);
    return model ? model->property(kIndexDefsProperty).toStringList() : QStringList();
}

void clearIndexDefinitions(table::TableModel* model) {
    if (!model) return;
    // The table's sort and the title images are left as they are.
    model->setProperty(kIndexDefsProperty, QStringList());
    model->setProperty(kSortOrderProperty, QString());
}

int titleImage(const QTableView* grid, int column) {
    if (!grid) return -1;
    const QVariantList images = grid->property(kTitleImagesProperty).toList();
    // Columns outside the stored list, as after a change of model, count as unsorted.
    if (column < 0 || column >= images.size()) return -1;
    return images[column].toInt();
}

void markFieldUnsortable(table::TableModel* model, std::string_view field) {
    if (!model) return;
    QStringList fields = model->property(kUnsortableProperty).toStringList();
    // Each name is kept once, compared without case.
    if (!fields.contains(toQ(field), Qt::CaseInsensitive)) fields.push_back(toQ(field));
    model->setProperty(kUnsortableProperty, fields);
}

bool isFieldSortable(const table::TableModel* model, std::string_view field) {
    // Also false for a field the table lacks, so OrdenarGrade ignores it.
    if (!model || !model->table().hasField(field)) return false;
    return !model->property(kUnsortableProperty).toStringList().contains(toQ(field), Qt::CaseInsensitive);
}

void connectGridSorting(QTableView* grid, int ascImage, int descImage) {
    // The flag keeps a second call from connecting the handlers twice; the image indexes from the
    // first call stay in use.
    if (!grid || grid->property(kConnectedProperty).toBool()) return;
    grid->setProperty(kConnectedProperty, true);

    auto* header = qobject_cast<SortHeader*>(grid->horizontalHeader());
    if (!header) {
        // The new header starts with default settings, so the old header's settings and each
        // section's size and hidden state are copied across.
        QHeaderView* old = grid->horizontalHeader();
        header = new SortHeader(grid);
        header->setStretchLastSection(old->stretchLastSection());
        header->setDefaultSectionSize(old->defaultSectionSize());
        header->setMinimumSectionSize(old->minimumSectionSize());
        header->setHighlightSections(old->highlightSections());
        header->setHidden(old->isHidden());
        std::vector<std::pair<int, bool>> sections;
        for (int i = 0; i < old->count(); ++i)
            sections.emplace_back(old->sectionSize(i), old->isSectionHidden(i));
        grid->setHorizontalHeader(header);  // deletes the old header
        // The new header has its sections only after setHorizontalHeader hands it the model, so
        // the sizes are restored here, for the columns both headers have.
        for (int i = 0; i < static_cast<int>(sections.size()) && i < header->count(); ++i) {
            header->resizeSection(i, sections[static_cast<std::size_t>(i)].first);
            header->setSectionHidden(i, sections[static_cast<std::size_t>(i)].second);
        }
    }
    header->setSectionsClickable(true);
    // A title click sorts; it does not select the column.
    QObject::disconnect(header, SIGNAL(sectionPressed(int)), grid, SLOT(selectColumn(int)));
    QObject::disconnect(header, SIGNAL(sectionEntered(int)), grid, SLOT(_q_selectColumn(int)));

    QObject::connect(header, &QHeaderView::sectionClicked, grid,
                     [grid, header, ascImage, descImage](int column) {
                         platform::ui::guard([&] {
                             table::TableModel* model = tableModelOf(grid);
                             // Columns past the table's fields are ignored.
                             if (!model || column < 0 || column >= model->table().fieldCount()) return;
                             // sectionClicked carries no keys, so the modifiers come from the
                             // header's last recorded mouse event.
                             OrdenarGrade(grid, model->table().fieldDef(column).name, ascImage, descImage,
                                          header->lastClickModifiers());
                         });
                     });
    // A click on a row header, or on the view's direct child buttons (its corner button), clears
    // the sort.
    QObject::connect(grid->verticalHeader(), &QHeaderView::sectionClicked, grid,
                     [grid](int) { platform::ui::guard([grid] { LimparOrdenacao(grid); }); });
    for (auto* corner : grid->findChildren<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly)) {
        QObject::connect(corner, &QAbstractButton::clicked, grid,
                         [grid] { platform::ui::guard([grid] { LimparOrdenacao(grid); }); });
    }
}

// ---------------------------------------------------------------------------------------------
// SortHeader

SortHeader::SortHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
    setSectionsClickable(true);
}

void SortHeader::setModel(QAbstractItemModel* model) {
    // The images belonged to the columns of the model shown before.
    if (auto* grid = qobject_cast<QTableView*>(parentWidget()); grid && model != this->model())
        grid->setProperty(kTitleImagesProperty, QVariantList());
    QHeaderView::setModel(model);
}

void SortHeader::mousePressEvent(QMouseEvent* e) {
    // Both press and release are recorded; QHeaderView emits sectionClicked during the release, so
    // the release's keys are the ones the click handler reads.
    lastModifiers_ = e->modifiers();
    QHeaderView::mousePressEvent(e);
}

void SortHeader::mouseReleaseEvent(QMouseEvent* e) {
    lastModifiers_ = e->modifiers();
    QHeaderView::mouseReleaseEvent(e);
}

void SortHeader::initStyleOptionForIndex(QStyleOptionHeader* option, int logicalIndex) const {
    QHeaderView::initStyleOptionForIndex(option, logicalIndex);
    const auto* grid = qobject_cast<const QTableView*>(parentWidget());
    const int image = titleImage(grid, logicalIndex);
    // A column with no image keeps the style's default drawing.
    if (image < 0) return;
    // The index only picks the direction of the style's standard arrow. Descending needs the
    // descending index and an index that differs from the ascending one, so with equal indexes
    // every sorted column shows the up arrow; with 0 and 1, image 1 draws the down arrow.
    const bool descending = image == grid->property(kDescImageProperty).toInt() &&
                            image != grid->property(kAscImageProperty).toInt();
    option->icon = style()->standardIcon(descending ? QStyle::SP_ArrowDown : QStyle::SP_ArrowUp);
    option->iconAlignment = Qt::AlignLeft | Qt::AlignVCenter;
}

}  // namespace pdv::startup
