#include "startup/database/upload_queue.h"

#include <sqlite3.h>

#include <string>
#include <string_view>

#include "platform/db/database.h"
#include "platform/db/query.h"
#include "platform/db/transaction.h"
#include "startup/base/sync_flags.h"
#include "startup/base/udm.h"

namespace pdv::startup::upload_queue {

namespace db = platform::db;

namespace {

void deleteEntry(db::Query& q, int64_t id) {
    q.setSql("delete from sincronizacao where id = ?");
    q.clearParams();
    q.bind(1, id);
    q.execSql();
}

}  // namespace

int64_t insert(const std::string& texto) {
    // An entry's text runs to several hundred KB: it is bound where it stands, alive until the
    // statement has run, instead of being copied into the query's values and again by SQLite.
    db::Database& base = banco();
    sqlite3* h = base.handle();
    // Given back reset and without the text bound: nothing refers to it once this returns.
    db::statement_cache::Kept kept(base, "insert into sincronizacao(json) values (?)");
    sqlite3_stmt* st = kept.get();
    int rc = sqlite3_bind_text(st, 1, texto.data(), static_cast<int>(texto.size()), SQLITE_STATIC);
    if (rc == SQLITE_OK) rc = sqlite3_step(st);
    if (rc != SQLITE_DONE) throw db::Error(sqlite3_errmsg(h), rc);
    const int64_t id = sqlite3_last_insert_rowid(h);
    // The upload thread lowers the flag before it reads the queue: raised before the entry is
    // committed, it could read the queue without the entry and leave it waiting.
    db::afterCommit(base, [] { SincronizarEnvio = true; });
    return id;
}

std::vector<Entry> readAfter(int64_t afterId, int limit) {
    db::Query q(banco());
    q.setSql("select id, json from sincronizacao where id > ? order by id limit ?");
    q.bind(1, afterId);
    q.bind(2, static_cast<int64_t>(limit));
    q.open();
    std::vector<Entry> out;
    for (; !q.eof(); q.next())
        out.push_back({q.field(0).asInteger(), q.field(1).asString()});
    q.close();
    return out;
}

void remove(int64_t id) {
    db::Query q(banco());
    deleteEntry(q, id);
}

void moveToFailed(int64_t id, const std::string& texto, const std::string& erro, const std::string& quando) {
    db::Query q(banco());
    db::Transaction tx(banco());
    q.setSql(
        "insert into sincronizacao_falha (sincronizacao_id, json, erro, datacriacao) values (?, ?, ?, ?)");
    q.bind(1, id);
    q.bind(2, texto);
    q.bind(3, erro);
    q.bind(4, quando);
    q.execSql();
    deleteEntry(q, id);
    tx.commit();
}

}  // namespace pdv::startup::upload_queue
