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

double potenciaDeDez(int expoente) {
    double p = 1;
    for (int i = 0; i < expoente; ++i)
        p *= 10;
    return p;
}

}  // namespace

std::string MascaraDecimal(int casas, std::string_view tipo, bool comSimbolo, bool comMilhar) {
    casas = std::clamp(casas, 0, 7);
    const int fixas = std::clamp(casasConfiguradas(tipo), 0, casas);
    std::string mascara = "0." + std::string(static_cast<std::size_t>(fixas), '0') +
                          std::string(static_cast<std::size_t>(casas - fixas), '#');
    if (comMilhar) mascara += ",";
    if (comSimbolo) mascara = Sessao().SimboloMoeda() + " " + mascara;
    return mascara;
}

double TextoParaDecimal(std::string_view texto) {
    return TextoParaValor(texto);
}

double ArredondarDecimal(int casas, std::string_view, double valor) {
    if (!std::isfinite(valor)) return valor;

    // 1. One extra decimal (at most 8), half away from zero on the decimal text.
    const int digitos = std::clamp(casas + 1, 0, 8);
    const std::string mascara =
        digitos == 0 ? "0" : "0." + std::string(static_cast<std::size_t>(digitos), '0');
    const double cortado =
        platform::format::parseFloat(platform::format::formatFloat(mascara, valor), ',').value_or(valor);

    // 2. Divided by 10^-casas (0.01 for 2 places, as 1 / 100), ties to even, and back.
    if (casas >= 0) {
        const double potencia = potenciaDeDez(casas);
        const double fator = 1.0 / potencia;
        const double inteiro = std::nearbyint(cortado / fator);
        // q / 10^casas is the double nearest the decimal q * 10^-casas (57 * 0.01 would not be).
        return inteiro / potencia;
    }
    const double fator = potenciaDeDez(-casas);
    return std::nearbyint(cortado / fator) * fator;
}

double ArredondarTexto(std::string_view texto, int casas, std::string_view tipo) {
    return ArredondarDecimal(casas, tipo, TextoParaDecimal(texto));
}

}  // namespace pdv::startup
