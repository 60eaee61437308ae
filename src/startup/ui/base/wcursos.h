// The screen cursor of the application: the hourglass around waits, the default arrow after.
//
// The screen has one cursor at a time (not a stack): DefinirCursor replaces it and the default
// arrow (code 0) removes every application-wide cursor, whoever set it. Codes follow the classic
// list: 0 default, -2 arrow, -3 cross, -4 I-beam, -11 hourglass, -19 busy arrow, -21 hand, ...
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
    // The code of the screen cursor now (0 when none is set).
    static int16_t CursorAtual();
};

}  // namespace pdv::startup
