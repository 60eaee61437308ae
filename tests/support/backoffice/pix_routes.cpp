/*
 * Builds a Pix payment payload and draws it as a QR code PNG, and serves the two back-office
 * routes that use them. A POST records a charge from the request body in the shared
 * BackOfficeState and answers its id. A GET for that id then asks the state whether the code is
 * ready. If it is, the reply carries the charge's QR image as a base64 PNG data URL; if not,
 * "code" is null. An id that does not parse or is unknown gets 404, so a charge must be posted
 * before it is polled.
 */
#include "support/backoffice/pix_routes.h"

#include <qrencode.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>

#include <cstdio>
#include <memory>
#include <stdexcept>

#include "platform/json/json.h"
#include "platform/text/numbers.h"
#include "support/backoffice/route_kit.h"
#include "support/backoffice/routes.h"

namespace pdv::test {

namespace json = platform::json;

namespace {

// One field of the payload: id, two-digit length, value.
std::string campo(const char* id, const std::string& valor) {
    // The length is written as at least two decimal digits, so campo("58", "BR") gives "5802BR".
    char tamanho[8];
    std::snprintf(tamanho, sizeof tamanho, "%02zu", valor.size());
    return id + std::string(tamanho) + valor;
}

// CRC-16/CCITT-FALSE (polynomial 0x1021, start 0xFFFF), as the payload's last field carries it.
unsigned crc16(const std::string& texto) {
    unsigned crc = 0xFFFF;
    for (unsigned char c : texto) {
        // XORs the byte into the high half, then shifts out eight bits, folding in the polynomial
        // whenever the top bit was set; the mask keeps the register at 16 bits.
        crc ^= static_cast<unsigned>(c) << 8;
        for (int i = 0; i < 8; ++i)
            crc = (crc & 0x8000) ? ((crc << 1) ^ 0x1021) & 0xFFFF : (crc << 1) & 0xFFFF;
    }
    return crc;
}

}  // namespace

std::string pixPayload(int64_t charge, double valor) {
    char quantia[32];
    std::snprintf(quantia, sizeof quantia, "%.2f", valor);
    // Nested fields are built inside out. "6304" (the CRC field's id and length) is appended
    // before computing the CRC, because the checksum covers it too.
    std::string texto = campo("00", "01") +
                        campo("26", campo("00", "br.gov.bcb.pix") + campo("01", "pix@loja-exemplo.com.br")) +
                        campo("52", "0000") + campo("53", "986") + campo("54", quantia) + campo("58", "BR") +
                        campo("59", "LOJA EXEMPLO") + campo("60", "SAO PAULO") +
                        campo("62", campo("05", "PDV" + std::to_string(charge))) + "6304";
    char crc[8];
    // Four uppercase hex digits complete the CRC field; for a value of 12.5, field 54 reads
    // "540512.50".
    std::snprintf(crc, sizeof crc, "%04X", crc16(texto));
    return texto + crc;
}

std::string qrCodePng(const std::string& text) {
    // The deleter frees the symbol on every exit, including the throws below. Version 0 lets the
    // library pick the smallest version that fits.
    std::unique_ptr<QRcode, void (*)(QRcode*)> qr(
        QRcode_encodeString(text.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1), QRcode_free);
    if (!qr) throw std::runtime_error("QR code não gerado");
    constexpr int kPixels = 4;
    constexpr int kMargem = 4;
    // Each module becomes a 4×4 block with a 4-module quiet zone per side; a 21-module symbol
    // gives (21 + 8) × 4 = 116 pixels.
    const int lado = (qr->width + 2 * kMargem) * kPixels;
    QImage imagem(lado, lado, QImage::Format_Grayscale8);
    imagem.fill(255);
    for (int y = 0; y < qr->width; ++y)
        for (int x = 0; x < qr->width; ++x) {
            // Only the low bit of each module byte marks a dark module; the other bits are
            // ignored.
            if (!(qr->data[y * qr->width + x] & 1)) continue;
            for (int dy = 0; dy < kPixels; ++dy) {
                uchar* linha = imagem.scanLine((y + kMargem) * kPixels + dy);
                for (int dx = 0; dx < kPixels; ++dx)
                    linha[(x + kMargem) * kPixels + dx] = 0;
            }
        }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!imagem.save(&buffer, "PNG")) throw std::runtime_error("PNG não gravado");
    return bytes.toStdString();
}

void addPixRoutes(httplib::Server& server, BackOfficeState& state) {
    BackOfficeState* s = &state;
    server.Post(R"(/webhook/fintech/pix-generate2/?)",
                [s](const httplib::Request& req, httplib::Response& res) {
                    atender(req, res, *s, [&] {
                        const int64_t id = s->recordPixCharge(corpoObjeto(req, "Corpo inválido"));
                        json::Object reply;
                        reply.put("id", id);
                        responder(res, reply, s->pixGenerateStatus());
                    });
                });
    server.Get(R"(/webhook/fintech/pix-qrcode2/([^/]+)/?)", [s](const httplib::Request& req,
                                                                httplib::Response& res) {
        atender(req, res, *s, [&] {
            const std::optional<int64_t> id = platform::text::parseWhole(req.matches[1].str());
            // An id that does not parse skips the poll, so both it and an unknown charge reach the
            // 404.
            const std::optional<bool> comCodigo = id ? s->pollPixCharge(*id) : std::nullopt;
            if (!comCodigo) recusar(404, "Cobrança não encontrada");
            json::Object reply;
            reply.put("error", false);
            if (*comCodigo) {
                // Reads the recorded charge at position id − 1 to get the amount encoded in the
                // payload.
                const json::Object cobranca = s->pixCharges().at(static_cast<std::size_t>(*id - 1));
                const std::string png = qrCodePng(pixPayload(*id, cobranca["valor"].asNumber()));
                json::Object code;
                code.put("imagemQrcode",
                         "data:image/png;base64," + QByteArray::fromStdString(png).toBase64().toStdString());
                reply.put("code", std::move(code));
            } else {
                reply.put("code", nullptr);
            }
            responder(res, reply);
        });
    });
}

}  // namespace pdv::test
