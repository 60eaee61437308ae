// Money held in fixed point: the value x 10000 in an int64, the places the amounts are kept at.
// Sums of money are made in this form; JSON and SQL carry doubles, converted at the edge here.
#pragma once

#include <cmath>
#include <cstdint>
#include <stdexcept>

namespace pdv::platform::format {

using Centesimos4 = int64_t;
inline constexpr int64_t kEscalaMoeda = 10000;

// The one conversion from a double: rounded to the nearest 1/10000 (halves away from zero).
// std::range_error for a value that is not finite or does not fit.
inline Centesimos4 paraFixo(double valor) {
    const double escalado = valor * static_cast<double>(kEscalaMoeda);
    if (!std::isfinite(escalado) || std::fabs(escalado) >= 9.0e18)
        throw std::range_error("valor fora da faixa");
    return std::llround(escalado);
}

inline double deFixo(Centesimos4 valor) {
    return static_cast<double>(valor) / static_cast<double>(kEscalaMoeda);
}

}  // namespace pdv::platform::format
