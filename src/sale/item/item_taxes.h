// Taxes of one item (ICMS, ICMS-ST, PIS, COFINS) and the totals of a sale written into its
// vendas row.
#pragma once

#include <string>

#include "platform/json/json.h"

namespace pdv::sale {

namespace json = platform::json;

// ICMS, ICMS-ST, PIS and COFINS values of the item from the rates it holds.
void CalcularImpostosItem(json::Object& item);

// Sums the sale's counted items (status other than 'cancelada') into its vendas row, each money
// total rounded to 2 places (ArredondarDecimal; total_nota the sum of the rounded totals, the
// weights as summed), with the down payment; with inutilizada the row's status becomes "inutilizada". The two
// flags and the text are what callers pass and have no effect.
void TotalizarVenda(const std::string& vendaId, bool, bool, const std::string&, double entrada,
                    bool inutilizada);

}  // namespace pdv::sale
