// Adding a product to a draft sale: the code is looked up in the sale's price table, checked,
// priced (alternative price, club, campaign, quantity price), checked against stock, normalised
// and written to venda_itens; a kit becomes one row per component.
#pragma once

#include <cstdint>
#include <string>

#include "platform/json/json.h"

namespace pdv::sale {

namespace json = platform::json;

// True when at least one row was written. porValor: quantidade holds an amount of money (a scale
// label priced by value). itemId: the venda_itens row to rewrite, 0 for a new one. tabelaId: -1
// for the sale's own table. The last flag is what callers pass and has no effect.
bool AdicionarItemVenda(const std::string& codigo, int64_t vendaId, bool porValor, double quantidade,
                        int64_t itemId, int64_t tabelaId, bool = false);

// Stores an item brought from a conditional sale.
void InserirItemCondicional(json::Object& item);

// The produto_id of the last ordinary item added ("" at start).
extern std::string UltimoProdutoId;

}  // namespace pdv::sale
