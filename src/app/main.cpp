// The program: the application object, the dialog service and the local database. The login
// window and the main window are started from here as they are built.
#include <memory>

#include "platform/dialogs/dialogs.h"
#include "platform/ui/qt_dialogs.h"
#include "startup/udm.h"

int main(int argc, char** argv) {
    pdv::platform::ui::Application app(argc, argv);
    pdv::platform::dialogs::install(std::make_shared<pdv::platform::ui::QtDialogService>());
    pdv::startup::Tdm::DataModuleCreate();
    pdv::platform::dialogs::information("A janela de login ainda não faz parte desta versão.");
    return 0;
}
