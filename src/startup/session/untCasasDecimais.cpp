#include "startup/session/untCasasDecimais.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>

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

// The powers of ten a double holds exactly.
constexpr double kPotenciasExatas[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                       1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr int kMaiorPotenciaExata = 22;

// Step 1 of ArredondarDecimal: the value's 15 significant digits (correctly rounded), rounded half
// away from zero to `decimais` decimals, as the double nearest that decimal; a value that comes to
// nothing is +0. It is the decimal formatFloat writes with a mask of that many decimals: read here
// from the digits themselves. The decimal is m x 10^k with m below 10^15, which a double holds
// exactly; while 10^|k| is exact too, one multiplication or division by it rounds to the double
// nearest the decimal, as reading its text would. Only beyond that (values from about 1e22 on,
// with no decimals left) is the text written and read.
double meiaParaCima(double valor, int decimais) {
    if (valor == 0) return 0.0;
    // The result is n / 10^decimais, n the 15-digit decimal times 10^decimais rounded half away
    // from zero. That decimal is within 5e-15 of the value (relative), and |value| x 10^decimais
    // computed in doubles within 1.2e-16 of the exact product: a product farther than 1e-14 of
    // itself from a half gives n by itself, n and 10^decimais are exact, and their quotient is the
    // double nearest n x 10^-decimais. Only products near a half (and large ones) read the digits.
    const double escala = kPotenciasExatas[decimais];
    const double produto = std::fabs(valor) * escala;
    if (produto < 1e13) {
        const double meio = std::floor(produto) + 0.5;
        const double folga = produto * 1e-14;
        if (produto < meio - folga || produto > meio + folga) {
            const double n = produto < meio ? meio - 0.5 : meio + 0.5;
            if (n == 0) return 0.0;
            return valor < 0 ? -(n / escala) : n / escala;
        }
    }
    // "d.dddddddddddddde+X": the first digit, the point, 14 digits, the exponent.
    char texto[32];
    const char* fim =
        std::to_chars(texto, texto + sizeof texto, std::fabs(valor), std::chars_format::scientific, 14).ptr;
    char digitos[15];
    digitos[0] = texto[0];
    std::copy(texto + 2, texto + 16, digitos + 1);
    int expoente = 0;
    std::from_chars(texto + (texto[17] == '+' ? 18 : 17), fim, expoente);
    // Digits before the point.
    int inteiros = expoente + 1;
    int n = 15;
    while (n > 0 && digitos[n - 1] == '0')
        --n;

    const int manter = inteiros + decimais;
    if (manter < n) {
        if (manter < 0) return 0.0;
        const bool sobe = digitos[manter] >= '5';
        n = manter;
        if (sobe) {
            int i = manter - 1;
            while (i >= 0 && digitos[i] == '9')
                --i;
            if (i < 0) {
                digitos[0] = '1';
                n = 1;
                ++inteiros;
            } else {
                ++digitos[i];
                n = i + 1;
            }
        } else {
            while (n > 0 && digitos[n - 1] == '0')
                --n;
        }
        if (n == 0) return 0.0;
    }

    int64_t m = 0;
    for (int i = 0; i < n; ++i)
        m = m * 10 + (digitos[i] - '0');
    const int k = inteiros - n;
    double r = 0;
    if (k >= 0 && k <= kMaiorPotenciaExata) {
        r = static_cast<double>(m) * kPotenciasExatas[k];
    } else if (k < 0 && -k <= kMaiorPotenciaExata) {
        r = static_cast<double>(m) / kPotenciasExatas[-k];
    } else {
        const std::string mascara = "0." + std::string(static_cast<std::size_t>(decimais), '0');
        return platform::format::parseFloat(platform::format::formatFloat(mascara, valor), ',')
            .value_or(valor);
    }
    return valor < 0 ? -r : r;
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

double TextoParaDecimal(std::string_view texto) {
    return TextoParaValor(texto);
}

double ArredondarDecimal(int casas, std::string_view, double valor) {
    if (!std::isfinite(valor)) return valor;
    casas = std::clamp(casas, 0, kMaxCasas);

    // 1. One extra decimal, half away from zero on the decimal digits.
    const double cortado = meiaParaCima(valor, casas + 1);

    // 2. Divided by 10^-casas (0.01 for 2 places, as 1 / 100), ties to even, and back.
    const double potencia = potenciaDeDez(casas);
    const double fator = 1.0 / potencia;
    const double escalado = cortado / fator;
    // Beyond about 1e301 the division overflows; such a value has no decimals left to round.
    if (!std::isfinite(escalado)) return cortado;
    // q / 10^casas is the double nearest the decimal q * 10^-casas (57 * 0.01 would not be).
    return std::nearbyint(escalado) / potencia;
}

double ArredondarDuasCasas(double valor) {
    const double escalado = valor / 0.01;
    if (!std::isfinite(escalado)) return valor;
    // q / 100 is the double nearest the decimal q * 0.01 (57 * 0.01 would not be).
    return std::nearbyint(escalado) / 100;
}

double ArredondarTexto(std::string_view texto, int casas, std::string_view tipo) {
    return ArredondarDecimal(casas, tipo, TextoParaDecimal(texto));
}

double fourDecimals(double valor) {
    const double escalado = std::nearbyint(valor * 10000);
    return std::isfinite(escalado) ? escalado / 10000 : 0.0;
}

}  // namespace pdv::startup
