/*
 * Tests TConexao against a real SQLite database that the fixture builds again for each test. The
 * areas covered are JSON-object inserts and updates, batch marking, inserting and updating of
 * rows, script import, conversion of query rows to JSON, per-thread connections and the FirstRow
 * read memo. Each test creates the data module, then creates a few tables through ExecutaSQL. It
 * calls TConexao and checks the results by reading the database back through valor, which shows
 * NULL as "<null>". Some tests install an sqlite3 trace callback to count or order the statements
 * the connection runs, and they remove it before returning.
 */
#include "startup/database/quv_conexao.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/db/transaction.h"
#include "startup/base/rotinas.h"
#include "startup/base/sync_flags.h"
#include "startup/database/first_row.h"
#include "startup/database/tabelas_terminal.h"
#include "support/db_values.h"
#include "support/temp_home.h"

using namespace pdv::startup;
namespace json = pdv::platform::json;
namespace db = pdv::platform::db;

namespace {

// Fixture whose temporary home is built before SetUp runs, so the database file, log.txt,
// script.db and importacao.txt all live under it.
class ConexaoTest : public ::testing::Test {
  protected:
    // DataModuleCreate has to run before any TConexao is built. Two kinds of key appear: clientes
    // is keyed by id alone, while vendas and venda_itens carry an autoincrement local key
    // hibrido_id beside the back office's id. produtos has no primary key; its rows are told apart
    // by id and gradeamento_id. The ASSERT stops the test at once if the schema cannot be made.
    void SetUp() override {
        DataModuleCreate();
        TConexao c;
        ASSERT_TRUE(c.ExecutaSQL(
            "create table clientes (id integer primary key, nome text, limite numeric, ativo boolean, dados "
            "text,"
            " datacriacao text);"
            "create table vendas (hibrido_id integer primary key autoincrement, id integer, documento text,"
            " total numeric, status text, datacriacao text);"
            "create table venda_itens (hibrido_id integer primary key autoincrement, venda_id integer, id "
            "integer,"
            " descricao text);"
            "create table produtos (id integer, gradeamento_id integer, descricao text, preco numeric);",
            "teste"));
    }
    // Destroys the data module so the next test's SetUp starts from a new database in its own
    // temporary home.
    void TearDown() override { Tdm::destroy(); }

    // Reads one value of the local database as text.
    std::string valor(const std::string& sql) { return pdv::test::valueShowingNull(banco(), sql); }

    // Resolves paths for the database and the text files that the tests write and read back; a
    // path is joined with operator/ and a file is read with read.
    pdv::test::TempHome home_;
};

// A first start creates tabela/quv.db under the home and reports the database as new. It also
// creates quv_pdv with six columns and switches the journal to WAL.
TEST_F(ConexaoTest, NovoBancoCriaPastaTabelaPdvEWal) {
    EXPECT_TRUE(std::filesystem::exists(home_ / "tabela/quv.db"));
    EXPECT_TRUE(Tdm::instance().isNewDatabase());
    EXPECT_EQ(valor("select count(*) from pragma_table_info('quv_pdv')"), "6");
    EXPECT_EQ(valor("pragma journal_mode"), "wal");

    // Both flags are cleared first, so the assertions below prove that building a TConexao on a
    // new database is what sets them.
    SincronizarDados = false;
    SincronizarImagens = false;
    TConexao c;
    EXPECT_TRUE(SincronizarDados);
    EXPECT_TRUE(SincronizarImagens);

    // A second start finds the file: not new.
    DataModuleCreate();
    EXPECT_FALSE(Tdm::instance().isNewDatabase());
}

// Only members that name a column are written, and names match without regard to case, so "NOME"
// fills nome and "naoExiste" is dropped. An empty text becomes NULL and a boolean is stored as the
// text "true". A nested object is stored as its compact JSON. The name with a quote and semicolon
// comes back verbatim, which shows values are bound and not spliced into the SQL.
TEST_F(ConexaoTest, InserirJsonSoColunasVazioComoNuloEValoresLigados) {
    TConexao c;
    auto obj = json::parseObject(
        R"({"id":700000001,"NOME":"D'Ávila; drop table clientes","limite":"","ativo":true,"dados":{"a":[1]},)"
        R"("naoExiste":5})");
    // With false, nothing is written back into the object.
    c.InserirJson("clientes", obj, false);
    EXPECT_EQ(valor("select nome from clientes where id = 700000001"), "D'Ávila; drop table clientes");
    EXPECT_EQ(valor("select limite from clientes"), "<null>");
    EXPECT_EQ(valor("select ativo from clientes"), "true");
    EXPECT_EQ(valor("select dados from clientes"), R"({"a":[1]})");
    EXPECT_EQ(valor("select typeof(id) from clientes"), "integer");
}

// With true, the autoincrement hibrido_id of each new row is written into its object: 1 for the
// first insert, 2 for the second.
TEST_F(ConexaoTest, InserirJsonDevolveIdLocal) {
    TConexao c;
    auto a = json::parseObject(R"({"documento":"1","hibrido_id":null})");
    auto b = json::parseObject(R"({"documento":"2"})");
    c.InserirJson("vendas", a, true);
    c.InserirJson("vendas", b, true);
    EXPECT_EQ(a.integer("hibrido_id"), 1);
    EXPECT_EQ(b.integer("hibrido_id"), 2);
    EXPECT_EQ(a.size(), 2u);  // the existing member was filled, not duplicated
}

// An unknown table, a name carrying SQL, a quoted name and an empty name all throw runtime_error
// with "Tabela Invalida " followed by the name. FAIL fires only when no exception comes.
TEST_F(ConexaoTest, TabelaDesconhecidaOuNomeInvalido) {
    TConexao c;
    auto obj = json::parseObject(R"({"id":1})");
    for (const char* t : {"naoexiste", "clientes; drop table vendas", "\"clientes\"", ""}) {
        try {
            c.InserirJson(t, obj, false);
            FAIL() << t;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), std::string("Tabela Invalida ") + t);
        }
    }
    // TabelaExiste ignores case, and ColunaExiste ignores case and surrounding blanks; the unknown
    // table is recorded in log.txt.
    EXPECT_FALSE(c.TabelaExiste("naoexiste"));
    EXPECT_TRUE(c.TabelaExiste("CLIENTES"));
    EXPECT_TRUE(c.ColunaExiste(" Nome "));
    EXPECT_NE(home_.read("log.txt").find("Tabela: naoexiste Não existe localmente "), std::string::npos);
}

// For clientes the row is found by id. A null member is written as '' and 20.5 as 20.5, and
// datacriacao is taken out of the object.
TEST_F(ConexaoTest, AtualizarJsonPorIdOuHibridoId) {
    TConexao c;
    c.ExecutaSQL("insert into clientes (id, nome, limite) values (5, 'velho', 10);", "t");
    auto obj = json::parseObject(R"({"id":5,"nome":null,"limite":20.5,"datacriacao":"2024-01-01"})");
    c.AtualizarJson("clientes", obj);
    EXPECT_EQ(valor("select nome from clientes where id = 5"), "");  // null is written as ''
    EXPECT_EQ(valor("select limite from clientes where id = 5"), "20.5");
    EXPECT_FALSE(obj.contains("datacriacao"));

    // vendas rows are located by hibrido_id, so the row inserted here gets hibrido_id 1 while its
    // back-office id is 0.
    c.ExecutaSQL("insert into vendas (id, documento) values (0, 'x');", "t");
    auto venda = json::parseObject(R"({"hibrido_id":1,"id":99,"documento":"y"})");
    c.AtualizarJson("vendas", venda);
    // The back office's id is never written by AtualizarJson.
    EXPECT_EQ(valor("select id || '|' || documento from vendas where hibrido_id = 1"), "0|y");
}

// Rows of one shape share their statement, each with its own values; the first member naming a
// column (case and blanks aside) is the one written; a column added to the table is written by
// the next row that names it, even of a shape written before.
TEST_F(ConexaoTest, LinhasDeMesmaFormaCadaUmaComSeusValores) {
    // Each object repeats nome as "Nome " with a trailing blank and carries "extra" and "novo",
    // which are not columns of clientes yet. The first member wins, so n1..n3 are stored;
    // "invertido" has its members in the other order and still lands as 4n4.
    TConexao c;
    for (int i = 1; i <= 3; ++i) {
        auto obj = json::parseObject(R"({"id":)" + std::to_string(i) + R"(,"nome":"n)" + std::to_string(i) +
                                     R"(","Nome ":"outro","extra":1,"novo":"x"})");
        c.InserirJson("clientes", obj, false);
    }
    auto invertido = json::parseObject(R"({"nome":"n4","id":4})");
    c.InserirJson("clientes", invertido, false);
    EXPECT_EQ(valor("select group_concat(id || nome, ',') from clientes"), "1n1,2n2,3n3,4n4");

    // Here "NOME" comes before "nome", so "m1" and "m2" are written rather than "outro"; rows 3
    // and 4 keep their names.
    for (int i = 1; i <= 2; ++i) {
        auto obj = json::parseObject(R"({"id":)" + std::to_string(i) + R"(,"NOME":"m)" + std::to_string(i) +
                                     R"(","nome":"outro","novo":"y"})");
        c.AtualizarJson("clientes", obj);
    }
    EXPECT_EQ(valor("select group_concat(id || nome, ',') from clientes"), "1m1,2m2,3n3,4n4");

    // Once novo exists, the update shape already used writes it for id 3 (y) and the insert shape
    // already used writes it for id 5 (z). Rows written earlier keep NULL, shown as '-'.
    c.ExecutaSQL("alter table clientes add column novo text;", "t");
    auto depois = json::parseObject(R"({"id":3,"NOME":"m3","nome":"outro","novo":"y"})");
    c.AtualizarJson("clientes", depois);
    auto inserido = json::parseObject(R"({"id":5,"nome":"n5","Nome ":"outro","extra":1,"novo":"z"})");
    c.InserirJson("clientes", inserido, false);
    EXPECT_EQ(valor("select group_concat(id || nome || coalesce(novo, '-'), ',') from clientes"),
              "1m1-,2m2-,3m3y,4n4-,5n5z");
}

// An update is skipped only when it would store exactly what the row's last update stored: the
// same values, or an integer where a double of the same value was (or the reverse) in a column
// of numeric affinity, which SQLite stores alike. Anything else is written.
TEST_F(ConexaoTest, AtualizarSeMudouSoPulaOQueGuardariaIgual) {
    // The declared types give distinct affinities: n numeric, r real, i integer, d decimal, t
    // text, x none and b boolean. Row 1 exists, so every update has a row to hit.
    TConexao c;
    c.ExecutaSQL(
        "create table medidas (id integer primary key, n numeric, r double precision, i integer, d "
        "decimal(10,2), t character varying, x, b boolean);"
        "insert into medidas (id) values (1);",
        "t");
    // quote() together with typeof() captures both the stored value and its storage class, so an
    // integer and a real of equal value still read differently where the column keeps them apart.
    const std::string retrato =
        "select quote(n) || typeof(n) || quote(r) || typeof(r) || quote(i) || typeof(i) || quote(d) || "
        "typeof(d) || quote(t) || quote(x) || typeof(x) || quote(b) from medidas where id = 1";
    // Builds the row with id 1 and b true; only the six given values vary between cases.
    const auto linha = [](double n, double r, double i, double d, json::Value t, json::Value x) {
        json::Object o;
        o.set("id", 1);
        o.set("n", n);
        o.set("r", r);
        o.set("i", i);
        o.set("d", d);
        o.set("t", std::move(t));
        o.set("x", std::move(x));
        o.set("b", true);
        return o;
    };
    // Replaces the four numeric members with their integer values, such as 10.0 becoming 10,
    // leaving t, x and b as they are.
    const auto inteiros = [](json::Object o) {
        for (const char* nome : {"n", "r", "i", "d"})
            o.set(nome, static_cast<long long>(o.number(nome)));
        return o;
    };
    // SQLite stores an integer and the same double alike in a numeric column.
    json::Object reais = linha(10, -3, 0, 1LL << 50, "a", 7);
    // First the reals are written, then the same numbers as integers; the snapshot must not
    // change.
    c.AtualizarJson("medidas", reais);
    const std::string comoReais = valor(retrato);
    json::Object comoInteirosObj = inteiros(reais);
    c.AtualizarJson("medidas", comoInteirosObj);
    EXPECT_EQ(valor(retrato), comoReais);

    const json::Object base = linha(10, -3, 0, 1LL << 50, "a", 7);
    struct Caso {
        const char* nome;
        json::Object antes;  // what the last update wrote
        json::Object objeto;
        bool escrito;
    };
    // Each case sets the row and the memory of the last update through antes, then sends objeto;
    // escrito says whether that second call writes. For example, 7.0 in the untyped x is stored as
    // a real where 7 was an integer, so it is written. 1.0 in text t stores '1.0' where 1 stored
    // '1', so it is written too. Case 3 starts from integers and sends the same reals, which a
    // numeric column stores alike, so it is skipped.
    const Caso casos[] = {
        {"os mesmos valores", base, base, false},
        {"inteiros onde havia reais", base, inteiros(base), false},
        {"reais onde havia inteiros", inteiros(base), base, false},
        {"outro número", base, linha(10.5, -3, 0, 1LL << 50, "a", 7), true},
        {"outro texto", base, linha(10, -3, 0, 1LL << 50, "b", 7), true},
        {"real onde havia inteiro, coluna sem tipo", base, linha(10, -3, 0, 1LL << 50, "a", 7.0), true},
        {"real onde havia inteiro, coluna de texto", linha(10, -3, 0, 1LL << 50, 1, 7),
         linha(10, -3, 0, 1LL << 50, 1.0, 7), true},
        {"nulo onde havia texto", base, linha(10, -3, 0, 1LL << 50, json::Value(), 7), true},
        // null is written as an empty text, a boolean as its text: stored alike
        {"texto vazio onde havia nulo", linha(10, -3, 0, 1LL << 50, json::Value(), 7),
         linha(10, -3, 0, 1LL << 50, "", 7), false},
        {"booleano onde havia seu texto", linha(10, -3, 0, 1LL << 50, "true", 7),
         linha(10, -3, 0, 1LL << 50, true, 7), false},
        {"texto onde havia o booleano", linha(10, -3, 0, 1LL << 50, false, 7),
         linha(10, -3, 0, 1LL << 50, "false", 7), false},
        {"outro booleano", linha(10, -3, 0, 1LL << 50, false, 7), linha(10, -3, 0, 1LL << 50, true, 7), true},
        {"-0 onde havia 0", base, linha(10, -3, -0.0, 1LL << 50, "a", 7), true},
        {"real onde havia inteiro além de 2^51", inteiros(linha(10, -3, 0, 1LL << 52, "a", 7)),
         linha(10, -3, 0, 1LL << 52, "a", 7), true},
    };
    // A fresh LinhaGravada per case means the first call always writes, which the ASSERT checks
    // before the case's own call.
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        TConexao::LinhaGravada anterior;
        json::Object antes = caso.antes;
        ASSERT_TRUE(c.AtualizarJsonSeMudou("medidas", antes, anterior));
        // What antes left in the row, compared below when the case expects a skip.
        const std::string gravado = valor(retrato);
        json::Object objeto = caso.objeto;
        EXPECT_EQ(c.AtualizarJsonSeMudou("medidas", objeto, anterior), caso.escrito);
        // What the row holds is what the update leaves, and a skipped one changes nothing.
        const std::string depois = valor(retrato);
        // An unconditional update with the same object must leave the row exactly as the
        // conditional one did, whether that call wrote or skipped.
        json::Object deNovo = caso.objeto;
        c.AtualizarJson("medidas", deNovo);
        EXPECT_EQ(valor(retrato), depois);
        if (!caso.escrito) {
            EXPECT_EQ(depois, gravado);
        }
    }
    // Another set of columns is another statement: written.
    TConexao::LinhaGravada anterior;
    json::Object todas = linha(10, -3, 0, 1LL << 50, "a", 7);
    ASSERT_TRUE(c.AtualizarJsonSeMudou("medidas", todas, anterior));
    // Only n is sent, so this is a different statement from the full row and is written though n
    // keeps 10.
    json::Object menos = json::parseObject(R"({"id":1,"n":10})");
    EXPECT_TRUE(c.AtualizarJsonSeMudou("medidas", menos, anterior));
}

// InserirJsonComoGravado inserts the object and writes the new hibrido_id into it. It returns true
// only when it can build the stored row itself, and then linha must equal what select * reads back
// through DataSetParaJson.
TEST_F(ConexaoTest, InserirJsonComoGravadoEAMesmaLinhaQueSeLe) {
    TConexao c;
    // contas covers every affinity plus a text venda_id; com_padrao has a column with a default,
    // so leaving it unbound makes the stored row differ from the object.
    c.ExecutaSQL(
        "create table contas (hibrido_id integer primary key autoincrement, id integer, n numeric, r double "
        "precision, i integer, t text, x, b boolean, venda_id text);"
        "create table com_padrao (hibrido_id integer primary key autoincrement, n numeric, s text default "
        "'A');",
        "t");
    // Reads one row by its local key; an empty text when no row matches makes a mismatch visible
    // instead of an index error.
    const auto ler = [&](const char* tabela, int64_t id) {
        c.Qry.setSql(std::string("select * from ") + tabela + " where hibrido_id = ?");
        c.Qry.bind(1, id);
        c.Qry.open();
        json::Array linhas = TConexao::DataSetParaJson(c.Qry);
        c.Qry.close();
        return linhas.empty() ? std::string() : linhas[0].toJson();
    };
    struct Caso {
        const char* tabela;
        const char* objeto;
        bool derivada;
    };
    // Digits as text in numeric n, a caller-given key of 900 and a com_padrao row without s all
    // return false. In each of these, what lands in the row is not taken from the object alone.
    const Caso casos[] = {
        // Members out of table order, a member that is no column, nulls and empty texts by kind.
        {"contas", R"({"venda_id":"77","n":1.5,"r":2,"i":3,"t":"a","x":7,"b":true,"nada":1})", true},
        {"contas", R"({"n":10.0,"r":-0.5,"t":12,"x":"","b":"false","venda_id":""})", true},
        {"contas", R"({"n":null,"i":null,"t":null,"x":null,"b":null})", true},
        {"contas", R"({"t":"vale 12"})", true},
        // A text with digits in a numeric column is SQLite's to convert.
        {"contas", R"({"n":"12"})", false},
        {"contas", R"({"t":1.5})", false},
        // The key given by the caller; a default where nothing is bound.
        {"contas", R"({"hibrido_id":900,"n":1})", false},
        {"com_padrao", R"({"n":1})", false},
        {"com_padrao", R"({"n":1,"s":"B"})", true},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.objeto);
        json::Object objeto = json::parseObject(caso.objeto);
        json::Object linha;
        EXPECT_EQ(c.InserirJsonComoGravado(caso.tabela, objeto, linha), caso.derivada);
        // The key put back in the object is the newest row's: with autoincrement, the max of
        // hibrido_id.
        const int64_t id = objeto["hibrido_id"].asInteger();
        EXPECT_EQ(id, std::stoll(valor(std::string("select max(hibrido_id) from ") + caso.tabela)));
        if (caso.derivada) {
            EXPECT_EQ(linha.toJson(), ler(caso.tabela, id));
        }
    }
}

// InserirLoteComoGravado inserts every row and returns the rows as stored only when all of them
// can be derived, otherwise nullopt. The rows are still inserted either way, as the count check
// shows.
TEST_F(ConexaoTest, InserirLoteComoGravadoSaoAsLinhasQueOSelectDaVendaLe) {
    TConexao c;
    // The row of sale 8 comes first, so sale 9's rows get keys from 2 on. Column obs has a default
    // of 'x', which an unbound obs would pick up.
    c.ExecutaSQL(
        "create table liquidacoes (hibrido_id integer primary key autoincrement, valor numeric, display "
        "text, "
        "moeda integer, b boolean, venda_id text, obs text default 'x');"
        "insert into liquidacoes (valor, venda_id) values (1, '8');",
        "t");
    // Reads a sale's rows in storage order as one JSON array text, the form the returned rows are
    // compared in.
    const auto lidas = [&](int64_t venda) {
        c.Qry.setSql("select * from liquidacoes where venda_id = ?");
        c.Qry.bind(1, venda);
        c.Qry.open();
        json::Array linhas = TConexao::DataSetParaJson(c.Qry);
        c.Qry.close();
        return json::Value(std::move(linhas)).toJson();
    };
    struct Caso {
        int64_t venda;
        const char* linhas;
        bool derivadas;
    };
    // In sale 9 the third row gives venda_id as the number 9, which the text column stores as '9'.
    // In sale 10 one row is derivable and the other has "12" as text in a numeric column, which
    // makes the whole batch nullopt. In sale 11 obs is left to its default, which also gives
    // nullopt.
    const Caso casos[] = {
        // Rows of one shape and of others, nulls and empty texts by kind, the sale's key as text.
        {9,
         R"([{"valor":10.5,"display":"Dinheiro","moeda":1,"b":true,"venda_id":"9","obs":""},)"
         R"({"valor":-2,"display":"","moeda":null,"b":"false","venda_id":"9","obs":"troco"},)"
         R"({"obs":null,"venda_id":9,"valor":0,"extra":1}])",
         true},
        // A text with digits in a numeric column, a default where nothing is bound: read instead.
        {10, R"([{"valor":1,"venda_id":10,"obs":"a"},{"valor":"12","venda_id":10,"obs":"b"}])", false},
        {11, R"([{"valor":1,"venda_id":11}])", false},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.linhas);
        json::Array linhas = json::parseArray(caso.linhas);
        const std::optional<json::Array> gravadas = c.InserirLoteComoGravado("liquidacoes", linhas);
        EXPECT_EQ(gravadas.has_value(), caso.derivadas);
        // The count matches the rows sent: every row of the case's sale was inserted, with or
        // without a derived result.
        EXPECT_EQ(valor("select count(*) from liquidacoes where venda_id = " + std::to_string(caso.venda)),
                  std::to_string(linhas.size()));
        if (gravadas) {
            EXPECT_EQ(json::Value(*gravadas).toJson(), lidas(caso.venda));
        }
    }
}

// LerComoGravado builds, from the object and the columns read before the update, the row that
// select * would now read. It also stores the values of the listed names into guardados.
// TrocasComoGravado does the same work in place and leaves the changes to AplicarTrocas.
TEST_F(ConexaoTest, LerComoGravadoEAMesmaLinhaQueSeLe) {
    TConexao c;
    c.ExecutaSQL(
        "create table fichas (id integer primary key, n numeric, r double precision, i integer, t text, x, b "
        "boolean, criado text);"
        "insert into fichas (id, criado) values (1, 'ontem');",
        "t");
    // Reads row 1 as JSON text, or an empty text when there is none.
    const auto ler = [&] {
        c.Qry.setSql("select * from fichas where id = 1");
        c.Qry.open();
        json::Array linhas = TConexao::DataSetParaJson(c.Qry);
        c.Qry.close();
        return linhas.empty() ? std::string() : linhas[0].toJson();
    };
    // In turn on one thread: the same names in the same order, then others, a member named twice
    // (the update binds the first), one that is no column, a column the update leaves as it is.
    // emOrdem: the object begins with the table's columns in table order, so its row is also found
    // in place (TrocasComoGravado).
    struct Caso {
        const char* objeto;
        bool emOrdem;
    };
    const Caso casos[] = {
        {R"({"id":1,"n":1.5,"r":2,"i":3,"t":"a","x":7,"b":true,"criado":"hoje","nada":1})", true},
        {R"({"id":1,"n":10.0,"r":-0.5,"i":4,"t":12,"x":"","b":"false","criado":"hoje","nada":2})", true},
        {R"({"b":null,"x":null,"t":null,"i":null,"r":1,"n":null,"id":1})", false},
        {R"({"id":1,"n":1,"N":2,"t":"z"})", false},
        {R"({"id":1,"n":1.25,"r":2,"i":3,"t":"a","x":7,"b":true,"criado":"hoje","nada":1})", true},
        {R"({"id":1,"n":null,"r":null,"i":null,"t":null,"x":null,"b":null,"criado":null})", true},
        {R"({"id":1,"n":1,"r":2,"I":3,"t":"a","x":7,"b":true,"criado":"hoje"})", false},
    };
    // Columns whose stored values are captured, in this order; id is last, so guardados[2] is the
    // key.
    const std::vector<std::string> nomes = {"t", "n", "id"};
    for (const auto& [caso, emOrdem] : casos) {
        SCOPED_TRACE(caso);
        const json::Object objeto = json::parseObject(caso);
        // The columns the update does not set, as read before it (criado is read, not written).
        json::Object escrito = objeto;
        escrito.removeAll("criado");
        std::string sql = "select ";
        // Column names are double-quoted so that any name is a valid identifier in the select
        // list.
        for (const std::string& coluna : c.ColunasNaoGravadas("fichas", escrito))
            sql += "\"" + coluna + "\", ";
        // The trailing constant keeps the select list valid when no column is left unwritten; it
        // is removed from the result just below.
        c.Qry.setSql(sql + "1 from fichas where id = 1");
        c.Qry.open();
        json::Object lidos = TConexao::DataSetParaJson(c.Qry)[0].asObject();
        c.Qry.close();
        lidos.removeAll("1");
        c.AtualizarJson("fichas", escrito);

        json::Object linha;
        std::vector<db::Param> guardados;
        // The object is left untouched; linha and guardados are the outputs.
        ASSERT_TRUE(c.LerComoGravado("fichas", objeto, linha, lidos, nomes, guardados));
        EXPECT_EQ(linha.toJson(), ler());
        EXPECT_EQ(objeto.toJson(), json::parseObject(caso).toJson());
        ASSERT_EQ(guardados.size(), 3u);
        EXPECT_TRUE(std::holds_alternative<std::nullptr_t>(guardados[2]));  // the key is not set

        // The same row found in place, the object left as it was until the changes are applied.
        json::Object noLugar = objeto;
        TConexao::TrocasDaLinha trocas;
        std::vector<db::Param> guardadosNoLugar;
        // Only an object that begins with the table's columns in table order can be rebuilt in
        // place; the others report ForaDeOrdem and are skipped.
        const TConexao::NoLugar r =
            c.TrocasComoGravado("fichas", noLugar, lidos, nomes, guardadosNoLugar, trocas);
        if (!emOrdem) {
            EXPECT_EQ(r, TConexao::NoLugar::ForaDeOrdem);
            continue;
        }
        ASSERT_EQ(r, TConexao::NoLugar::Derivado);
        // Before AplicarTrocas the object is unchanged and the captured values equal those of
        // LerComoGravado; after it, the object is the read row.
        EXPECT_EQ(noLugar.toJson(), objeto.toJson());
        EXPECT_EQ(guardadosNoLugar, guardados);
        TConexao::AplicarTrocas(noLugar, std::move(trocas));
        EXPECT_EQ(noLugar.toJson(), ler());
    }
    // A text with digits in a numeric column is SQLite's to convert: the object stays as it was.
    json::Object objeto = json::parseObject(R"({"id":1,"n":"12"})");
    std::vector<db::Param> guardados;
    // With "12" as text in numeric n the row cannot be derived: false is returned and the object
    // keeps its text "12".
    EXPECT_FALSE(c.LerComoGravado("fichas", objeto, json::parseObject(R"({"id":1})"), {}, guardados));
    EXPECT_EQ(objeto.toJson(), R"({"id":1,"n":"12"})");
    // Every column is here in table order, yet the same text in n gives NaoDerivado instead of
    // ForaDeOrdem.
    json::Object emOrdem =
        json::parseObject(R"({"id":1,"n":"12","r":1,"i":1,"t":"","x":1,"b":true,"criado":""})");
    TConexao::TrocasDaLinha trocas;
    EXPECT_EQ(c.TrocasComoGravado("fichas", emOrdem, json::parseObject(R"({"id":1})"), {}, guardados, trocas),
              TConexao::NoLugar::NaoDerivado);
}

// ChecaSQL sets "update": true on each row whose id is already stored and returns how many it
// marked. Ids sent as text match integer ids, so "3" finds row 3.
TEST_F(ConexaoTest, ChecaSqlMarcaSoOsQueExistem) {
    TConexao c;
    // Rows 1 and 3 exist; id 2 does not.
    c.ExecutaSQL("insert into clientes (id) values (1); insert into clientes (id) values (3);", "t");
    auto linhas = json::parseArray(R"([{"id":1},{"id":"2"},{"id":"3"},{"id":1},{"nome":"sem id"}])");
    EXPECT_EQ(c.ChecaSQL("clientes", linhas), 2u);
    EXPECT_TRUE(linhas[0].asObject().boolean("update"));
    EXPECT_FALSE(linhas[1].asObject().contains("update"));
    EXPECT_TRUE(linhas[2].asObject().boolean("update"));
    EXPECT_FALSE(linhas[3].asObject().contains("update"));  // only the first row of an id
    EXPECT_FALSE(linhas[4].asObject().contains("update"));

    // An empty batch returns nothing marked and stays empty.
    json::Array vazio;
    c.ChecaSQL("clientes", vazio);
    EXPECT_TRUE(vazio.empty());
}

// For produtos the grade is compared as well. A row with no grade or an empty one is matched by id
// alone: {id 20, ""} is marked though the local row of 20 has grade 7. A grade that is given must
// match: "8" is not marked, and id 30 does not exist.
TEST_F(ConexaoTest, ChecaSqlProdutosComparaGrade) {
    TConexao c;
    c.ExecutaSQL(
        "insert into produtos (id, gradeamento_id) values (10, 0);"
        "insert into produtos (id, gradeamento_id) values (20, 7);",
        "t");
    auto linhas = json::parseArray(
        R"([{"id":10},{"id":20,"gradeamento_id":7},{"id":20,"gradeamento_id":"8"},{"id":30,"gradeamento_id":1},)"
        R"({"id":20,"gradeamento_id":""}])");
    EXPECT_EQ(c.ChecaSQL("produtos", linhas), 3u);
    std::vector<bool> esperado{true, true, false, false, true};
    for (std::size_t i = 0; i < esperado.size(); ++i) {
        EXPECT_EQ(linhas[i].asObject().boolean("update"), esperado[i]) << i;
    }
}

// Rows of one form ("id" not their first member) told as such are marked, inserted and updated
// as when every member is looked up by name.
TEST_F(ConexaoTest, LoteDeUmaFormaGravaComoLinhasLivres) {
    // Each case runs twice, with Forma::Livre and with Forma::Unica, on its own connection and
    // from the same local rows, so both forms must give the same final text.
    struct Caso {
        const char* tabela;
        const char* locais;
        const char* linhas;
        const char* consulta;
        const char* esperado;
    };
    // The steps are these: marked rows are updated and unmarked ones inserted. In clientes id 2
    // becomes b and ids 1 and 3 are added. In produtos (2,0) and (4,2) are updated and (4,1) is
    // left as v4g1. (5,"") is inserted with a NULL grade, shown as '-'. In vendas hibrido_id 1 is
    // updated and hibrido_id 2 is inserted.
    const Caso casos[] = {
        {"clientes", "insert into clientes (id, nome) values (2, 'velho');",
         R"([{"nome":"a","limite":1.5,"id":1},{"nome":"b","limite":2,"id":2},{"nome":"c","limite":null,"id":"3"}])",
         "select group_concat(id || ':' || nome || ':' || ifnull(limite, '-'), ',') from (select * from "
         "clientes "
         "order by id)",
         "1:a:1.5,2:b:2,3:c:-"},
        {"produtos",
         "insert into produtos values (2, 0, 'v2', 1); insert into produtos values (4, 1, 'v4g1', 1);"
         "insert into produtos values (4, 2, 'v4g2', 1);",
         R"([{"descricao":"a","preco":1.5,"id":1,"gradeamento_id":0},{"descricao":"b","preco":2.5,"id":2,)"
         R"("gradeamento_id":0},{"descricao":"d","preco":4.5,"id":4,"gradeamento_id":2},{"descricao":"e",)"
         R"("preco":5,"id":5,"gradeamento_id":""}])",
         "select group_concat(id || ':' || ifnull(gradeamento_id, '-') || ':' || descricao || ':' || preco, "
         "',') "
         "from (select * from produtos order by id, gradeamento_id)",
         "1:0:a:1.5,2:0:b:2.5,4:1:v4g1:1,4:2:d:4.5,5:-:e:5"},
        {"vendas", "insert into vendas (hibrido_id, id, documento) values (1, 555, 'local');",
         R"([{"documento":"novo","hibrido_id":1,"id":555},{"documento":"outra","hibrido_id":2,"id":556}])",
         "select group_concat(hibrido_id || ':' || id || ':' || documento, ',') from (select * from vendas "
         "order "
         "by hibrido_id)",
         "1:555:novo,2:556:outra"},
    };
    for (const Caso& caso : casos) {
        for (const auto forma : {TConexao::Forma::Livre, TConexao::Forma::Unica}) {
            SCOPED_TRACE(std::string(caso.tabela) + (forma == TConexao::Forma::Unica ? " unica" : " livre"));
            TConexao c;
            // The table is emptied and its local rows put back before each run.
            ASSERT_TRUE(c.ExecutaSQL(std::string("delete from ") + caso.tabela + ";" + caso.locais, "t"));
            auto linhas = json::parseArray(caso.linhas);
            // Order matters: marking first tells InserirLote which rows to skip and AtualizarLote
            // which rows to write.
            c.ChecaSQL(caso.tabela, linhas, forma);
            c.InserirLote(caso.tabela, linhas, 0, {}, forma);
            c.AtualizarLote(caso.tabela, linhas, false, forma);
            EXPECT_EQ(valor(caso.consulta), caso.esperado);
        }
    }
}

// Row 50 is marked, so InserirLote skips it and 249 rows go in. The value 77 replaces the 0 in
// venda_id, both in the table and in the objects themselves.
TEST_F(ConexaoTest, InserirLoteInsereOsNaoMarcadosComNomeEValor) {
    TConexao c;
    json::Array linhas;
    for (int i = 1; i <= 250; ++i) {
        auto& o = linhas.addObject();
        o.put("id", i);
        o.put("descricao", "item " + std::to_string(i));
        o.put("venda_id", 0);
        if (i == 50) o.put("update", true);
    }
    c.InserirLote("venda_itens", linhas, 77, "venda_id");
    EXPECT_EQ(valor("select count(*) from venda_itens"), "249");
    EXPECT_EQ(valor("select count(*) from venda_itens where venda_id = 77"), "249");
    EXPECT_EQ(valor("select count(*) from venda_itens where id = 50"), "0");
    EXPECT_EQ(linhas[0].asObject().integer("venda_id"), 77);
}

// Values go by member name whatever the order. Row 3 names no descricao, so that column is NULL,
// and "extra" is dropped.
TEST_F(ConexaoTest, InserirLoteColunasPorNomeMesmoForaDeOrdem) {
    TConexao c;
    auto linhas = json::parseArray(
        R"([{"id":1,"descricao":"a","preco":1.5},{"preco":2.5,"id":2,"descricao":"b"},{"id":3,"extra":1}])");
    c.InserirLote("produtos", linhas);
    EXPECT_EQ(valor("select descricao || '|' || preco from produtos where id = 2"), "b|2.5");
    EXPECT_EQ(valor("select coalesce(descricao, 'nulo') from produtos where id = 3"), "nulo");
}

TEST_F(ConexaoTest, InserirLoteDeixaDeForaRegistroSemColunaDaTabela) {
    // First of the call (no insert without columns) and after the first insert (no row of
    // nulls): both left out and logged, the rest written.
    TConexao c;
    auto linhas = json::parseArray(
        R"([{"fantasma":1,"outro":"x"},{"id":1,"nome":"a"},{"fantasma":2},{"id":2,"nome":"b"}])");
    // Returns the number of rows written; the two rows that name no column are not counted.
    EXPECT_EQ(c.InserirLote("clientes", linhas), 2u);
    EXPECT_EQ(valor("select group_concat(id || nome) from (select id, nome from clientes order by id)"),
              "1a,2b");
    EXPECT_EQ(valor("select count(*) from clientes"), "2");
    EXPECT_NE(home_.read("log.txt").find("clientes: registro sem coluna da tabela ignorado (fantasma,outro)"),
              std::string::npos);
}

// Row 3 already exists, so the batch throws on it. Rows 1 and 2, sent before it, are not kept
// either, and the failure is logged under the table's name.
TEST_F(ConexaoTest, InserirLoteComFalhaNaoGravaNada) {
    TConexao c;
    c.ExecutaSQL("insert into clientes (id, nome) values (3, 'ja existe');", "t");
    auto linhas = json::parseArray(R"([{"id":1,"nome":"a"},{"id":2,"nome":"b"},{"id":3,"nome":"c"}])");
    EXPECT_THROW(c.InserirLote("clientes", linhas), std::exception);
    EXPECT_EQ(valor("select count(*) from clientes"), "1");
    EXPECT_NE(home_.read("log.txt").find("InserirLote clientes"), std::string::npos);
}

// AtualizarLote finds vendas by hibrido_id and, unlike AtualizarJson, writes the back-office id
// (555). produtos is matched by id and grade, so only the row with grade 2 changes.
TEST_F(ConexaoTest, AtualizarLote) {
    TConexao c;
    c.ExecutaSQL(
        "insert into vendas (id, documento) values (0, 'local');"
        "insert into produtos (id, gradeamento_id, descricao) values (10, 1, 'g1');"
        "insert into produtos (id, gradeamento_id, descricao) values (10, 2, 'g2');"
        "insert into clientes (id, nome) values (4, 'x');",
        "t");
    auto vendas = json::parseArray(R"([{"hibrido_id":1,"id":555,"documento":"servidor","update":true}])");
    c.AtualizarLote("vendas", vendas, false);
    EXPECT_EQ(valor("select id || '|' || documento from vendas where hibrido_id = 1"), "555|servidor");

    auto produtos = json::parseArray(R"([{"id":10,"gradeamento_id":2,"descricao":"novo","update":true}])");
    c.AtualizarLote("produtos", produtos, false);
    EXPECT_EQ(valor("select group_concat(descricao, ',') from (select descricao from produtos order by "
                    "gradeamento_id)"),
              "g1,novo");

    // Neither row is marked. With false only marked rows are written, so nothing changes. With
    // true the unmarked row 4 is written, while the row whose id and hibrido_id are 0 writes
    // nothing.
    auto clientes =
        json::parseArray(R"([{"id":4,"nome":"sem marca"},{"id":0,"hibrido_id":0,"nome":"ignorada"}])");
    c.AtualizarLote("clientes", clientes, false);
    EXPECT_EQ(valor("select nome from clientes where id = 4"), "x");
    c.AtualizarLote("clientes", clientes, true);
    EXPECT_EQ(valor("select nome from clientes where id = 4"), "sem marca");
    EXPECT_EQ(valor("select count(*) from clientes where nome = 'ignorada'"), "0");
}

// LimparBanco empties every table except quv_pdv, including sincronizacao, which the data module
// created. It also restarts the autoincrement counters, so the next vendas insert gets hibrido_id
// 1.
TEST_F(ConexaoTest, LimparBancoMantemQuvPdv) {
    TConexao c;
    c.ExecutaSQL(
        "insert into quv_pdv (token_local, id) values ('t', 1);"
        "insert into sincronizacao (json) values ('{}');"
        "insert into vendas (documento) values ('1');",
        "t");
    c.LimparBanco();
    EXPECT_EQ(valor("select count(*) from quv_pdv"), "1");
    EXPECT_EQ(valor("select count(*) from sincronizacao"), "0");
    EXPECT_EQ(valor("select count(*) from vendas"), "0");
    // Local keys start again.
    auto v = json::parseObject(R"({"documento":"2"})");
    c.InserirJson("vendas", v, true);
    EXPECT_EQ(v.integer("hibrido_id"), 1);
}

// Statements run in order and stop at the first failure, which returns false. The insert before
// the failure stays and the one after never runs. The log line carries the origin text and
// SQLite's message.
TEST_F(ConexaoTest, ExecutaSqlParaNaPrimeiraFalhaERegistra) {
    TConexao c;
    EXPECT_FALSE(
        c.ExecutaSQL("insert into clientes (id) values (1); insert into tabela_x values (1); insert into "
                     "clientes (id) values (2);",
                     "origem_teste"));
    EXPECT_EQ(valor("select count(*) from clientes"), "1");
    std::string log = home_.read("log.txt");
    EXPECT_NE(log.find(" ExecutaSQL : origem_teste no such table: tabela_x"), std::string::npos);
}

// ImportarScript runs home/script.db as a whole or not at all. A semicolon or newline inside a
// quoted text does not split a statement, and CRLF endings are accepted. Creating tables and
// indexes and inserting rows are allowed.
TEST_F(ConexaoTest, ImportarScriptTudoOuNadaESoComandosDeDados) {
    TConexao c;
    home_.write("script.db",
                "create table marcas (id integer primary key, nome text);\n"
                "insert into marcas values (1, 'linha\n quebrada; com ponto e vírgula');\n"
                "create index ix_marcas on marcas(nome);\r\n"
                "insert into clientes (id, nome) values (9, 'nove');\n");
    ASSERT_TRUE(c.ImportarScript());
    EXPECT_EQ(valor("select nome from marcas"), "linha\n quebrada; com ponto e vírgula");
    EXPECT_EQ(valor("select nome from clientes where id = 9"), "nove");

    // Each forbidden statement follows a valid insert, so the count of 0 proves that insert was
    // undone too.
    for (const char* proibido :
         {"attach database 'x.db' as x;", "pragma writable_schema = 1;", "drop table clientes;",
          "create trigger t after insert on clientes begin delete from vendas; end;",
          "create view v as select 1;", "begin; insert into clientes (id) values (11); commit;"}) {
        home_.write("script.db", std::string("insert into clientes (id) values (10);\n") + proibido + "\n");
        EXPECT_FALSE(c.ImportarScript()) << proibido;
        EXPECT_EQ(valor("select count(*) from clientes where id in (10, 11)"), "0") << proibido;
    }
    // A script ending mid-statement also fails and keeps nothing; the failure is written to
    // importacao.txt.
    home_.write("script.db", "insert into clientes (id) values (12);\ninsert into clientes (id) values (");
    EXPECT_FALSE(c.ImportarScript());
    EXPECT_EQ(valor("select count(*) from clientes where id = 12"), "0");
    EXPECT_NE(home_.read("importacao.txt").find(" Importação SQL :  "), std::string::npos);
}

// While a script runs, plain indexes of tables that start empty are dropped before the data goes
// in and rebuilt after it. Indexes of tables that already hold rows, and unique indexes, stay in
// place. Either way the indexes end exactly as they were.
TEST_F(ConexaoTest, ImportarScriptFazOsIndicesDasTabelasVaziasDepoisDosDados) {
    TConexao c;
    ASSERT_TRUE(
        c.ExecutaSQL("create index ix_produtos_descricao on produtos (descricao);"
                     "create index ix_produtos_preco on produtos (preco) where preco > 0;"
                     "create index ix_clientes_nome on clientes (nome);"
                     "create unique index ux_vendas_documento on vendas (documento);"
                     "insert into clientes (id, nome) values (1, 'um');",
                     "teste"));
    // Lists every index by name with its defining SQL, ordered by name, so any change in the set
    // or its definitions shows.
    auto indices = [&] {
        return valor(
            "select group_concat(name || ': ' || sql, char(10)) from"
            " (select name, sql from sqlite_master where type = 'index' order by name)");
    };
    const std::string antes = indices();

    // Every statement the connection runs, in order.
    std::vector<std::string> comandos;
    // The trace callback receives the prepared statement as its third argument and records its SQL
    // text. The test's vector is passed as the user pointer.
    sqlite3_trace_v2(
        banco().handle(), SQLITE_TRACE_STMT,
        [](unsigned, void* lista, void* st, void*) {
            static_cast<std::vector<std::string>*>(lista)->push_back(
                sqlite3_sql(static_cast<sqlite3_stmt*>(st)));
            return 0;
        },
        &comandos);
    // Index of the first recorded statement containing the fragment, or -1 when none does.
    auto posicao = [&](const std::string& trecho) {
        for (std::size_t i = 0; i < comandos.size(); ++i)
            if (comandos[i].find(trecho) != std::string::npos) return static_cast<long>(i);
        return -1L;
    };

    // The unique index of vendas stays while its rows go in: the second row is ignored.
    home_.write("script.db",
                "insert into produtos (id, descricao, preco) values (1, 'a', 1), (2, 'b', 0);\n"
                "insert into clientes (id, nome) values (2, 'dois');\n"
                "insert or ignore into vendas (documento) values ('10'), ('10');\n");
    ASSERT_TRUE(c.ImportarScript()) << home_.read("importacao.txt");
    EXPECT_EQ(indices(), antes);
    EXPECT_EQ(valor("select count(*) from vendas"), "1");
    // indexed by makes the query fail if the partial index is missing. With it present, only
    // product 1 (preco > 0) is returned.
    EXPECT_EQ(valor("select group_concat(id) from produtos indexed by ix_produtos_preco where preco > 0"),
              "1");
    const long dados = posicao("insert into produtos");
    ASSERT_GE(dados, 0);
    EXPECT_GE(posicao("drop index \"ix_produtos_descricao\""), 0);
    EXPECT_LT(posicao("drop index \"ix_produtos_descricao\""), dados);
    EXPECT_GT(posicao("CREATE INDEX ix_produtos_descricao"), dados);
    EXPECT_GT(posicao("CREATE INDEX ix_produtos_preco"), dados);
    // clientes had a row; a unique index keeps its rows unique while they go in.
    EXPECT_EQ(posicao("drop index \"ix_clientes_nome\""), -1);
    EXPECT_EQ(posicao("drop index \"ux_vendas_documento\""), -1);

    // A script that fails leaves every index as it was; one that makes an index the structure has
    // ends with the structure's, as when the index stayed in place.
    c.LimparBanco();
    home_.write("script.db", "insert into produtos (id) values (3);\ninsert into nada values (1);\n");
    EXPECT_FALSE(c.ImportarScript());
    EXPECT_EQ(indices(), antes);
    EXPECT_EQ(valor("select count(*) from produtos"), "0");
    home_.write("script.db",
                "insert into produtos (id, descricao) values (4, 'd');\n"
                "create index ix_produtos_descricao on produtos (descricao, id);\n");
    ASSERT_TRUE(c.ImportarScript()) << home_.read("importacao.txt");
    EXPECT_EQ(indices(), antes);
    EXPECT_EQ(valor("select group_concat(id) from produtos indexed by ix_produtos_descricao"), "4");
    // Removes the callback so no later statement writes into the vector that goes out of scope
    // here.
    sqlite3_trace_v2(banco().handle(), 0, nullptr, nullptr);
}

// A NULL reads as the empty value of its column's kind: '' for text, 0 for numeric and false for
// boolean. The computed conta reads as 2. RegistroJson gives the current record;
// ConsultaParaJson(false) walks Qry to its end.
TEST_F(ConexaoTest, DataSetParaJsonPorTipoDeCampo) {
    TConexao c;
    c.ExecutaSQL(
        "insert into clientes (id, nome, limite, ativo) values (1, 'Ana', 12.5, 'true');"
        "insert into clientes (id) values (2);",
        "t");
    c.Qry.setSql("select id, nome, limite, ativo, 1 + 1 as conta from clientes order by id");
    c.Qry.open();
    EXPECT_EQ(c.RegistroJson().toJson(), R"({"id":1,"nome":"Ana","limite":12.5,"ativo":true,"conta":2})");
    auto linhas = c.ConsultaParaJson(false);
    EXPECT_EQ(linhas.toJson(), R"([{"id":1,"nome":"Ana","limite":12.5,"ativo":true,"conta":2},)"
                               R"({"id":2,"nome":"","limite":0,"ativo":false,"conta":2}])");
    // The query was walked to its end: nothing more to give.
    EXPECT_EQ(c.ConsultaParaJson(false).toJson(), "[]");
    // With true, ConsultaParaJson reads Qry2; a query with no rows gives [].
    c.Qry2.setSql("select * from clientes where id < 0");
    c.Qry2.open();
    EXPECT_EQ(c.ConsultaParaJson(true).toJson(), "[]");
}

// DataSetParaJson also reads in-memory tables by field type: the currency 125000 reads as 12.5,
// that is 125000 / 10000. The empty record gives '', 0, 0, false and ''. LimparDataSet removes
// every record.
TEST_F(ConexaoTest, DataSetParaJsonDeTabelaEmMemoria) {
    using pdv::platform::table::FieldType;
    pdv::platform::table::Table t;
    t.addField("nome", FieldType::String);
    t.addField("qtd", FieldType::Integer);
    t.addField("preco", FieldType::Currency);
    t.addField("ativo", FieldType::Boolean);
    t.addField("data", FieldType::Date);
    t.append();
    t.field("nome").setString("Caneta");
    t.field("qtd").setInteger(3);
    t.field("preco").setCurrency(125000);
    t.field("ativo").setBoolean(true);
    t.field("data").setString("2025-04-15");
    t.post();
    t.append();
    t.post();
    EXPECT_EQ(TConexao::DataSetParaJson(t).toJson(),
              R"([{"nome":"Caneta","qtd":3,"preco":12.5,"ativo":true,"data":"2025-04-15"},)"
              R"({"nome":"","qtd":0,"preco":0,"ativo":false,"data":""}])");
    LimparDataSet(t);
    EXPECT_EQ(t.recordCount(), 0);
    EXPECT_EQ(TConexao::DataSetParaJson(t).toJson(), "[]");
}

TEST_F(ConexaoTest, CadaThreadTemSuaConexao) {
    TConexao c;
    // The transaction stays open on this thread's connection while another thread reads through a
    // TConexao of its own.
    db::Transaction tx(banco());
    c.ExecutaSQL("insert into clientes (id) values (1);", "t");
    std::string visto;
    // Each thread is joined before visto is read, so the value checked is the one that thread
    // stored.
    std::thread outra([&] {
        TConexao c2;
        c2.Qry.setSql("select count(*) from clientes");
        c2.Qry.open();
        visto = c2.Qry.field(0).asString();
    });
    outra.join();
    EXPECT_EQ(visto, "0");  // not committed yet: the other thread does not see it
    tx.commit();
    std::thread depois([&] {
        TConexao c2;
        c2.Qry.setSql("select count(*) from clientes");
        c2.Qry.open();
        visto = c2.Qry.field(0).asString();
    });
    depois.join();
    EXPECT_EQ(visto, "1");
}

// Inside a memo a read made before (also under an earlier memo) gives its row again until what it
// may depend on changes: another connection's commit, a row this connection writes (but draft
// items), a write rolled back. A read of the draft items, or one inside a write transaction, is
// not kept. Outside a memo every read sees the table.
TEST_F(ConexaoTest, MemoDeLeituraValeAteOQueALinhaPodeTerMudado) {
    // A memo is a scope: reads made while a FirstRow::Memo lives may be served again without
    // querying.
    TConexao c;
    c.ExecutaSQL("insert into clientes (id, nome) values (1, 'a');", "t");
    auto nome = [] {
        return FirstRow::read("select nome from clientes where id = ?", {int64_t{1}}).text("nome");
    };
    auto itens = [] { return FirstRow::read("select count(*) n from venda_itens").text("n"); };
    // The update runs on another thread, so it goes through a different connection and commits
    // there. The thread is joined before returning, so the reference to novo outlives it.
    auto outraConexao = [](const std::string& novo) {
        std::thread([&] {
            TConexao o;
            o.Executar("update clientes set nome = ? where id = 1", {novo});
        }).join();
    };
    {
        FirstRow::Memo memo;
        EXPECT_EQ(nome(), "a");
        outraConexao("b");
        EXPECT_EQ(nome(), "b");
        EXPECT_EQ(itens(), "0");
        // Inserting into venda_itens does not drop kept reads, and reads of venda_itens are never
        // kept, so the count already shows the new row.
        c.Executar("insert into venda_itens (descricao) values ('x')", {});
        EXPECT_EQ(itens(), "1");
        c.Executar("update clientes set nome = 'c' where id = 1", {});
        EXPECT_EQ(nome(), "c");
        {
            // The transaction is never committed; leaving the scope rolls it back, as the read of
            // 'c' below shows.
            db::Transaction tx(banco());
            c.Executar("update clientes set nome = 'pendente' where id = 1", {});
            EXPECT_EQ(nome(), "pendente");
        }
        EXPECT_EQ(nome(), "c");
    }
    {
        // A new memo keeps nothing from the earlier one, so the other connection's 'd' is read.
        FirstRow::Memo depois;  // a later operation sees what changed meanwhile
        outraConexao("d");
        EXPECT_EQ(nome(), "d");
    }
    outraConexao("e");
    EXPECT_EQ(nome(), "e");
}

// A row kept before a write transaction holds inside it while the transaction writes other
// tables, and is read again once the transaction writes a table the read reads: before and after
// the transaction is rolled back.
TEST_F(ConexaoTest, MemoDeLeituraValeNaTransacaoAteEscreverAsTabelasLidas) {
    // The number of reads is counted through the trace, to tell a read served from the memo apart
    // from one that reached the table.
    TConexao c;
    c.ExecutaSQL("insert into clientes (id, nome) values (1, 'a');", "t");
    auto nome = [] {
        return FirstRow::read("select nome from clientes where id = ?", {int64_t{1}}).text("nome");
    };
    // How many times the read ran on the connection.
    static int lidas = 0;
    lidas = 0;
    sqlite3_trace_v2(
        banco().handle(), SQLITE_TRACE_STMT,
        [](unsigned, void*, void* st, void*) {
            const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(st));
            if (sql && std::string_view(sql).starts_with("select nome from clientes")) ++lidas;
            return 0;
        },
        nullptr);
    FirstRow::Memo memo;
    EXPECT_EQ(nome(), "a");
    {
        // Writing sincronizacao leaves the kept read in place: both reads come from the memo and
        // the count stays 1. Writing clientes makes the next read go to the table (2), which sees
        // 'pendente'.
        db::Transaction tx(banco());
        c.Executar("insert into sincronizacao (json) values ('{}')", {});
        EXPECT_EQ(nome(), "a");
        EXPECT_EQ(nome(), "a");
        EXPECT_EQ(lidas, 1);
        c.Executar("update clientes set nome = 'pendente' where id = 1", {});
        EXPECT_EQ(nome(), "pendente");
        EXPECT_EQ(lidas, 2);
    }
    // After the rollback the read runs again (3) and finds 'a'.
    EXPECT_EQ(nome(), "a");
    EXPECT_EQ(lidas, 3);

    // First read inside a transaction: kept when the transaction had written none of its tables,
    // whether it then commits or rolls back; not kept when it had.
    c.ExecutaSQL(
        "insert into clientes (id, nome) values (2, 'b'); insert into clientes (id, nome) values (3, 'c');",
        "t");
    auto nomeDe = [](int64_t id) {
        return FirstRow::read("select nome from clientes where id = ?", {id}).text("nome");
    };
    // Count trace: row 2 is read once inside a transaction that wrote only sincronizacao, and it
    // is served after the rollback (total 1). Row 1 is read once in the same kind of transaction,
    // which commits (2). Row 3 is read after its own update in the transaction, is not kept, and
    // is read again after the rollback (4).
    lidas = 0;
    {
        db::Transaction tx(banco());
        c.Executar("insert into sincronizacao (json) values ('{}')", {});
        EXPECT_EQ(nomeDe(2), "b");
    }
    EXPECT_EQ(nomeDe(2), "b");
    EXPECT_EQ(lidas, 1);
    {
        db::Transaction tx(banco());
        c.Executar("insert into sincronizacao (json) values ('{}')", {});
        EXPECT_EQ(nomeDe(1), "a");
        tx.commit();
    }
    EXPECT_EQ(nomeDe(1), "a");
    EXPECT_EQ(lidas, 2);
    {
        db::Transaction tx(banco());
        c.Executar("update clientes set nome = 'pendente' where id = 3", {});
        EXPECT_EQ(nomeDe(3), "pendente");
    }
    EXPECT_EQ(nomeDe(3), "c");
    EXPECT_EQ(lidas, 4);

    // By the columns' kinds a NULL reads as the kind's empty value, kept apart from the plain read.
    const std::vector<db::Param> tres{int64_t{3}};
    // readByKind turns NULL limite into 0, while read keeps null. The two are kept apart, so
    // neither result is served as the other.
    EXPECT_EQ(FirstRow::readByKind("select nome, limite from clientes where id = ?", tres).row().toJson(),
              R"({"nome":"c","limite":0})");
    EXPECT_EQ(FirstRow::read("select nome, limite from clientes where id = ?", {int64_t{3}}).row().toJson(),
              R"({"nome":"c","limite":null})");

    // Every row, as a query's rows read: kept until the table is written.
    const auto todas = [] {
        return json::Value(FirstRow::readAllByKind("select nome from clientes order by id", {})).toJson();
    };
    lidas = 0;
    EXPECT_EQ(todas(), R"([{"nome":"a"},{"nome":"b"},{"nome":"c"}])");
    EXPECT_EQ(todas(), R"([{"nome":"a"},{"nome":"b"},{"nome":"c"}])");
    EXPECT_EQ(lidas, 1);
    c.Executar("update clientes set nome = 'z' where id = 2", {});
    EXPECT_EQ(todas(), R"([{"nome":"a"},{"nome":"z"},{"nome":"c"}])");
    EXPECT_EQ(lidas, 2);
    // Clears the callback so later statements do not keep counting.
    sqlite3_trace_v2(banco().handle(), 0, nullptr, nullptr);
}

}  // namespace
