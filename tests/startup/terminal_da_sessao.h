// The terminal a test's session speaks for. TSessao::TokenRemoto reads the terminal token from
// the terminal's row of quv_pdv, as the program does, so a test writes the token there: into the
// row there is, or into a new one when the database has none.
#pragma once

#include <string>

#include "startup/base/udm.h"
#include "support/db_values.h"

namespace pdv::test {

inline void terminalDaSessao(const std::string& token) {
    platform::db::Database& db = startup::banco();
    execute(db,
            "create table if not exists quv_pdv (token_local text, token_remoto text, apelido text, "
            "first_sinc text, modelo_default integer, id integer)");
    if (value(db, "select count(*) from quv_pdv") == "0")
        execute(db, "insert into quv_pdv (token_remoto) values (?)", {token});
    else
        execute(db, "update quv_pdv set token_remoto = ?", {token});
}

}  // namespace pdv::test
