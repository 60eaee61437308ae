#include "startup/session/untCasasDecimais.h"

#include <algorithm>
#include <cmath>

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
    return platform::format::paraFixo(ArredondarDecimal(casas, tipo, platform::format::deFixo(valor)));
}

double ArredondarDuasCasas(double valor) {
    const double escalado = valor / 0.01;
    if (!std::isfinite(escalado)) return valor;
    // q / 100 is the double nearest the decimal q * 0.01 (57 * 0.01 would not be).
    return std::nearbyint(escalado) / 100;
}

}  // namespace pdv::startup
