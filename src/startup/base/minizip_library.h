// minizip, opened on first use (platform/loader): every function the zip extraction
// (rotinas_arquivos.cpp, its only caller) calls.
#pragma once

#include "platform/loader/loader.h"

#include <unzip.h>

namespace pdv::startup {

struct MinizipApi {
    decltype(&::unzOpen64) open64;
    decltype(&::unzClose) close;
    decltype(&::unzGoToFirstFile) goToFirstFile;
    decltype(&::unzGoToNextFile) goToNextFile;
    decltype(&::unzGetCurrentFileInfo64) getCurrentFileInfo64;
    decltype(&::unzOpenCurrentFile) openCurrentFile;
    decltype(&::unzReadCurrentFile) readCurrentFile;
    decltype(&::unzCloseCurrentFile) closeCurrentFile;
};

// The process's minizip (libminizip.so.1); tests point it at another soname.
platform::loader::LazyLibrary<MinizipApi>& minizipLibrary();

}  // namespace pdv::startup
