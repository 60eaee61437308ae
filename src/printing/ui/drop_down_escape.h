// Esc in an open drop-down list closes the list only.
//
// Qt offers a key to the window's shortcuts after the list has seen it, and an open list closes
// itself when it sees Esc; the window's Esc (closing the window) then matched too and closed the
// window with the list. The filter claims Esc for the open list, which then closes on the key
// itself; a second Esc reaches the window as before.
#pragma once

#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QObject>
#include <QWidget>

namespace pdv::printing {

class DropDownEscape : public QObject {
  public:
    // Claims Esc for every drop-down list of the window (created before the call).
    static void install(QWidget* window) {
        auto* filter = new DropDownEscape(window);
        for (QComboBox* list : window->findChildren<QComboBox*>())
            list->view()->installEventFilter(filter);
    }

  protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() != QEvent::ShortcutOverride || static_cast<QKeyEvent*>(e)->key() != Qt::Key_Escape)
            return false;
        e->accept();  // no shortcut for this key: it goes to the list
        return true;
    }

  private:
    using QObject::QObject;
};

}  // namespace pdv::printing
