/*
 * Keeps one process-wide dialog service behind a mutex and hands it to callers through service().
 * When none is installed, or after install(nullptr), the first call to service() creates the
 * stderr fallback under the lock. install() swaps the service in under the same lock and hands
 * back the old one so it can be put back later. The four shorthands all go through service() and
 * replace an empty title with the default one.
 */
#include "platform/dialogs/dialogs.h"

#include <cstdio>
#include <mutex>

namespace pdv::platform::dialogs {

namespace {

// Used while no window service is installed (tools, early start): writes the text and answers
// No, so nothing waits for an operator who is not there.
class StderrService : public DialogService {
  public:
    void message(Icon, const std::string& title, const std::string& text) override {
        std::fprintf(stderr, "[%s] %s\n", title.c_str(), text.c_str());
    }
    // Ignores defaultYes and always answers No, saying so in the printed line.
    bool question(Icon, const std::string& title, const std::string& text, bool) override {
        std::fprintf(stderr, "[%s] %s (Não)\n", title.c_str(), text.c_str());
        return false;
    }
    std::optional<std::string> input(const std::string&, const std::string&, const std::string&,
                                     bool) override {
        return std::nullopt;
    }
};

std::mutex mutex;
std::shared_ptr<DialogService> current;

// The default title is a function-local static built once, so the reference returned for an empty
// title stays valid after the call returns.
const std::string& titleOr(const std::string& title) {
    static const std::string def = kDefaultTitle;
    return title.empty() ? def : title;
}

}  // namespace

DialogService& service() {
    std::lock_guard lock(mutex);
    // The check and the creation happen under the same lock, so threads that arrive together at
    // first use share one fallback.
    if (!current) current = std::make_shared<StderrService>();
    return *current;
}

std::shared_ptr<DialogService> install(std::shared_ptr<DialogService> s) {
    std::lock_guard lock(mutex);
    auto old = std::move(current);
    current = std::move(s);
    return old;
}

void information(const std::string& text, const std::string& title) {
    service().message(Icon::Information, titleOr(title), text);
}
void warning(const std::string& text, const std::string& title) {
    service().message(Icon::Warning, titleOr(title), text);
}
void error(const std::string& text, const std::string& title) {
    service().message(Icon::Error, titleOr(title), text);
}
bool confirm(const std::string& text, const std::string& title, bool defaultYes) {
    return service().question(Icon::Confirmation, titleOr(title), text, defaultYes);
}

}  // namespace pdv::platform::dialogs
