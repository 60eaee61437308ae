// The Qt application object for GoogleTest programs whose code needs one (Qt SerialPort, calls
// queued to the main thread): made on first use on the calling thread, kept until the program ends.
#pragma once

#include <QCoreApplication>

namespace pdv::test {

inline QCoreApplication& coreApplication() {
    if (QCoreApplication* existing = QCoreApplication::instance()) return *existing;
    static int argc = 1;
    static char name[] = "pdv_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

}  // namespace pdv::test
