// The dialog service: the one way logic talks to the operator.
//
// Logic never opens a window; it asks this service for a message box, a Yes/No question or an
// input box. The program installs the Qt implementation (platform/ui); tests install a scripted
// one that records each text and gives the answers the test chose.
#pragma once

#include <exception>
#include <memory>
#include <optional>
#include <string>

namespace pdv::platform::dialogs {

enum class Icon { Information, Warning, Error, Confirmation };

class DialogService {
  public:
    virtual ~DialogService() = default;

    // A modal box with one OK button.
    virtual void message(Icon icon, const std::string& title, const std::string& text) = 0;
    // A modal box with Yes and No; true for Yes.
    virtual bool question(Icon icon, const std::string& title, const std::string& text, bool defaultYes) = 0;
    // An input box; nullopt when the operator cancels. With password set the typed text is
    // hidden (and never logged by anyone).
    virtual std::optional<std::string> input(const std::string& title, const std::string& prompt,
                                             const std::string& initial, bool password) = 0;
};

// The service in use. Until one is installed a service that only writes to stderr and answers
// No/cancel is used, so logic run without windows never blocks.
DialogService& service();
// Installs a service and returns the previous one (tests restore it).
std::shared_ptr<DialogService> install(std::shared_ptr<DialogService> service);

// Thrown after an error box to end the current operation silently. Callers do not catch it;
// the guard around every window handler swallows it without showing anything further.
class SilentAbort : public std::exception {
  public:
    const char* what() const noexcept override { return "operação interrompida"; }
};

// Shorthands.
void information(const std::string& text, const std::string& title = {});
void warning(const std::string& text, const std::string& title = {});
void error(const std::string& text, const std::string& title = {});
bool confirm(const std::string& text, const std::string& title = {}, bool defaultYes = true);

// Title used when a caller gives none.
inline constexpr const char* kDefaultTitle = "Varnel Sistemas ";

}  // namespace pdv::platform::dialogs
