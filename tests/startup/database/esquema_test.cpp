#include <gtest/gtest.h>

#include <QDateTime>

#include <memory>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "platform/db/query.h"
#include "startup/database/estrutura.h"
#include "startup/database/quv_conexao.h"
#include "startup/database/tabelas_terminal.h"
#include "support/db_values.h"
#include "support/relogio.h"
#include "support/temp_home.h"

using namespace pdv::startup;
namespace json = pdv::platform::json;
namespace db = pdv::platform::db;

namespace {

class EsquemaTest : public ::testing::Test {
  protected:
    void SetUp() override {
        DataModuleCreate();
        TConexao c;  // the terminal table of a new database
    }
    // Destroying the data module makes the next test open a new database.
    void TearDown() override { Tdm::destroy(); }

    // Every row of a query, the columns of a row joined by "|".
    std::vector<std::string> linhas(const std::string& sql, const std::string& parametro = {}) {
        // A parameter is bound only when one is given, so queries with no placeholder run as they
        // are.
        return parametro.empty() ? pdv::test::rows(banco(), sql) : pdv::test::rows(banco(), sql, {parametro});
    }
    // Returns the single value of the query, with NULL shown distinctly from an empty text.
    std::string valor(const std::string& sql) { return pdv::test::valueShowingNull(banco(), sql); }
    void executar(const std::string& sql) {
        TConexao c;
        // The ASSERT ends only this helper, so a failed statement does not stop the calling test.
        ASSERT_TRUE(c.ExecutaSQL(sql, "teste"));
    }

    // "name TYPE" of each column, the type upper-cased, plus " PK" for the key.
    std::vector<std::string> colunas(const std::string& tabela) {
        return linhas(
            "select name || ' ' || upper(trim(type)) || case when pk then ' PK' else '' end"
            " from pragma_table_info(?) order by cid",
            tabela);
    }
    // Index names of a table.
    std::vector<std::string> indices(const std::string& tabela) {
        // SQLite's own indexes for PRIMARY KEY and UNIQUE constraints are left out, so only
        // created indexes count.
        return linhas(
            "select name from sqlite_master where type = 'index' and tbl_name = ?"
            " and name not like 'sqlite_autoindex%' order by name",
            tabela);
    }
    // "column" or "column DESC" of each key column of an index.
    std::vector<std::string> chaves(const std::string& indice) {
        return linhas(
            "select name || case when desc then ' DESC' else '' end from pragma_index_xinfo(?)"
            " where key order by seqno",
            indice);
    }
    // The whole schema, for before/after comparisons.
    std::vector<std::string> esquema() {
        // Automatic indexes have a null sql, so ifnull keeps them in the comparison as
        // "type|name|".
        return linhas(
            "select type || '|' || name || '|' || ifnull(sql, '') from sqlite_master order by type, name");
    }

    pdv::test::TempHome home_;
};

// Builds a definition array in the shape AplicarEstrutura and CriarTabela read: one object per
// column with column_name and data_type.
json::Array ddl(std::initializer_list<std::pair<const char*, const char*>> colunas) {
    json::Array a;
    for (const auto& [nome, tipo] : colunas) {
        json::Object& o = a.addObject();
        o.put("column_name", nome);
        o.put("data_type", tipo);
    }
    return a;
}

using Strings = std::vector<std::string>;

// ---------------------------------------------------------------------------------------------
// Creating tables from definitions

struct CasoCriacao {
    const char* tabela;
    json::Array definicao;
    Strings colunas;
    Strings chavesIndice;  // empty: the table gets no index at all
};

// integer maps to INTEGER; text, character varying and timestamp to TEXT; numeric to REAL; padded
// or upper-case types are trimmed and matched alike. Some tables gain local columns after their
// defined ones, vendas gains a hibrido_id primary key, and each table's single IDX_<table> index
// keys only the columns chosen as indexable.
TEST_F(EsquemaTest, CriarTabelaTiposColunasLocaisEIndice) {
    const std::vector<CasoCriacao> casos = {
        {"marca",
         ddl({{"id", "integer"},
              {"descricao", "character varying"},
              {"valor", "numeric"},
              {"qtd", " INTEGER "}}),
         {"id INTEGER", "descricao TEXT", "valor REAL", "qtd INTEGER"},
         {"id DESC", "descricao"}},
        {"produtos",
         ddl({{"id", "integer"}, {"descricao", "text"}, {"gtin", "character varying"}, {"preco", "numeric"}}),
         {"id INTEGER", "descricao TEXT", "gtin TEXT", "preco REAL", "gradeamento_id INTEGER",
          "gtin_grade TEXT", "gtin_interno TEXT", "descricao_1 TEXT", "preco_custo_f REAL",
          "preco_custo_g REAL", "saldo_disponivel REAL", "localizacao TEXT"},
         {"descricao", "gtin", "gtin_grade", "gradeamento_id", "gtin_interno"}},
        {"produtos_estoque",
         ddl({{"id", "integer"}, {"produto_empresa_id", "integer"}, {"produto_armazenamento_id", "integer"}}),
         {"id INTEGER", "produto_empresa_id INTEGER", "produto_armazenamento_id INTEGER"},
         {}},
        {"produtos_preco_venda",
         ddl({{"id", "integer"}, {"tabela_id", "integer"}, {"preco", "numeric"}}),
         {"id INTEGER", "tabela_id INTEGER", "preco REAL", "produto_id INTEGER"},
         {"tabela_id DESC", "produto_id DESC"}},
        {"vendas",
         ddl({{"hibrido_id", "integer"}, {"id", "integer"}, {"data_venda", "timestamp"}, {"obs", "text"}}),
         {"hibrido_id INTEGER PK", "id INTEGER", "data_venda TEXT", "obs TEXT", "finalizado TEXT"},
         {"hibrido_id", "id DESC", "data_venda"}},
    };
    TConexao c;
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.tabela);
        auto r = c.CriarTabela(caso.tabela, caso.definicao);
        EXPECT_TRUE(r.ok);
        EXPECT_TRUE(r.criada);
        EXPECT_EQ(colunas(caso.tabela), caso.colunas);
        if (caso.chavesIndice.empty()) {
            EXPECT_TRUE(indices(caso.tabela).empty());
            EXPECT_EQ(r.indice, "");
        } else {
            const std::string nome = std::string("IDX_") + caso.tabela;
            EXPECT_EQ(indices(caso.tabela), Strings{nome});
            EXPECT_EQ(r.indice, nome);
            EXPECT_EQ(chaves(nome), caso.chavesIndice);
        }
    }
    // The local key numbers new rows.
    executar("insert into vendas (id) values (10); insert into vendas (id) values (11)");
    EXPECT_EQ(linhas("select hibrido_id, id from vendas order by 1"), (Strings{"1|10", "2|11"}));
}

TEST_F(EsquemaTest, CriarTabelaSemColunasNadaFaz) {
    TConexao c;
    // An empty definition creates nothing, and no table is left behind.
    auto r = c.CriarTabela("produtos", json::Array{});
    EXPECT_FALSE(r.criada);
    EXPECT_FALSE(VerificarTabela("produtos"));
}

TEST_F(EsquemaTest, CriarTabelaNaoDeclaraDuasVezesColunaLocalQueADefinicaoTraz) {
    TConexao c;
    // gtin_grade is both defined and local. It is declared once and reported in ignorados, so 2
    // defined plus 7 remaining local columns gives 9.
    auto r = c.CriarTabela("produtos", ddl({{"id", "integer"}, {"gtin_grade", "text"}}));
    EXPECT_TRUE(r.criada);
    EXPECT_EQ(r.ignorados, Strings{"gtin_grade"});
    EXPECT_EQ(colunas("produtos").size(), 9u);
    EXPECT_EQ(chaves("IDX_produtos"), (Strings{"gtin_grade", "gradeamento_id", "gtin_interno"}));
}

TEST_F(EsquemaTest, FalhaAoCriarSobeComOComandoEDesfazTudo) {
    TConexao c;
    // A definition that repeats a column.
    try {
        // Column names clash without regard to case. The SchemaError carries SQLite's message and
        // the CREATE statement that failed, and the table is not left behind.
        c.CriarTabela("marca", ddl({{"id", "integer"}, {"ID", "integer"}}));
        FAIL() << "esperava SchemaError";
    } catch (const TConexao::SchemaError& e) {
        EXPECT_NE(std::string(e.what()).find("duplicate column"), std::string::npos);
        EXPECT_EQ(e.sql().rfind("CREATE TABLE \"marca\"(", 0), 0u);
    }
    EXPECT_FALSE(VerificarTabela("marca"));

    // An index that cannot be created takes its table with it.
    executar("create table IDX_marca (x)");
    EXPECT_THROW(c.CriarTabela("marca", ddl({{"id", "integer"}})), TConexao::SchemaError);
    EXPECT_FALSE(VerificarTabela("marca"));
    EXPECT_NE(home_.read("log.txt").find(" CriarTabela : marca "), std::string::npos);
}

TEST_F(EsquemaTest, NomesQueNaoSaoIdentificadoresSaoIgnoradosERelatados) {
    TConexao c;
    // A table name that is not an identifier is refused whole, and nothing is run.
    auto r = c.CriarTabela("marca; drop table quv_pdv", ddl({{"id", "integer"}}));
    EXPECT_FALSE(r.criada);
    EXPECT_EQ(r.recusados, Strings{"marca; drop table quv_pdv"});

    // Bad column names, here one with a quote, an empty one and one starting with a digit, are
    // dropped from the statement and listed, while the good columns are still created.
    r = c.CriarTabela(
        "cor",
        ddl({{"id", "integer"}, {"nome\" text, x", "text"}, {"", "text"}, {"1a", "text"}, {"nome", "text"}}));
    EXPECT_TRUE(r.criada);
    EXPECT_EQ(r.recusados, (Strings{"nome\" text, x", "", "1a"}));
    EXPECT_EQ(colunas("cor"), (Strings{"id INTEGER", "nome TEXT"}));

    r = c.AlterarTabela("cor", ddl({{"valor;", "numeric"}, {"sigla", "text"}}));
    EXPECT_EQ(r.recusados, Strings{"valor;"});
    EXPECT_EQ(r.colunas, Strings{"sigla"});
    EXPECT_EQ(colunas("cor"), (Strings{"id INTEGER", "nome TEXT", "sigla TEXT"}));

    // AjustarColunas refuses a table name with a space in the same way.
    EXPECT_EQ(c.AjustarColunas("x y").recusados, Strings{"x y"});
    EXPECT_NE(home_.read("log.txt").find("nome recusado"), std::string::npos);
    // quv_pdv still has its six columns: no refused text reached the database.
    EXPECT_EQ(colunas("quv_pdv").size(), 6u);
}

// ---------------------------------------------------------------------------------------------
// Altering existing tables

TEST_F(EsquemaTest, AlterarTabelaAcrescentaColunaEIndiceComDataHora) {
    TConexao c;
    c.CriarTabela("marca", ddl({{"id", "integer"}, {"descricao", "text"}}));
    // Only data_alteracao and obs are new. id keeps its INTEGER type although the definition now
    // says numeric.
    auto r = c.AlterarTabela(
        "marca",
        ddl({{"id", "numeric"}, {"descricao", "text"}, {"data_alteracao", "timestamp"}, {"obs", "text"}}));
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.colunas, (Strings{"data_alteracao", "obs"}));
    // Existing columns are never retyped.
    EXPECT_EQ(colunas("marca"), (Strings{"id INTEGER", "descricao TEXT", "data_alteracao TEXT", "obs TEXT"}));
    // An index made by AlterarTabela is named IDX_<table> followed by ten digits and keys only the
    // new indexable column.
    EXPECT_TRUE(std::regex_match(r.indice, std::regex("IDX_marca[0-9]{10}"))) << r.indice;
    EXPECT_EQ(chaves(r.indice), Strings{"data_alteracao"});
    EXPECT_EQ(indices("marca").size(), 2u);

    // Nothing new: nothing done.
    r = c.AlterarTabela("marca", ddl({{"id", "integer"}, {"DATA_ALTERACAO", "timestamp"}}));
    EXPECT_TRUE(r.colunas.empty());
    EXPECT_EQ(r.indice, "");
    // A new column that is not indexable gets no index.
    r = c.AlterarTabela("marca", ddl({{"valor", "numeric"}}));
    EXPECT_EQ(r.indice, "");
    EXPECT_EQ(indices("marca").size(), 2u);
}

TEST_F(EsquemaTest, AlterarTabelaDuasVezesNoMesmoMinutoNaoRepeteONomeDoIndice) {
    TConexao c;
    c.CriarTabela("marca", ddl({{"id", "integer"}}));
    // The name of this minute on the shop's clock is taken, so the run below finds it taken.
    pdv::test::RelogioFixo relogio(pdv::test::horaLoja(QDate(2026, 12, 15), QTime(23, 30)));
    const std::string este = "IDX_marca1512262330";
    executar("create index \"" + este + "\" on marca(id)");

    auto r = c.AlterarTabela("marca", ddl({{"data_alteracao", "timestamp"}}));
    // The taken name gets "_2". A second alteration in the same minute still gets a name unlike
    // both.
    EXPECT_EQ(r.indice, este + "_2");
    auto r2 = c.AlterarTabela("marca", ddl({{"data_baixa", "timestamp"}}));
    EXPECT_FALSE(r2.indice.empty());
    EXPECT_NE(r2.indice, r.indice);
    EXPECT_EQ(chaves(r.indice), Strings{"data_alteracao"});
    EXPECT_EQ(chaves(r2.indice), Strings{"data_baixa"});
}

TEST_F(EsquemaTest, AlterarTabelaNaoAcrescentaChaveHibridaNemIndexaTabelasDeProduto) {
    TConexao c;
    c.CriarTabela("venda_itens", ddl({{"id", "integer"}}));
    // AlterarTabela never adds hibrido_id; it reports it as ignored and logs it. produto_id on
    // venda_itens is indexed in descending order.
    auto r = c.AlterarTabela("venda_itens", ddl({{"hibrido_id", "integer"}, {"produto_id", "integer"}}));
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.ignorados, Strings{"hibrido_id"});
    EXPECT_EQ(r.colunas, Strings{"produto_id"});
    EXPECT_EQ(chaves(r.indice), Strings{"produto_id DESC"});
    EXPECT_NE(home_.read("log.txt").find("hibrido_id"), std::string::npos);

    c.CriarTabela("produtos_empresa", ddl({{"id", "integer"}}));
    // On produtos_empresa a new produto_id is added but never indexed.
    r = c.AlterarTabela("produtos_empresa", ddl({{"produto_id", "integer"}}));
    EXPECT_EQ(r.colunas, Strings{"produto_id"});
    EXPECT_EQ(r.indice, "");
    EXPECT_TRUE(indices("produtos_empresa").empty());
}

TEST_F(EsquemaTest, AlterarTabelaInexistenteSoRegistraAFalha) {
    TConexao c;
    // A missing table gives ok false, adds no columns, and only logs the failed statement.
    auto r = c.AlterarTabela("nao_existe", ddl({{"id", "integer"}}));
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.colunas.empty());
    EXPECT_NE(home_.read("log.txt").find(" ExecutaSQL : AlterarTabela "), std::string::npos);
}

// ---------------------------------------------------------------------------------------------
// Fixed columns, index lists, phone index

TEST_F(EsquemaTest, AjustarColunasAcrescentaSoAsColunasFixasQueFaltam) {
    // financeiro_caixa already has UUID in upper case, which must count as its fixed uuid column.
    executar(
        "create table produtos (id integer); create table financeiro_caixa (id integer, UUID text);"
        "create table financeiro_baixa (id integer); create table parametros_certificado (id integer)");
    TConexao c;
    // Tables whose fixed columns are all present, or that have none, must leave the schema exactly
    // as it was.
    const auto antes = esquema();
    EXPECT_TRUE(c.AjustarColunas("quv_pdv").colunas.empty());
    EXPECT_TRUE(c.AjustarColunas("financeiro_caixa").colunas.empty());
    EXPECT_EQ(esquema(), antes);

    // Each table gains only its own missing fixed column, and a second call adds nothing.
    EXPECT_EQ(c.AjustarColunas("produtos").colunas, Strings{"localizacao"});
    EXPECT_EQ(c.AjustarColunas("financeiro_baixa").colunas, Strings{"venda_id"});
    EXPECT_EQ(c.AjustarColunas("parametros_certificado").colunas, Strings{"file_name"});
    EXPECT_EQ(colunas("produtos"), (Strings{"id INTEGER", "localizacao TEXT"}));
    EXPECT_TRUE(c.AjustarColunas("produtos").colunas.empty());
}

TEST_F(EsquemaTest, MontarIndice) {
    std::string lista;
    // The table name matches without regard to case, so "Produtos" rejects id. A column that is
    // not indexable, or a name that is not an identifier, returns false and leaves the list
    // untouched.
    EXPECT_FALSE(TConexao::MontarIndice("id", "Produtos", lista));
    EXPECT_FALSE(TConexao::MontarIndice("valor", "marca", lista));
    EXPECT_FALSE(TConexao::MontarIndice("x;y", "marca", lista));
    EXPECT_TRUE(lista.empty());
    for (const char* c : {"ID", "DataCriacao", "descricao_1", "produto_estoque_id", "ncm"})
        EXPECT_TRUE(TConexao::MontarIndice(c, "marca", lista)) << c;
    // Names are quoted and lower-cased, and joined by commas. In these cases id and the names
    // ending in _id get " DESC ".
    EXPECT_EQ(lista, R"("id" DESC ,"datacriacao","descricao_1","produto_estoque_id" DESC ,"ncm")");
}

TEST_F(EsquemaTest, CriarIndiceFone) {
    TConexao c;
    // With no pessoas_fone table the creation throws db::Error. Once the table exists, the first
    // call makes the index and returns true, and the second finds it and returns false.
    EXPECT_THROW(c.CriarIndiceFone(), db::Error);
    executar("create table pessoas_fone (id integer, pessoa_id integer, ativo text, fone text)");
    EXPECT_TRUE(c.CriarIndiceFone());
    EXPECT_FALSE(c.CriarIndiceFone());
    EXPECT_EQ(indices("pessoas_fone"), Strings{"IDX_pessoa_fone_pessoa_id"});
    EXPECT_EQ(chaves("IDX_pessoa_fone_pessoa_id"), (Strings{"pessoa_id", "ativo"}));
}

// ---------------------------------------------------------------------------------------------
// Applying a definition array

TEST_F(EsquemaTest, AplicarEstruturaCriaOuAlteraEIgnoraNomesRuins) {
    executar("create table marca (id integer)");
    // The entries cover an existing table, a new one with a bad column, a bad table name, an entry
    // that is not an object, and one with no ddl.
    auto itens = json::parseArray(R"([
        {"item": "marca", "ddl": [{"column_name": "id", "data_type": "integer"},
                                  {"column_name": "nome", "data_type": "text"}]},
        {"item": "cor", "ddl": [{"column_name": "id", "data_type": "integer"},
                                {"column_name": "x-y", "data_type": "text"}]},
        {"item": "t; drop table marca", "ddl": [{"column_name": "id", "data_type": "integer"}]},
        "nada",
        {"item": "vazia"}
    ])");
    auto r = AplicarEstrutura(itens);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.alteradas, Strings{"marca"});
    EXPECT_EQ(r.criadas, Strings{"cor"});
    // A bad column is reported as "table.column", and the entry that is not an object as an empty
    // name. The entry with no ddl creates nothing and is not reported.
    EXPECT_EQ(r.recusados, (Strings{"cor.x-y", "t; drop table marca", ""}));
    EXPECT_EQ(colunas("marca"), (Strings{"id INTEGER", "nome TEXT"}));
    EXPECT_FALSE(VerificarTabela("vazia"));
    // VerificarTabela matches the table name without regard to case.
    EXPECT_TRUE(VerificarTabela("MARCA"));

    // A failing creation stops the pass and says which statement failed.
    itens = json::parseArray(R"([{"item": "a", "ddl": [{"column_name": "id"}, {"column_name": "id"}]},
                                  {"item": "b", "ddl": [{"column_name": "id"}]}])");
    // The first definition repeats id, so "a" fails, the pass stops before "b", and erro and sql
    // say why and where. Columns with no data_type still reach the statement.
    r = AplicarEstrutura(itens);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.erro.find("duplicate column"), std::string::npos);
    EXPECT_EQ(r.sql.rfind("CREATE TABLE \"a\"", 0), 0u);
    EXPECT_FALSE(VerificarTabela("b"));
}

// ---------------------------------------------------------------------------------------------
// Structure verification of the synchronisation threads

const char* kEstrutura = R"([
    {"item": "quv_pdv", "ddl": [{"column_name": "id", "data_type": "integer"},
                                {"column_name": "layout", "data_type": "character varying"}]},
    {"item": "produtos", "ddl": [{"column_name": "id", "data_type": "integer"},
                                 {"column_name": "descricao", "data_type": "text"},
                                 {"column_name": "gtin", "data_type": "text"}]},
    {"item": "produtos_empresa", "ddl": [{"column_name": "id", "data_type": "integer"},
                                         {"column_name": "produto_id", "data_type": "integer"}]},
    {"item": "produtos_estoque", "ddl": [{"column_name": "id", "data_type": "integer"},
                                         {"column_name": "produto_empresa_id", "data_type": "integer"},
                                         {"column_name": "produto_armazenamento_id", "data_type": "integer"}]},
    {"item": "lista_ncm", "ddl": [{"column_name": "id", "data_type": "integer"},
                                  {"column_name": "codigo", "data_type": "text"}]},
    {"item": "financeiro_caixa", "ddl": [{"column_name": "id", "data_type": "integer"}]}
])";

// The four product indexes a full check must leave, lower-cased as indicesProdutos reads them.
const Strings kIndicesProdutos = {"idx_produtos_id", "idx_produtos_ids", "idx_produtos_produto_id",
                                  "idx_produtosestoque"};

class VerificacaoTest : public EsquemaTest {
  protected:
    using Origem = StructureChecker::Origem;

    // Builds a StructureChecker whose report callback appends (text, kind) to relatos. The
    // structure download counts in downloads and returns resposta. Only Origem::Dados gets a
    // per-table download, which records the requested name and returns respostaTabela. The pause
    // is set to zero, so any wait the checker takes costs no time.
    std::unique_ptr<StructureChecker> verificador(Origem origem = Origem::Dados) {
        auto v = std::make_unique<StructureChecker>(
            origem, [this](const std::string& t, const std::string& k) { relatos.emplace_back(t, k); },
            [this] {
                ++downloads;
                return resposta;
            },
            origem == Origem::Dados ? StructureChecker::BaixarTabela([this](const std::string& tabela) {
                pedidas.push_back(tabela);
                return respostaTabela;
            })
                                    : StructureChecker::BaixarTabela());
        v->definirPausa(std::chrono::milliseconds(0));
        return v;
    }
    // Texts of one report kind, or of every kind when none is given.
    Strings textos(const std::string& tipo = {}) {
        Strings out;
        for (const auto& [t, k] : relatos)
            if (tipo.empty() || k == tipo) out.push_back(t);
        return out;
    }
    // Names are lower-cased so that case in created names does not matter. The two obsolete names
    // are in the list, so if either survived it would show.
    Strings indicesProdutos() {
        return linhas(
            "select lower(name) from sqlite_master where type = 'index' and lower(name) in ("
            "'idx_produtos_id', 'idx_produtos_ids', 'idx_produtos_produto_id', 'idx_produtosestoque',"
            "'idx_produtos_empresa', 'idx_produtos_estoque') order by 1");
    }
    bool relatou(const std::string& texto) {
        for (const auto& [t, k] : relatos)
            if (t == texto) return true;
        return false;
    }

    // Each test may replace these before building a checker, because the lambdas read them at call
    // time.
    Resposta resposta{200, kEstrutura};
    Resposta respostaTabela{200, "[]"};
    int downloads = 0;
    Strings pedidas;
    std::vector<std::pair<std::string, std::string>> relatos;
};

TEST_F(VerificacaoTest, PrimeiraVerificacaoCriaTudoEUmaSegundaNadaMudaAlemDaListaNcm) {
    auto v = verificador();
    // The first run downloads once, creates the tables and the four product indexes, and ends
    // verified without a failure.
    ASSERT_TRUE(v->VerificarEstrutura()) << ::testing::PrintToString(relatos);
    EXPECT_TRUE(v->estruturaVerificada());
    EXPECT_FALSE(v->falhou());
    EXPECT_EQ(downloads, 1);

    EXPECT_EQ(indicesProdutos(), kIndicesProdutos);
    // The exact SQL shows the composite index on the two stock columns, spacing included.
    EXPECT_EQ(
        valor("select sql from sqlite_master where name = 'idx_produtosestoque'"),
        R"(CREATE INDEX "idx_produtosestoque" ON "produtos_estoque" (   "produto_empresa_id", "produto_armazenamento_id" ))");
    // quv_pdv gained the definition's column, financeiro_caixa its fixed one.
    EXPECT_EQ(colunas("quv_pdv").back(), "layout TEXT");
    // uuid is financeiro_caixa's fixed column, added although the definition lacks it.
    EXPECT_EQ(colunas("financeiro_caixa").back(), "uuid TEXT");
    EXPECT_TRUE(textos("erro").empty());

    const Strings esperados = {"Buscando Estrutura de tabelas", "Download Estrutura Concluido",
                               "Validando tabela: quv_pdv",     "tabela Validada...",
                               "Checando Indice Produtos...",   "Indice Produtos Verificados..."};
    for (const auto& t : esperados)
        EXPECT_TRUE(relatou(t)) << t;
    // A clean run reports every step as "processando", never as "erro".
    for (const auto& [t, k] : relatos)
        EXPECT_EQ(k, "processando") << t;

    // A second run on the same database: only lista_ncm rows below 39394 go.
    executar(
        "insert into lista_ncm (id, codigo) values (1, 'a'), (39393, 'b'), (39394, 'c'), (50000, 'd');"
        "insert into produtos (id, descricao) values (1, 'x')");
    const auto antes = esquema();
    relatos.clear();
    auto v2 = verificador();
    ASSERT_TRUE(v2->VerificarEstrutura()) << ::testing::PrintToString(relatos);
    // The second run changes no table or index and keeps the produtos row. Only lista_ncm rows
    // below the cut are deleted, and no table counts as created.
    EXPECT_EQ(esquema(), antes);
    EXPECT_EQ(linhas("select id from lista_ncm order by id"), (Strings{"39394", "50000"}));
    EXPECT_EQ(valor("select count(*) from produtos"), "1");
    EXPECT_TRUE(v2->resultado().criadas.empty());
}

TEST_F(VerificacaoTest, IndicesObsoletosSaoTrocados) {
    executar(
        "create table produtos_estoque (id integer, produto_empresa_id integer, produto_armazenamento_id "
        "integer);"
        "create table produtos_empresa (id integer, produto_id integer);"
        "create index idx_produtos_estoque on produtos_estoque (produto_empresa_id);"
        "create index IDX_Produtos_Empresa on produtos_empresa (produto_id)");
    auto v = verificador();
    // The obsolete idx_produtos_estoque and IDX_Produtos_Empresa are matched without regard to
    // case, dropped and replaced. The stock index is rebuilt with both columns.
    ASSERT_TRUE(v->VerificarIndicesProdutos());
    // produtos does not exist here: its index waits quietly.
    EXPECT_EQ(indicesProdutos(),
              (Strings{"idx_produtos_id", "idx_produtos_produto_id", "idx_produtosestoque"}));
    EXPECT_EQ(chaves("idx_produtosestoque"), (Strings{"produto_empresa_id", "produto_armazenamento_id"}));
    EXPECT_TRUE(textos("erro").empty());
}

// Each index is made only when every column it keys exists, and the pass still succeeds for the
// one that is skipped.
TEST_F(VerificacaoTest, IndicesDaInclusaoDeItemSoOndeAsColunasExistem) {
    // The columns an item's lookup and the draft's sums search by; lista_ncm here lacks ncm.
    executar(
        "create table produtos (id integer, gtin text, gtin_interno text, gtin_grade text, gradeamento_id "
        "integer);"
        "create table produtos_estoque_grade (id integer, produto_estoque_id integer, produto_gradeamento_id "
        "integer);"
        "create table venda_itens (hibrido_id integer primary key, hibrido_venda_id integer, produto_id "
        "integer);"
        "create table lista_ncm (id integer, codigo text);"
        "create table promocao_itens (id integer, promocao_id integer, produto_id integer)");
    auto v = verificador();
    ASSERT_TRUE(v->VerificarIndicesProdutos());
    EXPECT_TRUE(textos("erro").empty());
    const std::pair<const char*, Strings> esperados[] = {
        {"idx_produtos_gtin", {"gtin"}},
        {"idx_produtos_gtin_interno", {"gtin_interno"}},
        {"idx_produtos_gtin_grade", {"gtin_grade"}},
        {"idx_produtos_gradeamento_id", {"gradeamento_id"}},
        {"idx_produtos_estoque_grade_estoque", {"produto_estoque_id", "produto_gradeamento_id"}},
        {"idx_venda_itens_venda", {"hibrido_venda_id", "produto_id"}},
        {"idx_promocao_itens_produto", {"produto_id", "id"}},
    };
    for (const auto& [nome, colunasIndice] : esperados)
        EXPECT_EQ(chaves(nome), colunasIndice) << nome;
    EXPECT_TRUE(chaves("idx_lista_ncm_ncm").empty());

    // Once the column is there, the next verification makes its index.
    executar("alter table lista_ncm add column ncm text");
    // A new checker finds the added ncm column and creates the index skipped before.
    ASSERT_TRUE(verificador()->VerificarIndicesProdutos());
    EXPECT_EQ(chaves("idx_lista_ncm_ncm"), Strings{"ncm"});
}

TEST_F(VerificacaoTest, VerificacaoAntesDosPrimeirosDadosNaoFalhaPorTabelasQueFaltam) {
    resposta.texto = R"([{"item": "marca", "ddl": [{"column_name": "id", "data_type": "integer"}]}])";
    // On the first import, product tables that do not exist cause no failure, no product indexes
    // are made, and the created table is reported by name.
    auto v = verificador(Origem::PrimeiraImportacao);
    ASSERT_TRUE(v->VerificarEstrutura()) << ::testing::PrintToString(relatos);
    EXPECT_TRUE(indicesProdutos().empty());
    EXPECT_TRUE(relatou("tabela marca Validada..."));
}

TEST_F(VerificacaoTest, FalhasDaVerificacao) {
    struct Caso {
        Origem origem;
        Resposta resposta;
        std::string erroEsperado;  // prefix of the one "erro" text
    };
    const std::vector<Caso> casos = {
        {Origem::Dados, {401, R"({"msg":"negado"})"}, R"(Erro Estrutura tabela:{"msg":"negado"})"},
        {Origem::Dados, {200, "<html>"}, ""},
        {Origem::Dados,
         {200, R"([{"item": "a", "ddl": [{"column_name": "id"}, {"column_name": "id"}]}])"},
         "duplicate column name: id CREATE TABLE \"a\"("},
        {Origem::PrimeiraImportacao,
         {200, R"([{"item": "a", "ddl": [{"column_name": "id"}, {"column_name": "id"}]}])"},
         "duplicate column name: id : CREATE TABLE \"a\"("},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.resposta.texto);
        relatos.clear();
        resposta = caso.resposta;
        auto v = verificador(caso.origem);
        EXPECT_FALSE(v->VerificarEstrutura());
        EXPECT_TRUE(v->falhou());
        EXPECT_FALSE(v->estruturaVerificada());
        const Strings erros = textos("erro");
        ASSERT_EQ(erros.size(), 1u);
        EXPECT_EQ(erros[0].rfind(caso.erroEsperado, 0), 0u) << erros[0];
        // Every failure stops before the product index check, and table "a" is not left behind.
        EXPECT_FALSE(relatou("Checando Indice Produtos..."));
    }
    EXPECT_FALSE(VerificarTabela("a"));

    // The failed flag is cleared by the next run.
    resposta = {200, "[]"};
    auto v = verificador();
    // The flag is set by hand to show that the next run clears it.
    v->definirFalha(true);
    EXPECT_TRUE(v->VerificarEstrutura());
}

TEST_F(VerificacaoTest, NomesRuinsNaEstruturaSaoRelatadosSemFalhar) {
    // A table name that is not an identifier is refused and reported. The next entry is still
    // created, and quv_pdv is untouched.
    resposta.texto = R"([{"item": "x\"; drop table quv_pdv; --", "ddl": []},
                        {"item": "marca", "ddl": [{"column_name": "id", "data_type": "integer"}]}])";
    auto v = verificador();
    EXPECT_TRUE(v->VerificarEstrutura());
    EXPECT_EQ(v->resultado().recusados, Strings{"x\"; drop table quv_pdv; --"});
    EXPECT_TRUE(relatou("Nome recusado na estrutura: x\"; drop table quv_pdv; --"));
    EXPECT_TRUE(VerificarTabela("marca"));
    EXPECT_TRUE(VerificarTabela("quv_pdv"));
}

TEST_F(VerificacaoTest, ValidarTabelaBaixaADefinicaoDeUmaTabelaQueFalta) {
    auto v = verificador();
    respostaTabela = {200, R"([{"column_name": "id", "data_type": "integer"},
                               {"column_name": "nome", "data_type": "text"}])"};
    // A missing table with downloads allowed fetches its single definition, creates it, and
    // reports four steps in order.
    EXPECT_TRUE(v->ValidarTabela("cor", true));
    EXPECT_EQ(pedidas, Strings{"cor"});
    EXPECT_EQ(colunas("cor"), (Strings{"id INTEGER", "nome TEXT"}));
    EXPECT_EQ(textos(), (Strings{"Validando tabela: cor", "Buscando Single DDL", "Processando DDL",
                                 "tabela Validada..."}));

    // Existing: no download. Without asking for it: no download.
    EXPECT_TRUE(v->ValidarTabela("cor", true));
    // With downloads not allowed a missing table returns false, and the existing one needs no
    // download, so still only one request was made.
    EXPECT_FALSE(v->ValidarTabela("tamanho", false));
    EXPECT_EQ(pedidas.size(), 1u);

    // A refused download is no failure.
    respostaTabela = {404, "nao"};
    // A refused download returns false without marking the checker failed.
    EXPECT_FALSE(v->ValidarTabela("tamanho", true));
    EXPECT_FALSE(v->falhou());

    // A definition that cannot be created is.
    relatos.clear();
    respostaTabela = {200, R"([{"column_name": "id"}, {"column_name": "id"}])"};
    // A downloaded definition that cannot be created marks the checker failed and reports two
    // errors: the creation message, then the statement that failed.
    EXPECT_FALSE(v->ValidarTabela("tamanho", true));
    EXPECT_TRUE(v->falhou());
    const Strings erros = textos("erro");
    ASSERT_EQ(erros.size(), 2u);
    EXPECT_EQ(erros[0].rfind("Criar Tabela tamanho duplicate column", 0), 0u) << erros[0];
    EXPECT_EQ(erros[1].rfind("empresa: CREATE TABLE \"tamanho\"(", 0), 0u) << erros[1];
}

}  // namespace
