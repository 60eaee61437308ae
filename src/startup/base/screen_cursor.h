// The screen cursor as logic sees it: routines that wait for the back office show the hourglass
// before their request and the default arrow in their clean-up. The windows install the toolkit's
// cursor at program start (TWaitCursor, through seams::screenCursor); until then, and in tests
// without windows, nothing happens.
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

// Sets the screen cursor through the seam; a cursor that cannot be shown is ignored. Safe from any
// thread.
void setScreenCursor(int16_t codigo);

// The hourglass for the life of the object; the default arrow again on every path out.
class BusyCursor {
  public:
    BusyCursor() { setScreenCursor(kCursorHourglass); }
    ~BusyCursor() { setScreenCursor(kCursorDefault); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

}  // namespace pdv::startup
