// A window's action made in code: named, with its caption and key, the key working anywhere in the
// window while it is active.
#pragma once

#include <QKeySequence>
#include <QString>
#include <functional>

class QAction;
class QWidget;

namespace pdv::platform::ui {

// The action, owned by and added to the window; no key when key is empty. run, when given, runs on
// each trigger (a handler that may fail wraps itself in guard).
QAction* windowAction(QWidget* window, const char* name, const QString& text, const QKeySequence& key = {},
                      std::function<void()> run = {});

}  // namespace pdv::platform::ui
