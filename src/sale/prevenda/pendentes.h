// The sales the back office keeps pending payment at the cash register: the list, and the
// settlement of the ticked ones with the payment lines the liquidation window took. The window is
// ui/f_pendente.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/json/json.h"
#include "startup/backoffice/backoffice.h"

namespace pdv::sale {

// GET finance/cashier/checkout/list-pending-itens: the reply as an array on 200 to 207; otherwise
// a plain box with the reply, a line break and " Falha Conexão", and nothing.
std::optional<platform::json::Array> CarregarPendentes(const startup::WaitFor& waitFor = {});

// The settlement's body: the payment lines (each with pdv_id and hibrido_baixa_id 0), the sales,
// the open register's back-office id, the terminal's account and the terminal.
platform::json::Object CorpoLiquidacao(platform::json::Array liquidacoes, const std::vector<int64_t>& vendas,
                                       int64_t caixaId);

// POST finance/cashier/liquidate-sales. True on 200 to 207; otherwise an error box with the reply,
// and the payment lines taken are logged (log.txt) with the sales, so the money can be traced.
bool LiquidarPendentes(const platform::json::Object& corpo, const startup::WaitFor& waitFor = {});

}  // namespace pdv::sale
