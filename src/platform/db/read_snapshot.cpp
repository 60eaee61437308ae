#include "platform/db/read_snapshot.h"

#include <sqlite3.h>

#include "platform/db/query.h"
#include "platform/db/transaction.h"

namespace pdv::platform::db {

ReadSnapshot::ReadSnapshot(Database& db) : db_(db) {
    sqlite3* h = db_.handle();
    if (inTransaction(db_)) return;
    const int rc = sqlite3_exec(h, "BEGIN", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) throw Error(sqlite3_errmsg(h), rc);
    open_ = true;
}

ReadSnapshot::~ReadSnapshot() {
    end();
}

void ReadSnapshot::end() {
    if (!open_) return;
    open_ = false;
    sqlite3* h = db_.handle();
    // Nothing was written: the end only drops the lock. Should it fail, the rollback does too.
    if (sqlite3_get_autocommit(h) == 0 && sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        sqlite3_exec(h, "ROLLBACK", nullptr, nullptr, nullptr);
}

}  // namespace pdv::platform::db
