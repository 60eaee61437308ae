// Receipt texts of the back office's store-credit reports: a customer's open instalments and the
// receipt of a settlement. Both take the reply's object "report"; reading rules as for the sale
// receipts (missing members read as "", 0 or false; text that is not a number raises
// platform::json::ConversionError).
#pragma once

#include <string>

#include "platform/json/json.h"
#include "printing/comprovante_comum.h"

namespace pdv::printing {

// "* P E N D E N C I A S   F I N A N C E I R A *": the instalments with their totals overdue (due
// on or before today) and still to fall due (printed as "Pendencias").
std::string MontarComprovantePendencias(platform::json::Object& relatorio, const ReceiptSettings& conf);
// "*** R E C I B O ***": the settled instalments, totals summed from the rows, and the settlement
// kinds (printed as "Recibo").
std::string MontarReciboBaixa(platform::json::Object& relatorio, const ReceiptSettings& conf);

}  // namespace pdv::printing
