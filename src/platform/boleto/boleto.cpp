/*
 * Computes what a bank slip prints for each title: check-digit helpers feed each bank's own-number
 * and free-field builders, which campoLivre picks by tipoBanco. calcular joins that free field
 * with the due-date factor and value into the 44-digit bar code through montarCodigoBarras,
 * derives the digitable line from it, then formats the own number, agency/code and instructions
 * for the same bank. Numeric fields pass through campo, which strips separators, refuses
 * non-digits or overlong input with BoletoError and pads with zeros. The own-number builders run
 * both for the free field and for the printed own number, so both show the same digits.
 */
#include "platform/boleto/boleto.h"

#include <array>
#include <cctype>
#include <cmath>

#include "platform/format/format.h"
#include "platform/format/shop_clock.h"

namespace pdv::platform::boleto {

namespace {

// An empty string passes, having no character to refuse.
bool soDigitos(std::string_view s) {
    for (char c : s)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

void exigirDigitos(std::string_view s) {
    if (!soDigitos(s)) throw BoletoError("Campo com caracteres que não são dígitos: " + std::string(s));
}

// The digits of a field, zeros on the left up to its size; longer or not digits: refused.
std::string campo(std::string_view valor, size_t tamanho, const char* nome) {
    // Spaces, dashes, dots and slashes are dropped before the checks, e.g. "1234-5" for a size of
    // 6 gives "012345"; an empty value gives all zeros.
    std::string digitos;
    for (char c : valor)
        if (c != ' ' && c != '-' && c != '.' && c != '/') digitos += c;
    if (!soDigitos(digitos))
        throw BoletoError(std::string(nome) + " deve ter só dígitos: " + std::string(valor));
    if (digitos.size() > tamanho)
        throw BoletoError(std::string(nome) + " com mais de " + std::to_string(tamanho) +
                          " dígitos: " + std::string(valor));
    return std::string(tamanho - digitos.size(), '0') + digitos;
}

std::string nossoNumeroDoBanco(const Titulo& t, const Banco& b) {
    std::string digitos;
    for (char c : t.nossoNumero)
        if (c != ' ') digitos += c;
    // The bank's own-number size is checked here so the message names that limit; only spaces are
    // removed first, so a dot or dash still counts toward it.
    if (digitos.size() > size_t(b.tamanhoNossoNumero))
        throw BoletoError("Tamanho Máximo do Nosso Número é: " + std::to_string(b.tamanhoNossoNumero));
    return campo(digitos, size_t(b.tamanhoNossoNumero), "Nosso Número");
}

// 11 minus the remainder of the sum; 0 when that is 10 or 11 (Caixa, Sicredi, Sicoob fields).
int dvModulo11Zero(std::string_view digitos) {
    // A remainder of 0 gives 11 and a remainder of 1 gives 10, and both become 0; a remainder of 3
    // gives 8.
    const int dv = 11 - somaModulo11(digitos) % 11;
    return dv > 9 ? 0 : dv;
}

char dig(int d) {
    // Expects d from 0 to 9.
    return char('0' + d);
}

std::string dinheiro(int64_t centavos) {
    // Centavos to reais for the "#,##0.00" mask.
    return format::formatFloat("#,##0.00", double(centavos) / 100.0);
}

// Bradesco: agency (4), wallet (2), own number (11), account (7), "0". The own number is printed
// "wallet/number-D", D by modulo 11 with weights 2 to 7 over wallet and number ("P" for a
// remainder of 1, "0" for 0).
std::string livreBradesco(const Cedente& c, const Titulo& t, const Banco& b) {
    // 4 + 2 + 11 (Bradesco's own-number size) + 7 + 1 makes the 25 digits of the free field.
    return campo(c.agencia, 4, "Agência") + campo(t.carteira, 2, "Carteira") + nossoNumeroDoBanco(t, b) +
           campo(c.conta, 7, "Conta") + "0";
}

std::string nossoNumeroBradesco(const Titulo& t, const Banco& b) {
    const std::string carteira = campo(t.carteira, 2, "Carteira"), nn = nossoNumeroDoBanco(t, b);
    // Weights 2 to 7 over the 13 digits; a remainder of 0 gives "0", 1 gives "P", and 5 gives "6".
    const int resto = somaModulo11(carteira + nn, 7) % 11;
    const std::string dv = resto == 0 ? "0" : resto == 1 ? "P" : std::to_string(11 - resto);
    return carteira + "/" + nn + "-" + dv;
}

// Itaú: wallet (3), own number (8), its DAC, agency (4), account (5), the agency/account DAC,
// "000". The own number's DAC is modulo 10 over agency, account, wallet and number, or over wallet
// and number alone for the wallets 126, 131, 146, 150 and 168.
std::string dacNossoNumeroItau(const Cedente& c, const Titulo& t, const Banco& b) {
    const std::string carteira = campo(t.carteira, 3, "Carteira"), nn = nossoNumeroDoBanco(t, b);
    static constexpr std::array<std::string_view, 5> kSemAgencia = {"126", "131", "146", "150", "168"};
    bool semAgencia = false;
    for (auto w : kSemAgencia)
        semAgencia = semAgencia || w == carteira;
    // Wallets in kSemAgencia take the digit over wallet and number alone; others also put agency
    // and account in front.
    const std::string base =
        semAgencia ? carteira + nn
                   : campo(c.agencia, 4, "Agência") + campo(c.conta, 5, "Conta") + carteira + nn;
    return std::string(1, dig(modulo10(base)));
}

std::string livreItau(const Cedente& c, const Titulo& t, const Banco& b) {
    const std::string agencia = campo(c.agencia, 4, "Agência"), conta = campo(c.conta, 5, "Conta");
    // 3 + 8 + 1 + 4 + 5 + 1 + 3 makes the 25 digits.
    return campo(t.carteira, 3, "Carteira") + nossoNumeroDoBanco(t, b) + dacNossoNumeroItau(c, t, b) +
           agencia + conta + dig(modulo10(agencia + conta)) + "000";
}

// Caixa (SIGCB): the own number is 17 digits, the modality ("1" registered, "2" without
// registration) and "4" (issued by the payee) before 15 of sequence. Free field: payee code (6)
// and its check digit, own number digits 3-5, the modality, digits 6-8, the "4", digits 9-17, and
// the field's check digit (both 11 minus the modulo-11 remainder, 0 above 9).
std::string nossoNumeroCaixa17(const Titulo& t, const Banco& b) {
    const std::string carteira = t.carteira;
    // "SR", "sr" or a wallet starting with "2" is without registration ("2"); any other wallet,
    // empty included, is registered ("1").
    const bool semRegistro =
        carteira == "SR" || carteira == "sr" || (!carteira.empty() && carteira[0] == '2');
    // Modality, "4" and the 15 sequence digits make the 17.
    return std::string(semRegistro ? "2" : "1") + "4" + nossoNumeroDoBanco(t, b);
}

std::string livreCaixa(const Cedente& c, const Titulo& t, const Banco& b) {
    const std::string codigo = campo(c.codigoCedente, 6, "Código do Beneficiário");
    const std::string nn = nossoNumeroCaixa17(t, b);
    // Own-number digits at indexes 2-4, 0, 5-7, 1 and 8-16 interleaved after the payee code: 6 + 1
    // + 3 + 1 + 3 + 1 + 9 gives 24, and the final check digit makes 25.
    const std::string semDv = codigo + dig(dvModulo11Zero(codigo)) + nn.substr(2, 3) + nn[0] +
                              nn.substr(5, 3) + nn[1] + nn.substr(8, 9);
    return semDv + dig(dvModulo11Zero(semDv));
}

// Sicredi: the own number is year (2), "2" (issued by the payee), sequence (5) and a modulo-11
// digit over cooperative (4), post (2), payee (5), year, "2" and sequence. Free field: "1"
// (registered), the wallet (1), own number (9), cooperative (4), post (2), payee (5), "1" when the
// title has a value (else "0"), "0", and the field's check digit (11 minus the remainder, 0 when
// the remainder is 0 or 1). The post is the agency's check-digit field of the wallet.
std::string nossoNumeroSicredi(const Cedente& c, const Titulo& t, const Banco& b) {
    // Without a processing date the year comes from today's date at the shop.
    const QDate referencia = t.dataProcessamento.isValid() ? t.dataProcessamento : format::shopToday();
    const std::string base =
        campo(std::to_string(referencia.year() % 100), 2, "Ano") + "2" + nossoNumeroDoBanco(t, b);
    const std::string chave = campo(c.agencia, 4, "Cooperativa") + campo(c.agenciaDigito, 2, "Posto") +
                              campo(c.codigoCedente, 5, "Código do Beneficiário") + base;
    return base + dig(dvModulo11Zero(chave));
}

std::string livreSicredi(const Cedente& c, const Titulo& t, const Banco& b) {
    // An empty wallet counts as "1"; 1 + 1 + 9 + 4 + 2 + 5 + 1 + 1 gives 24, the check digit makes
    // 25.
    const std::string semDv = std::string("1") + campo(t.carteira.empty() ? "1" : t.carteira, 1, "Carteira") +
                              nossoNumeroSicredi(c, t, b) + campo(c.agencia, 4, "Cooperativa") +
                              campo(c.agenciaDigito, 2, "Posto") +
                              campo(c.codigoCedente, 5, "Código do Beneficiário") +
                              (t.valorCentavos > 0 ? "1" : "0") + "0";
    const int resto = somaModulo11(semDv) % 11;
    // Remainders 0 and 1 both give 0, unlike the general digit, which turns them into 1.
    return semDv + dig(resto <= 1 ? 0 : 11 - resto);
}

// Sicoob (Bancoob): the own number is 7 digits and a check digit over cooperative (4), client
// (10) and number (7) with the weights 3, 1, 9, 7 repeated from the left (11 minus the remainder,
// 0 when the remainder is 0 or 1). Free field: wallet (1), cooperative (4), modality (2), client
// (7), own number with its digit (8), instalment "001".
std::string nossoNumeroSicoob(const Cedente& c, const Titulo& t, const Banco& b) {
    const std::string nn = nossoNumeroDoBanco(t, b);
    // 4 + 10 + 7 = 21 digits, weighted from the left, unlike somaModulo11.
    const std::string chave =
        campo(c.agencia, 4, "Cooperativa") + campo(c.codigoCedente, 10, "Código do Cliente") + nn;
    static constexpr int kPesos[] = {3, 1, 9, 7};
    int soma = 0;
    for (size_t i = 0; i < chave.size(); ++i)
        soma += (chave[i] - '0') * kPesos[i % 4];
    const int resto = soma % 11;
    return nn + dig(resto <= 1 ? 0 : 11 - resto);
}

std::string livreSicoob(const Cedente& c, const Titulo& t, const Banco& b) {
    // The client code takes 10 places in the check digit but 7 here, so a code longer than 7
    // digits raises BoletoError; 1 + 4 + 2 + 7 + 8 + 3 makes 25.
    return campo(t.carteira.empty() ? "1" : t.carteira, 1, "Carteira") + campo(c.agencia, 4, "Cooperativa") +
           campo(c.modalidade.empty() ? "01" : c.modalidade, 2, "Modalidade") +
           campo(c.codigoCedente, 7, "Código do Cliente") + nossoNumeroSicoob(c, t, b) + "001";
}

std::string comDigito(const std::string& numero, const std::string& digito) {
    // With no digit given the number prints alone, without a dash.
    return digito.empty() ? numero : numero + "-" + digito;
}

}  // namespace

const Banco& banco(TipoBanco tipo) {
    static const Banco kBancos[] = {
        {TipoBanco::NaoDefinido, 0, "0", "Não definido", 20},
        {TipoBanco::Bradesco, 237, "2", "Bradesco", 11},
        {TipoBanco::CaixaEconomica, 104, "0", "Caixa Econômica Federal", 15},
        {TipoBanco::Itau, 341, "7", "Itaú", 8},
        {TipoBanco::Sicredi, 748, "X", "Sicredi", 5},
        {TipoBanco::Bancoob, 756, "0", "Sicoob", 7},
    };
    for (const Banco& b : kBancos)
        if (b.tipo == tipo) return b;
    // A type missing from kBancos falls back to the first entry, the undefined bank.
    return kBancos[0];
}

std::string numeroComDigito(const Banco& b) {
    // Bank 237 with digit "2" gives "237-2".
    return campo(std::to_string(b.numero), 3, "Banco") + "-" + b.digito;
}

int modulo10(std::string_view digitos) {
    exigirDigitos(digitos);
    int soma = 0, peso = 2;
    // Walks from the right; for "123": 3x2=6, 2x1=2, 1x2=2, sum 10, so the result is (10-0)%10 =
    // 0.
    for (auto it = digitos.rbegin(); it != digitos.rend(); ++it) {
        const int p = (*it - '0') * peso;
        // A two-digit product adds its digits, e.g. 7x2=14 adds 1+4=5.
        soma += p / 10 + p % 10;
        peso = peso == 2 ? 1 : 2;
    }
    return (10 - soma % 10) % 10;
}

int somaModulo11(std::string_view digitos, int pesoMaximo) {
    exigirDigitos(digitos);
    int soma = 0, peso = 2;
    for (auto it = digitos.rbegin(); it != digitos.rend(); ++it) {
        soma += (*it - '0') * peso;
        // Weights cycle 2, 3, ..., pesoMaximo and back to 2; Bradesco passes 7, the rest use the
        // default 9.
        peso = peso == pesoMaximo ? 2 : peso + 1;
    }
    return soma;
}

int digitoGeral(std::string_view codigo43) {
    if (codigo43.size() != 43) throw BoletoError("O código de barras sem o dígito geral tem 43 dígitos");
    const int dv = 11 - somaModulo11(codigo43) % 11;
    // A remainder of 0 or 1 gives 11 or 10 and becomes 1; a remainder of 3 gives 8.
    return dv == 0 || dv > 9 ? 1 : dv;
}

int fatorVencimento(const QDate& vencimento) {
    static const QDate kBase(1997, 10, 7), kMil(2000, 7, 3);
    // A null date or one before the base cannot give a factor.
    if (!vencimento.isValid() || vencimento < kBase)
        throw BoletoError("Data de vencimento inválida para o boleto");
    // Before 3 July 2000 the factor is the plain day count, e.g. 8 October 1997 gives 1.
    if (vencimento < kMil) return int(kBase.daysTo(vencimento));
    // From 3 July 2000 on, days since then modulo 9000 plus 1000: that day gives 1000, and 9000
    // days later gives 1000 again.
    return int(kMil.daysTo(vencimento) % 9000) + 1000;
}

QDate diasUteisApos(const QDate& data, int dias) {
    QDate d = data;
    // Zero or negative dias returns the date unchanged; only Saturday and Sunday are skipped, so a
    // Friday plus one business day is the Monday.
    while (dias > 0) {
        d = d.addDays(1);
        if (d.dayOfWeek() <= 5) --dias;
    }
    return d;
}

QDate Titulo::dataProtesto() const {
    // Without protest days or without a valid due date the result is a null QDate.
    return diasProtesto > 0 && vencimento.isValid() ? diasUteisApos(vencimento, diasProtesto) : QDate();
}

std::string montarCodigoBarras(const Banco& b, const QDate& vencimento, int64_t valorCentavos,
                               std::string_view campoLivre) {
    // The value must fit the ten value digits of the code: 0 up to 9,999,999,999 centavos.
    if (valorCentavos < 0 || valorCentavos > 9'999'999'999)
        throw BoletoError("Valor do título fora do que o código de barras comporta: " +
                          dinheiro(valorCentavos));
    if (campoLivre.size() != 25) throw BoletoError("O campo livre do boleto tem 25 dígitos");
    const std::string valor = std::to_string(valorCentavos);
    const std::string fator = std::to_string(fatorVencimento(vencimento));
    // Bank (3), "9", factor (4), value (10) and free field (25) make the 43 digits; the factor
    // never passes 9999, so four places are enough.
    const std::string semDv = campo(std::to_string(b.numero), 3, "Banco") + "9" +
                              std::string(4 - fator.size(), '0') + fator +
                              std::string(10 - valor.size(), '0') + valor + std::string(campoLivre);
    // The general digit goes in at index 4, after bank and currency, making 44.
    return semDv.substr(0, 4) + dig(digitoGeral(semDv)) + semDv.substr(4);
}

std::string linhaDigitavel(std::string_view c) {
    if (c.size() != 44 || !soDigitos(c)) throw BoletoError("Código de barras inválido: " + std::string(c));
    const std::string codigo(c);
    // Bank and currency (indexes 0-3) with the first five free-field digits (19-23); fields 2 and
    // 3 are the free field's next ten and last ten.
    const std::string campo1 = codigo.substr(0, 4) + codigo.substr(19, 5);
    const std::string campo2 = codigo.substr(24, 10);
    const std::string campo3 = codigo.substr(34, 10);
    auto comDv = [](const std::string& f, size_t ponto) {
        // A dot after the fifth digit and the field's modulo-10 digit at the end, e.g. nine digits
        // become "BBBMC.CCCCD".
        return f.substr(0, ponto) + "." + f.substr(ponto) + dig(modulo10(f));
    };
    // Then the general check digit (index 4) and factor plus value (indexes 5-18) with no check
    // digit of their own.
    return comDv(campo1, 5) + " " + comDv(campo2, 5) + " " + comDv(campo3, 5) + " " + codigo[4] + " " +
           codigo.substr(5, 14);
}

std::string Boletos::campoLivre(const Titulo& t) const {
    const Banco& b = banco();
    switch (tipoBanco) {
        case TipoBanco::Bradesco:
            return livreBradesco(cedente, t, b);
        case TipoBanco::CaixaEconomica:
            return livreCaixa(cedente, t, b);
        case TipoBanco::Itau:
            return livreItau(cedente, t, b);
        case TipoBanco::Sicredi:
            return livreSicredi(cedente, t, b);
        case TipoBanco::Bancoob:
            return livreSicoob(cedente, t, b);
        // The undefined bank returns an empty free field, which calcular reads as no bar code.
        case TipoBanco::NaoDefinido:
            break;
    }
    return {};
}

DadosBoleto Boletos::calcular(const Titulo& t) const {
    const Banco& b = banco();
    DadosBoleto d;
    const std::string livre = campoLivre(t);
    // An empty free field leaves codigoBarras and linhaDigitavel empty.
    if (!livre.empty()) {
        d.codigoBarras = montarCodigoBarras(b, t.vencimento, t.valorCentavos, livre);
        d.linhaDigitavel = linhaDigitavel(d.codigoBarras);
    }
    const Cedente& c = cedente;
    switch (tipoBanco) {
        case TipoBanco::Bradesco:
            d.nossoNumero = nossoNumeroBradesco(t, b);
            d.agenciaCodigo = comDigito(campo(c.agencia, 4, "Agência"), c.agenciaDigito) + " / " +
                              comDigito(campo(c.conta, 7, "Conta"), c.contaDigito);
            break;
        case TipoBanco::CaixaEconomica: {
            const std::string nn = nossoNumeroCaixa17(t, b);
            const std::string codigo = campo(c.codigoCedente, 6, "Código do Beneficiário");
            // Caixa's printed check digit runs over all 17 own-number digits.
            d.nossoNumero = nn + "-" + dig(dvModulo11Zero(nn));
            d.agenciaCodigo =
                campo(c.agencia, 4, "Agência") + " / " + codigo + "-" + dig(dvModulo11Zero(codigo));
            break;
        }
        case TipoBanco::Itau: {
            const std::string agencia = campo(c.agencia, 4, "Agência"), conta = campo(c.conta, 5, "Conta");
            d.nossoNumero = campo(t.carteira, 3, "Carteira") + "/" + nossoNumeroDoBanco(t, b) + "-" +
                            dacNossoNumeroItau(c, t, b);
            d.agenciaCodigo = agencia + " / " + conta + "-" + dig(modulo10(agencia + conta));
            break;
        }
        case TipoBanco::Sicredi: {
            const std::string nn = nossoNumeroSicredi(c, t, b);
            // The 9 own-number digits print as year, "/", the six after it, "-" and the check
            // digit.
            d.nossoNumero = nn.substr(0, 2) + "/" + nn.substr(2, 6) + "-" + nn.substr(8);
            d.agenciaCodigo = campo(c.agencia, 4, "Cooperativa") + "." + campo(c.agenciaDigito, 2, "Posto") +
                              "." + campo(c.codigoCedente, 5, "Código do Beneficiário");
            break;
        }
        case TipoBanco::Bancoob: {
            const std::string nn = nossoNumeroSicoob(c, t, b);
            d.nossoNumero = nn.substr(0, 7) + "-" + nn.substr(7);
            d.agenciaCodigo =
                campo(c.agencia, 4, "Cooperativa") + " / " + campo(c.codigoCedente, 7, "Código do Cliente");
            break;
        }
        case TipoBanco::NaoDefinido:
            // The undefined bank prints the own number only zero-padded to its 20 places, and
            // agency and account as typed.
            d.nossoNumero = nossoNumeroDoBanco(t, b);
            d.agenciaCodigo =
                comDigito(c.agencia, c.agenciaDigito) + " / " + comDigito(c.conta, c.contaDigito);
            break;
    }
    if (t.jurosPercentualMes > 0) {
        // A month of 30 days, the amount per day rounded to the centavo.
        const int64_t porDia = std::llround(double(t.valorCentavos) * t.jurosPercentualMes / 3000.0);
        d.instrucoes.push_back("Após o vencimento cobrar juros de " +
                               format::formatFloat("0.00", t.jurosPercentualMes) + "% ao mês (R$ " +
                               dinheiro(porDia) + " ao dia).");
    }
    if (t.multaPercentual > 0) {
        // E.g. 10000 centavos with a 2% fine: 200 centavos.
        const int64_t multa = std::llround(double(t.valorCentavos) * t.multaPercentual / 100.0);
        d.instrucoes.push_back("Após o vencimento cobrar multa de " +
                               format::formatFloat("0.00", t.multaPercentual) + "% (R$ " + dinheiro(multa) +
                               ").");
    }
    if (t.diasProtesto > 0) {
        d.instrucoes.push_back("Protestar no " + std::to_string(t.diasProtesto) +
                               "º dia útil após o vencimento (" +
                               format::formatDateTime("dd/mm/yyyy", t.dataProtesto()) + ").");
    }
    return d;
}

std::vector<DadosBoleto> Boletos::calcularTodos() const {
    // An empty list raises instead of returning an empty vector; any title that cannot be made
    // stops the whole list.
    if (titulos.empty()) throw BoletoError("Lista de Boletos está vazia");
    std::vector<DadosBoleto> todos;
    todos.reserve(titulos.size());
    for (const Titulo& t : titulos)
        todos.push_back(calcular(t));
    return todos;
}

}  // namespace pdv::platform::boleto
