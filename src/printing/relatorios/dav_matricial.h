// The sale document (a DAV or a quote) as a banded report for the dot-matrix printer: paper
// 210 × 139 mm; a title band with the company, the document line and the customer; one detail
// row per item; a summary with the additional data, the payment terms and instalments on the
// left and the totals on the right.
#pragma once

#include <QStringList>

#include <string>

#include "platform/json/json.h"
#include "platform/report/report.h"
#include "printing/relatorios/dav_comum.h"

namespace pdv::printing {

// The lines of the additional-data memo: the shared terms lines (LinhasCondicaoDav), then the
// instalments of "dados_crediario" two to a line.
QStringList LinhasDadosAdicionais(platform::json::Object& documento, const AjustesDav& ajustes);

// The report and its rows (one per element of "itens"). Without unit values every unit value,
// discount rate and line total shows as zero; the totals show their real values. A member that
// is not a number where one is read raises a conversion error.
struct DavMatricial {
    platform::report::Report relatorio;
    platform::report::Rows linhas;
};
DavMatricial MontarDavMatricial(platform::json::Object& documento, bool valoresUnitarios,
                                const AjustesDav& ajustes);

// Prints the sale document: a quote ("ORC") asks first whether to print its unit values; then
// the report goes straight to the page printer or to the preview (ImprimirRelatorioDav). A
// failure raises with a message.
void ImprimirDavMatricial(platform::json::Object& documento, bool direto);

}  // namespace pdv::printing
