// A dialog service for tests: records every box and answers with what the test queued.
// A question or input box the test did not expect fails loudly instead of blocking.
#pragma once

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/dialogs/dialogs.h"

namespace pdv::test {

struct DialogCall {
    enum class Kind { Message, Question, Input };
    Kind kind;
    platform::dialogs::Icon icon;
    std::string title;
    std::string text;
    std::string initial;  // an input box's proposed text
};

class ScriptedDialogs : public platform::dialogs::DialogService {
  public:
    void message(platform::dialogs::Icon icon, const std::string& title, const std::string& text) override {
        std::lock_guard lock(mutex_);
        calls_.push_back({DialogCall::Kind::Message, icon, title, text, {}});
    }

    bool question(platform::dialogs::Icon icon, const std::string& title, const std::string& text,
                  bool) override {
        std::lock_guard lock(mutex_);
        calls_.push_back({DialogCall::Kind::Question, icon, title, text, {}});
        if (answers_.empty()) throw std::logic_error("pergunta inesperada: " + text);
        bool a = answers_.front();
        answers_.pop_front();
        return a;
    }

    std::optional<std::string> input(const std::string& title, const std::string& prompt,
                                     const std::string& initial, bool) override {
        std::lock_guard lock(mutex_);
        calls_.push_back(
            {DialogCall::Kind::Input, platform::dialogs::Icon::Confirmation, title, prompt, initial});
        if (inputs_.empty()) throw std::logic_error("entrada inesperada: " + prompt);
        auto a = inputs_.front();
        inputs_.pop_front();
        return a;
    }

    void answer(bool yes) {
        std::lock_guard lock(mutex_);
        answers_.push_back(yes);
    }
    void type(std::optional<std::string> text) {
        std::lock_guard lock(mutex_);
        inputs_.push_back(std::move(text));
    }

    std::vector<DialogCall> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    std::vector<std::string> texts() const {
        std::lock_guard lock(mutex_);
        std::vector<std::string> out;
        for (const auto& c : calls_)
            out.push_back(c.text);
        return out;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        calls_.clear();
    }

  private:
    mutable std::mutex mutex_;
    std::vector<DialogCall> calls_;
    std::deque<bool> answers_;
    std::deque<std::optional<std::string>> inputs_;
};

// Installs a scripted service for the life of the object and puts the previous one back.
class ScopedDialogs {
  public:
    ScopedDialogs()
        : dialogs_(std::make_shared<ScriptedDialogs>()), previous_(platform::dialogs::install(dialogs_)) {}
    ~ScopedDialogs() { platform::dialogs::install(previous_); }
    ScriptedDialogs* operator->() { return dialogs_.get(); }
    ScriptedDialogs& operator*() { return *dialogs_; }

  private:
    std::shared_ptr<ScriptedDialogs> dialogs_;
    std::shared_ptr<platform::dialogs::DialogService> previous_;
};

}  // namespace pdv::test
