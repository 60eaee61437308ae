// The settings of a serial printer port and their text form (kept in conf.ini as DeviceParams).
//
// Text form: blank-separated KEY=VALUE words, keys without regard to case, e.g.
//   "BAUD=9600 DATA=8 PARITY=N STOP=1 HANDSHAKE=NENHUM SEND_BYTES_COUNT=0 SEND_BYTES_INTERVAL=0"
// PARITY is N, O, E, M or S; STOP is 1, 1,5 or 2; HANDSHAKE is NENHUM, XON/XOFF, RTS/CTS or
// DTR/DSR. Unknown words and values that do not read are ignored (the setting keeps its value).
#pragma once

#include <string>
#include <string_view>

namespace pdv::platform::escpos {

enum class Parity { None = 0, Odd = 1, Even = 2, Mark = 3, Space = 4 };
enum class StopBits { One = 0, OneAndHalf = 1, Two = 2 };
enum class HandShake { None = 0, XonXoff = 1, RtsCts = 2, DtrDsr = 3 };

class SerialParams {
  public:
    int baud = 9600;
    int dataBits = 8;
    Parity parity = Parity::None;
    StopBits stopBits = StopBits::One;
    int sendBytesCount = 0;     // above 0: data is sent in pieces of this many bytes...
    int sendBytesInterval = 0;  // ...with this many milliseconds between them

    // Flow control. The two flags follow the handshake: hardware flow is RTS/CTS and software
    // flow is XON/XOFF. Setting a flag selects its handshake; clearing it returns the handshake
    // to none when it was the flag's own, and leaves it otherwise.
    HandShake handShake() const { return handShake_; }
    void setHandShake(HandShake h) { handShake_ = h; }
    bool hardFlow() const { return handShake_ == HandShake::RtsCts; }
    bool softFlow() const { return handShake_ == HandShake::XonXoff; }
    void setHardFlow(bool on);
    void setSoftFlow(bool on);

    std::string paramsString() const;
    void setParamsString(std::string_view text);

    friend bool operator==(const SerialParams&, const SerialParams&) = default;

  private:
    HandShake handShake_ = HandShake::None;
};

}  // namespace pdv::platform::escpos
