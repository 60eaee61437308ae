#include "startup/database/upload_queue.h"

#include <string>
#include <string_view>

#include "platform/db/query.h"
#include "platform/db/transaction.h"
#include "startup/base/udm.h"

namespace pdv::startup::upload_queue {

namespace db = platform::db;

namespace {

constexpr std::string_view kCreate = "create table ";
static_assert(std::string_view(kCreateTable).starts_with(kCreate));
constexpr const char* kCreateFailedTable =
    "create table if not exists sincronizacao_falha (id integer PRIMARY KEY AUTOINCREMENT, "
    "sincronizacao_id integer, json text, erro text, datacriacao text)";

void deleteEntry(db::Query& q, int64_t id) {
    q.setSql("delete from sincronizacao where id = ?");
    q.clearParams();
    q.bind(1, id);
    q.execSql();
}

}  // namespace

void createTables() {
    db::Query q(banco());
    q.setSql("create table if not exists " + std::string(kCreateTable).substr(kCreate.size()));
    q.execSql();
    q.setSql(kCreateFailedTable);
    q.execSql();
}

int64_t insert(const std::string& texto) {
    db::Query q(banco());
    q.setSql("insert into sincronizacao(json) values (:_json) ");
    q.bind("_json", texto);
    q.execSql();
    return q.lastInsertRowId();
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
