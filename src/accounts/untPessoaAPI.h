// The back office's whole record of a person (addresses, phones, e-mails, classifications and the
// registration fields), read as JSON and, when asked, shown in the person view.
//
//     TPessoaAPI api;
//     if (api.Consultar("12", false, waitFor)) use(api.Json);
#pragma once

#include <string>

#include "platform/json/json.h"
#include "platform/seam/seam.h"
#include "startup/backoffice/backoffice.h"

namespace pdv::accounts {

class TPessoaAPI {
  public:
    platform::json::Object Json;  // the last record read; kept when a later read fails

    // GET relationship/person/<id>/ (the id one path segment). Accepted: Json := the reply and,
    // with exibir, the person view shows it; true. Refused, no reply or a reply that is not a JSON
    // object: the reply's "msg" (or the reply, or why none came) in an error box, Json unchanged;
    // false.
    bool Consultar(const std::string& id, bool exibir, const startup::WaitFor& waitFor = {});
};

// How the record's fields are shown.
// "nascimento" read as a date (dd/mm/yyyy, or the back office's yyyy-mm-dd) and shown
// "dd/mm/yyyy"; "" when it does not read.
std::string NascimentoExibido(const platform::json::Value& nascimento);
// "f" "Fisica", "j" "Juridica", anything else "Estrangeira" (compared exactly).
std::string TipoPessoaExibido(const platform::json::Value& tipo);
// A figure with two places and thousands grouped ("1.234,50"); missing or null shows "0,00".
std::string ValorExibido(const platform::json::Value& valor);

namespace seams {
// The person view, modally, over a record. Empty: nothing is shown.
inline platform::seam::Seam<void(const platform::json::Object& registro)> personView{"personView"};
}  // namespace seams

}  // namespace pdv::accounts
