/*
 * Builds the common list-window frame and routes its input. The constructor lays out the tool bar,
 * the content area and the status bar, then wires each button, and the search timer's callback, to
 * virtual handlers that a derived window overrides. Searching by itself goes through one
 * SearchRhythm, which owns the timer; startSearchTimer, filterChanged and searchTimerTick only
 * hand over to it. One event filter serves two jobs: on the filter panel, a click on bare panel
 * searches; between the filter fields and the grid (the widgets linkGridNavigation registers), it
 * moves the keyboard focus.
 */
#include "startup/ui/base/Form1.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>

#include "platform/ui/qt_dialogs.h"

namespace pdv::startup {

TForm1::TForm1(QWidget* parent) : QDialog(parent) {
    setObjectName("Form1");
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    setAutoFillBackground(true);
    resize(900, 560);

    QStyle* s = style();
    // Callers pick pictures by index (img_32.value(0) for the new button below), so reordering
    // these lists changes which picture each index gives.
    img_32 = {s->standardIcon(QStyle::SP_FileIcon), s->standardIcon(QStyle::SP_FileDialogDetailedView),
              s->standardIcon(QStyle::SP_FileDialogContentsView), s->standardIcon(QStyle::SP_TrashIcon)};
    img_16 = {s->standardIcon(QStyle::SP_ArrowUp), s->standardIcon(QStyle::SP_ArrowDown),
              s->standardIcon(QStyle::SP_FileIcon), s->standardIcon(QStyle::SP_FileDialogDetailedView),
              s->standardIcon(QStyle::SP_FileDialogContentsView)};

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    Panel1 = new QFrame(this);
    Panel1->setObjectName("Panel1");
    auto* bar = new QHBoxLayout(Panel1);
    bar->setContentsMargins(4, 4, 4, 4);
    // value() returns an empty icon, rather than failing, when the list is shorter than the index.
    b_novo = newButton("b_novo", img_32.value(0));
    b_editar = newButton("b_editar", img_32.value(1));
    b_localizar = newButton("b_localizar", img_32.value(2));
    b_Inativar = newButton("b_Inativar", img_32.value(3));
    b_Inativar->hide();
    for (QToolButton* b : {b_novo, b_editar, b_localizar, b_Inativar})
        bar->addWidget(b);
    bar->addStretch(1);
    layout->addWidget(Panel1);

    content_ = new QWidget(this);
    content_->setObjectName("content");
    contentLayout_ = new QVBoxLayout(content_);
    contentLayout_->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(content_, 1);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName("StatusBar1");
    StatusBar1->setSizeGripEnabled(false);
    statusPanel_ = new QLabel("Registro(s) Encontrado(s):", StatusBar1);
    StatusBar1->addWidget(statusPanel_, 1);
    layout->addWidget(StatusBar1);

    // The handlers are reached through a lambda at click time, after construction, so the virtual
    // call lands in the derived window's override; a direct call from this constructor would reach
    // only the empty base versions.
    connect(b_novo, &QToolButton::clicked, this, [this] { platform::ui::guard([this] { b_novoClick(); }); });
    connect(b_editar, &QToolButton::clicked, this,
            [this] { platform::ui::guard([this] { b_editarClick(); }); });
    connect(b_localizar, &QToolButton::clicked, this,
            [this] { platform::ui::guard([this] { b_localizarClick(); }); });
    connect(b_Inativar, &QToolButton::clicked, this,
            [this] { platform::ui::guard([this] { b_InativarClick(); }); });

    searchRhythm_ =
        new platform::ui::SearchRhythm(this, 0, [this] { platform::ui::guard([this] { search(); }); });
    // searchTimer is the rhythm's own timer, kept here so derived windows can reach it; its
    // interval is set later by startSearchTimer.
    searchTimer = searchRhythm_->timer();
    searchTimer->setObjectName("searchTimer");

    // Runs last, when every widget already exists.
    FormCreate();
}

QToolButton* TForm1::newButton(const char* name, const QIcon& icon) {
    auto* b = new QToolButton(Panel1);
    b->setObjectName(name);
    b->setAutoRaise(true);
    b->setIcon(icon);
    b->setIconSize(QSize(32, 32));
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setToolTip("(F5) Incluir");
    // NoFocus keeps a click on a tool button from taking the keyboard focus away from the filter
    // field or grid the user was in.
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

void TForm1::FormCreate() {
    setWindowTitle("Varnel Sistemas ");
}

void TForm1::startSearchTimer(int intervalMs) {
    // The interval is set before settle() and start(), so the new interval applies from the first
    // tick; calling this again restarts a running timer with the new interval.
    searchTimer->setInterval(intervalMs);
    searchRhythm_->settle();
    searchTimer->start();
}

void TForm1::filterChanged(int nameLength) {
    searchRhythm_->changed(nameLength);
}

void TForm1::searchTimerTick() {
    searchRhythm_->tick();
}

void TForm1::linkGridNavigation(QTableView* grid, QWidget* backField, const QList<QWidget*>& fields) {
    // The widgets watched before are released first, so a second call moves the navigation rather
    // than leaving the old grid and fields sending keys here. A null grid turns the key handling
    // off, since eventFilter checks navGrid_.
    if (navGrid_) navGrid_->removeEventFilter(this);
    for (QWidget* f : navFields_)
        f->removeEventFilter(this);
    navGrid_ = grid;
    navBackField_ = backField;
    navFields_ = fields;
    if (grid) grid->installEventFilter(this);
    for (QWidget* f : navFields_)
        f->installEventFilter(this);
}

QFrame* TForm1::addFilterPanel(QLayout* filters) {
    filterPanel_ = new QFrame(content_);
    filterPanel_->setObjectName("pnlFiltro");
    filters->setContentsMargins(0, 0, 0, 0);
    filterPanel_->setLayout(filters);
    // Only the panel itself is watched, not its controls. A second call replaces filterPanel_, and
    // clicks on an earlier panel no longer search.
    filterPanel_->installEventFilter(this);
    contentLayout_->addWidget(filterPanel_);
    return filterPanel_;
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (watched == filterPanel_ && event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // A click that a control of the panel let through (a label's) is not on the panel itself.
        if (mouse->button() == Qt::LeftButton && !filterPanel_->childAt(mouse->position().toPoint())) {
            // This is the same handler as the search button, so a window that overrides it gets
            // both ways of searching; the release is then consumed.
            platform::ui::guard([this] { b_localizarClick(); });
            return true;
        }
    }
    if (event->type() == QEvent::KeyPress && navGrid_) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Down is taken only from the registered fields; inside the grid it still moves between
        // rows.
        if (key == Qt::Key_Down && navFields_.contains(qobject_cast<QWidget*>(watched))) {
            navGrid_->setFocus();
            return true;
        }
        // row() <= 0 covers both the first row and no current index (-1), as in an empty grid; on
        // any lower row Up moves up as usual.
        if (key == Qt::Key_Up && watched == navGrid_ && navBackField_ &&
            navGrid_->currentIndex().row() <= 0) {
            navBackField_->setFocus();
            return true;
        }
    }
    // All other events, including keys for widgets not registered here, go on to QDialog.
    return QDialog::eventFilter(watched, event);
}

}  // namespace pdv::startup
