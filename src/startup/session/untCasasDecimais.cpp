#include "startup/session/untCasasDecimais.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>

#include "platform/format/format.h"
#include "startup/base/rotinas.h"
#include "startup/session/tobrik_pdv_sessao.h"

namespace pdv::startup {

namespace {

int casasConfiguradas(std::string_view tipo) {
    if (tipo == "U") return Sessao().CasasDecimaisUnitario();
    if (tipo == "T") return Sessao().CasasDecimaisTotalizador();
    if (tipo == "Q") return Sessao().CasasDecimaisQuantidade();
    return 2;
}

// The most decimal places a mask shows (MascaraDecimal), and so the most a value is rounded to.
constexpr int kMaxCasas = 7;

double potenciaDeDez(int expoente) {
    double p = 1;
    for (int i = 0; i < expoente; ++i)
        p *= 10;
    return p;
}

}  // namespace

std::string MascaraDecimal(int casas, std::string_view tipo, bool comSimbolo, bool comMilhar) {
    casas = std::clamp(casas, 0, kMaxCasas);
    const int fixas = std::clamp(casasConfiguradas(tipo), 0, casas);
    std::string mascara = "0." + std::string(static_cast<std::size_t>(fixas), '0') +
                          std::string(static_cast<std::size_t>(casas - fixas), '#');
    if (comMilhar) mascara += ",";
    if (comSimbolo) mascara = Sessao().SimboloMoeda() + " " + mascara;
    return mascara;
}

double ArredondarDecimal(int casas, std::string_view, double valor) {
    if (!std::isfinite(valor)) return valor;
    casas = std::clamp(casas, 0, kMaxCasas);

    // 1. One extra decimal, half away from zero on the decimal digits.
    const double cortado = platform::format::roundHalfAway(valor, casas + 1);

    // 2. Divided by 10^-casas (0.01 for 2 places, as 1 / 100), ties to even, and back.
    const double potencia = potenciaDeDez(casas);
    const double fator = 1.0 / potencia;
    const double escalado = cortado / fator;
    // Beyond about 1e301 the division overflows; such a value has no decimals left to round.
    if (!std::isfinite(escalado)) return cortado;
    // q / 10^casas is the double nearest the decimal q * 10^-casas (57 * 0.01 would not be).
    return std::nearbyint(escalado) / potencia;
}

platform::format::Centesimos4 ArredondarFixo(int casas, std::string_view tipo,
                                             platform::format::Centesimos4 valor) {
    casas = std::clamp(casas, 0, kMaxCasas);
    // An amount with no places beyond casas is kept as it is: through a double, one above about
    // 900 billion would come back between cents.
    if (casas >= 4 || valor % static_cast<platform::format::Centesimos4>(potenciaDeDez(4 - casas)) == 0)
        return valor;
    return platform::format::paraFixo(ArredondarDecimal(casas, tipo, platform::format::deFixo(valor)));
}

std::optional<platform::format::Centesimos4> FixoEmCentavos(double valor) {
    const double arredondado = ArredondarDecimal(2, "T", valor);
    if (!std::isfinite(arredondado)) return std::nullopt;
    const double inteiro = std::trunc(arredondado);
    // Money holds no whole part this large; the check also keeps the cast below within an int64.
    if (std::fabs(inteiro) >= 1e15) return std::nullopt;
    // Both exact: the whole part of a double, and what is left of it.
    const auto reais = static_cast<int64_t>(inteiro);
    const auto centavos = static_cast<int64_t>(std::nearbyint((arredondado - inteiro) * 100));
    int64_t total = 0;
    platform::format::Centesimos4 fixo = 0;
    if (__builtin_mul_overflow(reais, int64_t{100}, &total) ||
        __builtin_add_overflow(total, centavos, &total) || __builtin_mul_overflow(total, int64_t{100}, &fixo))
        return std::nullopt;
    return fixo;
}

platform::format::Centesimos4 EmCentavos(double valor) {
    const std::optional<platform::format::Centesimos4> fixo = FixoEmCentavos(valor);
    if (!fixo) throw std::range_error(std::isnan(valor) ? "valor não numérico" : "valor fora da faixa");
    return *fixo;
}

double ArredondarDuasCasas(double valor) {
    const double escalado = valor / 0.01;
    if (!std::isfinite(escalado)) return valor;
    // q / 100 is the double nearest the decimal q * 0.01 (57 * 0.01 would not be).
    return std::nearbyint(escalado) / 100;
}

}  // namespace pdv::startup
