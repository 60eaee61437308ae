/*
 * Binds libqrencode's three functions by name on first use, through one LazyLibrary built once per
 * process as a function-local static.
 */
#include "platform/escpos/qrencode_library.h"

namespace pdv::platform::escpos {

namespace {

void resolve(QrencodeApi& api, const loader::Symbols& symbol) {
    symbol(api.encodeString, "QRcode_encodeString");
    symbol(api.encodeString8bit, "QRcode_encodeString8bit");
    symbol(api.free, "QRcode_free");
}

}  // namespace

loader::LazyLibrary<QrencodeApi>& qrencodeLibrary() {
    static loader::LazyLibrary<QrencodeApi> library("libqrencode.so.4", resolve);
    return library;
}

}  // namespace pdv::platform::escpos
