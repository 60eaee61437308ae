// Taking back goods of a conditional sale or reservation: the list of the items still with the
// customer, the scans that mark the pieces coming back, and the totals the give-back window shows.
// The marked quantities go to the back office through TCondicional::DevolverItens.
#pragma once

#include <string>

#include "platform/json/json.h"
#include "platform/table/table.h"

namespace pdv::conditional {

// The fields of the list: produto_id, descricao, id (the item inside the conditional), gtin,
// gtin_grade, codigo_interno, valor_unitario, data_inclusao ("dd/mm/yyyy hh:mm"), grade_1, grade_2,
// grade_id, qtde_devolvida (what is being given back), quantidade (what the customer holds). Only
// qtde_devolvida is editable.
void DefinirCamposDevolucao(platform::table::Table& itens);

// One row per element of the items still to invoice ("sell-item": condicional_item_id into id,
// codigo_grade into codigo_interno, valor_final into valor_unitario), nothing given back yet.
void CarregarItensDevolucao(platform::table::Table& itens, const platform::json::Array& elementos);

// One scan of the code field: an optional quantity before "*" or "X" (1 without one), then the
// code. An 8-character code of "9" and six digits names a variant (grade_id), of "8" and six digits
// a product id; any other code, an odd 8-character one included, is matched against the product id
// (leading zeros ignored), gtin, gtin_grade and codigo_interno. The quantity is spread over the
// matching rows in order, each taking up to what it still holds (compared and kept at the quantity's places).
// Says "Quantidade Superior ao esperado: " and what is left when the matching rows cannot take it all (what
// fitted stays marked), "Produto não localizado" when nothing matches. True when all of it was placed or the
// last row looked at matched. A quantity of 0 places nothing: True when its code matches a row, else
// "Produto não localizado" and False.
bool LerCodigoDevolucao(platform::table::Table& itens, const std::string& texto);

// The sums of quantidade and qtde_devolvida over the rows.
struct TotaisDevolucao {
    double quantidade = 0;
    double devolvendo = 0;
    double pendente() const { return quantidade - devolvendo; }
};
TotaisDevolucao SomarDevolucao(const platform::table::Table& itens);

}  // namespace pdv::conditional
