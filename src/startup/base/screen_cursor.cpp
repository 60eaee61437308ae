#include "startup/base/screen_cursor.h"

#include <mutex>

namespace pdv::startup {

namespace {

std::mutex cursorMutex;
std::function<void(int16_t)> cursor;

}  // namespace

void installScreenCursor(std::function<void(int16_t)> definir) {
    std::lock_guard lock(cursorMutex);
    cursor = std::move(definir);
}

void setScreenCursor(int16_t codigo) {
    std::function<void(int16_t)> definir;
    {
        std::lock_guard lock(cursorMutex);
        definir = cursor;
    }
    if (!definir) return;
    try {
        definir(codigo);
    } catch (...) {
        // A cursor that cannot be shown never stops the work it decorates.
    }
}

}  // namespace pdv::startup
