// The back office's express bank slips for the open instalments it holds: the sample's
// (historico/crediario.json) and those of the sales terminals sent on credit (historico_routes.h:
// openInstalment), with the wallets of the sample file boletos.json:
//
//   POST finance/boleto-express/boleto {"documentos": [financeiro_id, ...]}
//        -> {"layout", "carteira": {codigo_banco, agencia, digito_agencia, conta_corrente,
//            digito_cc, codigo_cedente, nome_correntista, modalidade, carteira, protesto},
//            "empresa": the company row, "itens": [{"id" (the bank's own number: financeiro_id),
//            "documento", "vencimento" "yyyy-mm-dd", "datacriacao" ISO 8601, "valor" (what is
//            still due), "cliente": the person with her principal address}]}
//
// The sample's wallets are of two banks: the sample's instalments of customer 2 go out through
// Itaú on the standard slip, customer 3's through Bradesco as a booklet (boletos.json "parcelas");
// an instalment of a sale goes out through the wallet the sale named when the file has it, else
// the shop's default one ("carteira_padrao"). The bearer token is wanted (401); a body without
// documents is 400, an instalment not open (unknown, or paid) 404, instalments of two wallets in
// one request 400, each with {"msg"}.
#pragma once

#include <httplib.h>

#include <filesystem>

#include "support/backoffice/backoffice_state.h"
#include "support/backoffice/routes.h"

namespace pdv::test {

void addBoletoRoutes(httplib::Server& server, BackOfficeState& state, ShopSource shop,
                     const std::filesystem::path& dataDir);

}  // namespace pdv::test
