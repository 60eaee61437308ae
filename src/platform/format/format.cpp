#include "platform/format/format.h"

#include <QTime>
#include <algorithm>
#include <array>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <system_error>

namespace pdv::platform::format {

namespace {

// ---------------------------------------------------------------------------------------------
// Decimal digits of a double

// A non-negative number as decimal digits: 0.d1 d2 ... dn x 10^exponent, without trailing zeros.
// n == 0 means zero.
struct Decimal {
    std::array<char, 24> digits{};
    int n = 0;
    int exponent = 0;
};

constexpr int kSignificant = 15;

Decimal toDecimal(double absValue) {
    Decimal d;
    if (absValue == 0) return d;
    // "d.dddddddddddddde+XX": 15 significant digits, correctly rounded, independent of any locale.
    char buf[40];
    const auto res =
        std::to_chars(buf, buf + sizeof buf, absValue, std::chars_format::scientific, kSignificant - 1);
    const char* p = buf;
    d.digits[0] = *p++;
    ++p;  // '.'
    for (int i = 1; i < kSignificant; ++i)
        d.digits[static_cast<std::size_t>(i)] = *p++;
    ++p;  // 'e'
    const bool negativeExp = *p++ == '-';
    int e = 0;
    while (p < res.ptr)
        e = e * 10 + (*p++ - '0');
    d.exponent = (negativeExp ? -e : e) + 1;
    d.n = kSignificant;
    while (d.n > 0 && d.digits[static_cast<std::size_t>(d.n - 1)] == '0')
        --d.n;
    return d;
}

// Keeps the first `keep` digits, rounding half away from zero on the decimal digits.
void roundDigits(Decimal& d, int keep) {
    if (keep >= d.n) return;
    if (keep < 0) {
        d = Decimal{};
        return;
    }
    const bool up = d.digits[static_cast<std::size_t>(keep)] >= '5';
    d.n = keep;
    if (up) {
        int i = keep - 1;
        while (i >= 0 && d.digits[static_cast<std::size_t>(i)] == '9')
            --i;
        if (i < 0) {
            d.digits[0] = '1';
            d.n = 1;
            ++d.exponent;
        } else {
            ++d.digits[static_cast<std::size_t>(i)];
            d.n = i + 1;
        }
    } else {
        while (d.n > 0 && d.digits[static_cast<std::size_t>(d.n - 1)] == '0')
            --d.n;
    }
    if (d.n == 0) d.exponent = 0;
}

// The powers of ten a double holds exactly.
constexpr double kExactPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                   1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr int kLargestExactPower = 22;

// The double nearest a decimal (a non-negative one, at most 15 digits); none when the decimal lies
// beyond the double range.
std::optional<double> nearestDouble(const Decimal& d) {
    if (d.n == 0) return 0.0;
    // d is m x 10^k with m below 10^15, which a double holds exactly; while 10^|k| is exact too,
    // one multiplication or division by it rounds to the double nearest the decimal.
    int64_t m = 0;
    for (int i = 0; i < d.n; ++i)
        m = m * 10 + (d.digits[static_cast<std::size_t>(i)] - '0');
    const int k = d.exponent - d.n;
    if (k >= 0 && k <= kLargestExactPower) return static_cast<double>(m) * kExactPowers[k];
    if (k < 0 && -k <= kLargestExactPower) return static_cast<double>(m) / kExactPowers[-k];
    char buf[48];
    auto res = std::to_chars(buf, buf + sizeof buf - 8, m);
    *res.ptr++ = 'e';
    res = std::to_chars(res.ptr, buf + sizeof buf, k);
    double r = 0;
    if (std::from_chars(buf, res.ptr, r).ec != std::errc()) return std::nullopt;
    return r;
}

void appendInt(std::string& out, long long v, int minDigits = 1) {
    char buf[24];
    bool negative = v < 0;
    unsigned long long u =
        negative ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
    int len = 0;
    do {
        buf[len++] = static_cast<char>('0' + u % 10);
        u /= 10;
    } while (u != 0);
    while (len < minDigits)
        buf[len++] = '0';
    if (negative) out += '-';
    while (len > 0)
        out += buf[--len];
}

std::string specialValue(double value) {
    if (std::isnan(value)) return "NAN";
    return value > 0 ? "INF" : "-INF";
}

// ---------------------------------------------------------------------------------------------
// Number masks

// The n-th ";"-separated section of a mask (quotes respected); empty when missing.
std::string_view sectionText(std::string_view mask, int n) {
    std::size_t start = 0;
    std::size_t i = 0;
    char quote = 0;
    for (; i < mask.size(); ++i) {
        const char c = mask[i];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == ';') {
            if (n == 0) return mask.substr(start, i - start);
            --n;
            start = i + 1;
        }
    }
    return n == 0 ? mask.substr(start) : std::string_view{};
}

struct Section {
    std::string_view text;
    int index = 0;         // 0 positive, 1 negative, 2 zero
    int digitCount = 0;    // digit placeholders
    int decimalIndex = 0;  // placeholders before the decimal point
    int firstDigit = 0;    // highest integer place that always prints
    int lastDigit = 0;     // lowest fraction place that always prints (0 or negative)
    bool thousands = false;
    bool scientific = false;
};

// Section n, or the positive one when n is missing or empty.
Section chooseSection(std::string_view mask, int n) {
    Section s;
    if (n > 0) {
        s.text = sectionText(mask, n);
        s.index = n;
    }
    if (s.text.empty()) {
        s.text = sectionText(mask, 0);
        s.index = 0;
    }
    return s;
}

void scanSection(Section& s) {
    const std::string_view t = s.text;
    int count = 0;
    int firstZero = INT_MAX;
    int lastZeroEnd = 0;
    int decimalIndex = -1;
    for (std::size_t i = 0; i < t.size(); ++i) {
        const char c = t[i];
        switch (c) {
            case '#':
                ++count;
                break;
            case '0':
                firstZero = std::min(firstZero, count);
                ++count;
                lastZeroEnd = count;
                break;
            case '.':
                if (decimalIndex < 0) decimalIndex = count;
                break;
            case ',':
                s.thousands = true;
                break;
            case '\'':
            case '"': {
                const std::size_t close = t.find(c, i + 1);
                i = close == std::string_view::npos ? t.size() : close;
                break;
            }
            case 'E':
            case 'e':
                if (i + 1 < t.size() && (t[i + 1] == '+' || t[i + 1] == '-')) {
                    s.scientific = true;
                    ++i;
                    while (i + 1 < t.size() && t[i + 1] == '0')
                        ++i;
                }
                break;
            default:
                break;
        }
    }
    s.digitCount = count;
    s.decimalIndex = decimalIndex < 0 ? count : decimalIndex;
    s.lastDigit = std::min(0, s.decimalIndex - lastZeroEnd);
    s.firstDigit = firstZero == INT_MAX ? 0 : std::max(0, s.decimalIndex - firstZero);
}

// Lays the digits out over the section's placeholders. Places count down: 1 is the units digit,
// 0 the first decimal, -1 the second, ...
class MaskWriter {
  public:
    MaskWriter(const Section& s, const Decimal& d, NumberFormat fmt, std::string& out)
        : s_(s), d_(d), fmt_(fmt), out_(out) {
        if (s.scientific) {
            place_ = s.decimalIndex;
            delta_ = 0;
        } else {
            place_ = std::max(d.exponent, s.decimalIndex);
            delta_ = d.exponent - s.decimalIndex;
        }
    }

    void run() {
        const std::string_view t = s_.text;
        for (std::size_t i = 0; i < t.size(); ++i) {
            const char c = t[i];
            switch (c) {
                case '#':
                case '0':
                    placeholder();
                    break;
                case '.':
                case ',':
                    break;
                case '\'':
                case '"': {
                    std::size_t close = t.find(c, i + 1);
                    if (close == std::string_view::npos) close = t.size();
                    out_.append(t.substr(i + 1, close - i - 1));
                    i = close;
                    break;
                }
                case 'E':
                case 'e':
                    if (i + 1 < t.size() && (t[i + 1] == '+' || t[i + 1] == '-')) {
                        const bool alwaysSign = t[i + 1] == '+';
                        ++i;
                        int zeros = 0;
                        while (i + 1 < t.size() && t[i + 1] == '0') {
                            ++i;
                            ++zeros;
                        }
                        exponent(c, alwaysSign, std::min(zeros, 4));
                    } else {
                        out_ += c;
                    }
                    break;
                default:
                    out_ += c;
                    break;
            }
        }
    }

  private:
    void put(char c) {
        if (place_ == 0) out_ += fmt_.decimal;
        out_ += c;
        if (s_.thousands && fmt_.thousands != 0 && place_ > 1 && place_ % 3 == 1) out_ += fmt_.thousands;
    }

    // The next digit of the number, or a forced zero.
    void next() {
        if (digit_ < d_.n) {
            put(d_.digits[static_cast<std::size_t>(digit_++)]);
        } else if (place_ > s_.lastDigit) {
            put('0');
        }
        --place_;
    }

    void placeholder() {
        if (delta_ > 0) {
            // More integer digits than placeholders: they all go at the first one.
            for (; delta_ > 0; --delta_)
                next();
            next();
        } else if (delta_ < 0) {
            ++delta_;
            if (place_ <= s_.firstDigit) put('0');
            --place_;
        } else {
            next();
        }
    }

    void exponent(char e, bool alwaysSign, int minDigits) {
        int x = d_.n == 0 ? 0 : d_.exponent - s_.decimalIndex;
        out_ += e;
        if (x < 0) {
            out_ += '-';
            x = -x;
        } else if (alwaysSign) {
            out_ += '+';
        }
        appendInt(out_, x, std::max(minDigits, 1));
    }

    const Section& s_;
    const Decimal& d_;
    NumberFormat fmt_;
    std::string& out_;
    int place_ = 0;
    int delta_ = 0;
    int digit_ = 0;
};

// ---------------------------------------------------------------------------------------------
// Parsing helpers

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::string_view trimBlanks(std::string_view s) {
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Reads between minDigits and maxDigits decimal digits at pos.
bool readNumber(std::string_view s, std::size_t& pos, int minDigits, int maxDigits, int& out) {
    int v = 0;
    int count = 0;
    while (pos < s.size() && count < maxDigits && isDigit(s[pos])) {
        v = v * 10 + (s[pos++] - '0');
        ++count;
    }
    if (count < minDigits) return false;
    out = v;
    return true;
}

bool expect(std::string_view s, std::size_t& pos, char c) {
    if (pos >= s.size() || s[pos] != c) return false;
    ++pos;
    return true;
}

QDateTime utcDateTime(const QDate& date, const QTime& time) {
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    return QDateTime(date, time, QTimeZone::UTC);
#else
    return QDateTime(date, time, Qt::UTC);
#endif
}

// ---------------------------------------------------------------------------------------------
// Dates

constexpr std::array<std::string_view, 7> kDayShort = {"seg", "ter", "qua", "qui", "sex", "sáb", "dom"};
constexpr std::array<std::string_view, 7> kDayLong = {
    "segunda-feira", "terça-feira", "quarta-feira", "quinta-feira", "sexta-feira", "sábado", "domingo"};
constexpr std::array<std::string_view, 12> kMonthShort = {"jan", "fev", "mar", "abr", "mai", "jun",
                                                          "jul", "ago", "set", "out", "nov", "dez"};
constexpr std::array<std::string_view, 12> kMonthLong = {"janeiro",  "fevereiro", "março",    "abril",
                                                         "maio",     "junho",     "julho",    "agosto",
                                                         "setembro", "outubro",   "novembro", "dezembro"};

char upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

void formatParts(std::string& out, std::string_view fmt, const QDate& date, const QTime& time) {
    char lastLetter = 0;
    for (std::size_t i = 0; i < fmt.size();) {
        const char c = fmt[i];
        if (c == '\'' || c == '"') {
            std::size_t close = fmt.find(c, i + 1);
            if (close == std::string_view::npos) close = fmt.size();
            out.append(fmt.substr(i + 1, close - i - 1));
            i = close + 1;
            continue;
        }
        const char u = upper(c);
        if (u < 'A' || u > 'Z') {
            out += c;  // "/" and ":" are the pt-BR separators themselves
            ++i;
            continue;
        }
        std::size_t end = i + 1;
        while (end < fmt.size() && upper(fmt[end]) == u)
            ++end;
        const int count = static_cast<int>(end - i);
        char token = u;
        switch (u) {
            case 'D':
                if (count <= 2) {
                    appendInt(out, date.day(), count);
                } else if (count == 3) {
                    out.append(kDayShort[static_cast<std::size_t>(date.dayOfWeek() - 1)]);
                } else if (count == 4) {
                    out.append(kDayLong[static_cast<std::size_t>(date.dayOfWeek() - 1)]);
                } else if (count == 5) {
                    formatParts(out, "dd/mm/yyyy", date, time);
                } else {
                    formatParts(out, "dddd, d 'de' mmmm 'de' yyyy", date, time);
                }
                break;
            case 'M':
                if (lastLetter == 'H' && count <= 2) {
                    token = 'N';
                    appendInt(out, time.minute(), count);
                } else if (count <= 2) {
                    appendInt(out, date.month(), count);
                } else if (count == 3) {
                    out.append(kMonthShort[static_cast<std::size_t>(date.month() - 1)]);
                } else {
                    out.append(kMonthLong[static_cast<std::size_t>(date.month() - 1)]);
                }
                break;
            case 'Y':
                if (count <= 2) {
                    appendInt(out, date.year() % 100, 2);
                } else {
                    appendInt(out, date.year(), 4);
                }
                break;
            case 'H':
                appendInt(out, time.hour(), std::min(count, 2));
                break;
            case 'N':
                appendInt(out, time.minute(), std::min(count, 2));
                break;
            case 'S':
                appendInt(out, time.second(), std::min(count, 2));
                break;
            case 'Z':
                appendInt(out, time.msec(), count <= 2 ? 1 : 3);
                break;
            default:
                // Not a token: print the letter as it is, one at a time.
                out += c;
                lastLetter = u;
                ++i;
                continue;
        }
        lastLetter = token;
        i = end;
    }
}

}  // namespace

// -------------------------------------------------------------------------------------------------

namespace {

// The digits of a number laid over a mask's section (chosen by the number's sign, the zero section
// for one that rounds to nothing), rounded half away from zero to the places the section shows.
std::string formatDecimal(std::string_view mask, Section s, Decimal d, bool negative, NumberFormat fmt) {
    scanSection(s);
    roundDigits(d, s.scientific ? s.digitCount : d.exponent + (s.digitCount - s.decimalIndex));
    if (d.n == 0) {
        negative = false;
        if (s.index != 2) {
            Section zero = chooseSection(mask, 2);
            if (zero.index != s.index) {
                s = zero;
                scanSection(s);
            }
        }
    }

    std::string out;
    out.reserve(s.text.size() + 8 + static_cast<std::size_t>(std::max(0, d.exponent)) * 4 / 3);
    if (negative && s.index == 0) out += '-';
    MaskWriter(s, d, fmt, out).run();
    return out;
}

// The decimal digits of an amount of money, every one of them: its magnitude (an int64's, up to
// 19 digits) at the four places money keeps.
Decimal decimalOfMoney(Centesimos4 value) {
    Decimal d;
    uint64_t u = value < 0 ? 0ULL - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    if (u == 0) return d;
    char buf[24];
    int len = 0;
    for (; u != 0; u /= 10)
        buf[len++] = static_cast<char>('0' + u % 10);
    for (int i = 0; i < len; ++i)
        d.digits[static_cast<std::size_t>(i)] = buf[len - 1 - i];
    d.n = len;
    d.exponent = len - 4;
    while (d.n > 0 && d.digits[static_cast<std::size_t>(d.n - 1)] == '0')
        --d.n;
    return d;
}

}  // namespace

std::string formatFloat(std::string_view mask, double value, NumberFormat fmt) {
    if (!std::isfinite(value)) return specialValue(value);
    const bool negative = value < 0;
    const Section s = chooseSection(mask, value == 0 ? 2 : (negative ? 1 : 0));
    if (s.text.empty()) return floatToStr(value, fmt);
    return formatDecimal(mask, s, toDecimal(std::fabs(value)), negative, fmt);
}

std::string formatMoney(std::string_view mask, Centesimos4 value, NumberFormat fmt) {
    const bool negative = value < 0;
    const Section s = chooseSection(mask, value == 0 ? 2 : (negative ? 1 : 0));
    if (s.text.empty()) return floatToStr(deFixo(value), fmt);
    return formatDecimal(mask, s, decimalOfMoney(value), negative, fmt);
}

double roundHalfAway(double value, int places) {
    if (!std::isfinite(value) || value == 0) return std::isfinite(value) ? 0.0 : value;
    const double magnitude = std::fabs(value);
    // The decimal of 15 digits is within 5e-15 of the value (relative), and |value| x 10^places
    // computed in doubles within 1.2e-16 of the exact product: a product farther than 1e-14 of
    // itself from a half rounds to the same whole number n as that decimal does, and n / 10^places
    // (both exact) is the double nearest n x 10^-places. Only products near a half, and large ones,
    // read the digits.
    if (places >= 0 && places <= kLargestExactPower) {
        const double scale = kExactPowers[places];
        const double product = magnitude * scale;
        if (product < 1e13) {
            const double half = std::floor(product) + 0.5;
            const double slack = product * 1e-14;
            if (product < half - slack || product > half + slack) {
                const double n = product < half ? half - 0.5 : half + 0.5;
                if (n == 0) return 0.0;
                return value < 0 ? -(n / scale) : n / scale;
            }
        }
    }
    Decimal d = toDecimal(magnitude);
    roundDigits(d, d.exponent + places);
    const std::optional<double> r = nearestDouble(d);
    if (!r) return value;
    return value < 0 && *r != 0 ? -*r : *r;
}

std::string floatToStr(double value, NumberFormat fmt) {
    if (!std::isfinite(value)) return specialValue(value);
    const Decimal d = toDecimal(std::fabs(value));
    if (d.n == 0) return "0";
    std::string out;
    out.reserve(24);
    if (value < 0) out += '-';
    const int x = d.exponent - 1;
    const auto digit = [&](int i) { return d.digits[static_cast<std::size_t>(i)]; };
    if (x >= -5 && x <= 14) {
        if (d.exponent <= 0) {
            out += '0';
            out += fmt.decimal;
            out.append(static_cast<std::size_t>(-d.exponent), '0');
            for (int i = 0; i < d.n; ++i)
                out += digit(i);
        } else {
            for (int i = 0; i < std::max(d.n, d.exponent); ++i) {
                if (i == d.exponent) out += fmt.decimal;
                out += i < d.n ? digit(i) : '0';
            }
        }
    } else {
        out += digit(0);
        if (d.n > 1) {
            out += fmt.decimal;
            for (int i = 1; i < d.n; ++i)
                out += digit(i);
        }
        out += 'E';
        appendInt(out, x);
    }
    return out;
}

std::optional<double> parseFloat(std::string_view text, char decimal) {
    const std::string_view s = trimBlanks(text);
    std::string buf;
    buf.reserve(s.size());
    std::size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    if (negative) buf += '-';

    int intDigits = 0;  // integer digits after leading zeros
    int leadingFracZeros = 0;
    bool nonZeroSeen = false;
    int digits = 0;
    for (; i < s.size() && isDigit(s[i]); ++i, ++digits) {
        if (s[i] != '0') nonZeroSeen = true;
        if (nonZeroSeen) ++intDigits;
        buf += s[i];
    }
    if (i < s.size() && s[i] == decimal) {
        buf += '.';
        for (++i; i < s.size() && isDigit(s[i]); ++i, ++digits) {
            if (s[i] != '0') nonZeroSeen = true;
            if (!nonZeroSeen) ++leadingFracZeros;
            buf += s[i];
        }
    }
    if (digits == 0) return std::nullopt;
    long long exp = 0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        buf += 'e';
        ++i;
        bool expNegative = false;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
            expNegative = s[i] == '-';
            buf += s[i++];
        }
        const std::size_t start = i;
        for (; i < s.size() && isDigit(s[i]); ++i) {
            buf += s[i];
            if (exp < 100000) exp = exp * 10 + (s[i] - '0');
        }
        if (i == start) return std::nullopt;
        if (expNegative) exp = -exp;
    }
    if (i != s.size()) return std::nullopt;

    double v = 0;
    const auto res = std::from_chars(buf.data(), buf.data() + buf.size(), v);
    if (res.ec == std::errc::result_out_of_range) {
        // Too small for a double is zero; too large is not a number we can hold.
        const long long magnitude = (intDigits > 0 ? intDigits : -leadingFracZeros) + exp;
        if (magnitude < 0) return negative ? -0.0 : 0.0;
        return std::nullopt;
    }
    if (res.ec != std::errc() || res.ptr != buf.data() + buf.size()) return std::nullopt;
    return v;
}

double parseFloatOr(std::string_view text, double fallback, char decimal) {
    return parseFloat(text, decimal).value_or(fallback);
}

namespace {

bool allDigits(std::string_view s) {
    return std::all_of(s.begin(), s.end(), isDigit);
}

// Digits grouped by "." in threes after a first group of one to three ("1.234.567"), or plain
// digits; the digits alone go to out.
bool readGroupedWhole(std::string_view s, std::string& out) {
    std::size_t dot = s.find('.');
    if (dot == std::string_view::npos) {
        if (!allDigits(s)) return false;
        out += s;
        return true;
    }
    if (dot == 0 || dot > 3) return false;
    for (;;) {
        const std::string_view group = s.substr(0, dot);
        if (!allDigits(group)) return false;
        out += group;
        if (dot == std::string_view::npos) return true;
        s.remove_prefix(dot + 1);
        dot = s.find('.');
        if ((dot == std::string_view::npos ? s.size() : dot) != 3) return false;
    }
}

// A typed amount as "[-]digits[.digits]": no grouping, no exponent, no other form; nothing when
// the text is not one of the typed amount's forms.
std::optional<std::string> plainAmount(std::string_view text) {
    std::string_view s = trimBlanks(text);
    std::string plain;  // "[-]digits[.digits]": no exponent, no other form, for parseFloat
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        if (s.front() == '-') plain += '-';
        s.remove_prefix(1);
    }
    std::string_view whole = s, fraction;
    bool hasFraction = false;
    if (const std::size_t comma = s.find(','); comma != std::string_view::npos) {
        // pt-BR: "," is the decimal point, "." groups thousands.
        whole = s.substr(0, comma);
        fraction = s.substr(comma + 1);
        hasFraction = true;
    } else if (const std::size_t dot = s.find('.'); dot != std::string_view::npos &&
                                                    s.find('.', dot + 1) == std::string_view::npos &&
                                                    s.size() - dot - 1 >= 1 && s.size() - dot - 1 <= 2) {
        // A single "." before one or two digits is the decimal point.
        whole = s.substr(0, dot);
        fraction = s.substr(dot + 1);
        hasFraction = true;
    }
    if (!allDigits(fraction)) return std::nullopt;
    if (whole.empty() && fraction.empty()) return std::nullopt;
    if (whole.empty()) {
        plain += '0';
    } else if (!readGroupedWhole(whole, plain)) {
        return std::nullopt;
    }
    if (hasFraction && !fraction.empty()) plain.append(".").append(fraction);
    return plain;
}

}  // namespace

bool formaDeValor(std::string_view texto) {
    return plainAmount(texto).has_value();
}

std::optional<Centesimos4> valorDigitado(std::string_view texto, Vazio vazio) {
    if (trimBlanks(texto).empty()) return vazio == Vazio::Zero ? std::optional<Centesimos4>(0) : std::nullopt;
    const std::optional<std::string> plain = plainAmount(texto);
    if (!plain) return std::nullopt;
    // Read digit by digit, so every amount money holds is held exactly (a double keeps about 15
    // digits): the places past the fourth round it half away from zero.
    std::string_view s = *plain;
    const bool negativo = !s.empty() && s.front() == '-';
    if (negativo) s.remove_prefix(1);
    const std::size_t ponto = s.find('.');
    const std::string_view inteiros = s.substr(0, ponto);
    const std::string_view decimais =
        ponto == std::string_view::npos ? std::string_view() : s.substr(ponto + 1);
    Centesimos4 valor = 0;
    const auto digito = [&valor](char c) {
        return !__builtin_mul_overflow(valor, Centesimos4{10}, &valor) &&
               !__builtin_add_overflow(valor, Centesimos4{c - '0'}, &valor);
    };
    for (char c : inteiros)
        if (!digito(c)) return std::nullopt;
    for (std::size_t i = 0; i < 4; ++i)
        if (!digito(i < decimais.size() ? decimais[i] : '0')) return std::nullopt;
    if (decimais.size() > 4 && decimais[4] >= '5' && __builtin_add_overflow(valor, Centesimos4{1}, &valor))
        return std::nullopt;
    return negativo ? -valor : valor;
}

std::string formatDateTime(std::string_view fmt, const QDateTime& dateTime) {
    if (!dateTime.isValid()) return {};
    std::string out;
    out.reserve(fmt.size() + 16);
    formatParts(out, fmt, dateTime.date(), dateTime.time());
    return out;
}

std::string formatDateTime(std::string_view fmt, const QDate& date) {
    if (!date.isValid()) return {};
    std::string out;
    out.reserve(fmt.size() + 16);
    formatParts(out, fmt, date, QTime(0, 0));
    return out;
}

namespace {

bool readDate(std::string_view s, std::size_t& pos, QDate& date) {
    int d = 0, m = 0, y = 0;
    if (!readNumber(s, pos, 1, 2, d) || !expect(s, pos, '/') || !readNumber(s, pos, 1, 2, m) ||
        !expect(s, pos, '/') || !readNumber(s, pos, 4, 4, y)) {
        return false;
    }
    if (pos < s.size() && isDigit(s[pos])) return false;
    if (!QDate::isValid(y, m, d)) return false;
    date = QDate(y, m, d);
    return true;
}

}  // namespace

std::optional<QDate> parseDate(std::string_view text) {
    const std::string_view s = trimBlanks(text);
    std::size_t pos = 0;
    QDate date;
    if (!readDate(s, pos, date) || pos != s.size()) return std::nullopt;
    return date;
}

std::optional<QDateTime> parseDateTime(std::string_view text) {
    const std::string_view s = trimBlanks(text);
    std::size_t pos = 0;
    QDate date;
    if (!readDate(s, pos, date)) return std::nullopt;
    const std::size_t gap = pos;
    while (pos < s.size() && (s[pos] == ' ' || s[pos] == '\t'))
        ++pos;
    if (pos == gap) return std::nullopt;
    int h = 0, n = 0, sec = 0;
    if (!readNumber(s, pos, 1, 2, h) || !expect(s, pos, ':') || !readNumber(s, pos, 2, 2, n))
        return std::nullopt;
    if (pos < s.size() && !(expect(s, pos, ':') && readNumber(s, pos, 2, 2, sec))) return std::nullopt;
    if (pos != s.size() || !QTime::isValid(h, n, sec)) return std::nullopt;
    return utcDateTime(date, QTime(h, n, sec));
}

std::optional<QDateTime> parseIso8601(std::string_view s) {
    std::size_t pos = 0;
    int y = 0, mo = 0, d = 0;
    if (!readNumber(s, pos, 4, 4, y) || !expect(s, pos, '-') || !readNumber(s, pos, 2, 2, mo) ||
        !expect(s, pos, '-') || !readNumber(s, pos, 2, 2, d) || !QDate::isValid(y, mo, d)) {
        return std::nullopt;
    }
    const QDate date(y, mo, d);
    if (pos == s.size()) return utcDateTime(date, QTime(0, 0));

    int h = 0, mi = 0, sec = 0, ms = 0;
    if (!expect(s, pos, 'T') || !readNumber(s, pos, 2, 2, h) || !expect(s, pos, ':') ||
        !readNumber(s, pos, 2, 2, mi)) {
        return std::nullopt;
    }
    if (expect(s, pos, ':')) {
        if (!readNumber(s, pos, 2, 2, sec)) return std::nullopt;
        if (expect(s, pos, '.')) {
            int digits = 0;
            for (; pos < s.size() && isDigit(s[pos]); ++pos, ++digits) {
                if (digits < 3) ms = ms * 10 + (s[pos] - '0');
            }
            if (digits == 0 || digits > 9) return std::nullopt;
            for (int k = digits; k < 3; ++k)
                ms *= 10;
        }
    }
    if (!QTime::isValid(h, mi, sec, ms)) return std::nullopt;

    int offset = 0;
    if (expect(s, pos, 'Z')) {
        // UTC
    } else if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) {
        const int sign = s[pos++] == '-' ? -1 : 1;
        int oh = 0, om = 0;
        if (!readNumber(s, pos, 2, 2, oh)) return std::nullopt;
        expect(s, pos, ':');
        if (!readNumber(s, pos, 2, 2, om) || oh > 23 || om > 59) return std::nullopt;
        offset = sign * (oh * 3600 + om * 60);
    }
    if (pos != s.size()) return std::nullopt;
    return utcDateTime(date, QTime(h, mi, sec, ms)).addSecs(-offset);
}

std::string toIso8601Utc(const QDateTime& dateTime) {
    if (!dateTime.isValid()) return {};
    const QDateTime utc = dateTime.toUTC();
    const QDate d = utc.date();
    const QTime t = utc.time();
    std::string out;
    out.reserve(24);
    appendInt(out, d.year(), 4);
    out += '-';
    appendInt(out, d.month(), 2);
    out += '-';
    appendInt(out, d.day(), 2);
    out += 'T';
    appendInt(out, t.hour(), 2);
    out += ':';
    appendInt(out, t.minute(), 2);
    out += ':';
    appendInt(out, t.second(), 2);
    out += '.';
    appendInt(out, t.msec(), 3);
    out += 'Z';
    return out;
}

}  // namespace pdv::platform::format
