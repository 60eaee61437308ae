// The terminal's own tables: those the back office's table definitions do not make. The terminal's
// row before its registration (quv_pdv, whose further columns the back office's definition adds
// later), the upload queue and the entries it could never send (sincronizacao,
// sincronizacao_falha), the closed conditionals (condicional_close), the product pictures still to
// fetch (imagem_pendente), the fiscal copies not yet queued (nota_fiscal_pendente) and the register
// closings not yet resolved (fechamento_caixa_pendente).
//
// They are one list, versioned by the database's user_version: each step takes a database from one
// version to the next, and the data module's opening (DataModuleCreate) runs the steps a database
// lacks, once, in one transaction. A database of no version (0) is one made before the list,
// holding any of the tables in their first form. A table or column added later is a new step, never
// a change to an earlier one.
#pragma once

#include <span>
#include <string_view>

#include "platform/db/database.h"
#include "startup/base/udm.h"

namespace pdv::startup::tabelas_terminal {

struct Tabela {
    std::string_view nome;
    std::string_view colunas;  // what follows the name in its CREATE TABLE
};
// The tables as the last version makes them, in the order it makes them.
std::span<const Tabela> Tabelas();

// The version the steps bring a database to.
int Versao();

// Brings the database (this thread's connection to it) to Versao(): runs, in one write transaction,
// each step from its user_version on and records the version. A database of that version is only
// read; one of a later version (written by a newer program) is left as it is. Raises when a step
// fails, with nothing of them applied.
void Atualizar(platform::db::Database& base);

}  // namespace pdv::startup::tabelas_terminal

namespace pdv::startup {

// Opens the data module at program start (Tdm::criar: the folder tabela/, whether tabela/quv.db
// existed) and brings the terminal's own tables to this program's version
// (tabelas_terminal::Atualizar). A later call replaces the module (tests). Raises, after logging
// it, when the tables cannot be brought up to date.
Tdm& DataModuleCreate();

}  // namespace pdv::startup
