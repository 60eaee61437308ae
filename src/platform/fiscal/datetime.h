// Dates and times as the layout writes them (dhEmi, dhSaiEnt, dhCont, dVenc).
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace pdv::platform::fiscal {

// "AAAA-MM-DDThh:mm:ss-03:00": the moment as the clock reads in the given UTC offset ("-03:00",
// "+01:00", "-3" or "-03" also read). Throws std::invalid_argument for another offset text.
std::string layoutDateTime(std::chrono::sys_seconds moment, std::string_view offset);

// The minutes east of UTC of an offset text ("-03:00", "+01:00", "-3", "-03"). Throws
// std::invalid_argument for another text.
int offsetMinutes(std::string_view offset);

// "AAAA-MM-DD".
std::string layoutDate(std::chrono::sys_days day);

}  // namespace pdv::platform::fiscal
