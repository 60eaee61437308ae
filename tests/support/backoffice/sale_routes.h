// The back office's routes the sale window calls: the check of a gift card
// (GET finance/gift-voucher/<code>), with a bearer token the token route issued, from
// data/sample/vendas/vales_presente.json; a gift voucher the sales the upload route took sold (an
// item whose gtin is the code) or paid with is answered from them too: status "A" and as balance
// what the data gives and they sold on it less what they paid with it (0 once spent). A credit voucher (GET
// finance/voucher-credit/<number>) is answered by the returns' store (devolucao_routes.h), which
// keeps the vouchers returns create; a conditional's items to invoice by conditional_routes.h.
#pragma once

#include <httplib.h>

#include <filesystem>

#include "support/backoffice/backoffice_state.h"

namespace pdv::test {

void addSaleRoutes(httplib::Server& server, BackOfficeState& state, std::filesystem::path dataDir);

}  // namespace pdv::test
