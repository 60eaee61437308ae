// The sale window's actions that need a supervisor's approval before they change the current
// sale: cancelling it, removing items, changing an item's price and viewing its costs. They talk
// to the operator through the dialog service only, so they run without the window; the window
// calls them and reloads the sale when they return true.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pdv::sale {

// The items of the current sale as the checkout grid lists them: their venda_itens hibrido_id
// in grid order (the "sequence" an operator types is the 1-based place in this list).
using LinhasDaGrade = std::vector<int64_t>;

// F7. True when the sale was cancelled (and queued for upload, or dropped for an edited quote).
bool CancelarVenda(int64_t vendaId);
// F2. True when rows were removed.
bool RemoverItem(int64_t vendaId, const LinhasDaGrade& linhas);
// Ctrl+A. True when a price was changed.
bool AlterarPreco(int64_t vendaId, const LinhasDaGrade& linhas);
// F11. Opens the cost view after approval.
void VerCusto(int64_t vendaId);

// The local side of a cancel: the reason on the sale, its items cancelled, placeholder rows gone.
void CancelarVendaLocal(int64_t vendaId, const std::string& motivo);

}  // namespace pdv::sale
