#include "platform/paths/paths.h"

#include <cstdlib>
#include <mutex>
#include <string>
#include <system_error>

namespace pdv::platform::paths {

namespace fs = std::filesystem;

namespace {

std::mutex mutex;
fs::path appOverride;
fs::path workOverride;

fs::path executableFolder() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty()) return fs::current_path();
    return exe.parent_path();
}

}  // namespace

fs::path applicationFolder() {
    std::lock_guard lock(mutex);
    if (!appOverride.empty()) return appOverride;
    if (const char* home = std::getenv("PDV_HOME"); home && *home) return fs::path(home);
    static const fs::path exeFolder = executableFolder();
    return exeFolder;
}

fs::path workingFolder() {
    std::lock_guard lock(mutex);
    if (!workOverride.empty()) return workOverride;
    std::error_code ec;
    fs::path cur = fs::current_path(ec);
    return ec ? fs::path(".") : cur;
}

void setApplicationFolder(const fs::path& folder) {
    std::lock_guard lock(mutex);
    appOverride = folder;
}

void setWorkingFolder(const fs::path& folder) {
    std::lock_guard lock(mutex);
    workOverride = folder;
}

fs::path safeBaseName(std::string_view name) {
    if (name.find('\0') != std::string_view::npos) return {};
    // Both separators count: names may come from Windows paths.
    auto cut = name.find_last_of("/\\");
    std::string base(cut == std::string_view::npos ? name : name.substr(cut + 1));
    // Trim blanks the way a file name typed or sent by a peer may carry them.
    while (!base.empty() && (base.back() == ' ' || base.back() == '\t'))
        base.pop_back();
    while (!base.empty() && (base.front() == ' ' || base.front() == '\t'))
        base.erase(base.begin());
    if (base.empty() || base == "." || base == "..") return {};
    for (char c : base) {
        if (static_cast<unsigned char>(c) < 0x20) return {};
    }
    return fs::path(base);
}

fs::path safeChild(const fs::path& folder, std::string_view name) {
    fs::path base = safeBaseName(name);
    if (base.empty()) return {};
    return folder / base;
}

}  // namespace pdv::platform::paths
