/*
 * Gives the zip extraction a lazily opened libminizip.so.1, whose resolve step fills each
 * MinizipApi function pointer by its exported minizip name.
 */
#include "startup/base/minizip_library.h"

namespace pdv::startup {

namespace {

void resolve(MinizipApi& api, const platform::loader::Symbols& symbol) {
    symbol(api.open64, "unzOpen64");
    symbol(api.close, "unzClose");
    symbol(api.goToFirstFile, "unzGoToFirstFile");
    symbol(api.goToNextFile, "unzGoToNextFile");
    symbol(api.getCurrentFileInfo64, "unzGetCurrentFileInfo64");
    symbol(api.openCurrentFile, "unzOpenCurrentFile");
    symbol(api.readCurrentFile, "unzReadCurrentFile");
    symbol(api.closeCurrentFile, "unzCloseCurrentFile");
}

}  // namespace

platform::loader::LazyLibrary<MinizipApi>& minizipLibrary() {
    // A function-local static: one library object per process, built on the first call, with
    // thread-safe construction by the language.
    static platform::loader::LazyLibrary<MinizipApi> library("libminizip.so.1", resolve);
    return library;
}

}  // namespace pdv::startup
