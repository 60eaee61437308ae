// zint, opened on first use (platform/loader): every function the report's bar codes call.
#pragma once

#include "platform/loader/loader.h"

#include <zint.h>

namespace pdv::platform::report {

struct ZintApi {
    decltype(&::ZBarcode_Create) create;
    decltype(&::ZBarcode_Delete) destroy;
    decltype(&::ZBarcode_Encode_and_Buffer) encodeAndBuffer;
};

// The process's zint (its soname carries zint's version: the build reads it from the library it
// was configured with); tests point it at another soname.
loader::LazyLibrary<ZintApi>& zintLibrary();

}  // namespace pdv::platform::report
