// The terminal's own tables, brought to this version when the data module opens the database, from
// a database of every earlier version. Before the list there was no version (0): the tables were
// made where first used, each in the one form it ever had, so a database of version 0 holds those
// of them its terminal had come to make, and rows in them. Each such shape is built here with the
// statements that made it.
#include "startup/database/tabelas_terminal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "platform/db/database.h"
#include "platform/db/query.h"
#include "startup/base/udm.h"
#include "support/caminhos.h"
#include "support/db_values.h"
#include "support/temp_home.h"

namespace {

namespace db = pdv::platform::db;
namespace fs = std::filesystem;
namespace tt = pdv::startup::tabelas_terminal;
using pdv::startup::banco;
using pdv::startup::Tdm;

// The statements the tables were first made by, in the order the terminal came to make them, with
// a row for each.
struct Historica {
    const char* tabela;
    const char* criar;
    const char* linha;
};
const std::vector<Historica> kHistoria = {
    {"quv_pdv",
     "create table if not exists quv_pdv (token_local text, token_remoto text, apelido text, first_sinc "
     "text, "
     "modelo_default integer, id integer)",
     "insert into quv_pdv (token_local, token_remoto, apelido, id) values ('L', 'R', 'Caixa 1', 7)"},
    {"sincronizacao", "create table sincronizacao( id integer PRIMARY KEY AUTOINCREMENT ,json text)",
     "insert into sincronizacao (json) values ('{\"venda\":{}}')"},
    {"condicional_close",
     "create table condicional_close( hibrido_id integer PRIMARY KEY AUTOINCREMENT ,hibrido_venda_id "
     "integer,pdv_id integer)",
     "insert into condicional_close (hibrido_venda_id, pdv_id) values (12, 7)"},
    {"sincronizacao_falha",
     "create table if not exists sincronizacao_falha (id integer PRIMARY KEY AUTOINCREMENT, sincronizacao_id "
     "integer, json text, erro text, datacriacao text)",
     "insert into sincronizacao_falha (sincronizacao_id, json, erro) values (3, '{}', 'recusada')"},
    {"imagem_pendente",
     "create table if not exists imagem_pendente (produto_id text not null, filename text not null, url "
     "text, tentativas integer not null default 0, primary key (produto_id, filename))",
     "insert into imagem_pendente (produto_id, filename, url) values ('20', 'a.jpg', 'http://x/a.jpg')"},
    {"nota_fiscal_pendente",
     "create table if not exists nota_fiscal_pendente (id integer primary key autoincrement, chave_nfe "
     "text, serie_id integer, documento integer, json text not null, datacriacao text)",
     "insert into nota_fiscal_pendente (chave_nfe, json) values ('3526', '{}')"},
    {"fechamento_caixa_pendente",
     "create table if not exists fechamento_caixa_pendente (id integer primary key autoincrement, "
     "hibrido_id integer not null, caixa_id integer not null, status_anterior text, json text not null, "
     "datacriacao text)",
     "insert into fechamento_caixa_pendente (hibrido_id, caixa_id, json) values (1, 2, '{}')"},
};

// name, type, not null, default and key place of each column.
std::vector<std::string> colunas(db::Database& base, const std::string& tabela) {
    return pdv::test::rows(
        base,
        "select name || '|' || type || '|' || \"notnull\" || '|' || ifnull(dflt_value, '') || "
        "'|' || pk from pragma_table_info(?) order by cid",
        {tabela});
}

std::vector<std::string> esquema(db::Database& base) {
    return pdv::test::rows(
        base, "select type || '|' || name || '|' || ifnull(sql, '') from sqlite_master order by name");
}

class TabelasTerminalTest : public ::testing::Test {
  protected:
    void TearDown() override { Tdm::destroy(); }

    // The local database's file as a terminal of an earlier version left it: the first n tables of
    // the history, each with its row, at user_version versao; depois runs on it last. Returns the
    // columns of each table it holds.
    std::map<std::string, std::vector<std::string>> deixar(std::size_t n, int versao = 0,
                                                           const std::string& depois = {}) {
        fs::create_directories(home_.dir() / "tabela");
        db::Database antiga(home_.dir() / "tabela" / "quv.db");
        for (std::size_t i = 0; i < n; ++i) {
            pdv::test::execute(antiga, kHistoria[i].criar);
            pdv::test::execute(antiga, kHistoria[i].linha);
        }
        pdv::test::execute(antiga, "pragma user_version = " + std::to_string(versao));
        if (!depois.empty()) pdv::test::execute(antiga, depois);
        std::map<std::string, std::vector<std::string>> tabelas;
        for (std::size_t i = 0; i < n; ++i)
            tabelas[kHistoria[i].tabela] = colunas(antiga, kHistoria[i].tabela);
        return tabelas;
    }

    pdv::test::TempHome home_;
};

TEST_F(TabelasTerminalTest, CadaFormaAnteriorChegaAEstaVersaoComSuasLinhas) {
    // Each table as this version makes it, in a database of its own.
    std::map<std::string, std::vector<std::string>> esperadas;
    {
        db::Database nova(home_.dir() / "nova.db");
        for (const tt::Tabela& t : tt::Tabelas()) {
            pdv::test::execute(nova, "create table " + std::string(t.nome) + std::string(t.colunas));
            esperadas[std::string(t.nome)] = colunas(nova, std::string(t.nome));
        }
    }
    ASSERT_EQ(tt::Tabelas().size(), kHistoria.size()) << "a table of the list has no history here";

    // The back office's definition gave quv_pdv more columns; the step leaves them.
    const std::string quvPdvDaRetaguarda = "alter table quv_pdv add column layout text";
    struct Caso {
        const char* nome;
        std::size_t tabelas;
        std::string depois;
    };
    const std::vector<Caso> casos = {
        {"nenhuma tabela (um banco novo)", 0, {}},
        {"o registro do terminal", 1, {}},
        {"a primeira verificação da estrutura", 3, {}},
        {"com a fila de falhas", 4, {}},
        {"com as imagens pendentes", 5, {}},
        {"com as notas pendentes", 6, {}},
        {"com os fechamentos pendentes", 7, {}},
        {"quv_pdv como a retaguarda o definiu", 7, quvPdvDaRetaguarda},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        Tdm::destroy();
        fs::remove_all(home_.dir() / "tabela");
        const auto havia = deixar(c.tabelas, 0, c.depois);

        DataModuleCreate();
        EXPECT_EQ(pdv::test::value(banco(), "pragma user_version"), std::to_string(tt::Versao()));
        // Those it held as they were (in their first form, which is this version's, but for the
        // columns the back office added), the others as this version makes them.
        for (const tt::Tabela& t : tt::Tabelas()) {
            const std::string nome(t.nome);
            const auto antes = havia.find(nome);
            EXPECT_EQ(colunas(banco(), nome), antes == havia.end() ? esperadas[nome] : antes->second) << nome;
            if (antes != havia.end() && c.depois.empty()) {
                EXPECT_EQ(antes->second, esperadas[nome]) << nome;
            }
        }
        for (std::size_t i = 0; i < kHistoria.size(); ++i)
            EXPECT_EQ(pdv::test::count(banco(), kHistoria[i].tabela), i < c.tabelas ? 1 : 0)
                << kHistoria[i].tabela;

        // Opened again: nothing to do.
        const std::vector<std::string> antes = esquema(banco());
        DataModuleCreate();
        EXPECT_EQ(esquema(banco()), antes);
    }
}

TEST_F(TabelasTerminalTest, UmBancoDeUmaVersaoPosteriorFicaComoEsta) {
    deixar(2, tt::Versao() + 1);
    DataModuleCreate();
    EXPECT_EQ(pdv::test::value(banco(), "pragma user_version"), std::to_string(tt::Versao() + 1));
    EXPECT_EQ(
        pdv::test::value(banco(),
                         "select group_concat(name) from sqlite_master where type = 'table' and name not "
                         "like 'sqlite%'"),
        "quv_pdv,sincronizacao");
}

TEST_F(TabelasTerminalTest, UmaTabelaQueNaoPodeSerCriadaNaoDeixaNadaDosPassos) {
    // An index holds the queue's name: its table cannot be made.
    deixar(1, 0, "create index sincronizacao on quv_pdv (id)");
    EXPECT_THROW(DataModuleCreate(), std::exception);
    EXPECT_EQ(pdv::test::value(banco(), "pragma user_version"), "0");
    EXPECT_FALSE(db::tableExists(banco(), "sincronizacao_falha"));
    EXPECT_EQ(pdv::test::count(banco(), "quv_pdv"), 1);
}

// One list: no other source makes a table but the back office's definitions and the product
// search's index.
TEST(TabelasTerminal, NenhumaOutraFonteCriaTabelas) {
    const fs::path fontes = pdv::test::caminho::fontes;
    const std::regex criar(R"(create\s+(virtual\s+)?table)", std::regex::icase);
    const std::vector<std::string> permitidos = {"startup/database/tabelas_terminal.cpp",
                                                 "startup/database/quv_conexao_esquema.cpp",
                                                 "startup/database/estrutura.cpp"};
    std::string fora;
    for (const auto& entrada : fs::recursive_directory_iterator(fontes)) {
        const std::string ext = entrada.path().extension().string();
        if (!entrada.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
        const std::string arquivo = fs::relative(entrada.path(), fontes).generic_string();
        if (std::find(permitidos.begin(), permitidos.end(), arquivo) != permitidos.end()) continue;
        std::ifstream in(entrada.path());
        std::string linha;
        for (int n = 1; std::getline(in, linha); ++n) {
            const std::size_t comentario = linha.find("//");
            if (std::regex_search(linha.substr(0, comentario), criar))
                fora += arquivo + ":" + std::to_string(n) + "\n";
        }
    }
    EXPECT_TRUE(fora.empty()) << "tables made outside the terminal's list:\n" << fora;
}

}  // namespace
