/*
 * Encodes the data with libqrencode only to read its symbol's side in modules, then turns a
 * minimum width on paper into a module width in dots.
 */
#include "platform/escpos/qr_size.h"

#include "platform/escpos/qrencode_library.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

namespace pdv::platform::escpos {

int qrModuleCount(std::string_view data, int errorLevel) {
    static constexpr QRecLevel kLevels[] = {QR_ECLEVEL_L, QR_ECLEVEL_M, QR_ECLEVEL_Q, QR_ECLEVEL_H};
    // The encoder reads a C string; a NUL would cut it short.
    if (data.find('\0') != std::string_view::npos) return 0;
    const QrencodeApi& api = qrencode();
    const std::string text(data);
    // Version 0 lets the encoder pick the smallest symbol; data it cannot encode gives null and so
    // 0.
    std::unique_ptr<QRcode, decltype(api.free)> code(
        api.encodeString(text.c_str(), 0, kLevels[std::clamp(errorLevel, 0, 3)], QR_MODE_8, 1), api.free);
    return code ? code->width : 0;
}

int qrModuleWidthFor(std::string_view data, int errorLevel, double minWidthMm, const Settings& s,
                     int dotsPerMm) {
    constexpr int kMaxModuleWidth = 16;
    const int configured = std::clamp(s.qr.moduleWidth, 1, kMaxModuleWidth);
    const int modules = qrModuleCount(data, errorLevel);
    if (modules <= 0) return configured;
    const int minDots = static_cast<int>(std::ceil(minWidthMm * std::max(dotsPerMm, 1)));
    // Rounds up: 20 mm at 8 dots per mm is 160 dots, and over 25 modules that is (160+24)/25 = 7
    // dots.
    const int needed = (minDots + modules - 1) / modules;
    const int fits = std::max(1, columnsNormal(s) * 12 / modules);
    // When a line is too narrow, fits wins over both the configured and the needed width.
    return std::clamp(std::max(configured, needed), 1, std::min(kMaxModuleWidth, fits));
}

}  // namespace pdv::platform::escpos
