// Typed entries, scale labels, document checks and amounts in words.
#include <QString>

#include <cmath>

#include "platform/db/query.h"
#include "platform/dialogs/dialogs.h"
#include "platform/format/format.h"
#include "platform/format/money.h"
#include "startup/base/rotinas.h"
#include "startup/base/udm.h"

namespace pdv::startup {

namespace {

bool allSame(const std::string& d) {
    return d.find_first_not_of(d.front()) == std::string::npos;
}

bool cpfValido(const std::string& d) {
    if (d.size() != 11 || allSame(d)) return false;
    for (int dv = 9; dv <= 10; ++dv) {
        int soma = 0;
        for (int i = 0; i < dv; ++i)
            soma += (d[static_cast<std::size_t>(i)] - '0') * (dv + 1 - i);
        int resto = (soma * 10) % 11;
        if (resto == 10) resto = 0;
        if (resto != d[static_cast<std::size_t>(dv)] - '0') return false;
    }
    return true;
}

bool cnpjValido(const std::string& d) {
    if (d.size() != 14 || allSame(d)) return false;
    static const int pesos1[12] = {5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2};
    static const int pesos2[13] = {6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2};
    auto digito = [&](const int* pesos, int n) {
        int soma = 0;
        for (int i = 0; i < n; ++i)
            soma += (d[static_cast<std::size_t>(i)] - '0') * pesos[i];
        int resto = soma % 11;
        return resto < 2 ? 0 : 11 - resto;
    };
    return digito(pesos1, 12) == d[12] - '0' && digito(pesos2, 13) == d[13] - '0';
}

// Message for a document with the right digit count that fails its check; empty when valid.
std::string checarDocumento(const std::string& d) {
    if (d.size() == 11) return cpfValido(d) ? std::string() : std::string("CPF inválido");
    return cnpjValido(d) ? std::string() : std::string("CNPJ inválido");
}

// Message for a GTIN that fails; empty when valid.
std::string checarGtin(const std::string& d) {
    if (d.size() != 8 && d.size() != 12 && d.size() != 13 && d.size() != 14) {
        return "GTIN inválido: tamanho deve ser 8, 12, 13 ou 14 dígitos";
    }
    int soma = 0;
    const std::size_t n = d.size() - 1;
    for (std::size_t i = 0; i < n; ++i) {
        // Weights 3 and 1 alternate from the digit next to the check digit.
        int peso = ((n - i) % 2 == 1) ? 3 : 1;
        soma += (d[i] - '0') * peso;
    }
    int dv = (10 - soma % 10) % 10;
    if (dv != d[n] - '0') return "GTIN inválido: dígito verificador não confere";
    return {};
}

// ---- amounts in words ------------------------------------------------------------------------

const char* const unidades[] = {"",         "um",     "dois",      "três",      "quatro",  "cinco",   "seis",
                                "sete",     "oito",   "nove",      "dez",       "onze",    "doze",    "treze",
                                "quatorze", "quinze", "dezesseis", "dezessete", "dezoito", "dezenove"};
const char* const dezenas[] = {"",          "",         "vinte",   "trinta",  "quarenta",
                               "cinquenta", "sessenta", "setenta", "oitenta", "noventa"};
const char* const centenas[] = {"",           "cento",      "duzentos",   "trezentos",  "quatrocentos",
                                "quinhentos", "seiscentos", "setecentos", "oitocentos", "novecentos"};

// 0 < n < 1000
std::string trioPorExtenso(int n) {
    if (n == 100) return "cem";
    std::string out;
    int c = n / 100, r = n % 100;
    if (c) out = centenas[c];
    if (r) {
        if (!out.empty()) out += " e ";
        if (r < 20) {
            out += unidades[r];
        } else {
            out += dezenas[r / 10];
            if (r % 10) {
                out += " e ";
                out += unidades[r % 10];
            }
        }
    }
    return out;
}

// Whole number in words; "" for 0.
std::string inteiroPorExtenso(int64_t n) {
    struct Escala {
        int64_t valor;
        const char* singular;
        const char* plural;
    };
    static const Escala escalas[] = {{1000000000000LL, "trilhão", "trilhões"},
                                     {1000000000LL, "bilhão", "bilhões"},
                                     {1000000LL, "milhão", "milhões"},
                                     {1000LL, "mil", "mil"}};
    struct Parte {
        int trio;
        std::string texto;
    };
    std::vector<Parte> partes;
    int64_t resto = n;
    for (const auto& e : escalas) {
        int64_t q = resto / e.valor;
        resto %= e.valor;
        if (!q) continue;
        int trio = static_cast<int>(q);
        if (e.valor == 1000 && q == 1) {
            partes.push_back({trio, "mil"});
        } else {
            partes.push_back({trio, trioPorExtenso(trio) + " " + (q == 1 ? e.singular : e.plural)});
        }
    }
    if (resto) partes.push_back({static_cast<int>(resto), trioPorExtenso(static_cast<int>(resto))});
    std::string out;
    for (std::size_t i = 0; i < partes.size(); ++i) {
        if (i) {
            // The last group joins with "e" when it is below one hundred or a round hundred.
            const int t = partes[i].trio;
            out += (i + 1 == partes.size() && (t < 100 || t % 100 == 0)) ? " e " : " ";
        }
        out += partes[i].texto;
    }
    return out;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Typed entries

void splitQuantityAndCode(std::string& texto, double& quantidade, bool& porValor, std::string_view layout) {
    texto = QString::fromStdString(texto).toUpper().toStdString();
    quantidade = 1;
    porValor = false;
    bool quantidadeDigitada = false;
    std::size_t sep = texto.find('*');
    if (sep == std::string::npos) sep = texto.find('X');
    if (sep != std::string::npos) {
        std::string parte = texto.substr(0, sep);
        quantidadeDigitada = parte.find_first_not_of(",0123456789") == std::string::npos;
        if (quantidadeDigitada) {
            texto = texto.substr(sep + 1, 20);
            // Read as every typed quantity is; one money cannot hold is no quantity (0, which the
            // callers refuse), a part that is no number leaves the quantity at 1.
            const std::optional<platform::format::Centesimos4> lida =
                platform::format::valorDigitado(parte, platform::format::Vazio::Recusado);
            if (lida)
                quantidade = platform::format::deFixo(*lida);
            else if (platform::format::formaDeValor(parte))
                quantidade = 0;
        }
    }
    if (texto.size() > 12 && texto.front() == '2' && !quantidadeDigitada) {
        std::string codigo = texto;
        decodeScaleLabel(layout, codigo, texto, quantidade, porValor);
    }
}

void decodeScaleLabel(std::string_view layoutDigitado, const std::string& codigo, std::string& texto,
                      double& valor, bool& porValor) {
    const std::string layout = Aparar(layoutDigitado);
    if (layout.empty()) return;
    texto = codigo;
    valor = 1;
    porValor = false;
    if (codigo.size() != 13) return;
    std::size_t prefixo = 0;
    while (prefixo < layout.size() && layout[prefixo] >= '0' && layout[prefixo] <= '9')
        ++prefixo;
    if (codigo.compare(0, prefixo, layout, 0, prefixo) != 0) return;
    std::string produto, peso, total;
    for (std::size_t i = prefixo; i < layout.size() && i < codigo.size(); ++i) {
        char c = codigo[i];
        if (c < '0' || c > '9') return;
        switch (std::toupper(static_cast<unsigned char>(layout[i]))) {
            case 'C':
                produto += c;
                break;
            case 'P':
                peso += c;
                break;
            case 'T':
            case 'V':
                total += c;
                break;
            default:
                break;
        }
    }
    texto = produto;
    double kg = peso.empty() ? 0 : static_cast<double>(std::stoll(peso)) / 1000.0;
    if (kg > 0) {
        valor = kg;
    } else {
        valor = total.empty() ? 0 : static_cast<double>(std::stoll(total)) / 100.0;
        porValor = true;
    }
}

// ---------------------------------------------------------------------------------------------
// Documents

bool ValidarCpfCnpj(std::string_view texto, bool mostrarTamanho) {
    std::string d = SomenteNumeros(texto);
    if (d.size() != 11 && d.size() != 14) {
        if (mostrarTamanho) platform::dialogs::error("Documento Invalido");
        return false;
    }
    std::string erro = checarDocumento(d);
    if (erro.empty()) return true;
    platform::dialogs::error(erro);
    return false;
}

void ValidacaoDocumento(std::string_view texto) {
    std::string d = SomenteNumeros(texto);
    if (d.size() != 11 && d.size() != 14) MsgErro("Documento Invalido");
    std::string erro = checarDocumento(d);
    if (!erro.empty()) MsgErro(erro);
}

bool ValidarGtin(std::string_view codigo, bool mostrar, int item) {
    std::string erro = checarGtin(SomenteNumeros(codigo));
    if (erro.empty()) return true;
    std::string sufixo = item >= 0 ? " (item:" + std::to_string(item) + ")" : std::string();
    if (mostrar) MsgErro(erro + sufixo);
    return false;
}

int ValidaPais(std::string_view nome) {
    platform::db::Query q(banco());
    q.setSql("select * from ibge_pais where pais = :pais");
    q.bind("pais",
           QString::fromUtf8(nome.data(), static_cast<qsizetype>(nome.size())).toUpper().toStdString());
    q.open();
    if (q.eof()) MsgErro("Pais informado invalido");
    return static_cast<int>(q.fieldByName("codigo_pais").asInteger());
}

// ---------------------------------------------------------------------------------------------
// Amounts in words

std::string ValorExtenso(double valor) {
    const bool negativo = valor < 0;
    // The cents the amount's printed figure shows (rounded as a mask of two places rounds), through
    // the one conversion of money: a value that is not a number or does not fit is refused.
    const platform::format::Centesimos4 fixo =
        platform::format::paraFixo(platform::format::roundHalfAway(std::fabs(valor), 2));
    const int64_t centavosTotal = (fixo + 50) / 100;
    int64_t reais = centavosTotal / 100;
    int centavos = static_cast<int>(centavosTotal % 100);
    std::string out;
    if (reais) {
        out = inteiroPorExtenso(reais);
        // "um milhão de reais", "dois bilhões de reais": a round million takes "de".
        bool redondo = reais >= 1000000 && reais % 1000000 == 0;
        out += redondo ? " de " : " ";
        out += reais == 1 ? "real" : "reais";
    }
    if (centavos) {
        if (!out.empty()) out += " e ";
        out += inteiroPorExtenso(centavos);
        out += centavos == 1 ? " centavo" : " centavos";
    }
    if (out.empty()) out = "zero reais";
    if (negativo && centavosTotal) out = "menos " + out;
    return out;
}

}  // namespace pdv::startup
