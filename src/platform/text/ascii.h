// Small text chores on bytes, independent of any locale: ASCII case folding and trimming of
// blanks and control characters. UTF-8 bytes beyond ASCII are left as they are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace pdv::platform::text {

// Whether the n bytes at a and b are the same, compared a word at a time in place.
inline bool sameBytes(const char* a, const char* b, std::size_t n) noexcept {
    for (; n >= 8; a += 8, b += 8, n -= 8) {
        uint64_t x, y;
        std::memcpy(&x, a, 8);
        std::memcpy(&y, b, 8);
        if (x != y) return false;
    }
    if (n >= 4) {
        // The first four bytes and the last four, which may overlap.
        uint32_t x1, y1, x2, y2;
        std::memcpy(&x1, a, 4);
        std::memcpy(&y1, b, 4);
        std::memcpy(&x2, a + n - 4, 4);
        std::memcpy(&y2, b + n - 4, 4);
        return x1 == y1 && x2 == y2;
    }
    for (; n > 0; ++a, ++b, --n)
        if (*a != *b) return false;
    return true;
}

// Whether a and b hold the same bytes (sameBytes when their lengths agree).
inline bool sameText(std::string_view a, std::string_view b) noexcept {
    return a.size() == b.size() && sameBytes(a.data(), b.data(), a.size());
}

inline char lowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

inline std::string toLowerAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = lowerAscii(c);
    return out;
}

// Whether a and b are the same text but for ASCII case (SQL and JSON names compare so).
inline bool equalsIgnoreCase(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size()) return false;
    const std::size_t n = a.size();
    std::size_t i = 0;
    // Eight bytes at a time while they are the very same bytes, as names written alike are; from
    // the first word that differs on, byte by byte.
    for (; i + 8 <= n; i += 8) {
        uint64_t x, y;
        std::memcpy(&x, a.data() + i, 8);
        std::memcpy(&y, b.data() + i, 8);
        if (x != y) break;
    }
    for (; i < n; ++i) {
        if (a[i] != b[i] && lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    }
    return true;
}

// Whether part occurs in s, ASCII case ignored; part is given in lower case.
inline bool containsIgnoreCase(std::string_view s, std::string_view part) noexcept {
    for (std::size_t i = 0; i + part.size() <= s.size(); ++i) {
        std::size_t k = 0;
        while (k < part.size() && lowerAscii(s[i + k]) == part[k])
            ++k;
        if (k == part.size()) return true;
    }
    return false;
}

// Without leading and trailing blanks and control characters (bytes up to the space).
inline std::string_view trimBlanks(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ')
        s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ')
        s.remove_suffix(1);
    return s;
}

// An SQL identifier in double quotes. Only for names already checked to be plain identifiers.
inline std::string quoteIdentifier(std::string_view name) {
    return "\"" + std::string(name) + "\"";
}

}  // namespace pdv::platform::text
