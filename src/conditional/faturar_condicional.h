// Invoicing a conditional's kept items into the open sale: the rows the selection window shows
// (one per item still with the customer, filled by the sale window) and their insertion into the
// sale's local items.
#pragma once

#include <cstdint>

#include "platform/json/json.h"

namespace pdv::conditional {

// The sale item a ticked selection row becomes: every field of the row under its own name, then
// "hibrido_venda_id" = the sale, "status" "rascunho", "armazenamento_id" and "pdv_id" of the
// terminal, "origem" empty, and the grade texts after the description ("CAMISA COR AZUL TAM M":
// descricao, desc_grade_1 and grade_1, then desc_grade_2 and grade_2, each trimmed, each pair only
// when its desc_grade is not blank).
platform::json::Object ItemDaSelecao(const platform::json::Object& linha, int64_t vendaId);

// Inserts every ticked row ("seleciona" true) into the sale (InserirItemCondicional) in one
// transaction: either all of them are on the sale afterwards or, when one fails, none is and the
// error is passed on. A row whose conditional item (condicional_item_id) is already on the sale is
// skipped, so confirming twice never bills an item twice. Returns how many rows were inserted.
int InserirItensSelecionados(const platform::json::Array& linhas, int64_t vendaId);

}  // namespace pdv::conditional
