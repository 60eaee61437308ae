// Bank slips (boletos bancários): the payee, the titles, and for each title the 44-digit bar code,
// the digitable line and the bank's own number as the bank prints it.
//
// The bar code is the interbank layout: bank (3), currency "9", the general check digit, the
// due-date factor (4), the value in centavos (10) and the bank's 25-digit free field. The general
// check digit is modulo 11 over the other 43 digits (weights 2 to 9 from the right; a result of 0,
// 10 or 11 becomes 1). The digitable line cuts the code into five fields: bank, currency and the
// free field's first five digits; its next ten; its last ten (each of these three followed by its
// modulo-10 check digit); the general check digit; the factor and the value.
//
// Each supported bank has its own free field and own-number check digit (boleto.cpp). A bank
// outside the list ("Não definido") has no free field: its slips carry no bar code and no
// digitable line, so nothing can be paid against a made-up code.
#pragma once

#include <QDate>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace pdv::platform::boleto {

// A slip the component cannot make (a number too long for the bank, no titles, a value the code
// cannot carry); the message is for the operator.
class BoletoError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

enum class TipoBanco { NaoDefinido, Bradesco, CaixaEconomica, Itau, Sicredi, Bancoob };

// The bank's compensation number (0 when not defined) with the check digit the bank publishes
// for it, its name and the longest own number it takes from the caller.
struct Banco {
    TipoBanco tipo = TipoBanco::NaoDefinido;
    int numero = 0;
    const char* digito = "";
    const char* nome = "Não definido";
    int tamanhoNossoNumero = 0;
};
const Banco& banco(TipoBanco tipo);
// "237-2": the number as "000" and its digit.
std::string numeroComDigito(const Banco& banco);

// ---- check digits (digits only; other characters raise BoletoError)

// Modulo 10: weights 2, 1, 2, ... from the right, the digits of each product summed; 10 minus the
// sum's remainder, 0 when that is 10.
int modulo10(std::string_view digitos);
// The sum of the digits times weights 2, 3, ..., pesoMaximo, 2, ... from the right.
int somaModulo11(std::string_view digitos, int pesoMaximo = 9);
// The general check digit of the 43 other digits of a bar code.
int digitoGeral(std::string_view codigo43);
// Days from the base: 7 October 1997 is factor 0 and 3 July 2000 factor 1000; after 9999
// (21 February 2025) the factor starts again at 1000 (22 February 2025), every 9000 days.
// Raises BoletoError for a date before the base.
int fatorVencimento(const QDate& vencimento);

struct Cedente {
    std::string agencia, agenciaDigito, conta, contaDigito, codigoCedente, nome, modalidade;
    std::string bairro, cep, cidade, cnpj, complemento;
};

struct Sacado {
    std::string nome, cpfCnpj, logradouro, numero, bairro, cidade, uf, cep;
};

struct Titulo {
    QDate vencimento, dataDocumento, dataProcessamento;
    std::string numeroDocumento;
    std::string especie = "DM";
    bool aceite = true;
    std::string carteira;
    std::string nossoNumero;
    Sacado sacado;
    int64_t valorCentavos = 0;
    double jurosPercentualMes = 0;  // from the day after the due date
    double multaPercentual = 0;     // of the value, after the due date
    int diasProtesto = 0;           // business days after the due date; 0: no protest
    QDate dataProtesto() const;     // null without protest
};

// What a slip prints, computed once for a title.
struct DadosBoleto {
    std::string codigoBarras;    // 44 digits; empty for a bank without a free field
    std::string linhaDigitavel;  // "BBBMC.CCCCD CCCCC.CCCCCD CCCCC.CCCCCD D FFFFVVVVVVVVVV"
    std::string nossoNumero;     // as the bank prints it, with its check digit
    std::string agenciaCodigo;   // "Agência / Código do Beneficiário"
    std::vector<std::string> instrucoes;
};

// The component: a bank, a payee and a list of titles.
class Boletos {
  public:
    TipoBanco tipoBanco = TipoBanco::NaoDefinido;
    Cedente cedente;
    std::vector<Titulo> titulos;

    const Banco& banco() const { return boleto::banco(tipoBanco); }
    Titulo& novoTitulo() { return titulos.emplace_back(); }
    // Raises BoletoError when the title cannot be made for this bank ("Tamanho Máximo do Nosso
    // Número é: 11", a value beyond the code's ten digits, a field too long for its place).
    DadosBoleto calcular(const Titulo& titulo) const;
    // Every title's, in order; raises "Lista de Boletos está vazia" without titles.
    std::vector<DadosBoleto> calcularTodos() const;
    // The bank's 25-digit free field of the title.
    std::string campoLivre(const Titulo& titulo) const;
};

// The digitable line of a 44-digit bar code.
std::string linhaDigitavel(std::string_view codigo44);
// The 44 digits of a bar code: bank, "9", general check digit, factor, value and free field.
std::string montarCodigoBarras(const Banco& banco, const QDate& vencimento, int64_t valorCentavos,
                               std::string_view campoLivre);
// The date that many business days (Monday to Friday) after the given one.
QDate diasUteisApos(const QDate& data, int dias);

}  // namespace pdv::platform::boleto
