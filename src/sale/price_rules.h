// Price rules that replace the price of the sale's price table on draft items: the quantity
// price (acima de), campaigns and the terminal's alternative price.
#pragma once

#include <string>

#include "platform/json/json.h"

namespace pdv::sale {

namespace json = platform::json;

// Quantity price on the item being added.
void AplicarPrecoAcimaDeItem(json::Object& item);
// Quantity price on every eligible stored row of the item's product in its sale.
void AplicarPrecoAcimaDe(json::Object& item);
// Withdraws the quantity price from a product's eligible rows when the draft no longer reaches it.
void VerificarPrecoAcimaDe(const std::string& vendaId, const std::string& produtoId);
// Campaign price on the item being added.
void AplicarCampanha(json::Object& item);
// The terminal's alternative price: applied to the eligible rows when the threshold is reached,
// or (reverter) withdrawn when it no longer is.
void AplicarPrecoAlternativo(const std::string& vendaId, bool reverter);

}  // namespace pdv::sale
