// The screen cursor of the application: the hourglass around waits, the default arrow after.
//
// The screen cursor is one cursor at a time (not a stack): DefinirCursor replaces it and the
// default arrow (code 0) takes it away. It is one entry of the toolkit's stack of application-wide
// cursors, the one it put there: a cursor another part set (a drag, a control's own), before it or
// after it, stays as it was and where it was, on top when it was pushed after ours. Nested waits share it
// through BusyCursor (startup/base/screen_cursor.h). Codes follow the classic list: 0 default, -2 arrow, -3
// cross, -4 I-beam, -11 hourglass, -19 busy arrow, -21 hand,
// ...
#pragma once

#include <cstdint>

namespace pdv::startup {

class TWaitCursor {
  public:
    // Remembers the screen cursor in CursorAnterior.
    TWaitCursor();
    // Puts the remembered cursor back on the screen.
    ~TWaitCursor();
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;

    int16_t CursorAnterior = 0;

    // Sets the screen cursor, on the GUI thread; from any other thread nothing happens: the cursor
    // is the operator's, and background work never touches it.
    static void DefinirCursor(int16_t codigo);
    static void Ampulheta();  // the hourglass (-11)
    static void Normal();     // the default arrow (0)
    // The code of the screen cursor now (0 when none is set, or off the GUI thread).
    static int16_t CursorAtual();
};

}  // namespace pdv::startup
