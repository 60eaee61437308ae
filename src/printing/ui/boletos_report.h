// The bank slips of the back office's express bank-slip reply in the report preview, titled
// "Varnel Sistemas :: Boletos", from which the operator prints them (on the printer named
// "Varnel" when one is installed, else on the default one) or saves them as PDF.
#pragma once

#include "platform/json/json.h"

namespace pdv::printing {

class TfrmBoletoReport {
  public:
    // Builds the slips (printing::MontarBoletos, logos beside the executable) and shows them
    // modally. A slip the component refuses ends the operation with its message (MsgErro) and
    // shows nothing; a failed print or save in the preview is shown and logged.
    static void Imprimir(platform::json::Object& resposta);
};

}  // namespace pdv::printing
