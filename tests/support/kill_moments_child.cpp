// The child of kill_moments_test: SQLite alone, with marks. In the database file given on its
// command line it takes ten steps, each one transaction: the next number (the rows of table a) goes
// into a and, when it is odd, into b too, so its commits are of two kinds and a run goes on where
// the last one stopped. Then it says its last mark and ends. With "tarde" after the file it turns its
// marks on only once the database is open, as a child should not: its commits then go unmarked.
#include <sqlite3.h>

#include <cstdio>
#include <string>

#include "support/kill_moments.h"

namespace {

bool executar(sqlite3* db, const std::string& sql) {
    char* erro = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &erro) == SQLITE_OK) return true;
    std::fprintf(stderr, "%s: %s\n", sql.c_str(), erro ? erro : "?");
    sqlite3_free(erro);
    return false;
}

// The rows of table a; -1 when they cannot be read.
long long proximo(sqlite3* db) {
    sqlite3_stmt* st = nullptr;
    long long n = -1;
    if (sqlite3_prepare_v2(db, "select count(*) from a", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
        n = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    return n;
}

}  // namespace

int main(int argc, char** argv) {
    const bool tarde = argc == 3 && std::string(argv[2]) == "tarde";
    if (argc != 2 && !tarde) {
        std::fprintf(stderr, "uso: %s <banco> [tarde]\n", argv[0]);
        return 2;
    }
    if (!tarde) pdv::test::marcos::instalar();
    sqlite3* db = nullptr;
    if (sqlite3_open(argv[1], &db) != SQLITE_OK) return 1;
    if (tarde) pdv::test::marcos::instalar();
    bool ok = executar(db, "PRAGMA journal_mode=WAL") &&
              executar(db, "create table if not exists a (i integer primary key)") &&
              executar(db, "create table if not exists b (i integer primary key)");
    for (int passo = 0; ok && passo < 10; ++passo) {
        ok = executar(db, "begin immediate");
        const long long n = ok ? proximo(db) : -1;
        const std::string valor = " values (" + std::to_string(n) + ")";
        ok = n >= 0 && executar(db, "insert into a" + valor) &&
             (n % 2 == 0 || executar(db, "insert into b" + valor)) && executar(db, "commit");
    }
    sqlite3_close(db);
    pdv::test::marcos::fim();
    return ok ? 0 : 1;
}
