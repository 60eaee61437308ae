// The keyboard goes back to the window that opened a window when that one closes.
//
// A window manager usually activates some window when the active one closes, not always the one
// that opened it, and without one (a bare X display, the offscreen platform) none is activated:
// the operator's next keys went nowhere until a window was clicked. The application object
// (qt_dialogs.h) watches every window and dialog: when one is shown it notes the window that was
// active then (its opener); when it is hidden while it was active (or while no visible window
// is), its opener, or else its parent's window, is made the active window, and the focus comes
// back to the control that had it there. Pop-ups, menus and tool tips are left alone.
#pragma once

#include <QObject>

namespace pdv::platform::ui {

// Starts the watch for the whole application; the object belongs to app.
void returnFocusToOpener(QObject* app);

}  // namespace pdv::platform::ui
