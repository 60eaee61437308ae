// Small text chores on bytes, independent of any locale: ASCII case folding and trimming of
// blanks and control characters. UTF-8 bytes beyond ASCII are left as they are.
#pragma once

#include <string>
#include <string_view>

namespace pdv::platform::text {

inline char lowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

inline std::string toLowerAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = lowerAscii(c);
    return out;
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
