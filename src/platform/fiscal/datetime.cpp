#include "platform/fiscal/datetime.h"

#include <cstdio>
#include <stdexcept>

namespace pdv::platform::fiscal {

int offsetMinutes(std::string_view text) {
    const auto bad = [&] { return std::invalid_argument("fuso horário inválido: " + std::string(text)); };
    if (text.empty() || (text[0] != '+' && text[0] != '-')) throw bad();
    const int sign = text[0] == '-' ? -1 : 1;
    std::string_view rest = text.substr(1);
    int hours = 0;
    int minutes = 0;
    std::size_t i = 0;
    for (; i < rest.size() && i < 2 && rest[i] >= '0' && rest[i] <= '9'; ++i)
        hours = hours * 10 + (rest[i] - '0');
    if (i == 0) throw bad();
    if (i < rest.size()) {
        if (rest[i] != ':' || rest.size() != i + 3) throw bad();
        for (std::size_t k = i + 1; k < rest.size(); ++k) {
            if (rest[k] < '0' || rest[k] > '9') throw bad();
            minutes = minutes * 10 + (rest[k] - '0');
        }
    }
    if (hours > 14 || minutes > 59) throw bad();
    return sign * (hours * 60 + minutes);
}

std::string layoutDateTime(std::chrono::sys_seconds moment, std::string_view offset) {
    using namespace std::chrono;
    const int east = offsetMinutes(offset);
    const sys_seconds local = moment + minutes(east);
    const sys_days day = floor<days>(local);
    const year_month_day date(day);
    const hh_mm_ss<seconds> time(local - day);
    const int magnitude = east < 0 ? -east : east;
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d%c%02d:%02d",
                  static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                  static_cast<unsigned>(date.day()), static_cast<int>(time.hours().count()),
                  static_cast<int>(time.minutes().count()), static_cast<int>(time.seconds().count()),
                  east < 0 ? '-' : '+', magnitude / 60, magnitude % 60);
    return text;
}

std::string layoutDate(std::chrono::sys_days day) {
    const std::chrono::year_month_day date(day);
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
    return text;
}

}  // namespace pdv::platform::fiscal
