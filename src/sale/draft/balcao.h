// The counter layout's item rows (terminal layout "balcao"): what a typed discount, final value or
// quantity does to a row of venda_itens, how a row's subtotal and ICMS are recomputed, how a row
// is written through to the table, and the statements that make a draft's stored values agree.
//
// A row is a JSON object whose members are venda_itens columns (as LinhasBalcao reads them).
// Nothing here needs a window; the counter grid of the sale window calls it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/json/json.h"

namespace pdv::sale {

namespace json = platform::json;

// A typed discount percent: vl_desconto := valor x aliq_desconto / 100 and valor_final := valor -
// vl_desconto; a value that cannot be computed leaves vl_desconto 0.
void AlterarDescontoBalcao(json::Object& linha);

// A typed final value. Above valor (a raised price): no discount, and valor, valor_unitario and
// tributavel_valor take it (rounded to the configured unit places). Otherwise the discount percent
// and value follow from it. When it cannot be computed (valor 0), the discount goes to 0 and
// valor_final back to valor_unitario.
void AlterarValorFinalBalcao(json::Object& linha);

// Enter on the discount column: valor_final := valor - (valor x aliq_desconto / 100, 7 places).
void AplicarDescontoBalcao(json::Object& linha);

// The row's discount from its final value (or a raised price), then its subtotal and ICMS, and
// valor_final rounded to 7 places. A row without a unit price gets no discount percent.
void RecalcularItemBalcao(json::Object& linha);
// The discount against valor_unitario and vl_produtos := quantity x valor_final (each rounded to
// its configured places), rounded to 2 places.
void CalcularSubTotalItemBalcao(json::Object& linha);
// ICMS and ICMS ST from the row's rates: nothing without aliq_icms; the ST only with aliq_mva.
void CalcularIcmsItemBalcao(json::Object& linha);

// What a row gets before it is written: entrega as "true" or "false" (true when its text begins
// with "t"), and for a row with a product vl_produtos := valor_final x quantidade (2 places).
void PrepararGravacaoBalcao(json::Object& linha);

// The three statements that make the draft's stored values agree (a raised price becomes the
// row's price; line values, cost and profit; the discount of a row sold below its price).
void NormalizarItensBalcao(int64_t vendaId);

// The draft's rows whose status is empty or 'rascunho', in stored order (every column, null
// columns null, and n_marca: the brand of the row's product).
std::vector<json::Object> LinhasBalcao(int64_t vendaId);
// One row by its hibrido_id; empty when it is gone.
json::Object LinhaBalcao(int64_t hibridoId);

// Writes the row through to venda_itens and normalises the draft, in one transaction: a row with
// a hibrido_id is updated in the members that differ from `original` (the row as last read); a
// new row (no hibrido_id) is inserted with its non-null members and gets its hibrido_id. Only
// members that are columns of venda_itens are written. Raises on a database failure, which
// leaves the table as it was; a row whose valor, valor_unitario or valor_final is below zero, and a
// write that would leave a line or the draft's totals beyond money, write nothing and end the
// operation with "Valor Invalido".
void GravarLinhaBalcao(json::Object& linha, const json::Object& original, int64_t vendaId);

// Deletes the row; the number of rows deleted (0 when it was already gone).
int ExcluirLinhaBalcao(int64_t hibridoId);

}  // namespace pdv::sale
