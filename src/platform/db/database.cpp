#include "platform/db/database.h"

#include "platform/db/query.h"

#include <sqlite3.h>

#include <atomic>
#include <memory>
#include <unordered_map>

namespace pdv::platform::db {

namespace {

std::atomic<uint64_t> nextId{1};
std::atomic<int> connectionsOpen{0};

struct Closer {
    // close_v2: a statement still open keeps the connection alive until it is finalized,
    // instead of failing the close.
    void operator()(sqlite3* h) const {
        sqlite3_close_v2(h);
        --connectionsOpen;
    }
};
using Connection = std::unique_ptr<sqlite3, Closer>;

// Connections of this thread, by database id. Closed when the thread ends.
std::unordered_map<uint64_t, Connection>& threadConnections() {
    thread_local std::unordered_map<uint64_t, Connection> map;
    return map;
}

void exec(sqlite3* h, const char* sql) {
    char* err = nullptr;
    int rc = sqlite3_exec(h, sql, nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        std::string msg = err ? err : sqlite3_errstr(rc);
        sqlite3_free(err);
        throw Error(msg, rc);
    }
}

// The text of the first column of the statement's first row.
std::string firstText(sqlite3* h, const char* sql) {
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(h, sql, -1, &st, nullptr);
    if (rc != SQLITE_OK) throw Error(sqlite3_errmsg(h), rc);
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> guard(st, sqlite3_finalize);
    rc = sqlite3_step(st);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) throw Error(sqlite3_errmsg(h), rc);
    const unsigned char* text = rc == SQLITE_ROW ? sqlite3_column_text(st, 0) : nullptr;
    return text ? reinterpret_cast<const char*>(text) : "";
}

}  // namespace

Database::Database(std::filesystem::path file)
    : file_(std::move(file)), creator_(std::this_thread::get_id()), id_(nextId++) {}

Database::~Database() {
    closeThisThread();
}

sqlite3* Database::handle() {
    auto& map = threadConnections();
    auto it = map.find(id_);
    if (it != map.end()) return it->second.get();

    sqlite3* raw = nullptr;
    int rc = sqlite3_open_v2(file_.c_str(), &raw,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    Connection conn(raw);
    if (raw) ++connectionsOpen;
    if (rc != SQLITE_OK) {
        throw Error("não foi possível abrir " + file_.string() + ": " +
                        (raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc)),
                    rc);
    }
    sqlite3_busy_timeout(raw, kBusyTimeoutMs);
    // SQLite answers with the mode it actually uses: a database that cannot run WAL (one in
    // memory, for instance) keeps its journal and raises no error.
    const std::string mode = firstText(raw, "PRAGMA journal_mode=WAL");
    if (mode != "wal") {
        throw Error("o banco " + file_.string() + " não aceitou o journal WAL (modo: " + mode + ")",
                    SQLITE_ERROR);
    }
    exec(raw, isCreatorThread() ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL");
    map.emplace(id_, std::move(conn));
    return raw;
}

void Database::closeThisThread() {
    threadConnections().erase(id_);
}

void closeThreadConnections() {
    threadConnections().clear();
}

int openConnections() {
    return connectionsOpen;
}

}  // namespace pdv::platform::db
