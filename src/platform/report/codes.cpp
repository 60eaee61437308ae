#include "platform/report/codes.h"
#include "platform/escpos/qrencode_library.h"
#include "platform/report/zint_library.h"

#include <cerrno>
#include <cstring>
#include <memory>

namespace pdv::platform::report {

namespace {

int symbology(BarCodeType type) {
    switch (type) {
        case BarCodeType::Code128:
            return BARCODE_CODE128;
        case BarCodeType::Interleaved2of5:
            return BARCODE_C25INTER;
        case BarCodeType::Ean13:
            return BARCODE_EANX;
    }
    return BARCODE_CODE128;
}

// The library's table, or a ReportError naming it when it cannot be loaded.
template <class Api>
const Api& loaded(loader::LazyLibrary<Api>& library) {
    try {
        return library.get();
    } catch (const loader::LibraryUnavailable& e) {
        throw ReportError(e.what());
    }
}

}  // namespace

QImage barCodeImage(BarCodeType type, const QString& value) {
    const ZintApi& zint = loaded(zintLibrary());
    std::unique_ptr<zint_symbol, decltype(zint.destroy)> symbol(zint.create(), zint.destroy);
    if (!symbol) throw ReportError("código de barras: sem memória");
    symbol->symbology = symbology(type);
    symbol->input_mode = UNICODE_MODE;
    symbol->show_hrt = 0;
    symbol->scale = 0.5f;  // one pixel per module
    symbol->height = 50;
    const QByteArray data = value.toUtf8();
    const int result = zint.encodeAndBuffer(
        symbol.get(), reinterpret_cast<const unsigned char*>(data.constData()), int(data.size()), 0);
    if (data.isEmpty() || result >= ZINT_ERROR || !symbol->bitmap) {
        const QString reason =
            data.isEmpty() ? QStringLiteral("valor vazio") : QString::fromUtf8(symbol->errtxt);
        throw ReportError(
            QStringLiteral("Código de barras inválido \"%1\": %2").arg(value, reason).toStdString());
    }
    const int w = symbol->bitmap_width, h = symbol->bitmap_height;
    QImage image(w, h, QImage::Format_RGB32);
    const unsigned char* p = symbol->bitmap;
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x, p += 3)
            line[x] = qRgb(p[0], p[1], p[2]);
    }
    return image;
}

QImage qrCodeImage(const QString& value) {
    const QByteArray data = value.toUtf8();
    if (data.isEmpty()) throw ReportError("QR code sem conteúdo");
    const escpos::QrencodeApi& qrencode = loaded(escpos::qrencodeLibrary());
    std::unique_ptr<QRcode, decltype(qrencode.free)> code(
        qrencode.encodeString8bit(data.constData(), 0, QR_ECLEVEL_M), qrencode.free);
    if (!code) {
        throw ReportError(QStringLiteral("QR code inválido (%1 bytes): %2")
                              .arg(data.size())
                              .arg(QString::fromLocal8Bit(std::strerror(errno)))
                              .toStdString());
    }
    const int quiet = 4, size = code->width + 2 * quiet;
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(Qt::white);
    for (int y = 0; y < code->width; ++y)
        for (int x = 0; x < code->width; ++x)
            if (code->data[y * code->width + x] & 1) image.setPixel(x + quiet, y + quiet, qRgb(0, 0, 0));
    return image;
}

}  // namespace pdv::platform::report
