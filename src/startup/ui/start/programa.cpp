#include "startup/ui/start/programa.h"

#include <QLocale>

#include "platform/dialogs/dialogs.h"
#include "platform/paths/paths.h"
#include "platform/ui/qt_dialogs.h"
#include "platform/ui/translations.h"
#include "startup/database/tabelas_terminal.h"
#include "startup/ui/base/frmWait.h"
#include "startup/ui/start/frm_login.h"

namespace pdv::startup {

std::unique_ptr<QLockFile> lockInstance() {
    const auto arquivo = platform::paths::applicationFolder() / "pdv.lock";
    auto trava = std::make_unique<QLockFile>(QString::fromStdString(arquivo.string()));
    trava->setStaleLockTime(0);  // a lock left by a process that died is taken over
    if (!trava->tryLock(0)) return nullptr;
    return trava;
}

int runProgram(platform::ui::Application& app) {
    // Numbers and dates on screen are pt-BR; the program's own formatting never relies on this.
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    // Qt's own texts ("Cancelar", ...) too; without Qt's translation files they stay in English.
    platform::ui::installQtTranslations();

    auto trava = lockInstance();
    if (!trava) {
        platform::dialogs::information("Ja existe uma instância aberta");
        return 0;
    }
    Tfrm_login login;
    DataModuleCreate();
    TfrmWait::create();
    login.show();
    const int resultado = app.exec();
    TfrmWait::destroy();
    Tdm::destroy();
    return resultado;
}

}  // namespace pdv::startup
