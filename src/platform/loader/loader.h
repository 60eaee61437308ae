// Libraries opened on first use.
//
// The first window needs none of the C libraries behind printing, the network, signing, bar codes
// and zip files, and every library the program links is mapped and relocated before main() runs.
// Each of those libraries is therefore opened by its soname the first time the folder that owns
// it calls it: LazyLibrary opens it with dlopen and fills a table of function pointers (a struct,
// one member per function the folder calls) once. The folder links only the library's headers,
// so neither the program nor its libraries name it as needed.
//
// When the library or one of its functions is missing, the call throws LibraryUnavailable naming
// the library; the folder turns it into the failure its callers already report. A failure is not
// kept: the next call tries again.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace pdv::platform::loader {

class LibraryUnavailable : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// An opened library: looks its functions up by name.
class Symbols {
  public:
    Symbols(void* handle, std::string soname) : handle_(handle), soname_(std::move(soname)) {}

    // Fills slot with the function `name`; throws LibraryUnavailable when the library lacks it.
    template <class Function>
    void operator()(Function& slot, const char* name) const {
        slot = reinterpret_cast<Function>(find(name));
    }

  private:
    void* find(const char* name) const;

    void* handle_;
    std::string soname_;
};

// dlopen(soname) with every symbol bound now; throws LibraryUnavailable with dlerror's words.
void* openLibrary(const std::string& soname);
// Gives back a handle openLibrary returned.
void closeLibrary(void* handle);

// Api is a struct of function pointers; resolve fills every member through Symbols.
template <class Api>
class LazyLibrary {
  public:
    using Resolve = void (*)(Api&, const Symbols&);

    LazyLibrary(std::string soname, Resolve resolve) : soname_(std::move(soname)), resolve_(resolve) {}
    LazyLibrary(const LazyLibrary&) = delete;
    LazyLibrary& operator=(const LazyLibrary&) = delete;

    // The table, loaded by the first call from any thread; later calls cost one atomic read.
    // Throws LibraryUnavailable when the library or one of its functions cannot be loaded.
    const Api& get() {
        if (const Api* api = api_.load(std::memory_order_acquire)) return *api;
        std::lock_guard lock(mutex_);
        if (const Api* api = api_.load(std::memory_order_relaxed)) return *api;
        void* handle = openLibrary(soname_);
        auto table = std::make_unique<Api>();
        try {
            resolve_(*table, Symbols(handle, soname_));
        } catch (...) {
            closeLibrary(handle);
            throw;
        }
        tables_.push_back(std::move(table));
        api_.store(tables_.back().get(), std::memory_order_release);
        return *tables_.back();
    }

    std::string soname() const {
        std::lock_guard lock(mutex_);
        return soname_;
    }

    // For tests: the next get() opens `soname` instead. Tables handed out earlier stay valid, and
    // the libraries behind them stay open.
    void useSonameForTests(std::string soname) {
        std::lock_guard lock(mutex_);
        soname_ = std::move(soname);
        api_.store(nullptr, std::memory_order_release);
    }

  private:
    mutable std::mutex mutex_;
    std::string soname_;
    Resolve resolve_;
    std::atomic<const Api*> api_{nullptr};
    std::vector<std::unique_ptr<Api>> tables_;
};

}  // namespace pdv::platform::loader
