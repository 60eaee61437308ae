// Receipt text of a cash withdrawal ("sangria") or deposit ("supply") that the back office has
// accepted: the reply's object "report"; reading rules as for the sale receipts.
#pragma once

#include <string>

#include "platform/json/json.h"
#include "printing/comprovante_comum.h"

namespace pdv::printing {

// "*** S A N G R I A ***" for a withdrawal, "*** S U P R I M E N T O ***" otherwise; the movement's
// id as a 12-digit bar code and a signature line for the person who handled the money (printed as
// "Sangria" for both kinds).
std::string MontarComprovanteMovimentoCaixa(platform::json::Object& relatorio, bool sangria,
                                            const ReceiptSettings& conf);

}  // namespace pdv::printing
