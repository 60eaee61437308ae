// The checkout's list of the pre-sales other terminals of the company parked today, and the import
// of one of them as a new local sale (a draft carrying the pre-sale's id, pedido.h). The window is
// ui/frmImportarPreVenda.
#pragma once

#include <QDate>

#include <cstdint>
#include <optional>

#include "platform/json/json.h"
#include "startup/backoffice/backoffice.h"

namespace pdv::sale {

// The list's body: {"status": ["pre-venda"], "empresas": [company], "emissao_inicial":
// "<yyyy-mm-dd> 03:00"} for the given day (its midnight at the back office's offset, in UTC).
platform::json::Object CorpoPreVendas(const QDate& hoje);

// POST sales/order/pre-sale with today's body: the reply's "resultado" on 200 to 207 (an empty
// array when it holds none); otherwise an error box with the reply's "msg", else "#003 Verifique
// sua conexão com internet: " and the reply, and nothing.
std::optional<platform::json::Array> BuscarPreVendas(const startup::WaitFor& waitFor = {});

// Imports the pre-sale as a new DAV draft of this checkout, held for it on the back office (see
// pedido.h); its local key, or 0 when nothing was imported (a refused or failed import has said
// why: a pre-sale another checkout holds is refused with the back office's message).
int64_t ImportarPreVenda(int64_t preVendaId, const startup::WaitFor& waitFor = {});

}  // namespace pdv::sale
