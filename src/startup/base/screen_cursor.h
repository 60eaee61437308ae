// The screen cursor as logic sees it: routines that wait for the back office show the hourglass
// before their request and the default arrow in their clean-up. The windows install the toolkit's
// cursor at program start (TWaitCursor, through seams::screenCursor); until then, and in tests
// without windows, nothing happens.
//
// The cursor is the operator's: only the GUI thread (the application's) changes it. Work on any
// other thread, a background job or a wait's worker, never touches it.
#pragma once

#include <cstdint>

#include "platform/seam/seam.h"

namespace pdv::startup {

// Screen cursor codes.
inline constexpr int16_t kCursorDefault = 0;      // the default arrow
inline constexpr int16_t kCursorHourglass = -11;  // the hourglass

namespace seams {
// What sets the toolkit's cursor (the windows' TWaitCursor). Empty: nothing happens.
inline platform::seam::Seam<void(int16_t codigo)> screenCursor{"screenCursor"};
}  // namespace seams

// Whether the calling thread is the application's GUI thread (false before the application
// exists).
bool onGuiThread();

// Sets the screen cursor through the seam, on the GUI thread; from any other thread nothing
// happens. A cursor that cannot be shown is ignored.
void setScreenCursor(int16_t codigo);

// The hourglass for the life of the object, nested: on the GUI thread the first one shows it and
// the default arrow comes back when the last one ends, on every path out, so a call inside
// another's wait leaves the hourglass to the outer one. On any other thread it does nothing.
class BusyCursor {
  public:
    BusyCursor() : contado_(entrar()) {}
    ~BusyCursor() {
        if (contado_) sair();
    }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

  private:
    // On the GUI thread: one level more, the hourglass shown at the first; true then.
    static bool entrar();
    // One level less; the default arrow back at the last.
    static void sair();
    const bool contado_;
};

}  // namespace pdv::startup
