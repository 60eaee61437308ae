// The back office's person routes the terminal calls:
//
//   GET relationship/person/<id>/cashback  -> {"disponivel", "futuro", "cashback_aliquota_aplicar"}
//   GET relationship/person/<id>/credit-situation -> {"limiteDisponivel", "vencido"}
//   PUT relationship/person/<id>/clube, PUT relationship/person/<id>/cashback (enrolment, no body)
//       -> 200 {"msg": ...}
//
// A customer of the sample shop gets the figures of data/sample/cashback.json (zeros when the
// file names none for that person) and the credit situation of data/sample/credit_situation.json
// (else his whole limitecredito available and nothing overdue); an unknown person gets 404
// {"msg": ...}. Every route wants the bearer token of auth/token.
#pragma once

#include <httplib.h>

#include <filesystem>

#include "support/backoffice/backoffice_state.h"
#include "support/backoffice/routes.h"

namespace pdv::test {

void addPersonRoutes(httplib::Server& server, BackOfficeState& state, ShopSource shop,
                     const std::filesystem::path& dataDir);

}  // namespace pdv::test
