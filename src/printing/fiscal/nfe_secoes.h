// The sections shared by the NFC-e and the NF-e fillings: the technical-responsible group, the
// issuer, the items with their taxes, the totals, the payment lines and the additional texts,
// copied from a sale document (the JSON of the sale) into the note's model. Each section takes
// the model of the note being filled (65 or 55), where the two fillings differ.
//
// Values of the document are read with the readers below. A value the note cannot carry (a number
// that does not read as one, a date that is not ISO 8601) stops the filling with a message that
// names the field and where it is (PararEmissaoFiscal: the operator sees it, the caller's log
// names it); a missing, null or blank value reads as 0, empty or false.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/fiscal/nota.h"
#include "platform/fiscal/note_document.h"
#include "platform/json/json.h"

namespace pdv::printing {

enum class ModeloNota { NFCe, NFe };

// The system maker's identification carried by infRespTec.
struct ResponsavelTecnico {
    std::string CNPJ;
    std::string xContato;
    std::string email;
    std::string fone;
};
// From conf.ini's [fiscal] resptec_* keys (their defaults when absent).
ResponsavelTecnico LerResponsavelTecnico();

// Money, quantities and rates as the note takes them: four decimals, halves to even.
platform::fiscal::Decimal ValorFiscal(double valor);
// An amount of the note with two places: the sale's rounding of totals (ArredondarDecimal with 2
// places of kind "T"), the one rounding of an item's value in the sale and in its note.
platform::fiscal::Decimal ArredondarTotal2(double valor);
// A number of the sale document (or of one of its records): missing, null or blank reads as 0; a
// text that does not read as a number stops the filling naming the field and `onde` ("documento",
// "item 2 (SUCO DE UVA)", "pagamento 1").
double NumeroDocumento(const platform::json::Object& o, std::string_view chave,
                       const std::string& onde = "documento");
// A member read as a Boolean: true, a number other than 0 or the text "true" (any case).
bool LogicoDocumento(const platform::json::Object& o, std::string_view chave);
// A code of the document as a whole number: 0 when its text is not one.
int InteiroDocumento(std::string_view texto);
// "1.234,56": two decimals, "," for decimals and "." for thousands.
std::string TextoDecimal(double valor);

void PreencherResponsavelTecnico(platform::fiscal::Note& nota, const ResponsavelTecnico& resp);
// emit, ide/cUF and ide/cMunFG from the member empresa (NFC-e) or emitente (NF-e).
void PreencherEmitente(platform::fiscal::Note& nota, const platform::json::Object& venda, ModeloNota modelo);
// One det per element of itens (and exporta for an export). Accumulates the working keys
// vprodutos and vdesconto (and calcFrete for the NF-e) of the document, which the caller sets to
// 0 first, and may write the item keys tributavel_valor, tributavel_quantidade, origem_mercadoria.
// An item's value is the sale's (vl_produtos): vProd - vDesc carries it exactly. A final
// consumer's item declares its approximate taxes (vl_ibpt) rounded to two places by
// ArredondarTotal2, once: the note's vTotTrib and its text are that figure's sum.
void PreencherItens(platform::fiscal::Note& nota, platform::json::Object& venda, ModeloNota modelo);
// ICMSTot, retTrib and ISSQNtot. The product, discount, freight, insurance and other-expense
// totals are the sums of the note's items; vNF is the document's total_nota.
void PreencherTotais(platform::fiscal::Note& nota, const platform::json::Object& venda, ModeloNota modelo);
void PreencherInformacoesComplementares(platform::fiscal::Note& nota, const platform::json::Object& venda,
                                        ModeloNota modelo);
// For a final consumer whose note declares approximate taxes (vTotTrib above 0, so after
// PreencherTotais): the observations "Fonte IBPT: " with "Valor Aprox.tributos " + vTotTrib
// ("." for decimals, no trailing zeros) + " (" + aliq_ibpt + " %)", and "Lei". infAdFisco empty.
void PreencherObservacoesIbpt(platform::fiscal::Note& nota, const platform::json::Object& venda);

// The payment lines (pag).
// A line of that type (tPag) and value, paid at once (indPag 0).
platform::fiscal::DetPag LinhaPagamento(const std::string& tPag, const platform::fiscal::Decimal& valor);
// A return, complement or adjustment pays nothing: `pag` gets its one line "90" and true comes
// back; otherwise `pag` is emptied and false comes back.
bool PagamentoSemValor(platform::fiscal::Pag& pag, const platform::json::Object& venda);
// One line for every payment record of a value (cash 01, cheque 02, credit 03, debit 04, credit
// voucher 05, gift voucher 12, PIX 17, cashback 99; any other type as cash); the change records
// ("troco") are left out and what the records pay beyond `total` is the change (vTroco). Returns
// what they leave unpaid of `total` (0 when they cover it).
platform::fiscal::Decimal LinhasPagamento(platform::fiscal::Pag& pag, const platform::json::Array& registros,
                                          const platform::fiscal::Decimal& total);

// The note's totals by the layout's rules (platform/fiscal/totals.h), on its XML before it is
// signed: a note whose vNF does not add up from its items stops with the reasons.
void ConferirTotaisNota(const std::string& xml);
void ConferirTotaisNota(const platform::fiscal::NoteDocument& xml);
// The signed note against the official schema beside the program: a note the schema refuses
// stops with the schema's messages.
void ValidarNotaNoSchema(const std::string& xml);
void ValidarNotaNoSchema(const platform::fiscal::NoteDocument& xml);

// What a filling wrote into its working copy of the sale document, written into the document:
// vprodutos, vdesconto and calcFrete; cliente.fone; bc_icms and total_icms; and of each item
// aliq_icms, vl_icms, bc_icms, tributavel_valor, tributavel_quantidade and origem_mercadoria.
void GravarChavesDaNota(platform::json::Object& documento, const platform::json::Object& preenchido);

}  // namespace pdv::printing
