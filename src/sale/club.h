// The discount club: club prices that follow the sale's customer.
#pragma once

#include <cstdint>

#include "platform/json/json.h"

namespace pdv::sale {

namespace json = platform::json;

// The club rule on one item for a customer who is (membro) or is not a member.
void PrecoClubeItem(json::Object& item, bool membro);
// PrecoClubeItem, then NormalizarItem.
void AplicarClubeItem(json::Object& item, bool membro, int64_t vendaId);
// Re-prices every draft item of the sale for its current customer.
void AplicarClubeVenda(int64_t vendaId);

}  // namespace pdv::sale
