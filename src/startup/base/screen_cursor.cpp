#include "startup/base/screen_cursor.h"

#include <QCoreApplication>
#include <QThread>

namespace pdv::startup {

namespace {

// How many BusyCursor are alive on the GUI thread; only that thread reads or changes it.
int niveisAmpulheta = 0;

}  // namespace

bool onGuiThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void setScreenCursor(int16_t codigo) {
    if (!onGuiThread()) return;
    const auto definir = seams::screenCursor.get();
    if (!definir) return;
    try {
        definir(codigo);
    } catch (...) {
        // A cursor that cannot be shown never stops the work it decorates.
    }
}

bool BusyCursor::entrar() {
    if (!onGuiThread()) return false;
    if (niveisAmpulheta++ == 0) setScreenCursor(kCursorHourglass);
    return true;
}

void BusyCursor::sair() {
    if (--niveisAmpulheta == 0) setScreenCursor(kCursorDefault);
}

}  // namespace pdv::startup
