// The screen cursor as logic sees it: routines that wait for the back office show the hourglass
// before their request and the default arrow in their clean-up. The windows install the toolkit's
// cursor at program start (TWaitCursor); until then, and in tests without windows, nothing
// happens.
#pragma once

#include <cstdint>
#include <functional>

namespace pdv::startup {

// Screen cursor codes.
inline constexpr int16_t kCursorPadrao = 0;       // the default arrow
inline constexpr int16_t kCursorAmpulheta = -11;  // the hourglass

// Installs what sets the screen cursor (empty: nothing happens). Safe from any thread.
void installScreenCursor(std::function<void(int16_t codigo)> definir);
// Sets the screen cursor through what was installed.
void setScreenCursor(int16_t codigo);

// The hourglass for the life of the object; the default arrow again on every path out.
class BusyCursor {
  public:
    BusyCursor() { setScreenCursor(kCursorAmpulheta); }
    ~BusyCursor() { setScreenCursor(kCursorPadrao); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

}  // namespace pdv::startup
