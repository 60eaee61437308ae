// The shop clock in tests: a fixed instant for the program and the sample back office, and the
// machine's time zone, so a test reads the same "today" at any hour on any machine.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "platform/format/shop_clock.h"

namespace pdv::test {

// A moment as a clock at that UTC offset reads it (the shop's default, -03:00, when not given).
inline QDateTime horaLoja(const QDate& dia, const QTime& hora, int fusoHoras = -3) {
    return QDateTime(dia, hora, Qt::OffsetFromUTC, fusoHoras * 3600);
}

// Holds the program's clock at one instant while it lives.
class RelogioFixo {
  public:
    explicit RelogioFixo(const QDateTime& instante) {
        platform::format::seams::clock.fill([instante] { return instante; });
    }
    ~RelogioFixo() { platform::format::seams::clock.clear(); }
    RelogioFixo(const RelogioFixo&) = delete;
    RelogioFixo& operator=(const RelogioFixo&) = delete;
};

// Sets the machine's time zone (TZ) while it lives: a "today" taken from the machine instead of
// the shop clock then shows in the test.
class FusoDaMaquina {
  public:
    explicit FusoDaMaquina(const char* tz) {
        if (const char* antes = std::getenv("TZ")) antes_ = antes;
        setenv("TZ", tz, 1);
        tzset();
    }
    ~FusoDaMaquina() {
        if (antes_)
            setenv("TZ", antes_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    FusoDaMaquina(const FusoDaMaquina&) = delete;
    FusoDaMaquina& operator=(const FusoDaMaquina&) = delete;

  private:
    std::optional<std::string> antes_;
};

}  // namespace pdv::test
