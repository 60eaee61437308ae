/*
 * Maps the workstation options between one flat JSON object and an INI file, driven by the
 * settings table. Every loop walks kOptions, the table entries that name a member, and each
 * option's kind decides how its value is read, defaulted and written. Loading and saving hold
 * confLock() for the whole pass over the file. The typed getters fall back to the option's default
 * whenever a member is missing or does not convert. The ini* helpers keep the file's strict
 * reading rules, and the member* helpers keep the looser conversions of values already in memory.
 */
#include "startup/session/configuracao.h"

#include "startup/base/rotinas.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "platform/ini/ini.h"
#include "platform/text/ascii.h"
#include "platform/text/numbers.h"

namespace pdv::startup {

namespace json = platform::json;

namespace {

using K = SettingKind;

// The options of the configuration object: the keys of the settings table that name a member, in
// the table's order.
constexpr auto kOptionCount =
    std::count_if(kSettings.begin(), kSettings.end(), [](const Setting& s) { return !s.member.empty(); });
// Built at compile time: the address of each member-naming setting is copied in table order, and n
// ends equal to kOptionCount, so every slot is filled.
constexpr auto kOptions = [] {
    std::array<const Setting*, kOptionCount> out{};
    std::size_t n = 0;
    for (const Setting& s : kSettings)
        if (!s.member.empty()) out[n++] = &s;
    return out;
}();

// out is written only on success, so a failed parse leaves the caller's value untouched.
bool wholeNumber(std::string_view s, int64_t& out) {
    const auto v = platform::text::parseWhole(s);
    if (v) out = *v;
    return v.has_value();
}

// The member as a whole number: integers as they are, other numbers truncated when they fit,
// booleans as 1 and 0, text when it holds a whole number.
bool memberInteger(const json::Value& v, int64_t& out) {
    switch (v.type()) {
        case json::Type::Integer:
            out = v.asInteger();
            return true;
        // Truncated toward zero, so 3.9 gives 3 and -3.9 gives -3. Non-finite values and
        // magnitudes from 9.2e18 up are refused, which keeps the cast inside int64_t's range.
        case json::Type::Number: {
            const double d = v.asNumber();
            if (!std::isfinite(d) || std::fabs(d) >= 9.2e18) return false;
            out = static_cast<int64_t>(d);
            return true;
        }
        case json::Type::Boolean:
            out = v.asBoolean() ? 1 : 0;
            return true;
        case json::Type::String:
            return wholeNumber(v.stringRef(), out);
        default:
            return false;
    }
}

bool memberBoolean(const json::Value& v, bool& out) {
    switch (v.type()) {
        case json::Type::Boolean:
            out = v.asBoolean();
            return true;
        // Any nonzero number is true; 0 and 0.0 are false.
        case json::Type::Integer:
        case json::Type::Number:
            out = v.asNumber() != 0;
            return true;
        // Blanks are trimmed first, and an all-blank text does not read, so the caller's default
        // applies. Otherwise the text is true only when it starts with '1' or is "true" in any
        // case: "10" is true, "yes" is false.
        case json::Type::String: {
            const std::string_view s = platform::text::trimBlanks(v.stringRef());
            if (s.empty()) return false;
            out = s.front() == '1' || json::equalsIgnoreCase(s, "true");
            return true;
        }
        default:
            return false;
    }
}

// A whole number of the file kept to its option's range; the default when the text is not one
// or does not fit in 32 bits.
int64_t iniInteger(std::string_view raw, const Setting& o) {
    int64_t v = 0;
    // The 32-bit test comes before the clamp. Against a range of 0..100, "5000000000" gives the
    // default rather than 100, while "500" gives 100 and "abc" gives the default.
    if (!wholeNumber(raw, v) || v < std::numeric_limits<int32_t>::min() ||
        v > std::numeric_limits<int32_t>::max())
        return o.integerDefault;
    return std::clamp(v, o.minimum, o.maximum);
}

// CR and LF are removed so the text stays on its key's line: "a\r\nb" is written as "ab".
std::string withoutLineBreaks(std::string s) {
    std::erase_if(s, [](char c) { return c == '\r' || c == '\n'; });
    return s;
}

}  // namespace

// A linear search whose first case-insensitive match wins; a name that is not in the table gives
// nullptr.
const Setting* findConfigOption(std::string_view member) {
    for (const Setting* o : kOptions) {
        if (json::equalsIgnoreCase(o->member, member)) return o;
    }
    return nullptr;
}

// Only the first character counts: "1" and "1abc" are true, while "true" and "0" are false.
bool iniBoolean(std::string_view value, bool defaultValue) {
    if (value.empty()) return defaultValue;
    return value.front() == '1';
}

// Text options start empty, whatever the table holds; integers and booleans take the table's
// defaults.
void setConfigDefaults(json::Object& config) {
    for (const Setting* option : kOptions) {
        const Setting& o = *option;
        switch (o.kind) {
            case K::Text:
            case K::TextAsInteger:
                config.set(o.member, std::string());
                break;
            case K::Integer:
                config.set(o.member, o.integerDefault);
                break;
            case K::Boolean:
                config.set(o.member, o.booleanDefault);
                break;
        }
    }
}

// Every option is set, so after a load Config holds all of them. TextAsInteger options stay as
// their raw text in memory and become integers only when saved.
void loadConfig(const std::filesystem::path& path, json::Object& config) {
    std::lock_guard lock(confLock());
    platform::ini::IniFile ini(path);
    for (const Setting* option : kOptions) {
        const Setting& o = *option;
        // Both a missing key and an empty value give "", which iniInteger and iniBoolean turn into
        // the option's default.
        const std::string raw = ini.readString(o.section, o.key, "");
        switch (o.kind) {
            case K::Text:
            case K::TextAsInteger:
                config.set(o.member, raw);
                break;
            case K::Integer:
                config.set(o.member, iniInteger(raw, o));
                break;
            case K::Boolean:
                config.set(o.member, iniBoolean(raw, o.booleanDefault));
                break;
        }
    }
}

void saveConfig(const std::filesystem::path& path, const json::Object& config) {
    std::lock_guard lock(confLock());
    platform::ini::IniFile ini(path);
    for (const Setting* option : kOptions) {
        const Setting& o = *option;
        switch (o.kind) {
            case K::Text:
                ini.writeString(o.section, o.key, withoutLineBreaks(configText(config, o.member)));
                break;
            // TextAsInteger goes through configInteger, so the text "12" is written as 12, and a
            // text that is not a whole number is written as the option's default.
            case K::TextAsInteger:
            case K::Integer:
                ini.writeInteger(o.section, o.key, configInteger(config, o.member));
                break;
            case K::Boolean:
                ini.writeBool(o.section, o.key, configBoolean(config, o.member));
                break;
        }
    }
    // The file is written once, after every key has been set.
    ini.save();
}

// A member that names no option falls back to 0.
int64_t configInteger(const json::Object& config, std::string_view member) {
    const Setting* o = findConfigOption(member);
    const int64_t fallback = o ? o->integerDefault : 0;
    const json::Value* v = config.find(member);
    int64_t out = 0;
    if (v && memberInteger(*v, out)) return out;
    return fallback;
}

bool configBoolean(const json::Object& config, std::string_view member) {
    const Setting* o = findConfigOption(member);
    const bool fallback = o ? o->booleanDefault : false;
    const json::Value* v = config.find(member);
    bool out = false;
    if (v && memberBoolean(*v, out)) return out;
    return fallback;
}

std::string configText(const json::Object& config, std::string_view member) {
    const json::Value* v = config.find(member);
    // Objects and arrays give empty text; other scalars such as numbers and booleans give their
    // asString form.
    if (!v || v->isNull()) return {};
    if (v->isString()) return v->stringRef();
    if (v->isObject() || v->isArray()) return {};
    return v->asString();
}

}  // namespace pdv::startup
