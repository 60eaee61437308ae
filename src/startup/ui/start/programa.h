// The program's start: process settings, the single-instance refusal, the windows created
// before the message loop, and the message loop itself.
#pragma once

#include <QLockFile>

#include <memory>

namespace pdv::platform::ui {
class Application;
}

namespace pdv::startup {

// Takes the lock of this installation (its application folder); null when another instance of
// the program already holds it.
std::unique_ptr<QLockFile> lockInstance();

// Runs the program on an application object already made; returns the message loop's result.
// Before anything is shown, numbers and dates on screen become pt-BR and Qt's own texts are
// loaded in Portuguese.
// A second instance shows "Ja existe uma instância aberta" and ends without any window.
int runProgram(platform::ui::Application& app);

}  // namespace pdv::startup
