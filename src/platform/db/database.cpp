#include "platform/db/database.h"

#include "platform/db/query.h"

#include <sqlite3.h>

#include <atomic>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>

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

// A connection and the statements kept for it, finalized before it closes.
struct ThreadConnection {
    static constexpr std::size_t kKept = statement_cache::kKeptPerConnection;

    Connection connection;
    std::deque<std::pair<std::string, sqlite3_stmt*>> kept;  // the most recently given last

    explicit ThreadConnection(Connection c) : connection(std::move(c)) {}
    ThreadConnection(const ThreadConnection&) = delete;
    ThreadConnection& operator=(const ThreadConnection&) = delete;
    ~ThreadConnection() {
        for (auto& entry : kept)
            sqlite3_finalize(entry.second);
    }
};

// Connections of this thread, by database id. Closed when the thread ends.
std::unordered_map<uint64_t, std::unique_ptr<ThreadConnection>>& threadConnections() {
    thread_local std::unordered_map<uint64_t, std::unique_ptr<ThreadConnection>> map;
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
    if (it != map.end()) return it->second->connection.get();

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
    map.emplace(id_, std::make_unique<ThreadConnection>(std::move(conn)));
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

namespace statement_cache {

sqlite3_stmt* take(Database& db, const std::string& sql) {
    auto& map = threadConnections();
    auto it = map.find(db.id());
    if (it == map.end()) return nullptr;
    auto& kept = it->second->kept;
    for (auto k = kept.rbegin(); k != kept.rend(); ++k) {
        if (k->first != sql) continue;
        sqlite3_stmt* st = k->second;
        kept.erase(std::next(k).base());
        return st;
    }
    return nullptr;
}

void give(sqlite3_stmt* statement, std::string sql) {
    if (!statement) return;
    sqlite3* h = sqlite3_db_handle(statement);
    for (auto& [id, conexao] : threadConnections()) {
        if (conexao->connection.get() != h) continue;
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
        auto& kept = conexao->kept;
        kept.emplace_back(std::move(sql), statement);
        if (kept.size() > ThreadConnection::kKept) {
            sqlite3_finalize(kept.front().second);
            kept.pop_front();
        }
        return;
    }
    // A connection this thread no longer holds (closed, or another thread's).
    sqlite3_finalize(statement);
}

int kept(Database& db) {
    auto& map = threadConnections();
    auto it = map.find(db.id());
    return it == map.end() ? 0 : static_cast<int>(it->second->kept.size());
}

}  // namespace statement_cache

}  // namespace pdv::platform::db
