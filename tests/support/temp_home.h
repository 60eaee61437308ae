// A temporary application and working folder for one test: the program's files (conf.ini, the
// logs, tabela/quv.db) go there and are removed afterwards.
#pragma once

#include <filesystem>
#include <string>

#include "platform/paths/paths.h"
#include "support/files.h"
#include "support/temp_folder.h"

namespace pdv::test {

class TempHome {
  public:
    TempHome() {
        platform::paths::setApplicationFolder(dir());
        platform::paths::setWorkingFolder(dir());
    }
    ~TempHome() {
        platform::paths::setApplicationFolder({});
        platform::paths::setWorkingFolder({});
    }
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    const std::filesystem::path& dir() const { return folder_.path(); }
    std::filesystem::path operator/(const std::string& name) const { return dir() / name; }

    std::string read(const std::string& name) const { return readFile(dir() / name); }
    void write(const std::string& name, const std::string& content) const {
        writeFile(dir() / name, content);
    }

  private:
    TempFolder folder_;
};

}  // namespace pdv::test
