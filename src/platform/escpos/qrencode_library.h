// libqrencode, opened on first use (platform/loader): every function the program calls, for the
// size of a QR code the receipt printer draws here and for the QR codes drawn in page reports
// (platform/report).
#pragma once

#include "platform/loader/loader.h"

#include <qrencode.h>

namespace pdv::platform::escpos {

struct QrencodeApi {
    decltype(&::QRcode_encodeString) encodeString;
    decltype(&::QRcode_encodeString8bit) encodeString8bit;
    decltype(&::QRcode_free) free;
};

// The process's libqrencode (libqrencode.so.4); tests point it at another soname.
loader::LazyLibrary<QrencodeApi>& qrencodeLibrary();

// qrencodeLibrary().get(): throws loader::LibraryUnavailable.
inline const QrencodeApi& qrencode() {
    return qrencodeLibrary().get();
}

}  // namespace pdv::platform::escpos
