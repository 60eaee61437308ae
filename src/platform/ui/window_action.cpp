/*
 * Makes a named QAction owned by the window, attaches it with its optional key, and connects its
 * trigger to run.
 */
#include "platform/ui/window_action.h"

#include <QAction>
#include <QWidget>
#include <utility>

namespace pdv::platform::ui {

QAction* windowAction(QWidget* window, const char* name, const QString& text, const QKeySequence& key,
                      std::function<void()> run) {
    auto* a = new QAction(text, window);
    a->setObjectName(name);
    if (!key.isEmpty()) a->setShortcut(key);
    // A window shortcut fires anywhere inside the active window, not only in the widget that has
    // the focus.
    a->setShortcutContext(Qt::WindowShortcut);
    window->addAction(a);
    // With the window as the context object, the connection ends when the window is destroyed.
    if (run) QObject::connect(a, &QAction::triggered, window, std::move(run));
    return a;
}

}  // namespace pdv::platform::ui
