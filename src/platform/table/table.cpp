/*
 * Keeps an in-memory table of named, typed fields and rows of cells, with a cursor (current record
 * plus bof/eof flags) that field() and the append, insert, delete and post edits work on. Each
 * cell holds null or its field's storage form: text for String, Date and DateTime, int64 for
 * Integer and Currency, double for Float, bool for Boolean. The store* and read* helpers convert
 * whatever type a caller writes or reads to or from that form, and throw std::invalid_argument
 * when a value does not fit. FieldRef writes go through cellWritten, which marks rows pending
 * under an active sort so post() or sortAll() can put them back in order. Structural and cell
 * changes reach registered TableObserver callbacks in begin/end pairs, and loadJson and toJson
 * move rows to and from JSON arrays of objects.
 */
#include "platform/table/table.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <system_error>

#include "platform/text/ascii.h"

namespace pdv::platform::table {

using detail::Cell;
using detail::Row;

namespace {

using text::lowerAscii;
using text::trimBlanks;

// Wraps a name or value in double quotes for the error messages below, so blanks at its edges stay
// visible.
std::string quoted(std::string_view s) {
    return "\"" + std::string(s) + "\"";
}

[[noreturn]] void notANumber(const Field& f, std::string_view text) {
    throw std::invalid_argument(quoted(text) + " não é um valor numérico válido para o campo " +
                                quoted(f.name));
}

[[noreturn]] void outOfRange(const Field& f) {
    throw std::invalid_argument("valor fora do intervalo do campo " + quoted(f.name));
}

[[noreturn]] void dateNotNumber(const Field& f) {
    throw std::invalid_argument("o campo de data " + quoted(f.name) + " não é lido nem gravado como número");
}

// ---- numbers

int64_t toInt64(const Field& f, double x) {
    // NaN and infinities have no integer, so they are rejected before rounding instead of reaching
    // the cast.
    if (!std::isfinite(x)) outOfRange(f);
    double r = format::inteiroMaisProximo(x, format::Metades::Par);
    // The bounds are -2^63 and 2^63 as doubles; anything at or above 2^63 would overflow int64,
    // while -2^63 itself is allowed because it is representable.
    if (r >= 9223372036854775808.0 || r < -9223372036854775808.0) outOfRange(f);
    return static_cast<int64_t>(r);
}

// Money from a double: the one checked conversion, halves to even as every number of the table.
int64_t doubleToCurrency(const Field& f, double x) {
    // An empty optional means the amount does not fit the fixed-point range; it is reported as out
    // of range instead of being clamped.
    const std::optional<format::Centesimos4> fixo = format::paraFixoSeCouber(x, format::Metades::Par);
    if (!fixo) outOfRange(f);
    return *fixo;
}

int64_t integerToCurrency(const Field& f, int64_t v) {
    int64_t out = 0;
    // Scales a whole number up to the fixed-point currency form; a product that overflows int64
    // throws instead of wrapping.
    if (__builtin_mul_overflow(v, format::kEscalaMoeda, &out)) outOfRange(f);
    return out;
}

// Currency to a whole number, half to even.
int64_t currencyToInteger(int64_t v) {
    // C++ division truncates toward zero and the remainder takes the sign of v, so the magnitude
    // of r is compared with half and the sign is applied afterwards. Example: v = 3*kEscalaMoeda +
    // kEscalaMoeda/2 gives q 3 and ar equal to half; q is odd, so the result is 4. For v =
    // -(2*kEscalaMoeda + kEscalaMoeda/2), q is -2 and even, so it stays -2.
    int64_t q = v / format::kEscalaMoeda;
    int64_t r = v % format::kEscalaMoeda;
    int64_t sign = v < 0 ? -1 : 1;
    int64_t half = format::kEscalaMoeda / 2;
    int64_t ar = r < 0 ? -r : r;
    if (ar > half || (ar == half && (q % 2) != 0)) q += sign;
    return q;
}

double currencyToDouble(int64_t v) {
    return format::deFixo(v);
}

std::string integerText(int64_t v) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

std::string floatText(double d) {
    // Zero, including -0.0 which compares equal, is written as "0" so a negative zero never shows
    // as "-0".
    if (d == 0) return "0";
    char buf[64];
    // Fifteen significant digits in general format; to_chars switches to exponent notation for
    // very large or very small magnitudes.
    auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::general, 15);
    return std::string(buf, r.ptr);
}

std::string currencyText(int64_t v) {
    // The magnitude is taken in unsigned arithmetic so that INT64_MIN, whose negation does not fit
    // int64, still converts.
    uint64_t mag = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
    uint64_t whole = mag / format::kEscalaMoeda;
    uint64_t frac = mag % format::kEscalaMoeda;
    char buf[32];
    char* p = buf;
    if (v < 0) *p++ = '-';
    p = std::to_chars(p, buf + sizeof buf, whole).ptr;
    if (frac != 0) {
        *p++ = '.';
        // Fraction digits are emitted from the highest place down and the loop stops as soon as
        // the remaining fraction is zero, so trailing zeros are never written and an exact whole
        // amount has no decimal point at all.
        for (uint64_t div = format::kEscalaMoeda / 10; div > 0 && frac != 0; div /= 10) {
            *p++ = static_cast<char>('0' + frac / div);
            frac %= div;
        }
    }
    return std::string(buf, p);
}

struct ParsedNumber {
    // Blank means the text was empty after trimming; Whole keeps exact int64 values, and Real is
    // used only when the text is not an int64, so large integers do not pass through a double.
    enum Kind { Blank, Whole, Real } kind = Blank;
    int64_t whole = 0;
    double real = 0;
};

// Text to a number: blanks around allowed, optional sign, "." as decimal separator, exponent
// allowed. False when the text holds something else.
bool parseNumber(std::string_view text, ParsedNumber& out) {
    std::string_view t = trimBlanks(text);
    out = ParsedNumber{};
    // Empty or all-blank text is a valid null, not an error; callers decide what a blank means.
    if (t.empty()) return true;
    std::string_view digits = t;
    // std::from_chars rejects a leading '+', so one is stripped by hand; a second sign after it is
    // refused, otherwise "+-5" would parse as -5.
    if (digits.front() == '+') {
        digits.remove_prefix(1);
        if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) return false;
    }
    if (digits.empty()) return false;
    const char* end = digits.data() + digits.size();
    int64_t i = 0;
    // The integer attempt must consume the whole text. "1.5" or "1e3" stop early, and a value
    // beyond int64 sets an error code; each of these falls through to the double parse, so "1e3"
    // becomes a Real 1000.
    auto ri = std::from_chars(digits.data(), end, i);
    if (ri.ec == std::errc() && ri.ptr == end) {
        out.kind = ParsedNumber::Whole;
        out.whole = i;
        return true;
    }
    double d = 0;
    auto rd = std::from_chars(digits.data(), end, d, std::chars_format::general);
    // from_chars in general format also accepts "inf" and "nan" spellings, and isfinite rejects
    // them here so no non-finite value reaches a cell.
    if (rd.ec != std::errc() || rd.ptr != end || !std::isfinite(d)) return false;
    out.kind = ParsedNumber::Real;
    out.real = d;
    return true;
}

// Text to a boolean: 1 true, 0 false, -1 not a boolean, 2 blank.
int parseBoolean(std::string_view text) {
    std::string_view t = trimBlanks(text);
    // Blank is its own code so storeText can clear the cell, while readBoolean treats it as false.
    if (t.empty()) return 2;
    if (json::equalsIgnoreCase(t, "true") || t == "1") return 1;
    if (json::equalsIgnoreCase(t, "false") || t == "0") return 0;
    return -1;
}

// ---- dates

struct DateTimeParts {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millis = 0;
};

// Forward-only cursor over the date text. Each take or digits call consumes characters only when
// they match, and parseDateTime returns at the first mismatch.
class DateReader {
  public:
    explicit DateReader(std::string_view s) : s_(s) {}
    bool atEnd() const { return pos_ >= s_.size(); }
    // Returns '\0' past the end so every comparison simply fails there instead of reading out of
    // bounds.
    char peek() const { return atEnd() ? '\0' : s_[pos_]; }
    bool take(char c) {
        if (peek() != c) return false;
        ++pos_;
        return true;
    }
    bool peekDigit() const { return peek() >= '0' && peek() <= '9'; }
    // Exactly n digits.
    bool digits(int n, int& value) {
        // On a non-digit the characters already read stay consumed; callers return false right
        // away, so the partial position is never reused.
        value = 0;
        for (int i = 0; i < n; ++i) {
            char c = peek();
            if (c < '0' || c > '9') return false;
            value = value * 10 + (c - '0');
            ++pos_;
        }
        return true;
    }

  private:
    std::string_view s_;
    std::size_t pos_ = 0;
};

int daysInMonth(int year, int month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Gregorian leap rule: divisible by 4 but not by 100, or divisible by 400. Examples: 2024 and
    // 2000 have a 29-day February, 1900 does not.
    if (month == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0)) return 29;
    return days[month - 1];
}

// Accepts "yyyy-mm-dd" or "dd/mm/yyyy", optionally followed by a time "hh:nn[:ss[.zzz...]]"
// (after "T" or a blank) and, for the ISO form, a zone ("Z", "+hh:mm", "-hhmm") that is dropped:
// the clock time is kept as written.
bool parseDateTime(std::string_view text, DateTimeParts& p) {
    DateReader r(text);
    // The form is chosen by a '-' at index 4, as in "2024-05-31"; anything else is read as
    // "dd/mm/yyyy".
    bool iso = text.size() >= 5 && text[4] == '-';
    if (iso) {
        if (!r.digits(4, p.year) || !r.take('-') || !r.digits(2, p.month) || !r.take('-') ||
            !r.digits(2, p.day))
            return false;
    } else {
        if (!r.digits(2, p.day) || !r.take('/') || !r.digits(2, p.month) || !r.take('/') ||
            !r.digits(4, p.year))
            return false;
    }
    // The month range is tested first, and || short-circuits, so daysInMonth never indexes its
    // table with a month outside 1..12; "31/04/2024" and "2023-02-29" fail here.
    if (p.month < 1 || p.month > 12 || p.day < 1 || p.day > daysInMonth(p.year, p.month)) return false;
    if (r.atEnd()) return true;
    // 'T' is accepted only in the ISO form, while a blank works for both forms.
    if (!(iso && r.take('T')) && !r.take(' ')) return false;
    if (!r.digits(2, p.hour) || !r.take(':') || !r.digits(2, p.minute)) return false;
    if (r.take(':')) {
        if (!r.digits(2, p.second)) return false;
        if (r.take('.')) {
            // Each fraction digit lands at the next smaller place of the milliseconds: ".5" gives
            // 500, ".05" gives 50, ".123456" gives 123.
            int scale = 100;
            int digitCount = 0;
            while (r.peekDigit()) {
                int d = 0;
                r.digits(1, d);
                p.millis += d * scale;  // digits past the third are dropped (scale reaches 0)
                scale /= 10;
                ++digitCount;
            }
            if (digitCount == 0) return false;
        }
    }
    // Ranges are checked after all time parts are read, so "24:00" and "12:60" are rejected even
    // though they have the right shape.
    if (p.hour > 23 || p.minute > 59 || p.second > 59) return false;
    if (iso) {
        // A 'Z' zone needs nothing more; the offset forms are parsed only to check their shape,
        // and their values never change the stored time.
        if (r.take('Z')) {
        } else if (r.peek() == '+' || r.peek() == '-') {
            r.take(r.peek());
            int zh = 0, zm = 0;
            if (!r.digits(2, zh)) return false;
            // The colon in the offset is optional and the minutes may be omitted entirely, so
            // "+03", "+03:00" and "+0300" are all accepted.
            r.take(':');
            if (!r.atEnd() && !r.digits(2, zm)) return false;
            if (zh > 23 || zm > 59) return false;
        }
    }
    // Anything left after the recognised parts, such as a zone on the "dd/mm/yyyy" form, makes the
    // whole text invalid.
    return r.atEnd();
}

void put2(std::string& out, int v) {
    out += static_cast<char>('0' + v / 10);
    out += static_cast<char>('0' + v % 10);
}

std::string isoDate(const DateTimeParts& p) {
    std::string out;
    out.reserve(23);
    // The year always has four digits here, because parseDateTime reads exactly four, so it is
    // written as two two-digit halves.
    put2(out, p.year / 100);
    put2(out, p.year % 100);
    out += '-';
    put2(out, p.month);
    out += '-';
    put2(out, p.day);
    return out;
}

std::string isoDateTime(const DateTimeParts& p) {
    std::string out = isoDate(p);
    out += ' ';
    put2(out, p.hour);
    out += ':';
    put2(out, p.minute);
    out += ':';
    put2(out, p.second);
    out += '.';
    // Milliseconds are always three digits, so stored datetimes have the fixed 23-character form
    // "yyyy-mm-dd hh:nn:ss.zzz" whose text order is also time order.
    out += static_cast<char>('0' + p.millis / 100);
    put2(out, p.millis % 100);
    return out;
}

// ---- storing into a cell; the cell changes only when the value converts

void storeText(const Field& f, Cell& c, std::string_view text) {
    switch (f.type) {
        case FieldType::String:
            // String fields keep the text exactly as given, blanks included; only the other types
            // trim.
            c = std::string(text);
            return;
        case FieldType::Date:
        case FieldType::DateTime: {
            std::string_view t = trimBlanks(text);
            if (t.empty()) {
                c = std::monostate{};
                return;
            }
            DateTimeParts p;
            if (!parseDateTime(t, p)) {
                throw std::invalid_argument(quoted(text) + " não é uma data válida para o campo " +
                                            quoted(f.name));
            }
            // Dates are normalised to ISO text whatever form was typed. A Date field keeps only
            // the day, so "31/05/2024 10:00" is stored as "2024-05-31".
            c = f.type == FieldType::Date ? isoDate(p) : isoDateTime(p);
            return;
        }
        case FieldType::Boolean: {
            int b = parseBoolean(text);
            if (b < 0) {
                throw std::invalid_argument(quoted(text) + " não é um valor lógico válido para o campo " +
                                            quoted(f.name));
            }
            if (b == 2) {
                c = std::monostate{};
            } else {
                c = b == 1;
            }
            return;
        }
        case FieldType::Integer:
        case FieldType::Float:
        case FieldType::Currency:
            break;
    }
    ParsedNumber n;
    // A parse failure throws before any assignment, which leaves the cell as it was.
    if (!parseNumber(text, n)) notANumber(f, text);
    if (n.kind == ParsedNumber::Blank) {
        c = std::monostate{};
        return;
    }
    bool whole = n.kind == ParsedNumber::Whole;
    switch (f.type) {
        case FieldType::Integer:
            // Real text rounds with halves to even through toInt64: "2.5" stores 2, "3.5" stores
            // 4. Text beyond int64, such as twenty nines, fails the whole parse, becomes a Real
            // and is then rejected as out of range.
            c = whole ? n.whole : toInt64(f, n.real);
            return;
        case FieldType::Float:
            c = whole ? static_cast<double>(n.whole) : n.real;
            return;
        default:
            // Default covers only Currency; String, Date, DateTime and Boolean returned in the
            // first switch.
            c = whole ? integerToCurrency(f, n.whole) : doubleToCurrency(f, n.real);
            return;
    }
}

void storeInteger(const Field& f, Cell& c, int64_t v) {
    switch (f.type) {
        case FieldType::String:
            c = integerText(v);
            return;
        case FieldType::Integer:
            c = v;
            return;
        case FieldType::Float:
            c = static_cast<double>(v);
            return;
        case FieldType::Currency:
            c = integerToCurrency(f, v);
            return;
        case FieldType::Boolean:
            // Any nonzero number stores true; only zero stores false.
            c = v != 0;
            return;
        case FieldType::Date:
        case FieldType::DateTime:
            dateNotNumber(f);
    }
}

void storeFloat(const Field& f, Cell& c, double v) {
    // Non-finite input is refused up front, before the switch, so even a String field never
    // receives "inf" or "nan" text.
    if (!std::isfinite(v)) outOfRange(f);
    switch (f.type) {
        case FieldType::String:
            c = floatText(v);
            return;
        case FieldType::Integer:
            c = toInt64(f, v);
            return;
        case FieldType::Float:
            c = v;
            return;
        case FieldType::Currency:
            c = doubleToCurrency(f, v);
            return;
        case FieldType::Boolean:
            c = v != 0;
            return;
        case FieldType::Date:
        case FieldType::DateTime:
            dateNotNumber(f);
    }
}

void storeCurrency(const Field& f, Cell& c, int64_t v) {
    switch (f.type) {
        case FieldType::String:
            c = currencyText(v);
            return;
        case FieldType::Integer:
            c = currencyToInteger(v);
            return;
        case FieldType::Float:
            c = currencyToDouble(v);
            return;
        case FieldType::Currency:
            c = v;
            return;
        case FieldType::Boolean:
            c = v != 0;
            return;
        case FieldType::Date:
        case FieldType::DateTime:
            dateNotNumber(f);
    }
}

void storeBoolean(const Field& f, Cell& c, bool v) {
    switch (f.type) {
        case FieldType::String:
            c = std::string(v ? "true" : "false");
            return;
        case FieldType::Integer:
            c = int64_t{v ? 1 : 0};
            return;
        case FieldType::Float:
            c = v ? 1.0 : 0.0;
            return;
        case FieldType::Currency:
            // True becomes one whole currency unit in fixed form, matching what integerToCurrency
            // gives for 1.
            c = v ? format::kEscalaMoeda : int64_t{0};
            return;
        case FieldType::Boolean:
            c = v;
            return;
        case FieldType::Date:
        case FieldType::DateTime:
            throw std::invalid_argument("o campo de data " + quoted(f.name) + " não aceita um valor lógico");
    }
}

void storeJson(const Field& f, Cell& c, const json::Value& v) {
    switch (v.type()) {
        // JSON null clears a cell of any field type, Date fields included.
        case json::Type::Null:
            c = std::monostate{};
            return;
        case json::Type::Boolean:
            storeBoolean(f, c, v.asBoolean());
            return;
        case json::Type::Integer:
            storeInteger(f, c, v.asInteger());
            return;
        case json::Type::Number:
            if (f.type == FieldType::String) {
                c = v.asString();  // the number as the document writes it
            } else {
                storeFloat(f, c, v.asNumber());
            }
            return;
        case json::Type::String:
            storeText(f, c, v.stringRef());
            return;
        case json::Type::Object:
        case json::Type::Array:
            // Only a String field can hold a nested object or array, and it stores the value
            // re-serialised as JSON text.
            if (f.type != FieldType::String) {
                throw std::invalid_argument("um objeto ou lista JSON não pode ser gravado no campo " +
                                            quoted(f.name));
            }
            c = v.toJson();
            return;
    }
}

// ---- reading a cell (a cell always holds the storage type of its field)

std::string readString(const Field& f, const Cell* c) {
    // A missing cell (no current record) and a null cell both read as empty text, so callers
    // cannot tell them apart from an empty String.
    if (!c || std::holds_alternative<std::monostate>(*c)) return {};
    switch (f.type) {
        case FieldType::String:
        case FieldType::Date:
        case FieldType::DateTime:
            return std::get<std::string>(*c);
        case FieldType::Integer:
            return integerText(std::get<int64_t>(*c));
        case FieldType::Float:
            return floatText(std::get<double>(*c));
        case FieldType::Currency:
            return currencyText(std::get<int64_t>(*c));
        case FieldType::Boolean:
            return std::get<bool>(*c) ? "true" : "false";
    }
    return {};
}

// Text of a String field read as a number; blank text reads as 0.
ParsedNumber textAsNumber(const Field& f, const Cell& c) {
    const std::string& text = std::get<std::string>(c);
    ParsedNumber n;
    if (!parseNumber(text, n)) notANumber(f, text);
    return n;
}

int64_t readInteger(const Field& f, const Cell* c) {
    // A null or missing cell reads as 0 in every numeric reader.
    if (!c || std::holds_alternative<std::monostate>(*c)) return 0;
    switch (f.type) {
        case FieldType::Integer:
            return std::get<int64_t>(*c);
        case FieldType::Float:
            return toInt64(f, std::get<double>(*c));
        case FieldType::Currency:
            return currencyToInteger(std::get<int64_t>(*c));
        case FieldType::Boolean:
            return std::get<bool>(*c) ? 1 : 0;
        case FieldType::String: {
            ParsedNumber n = textAsNumber(f, *c);
            if (n.kind == ParsedNumber::Whole) return n.whole;
            // Fractional text rounds halves to even through toInt64, so a String "2.5" reads as 2.
            return n.kind == ParsedNumber::Real ? toInt64(f, n.real) : 0;
        }
        case FieldType::Date:
        case FieldType::DateTime:
            dateNotNumber(f);
    }
    return 0;
}

double readFloat(const Field& f, const Cell* c) {
    if (!c || std::holds_alternative<std::monostate>(*c)) return 0;
    switch (f.type) {
        case FieldType::Integer:
            return static_cast<double>(std::get<int64_t>(*c));
        case FieldType::Float:
            return std::get<double>(*c);
        case FieldType::Currency:
            return currencyToDouble(std::get<int64_t>(*c));
        case FieldType::Boolean:
            return std::get<bool>(*c) ? 1 : 0;
        case FieldType::String: {
            ParsedNumber n = textAsNumber(f, *c);
            if (n.kind == ParsedNumber::Whole) return static_cast<double>(n.whole);
            return n.kind == ParsedNumber::Real ? n.real : 0;
        }
        case FieldType::Date:
        case FieldType::DateTime:
            dateNotNumber(f);
    }
    return 0;
}

int64_t readCurrency(const Field& f, const Cell* c) {
    if (!c || std::holds_alternative<std::monostate>(*c)) return 0;
    switch (f.type) {
        case FieldType::Integer:
            return integerToCurrency(f, std::get<int64_t>(*c));
        case FieldType::Float:
            return doubleToCurrency(f, std::get<double>(*c));
        case FieldType::Currency:
            return std::get<int64_t>(*c);
        case FieldType::Boolean:
            return std::get<bool>(*c) ? format::kEscalaMoeda : 0;
        case FieldType::String: {
            ParsedNumber n = textAsNumber(f, *c);
            if (n.kind == ParsedNumber::Whole) return integerToCurrency(f, n.whole);
            return n.kind == ParsedNumber::Real ? doubleToCurrency(f, n.real) : 0;
        }
        case FieldType::Date:
        case FieldType::DateTime:
            dateNotNumber(f);
    }
    return 0;
}

bool readBoolean(const Field& f, const Cell* c) {
    if (!c || std::holds_alternative<std::monostate>(*c)) return false;
    switch (f.type) {
        case FieldType::Integer:
        case FieldType::Currency:
            return std::get<int64_t>(*c) != 0;
        case FieldType::Float:
            return std::get<double>(*c) != 0;
        case FieldType::Boolean:
            return std::get<bool>(*c);
        case FieldType::String: {
            const std::string& text = std::get<std::string>(*c);
            // Text that is not a boolean throws, while blank text gets code 2, which fails the b
            // == 1 test and reads as false.
            int b = parseBoolean(text);
            if (b < 0) {
                throw std::invalid_argument(quoted(text) + " não é um valor lógico válido para o campo " +
                                            quoted(f.name));
            }
            return b == 1;
        }
        case FieldType::Date:
        case FieldType::DateTime:
            throw std::invalid_argument("o campo de data " + quoted(f.name) +
                                        " não é lido como valor lógico");
    }
    return false;
}

json::Value readJson(const Field& f, const Cell* c) {
    if (!c || std::holds_alternative<std::monostate>(*c)) return json::Value();
    switch (f.type) {
        case FieldType::String:
        case FieldType::Date:
        case FieldType::DateTime:
            return json::Value(std::get<std::string>(*c));
        case FieldType::Integer:
            return json::Value(static_cast<long long>(std::get<int64_t>(*c)));
        case FieldType::Float:
            return json::Value(std::get<double>(*c));
        case FieldType::Currency:
            // Currency is exported as a JSON double, so the exact fixed-point value passes through
            // floating point on the way out.
            return json::Value(currencyToDouble(std::get<int64_t>(*c)));
        case FieldType::Boolean:
            return json::Value(std::get<bool>(*c));
    }
    return json::Value();
}

// ---- sorting

int compareIgnoreCase(const std::string& a, const std::string& b) {
    std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        // Only ASCII letters are folded, and bytes are compared as unsigned so text above 127
        // orders after ASCII.
        auto ca = static_cast<unsigned char>(lowerAscii(a[i]));
        auto cb = static_cast<unsigned char>(lowerAscii(b[i]));
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    // With an equal prefix the shorter string sorts first: "ab" comes before "abc".
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

template <typename T>
int compareValues(const T& a, const T& b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

int compareCells(FieldType type, const Cell& a, const Cell& b) {
    bool an = std::holds_alternative<std::monostate>(a);
    bool bn = std::holds_alternative<std::monostate>(b);
    // Null sorts before every value, and two nulls are equal so the row ordinal decides between
    // them.
    if (an || bn) return an == bn ? 0 : (an ? -1 : 1);
    switch (type) {
        case FieldType::String:
        case FieldType::Date:
        case FieldType::DateTime:
            return compareIgnoreCase(std::get<std::string>(a), std::get<std::string>(b));
        case FieldType::Integer:
        case FieldType::Currency:
            return compareValues(std::get<int64_t>(a), std::get<int64_t>(b));
        case FieldType::Float:
            return compareValues(std::get<double>(a), std::get<double>(b));
        case FieldType::Boolean:
            return compareValues(std::get<bool>(a), std::get<bool>(b));
    }
    return 0;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// FieldValue / FieldRef

const Field& FieldValue::def() const {
    // The column index is not checked here; Table::field and Table::cell check it when they build
    // the value.
    return table_->fields_[static_cast<std::size_t>(column_)];
}

const Cell* FieldValue::cell() const {
    // A negative row means no current record; the read helpers then return their empty or zero
    // value.
    if (row_ < 0) return nullptr;
    return &table_->rows_[static_cast<std::size_t>(row_)]->cells[static_cast<std::size_t>(column_)];
}

bool FieldValue::isNull() const {
    const Cell* c = cell();
    return !c || std::holds_alternative<std::monostate>(*c);
}

std::string FieldValue::asString() const {
    return readString(def(), cell());
}
int64_t FieldValue::asInteger() const {
    return readInteger(def(), cell());
}
double FieldValue::asFloat() const {
    return readFloat(def(), cell());
}
int64_t FieldValue::asCurrency() const {
    return readCurrency(def(), cell());
}
bool FieldValue::asBoolean() const {
    return readBoolean(def(), cell());
}
json::Value FieldValue::toJson() const {
    return readJson(def(), cell());
}

Cell& FieldRef::target() const {
    if (row_ < 0) {
        // Writing needs a row, so a FieldRef taken while the table has no current record throws
        // instead of doing nothing.
        throw std::logic_error("não há registro atual para gravar o campo " + quoted(def().name));
    }
    return mutableTable()->rows_[static_cast<std::size_t>(row_)]->cells[static_cast<std::size_t>(column_)];
}

void FieldRef::changed() const {
    mutableTable()->cellWritten(row_, column_);
}

void FieldRef::setString(std::string_view text) {
    // def() and target() run first and the store helpers can throw, so a rejected value leaves the
    // cell unchanged and sends no notification.
    storeText(def(), target(), text);
    changed();
}

void FieldRef::setInteger(int64_t value) {
    storeInteger(def(), target(), value);
    changed();
}

void FieldRef::setFloat(double value) {
    storeFloat(def(), target(), value);
    changed();
}

void FieldRef::setCurrency(int64_t value) {
    storeCurrency(def(), target(), value);
    changed();
}

void FieldRef::setBoolean(bool value) {
    storeBoolean(def(), target(), value);
    changed();
}

void FieldRef::setNull() {
    // Null is accepted for every field type, with no conversion check.
    target() = std::monostate{};
    changed();
}

void FieldRef::setJson(const json::Value& value) {
    storeJson(def(), target(), value);
    changed();
}

// ---------------------------------------------------------------------------------------------
// Table

std::size_t Table::CaseInsensitiveHash::operator()(std::string_view s) const noexcept {
    // FNV-1a over 64 bits on ASCII-lowered bytes, so names that differ only in ASCII case get the
    // same hash, as a case-insensitive field lookup needs.
    std::size_t h = 1469598103934665603ull;
    for (char c : s) {
        h ^= static_cast<unsigned char>(lowerAscii(c));
        h *= 1099511628211ull;
    }
    return h;
}

Table::~Table() = default;

template <typename Member, typename... Args>
void Table::notify(Member member, const Args&... args) {
    // While notifying() is false, no callback runs at all.
    if (!notifying()) return;
    // An index loop that re-reads size() on each pass; empty callbacks in an observer are skipped.
    for (std::size_t i = 0; i < observers_.size(); ++i) {
        auto& callback = observers_[i].second.*member;
        if (callback) callback(args...);
    }
}

int Table::addField(std::string name, FieldType type, std::string label, std::string displayFormat) {
    if (trimBlanks(name).empty()) throw std::invalid_argument("o nome do campo não pode ser vazio");
    // The duplicate test goes through fieldIndex_, so it applies whatever name matching that index
    // uses.
    if (fieldIndex_.find(std::string_view(name)) != fieldIndex_.end()) {
        throw std::invalid_argument("o campo " + quoted(name) + " já existe");
    }
    notify(&TableObserver::beginReset);
    int column = fieldCount();
    fieldIndex_.emplace(name, column);
    fields_.push_back(Field{std::move(name), type, std::move(label), std::move(displayFormat), false});
    // Each existing row gains a null cell, which keeps every row at one cell per field; a reset
    // pair is sent because every row changes shape.
    for (auto& row : rows_)
        row->cells.emplace_back();
    notify(&TableObserver::endReset);
    return column;
}

void Table::checkColumn(int column) const {
    if (column < 0 || column >= fieldCount()) {
        throw std::out_of_range("coluna " + std::to_string(column) + " fora da tabela");
    }
}

const Field& Table::fieldDef(int column) const {
    checkColumn(column);
    return fields_[static_cast<std::size_t>(column)];
}

int Table::fieldIndex(std::string_view name) const {
    auto it = fieldIndex_.find(name);
    return it == fieldIndex_.end() ? -1 : it->second;
}

int Table::requireField(std::string_view name) const {
    int column = fieldIndex(name);
    if (column < 0) throw std::out_of_range("campo " + quoted(name) + " não encontrado");
    return column;
}

void Table::setFieldLabel(int column, std::string label) {
    checkColumn(column);
    fields_[static_cast<std::size_t>(column)].label = std::move(label);
    notify(&TableObserver::fieldChanged, column);
}

void Table::setFieldDisplayFormat(int column, std::string format) {
    checkColumn(column);
    fields_[static_cast<std::size_t>(column)].displayFormat = std::move(format);
    notify(&TableObserver::fieldChanged, column);
}

void Table::setFieldReadOnly(int column, bool readOnly) {
    checkColumn(column);
    fields_[static_cast<std::size_t>(column)].readOnly = readOnly;
    notify(&TableObserver::fieldChanged, column);
}

// ---- cursor

void Table::first() {
    // bof is set even on a non-empty table, and eof only when there are no rows. A loop of first()
    // then next() until eof visits each row once: with 3 rows the cursor goes 0, 1, 2 and the
    // fourth next() sets eof.
    bof_ = true;
    eof_ = rows_.empty();
    cursor_ = rows_.empty() ? -1 : 0;
}

void Table::last() {
    // On an empty table recordCount() - 1 is -1, so the cursor shows no record and both flags are
    // set.
    eof_ = true;
    bof_ = rows_.empty();
    cursor_ = recordCount() - 1;
}

void Table::next() {
    if (rows_.empty()) {
        bof_ = eof_ = true;
        return;
    }
    if (eof_) return;
    bof_ = false;
    // Moving past the last row sets eof but leaves the cursor on that row; with 3 rows and the
    // cursor at 2, next() keeps it at 2.
    if (cursor_ < recordCount() - 1) {
        ++cursor_;
    } else {
        eof_ = true;
    }
}

void Table::prior() {
    if (rows_.empty()) {
        bof_ = eof_ = true;
        return;
    }
    if (bof_) return;
    eof_ = false;
    if (cursor_ > 0) {
        --cursor_;
    } else {
        bof_ = true;
    }
}

void Table::setRecNo(int recNo) {
    // Record numbers are 1-based, unlike the 0-based row indexes that cell() takes.
    if (recNo < 1 || recNo > recordCount()) {
        throw std::out_of_range("registro " + std::to_string(recNo) + " fora da tabela de " +
                                std::to_string(recordCount()) + " registros");
    }
    cursor_ = recNo - 1;
    bof_ = eof_ = false;
}

// ---- editing

void Table::insertRowAt(int position) {
    auto row = std::make_unique<Row>();
    row->cells.resize(fields_.size());
    // The ordinal only grows, and rowLess uses it to break ties while clearSort uses it to restore
    // insertion order.
    row->ordinal = nextOrdinal_++;
    // Under an active sort the new row is left where it was inserted and counted as pending;
    // post() later moves it into place.
    if (isSorted()) {
        row->pending = true;
        ++pendingCount_;
    }
    notify(&TableObserver::beginInsertRows, position, position);
    rows_.insert(rows_.begin() + position, std::move(row));
    cursor_ = position;
    bof_ = eof_ = false;
    notify(&TableObserver::endInsertRows, position, position);
}

void Table::append() {
    insertRowAt(recordCount());
}

void Table::insert() {
    // Inserts before the current row, or at the top when there is no current record.
    insertRowAt(cursor_ < 0 ? 0 : cursor_);
}

void Table::deleteRow() {
    if (cursor_ < 0) throw std::logic_error("não há registro para excluir");
    int position = cursor_;
    notify(&TableObserver::beginRemoveRows, position, position);
    // The pending count is lowered before the erase, while the row can still be read.
    if (rows_[static_cast<std::size_t>(position)]->pending) --pendingCount_;
    rows_.erase(rows_.begin() + position);
    if (rows_.empty()) {
        cursor_ = -1;
        bof_ = eof_ = true;
    } else {
        // The cursor keeps its index, which now holds the following row; if the last row was
        // deleted it moves up one, so deleting row 2 of 3 leaves the cursor at 1.
        cursor_ = std::min(position, recordCount() - 1);
        bof_ = eof_ = false;
    }
    notify(&TableObserver::endRemoveRows, position, position);
}

void Table::clear() {
    notify(&TableObserver::beginReset);
    rows_.clear();
    pendingCount_ = 0;
    // Ordinals restart from zero because no rows remain to be ordered against them.
    nextOrdinal_ = 0;
    cursor_ = -1;
    bof_ = eof_ = true;
    notify(&TableObserver::endReset);
}

void Table::post() {
    if (!isSorted() || pendingCount_ == 0) return;
    // The quick path below works only when the current row is the one and only pending row. Any
    // other mix re-sorts everything, including a case with no current record.
    if (pendingCount_ > 1 || cursor_ < 0 || !rows_[static_cast<std::size_t>(cursor_)]->pending) {
        sortAll();
        return;
    }
    // Only the current row is out of place: move it among the others, which are in order.
    int from = cursor_;
    Row& row = *rows_[static_cast<std::size_t>(from)];
    row.pending = false;
    pendingCount_ = 0;
    auto less = [this](const auto& a, const auto& b) { return rowLess(*a, *b); };
    auto begin = rows_.begin();
    int to = from;
    // When the row sorts before its predecessor, lower_bound over the rows before it finds the
    // first one not less than it, and that becomes its new index.
    if (from > 0 && rowLess(row, *rows_[static_cast<std::size_t>(from - 1)])) {
        to = static_cast<int>(
            std::lower_bound(begin, begin + from, rows_[static_cast<std::size_t>(from)], less) - begin);
    } else if (from + 1 < recordCount() && rowLess(*rows_[static_cast<std::size_t>(from + 1)], row)) {
        // The search runs over the rows after it. The minus one is needed because removing the row
        // shifts them up one place. Example: keys 1,5,3,4 with the 5 pending at index 1:
        // lower_bound past index 1 reaches the end (4), so the row goes to 3, giving 1,3,4,5.
        to = static_cast<int>(std::lower_bound(begin + from + 1, rows_.end(),
                                               rows_[static_cast<std::size_t>(from)], less) -
                              begin) -
             1;
    }
    if (to != from) moveRow(from, to);
}

void Table::moveRow(int from, int to) {
    bool tell = notifying();
    if (tell) notify(&TableObserver::beginReorder);
    auto begin = rows_.begin();
    // Moves exactly one row with rotate; rows between the two positions shift by one toward from.
    if (to < from) {
        std::rotate(begin + to, begin + from, begin + from + 1);
    } else {
        std::rotate(begin + from, begin + from + 1, begin + to + 1);
    }
    // The cursor follows the row it was on. Example: from 3 to 1, a cursor at 2 moves to 3 because
    // that row shifted down.
    if (cursor_ == from) {
        cursor_ = to;
    } else if (cursor_ >= std::min(from, to) && cursor_ <= std::max(from, to)) {
        cursor_ += to < from ? 1 : -1;
    }
    if (tell) {
        // Maps each old index to its new one by the same rule as the cursor, and is built only
        // when there are observers to tell.
        std::vector<int> newRowOfOld(rows_.size());
        for (int i = 0; i < recordCount(); ++i) {
            int moved = i;
            if (i == from) {
                moved = to;
            } else if (to < from && i >= to && i < from) {
                moved = i + 1;
            } else if (from < to && i > from && i <= to) {
                moved = i - 1;
            }
            newRowOfOld[static_cast<std::size_t>(i)] = moved;
        }
        notify(&TableObserver::endReorder, newRowOfOld);
    }
}

// ---- cell access

FieldRef Table::field(std::string_view name) {
    return FieldRef(this, cursor_, requireField(name));
}
FieldValue Table::field(std::string_view name) const {
    return FieldValue(this, cursor_, requireField(name));
}

FieldRef Table::field(int column) {
    checkColumn(column);
    return FieldRef(this, cursor_, column);
}

FieldValue Table::field(int column) const {
    checkColumn(column);
    return FieldValue(this, cursor_, column);
}

FieldRef Table::cell(int row, int column) {
    checkColumn(column);
    if (row < 0 || row >= recordCount())
        throw std::out_of_range("linha " + std::to_string(row) + " fora da tabela");
    return FieldRef(this, row, column);
}

FieldValue Table::cell(int row, int column) const {
    checkColumn(column);
    if (row < 0 || row >= recordCount())
        throw std::out_of_range("linha " + std::to_string(row) + " fora da tabela");
    return FieldValue(this, row, column);
}

bool Table::isSortColumn(int column) const {
    return std::find(sortColumns_.begin(), sortColumns_.end(), column) != sortColumns_.end();
}

void Table::markPending(int row) {
    Row& r = *rows_[static_cast<std::size_t>(row)];
    if (!r.pending) {
        r.pending = true;
        ++pendingCount_;
    }
}

void Table::cellWritten(int row, int column) {
    if (isSorted() && isSortColumn(column)) markPending(row);
    notify(&TableObserver::cellChanged, row, column);
}

// ---- sorting

bool Table::rowLess(const Row& a, const Row& b) const {
    for (std::size_t k = 0; k < sortColumns_.size(); ++k) {
        auto column = static_cast<std::size_t>(sortColumns_[k]);
        int c = compareCells(fields_[column].type, a.cells[column], b.cells[column]);
        // A descending key flips only this key's comparison; null still sorts lowest in the
        // ascending sense, so it comes last on a descending key.
        if (c != 0) return sortKeys_[k].descending ? c > 0 : c < 0;
    }
    // Rows equal on all keys fall back to insertion order, even for descending keys, so the order
    // is strict and std::sort, which is not stable, still gives one fixed result.
    return a.ordinal < b.ordinal;
}

template <typename Arrange>
void Table::reorder(Arrange arrange) {
    int n = recordCount();
    // Each row remembers where it was, so the cursor and the views can follow it.
    std::vector<Row*> before;
    // Raw Row pointers are taken before arranging; arrange only permutes the unique_ptrs, so each
    // Row keeps its address and can be found again afterwards.
    before.reserve(rows_.size());
    for (auto& row : rows_)
        before.push_back(row.get());
    // The current row is tracked by address, so the cursor stays on the same record rather than on
    // the same index.
    Row* current = cursor_ >= 0 ? before[static_cast<std::size_t>(cursor_)] : nullptr;
    bool tell = notifying();
    if (tell) notify(&TableObserver::beginReorder);
    arrange();
    if (current) {
        for (int i = 0; i < n; ++i) {
            if (rows_[static_cast<std::size_t>(i)].get() == current) {
                cursor_ = i;
                break;
            }
        }
    }
    if (tell) {
        std::unordered_map<const Row*, int> after;
        after.reserve(rows_.size());
        for (int i = 0; i < n; ++i)
            after.emplace(rows_[static_cast<std::size_t>(i)].get(), i);
        std::vector<int> newRowOfOld(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i)
            newRowOfOld[static_cast<std::size_t>(i)] = after[before[static_cast<std::size_t>(i)]];
        notify(&TableObserver::endReorder, newRowOfOld);
    }
}

void Table::sortAll() {
    reorder([this] {
        std::sort(rows_.begin(), rows_.end(),
                  [this](const auto& a, const auto& b) { return rowLess(*a, *b); });
        for (auto& row : rows_)
            row->pending = false;
        pendingCount_ = 0;
    });
}

void Table::setSort(std::vector<SortKey> keys) {
    if (keys.empty()) {
        clearSort();
        return;
    }
    if (keys.size() > 3) throw std::invalid_argument("a ordenação aceita no máximo três campos");
    std::vector<int> columns;
    for (auto& key : keys) {
        // requireField throws for an unknown name before any sort state changes, so a bad key
        // leaves the current sort in place.
        int column = requireField(key.field);
        columns.push_back(column);
        // The key keeps the field's stored name, so the spelling in sortKeys_ matches the field
        // definition whatever case the caller used.
        key.field = fields_[static_cast<std::size_t>(column)].name;
    }
    if (!isSorted()) {
        // Insertion order so far is the visible order.
        uint64_t ordinal = 0;
        // Unsorted inserts at arbitrary positions leave ordinals out of step with row order, so
        // ordinals are renumbered to the visible order; clearSort later returns to this order,
        // with later rows after it.
        for (auto& row : rows_)
            row->ordinal = ordinal++;
        nextOrdinal_ = ordinal;
    }
    sortKeys_ = std::move(keys);
    sortColumns_ = std::move(columns);
    sortAll();
}

void Table::clearSort() {
    if (!isSorted()) return;
    sortKeys_.clear();
    sortColumns_.clear();
    reorder([this] {
        // Keys are already cleared, so rows return to ordinal order and any pending marks lose
        // their meaning.
        std::sort(rows_.begin(), rows_.end(),
                  [](const auto& a, const auto& b) { return a->ordinal < b->ordinal; });
        for (auto& row : rows_)
            row->pending = false;
        pendingCount_ = 0;
    });
}

void Table::refreshSort() {
    if (isSorted()) sortAll();
}

// ---- JSON

void Table::loadJson(const json::Array& rows) {
    std::vector<std::unique_ptr<Row>> fresh;
    fresh.reserve(rows.size());
    // Rows of one reply carry the same members in the same order: remember which field the member
    // at each position went to, and look the name up only when it differs.
    std::vector<std::pair<std::string_view, int>> memberFields;
    // One flag per column, reset for each object, so a member name repeated in one object is
    // stored only the first time.
    std::vector<char> assigned(fields_.size());
    std::size_t number = 0;
    for (const json::Value& element : rows) {
        ++number;
        if (!element.isObject()) {
            throw std::invalid_argument("o elemento " + std::to_string(number) + " da lista não é um objeto");
        }
        const json::Object& object = element.asObject();
        auto row = std::make_unique<Row>();
        row->cells.resize(fields_.size());
        std::fill(assigned.begin(), assigned.end(), 0);
        for (std::size_t i = 0; i < object.size(); ++i) {
            const std::string& name = object.name(i);
            int column;
            // The cache holds a string_view into a member name from an earlier object in rows,
            // which stays alive for the whole call.
            if (i < memberFields.size() && memberFields[i].first == name) {
                column = memberFields[i].second;
            } else {
                column = fieldIndex(name);
                if (i < memberFields.size()) {
                    memberFields[i] = {name, column};
                } else {
                    memberFields.emplace_back(name, column);
                }
            }
            // Members that match no field are ignored, and fields missing from an object stay
            // null.
            if (column < 0 || assigned[static_cast<std::size_t>(column)]) continue;
            assigned[static_cast<std::size_t>(column)] = 1;
            try {
                storeJson(fields_[static_cast<std::size_t>(column)],
                          row->cells[static_cast<std::size_t>(column)], object.value(i));
            } catch (const std::invalid_argument& e) {
                throw std::invalid_argument(std::string(e.what()) + " (registro " + std::to_string(number) +
                                            ")");
            }
        }
        fresh.push_back(std::move(row));
    }
    // Loaded rows are appended to existing ones, not swapped in, and observers get a single insert
    // range covering all of them.
    if (!fresh.empty()) {
        int firstNew = recordCount();
        int lastNew = firstNew + static_cast<int>(fresh.size()) - 1;
        for (auto& row : fresh) {
            row->ordinal = nextOrdinal_++;
            // Under a sort every loaded row is first marked pending and appended at the end;
            // sortAll then puts them in place and clears the marks.
            row->pending = isSorted();
        }
        notify(&TableObserver::beginInsertRows, firstNew, lastNew);
        rows_.insert(rows_.end(), std::make_move_iterator(fresh.begin()),
                     std::make_move_iterator(fresh.end()));
        notify(&TableObserver::endInsertRows, firstNew, lastNew);
        if (isSorted()) {
            pendingCount_ += fresh.size();
            sortAll();
        }
    }
    // The cursor always returns to the first row, even when the array was empty.
    first();
}

json::Object Table::rowToJson(int row) const {
    if (row < 0 || row >= recordCount())
        throw std::out_of_range("linha " + std::to_string(row) + " fora da tabela");
    const Row& r = *rows_[static_cast<std::size_t>(row)];
    json::Object object;
    object.reserve(fields_.size());
    // Every field is written, nulls included, in field order rather than the order of any loaded
    // document.
    for (std::size_t i = 0; i < fields_.size(); ++i)
        object.put(fields_[i].name, readJson(fields_[i], &r.cells[i]));
    return object;
}

json::Array Table::toJson() const {
    json::Array out;
    out.reserve(rows_.size());
    // Rows are emitted in the current visible order, so an active sort is reflected in the array.
    for (int i = 0; i < recordCount(); ++i)
        out.add(rowToJson(i));
    return out;
}

// ---- notifications

Table::ObserverId Table::addObserver(TableObserver observer) {
    // Ids increase from nextObserverId_ and are never reused within one table, so removing one
    // observer cannot hit another.
    ObserverId id = nextObserverId_++;
    observers_.emplace_back(id, std::move(observer));
    return id;
}

void Table::removeObserver(ObserverId id) {
    // An unknown id removes nothing.
    std::erase_if(observers_, [id](const auto& entry) { return entry.first == id; });
}

void Table::disableControls() {
    ++disabled_;
}

void Table::enableControls() {
    // An unmatched enable is ignored, so the counter never drops below zero.
    if (disabled_ == 0) return;
    // Calls nest: only the enable that brings the count back to zero sends a full
    // beginReset/endReset pair to observers.
    if (--disabled_ == 0) {
        notify(&TableObserver::beginReset);
        notify(&TableObserver::endReset);
    }
}

}  // namespace pdv::platform::table
