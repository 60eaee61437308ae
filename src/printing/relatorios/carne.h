// The instalment booklet of a credit sale on A4 paper: one payment slip per instalment, each with
// a stub for the shop, four to a page.
#pragma once

#include "platform/json/json.h"
#include "platform/report/layout.h"
#include "printing/relatorios/parcelas.h"

namespace pdv::printing {

// The slips of contexto's "itens", in their order (no item: no page). Each is a framed 256-pixel
// band: on the left the stub (lCanhotoParcela, lCanhotoVencimento, lCanhotoDocumento,
// lCanhotoValor and an empty "Data Pagamento"), on the right the slip (lEmitente,
// lEmitenteEndereco, lEmitenteCidade, lParcela "parcela/parcela_de", lVencimento "dd/mm/yyyy",
// lDocumento, "R$" as the kind, lProcessamento (the shop's date of the moment datacriacao names),
// lValor, and the payer lSacado, lSacadoEndereco, lSacadoCidade). The logo sits on the stub
// (imgLogoCanhoto) and on the slip (imgLogo). An item without datacriacao gets the current time in
// contexto. Raises platform::report::ReportError when the pages cannot be laid out.
platform::report::Document RelatorioCarne(platform::json::Object& contexto, const AjustesRelatorio& ajustes);

}  // namespace pdv::printing
