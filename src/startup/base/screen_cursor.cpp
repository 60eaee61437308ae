#include "startup/base/screen_cursor.h"

namespace pdv::startup {

void setScreenCursor(int16_t codigo) {
    const auto definir = seams::screenCursor.get();
    if (!definir) return;
    try {
        definir(codigo);
    } catch (...) {
        // A cursor that cannot be shown never stops the work it decorates.
    }
}

}  // namespace pdv::startup
