// Running SQL scripts: several statements in one text or file, in order, stopping at the first
// that fails. The runner does not open a transaction of its own; callers that need all or
// nothing wrap it in a Transaction.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/db/database.h"

namespace pdv::platform::db {

enum class ScriptPolicy {
    Any,       // whatever the text says (scripts written by the program itself)
    DataOnly,  // scripts from outside: only INSERT, UPDATE, DELETE, CREATE TABLE and CREATE INDEX
               // on the main database (no ATTACH, PRAGMA, triggers, views, transactions, DROP)
};

struct ScriptResult {
    bool ok = true;
    int statements = 0;     // statements run to completion
    std::string error;      // SQLite's message for the statement that failed
    std::string failedSql;  // that statement's text
};

ScriptResult runScript(Database& db, std::string_view script, ScriptPolicy policy = ScriptPolicy::Any);

// Reads the file line by line and runs each statement as soon as it is complete, so a script of
// any size needs memory for one statement only. A missing file is a failure.
ScriptResult runScriptFile(Database& db, const std::filesystem::path& file, ScriptPolicy policy);

}  // namespace pdv::platform::db
