// The logo kept in the printer's memory: a BMP file made black and white, and the commands that
// store it under two key codes (printed later by the </logo> tag).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/escpos/escpos.h"

namespace pdv::platform::escpos {

// A black-and-white picture in raster order: rows top to bottom, (width + 7) / 8 bytes a row,
// the most significant bit leftmost, 1 = a printed dot.
struct MonoImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rows;

    int bytesPerRow() const { return (width + 7) / 8; }
    bool dot(int x, int y) const {
        return (rows[static_cast<size_t>(y * bytesPerRow() + x / 8)] >> (7 - x % 8)) & 1;
    }
};

// Decodes an uncompressed BMP (1, 4, 8, 24 or 32 bits a pixel); a pixel darker than mid-grey is a
// dot. Raises std::runtime_error for anything else.
MonoImage decodeBmp(std::string_view data);
MonoImage loadBmp(const std::filesystem::path& path);

// The commands that store the picture in the printer's non-volatile memory under the logo's key
// codes, replacing what was stored there (ESC/POS: GS ( L function 66 deletes the key, then
// GS 8 L function 67 defines the raster picture). Raises std::runtime_error for a model that has
// no such memory in this program (plain text, Bematech, Daruma, Star).
std::string storeLogoCommands(const MonoImage& image, const Settings& settings);

}  // namespace pdv::platform::escpos
