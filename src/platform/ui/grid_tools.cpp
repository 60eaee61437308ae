#include "platform/ui/grid_tools.h"

#include <QAction>
#include <QBoxLayout>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QTableView>

#include "platform/ui/enter_key.h"

namespace pdv::platform::ui {

namespace {

constexpr const char* kToolsName = "pdvGridTools";
constexpr const char* kNotFound = "QLineEdit { background: #ffd6d6; }";

// The box layout that holds the widget, searched through nested layouts.
QBoxLayout* boxHolding(QLayout* layout, QWidget* widget, int* index) {
    if (!layout) return nullptr;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (item->widget() == widget) {
            auto* box = qobject_cast<QBoxLayout*>(layout);
            if (box) *index = i;
            return box;
        }
        if (QBoxLayout* inner = boxHolding(item->layout(), widget, index)) return inner;
    }
    return nullptr;
}

bool isKey(const QKeyEvent* e, Qt::Key key) {
    return e->key() == key && (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

bool isEnter(const QKeyEvent* e) {
    return isKey(e, Qt::Key_Return) || isKey(e, Qt::Key_Enter);
}

}  // namespace

GridTools::GridTools(QTableView* grid) : QObject(grid), grid_(grid) {
    setObjectName(kToolsName);

    // The find and filter fields sit under the grid in its window's layout, or over the grid's
    // foot when the grid is not in a box layout.
    QWidget* holder = grid->parentWidget();
    int index = -1;
    QBoxLayout* box = holder ? boxHolding(holder->layout(), grid, &index) : nullptr;
    bar_ = new QWidget(box ? holder : grid);
    bar_->setObjectName("pnFerramentasGrade");
    keepEnterKey(bar_);
    auto* row = new QHBoxLayout(bar_);
    row->setContentsMargins(2, 2, 2, 2);
    find_ = new QLineEdit(bar_);
    find_->setObjectName("edLocalizar");
    find_->setPlaceholderText("Localizar (Ctrl+F, F3 próximo)");
    find_->setClearButtonEnabled(true);
    filter_ = new QLineEdit(bar_);
    filter_->setObjectName("edFiltrar");
    filter_->setPlaceholderText("Filtrar (Ctrl+Shift+F)");
    filter_->setClearButtonEnabled(true);
    auto* findLabel = new QLabel("&Localizar:", bar_);
    findLabel->setBuddy(find_);
    auto* filterLabel = new QLabel("Fi&ltrar:", bar_);
    filterLabel->setBuddy(filter_);
    row->addWidget(findLabel);
    row->addWidget(find_, 1);
    row->addSpacing(12);
    row->addWidget(filterLabel);
    row->addWidget(filter_, 1);
    bar_->hide();
    if (box) {
        box->insertWidget(index + 1, bar_);
    } else {
        grid->installEventFilter(this);
    }
    find_->installEventFilter(this);
    filter_->installEventFilter(this);

    auto action = [&](const char* name, const QString& text, QKeySequence key, auto slot) {
        auto* a = new QAction(text, grid);
        a->setObjectName(name);
        a->setShortcut(key);
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        grid->addAction(a);
        bar_->addAction(a);
        connect(a, &QAction::triggered, this, slot);
    };
    action("acLocalizarGrade", "Localizar", QKeySequence(Qt::CTRL | Qt::Key_F), [this] { openFind(); });
    action("acProximoGrade", "Localizar próximo", QKeySequence(Qt::Key_F3), [this] {
        if (find_->text().isEmpty())
            openFind();
        else
            findNext();
    });
    action("acFiltrarGrade", "Filtrar", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F),
           [this] { openFilter(); });
    action("acColunasGrade", "Colunas", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C), [this] {
        const QRect area = grid_->viewport()->rect();
        showColumnChooser(grid_->viewport()->mapToGlobal(area.topLeft()));
        if (QMenu* menu = columnChooser(); menu && !menu->actions().isEmpty())
            menu->setActiveAction(menu->actions().first());
    });

    QHeaderView* header = grid->horizontalHeader();
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(header, &QHeaderView::customContextMenuRequested, this,
            [this, header](const QPoint& pos) { showColumnChooser(header->mapToGlobal(pos)); });

    connect(find_, &QLineEdit::textEdited, this, [this] { findNext(true); });
    connect(filter_, &QLineEdit::textChanged, this, [this] { applyFilter(); });

    // The grid's rows change under a reload or a sort: the filter is applied again once the
    // change is over (a reload fills its cells one by one).
    refilter_.setSingleShot(true);
    refilter_.setInterval(0);
    connect(&refilter_, &QTimer::timeout, this, [this] { applyFilter(); });
    if (QAbstractItemModel* model = grid->model()) {
        auto later = [this] {
            if (!filter_->text().isEmpty()) refilter_.start();
        };
        connect(model, &QAbstractItemModel::modelReset, this, later);
        connect(model, &QAbstractItemModel::layoutChanged, this, later);
        connect(model, &QAbstractItemModel::rowsInserted, this, later);
        connect(model, &QAbstractItemModel::rowsRemoved, this, later);
        connect(model, &QAbstractItemModel::dataChanged, this, later);
    }
}

void GridTools::openFind() {
    bar_->show();
    if (bar_->parentWidget() == grid_) eventFilter(grid_, nullptr);
    find_->setFocus(Qt::ShortcutFocusReason);
    find_->selectAll();
}

void GridTools::openFilter() {
    bar_->show();
    if (bar_->parentWidget() == grid_) eventFilter(grid_, nullptr);
    filter_->setFocus(Qt::ShortcutFocusReason);
    filter_->selectAll();
}

bool GridTools::rowHolds(int row, const QString& text) const {
    const QAbstractItemModel* model = grid_->model();
    for (int c = 0; c < model->columnCount(); ++c) {
        if (grid_->isColumnHidden(c)) continue;
        if (model->index(row, c).data(Qt::DisplayRole).toString().contains(text, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

void GridTools::goToRow(int row) {
    const QAbstractItemModel* model = grid_->model();
    int column = grid_->currentIndex().isValid() ? grid_->currentIndex().column() : 0;
    if (column < 0 || column >= model->columnCount() || grid_->isColumnHidden(column)) {
        column = 0;
        while (column < model->columnCount() - 1 && grid_->isColumnHidden(column))
            ++column;
    }
    const QModelIndex index = model->index(row, column);
    grid_->setCurrentIndex(index);
    grid_->scrollTo(index);
}

bool GridTools::findNext(bool fromCurrent) {
    const QString text = find_->text();
    const QAbstractItemModel* model = grid_->model();
    const int rows = model ? model->rowCount() : 0;
    if (text.isEmpty() || rows == 0) {
        find_->setStyleSheet({});
        return false;
    }
    const int current = grid_->currentIndex().isValid() ? grid_->currentIndex().row() : -1;
    const int start = current < 0 ? 0 : fromCurrent ? current : current + 1;
    for (int i = 0; i < rows; ++i) {
        const int row = (start + i) % rows;
        if (grid_->isRowHidden(row) || !rowHolds(row, text)) continue;
        goToRow(row);
        find_->setStyleSheet({});
        return true;
    }
    find_->setStyleSheet(kNotFound);
    return false;
}

void GridTools::applyFilter() {
    const QAbstractItemModel* model = grid_->model();
    if (!model) return;
    const QString text = filter_->text();
    int first = -1;
    for (int row = 0; row < model->rowCount(); ++row) {
        const bool shown = text.isEmpty() || rowHolds(row, text);
        grid_->setRowHidden(row, !shown);
        if (shown && first < 0) first = row;
    }
    filter_->setStyleSheet(first < 0 && !text.isEmpty() ? kNotFound : QString());
    // The window's actions read the current row: it stays on a shown one.
    const QModelIndex current = grid_->currentIndex();
    if (first >= 0 && (!current.isValid() || grid_->isRowHidden(current.row()))) goToRow(first);
}

void GridTools::clearFilter() {
    filter_->clear();
    applyFilter();
}

void GridTools::closeBarIfIdle() {
    if (filter_->text().isEmpty()) bar_->hide();
    grid_->setFocus(Qt::OtherFocusReason);
}

QMenu* GridTools::columnChooser() const {
    return grid_->findChild<QMenu*>("mnColunas", Qt::FindDirectChildrenOnly);
}

void GridTools::showColumnChooser(const QPoint& globalPos) {
    delete columnChooser();
    auto* menu = new QMenu(grid_);
    menu->setObjectName("mnColunas");
    menu->setTitle("Colunas");
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const QAbstractItemModel* model = grid_->model();
    const int columns = model ? model->columnCount() : 0;
    int shown = 0;
    for (int c = 0; c < columns; ++c)
        if (!grid_->isColumnHidden(c)) ++shown;
    for (int c = 0; c < columns; ++c) {
        // Only the columns the window shows are offered: its hidden fields stay hidden.
        const bool hidden = grid_->isColumnHidden(c);
        if (hidden && !hiddenByChooser_.contains(c)) continue;
        const QString title = model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        if (title.trimmed().isEmpty()) continue;
        QAction* a = menu->addAction(title);
        a->setCheckable(true);
        a->setChecked(!hidden);
        a->setEnabled(hidden || shown > 1);
        connect(a, &QAction::toggled, this, [this, c](bool show) {
            grid_->setColumnHidden(c, !show);
            if (show)
                hiddenByChooser_.remove(c);
            else
                hiddenByChooser_.insert(c);
            if (!filter_->text().isEmpty()) applyFilter();
        });
    }
    menu->popup(globalPos);
}

bool GridTools::eventFilter(QObject* watched, QEvent* event) {
    if (watched == grid_) {
        // The fields over the grid's foot follow its size.
        if (!event || event->type() == QEvent::Resize || event->type() == QEvent::Show) {
            const int frame = grid_->frameWidth();
            const int height = bar_->sizeHint().height();
            bar_->setGeometry(frame, grid_->height() - frame - height, grid_->width() - 2 * frame, height);
            bar_->raise();
        }
        return false;
    }
    auto* edit = qobject_cast<QLineEdit*>(watched);
    if (!edit || !event || (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride))
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool escape = isKey(key, Qt::Key_Escape);
    const bool next = isEnter(key) || isKey(key, Qt::Key_F3);
    const bool down = edit == filter_ && isKey(key, Qt::Key_Down);
    if (!escape && !next && !down) return false;
    // These keys belong to the field, not to the window's shortcuts (Esc closes list windows).
    if (event->type() == QEvent::ShortcutOverride) {
        event->accept();
        return true;
    }
    if (edit == find_) {
        if (escape) {
            find_->clear();
            find_->setStyleSheet({});
            closeBarIfIdle();
        } else if (!down) {
            findNext();
        }
    } else {
        if (escape) clearFilter();
        closeBarIfIdle();
    }
    return true;
}

GridTools* installGridTools(QTableView* grid) {
    if (GridTools* tools = gridTools(grid)) return tools;
    return new GridTools(grid);
}

GridTools* gridTools(const QTableView* grid) {
    return grid ? grid->findChild<GridTools*>(kToolsName, Qt::FindDirectChildrenOnly) : nullptr;
}

}  // namespace pdv::platform::ui
