// The base of the list windows: a white dialog with a tool bar of four buttons at the top, a
// content area for the filters and the grid, and a status bar with the record count.
//
// A list window derives from it, puts its controls into content(), overrides the button
// handlers it uses and, to search by itself, calls startSearchTimer() once, filterChanged() on
// every change of a text filter and overrides search(). It is shown modally through
// AbrirFormModal.
#pragma once

#include <QDialog>
#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QList>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/ui/search_rhythm.h"

namespace pdv::startup {

class TForm1 : public QDialog {
    Q_OBJECT
  public:
    explicit TForm1(QWidget* parent = nullptr);

    QFrame* Panel1;  // tool bar
    QToolButton* b_novo;
    QToolButton* b_editar;
    QToolButton* b_localizar;
    QToolButton* b_Inativar;  // hidden unless a window shows it
    QStatusBar* StatusBar1;
    // 32-pixel pictures: 0 new, 1 edit, 2 search, 3 deactivate. 16-pixel pictures: 0 ascending
    // and 1 descending arrow (the title images of the grid sort), 2 new, 3 edit, 4 search.
    QList<QIcon> img_32;
    QList<QIcon> img_16;

    // Between the tool bar and the status bar; a vertical layout the window fills.
    QWidget* content() const { return content_; }
    QVBoxLayout* contentLayout() const { return contentLayout_; }

    // Puts the filters into a panel at the top of content(), named pnlFiltro: a click on the panel
    // itself (not on one of its controls) searches, as the search button does (b_localizarClick).
    QFrame* addFilterPanel(QLayout* filters);

    // The status bar's one panel ("Registro(s) Encontrado(s):" at creation).
    QLabel* statusPanel() const { return statusPanel_; }
    void setStatusText(const QString& text) { statusPanel_->setText(text); }

  protected slots:
    // Caption "Varnel Sistemas ". Called by the constructor.
    void FormCreate();

    // Button handlers, run under the window guard; empty here.
    virtual void b_novoClick() {}
    virtual void b_editarClick() {}
    virtual void b_localizarClick() {}
    virtual void b_InativarClick() {}

  protected:
    // ---- Searching by itself, in the rhythm of platform::ui::SearchRhythm over the name filter's
    // length
    // Starts the search timer with this interval. The first tick after this call searches with
    // the filters as they are.
    void startSearchTimer(int intervalMs);
    // A text filter changed: keeps the name filter's length and starts the timer when it is off
    // (a running timer keeps its rhythm).
    void filterChanged(int nameLength);
    // The window's search, run under the window guard by the timer.
    virtual void search() {}
    QTimer* searchTimer;

    // ---- Keyboard between the filters and the grid
    // Down in any of the fields moves to the grid; Up on the grid's first row moves back to
    // backField.
    void linkGridNavigation(QTableView* grid, QWidget* backField, const QList<QWidget*>& fields);

    bool eventFilter(QObject* watched, QEvent* event) override;

  protected slots:
    // One tick of the search timer.
    void searchTimerTick();

  private:
    QToolButton* newButton(const char* name, const QIcon& icon);

    QWidget* content_;
    QVBoxLayout* contentLayout_;
    QLabel* statusPanel_;
    platform::ui::SearchRhythm* searchRhythm_;
    QTableView* navGrid_ = nullptr;
    QWidget* navBackField_ = nullptr;
    QFrame* filterPanel_ = nullptr;
    QList<QWidget*> navFields_;
};

}  // namespace pdv::startup
