// The back office's routes the sale window calls: the items of a conditional sale or reservation
// to invoice (GET sales/conditional/<id>/sell-item) and the check of a gift card
// (GET finance/gift-voucher/<code>). Both need a bearer token the token route issued; their data
// is data/sample/vendas/condicionais.json and vales_presente.json.
#pragma once

#include <httplib.h>

#include <filesystem>

#include "support/backoffice/backoffice_state.h"

namespace pdv::test {

void addSaleRoutes(httplib::Server& server, BackOfficeState& state, std::filesystem::path dataDir);

}  // namespace pdv::test
