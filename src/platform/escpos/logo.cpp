/*
 * Reads a BMP file into a one-bit image and builds the ESC/POS bytes that keep that image in the
 * printer's memory as the logo. loadBmp reads the whole file and passes it to decodeBmp. decodeBmp
 * checks the header and turns each palette colour or direct pixel into a dot or a blank by its
 * brightness. It packs the dots top row first, leftmost pixel in the high bit. storeLogoCommands
 * deletes whatever the configured key codes hold, then defines the image under them, and accepts
 * only models of the EscPos dialect; every failure is thrown as runtime_error.
 */
#include "platform/escpos/logo.h"

#include <array>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace pdv::platform::escpos {

namespace {

// Little-endian, as BMP stores its fields; throws instead of reading past the end.
uint32_t u32(std::string_view d, size_t at) {
    if (at + 4 > d.size()) throw std::runtime_error("BMP truncado");
    return static_cast<uint32_t>(static_cast<unsigned char>(d[at])) |
           static_cast<uint32_t>(static_cast<unsigned char>(d[at + 1])) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(d[at + 2])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(d[at + 3])) << 24;
}

uint16_t u16(std::string_view d, size_t at) {
    if (at + 2 > d.size()) throw std::runtime_error("BMP truncado");
    return static_cast<uint16_t>(static_cast<unsigned char>(d[at]) | static_cast<unsigned char>(d[at + 1])
                                                                         << 8);
}

// Integer luminance with weights 299/587/114: grey (128,128,128) gives 128 and stays blank,
// (127,127,127) gives 127 and becomes a dot.
bool dark(int r, int g, int b) {
    return (r * 299 + g * 587 + b * 114) / 1000 < 128;
}

}  // namespace

MonoImage decodeBmp(std::string_view d) {
    // 54 bytes is the 14-byte file header plus the smallest accepted 40-byte info header.
    if (d.size() < 54 || d[0] != 'B' || d[1] != 'M') throw std::runtime_error("arquivo não é BMP");
    const uint32_t offset = u32(d, 10);
    const uint32_t header = u32(d, 14);
    if (header < 40) throw std::runtime_error("cabeçalho BMP não suportado");
    const int32_t width = static_cast<int32_t>(u32(d, 18));
    const int32_t rawHeight = static_cast<int32_t>(u32(d, 22));
    const int bits = u16(d, 28);
    const uint32_t compression = u32(d, 30);
    // The palette's colour count; zero or a value above what the depth allows is replaced by the
    // full 2^bits below.
    uint32_t colours = u32(d, 46);
    // A negative height marks rows stored top down; the 4096 limits bound the buffers built below.
    if (width <= 0 || rawHeight == 0 || width > 4096 || rawHeight > 4096 || rawHeight < -4096)
        throw std::runtime_error("dimensões BMP inválidas");
    // Bitfield compression (3) is let through only at 32 bits, where channels are still read at
    // fixed byte positions.
    if (compression != 0 && !(compression == 3 && bits == 32))
        throw std::runtime_error("BMP comprimido não suportado");
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32)
        throw std::runtime_error("profundidade BMP não suportada");
    const bool topDown = rawHeight < 0;
    const int height = topDown ? -rawHeight : rawHeight;

    std::vector<bool> paletteDark;
    if (bits <= 8) {
        if (colours == 0 || colours > (1u << bits)) colours = 1u << bits;
        // The palette follows the info header; each entry is four bytes in blue, green, red order.
        const size_t at = 14 + header;
        for (uint32_t i = 0; i < colours; ++i) {
            const size_t p = at + i * 4;
            if (p + 3 > d.size()) throw std::runtime_error("paleta BMP truncada");
            paletteDark.push_back(dark(static_cast<unsigned char>(d[p + 2]),
                                       static_cast<unsigned char>(d[p + 1]),
                                       static_cast<unsigned char>(d[p])));
        }
    }

    // Rows are padded to four bytes: width 100 at 1 bit needs 100 bits, rounded up to 128 bits, so
    // 16 bytes.
    const size_t stride = ((static_cast<size_t>(width) * bits + 31) / 32) * 4;
    if (offset + stride * static_cast<size_t>(height) > d.size()) throw std::runtime_error("BMP truncado");

    MonoImage img;
    img.width = width;
    img.height = height;
    img.rows.assign(static_cast<size_t>(img.bytesPerRow()) * height, 0);
    for (int y = 0; y < height; ++y) {
        // A bottom-up file keeps the image's last row first, so row y comes from height-1-y.
        const int sourceRow = topDown ? y : height - 1 - y;
        const std::string_view row = d.substr(offset + stride * static_cast<size_t>(sourceRow), stride);
        for (int x = 0; x < width; ++x) {
            bool isDot = false;
            if (bits == 24 || bits == 32) {
                const size_t p = static_cast<size_t>(x) * (bits / 8);
                isDot = dark(static_cast<unsigned char>(row[p + 2]), static_cast<unsigned char>(row[p + 1]),
                             static_cast<unsigned char>(row[p]));
            } else {
                const size_t bit = static_cast<size_t>(x) * bits;
                const unsigned char byte = static_cast<unsigned char>(row[bit / 8]);
                // Pixels fill each byte from its high bits: at 4 bits, x=1 starts at bit 4, shift
                // 8-4-4=0, the low nibble.
                const int shift = 8 - bits - static_cast<int>(bit % 8);
                const unsigned index = (byte >> shift) & ((1u << bits) - 1);
                // An index past a short palette counts as blank.
                isDot = index < paletteDark.size() && paletteDark[index];
            }
            if (isDot) img.rows[static_cast<size_t>(y * img.bytesPerRow() + x / 8)] |= 0x80 >> (x % 8);
        }
    }
    return img;
}

MonoImage loadBmp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("não foi possível abrir " + path.string());
    const std::string data{std::istreambuf_iterator<char>(in), {}};
    return decodeBmp(data);
}

std::string storeLogoCommands(const MonoImage& image, const Settings& settings) {
    if (dialectOf(settings.model) != Dialect::EscPos)
        throw std::runtime_error("o modelo de impressora não guarda logotipo");
    if (image.width <= 0 || image.height <= 0) throw std::runtime_error("logotipo vazio");
    // Only the low byte of each value is kept, so key codes above 255 wrap.
    auto b = [](int v) { return static_cast<char>(static_cast<unsigned char>(v)); };
    const int kc1 = settings.logo.keyCode1;
    const int kc2 = settings.logo.keyCode2;
    std::string out;
    // Delete what the key holds: GS ( L 4 0 48 66 kc1 kc2.
    out += {b(0x1D), '(', 'L', b(4), b(0), b(48), b(66), b(kc1), b(kc2)};
    // Define: GS 8 L p1 p2 p3 p4 48 67 48 kc1 kc2 1 xL xH yL yH 49 data.
    const size_t length = 11 + image.rows.size();
    out += {b(0x1D),
            '8',
            'L',
            b(length & 0xFF),
            b((length >> 8) & 0xFF),
            b((length >> 16) & 0xFF),
            b((length >> 24) & 0xFF)};
    out += {b(48),
            b(67),
            b(48),
            b(kc1),
            b(kc2),
            b(1),
            b(image.width & 0xFF),
            b(image.width >> 8),
            b(image.height & 0xFF),
            b(image.height >> 8),
            b(49)};
    out.append(reinterpret_cast<const char*>(image.rows.data()), image.rows.size());
    return out;
}

}  // namespace pdv::platform::escpos
