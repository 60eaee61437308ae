// SQLite's storage rules as derived here (forma_gravada), against SQLite itself: random values of
// every declared type the local schema holds and of every declared type the rules tell apart, each
// bound as an update binds it, stored in a real table and read back as a query reads it. Where the
// rules give a read form, it is what the read gives, and the stored value is what the row holds.
#include "startup/database/forma_gravada.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/db/query.h"
#include "startup/database/estrutura.h"
#include "startup/database/tabelas_terminal.h"
#include "support/shop/sample_shop.h"
#include "support/temp_home.h"
#include "support/test_seed.h"

namespace {

namespace db = pdv::platform::db;
namespace json = pdv::platform::json;
namespace fg = pdv::startup::forma_gravada;
using pdv::startup::banco;

// Every declared type of the local tables as the structure makes them.
std::set<std::string> tiposDoEsquema() {
    std::set<std::string> tipos;
    db::Query q(banco());
    q.setSql(
        "select distinct p.type from sqlite_master m join pragma_table_info(m.name) p where m.type = "
        "'table'");
    for (q.open(); !q.eof(); q.next())
        tipos.insert(q.field(0).asString());
    return tipos;
}

// Those, and a type for each word the affinity and the read kind are told by (and none, and one
// that names none).
std::vector<std::string> tiposDeclarados(std::set<std::string> tipos) {
    tipos.insert({"INTEGER",
                  "bigint",
                  "boolean",
                  "character varying",
                  "varchar(20)",
                  "clob",
                  "TEXT",
                  "timestamp",
                  "datetime",
                  "date",
                  "time",
                  "BLOB",
                  "REAL",
                  "float",
                  "double precision",
                  "numeric",
                  "decimal(10,2)",
                  "money",
                  "currency",
                  "",
                  "json"});
    return {tipos.begin(), tipos.end()};
}

// A value of each kind a member may hold, drawn at random: numbers near the edges of the rules
// (2^51, the integers a double holds, -0.0, not finite), texts that may or may not read as numbers
// or as true, booleans and null.
json::Value sortear(std::mt19937_64& gerador) {
    std::uniform_int_distribution<int> tipo(0, 9);
    std::uniform_int_distribution<int64_t> pequeno(-1000, 1000);
    std::uniform_int_distribution<int64_t> qualquer(std::numeric_limits<int64_t>::min(),
                                                    std::numeric_limits<int64_t>::max());
    std::uniform_int_distribution<int> desvio(-3, 3);
    std::uniform_real_distribution<double> real(-1e6, 1e6);
    constexpr int64_t k51 = int64_t{1} << 51;
    constexpr int64_t k53 = int64_t{1} << 53;
    switch (tipo(gerador)) {
        case 0:
            return json::Value(pequeno(gerador));
        case 1: {
            const int64_t bordas[] = {k51,
                                      -k51,
                                      k53,
                                      -k53,
                                      std::numeric_limits<int64_t>::max(),
                                      std::numeric_limits<int64_t>::min(),
                                      0};
            const int64_t b = bordas[std::uniform_int_distribution<std::size_t>(0, 6)(gerador)];
            if (std::uniform_int_distribution<int>(0, 3)(gerador) == 0) return json::Value(qualquer(gerador));
            // Beside an edge, wrapping round past the largest and the smallest (the sum taken
            // unsigned, where it is defined).
            return json::Value(static_cast<int64_t>(static_cast<uint64_t>(b) +
                                                    static_cast<uint64_t>(int64_t{desvio(gerador)})));
        }
        case 2:
            return json::Value(real(gerador));
        case 3:
            return json::Value(static_cast<double>(pequeno(gerador)));
        case 4: {
            const double bordas[] = {0x1p51, -0x1p51, 0x1p53, 1e15, 1e18, 1e19, 9.3e18, -0.0, 1e-300, 0.1};
            const double b = bordas[std::uniform_int_distribution<std::size_t>(0, 9)(gerador)];
            return json::Value(std::uniform_int_distribution<int>(0, 1)(gerador) ? b : b + desvio(gerador));
        }
        case 5: {
            const double especiais[] = {std::numeric_limits<double>::infinity(),
                                        -std::numeric_limits<double>::infinity(),
                                        std::numeric_limits<double>::quiet_NaN()};
            return json::Value(especiais[std::uniform_int_distribution<std::size_t>(0, 2)(gerador)]);
        }
        case 6:
        case 7: {
            static const std::vector<std::string> pedacos = {"0",    "1",     "7", "12",   "a",   "b", "x",
                                                             "e",    "E",     " ", ".",    "-",   "+", "true",
                                                             "TRUE", "false", "ã", "0x1A", "1e3", ",5"};
            std::string texto;
            const int n = std::uniform_int_distribution<int>(0, 4)(gerador);
            for (int i = 0; i < n; ++i)
                texto += pedacos[std::uniform_int_distribution<std::size_t>(0, pedacos.size() - 1)(gerador)];
            return json::Value(texto);
        }
        case 8:
            return json::Value(std::uniform_int_distribution<int>(0, 1)(gerador) == 1);
        default:
            return json::Value();
    }
}

// The same value of the same kind, numbers bit for bit.
bool mesmo(const json::Value& a, const json::Value& b) {
    if (a.type() != b.type()) return false;
    if (a.isInteger()) return a.asInteger() == b.asInteger();
    if (a.isNumber()) return std::bit_cast<uint64_t>(a.asNumber()) == std::bit_cast<uint64_t>(b.asNumber());
    return a == b;
}

std::string mostrar(const json::Value& v) {
    std::string tipo = v.isInteger() ? "integer " : v.isNumber() ? "real " : v.isString() ? "text " : "";
    return tipo + v.toJson();
}

class FormaGravadaTest : public ::testing::Test {
  protected:
    void SetUp() override {
        pdv::startup::DataModuleCreate();
        const pdv::test::SampleShop loja(pdv::test::sampleDataDir());
        ASSERT_TRUE(pdv::startup::AplicarEstrutura(loja.ddl()).ok);
    }
    void TearDown() override { pdv::startup::Tdm::destroy(); }

    pdv::test::TempHome home_;
};

TEST_F(FormaGravadaTest, OQueSeDerivaEOQueALeituraDa) {
    const std::set<std::string> doEsquema = tiposDoEsquema();
    ASSERT_GE(doEsquema.size(), 3u) << "the sample shop's schema was not read";
    const std::vector<std::string> tipos = tiposDeclarados(doEsquema);
    for (std::size_t k = 0; k < tipos.size(); ++k) {
        db::Query q(banco());
        q.setSql("create table sonda" + std::to_string(k) + " (c " + tipos[k] + ")");
        q.execSql();
    }
    std::mt19937_64 gerador(pdv::test::testSeed());
    int derivados = 0, falhas = 0;
    for (int rodada = 0; rodada < 20000 && falhas < 20; ++rodada) {
        const std::size_t k = std::uniform_int_distribution<std::size_t>(0, tipos.size() - 1)(gerador);
        const std::string tabela = "sonda" + std::to_string(k);
        const fg::Afinidade af = fg::afinidade(tipos[k]);
        const db::FieldKind tipo = db::kindFromDeclaredType(tipos[k]);
        const json::Value valor = sortear(gerador);

        json::Value troca;
        db::Param guardado;
        const fg::Leitura l = fg::leitura(af, tipo, valor, troca, &guardado);
        if (l == fg::Leitura::Falha) continue;
        ++derivados;
        const json::Value& derivado = l == fg::Leitura::Troca ? troca : valor;

        db::Query q(banco());
        q.setSql("insert into " + tabela + " (c) values (?)");
        q.bind(1, fg::ligadoNaAtualizacao(valor));
        q.execSql();
        const int64_t linha = q.lastInsertRowId();
        q.clearSql();
        q.setSql("select c from " + tabela + " where rowid = ?");
        q.bind(1, linha);
        q.open();
        json::Object lida;
        q.appendRow(lida);
        q.close();
        // The stored value: its storage class and value as the row holds them.
        q.clearSql();
        q.setSql("select typeof(c) = typeof(?1) and c = ?1 from " + tabela + " where rowid = ?2");
        q.bind(1, guardado);
        q.bind(2, linha);
        q.open();
        const bool guardadoIgual = q.field(0).asInteger() == 1;
        q.close();

        const std::string onde = "declared '" + tipos[k] + "', bound " + mostrar(valor);
        if (!mesmo(derivado, lida.value(0))) {
            ++falhas;
            ADD_FAILURE() << onde << ": derived " << mostrar(derivado) << ", read " << mostrar(lida.value(0));
        }
        if (!guardadoIgual) {
            ++falhas;
            ADD_FAILURE() << onde << ": the stored value is not what was derived";
        }
    }
    // Most draws are derived: the comparison is not empty.
    EXPECT_GT(derivados, 10000);
}

}  // namespace
