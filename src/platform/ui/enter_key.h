// Enter, program-wide: it presses the focused button and moves from a field to the next one, the
// way the counter's operators work. The application object applies it to every key press.
//
// Enter is left to the control and its window where they use it themselves:
// - a multi-line text edit (a new line), a grid and its cell editors, an open popup or menu;
// - an edit with a handler of its own on returnPressed;
// - the last field of a dialog that has a default button (the dialog presses that button);
// - any control under a widget marked with keepEnterKey (a window that handles Enter itself).
#pragma once

#include <functional>

class QKeyEvent;
class QWidget;

namespace pdv::platform::ui {

// Leaves Enter to the widget and everything inside it.
void keepEnterKey(QWidget* widget);

// Handles a key press sent to receiver; true when it was Enter and was used here.
bool handleEnterKey(QWidget* receiver, const QKeyEvent& event);

// Enter (either key) pressed in the control runs the work instead of reaching the control: a
// list's row chosen, an amount confirmed. A field also needs keepEnterKey.
void onEnterKey(QWidget* control, std::function<void()> work);

}  // namespace pdv::platform::ui
