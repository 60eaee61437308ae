// The dialog service on Qt message boxes, and the guard every window handler runs under.
#pragma once

#include <QApplication>

#include <functional>
#include <string>

#include "platform/dialogs/dialogs.h"

namespace pdv::platform::ui {

// Shows real boxes. Called from a worker thread it waits for the main thread to show the box.
class QtDialogService : public dialogs::DialogService {
  public:
    void message(dialogs::Icon icon, const std::string& title, const std::string& text) override;
    bool question(dialogs::Icon icon, const std::string& title, const std::string& text,
                  bool defaultYes) override;
    std::optional<std::string> input(const std::string& title, const std::string& prompt,
                                     const std::string& initial, bool password) override;
};

// Runs a handler: the silent abort after an error box ends it quietly; any other exception is
// shown as "Exception <class> gerado" with its message. Returns false when the handler did not
// finish.
bool guard(const std::function<void()>& handler);

// Shows an exception the way the program shows every exception that reaches it.
void showException(const std::exception& e);

// The application object: a handler that lets an exception through to the event loop is
// caught here and shown, instead of ending the program. Enter presses the focused button and
// moves to the next field in every window (enter_key.h); the tool button that has the focus is
// framed; a window that closes hands the keyboard back to the window that opened it
// (focus_return.h).
class Application : public QApplication {
  public:
    Application(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace pdv::platform::ui
