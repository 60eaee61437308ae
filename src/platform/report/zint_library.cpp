/*
 * Resolves the three zint functions the bar codes use into a ZintApi, and keeps one library
 * object, built on the first call of zintLibrary().
 */
#include "platform/report/zint_library.h"

namespace pdv::platform::report {

namespace {

void resolve(ZintApi& api, const loader::Symbols& symbol) {
    symbol(api.create, "ZBarcode_Create");
    symbol(api.destroy, "ZBarcode_Delete");
    symbol(api.encodeAndBuffer, "ZBarcode_Encode_and_Buffer");
}

}  // namespace

loader::LazyLibrary<ZintApi>& zintLibrary() {
    static loader::LazyLibrary<ZintApi> library(PDV_ZINT_SONAME, resolve);
    return library;
}

}  // namespace pdv::platform::report
