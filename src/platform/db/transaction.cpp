#include "platform/db/transaction.h"

#include <sqlite3.h>

#include <atomic>

#include "platform/db/query.h"

namespace pdv::platform::db {

namespace {

std::atomic<unsigned> savepointCounter{0};

void run(Database& db, const std::string& sql) {
    char* err = nullptr;
    int rc = sqlite3_exec(db.handle(), sql.c_str(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        std::string msg = err ? err : sqlite3_errstr(rc);
        sqlite3_free(err);
        throw Error(msg, rc);
    }
}

}  // namespace

bool inTransaction(Database& db) {
    return sqlite3_get_autocommit(db.handle()) == 0;
}

Transaction::Transaction(Database& db) : db_(db) {
    if (inTransaction(db_)) {
        savepoint_ = "pdv_sp_" + std::to_string(++savepointCounter);
        run(db_, "SAVEPOINT " + savepoint_);
    } else {
        run(db_, "BEGIN IMMEDIATE");
    }
}

Transaction::~Transaction() {
    if (!open_) return;
    try {
        rollback();
    } catch (...) {
        // Nothing more can be done here; the connection reports the failure on its next use.
    }
}

void Transaction::commit() {
    if (!open_) return;
    run(db_, savepoint_.empty() ? std::string("COMMIT") : "RELEASE " + savepoint_);
    open_ = false;
}

void Transaction::rollback() {
    if (!open_) return;
    open_ = false;
    if (savepoint_.empty()) {
        // A failed statement may already have ended the transaction.
        if (inTransaction(db_)) run(db_, "ROLLBACK");
    } else {
        run(db_, "ROLLBACK TO " + savepoint_);
        run(db_, "RELEASE " + savepoint_);
    }
}

}  // namespace pdv::platform::db
