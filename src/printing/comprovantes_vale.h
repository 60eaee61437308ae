// Receipt texts handed out after a sale: the promissory note for an instalment sale, the credit
// voucher, and the gift vouchers of a gift-voucher sale. Each takes the sale document; reading
// rules as for the sale receipts.
#pragma once

#include <string>

#include "platform/json/json.h"
#include "printing/comprovante_comum.h"

namespace pdv::printing {

// "*** P R O M I S S O R I A ***": one note listing every instalment of "desdobramento", the
// promise to pay the company and one signature line (printed as "Promissoria").
std::string ImprimirPromissoria(platform::json::Object& documento, const ReceiptSettings& conf);
// "*** C O N T R A - V A L E ***" from the object "valeCredito": code, value and its bar code
// (printed as "Contra - Vale").
std::string ImprimirContraVale(platform::json::Object& documento, const ReceiptSettings& conf);
// "*** V A L E - P R E S E N T E ***": one complete voucher, cut included, per element of "itens"
// (code from its gtin, value from its valor), all in one text; "" without items (printed as
// "VALE PRESENTE").
std::string ImprimirValePresente(platform::json::Object& documento, const ReceiptSettings& conf);

}  // namespace pdv::printing
