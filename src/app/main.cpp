// The program.
#include <memory>

#include "app/seams.h"
#include "platform/dialogs/dialogs.h"
#include "platform/ui/qt_dialogs.h"
#include "startup/base/memory.h"
#include "startup/ui/start/programa.h"

// The freed-memory setting comes first, then the Qt application, the dialog service and the seams,
// all before runProgram opens any window.
int main(int argc, char** argv) {
    pdv::startup::keepFreedMemory();
    pdv::platform::ui::Application app(argc, argv);
    pdv::platform::dialogs::install(std::make_shared<pdv::platform::ui::QtDialogService>());
    pdv::app::fillSeams();
    return pdv::startup::runProgram(app);
}
