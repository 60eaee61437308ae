// The return and exchange voucher: the customer's copy of what was taken back, with the credit
// voucher the return created as a Code 128 bar code of its number, built from the back office's
// return document (the confirmation's reply or the return's report) as tagged receipt text.
#pragma once

#include <string>

#include "platform/json/json.h"
#include "printing/comprovante_comum.h"

namespace pdv::conditional {

// The company head, "*** D E V O L U Ç Ã O  (TROCA) ***", the customer, the seller, the return's
// number beside its issue date, the items (code and description, then quantity x final unit
// value and subtotal), the total of pieces and the return's value, the credit voucher's number
// as a bar code of at least twelve digits, the notice that the voucher must be shown, the
// return's display text (display) and the closing lines. Every line ends in CR LF.
//
// Data from the document is escaped. A missing member prints empty or 0; a credit number that is
// missing or not above 0 raises std::invalid_argument: a voucher is never printed without the
// credit it stands for. A member holding text where a number belongs raises the JSON model's
// conversion error.
std::string MontarComprovanteDevolucao(platform::json::Object& documento,
                                       const printing::ReceiptSettings& conf, const std::string& display);

}  // namespace pdv::conditional
