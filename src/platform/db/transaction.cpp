#include "platform/db/transaction.h"

#include <sqlite3.h>

#include <atomic>
#include <cstdint>
#include <utility>
#include <vector>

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

// What waits for this thread's outermost commit, with the database it waits on, in the order
// handed in.
struct Waiting {
    uint64_t db;
    std::function<void()> what;
};
thread_local std::vector<Waiting> waitingForCommit;

// Drops what waits on db from position `from` on.
void dropWaiting(uint64_t db, std::size_t from) {
    std::vector<Waiting> kept;
    for (std::size_t i = 0; i < waitingForCommit.size(); ++i) {
        if (i < from || waitingForCommit[i].db != db) kept.push_back(std::move(waitingForCommit[i]));
    }
    waitingForCommit = std::move(kept);
}

// Takes out what waits on db and runs it, in order.
void runWaiting(uint64_t db) {
    std::vector<std::function<void()>> due;
    std::vector<Waiting> kept;
    for (Waiting& w : waitingForCommit) {
        if (w.db == db)
            due.push_back(std::move(w.what));
        else
            kept.push_back(std::move(w));
    }
    waitingForCommit = std::move(kept);
    for (const std::function<void()>& what : due)
        what();
}

}  // namespace

void afterCommit(Database& db, std::function<void()> what) {
    if (!inTransaction(db)) {
        what();
        return;
    }
    waitingForCommit.push_back({db.id(), std::move(what)});
}

bool inTransaction(Database& db) {
    return sqlite3_get_autocommit(db.handle()) == 0;
}

Transaction::Transaction(Database& db) : db_(db), afterCommitMark_(waitingForCommit.size()) {
    if (inTransaction(db_)) {
        savepoint_ = "pdv_sp_" + std::to_string(++savepointCounter);
        run(db_, "SAVEPOINT " + savepoint_);
    } else {
        run(db_, "BEGIN IMMEDIATE");
        writeTransactionBegun(db_);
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
    if (savepoint_.empty()) writeTransactionEnded(db_);
    // A released savepoint's work waits for the commit of the transaction around it.
    if (savepoint_.empty()) runWaiting(db_.id());
}

void Transaction::rollback() {
    if (!open_) return;
    open_ = false;
    dropWaiting(db_.id(), savepoint_.empty() ? 0 : afterCommitMark_);
    if (savepoint_.empty()) {
        writeTransactionEnded(db_);
        // A failed statement may already have ended the transaction.
        if (inTransaction(db_)) run(db_, "ROLLBACK");
    } else {
        run(db_, "ROLLBACK TO " + savepoint_);
        run(db_, "RELEASE " + savepoint_);
    }
}

}  // namespace pdv::platform::db
