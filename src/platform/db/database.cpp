#include "platform/db/database.h"

#include <sqlite3.h>

#include <atomic>
#include <memory>
#include <unordered_map>

namespace pdv::platform::db {

namespace {

std::atomic<uint64_t> nextId{1};

// Connections of this thread, by database id. Closed when the thread ends.
std::unordered_map<uint64_t, std::unique_ptr<SQLite::Database>>& threadConnections() {
    thread_local std::unordered_map<uint64_t, std::unique_ptr<SQLite::Database>> map;
    return map;
}

}  // namespace

Database::Database(std::filesystem::path file)
    : file_(std::move(file)), creator_(std::this_thread::get_id()), id_(nextId++) {}

Database::~Database() { closeThisThread(); }

SQLite::Database& Database::connection() {
    auto& map = threadConnections();
    auto it = map.find(id_);
    if (it != map.end()) return *it->second;

    auto conn = std::make_unique<SQLite::Database>(file_, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    conn->setBusyTimeout(kBusyTimeoutMs);
    conn->exec("PRAGMA journal_mode=WAL");
    conn->exec(isCreatorThread() ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL");
    auto& ref = *conn;
    map.emplace(id_, std::move(conn));
    return ref;
}

void Database::closeThisThread() { threadConnections().erase(id_); }

}  // namespace pdv::platform::db
