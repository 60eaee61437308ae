// The sale document (DAV, quote, ...) on A4 paper, mirrored: two identical copies on one page when
// the document has at most 16 items (each with 16 rows, blank past the last item), one long copy
// over as many pages as it needs otherwise, its totals once at its end.
//
// Each copy: a spacer, the title (logo, company, emission, seller, document, customer), the
// column header, the rows, the totals beside the additional data and payment terms, and the
// print footer. The "krano" variant has no discount columns nor "ICMST ST:", sums only
// total_outras_despesas into "Outros :", and shows the products' reference and location on its
// second copy.
#pragma once

#include "platform/json/json.h"
#include "platform/report/layout.h"
#include "printing/relatorios/dav_comum.h"

namespace pdv::printing {

// Reads the session's masks, footer and logo, asks the quote's unit-values question, lays the
// document out and prints it on the default printer (direto) or shows the preview. A failing
// print raises platform::report::ReportError; a member that does not read as its number raises
// platform::json::ConversionError (nothing is printed). The variant raises std::invalid_argument
// for an emission date that does not read; the default layout prints "Data: Falhou " instead.
void ImprimirDavEspelhado(platform::json::Object& documento, bool direto, bool krano);

// The laid-out pages of the document (needs a QGuiApplication for the fonts' metrics). Without
// valoresUnitarios every unit value, discount rate and line total prints as zero; the totals
// print as they are.
platform::report::Document MontarDavEspelhado(platform::json::Object& documento, const AjustesDav& ajustes,
                                              bool krano, bool valoresUnitarios);

}  // namespace pdv::printing
