// A folder of one test's own under the shared temporary folder, with a name no other test or
// program uses; removed with everything in it afterwards.
#pragma once

#include <filesystem>
#include <random>
#include <string>

namespace pdv::test {

class TempFolder {
  public:
    explicit TempFolder(const std::string& prefix = "pdv-test") {
        std::random_device rd;
        do {
            path_ = std::filesystem::temp_directory_path() /
                    (prefix + "-" + std::to_string(rd()) + std::to_string(rd()));
        } while (!std::filesystem::create_directory(path_));  // false: the name was taken
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

  private:
    std::filesystem::path path_;
};

}  // namespace pdv::test
