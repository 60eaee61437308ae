// Taxes of one item (ICMS, ICMS-ST, PIS, COFINS) and the totals of a sale written into its
// vendas row.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/db/query.h"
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

// The note's total of a sale's (or a pre-sale's) summed totals, each taken at its cents
// (EmCentavos) and added up: products + IPI + freight + other expenses + ICMS ST - discount.
double TotalDaNota(double produtos, double ipi, double frete, double despesas, double icmsSt,
                   double desconto);

// The item columns the sale's totals are summed from, in the order TotaisDosItensGravados takes
// their stored values.
const std::vector<std::string>& ColunasDosTotais();

// The update of the sale's row TotalizarVenda writes, from the items as their rows store them,
// without reading them: linhas holds, for each row in the order TotalizarVenda's query reads them,
// the stored values of ColunasDosTotais() (in that order; a null as std::nullptr_t). Summed as that
// query sums them: each term by SQLite's arithmetic on the stored values (a text that is no number
// reading as 0), over the rows whose status is not 'cancelada' (compared byte by byte), added in
// row order as doubles (as an integer while every term is one). Empty when a value is not summed
// here exactly (a text with digits, an integer overflow): the caller writes the rows and calls
// TotalizarVenda.
std::optional<json::Object> TotaisDosItensGravados(
    const std::string& vendaId, const std::vector<const std::vector<platform::db::Param>*>& linhas,
    double entrada, bool inutilizada);

}  // namespace pdv::sale
