/*
 * Holds a serial port's settings and converts them to and from blank-separated KEY=VALUE text. The
 * handshake is kept in one private field, so the hard and soft flow flags are both read from it
 * and can never be set together.
 */
#include "platform/escpos/serial_params.h"
#include "platform/text/numbers.h"

#include <vector>

#include "platform/text/ascii.h"

namespace pdv::platform::escpos {

namespace {

// Returns false on an unreadable value, and the && chains below then skip that setting.
bool readInt(std::string_view s, int& out) {
    const auto v = text::parseWhole<int>(s);
    if (v) out = *v;
    return v.has_value();
}

}  // namespace

void SerialParams::setHardFlow(bool on) {
    if (on) {
        handShake_ = HandShake::RtsCts;
    } else if (handShake_ == HandShake::RtsCts) {
        // Clearing hard flow while XON/XOFF is selected keeps XON/XOFF.
        handShake_ = HandShake::None;
    }
}

void SerialParams::setSoftFlow(bool on) {
    if (on) {
        handShake_ = HandShake::XonXoff;
    } else if (handShake_ == HandShake::XonXoff) {
        handShake_ = HandShake::None;
    }
}

std::string SerialParams::paramsString() const {
    // Indexed by enum value, so each table's order must match its enum's.
    static constexpr const char* parities[] = {"N", "O", "E", "M", "S"};
    static constexpr const char* stops[] = {"1", "1,5", "2"};
    static constexpr const char* handshakes[] = {"NENHUM", "XON/XOFF", "RTS/CTS", "DTR/DSR"};
    return "BAUD=" + std::to_string(baud) + " DATA=" + std::to_string(dataBits) +
           " PARITY=" + parities[static_cast<int>(parity)] + " STOP=" + stops[static_cast<int>(stopBits)] +
           " HANDSHAKE=" + handshakes[static_cast<int>(handShake_)] +
           " SEND_BYTES_COUNT=" + std::to_string(sendBytesCount) +
           " SEND_BYTES_INTERVAL=" + std::to_string(sendBytesInterval);
}

void SerialParams::setParamsString(std::string_view text) {
    size_t pos = 0;
    while (pos < text.size()) {
        // Any byte at or below space, control bytes included, separates words.
        while (pos < text.size() && static_cast<unsigned char>(text[pos]) <= ' ')
            ++pos;
        size_t end = pos;
        while (end < text.size() && static_cast<unsigned char>(text[end]) > ' ')
            ++end;
        // The whole word is lowered, so values also match in lower case: PARITY=E reads as
        // parity=e.
        const std::string word = text::toLowerAscii(text.substr(pos, end - pos));
        pos = end;
        const size_t eq = word.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = word.substr(0, eq);
        const std::string value = word.substr(eq + 1);
        int n = 0;
        if (key == "baud" && readInt(value, n) && n > 0) {
            baud = n;
        } else if (key == "data" && readInt(value, n) && n >= 5 && n <= 8) {
            // Reached only for 5 to 8; DATA=9 leaves dataBits as it was.
            dataBits = n;
        } else if (key == "parity" && value.size() == 1) {
            // A letter's position is its Parity value: e is at 2, which is Even.
            const std::string_view letters = "noems";
            const size_t i = letters.find(value[0]);
            if (i != std::string_view::npos) parity = static_cast<Parity>(i);
        } else if (key == "stop") {
            if (value == "1") stopBits = StopBits::One;
            // 1,5 is the form paramsString writes; 1.5 and 15 read the same.
            if (value == "1,5" || value == "1.5" || value == "15") stopBits = StopBits::OneAndHalf;
            if (value == "2") stopBits = StopBits::Two;
        } else if (key == "handshake") {
            // A value that matches none of these keeps the handshake.
            if (value == "nenhum" || value == "none") handShake_ = HandShake::None;
            if (value == "xon/xoff") handShake_ = HandShake::XonXoff;
            if (value == "rts/cts") handShake_ = HandShake::RtsCts;
            if (value == "dtr/dsr") handShake_ = HandShake::DtrDsr;
        } else if (key == "send_bytes_count" && readInt(value, n) && n >= 0) {
            sendBytesCount = n;
        } else if (key == "send_bytes_interval" && readInt(value, n) && n >= 0) {
            sendBytesInterval = n;
        }
    }
}

}  // namespace pdv::platform::escpos
