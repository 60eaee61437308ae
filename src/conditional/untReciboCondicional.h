// The receipt of a conditional sale or reservation: the customer's copy of what was lent, built
// from the back office's report of the conditional (its "pdf" reply in JSON) as tagged receipt
// text.
#pragma once

#include <cstdint>
#include <string>

#include "platform/json/json.h"
#include "printing/comprovante_comum.h"

namespace pdv::conditional {

// The company head, "*** C O N D I C I O N A L ***" (or "*** R E S E R V A ***" for tipo_operacao
// 2), the issue date and the due date (the issue date plus dias whole days), operator, seller and
// customer, the pending, given-back and invoiced items (a section for each list that has any),
// the conditional's number as a 12-digit bar code, the consent to invoicing and promissory notes
// within dias days, a signature line and the closing lines; a reservation then adds a short tag
// with its number and the pending pieces, cut apart.
//
// Each item line shows the product, its description cut or padded to whole characters so the line
// is the receipt's width, and its unit value. A section's totals count pieces: "Total Itens" adds
// the items' quantidade and "Total Valor" adds valor_final x quantidade (an item without a
// quantidade counts as one piece). Data from the report is escaped; a missing member prints empty
// or 0.
std::string ImprimirCondicional(platform::json::Object& relatorio, const printing::ReceiptSettings& conf,
                                int64_t dias);

}  // namespace pdv::conditional
