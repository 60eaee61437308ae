// The bank slips of the back office's express bank-slip reply (finance/boleto-express/boleto).
//
// The reply: "layout" ("carne", exactly, for the booklet; anything else the standard slip with
// its delivery-receipt stub), "carteira" (codigo_banco, agencia, digito_agencia, conta_corrente,
// digito_cc, codigo_cedente, nome_correntista, modalidade, carteira, protesto in business days),
// "empresa" (the payee: bairro, cep, cidade, cnpj, complemento) and "itens", one title each
// (vencimento "yyyy-mm-dd", datacriacao ISO 8601, documento, id as the bank's own number, valor,
// cliente {nome, cpf_cnpj, endereco, numero, bairro, cidade, uf, cep}). Missing members read as
// empty text or zero.
//
// Bank by codigo_banco: 11 and 237 Bradesco, 104 Caixa Econômica, 341 Itaú, 748 Sicredi, 756
// Sicoob (Bancoob); any other leaves the bank undefined ("Não definido": slips without a bar code).
// Every title: species "DM", acceptance "S", interest 2% a month and a fine of 1% after the due
// date, protest after carteira.protesto business days (none when 0), no discount.
#pragma once

#include <string>

#include "platform/boleto/relatorio_boleto.h"
#include "platform/json/json.h"

namespace pdv::printing {

inline constexpr const char* kTituloBoletos = "Varnel Sistemas :: Boletos";
inline constexpr const char* kSoftwareHouseBoletos = "Varnel Sistemas (www.varnelsistemas.com.br)";
// The slips go to an installed printer of this name, else to the default one.
inline constexpr const char* kImpressoraBoletos = "Varnel";

// Empties the titles and sets the bank and the payee from the reply's carteira and empresa.
void ConfigurarCedenteBoleto(platform::boleto::Boletos& boletos, platform::json::Object& resposta);
// Adds one title from an element of itens and the reply's carteira. A vencimento that is not a
// "yyyy-mm-dd" date raises platform::boleto::BoletoError (never a slip due today by default).
void AdicionarTituloBoleto(platform::boleto::Boletos& boletos, platform::json::Object& titulo,
                           platform::json::Object& carteira);
// The slips of the reply laid out, the banks' logos read from pastaLogos. Raises
// platform::boleto::BoletoError with the component's message ("Lista de Boletos está vazia",
// "Tamanho Máximo do Nosso Número é: 8", ...).
platform::report::Document MontarBoletos(platform::json::Object& resposta, const std::string& pastaLogos);
// MontarBoletos with the logos beside the executable (PastaAplicacao + "logos"), written as the
// PDF file arquivoPdf (whole or not at all). Raises as MontarBoletos and
// platform::report::ReportError for a file that cannot be written.
void GerarBoletos(platform::json::Object& resposta, const std::string& arquivoPdf);
// The logos folder beside the executable.
std::string PastaLogosBoletos();

}  // namespace pdv::printing
