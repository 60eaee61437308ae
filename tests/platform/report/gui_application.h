// The Qt GUI application object (fonts, PDF writer) for GoogleTest programs, under the offscreen
// platform: made on first use, kept until the program ends. Texts of Qt print in test messages.
#pragma once

#include <QGuiApplication>
#include <QStringList>

#include <ostream>

inline std::ostream& operator<<(std::ostream& os, const QString& s) {
    return os << s.toStdString();
}
inline std::ostream& operator<<(std::ostream& os, const QStringList& l) {
    return os << "[" << l.join("|") << "]";
}

namespace pdv::test {

inline QGuiApplication& guiApplication() {
    if (auto* existing = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return *existing;
    static int argc = 1;
    static char name[] = "pdv_test";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
    return app;
}

}  // namespace pdv::test
