// A temporary application and working folder for one test: the program's files (conf.ini, the
// logs, tabela/quv.db) go there and are removed afterwards.
//
// The home is two levels below a folder the test made (root()/outer/home), so a name that climbs
// out of the home by one or two levels still lands in the test's own folders, never in the
// shared temporary folder: a test that checks nothing landed outside the home looks there.
#pragma once

#include <filesystem>
#include <string>

#include "platform/paths/paths.h"
#include "support/files.h"
#include "support/temp_folder.h"

namespace pdv::test {

class TempHome {
  public:
    TempHome() : dir_(root_.path() / "outer" / "home") {
        std::filesystem::create_directories(dir_);
        platform::paths::setApplicationFolder(dir_);
        platform::paths::setWorkingFolder(dir_);
    }
    ~TempHome() {
        platform::paths::setApplicationFolder({});
        platform::paths::setWorkingFolder({});
    }
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    const std::filesystem::path& dir() const { return dir_; }
    // The test's own folder around the home: the home's grand-parent.
    const std::filesystem::path& root() const { return root_.path(); }
    std::filesystem::path operator/(const std::string& name) const { return dir_ / name; }

    std::string read(const std::string& name) const { return readFile(dir_ / name); }
    void write(const std::string& name, const std::string& content) const { writeFile(dir_ / name, content); }

  private:
    TempFolder root_;
    std::filesystem::path dir_;
};

}  // namespace pdv::test
