// What the buttons of the customer history act with (a stored sale or quote and its exchange slip
// are printed again by printing/reimpressao): the booklet and promissory notes' data, the NFC-e of a
// non-fiscal sale document (DAV), the resend of a pending SAT/MFE coupon; and the seams of the conditional,
// return and order windows the history opens.
//
// The window calls these only for a selected row: an empty list asks nothing of the back office.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/json/json.h"
#include "platform/seam/seam.h"
#include "startup/backoffice/backoffice.h"

namespace pdv::accounts {

// The booklet and promissory notes' data of a sale: GET financeiro/carne/<id> on the main API
// host ("itens", "empresa", "cliente"). A refusal shows its "msg", else the raw reply (or why none
// came), in an error box: nothing.
std::optional<platform::json::Object> BuscarCarne(int64_t vendaId, const startup::WaitFor& waitFor = {});

// The document handed to the fiscal copy of a DAV: the fetched sale without the back office's
// "certificado"; with formaPagamento (SAT/MFE) one payment line of that kind for the whole
// total_nota in place of "pagamento"; "documento_fiscal_id" the sale's id as text; "certificado"
// the terminal's certificate record (parametros_certificado) without its password, which the
// emission reads from the local table itself.
platform::json::Object MontarDocumentoNfce(platform::json::Object vendaBuscada, int64_t vendaId,
                                           const std::string& formaPagamento);

// "Gerar NFC-e" on a sale row: refused with "Ja é um documento fiscal" unless the kind, trimmed
// and lower-cased, is "dav", and with "Ja foi gerado documento fiscal para esta venda" when a
// fiscal document was made already. With the SAT/MFE device the payment kind is asked
// (formaPagamento; blank: "Forma de Pagamento não informado"). Then the sale is fetched, its
// fiscal document built (MontarDocumentoNfce), "CPF na Nota?" asked (Yes: InformarCpfNota), and
// the fiscal copy made as an NFC-e of the terminal's series (ConverterVendaFiscal: emitted, stored,
// queued, offered for print). True when the copy was attempted, so the page is loaded again.
bool GerarNfceDav(int64_t vendaId, const std::string& abreviacao, bool docFiscal,
                  const std::function<std::string()>& formaPagamento, const startup::WaitFor& waitFor = {});

// "Enviar Sefaz" on a sale row of kind "NFC" (exactly; any other row: nothing): without the SAT/MFE
// device, "Rotina valida somente para cupom fiscal SAT/MFE"; with it, the sale fetched with the
// SAT/MFE flag goes to the bridge and then to the back office (EnviarCFe). "Processado com
// sucesso" and true only when the coupon was authorised and the back office took it; whatever
// failed has been said.
bool EnviarSefazCupom(int64_t vendaId, const std::string& abreviacao, const startup::WaitFor& waitFor = {});

namespace seams {
// Imports an order of the back office as a draft of the sale window: tipoDocumento 3 (DAV) or 4
// (quote), the order's id, as a conversion (a won quote's DAV) or for editing. Empty: the operator
// is told it is not available.
inline platform::seam::Seam<void(int64_t tipoDocumento, int64_t pedidoId, bool converter, bool editar)>
    orderImport{"orderImport"};
// Prints a conditional sale's receipt. Empty: the operator is told it is not available.
inline platform::seam::Seam<void(int64_t condicionalId)> conditionalReceipt{"conditionalReceipt"};
// Opens a conditional sale in its editor, modally. Empty: the operator is told it is not
// available.
inline platform::seam::Seam<void(int64_t condicionalId)> conditionalEditor{"conditionalEditor"};
// Prints a return's voucher, fetched from the back office. Empty: the operator is told it is not
// available.
inline platform::seam::Seam<void(int64_t devolucaoId)> returnVoucher{"returnVoucher"};
}  // namespace seams

}  // namespace pdv::accounts
