#include "platform/db/database.h"

#include "platform/db/query.h"
#include "platform/text/ascii.h"

// The pre-update hook: Debian's SQLite is built with it, and it names every row a connection
// changes (WITHOUT ROWID tables, rows a REPLACE deletes), where the update hook does not.
#define SQLITE_ENABLE_PREUPDATE_HOOK 1
#include <sqlite3.h>

#include <atomic>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace pdv::platform::db {

namespace {

std::atomic<uint64_t> nextId{1};
std::atomic<uint64_t> nextConnection{1};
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

// A table's rows a connection wrote; of those, the rows it wrote with a key at or below the
// table's mark (none before one is set).
struct TableWrites {
    std::string table;
    uint64_t rows = 0;
    uint64_t atOrBelowMark = 0;
    std::optional<int64_t> mark;
};

// What a connection counts of its own writes for its change stamps, from the first stamp on.
struct WriteWatch {
    bool watching = false;
    // Rows written per table, one entry per table whatever the case a statement or the schema
    // spells its name in (SQLite's own rule: ASCII case ignored), rows of a statement that failed
    // too; the table written last is looked at first.
    std::vector<TableWrites> rowsByTable;
    std::size_t last = 0;
    // rowsByTable as it stood when the open write transaction began, taken by Transaction's
    // BEGIN IMMEDIATE while the connection watched; none outside such a transaction.
    std::optional<std::vector<TableWrites>> atBegin;
    // Counts the write transactions Transaction began; othersIn is the one data_version was last
    // read in (0: not in one of them).
    uint64_t transactions = 0;
    uint64_t othersIn = 0;
    // data_version and schema_version as last read, and the connection's own data version
    // (SQLITE_FCNTL_DATA_VERSION, which moves at every commit it sees, its own too) then.
    sqlite3_stmt* versions = nullptr;
    sqlite3_stmt* schemaVersion = nullptr;
    int64_t others = 0;
    int64_t schema = 0;
    unsigned int seenAt = 0;
    bool read = false;
    // What may have changed the schema on this connection: every statement prepared on it but one
    // that only reads or writes rows (SQLite asks the authorizer while it prepares a statement, and
    // prepares one again before it runs under a schema other than its own), and every rollback
    // (which takes uncommitted schema changes back). Another connection's schema change is a
    // commit that data_version shows. schema stands while neither moved since it was read.
    uint64_t schemaActs = 0;
    bool schemaKnown = false;
    uint64_t actsAtSchema = 0;
    int64_t othersAtSchema = 0;
    // A statement policy's authorizer, asked after the count (StatementPolicy).
    Authorizer policy = nullptr;

    static int authorize(void* self, int action, const char* a, const char* b, const char* c, const char* d) {
        auto* w = static_cast<WriteWatch*>(self);
        switch (action) {
            case SQLITE_SELECT:
            case SQLITE_READ:
            case SQLITE_INSERT:
            case SQLITE_UPDATE:
            case SQLITE_DELETE:
            case SQLITE_FUNCTION:
            case SQLITE_RECURSIVE:
                break;
            default:
                ++w->schemaActs;
                break;
        }
        return w->policy ? w->policy(nullptr, action, a, b, c, d) : SQLITE_OK;
    }
    static void rolledBack(void* self) { ++static_cast<WriteWatch*>(self)->schemaActs; }

    // The table's counts, made when it is first named; found with ASCII case ignored.
    const TableWrites* find(std::string_view name) const {
        if (last < rowsByTable.size() && text::equalsIgnoreCase(rowsByTable[last].table, name))
            return &rowsByTable[last];
        for (const TableWrites& t : rowsByTable)
            if (text::equalsIgnoreCase(t.table, name)) return &t;
        return nullptr;
    }
    TableWrites& of(std::string_view name) {
        if (const TableWrites* t = find(name)) {
            last = static_cast<std::size_t>(t - rowsByTable.data());
            return rowsByTable[last];
        }
        rowsByTable.emplace_back().table = std::string(name);
        last = rowsByTable.size() - 1;
        return rowsByTable[last];
    }

    // Called before each row a statement of the connection inserts, updates or deletes: oldKey is
    // the row key of a row updated or deleted, newKey that of a row inserted or updated.
    static void hook(void* self, sqlite3*, int op, const char*, const char* table, sqlite3_int64 oldKey,
                     sqlite3_int64 newKey) {
        TableWrites& t = static_cast<WriteWatch*>(self)->of(table);
        ++t.rows;
        if (!t.mark) return;
        const bool antes = op != SQLITE_INSERT && oldKey <= *t.mark;
        const bool depois = op != SQLITE_DELETE && newKey <= *t.mark;
        if (antes || depois) ++t.atOrBelowMark;
    }
};

// A connection and the statements kept for it, finalized before it closes.
struct ThreadConnection {
    static constexpr std::size_t kKept = statement_cache::kKeptPerConnection;

    Connection connection;
    uint64_t serial = nextConnection++;
    struct Statement {
        std::string sql;
        sqlite3_stmt* statement;
        std::shared_ptr<const ResultColumns> columns;
    };
    std::list<Statement> kept;  // the most recently given last
    // The kept statements by their text (a view of the text the list node holds).
    std::unordered_multimap<std::string_view, std::list<Statement>::iterator> keptBySql;
    WriteWatch watch;

    explicit ThreadConnection(Connection c) : connection(std::move(c)) {}
    ThreadConnection(const ThreadConnection&) = delete;
    ThreadConnection& operator=(const ThreadConnection&) = delete;
    ~ThreadConnection() {
        for (auto& entry : kept)
            sqlite3_finalize(entry.statement);
        sqlite3_finalize(watch.versions);
        sqlite3_finalize(watch.schemaVersion);
        if (watch.watching) sqlite3_preupdate_hook(connection.get(), nullptr, nullptr);
        // The connection may outlive this (a statement still open keeps it): nothing of it may
        // reach the watch any more.
        sqlite3_set_authorizer(connection.get(), nullptr, nullptr);
        sqlite3_rollback_hook(connection.get(), nullptr, nullptr);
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
    // The creator's connection keeps a page cache of up to 32 MB (SQLite takes the pages as it
    // reads them): the counter looks products up in a catalogue of up to a million rows, whose
    // index pages the default of 2 MB cannot hold. The other threads keep the default. A negative
    // size is in KiB.
    if (isCreatorThread()) exec(raw, "PRAGMA cache_size=-32768");
    ThreadConnection& tc =
        *map.emplace(id_, std::make_unique<ThreadConnection>(std::move(conn))).first->second;
    sqlite3_set_authorizer(raw, &WriteWatch::authorize, &tc.watch);
    sqlite3_rollback_hook(raw, &WriteWatch::rolledBack, &tc.watch);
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

namespace {

// Brings w's data_version and schema_version up to the connection's state, reading no more than
// what may have moved.
void lerVersoes(sqlite3* h, WriteWatch& w) {
    unsigned int seen = 0;
    const bool known = sqlite3_file_control(h, "main", SQLITE_FCNTL_DATA_VERSION, &seen) == SQLITE_OK;
    // Inside a read transaction the connection's data version only moves when it sees a commit
    // (another connection's or its own); outside one, a commit of another connection is seen only
    // by the next read, and inside a write transaction the schema may have changed uncommitted.
    const int state = sqlite3_txn_state(h, "main");
    const bool reuse = known && w.read && seen == w.seenAt && state == SQLITE_TXN_READ;
    if (!reuse) {
        // Two plain PRAGMAs: each reads a header value, where the table-valued forms would run
        // the virtual-table machinery on every stamp.
        const auto ler = [&](sqlite3_stmt*& st, const char* sql) {
            if (!st) {
                const int rc = sqlite3_prepare_v2(h, sql, -1, &st, nullptr);
                if (rc != SQLITE_OK) throw Error(sqlite3_errmsg(h), rc);
            }
            const int rc = sqlite3_step(st);
            if (rc != SQLITE_ROW) {
                sqlite3_reset(st);
                throw Error(sqlite3_errmsg(h), rc);
            }
            const int64_t v = sqlite3_column_int64(st, 0);
            sqlite3_reset(st);
            return v;
        };
        // No other connection commits while this one holds the write lock: inside the write
        // transaction it read data_version in, that value stands. The schema may still change
        // here, uncommitted, by this connection.
        const bool mesmaEscrita = state == SQLITE_TXN_WRITE && w.atBegin && w.othersIn == w.transactions;
        if (!mesmaEscrita) w.others = ler(w.versions, "PRAGMA data_version");
        w.othersIn = state == SQLITE_TXN_WRITE && w.atBegin ? w.transactions : 0;
        if (!w.schemaKnown || w.actsAtSchema != w.schemaActs || w.othersAtSchema != w.others) {
            w.schema = ler(w.schemaVersion, "PRAGMA schema_version");
            w.schemaKnown = true;
            w.actsAtSchema = w.schemaActs;
            w.othersAtSchema = w.others;
        }
        // What a write transaction reads may be rolled back: it is not reused.
        w.read = known && state != SQLITE_TXN_WRITE &&
                 sqlite3_file_control(h, "main", SQLITE_FCNTL_DATA_VERSION, &w.seenAt) == SQLITE_OK;
    }
}

}  // namespace

ChangeStamp changeStamp(Database& db, std::initializer_list<std::string_view> unwatched) {
    sqlite3* h = db.handle();
    ThreadConnection& tc = *threadConnections().at(db.id());
    WriteWatch& w = tc.watch;
    if (!w.watching) {
        // With this hook set, a DELETE without WHERE deletes row by row, so each row is named.
        sqlite3_preupdate_hook(h, &WriteWatch::hook, &w);
        w.watching = true;
    }
    lerVersoes(h, w);
    ChangeStamp s;
    s.connection = tc.serial;
    s.others = w.others;
    s.schema = w.schema;
    for (const TableWrites& t : w.rowsByTable) {
        bool counted = true;
        for (std::string_view u : unwatched)
            if (text::equalsIgnoreCase(u, t.table)) counted = false;
        if (counted) s.own += t.rows;
    }
    return s;
}

int64_t schemaVersion(Database& db) {
    sqlite3* h = db.handle();
    WriteWatch& w = threadConnections().at(db.id())->watch;
    lerVersoes(h, w);
    return w.schema;
}

StatementPolicy::StatementPolicy(Database& db, Authorizer policy) : id_(db.id()) {
    sqlite3* h = db.handle();
    WriteWatch& w = threadConnections().at(id_)->watch;
    w.policy = policy;
    // Setting the authorizer again expires every statement prepared on the connection: none
    // prepared before the policy runs without it asked.
    sqlite3_set_authorizer(h, &WriteWatch::authorize, &w);
}

StatementPolicy::~StatementPolicy() {
    auto& map = threadConnections();
    auto it = map.find(id_);
    if (it != map.end()) it->second->watch.policy = nullptr;
}

std::optional<std::vector<std::string>> tablesRead(Database& db, const std::string& sql) {
    sqlite3* h = db.handle();
    using Statement = std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)>;
    auto preparar = [&](const std::string& texto) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(h, texto.c_str(), static_cast<int>(texto.size()), &st, nullptr) != SQLITE_OK) {
            sqlite3_finalize(st);
            st = nullptr;
        }
        return Statement(st, sqlite3_finalize);
    };
    // The tables and indexes of the main schema by their first page; page 1 is the schema itself,
    // whose changes the stamp's schema version sees.
    std::unordered_map<int64_t, std::string> porPagina;
    Statement esquema = preparar("select rootpage, tbl_name from sqlite_schema where rootpage > 0");
    if (!esquema) return std::nullopt;
    while (sqlite3_step(esquema.get()) == SQLITE_ROW) {
        const unsigned char* nome = sqlite3_column_text(esquema.get(), 1);
        porPagina.emplace(sqlite3_column_int64(esquema.get(), 0),
                          nome ? reinterpret_cast<const char*>(nome) : "");
    }
    Statement programa = preparar("explain " + sql);
    if (!programa) return std::nullopt;
    std::vector<std::string> tabelas;
    int rc;
    while ((rc = sqlite3_step(programa.get())) == SQLITE_ROW) {
        const unsigned char* op = sqlite3_column_text(programa.get(), 1);
        const std::string_view opcode = op ? reinterpret_cast<const char*>(op) : "";
        if (opcode == "VOpen") return std::nullopt;
        if (opcode != "OpenRead" && opcode != "OpenWrite" && opcode != "ReopenIdx") continue;
        constexpr int kPaginaEmRegistro = 0x10;  // the page is in the register P2 names
        if (sqlite3_column_int64(programa.get(), 4) != 0 ||
            (sqlite3_column_int64(programa.get(), 6) & kPaginaEmRegistro))
            return std::nullopt;
        const int64_t pagina = sqlite3_column_int64(programa.get(), 3);
        if (pagina == 1) continue;
        auto it = porPagina.find(pagina);
        if (it == porPagina.end()) return std::nullopt;
        bool visto = false;
        for (const std::string& t : tabelas)
            visto = visto || text::equalsIgnoreCase(t, it->second);
        if (!visto) tabelas.push_back(it->second);
    }
    if (rc != SQLITE_DONE) return std::nullopt;
    return tabelas;
}

namespace {

uint64_t rowsOf(const std::vector<TableWrites>& counts, const std::vector<std::string>& tables) {
    uint64_t rows = 0;
    for (const TableWrites& c : counts)
        for (const std::string& t : tables)
            if (text::equalsIgnoreCase(t, c.table)) rows += c.rows;
    return rows;
}

}  // namespace

uint64_t rowsWrittenTo(Database& db, const std::vector<std::string>& tables) {
    db.handle();
    return rowsOf(threadConnections().at(db.id())->watch.rowsByTable, tables);
}

bool inWriteTransaction(Database& db) {
    return sqlite3_txn_state(db.handle(), "main") == SQLITE_TXN_WRITE;
}

std::optional<uint64_t> rowsWrittenAtOrBelowMark(Database& db, std::string_view table) {
    db.handle();
    const WriteWatch& w = threadConnections().at(db.id())->watch;
    if (!w.watching) return std::nullopt;
    const TableWrites* t = w.find(table);
    return t ? t->atOrBelowMark : 0;
}

void markRowKey(Database& db, std::string_view table, int64_t key) {
    db.handle();
    threadConnections().at(db.id())->watch.of(table).mark = key;
}

void writeTransactionBegun(Database& db) {
    db.handle();
    WriteWatch& w = threadConnections().at(db.id())->watch;
    ++w.transactions;
    if (w.watching)
        w.atBegin = w.rowsByTable;
    else
        w.atBegin.reset();
}

void writeTransactionEnded(Database& db) {
    auto& map = threadConnections();
    auto it = map.find(db.id());
    if (it != map.end()) it->second->watch.atBegin.reset();
}

std::optional<uint64_t> rowsWrittenInTransaction(Database& db, const std::vector<std::string>& tables) {
    sqlite3* h = db.handle();
    const WriteWatch& w = threadConnections().at(db.id())->watch;
    if (!w.atBegin || sqlite3_txn_state(h, "main") != SQLITE_TXN_WRITE) return std::nullopt;
    return rowsOf(w.rowsByTable, tables) - rowsOf(*w.atBegin, tables);
}

namespace statement_cache {

sqlite3_stmt* take(Database& db, const std::string& sql, std::shared_ptr<const ResultColumns>* columns) {
    auto& map = threadConnections();
    auto it = map.find(db.id());
    if (it == map.end()) return nullptr;
    ThreadConnection& tc = *it->second;
    const auto found = tc.keptBySql.find(std::string_view(sql));
    if (found == tc.keptBySql.end()) return nullptr;
    const auto k = found->second;
    sqlite3_stmt* st = k->statement;
    if (columns) *columns = std::move(k->columns);
    tc.keptBySql.erase(found);
    tc.kept.erase(k);
    return st;
}

void give(sqlite3_stmt* statement, std::string sql, std::shared_ptr<const ResultColumns> columns) {
    if (!statement) return;
    sqlite3* h = sqlite3_db_handle(statement);
    for (auto& [id, conexao] : threadConnections()) {
        if (conexao->connection.get() != h) continue;
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
        auto& kept = conexao->kept;
        kept.push_back({std::move(sql), statement, std::move(columns)});
        conexao->keptBySql.emplace(std::string_view(kept.back().sql), std::prev(kept.end()));
        if (kept.size() > ThreadConnection::kKept) {
            const auto oldest = kept.begin();
            const auto range = conexao->keptBySql.equal_range(std::string_view(oldest->sql));
            for (auto m = range.first; m != range.second; ++m)
                if (m->second == oldest) {
                    conexao->keptBySql.erase(m);
                    break;
                }
            sqlite3_finalize(oldest->statement);
            kept.pop_front();
        }
        return;
    }
    // A connection this thread no longer holds (closed, or another thread's).
    sqlite3_finalize(statement);
}

Kept::Kept(Database& db, std::string sql) : st_(take(db, sql)), sql_(std::move(sql)) {
    if (st_) return;
    sqlite3* h = db.handle();
    if (sqlite3_prepare_v2(h, sql_.c_str(), static_cast<int>(sql_.size()), &st_, nullptr) != SQLITE_OK) {
        const std::string msg = sqlite3_errmsg(h);
        const int code = sqlite3_errcode(h);
        sqlite3_finalize(st_);
        throw Error(msg, code);
    }
}

int kept(Database& db) {
    auto& map = threadConnections();
    auto it = map.find(db.id());
    return it == map.end() ? 0 : static_cast<int>(it->second->kept.size());
}

}  // namespace statement_cache

}  // namespace pdv::platform::db
