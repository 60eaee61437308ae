// The promissory notes of a credit sale on A4 paper: one note per instalment, four to a page.
#pragma once

#include "platform/json/json.h"
#include "platform/report/layout.h"
#include "printing/relatorios/parcelas.h"

namespace pdv::printing {

// The notes of contexto's "itens", in their order (no item: no page). Each note is a 266-pixel
// band with the labels lDocumento (documento, two blanks and "(parcela/parcela_de)"), lValor
// (valor through the totals mask), lVencimento ("05 de março de 2024"), lFavorecido (the
// company's legal name), lValorExtenso (valor in words), lFavorecidoCidade, lSacado,
// lSacadoEndereco, lSacadoCidade (the customer) and lDataEmissao (datacriacao at -03:00,
// "dd/mm/yyyy"), the note's fixed texts, the guarantor's column and a dotted cutting line; the
// logo, stretched to its frame, as imgLogo. An item without datacriacao gets the current time in
// contexto. Raises platform::report::ReportError when the pages cannot be laid out.
platform::report::Document RelatorioPromissoria(platform::json::Object& contexto,
                                                const AjustesRelatorio& ajustes);

}  // namespace pdv::printing
