#include "platform/db/database.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "db_fixture.h"
#include "platform/db/query.h"
#include "platform/db/script.h"
#include "platform/db/transaction.h"

namespace fs = std::filesystem;
using pdv::platform::db::Database;
using pdv::platform::db::Error;
using pdv::test::exec;
using pdv::test::scalar;
using pdv::test::Worker;

namespace {

class DatabaseTest : public pdv::test::DbTest {};

struct Settings {
    std::string journal, synchronous, busyTimeout, cacheSize;
};

Settings settingsOf(Database& db) {
    return {scalar(db, "PRAGMA journal_mode"), scalar(db, "PRAGMA synchronous"),
            scalar(db, "PRAGMA busy_timeout"), scalar(db, "PRAGMA cache_size")};
}

TEST_F(DatabaseTest, EveryConnectionRunsWalAndOnlyTheCreatorSyncsEveryCommitAndKeepsTheLargerCache) {
    Database db(file());
    Worker other;

    // synchronous: 2 is FULL, 1 is NORMAL.
    Settings mine = settingsOf(db);
    EXPECT_EQ(mine.journal, "wal");
    EXPECT_EQ(mine.synchronous, "2");
    EXPECT_EQ(mine.busyTimeout, std::to_string(Database::kBusyTimeoutMs));
    // cache_size: negative in KiB; the creator's is 32 MB.
    EXPECT_EQ(mine.cacheSize, "-32768");

    Settings theirs;
    other.run([&] { theirs = settingsOf(db); });
    EXPECT_EQ(theirs.journal, "wal");
    EXPECT_EQ(theirs.synchronous, "1");
    EXPECT_EQ(theirs.busyTimeout, std::to_string(Database::kBusyTimeoutMs));
    EXPECT_NE(theirs.cacheSize, mine.cacheSize);

    // The creator is the thread that made the Database, not the first one to use it.
    std::optional<Database> made;
    other.run([&] {
        made.emplace(file("other.db"));
        theirs = settingsOf(*made);
    });
    EXPECT_EQ(theirs.synchronous, "2");
    EXPECT_EQ(theirs.cacheSize, mine.cacheSize);
    EXPECT_EQ(settingsOf(*made).synchronous, "1");
    made->closeThisThread();
    other.run([&] { made.reset(); });
}

TEST_F(DatabaseTest, ADatabaseThatDoesNotRunWalRaises) {
    // An in-memory database answers "memory" to the WAL pragma.
    Database memory(":memory:");
    Worker other;
    for (int attempt = 0; attempt < 2; ++attempt) {  // the refused connection is not kept
        try {
            memory.handle();
            FAIL() << "an in-memory database does not run WAL";
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find("WAL"), std::string::npos) << e.what();
        }
        EXPECT_THROW(other.run([&] { scalar(memory, "select 1"); }), Error);
    }
}

TEST_F(DatabaseTest, CloseThisThreadClosesOnlyThisThreadsConnection) {
    Database db(file());
    Worker other;
    // A temporary table lives and dies with its connection.
    exec(db, "create temp table scratch (a)");
    other.run([&] { exec(db, "create temp table scratch (a)"); });

    db.closeThisThread();
    EXPECT_EQ(scalar(db, "select count(*) from sqlite_temp_master"), "0");
    EXPECT_EQ(settingsOf(db).journal, "wal");  // the new connection is set up like the first
    EXPECT_EQ(settingsOf(db).synchronous, "2");

    std::string tables;
    other.run([&] { tables = scalar(db, "select count(*) from sqlite_temp_master"); });
    EXPECT_EQ(tables, "1");
}

TEST_F(DatabaseTest, ConnectionsCloseWithTheirThreadAndWithTheDatabase) {
    // SQLite removes the WAL file when the last connection to the database closes.
    const fs::path wal = file().string() + "-wal";
    {
        Database db(file());
        {
            Worker other;
            other.run([&] {
                exec(db, "create table t (a)");
                exec(db, "insert into t values (1)");
            });
            EXPECT_TRUE(fs::exists(wal));
        }
        EXPECT_FALSE(fs::exists(wal)) << "the thread ended, its connection must be closed";

        // The file can be removed and is made again, empty, on the next use.
        ASSERT_TRUE(fs::remove(file()));
        EXPECT_EQ(scalar(db, "select count(*) from sqlite_master"), "0");
        exec(db, "create table t (a)");
        EXPECT_TRUE(fs::exists(wal));
    }
    EXPECT_FALSE(fs::exists(wal)) << "the Database is gone, its creator's connection must be closed";
}

TEST_F(DatabaseTest, IdsAreNeverShared) {
    Database a(file()), b(file());
    EXPECT_NE(a.id(), b.id());
    // Two databases on one path have their own connections, also on one thread.
    exec(a, "create temp table only_a (x)");
    EXPECT_EQ(scalar(b, "select count(*) from sqlite_temp_master"), "0");

    // A database made where an old one lived must not reach a connection the old one left open
    // on another thread.
    Worker other;
    std::optional<Database> db;
    db.emplace(file("first.db"));
    other.run([&] { exec(*db, "create table first (x)"); });
    db.reset();
    db.emplace(file("second.db"));
    std::string found;
    other.run([&] { found = scalar(*db, "select count(*) from sqlite_master where name = 'first'"); });
    EXPECT_EQ(found, "0");
}

TEST_F(DatabaseTest, AThreadClosesAllItsConnectionsWhenAsked) {
    Database a(file("a.db"));
    Database b(file("b.db"));
    const int before = pdv::platform::db::openConnections();
    Worker other;
    other.run([&] {
        a.handle();
        b.handle();
        EXPECT_EQ(pdv::platform::db::openConnections(), before + 2);
        pdv::platform::db::closeThreadConnections();
        EXPECT_EQ(pdv::platform::db::openConnections(), before);
        // The next use opens a new one.
        EXPECT_EQ(scalar(a, "select 1"), "1");
        EXPECT_EQ(pdv::platform::db::openConnections(), before + 1);
        pdv::platform::db::closeThreadConnections();
    });
    EXPECT_EQ(pdv::platform::db::openConnections(), before);
}

// A stamp stays while nothing a read may depend on changed, and changes with every kind of change:
// a commit of another connection, a schema change, a row this connection wrote to a watched table
// (however SQLite writes it, committed or not). Rows of an unwatched table keep it.
TEST_F(DatabaseTest, AChangeStampMovesWithEveryChangeButRowsOfUnwatchedTables) {
    using pdv::platform::db::changeStamp;
    Database db(file());
    for (const char* sql :
         {"create table ajustes (id integer primary key, valor text)",
          "create table itens (id integer primary key, ajuste_id integer)",
          "create table chaves (k text primary key, v text) without rowid",
          "create table historico (id integer primary key, texto text)",
          "create trigger itens_historico after update on itens begin"
          " insert into historico (texto) values ('alterado'); end",
          "insert into ajustes (valor) values ('a'), ('b')", "insert into itens (ajuste_id) values (1)"})
        exec(db, sql);
    Worker other;
    struct Caso {
        const char* nome;
        std::function<void()> mudanca;
        bool move;
    };
    const Caso casos[] = {
        {"nada", [] {}, false},
        {"linha de tabela não vigiada", [&] { exec(db, "insert into itens (ajuste_id) values (2)"); }, false},
        {"leitura dentro de uma transação de leitura",
         [&] {
             exec(db, "begin");
             scalar(db, "select count(*) from ajustes");
             exec(db, "commit");
         },
         false},
        {"commit de outra conexão", [&] { other.run([&] { exec(db, "update ajustes set valor = 'c'"); }); },
         true},
        {"linha vigiada desta conexão", [&] { exec(db, "update ajustes set valor = 'd' where id = 1"); },
         true},
        {"gatilho de tabela não vigiada", [&] { exec(db, "update itens set ajuste_id = 2"); }, true},
        {"delete sem where", [&] { exec(db, "delete from historico"); }, true},
        {"tabela without rowid", [&] { exec(db, "insert into chaves values ('x', '1')"); }, true},
        {"esquema", [&] { exec(db, "create table nova (id integer)"); }, true},
        {"gravação desfeita",
         [&] {
             exec(db, "begin");
             exec(db, "insert into ajustes (valor) values ('e')");
             exec(db, "rollback");
         },
         true},
        {"conexão reaberta", [&] { db.closeThisThread(); }, true},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        const auto antes = changeStamp(db, {"ITENS"});
        caso.mudanca();
        EXPECT_EQ(changeStamp(db, {"ITENS"}) == antes, !caso.move);
    }

    // Inside a read transaction a commit of another connection is not seen, and is at the next.
    exec(db, "begin");
    const auto instantaneo = changeStamp(db, {"itens"});
    other.run([&] { exec(db, "update ajustes set valor = 'f'"); });
    EXPECT_EQ(changeStamp(db, {"itens"}), instantaneo);
    exec(db, "commit");
    EXPECT_NE(changeStamp(db, {"itens"}), instantaneo);
    // A schema changed inside a write transaction moves it before the commit.
    exec(db, "begin immediate");
    const auto escrita = changeStamp(db, {"itens"});
    exec(db, "create table outra (id integer)");
    EXPECT_NE(changeStamp(db, {"itens"}), escrita);
    exec(db, "rollback");
    // In a Transaction's write transaction no other connection commits; its own schema change still
    // moves the stamp, and a commit of another connection between two transactions is seen.
    std::optional<pdv::platform::db::ChangeStamp> naPrimeira;
    {
        pdv::platform::db::Transaction tx(db);
        naPrimeira = changeStamp(db, {"itens"});
        EXPECT_EQ(changeStamp(db, {"itens"}), *naPrimeira);
        exec(db, "create table terceira (id integer)");
        EXPECT_NE(changeStamp(db, {"itens"}), *naPrimeira);
        naPrimeira = changeStamp(db, {"itens"});
        tx.commit();
    }
    other.run([&] { exec(db, "update ajustes set valor = 'g'"); });
    {
        pdv::platform::db::Transaction tx(db);
        EXPECT_NE(changeStamp(db, {"itens"}), *naPrimeira);
    }
    // The schema version is read again only when it may have moved, and then it is the one SQLite
    // reports: after a statement prepared here that changes it (under a script's policy too),
    // after a rollback that takes a change back, and after another connection's change.
    const auto versao = [&] { return std::stoll(scalar(db, "pragma schema_version")); };
    using pdv::platform::db::schemaVersion;
    EXPECT_EQ(schemaVersion(db), versao());
    const auto antesDoScript = changeStamp(db, {"itens"});
    ASSERT_TRUE(pdv::platform::db::runScript(db, "create table do_script (id integer);",
                                             pdv::platform::db::ScriptPolicy::DataOnly)
                    .ok);
    EXPECT_NE(changeStamp(db, {"itens"}), antesDoScript);
    EXPECT_EQ(schemaVersion(db), versao());
    std::optional<pdv::platform::db::ChangeStamp> comIndice;
    {
        pdv::platform::db::Transaction tx(db);
        exec(db, "create index ix_ajustes on ajustes (valor)");
        comIndice = changeStamp(db, {"itens"});
        EXPECT_EQ(schemaVersion(db), versao());
    }
    EXPECT_NE(changeStamp(db, {"itens"}), *comIndice);
    EXPECT_EQ(schemaVersion(db), versao());
    const auto antesDeOutra = changeStamp(db, {"itens"});
    other.run([&] { exec(db, "create table de_outra (id integer)"); });
    EXPECT_NE(changeStamp(db, {"itens"}), antesDeOutra);
    EXPECT_EQ(schemaVersion(db), versao());
    other.run([&] { db.closeThisThread(); });
}

// A statement policy is asked for every statement that runs under it, one prepared before too;
// once it ends, the connection allows them again.
TEST_F(DatabaseTest, AStatementPolicyAlsoChecksStatementsPreparedBeforeIt) {
    Database db(file());
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db.handle(), "create table depois (id integer)", -1, &st, nullptr),
              SQLITE_OK);
    {
        pdv::platform::db::StatementPolicy nenhuma(
            db, [](void*, int, const char*, const char*, const char*, const char*) { return SQLITE_DENY; });
        EXPECT_NE(sqlite3_step(st), SQLITE_DONE);
        sqlite3_reset(st);
    }
    EXPECT_EQ(scalar(db, "select count(*) from sqlite_master where name = 'depois'"), "0");
    EXPECT_EQ(sqlite3_step(st), SQLITE_DONE);
    sqlite3_finalize(st);
    EXPECT_EQ(scalar(db, "select count(*) from sqlite_master where name = 'depois'"), "1");
}

// The tables a text reads, from its program: joined and sub-selected tables, a table read
// through its index alone or through a view, each once and by its own name; anything that is not
// a table of the main schema (a virtual table) or a text that does not prepare gives none.
TEST_F(DatabaseTest, TheTablesATextReadsComeFromItsProgram) {
    using pdv::platform::db::tablesRead;
    Database db(file());
    for (const char* sql :
         {"create table ajustes (id integer primary key, valor text)",
          "create table itens (id integer primary key, ajuste_id integer, nome text)",
          "create index itens_ajuste on itens (ajuste_id)",
          "create view itens_com_ajuste as select i.nome, a.valor from itens i join ajustes a on a.id = "
          "i.ajuste_id"})
        exec(db, sql);
    using Tabelas = std::optional<std::vector<std::string>>;
    const std::pair<const char*, Tabelas> casos[] = {
        {"select * from ajustes where id = ?", Tabelas{{"ajustes"}}},
        {"select i.nome, a.valor from itens i left join ajustes a on a.id = i.ajuste_id where i.id = ?",
         Tabelas{{"itens", "ajustes"}}},
        {"select count(*) from itens where ajuste_id = ?", Tabelas{{"itens"}}},
        {"select valor from ajustes where id in (select ajuste_id from ITENS) and id = (select max(id) from "
         "ajustes)",
         Tabelas{{"ajustes", "itens"}}},
        {"select * from itens_com_ajuste", Tabelas{{"itens", "ajustes"}}},
        {"select 1 + ?", Tabelas{std::vector<std::string>{}}},
        {"select name from pragma_table_info('ajustes')", std::nullopt},
        {"select * from inexistente", std::nullopt},
    };
    for (const auto& [sql, esperado] : casos) {
        SCOPED_TRACE(sql);
        Tabelas lidas = tablesRead(db, sql);
        if (lidas) std::sort(lidas->begin(), lidas->end());
        Tabelas ordenadas = esperado;
        if (ordenadas) std::sort(ordenadas->begin(), ordenadas->end());
        EXPECT_EQ(lidas, ordenadas);
    }

    // The rows this connection wrote to some tables, counted per table, whatever the case of the
    // name.
    using pdv::platform::db::rowsWrittenTo;
    pdv::platform::db::changeStamp(db);
    const uint64_t antes = rowsWrittenTo(db, {"AJUSTES"});
    exec(db, "insert into itens (ajuste_id) values (1), (2)");
    EXPECT_EQ(rowsWrittenTo(db, {"ajustes"}), antes);
    EXPECT_EQ(rowsWrittenTo(db, {"ajustes", "itens"}), antes + 2);
    exec(db, "update ajustes set valor = 'x'");
    EXPECT_EQ(rowsWrittenTo(db, {"Ajustes"}), antes);
    exec(db, "insert into ajustes (valor) values ('y')");
    EXPECT_EQ(rowsWrittenTo(db, {"Ajustes"}), antes + 1);
}

}  // namespace
