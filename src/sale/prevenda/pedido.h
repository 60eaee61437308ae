// Orders of the back office brought back to the counter: a quote edited in place (the back office
// holds it as being edited until it is sent back or released), a quote turned into a new sale, an
// order copied into a new sale, and a pre-sale parked at another terminal closed here.
//
// BuscarPedidoEdicao fetches the order (GET sales/order/<id>) and ImportarPedido writes it into
// vendas and venda_itens: the sale and all its items in one transaction, so a failure imports
// nothing. An order edited in place and a pre-sale are taken with "editar: true": the back office
// holds them for this terminal and refuses them to another (its message shown, no draft written)
// until the edit is sent back or the sale made of the pre-sale arrives, or either is released.
// CancelarEdicaoPedido releases one (PUT sales/order/<id>/cancelar-edicao); an edit or a pre-sale
// whose import fails or is refused here is released at once, so the back office does not keep it
// held.
// Every call runs through the caller's WaitFor, with the bearer token, on the main API host.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/json/json.h"
#include "startup/backoffice/backoffice.h"

namespace pdv::sale {

// How an order is imported.
struct FormaImportacao {
    int64_t modelo = 3;         // 3 DAV or 4 quote: the series of a new draft
    bool novoRascunho = false;  // a new draft (quote to sale, pre-sale) rather than a copy
    bool preVenda = false;      // a pre-sale closed at this checkout
    bool editando = false;      // the order itself, edited in place
};

// GET sales/order/<id> with "kind-report: json" (and "editar: true" when editing or taking a
// pre-sale). A refused call shows the reply's message and imports nothing. Returns the local key
// (hibrido_id) of the draft written, or 0 when nothing was imported. "Orçamento ja convertido"
// ends the operation through MsgErro (a won quote imported as a new sale).
int64_t BuscarPedidoEdicao(int64_t pedidoId, const FormaImportacao& forma,
                           const startup::WaitFor& waitFor = {});

// The order as the back office keeps it (GET sales/order/<id>, "kind-report: json", not for
// editing), for a reprint; nothing when the call was refused (its message shown).
std::optional<platform::json::Object> BuscarPedido(int64_t pedidoId, const startup::WaitFor& waitFor = {});

// Writes the order as a local draft as the form says (see the header comment); returns its local
// key. Raises when the sale or its items cannot be written (nothing is then written).
int64_t ImportarPedido(platform::json::Object pedido, const FormaImportacao& forma);

// PUT sales/order/<id>/cancelar-edicao with no body. True on 200 to 207; otherwise the reply's
// message is shown and the result is false.
bool CancelarEdicaoPedido(const std::string& pedidoId, const startup::WaitFor& waitFor = {});

}  // namespace pdv::sale
