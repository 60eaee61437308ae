// The two folders the program works in.
//
// The application folder holds what the program keeps "beside the executable": conf.ini, the log
// files, the support files, the pictures. It is the executable's folder, or PDV_HOME when that is
// set. The working folder holds tabela/quv.db and temp/; it is the current folder at start.
// Tests point both at a temporary folder.
#pragma once

#include <filesystem>

namespace pdv::platform::paths {

std::filesystem::path applicationFolder();
std::filesystem::path workingFolder();

// Overrides for tests and for the program start; an empty path restores the default.
void setApplicationFolder(const std::filesystem::path& folder);
void setWorkingFolder(const std::filesystem::path& folder);

// Keeps only a plain base name from a name that came from outside (a download, a zip entry, a
// reply): no folder parts, no "..", no NUL. Returns an empty path when nothing safe is left.
std::filesystem::path safeBaseName(std::string_view name);

// folder / safeBaseName(name), or an empty path when the name is unsafe.
std::filesystem::path safeChild(const std::filesystem::path& folder, std::string_view name);

}  // namespace pdv::platform::paths
