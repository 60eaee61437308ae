// The kill tests' moments (kill_moments.h) on a child of SQLite alone: the same seed kills at the
// same moments twice, every run dies, the first runs die at the first mark of each kind, a kill
// inside a transaction leaves none of it, and the kinds the runs died at tell a child whose marks
// came on after its database opened.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <set>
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

// Twelve runs of the child on a new database ("tarde": with its marks on late); the moments printed.
std::vector<std::string> rodadas(pdv::test::Mortes& mortes, const std::string& arquivo,
                                 const char* modo = nullptr) {
    std::vector<std::string> argv = {::pdv::test::caminho::filhoDosMarcos, arquivo};
    if (modo) argv.emplace_back(modo);
    for (int r = 0; r < 12; ++r) {
        const pdv::test::Mortes::Fim fim = mortes.rodar(argv);
        EXPECT_TRUE(fim.morto) << fim.momento;
        EXPECT_FALSE(fim.calado);
        EXPECT_FALSE(fim.tipo.empty()) << fim.momento;
        // Step i is whole or absent: b holds every odd i of a.
        const int a = linhas(arquivo, "a");
        EXPECT_EQ(linhas(arquivo, "b"), a / 2) << fim.momento;
    }
    return mortes.momentos();
}

TEST(KillMomentsTest, AMesmaSementeMataNosMesmosMomentos) {
    const unsigned semente = pdv::test::testSeed();
    pdv::test::TempFolder pasta;
    pdv::test::Mortes um(semente, {6, 8});
    pdv::test::Mortes dois(semente, {6, 8});
    const std::vector<std::string> primeira = rodadas(um, (pasta.path() / "um.db").string());
    const std::vector<std::string> segunda = rodadas(dois, (pasta.path() / "dois.db").string());
    EXPECT_EQ(primeira, segunda);
    EXPECT_EQ(um.mortesPorTipo(), dois.mortesPorTipo());

    // The first runs die at the first mark of each kind, in the order they come.
    ASSERT_GE(primeira.size(), 5u);
    const std::vector<std::string> tipos = {"\"início\"", "\"commit\"", "\"commit a\"", "\"commit a+b\""};
    for (std::size_t i = 0; i < tipos.size(); ++i) {
        EXPECT_NE(primeira[i].find(tipos[i]), std::string::npos) << primeira[i];
        EXPECT_NE(primeira[i].find("a primeira desse tipo"), std::string::npos) << primeira[i];
    }
    // The kinds it died at: each of them, the tables of its commits, and most runs inside the work.
    for (const char* tipo : {"início", "commit", "commit a", "commit a+b"})
        EXPECT_GT(um.mortesPorTipo().count(tipo), 0u) << tipo;
    EXPECT_EQ(um.tabelasMortas(), (std::set<std::string>{"a", "b"}));
    EXPECT_EQ(um.faltasNoAlcance({"a", "b"}, {}), "");
}

TEST(KillMomentsTest, MarcasLigadasDepoisDoBancoNaoAlcancamOTrabalho) {
    pdv::test::TempFolder pasta;
    pdv::test::Mortes mortes(pdv::test::testSeed(), {6, 8});
    rodadas(mortes, (pasta.path() / "tarde.db").string(), "tarde");
    // Every run still dies, but only at its start or its end: no commit is ever a moment.
    EXPECT_EQ(mortes.mortesNoMeio(), 0);
    EXPECT_TRUE(mortes.tabelasMortas().empty());
    const std::string faltas = mortes.faltasNoAlcance({"a", "b"}, {});
    EXPECT_NE(faltas.find("nenhuma morte num commit de a\n"), std::string::npos) << faltas;
    EXPECT_NE(faltas.find("nenhuma morte num commit de b\n"), std::string::npos) << faltas;
    EXPECT_NE(faltas.find("só 0 de 12 rodadas"), std::string::npos) << faltas;
}

TEST(KillMomentsTest, SemMarcasOFilhoCorreLivre) {
    pdv::test::TempFolder pasta;
    const std::string arquivo = (pasta.path() / "livre.db").string();
    EXPECT_EQ(pdv::test::Mortes::rodarSemMortes({::pdv::test::caminho::filhoDosMarcos, arquivo}), 0);
    EXPECT_EQ(linhas(arquivo, "a"), 10);
    EXPECT_EQ(linhas(arquivo, "b"), 5);
}

}  // namespace
