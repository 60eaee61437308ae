// Qt's own texts (standard buttons, input boxes) in Brazilian Portuguese.
#pragma once

#include <QString>

namespace pdv::platform::ui {

// Loads Qt's pt_BR translations (qtbase_pt_BR.qm) from folder, by default Qt's translations
// folder, into the application. False when the file is missing or unreadable: the program goes
// on with Qt's English texts. A second call that succeeded before loads nothing again.
bool installQtTranslations(const QString& folder = {});

}  // namespace pdv::platform::ui
