/*
 * Loads Qt's pt_BR translator once per process and installs it into the running application.
 */
#include "platform/ui/translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>

#include <memory>

namespace pdv::platform::ui {

bool installQtTranslations(const QString& folder) {
    // The QPointer becomes null if the translator is ever deleted, and then a later call loads it
    // again.
    static QPointer<QTranslator> installed;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return false;
    if (installed) return true;
    const QString pasta = folder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : folder;
    auto tradutor = std::make_unique<QTranslator>();
    // On a failed load the unique_ptr frees the translator, so nothing is parented or installed.
    if (!tradutor->load("qtbase_pt_BR", pasta)) return false;
    tradutor->setParent(app);  // goes with the application
    installed = tradutor.release();
    return QCoreApplication::installTranslator(installed);
}

}  // namespace pdv::platform::ui
