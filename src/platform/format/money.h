// Money held in fixed point: the value x 10000 in an int64, the places the amounts are kept at.
// Sums of money are made in this form; JSON and SQL carry doubles, converted at the edge here.
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>
#include <stdexcept>

namespace pdv::platform::format {

using Centesimos4 = int64_t;
inline constexpr int64_t kEscalaMoeda = 10000;

// How a value exactly half way between two whole numbers is rounded.
enum class Metades { LongeDoZero, Par };

// The whole number nearest x (a double), halves as asked.
inline double inteiroMaisProximo(double x, Metades metades) {
    if (metades == Metades::Par && std::fabs(x - std::trunc(x)) == 0.5) return 2.0 * std::round(x / 2.0);
    return std::round(x);
}

// The one checked conversion from a double: rounded to the nearest 1/10000, halves as asked (away
// from zero unless a rule says otherwise); nothing for a value that is not finite or does not fit
// in an int64.
inline std::optional<Centesimos4> paraFixoSeCouber(double valor, Metades metades = Metades::LongeDoZero) {
    const double escalado = valor * static_cast<double>(kEscalaMoeda);
    if (!std::isfinite(escalado)) return std::nullopt;
    const double inteiro = inteiroMaisProximo(escalado, metades);
    if (inteiro >= 9223372036854775808.0 || inteiro < -9223372036854775808.0) return std::nullopt;
    return static_cast<Centesimos4>(inteiro);
}

// The conversion money uses: halves away from zero unless a rule says otherwise. A value that is
// not a number, an infinity or one that does not fit is refused with std::range_error, never taken
// as 0: a caller that reads typed or stored amounts says so in its own words first.
inline Centesimos4 paraFixo(double valor, Metades metades = Metades::LongeDoZero) {
    const std::optional<Centesimos4> fixo = paraFixoSeCouber(valor, metades);
    if (!fixo) throw std::range_error(std::isnan(valor) ? "valor não numérico" : "valor fora da faixa");
    return *fixo;
}

// A sum or a difference of money; nothing when the result is more than money holds.
inline std::optional<Centesimos4> somaSeCouber(Centesimos4 a, Centesimos4 b) {
    Centesimos4 r = 0;
    if (__builtin_add_overflow(a, b, &r)) return std::nullopt;
    return r;
}
inline std::optional<Centesimos4> diferencaSeCouber(Centesimos4 a, Centesimos4 b) {
    Centesimos4 r = 0;
    if (__builtin_sub_overflow(a, b, &r)) return std::nullopt;
    return r;
}

inline double deFixo(Centesimos4 valor) {
    return static_cast<double>(valor) / static_cast<double>(kEscalaMoeda);
}

// Sums, differences and conversions of money worked out one after another, where any one that
// leaves money makes the whole account one that does not fit: each step gives 0 from then on and
// cabe() says so, so a caller checks once, at the end.
class ContaEmDinheiro {
  public:
    Centesimos4 mais(Centesimos4 a, Centesimos4 b) { return guardar(somaSeCouber(a, b)); }
    Centesimos4 menos(Centesimos4 a, Centesimos4 b) { return guardar(diferencaSeCouber(a, b)); }
    // A double as money (paraFixoSeCouber).
    Centesimos4 fixo(double valor, Metades metades = Metades::LongeDoZero) {
        return guardar(paraFixoSeCouber(valor, metades));
    }
    // A step's result, worked out elsewhere: nothing makes the account one that does not fit.
    Centesimos4 guardar(std::optional<Centesimos4> valor) {
        if (!valor) cabe_ = false;
        return valor.value_or(0);
    }
    bool cabe() const { return cabe_; }

  private:
    bool cabe_ = true;
};

// The one rounding to the four places money is kept at: the value paraFixo holds with halves to
// even, as a double. It is the rule of the sale's stored rows and of the amounts and rates a window
// keeps (0,00125 gives 0,0012 and 0,00135 gives 0,0014; a value farther from a half goes to the
// nearer neighbour). A value paraFixo refuses is refused, never taken as 0.
inline double quatroCasas(double valor) {
    return deFixo(paraFixo(valor, Metades::Par));
}

}  // namespace pdv::platform::format
