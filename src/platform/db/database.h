// The local SQLite database: one file, one connection per thread.
//
// Every thread that touches the database gets its own connection to the file, opened on first
// use with the WAL journal and a busy time-out, so the counter, the synchronisation threads and
// the windows never share a connection or a transaction. The thread that created the Database
// (the program's main thread, which saves sales, payments and the upload queue) syncs every
// commit to disk (synchronous=FULL); the other threads use synchronous=NORMAL, which is durable
// under WAL except for the last commits before a power cut, and those are downloads the back
// office sends again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace pdv::platform::db {

class Database {
  public:
    static constexpr int kBusyTimeoutMs = 5000;

    explicit Database(std::filesystem::path file);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    const std::filesystem::path& file() const { return file_; }

    // This thread's connection, opened (and the file created) on first use. Raises db::Error
    // when the file cannot be opened or does not run the WAL journal; the connection is then
    // closed, and the next use tries again.
    sqlite3* handle();

    // Closes this thread's connection (the next use opens a new one).
    void closeThisThread();

    bool isCreatorThread() const { return std::this_thread::get_id() == creator_; }
    // Unique for the life of the process, also across databases opened at the same path.
    uint64_t id() const { return id_; }

  private:
    std::filesystem::path file_;
    std::thread::id creator_;
    uint64_t id_;
};

// Closes every connection the calling thread holds, of every database (the next use opens new
// ones). A thread's connections otherwise close when the thread ends, among its last clean-ups,
// which may run after the one waiting for the thread went on: a worker thread calls this before
// it reports finished.
void closeThreadConnections();

// Connections open in the process, every thread's and database's together.
int openConnections();

// What rows read on this thread's connection may depend on, so that what was read can be kept
// for later operations and read again only when it may have changed. Two stamps of one connection
// are equal only when, in between: no other connection committed (PRAGMA data_version), the
// schema did not change (PRAGMA schema_version, which also sees this connection's own changes
// before they are committed), and this connection wrote no row (committed, pending or rolled
// back, or of a statement that failed) to a table other than the ones the caller leaves
// unwatched; rows written by triggers count under their own tables. Own writes are counted by
// SQLite's pre-update hook, set on the connection at its first stamp (from then on a DELETE
// without WHERE on it deletes row by row). A closed connection's stamps never equal those of the
// next one. The two PRAGMAs are not run again inside a read transaction while the connection has
// seen no commit since they last ran; inside a write transaction and outside any data_version is
// read (once per write transaction that a Transaction began), and schema_version only when it may
// have moved (schemaVersion).
struct ChangeStamp {
    uint64_t connection = 0;
    int64_t others = 0;
    int64_t schema = 0;
    uint64_t own = 0;
    bool operator==(const ChangeStamp&) const = default;
};
// The stamp of this thread's connection to db (opened when needed). The connection watches its
// own writes from the first call on.
ChangeStamp changeStamp(Database& db, std::initializer_list<std::string_view> unwatched = {});

// The schema version of this thread's connection to db (PRAGMA schema_version), read again only
// when it may have changed: when the connection prepared a statement that does more than read or
// write rows, rolled back, or saw another connection commit.
int64_t schemaVersion(Database& db);

// SQLite's authorizer: an action's code and its four names; SQLITE_OK allows it.
using Authorizer = int (*)(void*, int, const char*, const char*, const char*, const char*);
// While one lives, the statements this thread's connection to db prepares are allowed or refused
// by policy (called with a null first argument); a statement prepared before it is prepared again,
// under it, before it runs. The connection's own authorizer stays in place under it: it counts
// what may change the schema for the change stamps.
class StatementPolicy {
  public:
    StatementPolicy(Database& db, Authorizer policy);
    ~StatementPolicy();
    StatementPolicy(const StatementPolicy&) = delete;
    StatementPolicy& operator=(const StatementPolicy&) = delete;

  private:
    uint64_t id_;
};

// The tables of the main schema a statement's text reads, as its program opens them (an index
// counts as its table); nullopt when the program opens anything else (a virtual table, a table of
// another schema, one whose page is taken from a register) or the text does not prepare. What a
// row read by that text depends on, besides what the stamp's others and schema say.
std::optional<std::vector<std::string>> tablesRead(Database& db, const std::string& sql);
// Rows this thread's connection wrote to those tables, as its change stamps count them (from the
// first stamp on; the names are compared with ASCII case ignored).
uint64_t rowsWrittenTo(Database& db, const std::vector<std::string>& tables);
// True while this thread's connection to db holds a write transaction (one it began, or a read
// one its writes turned into a write one).
bool inWriteTransaction(Database& db);
// The rows this thread's connection wrote to a table, while it watched its writes (from its first
// change stamp on), with a row key at or below the table's mark (markRowKey): rows inserted with
// such a key, updated from or to one, or deleted with one, whether they were committed, rolled back
// or written by a statement that failed. nullopt while the connection does not watch; the table's
// name is compared with ASCII case ignored, as SQLite compares it. The count only grows: while it
// stands and no other connection committed, the table's rows at or below the mark are the ones it
// held when the mark was set, if the mark was set outside a write transaction (a rollback takes
// back rows written before the mark without naming them).
std::optional<uint64_t> rowsWrittenAtOrBelowMark(Database& db, std::string_view table);
// From now on the connection counts the rows it writes to table at or below key (a later mark
// replaces it; the count goes on). The table is named as for rowsWrittenAtOrBelowMark.
void markRowKey(Database& db, std::string_view table, int64_t key);
// Inside a write transaction that a Transaction began (BEGIN IMMEDIATE) once the connection
// watched its writes: the rows it wrote to those tables since the transaction began; nullopt in
// any other state. While the connection holds the write lock no other connection commits, so a
// row read inside the transaction from tables it has not written is as committed, and stays so
// whether the transaction commits or rolls back, as long as those tables are not written.
std::optional<uint64_t> rowsWrittenInTransaction(Database& db, const std::vector<std::string>& tables);
// Called by Transaction when its BEGIN IMMEDIATE succeeded and when that transaction ended.
void writeTransactionBegun(Database& db);
void writeTransactionEnded(Database& db);

// Prepared statements that queries no longer use are kept by the connection they belong to, up
// to kKeptPerConnection (the most recently used), and handed to the next query of this thread
// that runs the same text on it: preparing a statement of many joins costs more than running it.
// A sale's finish and the item adds before it run more statements than a few dozen, which would
// let each push the other's out. They are finalized before their connection closes.
struct ResultColumns;  // what a query read of a statement's result columns (query.h)

namespace statement_cache {
inline constexpr std::size_t kKeptPerConnection = 256;
// A kept statement of the text on this thread's connection to db, reset and without values;
// nullptr when none is kept. With columns, what was given back with the statement goes there.
sqlite3_stmt* take(Database& db, const std::string& sql,
                   std::shared_ptr<const ResultColumns>* columns = nullptr);
// Keeps the statement, and what its result columns are, for its connection when this thread holds
// that connection; otherwise finalizes it.
void give(sqlite3_stmt* statement, std::string sql, std::shared_ptr<const ResultColumns> columns = {});
// Statements kept for this thread's connection to db.
int kept(Database& db);

// A statement of the text on this thread's connection to db, kept one taken or a new one prepared
// (a failure to prepare raises Error), given back reset and without values when this ends.
class Kept {
  public:
    Kept(Database& db, std::string sql);
    ~Kept() { give(st_, std::move(sql_)); }
    Kept(const Kept&) = delete;
    Kept& operator=(const Kept&) = delete;
    sqlite3_stmt* get() const { return st_; }

  private:
    sqlite3_stmt* st_ = nullptr;
    std::string sql_;
};
}  // namespace statement_cache

}  // namespace pdv::platform::db
