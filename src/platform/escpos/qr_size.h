// The size of a QR code the printer draws (GS ( k): how many modules the symbol has and how many
// dots each module takes so the code reaches a width on paper.
#pragma once

#include <string_view>

#include "platform/escpos/escpos.h"

namespace pdv::platform::escpos {

// The print head's density the sizes are computed with: 8 dots per mm (203 dpi), the densest of
// the common receipt heads, so a width in mm computed with it is never short on a 180 dpi head.
inline constexpr int kReceiptDotsPerMm = 8;

// The modules on a side of the QR code of data at an error level (0 L, 1 M, 2 Q, 3 H): the smallest
// symbol an encoder can make of it (modes mixed as the data allows), so a width computed from it is
// a floor whatever modes the printer chooses. 0 when the data fits no symbol. Raises
// loader::LibraryUnavailable, naming it, when libqrencode cannot be loaded.
int qrModuleCount(std::string_view data, int errorLevel);

// The module width in dots (GS ( k: 1 to 16) that prints the QR code of data at least minWidthMm
// wide at dotsPerMm: never below the configured width (settings.qr.moduleWidth), and never wider
// than a line of the normal font (12 dots a character) holds. Raises as qrModuleCount does.
int qrModuleWidthFor(std::string_view data, int errorLevel, double minWidthMm, const Settings& settings,
                     int dotsPerMm = kReceiptDotsPerMm);

}  // namespace pdv::platform::escpos
