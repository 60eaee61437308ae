// The kill tests' moments (kill_moments.h) on a child of SQLite alone: the same seed kills at the
// same moments twice, every run dies, the first runs die at the first mark of each kind, and a
// kill inside a transaction leaves none of it.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/caminhos.h"
#include "support/kill_moments.h"
#include "support/temp_folder.h"
#include "support/test_seed.h"

namespace {

// Rows of the table in the database file (0 when it has none yet).
int linhas(const std::string& arquivo, const char* tabela) {
    sqlite3* db = nullptr;
    int n = 0;
    if (sqlite3_open(arquivo.c_str(), &db) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        const std::string sql = std::string("select count(*) from ") + tabela;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            n = sqlite3_column_int(st, 0);
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return n;
}

// Twelve runs of the child on a new database; the moments printed.
std::vector<std::string> rodadas(unsigned semente, const std::string& arquivo) {
    pdv::test::Mortes mortes(semente, {6, 8});
    for (int r = 0; r < 12; ++r) {
        const pdv::test::Mortes::Fim fim = mortes.rodar({::pdv::test::caminho::filhoDosMarcos, arquivo});
        EXPECT_TRUE(fim.morto) << fim.momento;
        EXPECT_FALSE(fim.calado);
        // Step i is whole or absent: b holds every odd i of a.
        const int a = linhas(arquivo, "a");
        EXPECT_EQ(linhas(arquivo, "b"), a / 2) << fim.momento;
    }
    return mortes.momentos();
}

TEST(KillMomentsTest, AMesmaSementeMataNosMesmosMomentos) {
    const unsigned semente = pdv::test::testSeed();
    pdv::test::TempFolder pasta;
    const std::vector<std::string> primeira = rodadas(semente, (pasta.path() / "um.db").string());
    const std::vector<std::string> segunda = rodadas(semente, (pasta.path() / "dois.db").string());
    EXPECT_EQ(primeira, segunda);

    // The first runs die at the first mark of each kind, in the order they come.
    ASSERT_GE(primeira.size(), 5u);
    const std::vector<std::string> tipos = {"\"início\"", "\"commit\"", "\"commit a\"", "\"commit a+b\""};
    for (std::size_t i = 0; i < tipos.size(); ++i) {
        EXPECT_NE(primeira[i].find(tipos[i]), std::string::npos) << primeira[i];
        EXPECT_NE(primeira[i].find("a primeira desse tipo"), std::string::npos) << primeira[i];
    }
}

TEST(KillMomentsTest, SemMarcasOFilhoCorreLivre) {
    pdv::test::TempFolder pasta;
    const std::string arquivo = (pasta.path() / "livre.db").string();
    EXPECT_EQ(pdv::test::Mortes::rodarSemMortes({::pdv::test::caminho::filhoDosMarcos, arquivo}), 0);
    EXPECT_EQ(linhas(arquivo, "a"), 10);
    EXPECT_EQ(linhas(arquivo, "b"), 5);
}

}  // namespace
