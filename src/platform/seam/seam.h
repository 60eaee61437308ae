// Seams: where a lower library calls into a higher one.
//
// A lower layer that needs a window or a routine of a higher library (the session asks for the
// price-table picker, the login asks for the company chooser) declares a seam: a named slot for
// one function, guarded by a lock so any thread may call it while the program fills it. The
// program fills every seam once at start (app/seams.cpp); tests fill the ones they need and
// empty them afterwards. The caller reads the slot with get() and tests the copy before calling
// it: the copy is called outside the lock. Where an empty seam is an action the operator cannot
// take in this build, getOrReport() says so itself and the caller only stops.
//
// Every seam registers itself by name, so the program can check at start that each one is
// either filled or listed as left empty on purpose.
#pragma once

#include <functional>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

namespace pdv::platform::seam {

class SeamBase {
  public:
    SeamBase(const SeamBase&) = delete;
    SeamBase& operator=(const SeamBase&) = delete;

    std::string_view name() const { return name_; }
    virtual bool filled() const = 0;

  protected:
    // name must outlive the seam (a string literal).
    explicit SeamBase(std::string_view name);
    virtual ~SeamBase();

  private:
    std::string_view name_;
};

// Every seam alive in the process, in the order they were created.
std::vector<const SeamBase*> allSeams();

// Tells the operator that what is asked for is missing from this build:
// "<oque> não disponível nesta versão", in an information box.
void reportEmpty(std::string_view oque);

template <class Signature>
class Seam;

template <class R, class... Args>
class Seam<R(Args...)> final : public SeamBase {
  public:
    using Function = std::function<R(Args...)>;

    explicit Seam(std::string_view name) : SeamBase(name) {}

    // Puts the function in the slot; an empty function empties it.
    void fill(Function f) {
        std::lock_guard lock(mutex_);
        function_ = std::move(f);
    }
    void clear() { fill(nullptr); }

    bool filled() const override {
        std::lock_guard lock(mutex_);
        return static_cast<bool>(function_);
    }

    // A copy of what the slot holds (empty when nothing was filled).
    Function get() const {
        std::lock_guard lock(mutex_);
        return function_;
    }

    // The same; an empty slot is reported to the operator (reportEmpty) under the name the
    // operator knows it by.
    Function getOrReport(std::string_view oque) const {
        Function f = get();
        if (!f) reportEmpty(oque);
        return f;
    }

  private:
    mutable std::mutex mutex_;
    Function function_;
};

}  // namespace pdv::platform::seam
