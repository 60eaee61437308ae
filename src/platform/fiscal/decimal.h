// An exact decimal number for the values of a fiscal note: a whole number of units of 10^-scale
// (scale 0 to 10). No binary floating point is involved, so a value is written with exactly the
// decimals the layout asks for. Rounding (when a value has more decimals than it is written with)
// is to the nearest, halves to the even neighbour, like the fixed-point values of the sale.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

namespace pdv::platform::fiscal {

class Decimal {
  public:
    static constexpr int kMaxScale = 10;

    constexpr Decimal() = default;
    // units × 10^-scale; scale is clamped to 0..10.
    constexpr Decimal(std::int64_t units, int scale)
        : units_(units), scale_(scale < 0 ? 0 : (scale > kMaxScale ? kMaxScale : scale)) {}
    // A whole number.
    static constexpr Decimal whole(std::int64_t value) { return Decimal(value, 0); }
    // The fixed-point form of the sale: the value times 10000.
    static constexpr Decimal fixed4(std::int64_t valueTimes10000) { return Decimal(valueTimes10000, 4); }
    // Reads "123", "-1.5", "0.3333333333" ("." as decimal point, at most 10 decimals, no
    // grouping). Throws std::invalid_argument for anything else, std::overflow_error when the
    // value does not fit.
    static Decimal parse(std::string_view text);
    // From a floating-point value computed elsewhere (the unit value of a line, say): rounded to
    // `scale` decimals, halves to even. Meant for values that are already floating point.
    static Decimal fromDouble(double value, int scale);

    std::int64_t units() const { return units_; }
    int scale() const { return scale_; }
    bool isZero() const { return units_ == 0; }

    // The same value with `scale` decimals, rounded halves to even when decimals are dropped.
    Decimal rescaled(int scale) const;
    // The value with exactly `decimals` decimals ("." as decimal point), rounded as above.
    std::string text(int decimals) const;
    // The value with at least `minDecimals` and at most `maxDecimals` decimals: trailing zeros
    // beyond the minimum are dropped.
    std::string text(int minDecimals, int maxDecimals) const;

    friend Decimal operator+(const Decimal& a, const Decimal& b);
    friend Decimal operator-(const Decimal& a, const Decimal& b);
    friend bool operator==(const Decimal& a, const Decimal& b);
    friend std::strong_ordering operator<=>(const Decimal& a, const Decimal& b);

  private:
    std::int64_t units_ = 0;
    int scale_ = 0;
};

}  // namespace pdv::platform::fiscal
