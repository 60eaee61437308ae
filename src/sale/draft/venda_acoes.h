// The sale window's actions that need a supervisor's approval before they change the current
// sale: cancelling it, removing items, changing an item's price and viewing its costs. They talk
// to the operator through the dialog service only, so they run without the window; the window
// calls them and reloads the sale when they return true.
//
// Each touches only the rows of the sale it is given, and what it changes is written in one
// transaction: a failure leaves the sale as it was. A check that fails ends the operation through
// MsgErro ("Sequencia Invalida", "Sequencia Não Localizada !!!", "Valor Informado Identico valor
// atual", "Valor Invalido", "Venda Invalida"); a question or input box cancelled, or an approval
// refused, gives false and changes nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/seam/seam.h"

namespace pdv::sale {

// The items of the current sale as the checkout grid lists them: their venda_itens hibrido_id
// in grid order (the "sequence" an operator types is the 1-based place in this list).
using LinhasDaGrade = std::vector<int64_t>;

// F7. Asks to confirm and for a reason, then a supervisor (kind 2). An edited back-office quote
// is released on the back office (seams::orderEditCancel) and dropped locally without queueing;
// any other sale is voided, queued once as a "venda" entry for upload and its local rows deleted.
// True when the sale was cancelled (the window then reloads its open sales).
bool CancelarVenda(int64_t vendaId);
// F2. Asks the sequence, then a supervisor (kind 1). A row of a kit removes the whole kit; a
// single row re-checks the quantity price of its product and the terminal's alternative price.
// True when rows were removed.
bool RemoverItem(int64_t vendaId, const LinhasDaGrade& linhas);
// Ctrl+A. Asks the sequence and the new price, then a supervisor (kind 0); the row becomes
// promotional, priced by the supervisor (no rule re-prices it afterwards). A price below zero, or
// one that would take the line or the sale's totals beyond money, is refused ("Valor Invalido")
// before the supervisor is asked (a price of 0 is a price), and a stored price money cannot hold
// can be replaced. On a gift-voucher sale the checkout layout edits the voucher's value in the
// gift-voucher window instead, without approval (a value below zero: "Valor Invalido"). True when a
// price was changed.
bool AlterarPreco(int64_t vendaId, const LinhasDaGrade& linhas);
// F11. Opens the cost view (seams::costWindow) after a supervisor's approval (kind 8).
void VerCusto(int64_t vendaId);

// The local side of a cancel: the reason on the sale ("Cancelado Direto PDV\r" + motivo), its
// items cancelled and unlinked from conditional sales, its placeholder rows (no product) gone.
void CancelarVendaLocal(int64_t vendaId, const std::string& motivo);

namespace seams {
// Releases an order being edited on the back office (by its back-office id), off the window's
// thread; false after showing why it failed. Empty: the cancel of an edited quote tells the
// operator it is not available and changes nothing.
inline platform::seam::Seam<bool(const std::string& pedidoId)> orderEditCancel{"orderEditCancel"};

// What the gift-voucher window holds: the value as typed and the card code. manterValores: the
// window shows the given value and card code, the code not editable (a voucher's new value);
// otherwise it starts empty and both are typed (a voucher sold).
struct ValePresente {
    std::string valor;
    std::string codigo;
    bool manterValores = true;
};
// The gift-voucher window, shown modally; what it held when "Lançar" confirmed it, nothing when
// it was closed. Empty: the operator is told it is not available and nothing changes.
inline platform::seam::Seam<std::optional<ValePresente>(const ValePresente& inicial)> giftVoucherWindow{
    "giftVoucherWindow"};

// The cost view of a sale (by its hibrido_id), modally. Empty: the operator is told it is not
// available.
inline platform::seam::Seam<void(int64_t vendaId)> costWindow{"costWindow"};
}  // namespace seams

}  // namespace pdv::sale
