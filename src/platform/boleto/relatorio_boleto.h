// The page layouts of bank slips, on platform/report.
//
// Standard: one A4 page per title with the delivery-receipt stub the payer signs, the payer's
// receipt and the compensation slip with the bar code. Booklet (carnê): three slips to an A4 page,
// each with the payer's stub on the left.
//
// The bar code is Interleaved 2 of 5 at the interbank module: narrow bar 0.254 mm, wide bar three
// times that (zint's ratio), 13 mm tall, with at least 5 mm of white on each side; the 44 digits
// take 405 modules, 102.87 mm. Named items for readers and tests, once per slip on its
// compensation part: "barras" (the code), "lLinhaDigitavel", "lNossoNumero", "lVencimento",
// "lValor", "lSacado", "lDocumento", "lCedente", "lAgenciaCodigo", "lInstrucao1" to "lInstrucao3";
// the stub's as "lCanhoto..." (lCanhotoNossoNumero, lCanhotoValor, ...), the payer's receipt of
// the standard slip as "lRecibo..."; "lBanco" on each header.
#pragma once

#include <QString>

#include "platform/boleto/boleto.h"
#include "platform/report/layout.h"

namespace pdv::platform::boleto {

enum class LayoutBoleto { Padrao, Carne };

struct AjustesBoleto {
    // The folder of the banks' logos: "<bank number as 000>.png" (237.png); a missing file prints
    // the bank's name instead.
    QString pastaLogos;
    QString titulo;         // the document's title
    QString softwareHouse;  // printed small under each compensation slip
};

inline constexpr double kModuloMm = 0.254;
inline constexpr int kModulosCodigo = 405;  // start 4 + 22 pairs of 18 + stop 5
inline constexpr double kAlturaBarrasMm = 13;

// Lays the component's titles out, in order. Raises BoletoError for a title the bank cannot take
// ("Lista de Boletos está vazia" without titles) and report::ReportError for a page that fails.
report::Document relatorioBoletos(const Boletos& boletos, LayoutBoleto layout, const AjustesBoleto& ajustes);

}  // namespace pdv::platform::boleto
