// The one reader of whole numbers typed by a person, stored as text or found in a file.
#pragma once

#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>
#include <system_error>

#include "platform/text/ascii.h"

namespace pdv::platform::text {

// A whole decimal number: blanks and control characters around it, an optional "+" or "-", then
// digits only. Anything else ("", "1.0", "12a", "+-1", "1 2", "0x1") and a number that does not
// fit in T give nullopt.
template <class T = std::int64_t>
std::optional<T> parseWhole(std::string_view text) {
    std::string_view s = trimBlanks(text);
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
        if (!s.empty() && s.front() == '-') return std::nullopt;
    }
    if (s.empty()) return std::nullopt;
    T v{};
    const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || ptr != s.data() + s.size()) return std::nullopt;
    return v;
}

}  // namespace pdv::platform::text
