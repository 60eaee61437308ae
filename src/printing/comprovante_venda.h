// Receipt texts of a sale document (the sale JSON object): the non-fiscal sale document, pre-sale
// or quote receipt, the exchange slip, and the block the NFC-e receipt prints at its end.
//
// Members the document lacks read as "", 0 or false and are then held in it with a null value;
// a member holding text that is not a number, read as a number, raises
// platform::json::ConversionError and no text is returned. Data values are escaped (EscaparTexto).
#pragma once

#include <string>

#include "platform/json/json.h"
#include "printing/comprovante_comum.h"

namespace pdv::printing {

// The sale's surcharge besides products, freight, ST and IPI (the receipt's "Total Outros", a
// list's "Out.Desp."), in a sale document or a back office's row of a sale: total_outras_despesas,
// the member the terminal sends it in, when it holds an amount; else total_outros_acrescimo, the
// back office's figure of the sale's other surcharges; 0 when neither is there.
double OutrasDespesasVenda(const platform::json::Object& venda);

// The sale document, pre-sale or quote receipt (printed as "venda" / "Venda").
std::string MontarComprovanteVenda(platform::json::Object& documento, const ReceiptSettings& conf);
// The exchange slip "COMPROVANTE PARA TROCA": who bought which document, no items or values
// (printed as "Comprovante Troca").
std::string MontarComprovanteTroca(platform::json::Object& documento, const ReceiptSettings& conf);
// The customer, seller, bar code and the sale's additional data printed after the NFC-e receipt's
// own content, then the operator, the feed and the cut; none of the non-fiscal receipt's footer
// (shop messages, footer text, the maker's web address). It does not start with "</zera>".
std::string MontarComplementoNfce(platform::json::Object& documento, const ReceiptSettings& conf);

}  // namespace pdv::printing
