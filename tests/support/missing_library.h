// Makes a library opened on first use (platform/loader) missing while the object lives: its loader
// is pointed at a soname no system has, and back at its own at the end.
#pragma once

#include "platform/loader/loader.h"

#include <string>

namespace pdv::test {

template <class Api>
class MissingLibrary {
  public:
    explicit MissingLibrary(platform::loader::LazyLibrary<Api>& library)
        : library_(library), own_(library.soname()), missing_("libpdv-teste-ausente-" + own_) {
        library_.useSonameForTests(missing_);
    }
    ~MissingLibrary() { library_.useSonameForTests(own_); }
    MissingLibrary(const MissingLibrary&) = delete;
    MissingLibrary& operator=(const MissingLibrary&) = delete;

    // The soname the loader now looks for: every failure must name it.
    const std::string& soname() const { return missing_; }

  private:
    platform::loader::LazyLibrary<Api>& library_;
    std::string own_;
    std::string missing_;
};

}  // namespace pdv::test
