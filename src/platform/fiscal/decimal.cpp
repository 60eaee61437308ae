#include "platform/fiscal/decimal.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <stdexcept>

namespace pdv::platform::fiscal {

namespace {

constexpr std::int64_t kPow10[] = {1,       10,       100,       1000,       10000,      100000,
                                   1000000, 10000000, 100000000, 1000000000, 10000000000};

std::int64_t checkedMul(std::int64_t a, std::int64_t b) {
    std::int64_t r = 0;
    if (__builtin_mul_overflow(a, b, &r)) throw std::overflow_error("valor decimal grande demais");
    return r;
}

std::int64_t checkedAdd(std::int64_t a, std::int64_t b) {
    std::int64_t r = 0;
    if (__builtin_add_overflow(a, b, &r)) throw std::overflow_error("valor decimal grande demais");
    return r;
}

// a / b rounded to the nearest, halves to even (b > 0).
std::int64_t divideHalfEven(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    std::int64_t r = a % b;
    if (r == 0) return q;
    const std::int64_t twice = (r < 0 ? -r : r) * 2;
    const int sign = a < 0 ? -1 : 1;
    if (twice > b || (twice == b && (q % 2) != 0)) q += sign;
    return q;
}

}  // namespace

Decimal Decimal::parse(std::string_view text) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    std::int64_t units = 0;
    int scale = 0;
    bool digits = false;
    bool point = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '.' && !point) {
            point = true;
            continue;
        }
        if (c < '0' || c > '9') throw std::invalid_argument("número decimal inválido: " + std::string(text));
        if (point && ++scale > kMaxScale)
            throw std::invalid_argument("casas decimais demais: " + std::string(text));
        units = checkedAdd(checkedMul(units, 10), c - '0');
        digits = true;
    }
    if (!digits) throw std::invalid_argument("número decimal inválido: " + std::string(text));
    return Decimal(negative ? -units : units, scale);
}

Decimal Decimal::fromDouble(double value, int scale) {
    if (scale < 0) scale = 0;
    if (scale > kMaxScale) scale = kMaxScale;
    const double scaled = std::nearbyint(value * static_cast<double>(kPow10[scale]));  // halves to even
    if (!std::isfinite(scaled) || std::fabs(scaled) >= 9.2e18)
        throw std::overflow_error("valor decimal grande demais");
    return Decimal(static_cast<std::int64_t>(scaled), scale);
}

Decimal Decimal::rescaled(int scale) const {
    if (scale < 0) scale = 0;
    if (scale > kMaxScale) scale = kMaxScale;
    if (scale == scale_) return *this;
    if (scale > scale_) return Decimal(checkedMul(units_, kPow10[scale - scale_]), scale);
    return Decimal(divideHalfEven(units_, kPow10[scale_ - scale]), scale);
}

std::string Decimal::text(int decimals) const {
    return text(decimals, decimals);
}

std::string Decimal::text(int minDecimals, int maxDecimals) const {
    if (maxDecimals < 0) maxDecimals = 0;
    if (maxDecimals > kMaxScale) maxDecimals = kMaxScale;
    if (minDecimals > maxDecimals) minDecimals = maxDecimals;
    // Rounded when decimals are dropped; more decimals are zeros added to the text, so a large
    // value never overflows on the way out.
    const Decimal v = maxDecimals < scale_ ? rescaled(maxDecimals) : *this;
    const auto scale = static_cast<std::size_t>(v.scale_);
    const std::uint64_t magnitude =
        v.units_ < 0 ? 0 - static_cast<std::uint64_t>(v.units_) : static_cast<std::uint64_t>(v.units_);
    std::string digits = std::to_string(magnitude);
    if (digits.size() <= scale) digits.insert(0, scale + 1 - digits.size(), '0');
    const std::string whole = digits.substr(0, digits.size() - scale);
    std::string fraction = digits.substr(digits.size() - scale);
    fraction.resize(static_cast<std::size_t>(maxDecimals), '0');
    while (static_cast<int>(fraction.size()) > minDecimals && fraction.back() == '0')
        fraction.pop_back();
    std::string out = v.units_ < 0 ? "-" + whole : whole;
    if (!fraction.empty()) out += "." + fraction;
    return out;
}

Decimal operator+(const Decimal& a, const Decimal& b) {
    const int scale = a.scale_ > b.scale_ ? a.scale_ : b.scale_;
    return Decimal(checkedAdd(a.rescaled(scale).units_, b.rescaled(scale).units_), scale);
}

Decimal operator-(const Decimal& a, const Decimal& b) {
    return a + Decimal(checkedMul(b.units_, -1), b.scale_);
}

bool operator==(const Decimal& a, const Decimal& b) {
    return (a <=> b) == 0;
}

std::strong_ordering operator<=>(const Decimal& a, const Decimal& b) {
    const int scale = a.scale_ > b.scale_ ? a.scale_ : b.scale_;
    return a.rescaled(scale).units_ <=> b.rescaled(scale).units_;
}

}  // namespace pdv::platform::fiscal
