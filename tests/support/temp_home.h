// A temporary application and working folder for one test: the program's files (conf.ini, the
// logs, tabela/quv.db) go there and are removed afterwards.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "platform/paths/paths.h"

namespace pdv::test {

class TempHome {
  public:
    TempHome() {
        std::random_device rd;
        dir_ = std::filesystem::temp_directory_path() /
               ("pdv-test-" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(dir_);
        platform::paths::setApplicationFolder(dir_);
        platform::paths::setWorkingFolder(dir_);
    }
    ~TempHome() {
        platform::paths::setApplicationFolder({});
        platform::paths::setWorkingFolder({});
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    const std::filesystem::path& dir() const { return dir_; }
    std::filesystem::path operator/(const std::string& name) const { return dir_ / name; }

    std::string read(const std::string& name) const {
        std::ifstream in(dir_ / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    void write(const std::string& name, const std::string& content) const {
        std::filesystem::create_directories((dir_ / name).parent_path());
        std::ofstream out(dir_ / name, std::ios::binary | std::ios::trunc);
        out << content;
    }

  private:
    std::filesystem::path dir_;
};

}  // namespace pdv::test
