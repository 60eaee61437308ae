// Money held in fixed point: the value x 10000 in an int64, the places the amounts are kept at.
// Sums of money are made in this form; JSON and SQL carry doubles, converted at the edge here.
#pragma once

#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <system_error>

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

namespace detalhe {

// A double whose value x 10000 is beyond the whole numbers a double holds one by one (2^53): its
// shortest decimal text (the figure the value stands for, as it was written), rounded at the fourth
// place as asked, digit by digit. Nothing when it does not fit in an int64.
inline std::optional<Centesimos4> paraFixoPorDigitos(double valor, Metades metades) {
    char texto[64];
    const auto [fim, erro] =
        std::to_chars(texto, texto + sizeof texto, std::fabs(valor), std::chars_format::fixed);
    if (erro != std::errc()) return std::nullopt;
    unsigned __int128 inteiro = 0;
    int casas = -1;  // decimals read, -1 before the point
    char seguinte = '0';
    bool restoAlemDaMetade = false;
    for (const char* c = texto; c != fim; ++c) {
        if (*c == '.') {
            casas = 0;
        } else if (casas < 4) {
            inteiro = inteiro * 10 + static_cast<unsigned>(*c - '0');
            if (inteiro > static_cast<unsigned __int128>(9223372036854775808ULL) * 10) return std::nullopt;
            if (casas >= 0) ++casas;
        } else if (casas == 4) {
            seguinte = *c;
            ++casas;
        } else if (*c != '0') {
            restoAlemDaMetade = true;
        }
    }
    for (int c = casas < 0 ? 0 : casas; c < 4; ++c)
        inteiro *= 10;
    const bool metade = seguinte == '5' && !restoAlemDaMetade;
    if (seguinte > '5' || (seguinte == '5' && restoAlemDaMetade) ||
        (metade && (metades == Metades::LongeDoZero || inteiro % 2 == 1)))
        ++inteiro;
    const unsigned __int128 limite = valor < 0 ? 9223372036854775808ULL : 9223372036854775807ULL;
    if (inteiro > limite) return std::nullopt;
    if (valor < 0) return static_cast<Centesimos4>(0 - static_cast<uint64_t>(inteiro));
    return static_cast<Centesimos4>(inteiro);
}

}  // namespace detalhe

// The one checked conversion from a double: rounded to the nearest 1/10000, halves as asked (away
// from zero unless a rule says otherwise); nothing for a value that is not finite or does not fit
// in an int64. Where the value x 10000 is more than a double holds whole number by whole number
// (above 900.719.925.474,0992), it is read from its decimal digits, so 99.999.999.999.999,00 is
// that, to the last place.
inline std::optional<Centesimos4> paraFixoSeCouber(double valor, Metades metades = Metades::LongeDoZero) {
    const double escalado = valor * static_cast<double>(kEscalaMoeda);
    if (!std::isfinite(escalado)) return std::nullopt;
    if (std::fabs(escalado) >= 9007199254740992.0) {
        if (std::fabs(valor) >= 1e15) return std::nullopt;
        return detalhe::paraFixoPorDigitos(valor, metades);
    }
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

// The same for amounts that may already be nothing (a conversion or a sum that left money): nothing
// then, so a chain of sums says at its end whether it holds.
inline std::optional<Centesimos4> somaSeCouber(std::optional<Centesimos4> a, std::optional<Centesimos4> b) {
    if (!a || !b) return std::nullopt;
    return somaSeCouber(*a, *b);
}
inline std::optional<Centesimos4> diferencaSeCouber(std::optional<Centesimos4> a,
                                                    std::optional<Centesimos4> b) {
    if (!a || !b) return std::nullopt;
    return diferencaSeCouber(*a, *b);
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
    // A step's result, worked out elsewhere: nothing makes the account one that does not fit. Every
    // step goes through here, so none gives more than 0 once one failed.
    Centesimos4 guardar(std::optional<Centesimos4> valor) {
        if (!valor) cabe_ = false;
        return cabe_ ? *valor : 0;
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
