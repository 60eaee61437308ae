#include "platform/db/script.h"

#include <sqlite3.h>

#include <cctype>
#include <cstring>
#include <fstream>
#include <optional>

namespace pdv::platform::db {

namespace {

int dataOnlyAuthorizer(void*, int action, const char*, const char*, const char* dbName, const char*) {
    switch (action) {
        case SQLITE_INSERT:
        case SQLITE_UPDATE:
        case SQLITE_DELETE:
        case SQLITE_READ:
        case SQLITE_CREATE_TABLE:
        case SQLITE_CREATE_INDEX:
            if (dbName && std::strcmp(dbName, "main") != 0) return SQLITE_DENY;
            return SQLITE_OK;
        case SQLITE_SELECT:
        case SQLITE_FUNCTION:
        case SQLITE_RECURSIVE:
        case SQLITE_REINDEX:  // asked while CREATE INDEX fills the new index
            return SQLITE_OK;
        default:
            return SQLITE_DENY;
    }
}

// The policy's authorizer, for the life of the object.
class PolicyGuard {
  public:
    PolicyGuard(Database& db, ScriptPolicy p) {
        if (p == ScriptPolicy::DataOnly) policy_.emplace(db, dataOnlyAuthorizer);
    }

  private:
    std::optional<StatementPolicy> policy_;
};

// The statement that starts at p, up to the ";" that completes it (or to the end). A statement
// that fails to prepare leaves the tail where the failure was found, often inside the statement.
std::string statementAt(const char* p, const char* end) {
    for (const char* q = p; q < end; ++q) {
        if (*q != ';') continue;
        std::string candidate(p, q + 1);
        if (sqlite3_complete(candidate.c_str())) return candidate;
    }
    return std::string(p, end);
}

// Runs every statement of text; false (and result filled) at the first failure.
bool runText(sqlite3* h, std::string_view text, ScriptResult& result) {
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        // Blanks between statements are not part of the next one (nor of its text in result).
        if (std::isspace(static_cast<unsigned char>(*p))) {
            ++p;
            continue;
        }
        sqlite3_stmt* st = nullptr;
        const char* tail = nullptr;
        int rc = sqlite3_prepare_v2(h, p, static_cast<int>(end - p), &st, &tail);
        if (rc != SQLITE_OK) {
            result.ok = false;
            result.error = sqlite3_errmsg(h);
            result.failedSql = statementAt(p, end);
            return false;
        }
        if (!st) break;  // only blanks or comments left
        do {
            rc = sqlite3_step(st);
        } while (rc == SQLITE_ROW);
        if (rc != SQLITE_DONE) {
            result.ok = false;
            result.error = sqlite3_errmsg(h);
            const char* sql = sqlite3_sql(st);
            result.failedSql = sql ? sql : "";
            sqlite3_finalize(st);
            return false;
        }
        sqlite3_finalize(st);
        ++result.statements;
        p = tail;
    }
    return true;
}

}  // namespace

ScriptResult runScript(Database& db, std::string_view script, ScriptPolicy policy) {
    ScriptResult result;
    sqlite3* h = db.handle();
    PolicyGuard guard(db, policy);
    runText(h, script, result);
    return result;
}

ScriptResult runScriptFile(Database& db, const std::filesystem::path& file, ScriptPolicy policy) {
    ScriptResult result;
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        result.ok = false;
        result.error = "arquivo não encontrado: " + file.string();
        return result;
    }
    sqlite3* h = db.handle();
    PolicyGuard guard(db, policy);
    std::string pending;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        pending += line;
        pending += '\n';
        // A statement can only end on a line that ends with ";": only then is the (possibly
        // long) pending text worth asking about.
        std::size_t end = line.find_last_not_of(" \t");
        if (end == std::string::npos || line[end] != ';') continue;
        if (sqlite3_complete(pending.c_str())) {
            if (!runText(h, pending, result)) return result;
            pending.clear();
        }
    }
    if (!runText(h, pending, result)) return result;
    return result;
}

}  // namespace pdv::platform::db
