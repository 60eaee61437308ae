// Printing a finished sale again: the sale document fetched from the back office, and the ways it
// is printed (its fiscal receipt, the sale receipt, a print model the operator chooses), as the
// customer history, the sales dashboard, the conditional and the product and item histories do it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/json/json.h"
#include "startup/backoffice/backoffice.h"

namespace pdv::printing {

// One finished sale as a sale document: GET sales/order/<id>/pdf with the headers "kind-report":
// "json", "xmlEncode": "true" and, with mfe, "mfe": "true". The reply object with "xmlEncode" set
// to true; nothing when the call failed or the reply is not an object (said in a box).
std::optional<platform::json::Object> BuscarDocumentoVenda(int64_t vendaId, bool mfe,
                                                           const startup::WaitFor& waitFor = {});

// How a stored sale is printed again.
enum class Reimpressao {
    Fiscal,       // its fiscal receipt: the SAT extract with the SAT/MFE device, else the NFC-e
    Comprovante,  // the sale receipt
    Escolha,      // the print-model chooser: "Cupom" gives the sale receipt, the others a page layout
};

// The history's rule: a row of kind "NFC" (exactly) prints its fiscal receipt unless the terminal
// prints directly on a model other than "cupom"; printing directly on "cupom" prints the sale
// receipt; everything else asks the chooser. Quotes are given an empty kind.
Reimpressao ComoReimprimir(bool printDireto, const std::string& modeloImpressao,
                           const std::string& abreviacao);

// Fetches the sale (BuscarDocumentoVenda, without the SAT/MFE flag) and prints it as modo says:
// the sale receipt as "venda" with the logo, asking once whether to print again; with the chooser,
// shown before the fetch, "Cupom" gives that receipt and the other answers go through
// TSessao::ImprimirDocumento (closed without a choice: nothing fetched, nothing printed). A sale
// that cannot be fetched prints nothing (the fetch said why).
void ReimprimirVenda(int64_t vendaId, Reimpressao modo, const startup::WaitFor& waitFor = {});

// ReimprimirVenda in the way this terminal's settings give (ComoReimprimir with the session's direct
// printing and print model, and the row's kind: empty for a quote or a row without one).
void ReimprimirVendaComoConfigurado(int64_t vendaId, const std::string& abreviacao = {},
                                    const startup::WaitFor& waitFor = {});

// The exchange slip of a sale, printed as "Comprovante Troca" with the logo and asked again after
// every print until the operator answers No.
void ImprimirValeTroca(int64_t vendaId, const startup::WaitFor& waitFor = {});

}  // namespace pdv::printing
