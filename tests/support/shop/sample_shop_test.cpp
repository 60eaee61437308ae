/*
 * Checks the sample shop from two sides: the data files themselves (every row fits its table, ids
 * are unique, barcodes and CPF/CNPJ carry valid check digits, the documented operators and
 * accounts are present) and the first-import script, which is run into a TerminalDatabase built
 * from the same structure and then queried. All tests share one SampleShop that shop() loads on
 * first use. Each script test builds its own database, runs the whole script with a single exec
 * call and reads SQL counts back as text. The orphan queries serve both the plain sample and the
 * shop grown with generated products, so both must keep every reference resolvable.
 */
#include "support/shop/sample_shop.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QByteArray>
#include <QCryptographicHash>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>

#include "startup/base/rotinas.h"
#include "support/caminhos.h"
#include "support/temp_folder.h"

namespace {

namespace json = pdv::platform::json;
namespace fs = std::filesystem;
using pdv::test::SampleShop;
using pdv::test::ScriptOptions;

// A non-empty PDV_SAMPLE_DIR overrides the data folder. An empty value counts as unset and falls
// back to caminho::amostra.
fs::path dataDir() {
    if (const char* dir = std::getenv("PDV_SAMPLE_DIR"); dir && *dir) return dir;
    return ::pdv::test::caminho::amostra;
}

// Function-local static: the shop is loaded on the first call and then shared by every test in the
// process, so tests may only read it.
const SampleShop& shop() {
    static const SampleShop loaded(dataDir());
    return loaded;
}

// The token is the token_remoto that TerminalDatabase writes into its quv_pdv row, so the script's
// parameters land on that row. The whole script is collected in memory here, unlike the streaming
// that writeScript itself does.
std::string script(int64_t extraProducts, uint64_t seed = 1) {
    ScriptOptions options;
    options.extraProducts = extraProducts;
    options.seed = seed;
    options.terminalToken = "ABCDEF0123456789";
    std::ostringstream out;
    shop().writeScript(out, options);
    return out.str();
}

// Qt's toHex gives lowercase hex digits, the form compared against the senha column below.
std::string md5Hex(const std::string& text) {
    return QCryptographicHash::hash(QByteArray::fromStdString(text), QCryptographicHash::Md5)
        .toHex()
        .toStdString();
}

// An empty string is not all digits, so empty barcodes and documents fail validation.
bool allDigits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// GTIN-13: the first twelve digits are weighted 1,3,1,3,... from the left, and the check digit
// brings the sum up to a multiple of ten. For 2000263005987 the weighted sum is 73, so the check
// digit is (10 - 3) % 10 = 7.
bool validGtin13(std::string_view code) {
    if (code.size() != 13 || !allDigits(code)) return false;
    int sum = 0;
    for (std::size_t i = 0; i < 12; ++i)
        sum += (code[i] - '0') * (i % 2 ? 3 : 1);
    return (10 - sum % 10) % 10 == code[12] - '0';
}

// Check digits of a CPF (11 digits) or a CNPJ (14 digits).
bool validDocument(std::string_view doc) {
    if (!allDigits(doc) || (doc.size() != 11 && doc.size() != 14)) return false;
    // Documents made of one repeated digit are refused because some of them pass the arithmetic.
    // For 11111111111 both CPF check digits come out as 1.
    if (std::all_of(doc.begin(), doc.end(), [&](char c) { return c == doc[0]; })) return false;
    // Computes the check digit for the first length digits. It is called with base and with base +
    // 1, so the second check digit also weighs the first one.
    auto digit = [&](std::size_t length) {
        int sum = 0;
        for (std::size_t i = 0; i < length; ++i) {
            // CPF weights run down from length + 1 to 2 (10..2, then 11..2). CNPJ weights cycle
            // 2..9 from the right, so twelve digits weigh 5,4,3,2,9,8,7,6,5,4,3,2.
            const int weight = doc.size() == 11 ? static_cast<int>(length + 1 - i)
                                                : static_cast<int>((length - i - 1) % 8 + 2);
            sum += (doc[i] - '0') * weight;
        }
        const int rest = sum % 11;
        // CPF: the digit is sum*10 mod 11, with 10 becoming 0 (rest*10 % 11 equals sum*10 % 11).
        // CNPJ: remainders 0 and 1 give 0, and any other remainder r gives 11 - r.
        return doc.size() == 11 ? (rest * 10 % 11) % 10 : (rest < 2 ? 0 : 11 - rest);
    };
    // base is 9 for a CPF and 12 for a CNPJ: the index of the first check digit.
    const std::size_t base = doc.size() - 2;
    return digit(base) == doc[base] - '0' && digit(base + 1) == doc[base + 1] - '0';
}

// A SQLite file laid out the way the terminal lays out its database before the first import:
// the tables of the structure (with the local key and the terminal's own columns) and the
// terminal's row in quv_pdv.
class TerminalDatabase {
  public:
    // Creates each table in ddl order. The structure's integer maps to INTEGER, numeric to REAL
    // and any other type to TEXT, and terminalColumns are appended after. A column named
    // hibrido_id becomes the AUTOINCREMENT key. A failed open throws, so no test runs without a
    // database.
    TerminalDatabase() {
        if (sqlite3_open(path_.string().c_str(), &db_) != SQLITE_OK)
            throw std::runtime_error("cannot open db");
        // The file is thrown away after the test, so losing writes on a crash costs nothing, and
        // large imports skip the syncs.
        exec("PRAGMA synchronous=OFF");
        for (const json::Value& item : shop().ddl()) {
            const json::Object& def = item.asObject();
            const std::string table = def["item"].asString();
            std::string sql = "CREATE TABLE " + table + " (";
            bool first = true;
            auto column = [&](const std::string& name, const std::string& type) {
                sql += (first ? "" : ", ") + name + " " + type;
                if (name == "hibrido_id") sql += " PRIMARY KEY AUTOINCREMENT";
                first = false;
            };
            for (const json::Value& c : def["ddl"].asArray()) {
                const std::string type = c.asObject()["data_type"].asString();
                column(c.asObject()["column_name"].asString(), type == "integer"   ? "INTEGER"
                                                               : type == "numeric" ? "REAL"
                                                                                   : "TEXT");
            }
            for (const auto& [name, type] : SampleShop::terminalColumns(table))
                column(name, type);
            exec(sql + ")");
        }
        // Only the local and remote tokens, the nickname, first_sinc and id are set here. The
        // import test expects id 7 and this token to survive while the script supplies the other
        // parameters.
        exec(
            "INSERT INTO quv_pdv (token_local, token_remoto, apelido, first_sinc, id) "
            "VALUES ('{0B4D8C1A-0000-4000-8000-000000000001}', 'ABCDEF0123456789', 'Caixa 1', 'true', 7)");
    }
    ~TerminalDatabase() { sqlite3_close(db_); }
    // A copy would hold the same handle and close it a second time.
    TerminalDatabase(const TerminalDatabase&) = delete;
    TerminalDatabase& operator=(const TerminalDatabase&) = delete;

    // Runs one or many statements in one call. On failure the SQLite message and the opening 300
    // characters of the SQL go into the exception, which keeps a failed multi-megabyte script
    // readable.
    void exec(const std::string& sql) {
        char* error = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
            std::string message = error ? error : "?";
            sqlite3_free(error);
            throw std::runtime_error(message + " in: " + sql.substr(0, 300));
        }
    }

    // The first column of the first row, as text ("" for NULL or no row).
    std::string value(const std::string& sql) {
        sqlite3_stmt* stmt = nullptr;
        // A malformed query throws instead of reading as "", which would otherwise slip past every
        // EXPECT_NE against "0".
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db_));
        std::string result;
        // Only the first row's first column is read and later rows are ignored, which is why the
        // checks wrap their conditions in count(*).
        if (sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_type(stmt, 0) != SQLITE_NULL)
            result = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        sqlite3_finalize(stmt);
        return result;
    }
    // Reads a numeric result as a double, so REAL prices compare exactly without text formatting.
    // It returns -1 when there is no row.
    double real(const std::string& sql) {
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr);
        double result = sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_double(stmt, 0) : -1;
        sqlite3_finalize(stmt);
        return result;
    }
    // count(*) always yields one row, so stoll never sees an empty text.
    std::size_t count(const std::string& table) {
        return static_cast<std::size_t>(std::stoll(value("SELECT count(*) FROM " + table)));
    }

  private:
    pdv::test::TempFolder folder_;  // removed after the database is closed
    // Initialised from folder_, which works only because folder_ is declared first and members are
    // initialised in declaration order.
    fs::path path_ = folder_ / "quv.db";
    sqlite3* db_ = nullptr;
};

// The tables with rows are the file names under rows/ without their extension. Directory order is
// unspecified, so the list is sorted for stable test output.
std::vector<std::string> rowTables() {
    std::vector<std::string> tables;
    for (const auto& entry : fs::directory_iterator(dataDir() / "rows"))
        tables.push_back(entry.path().stem().string());
    std::sort(tables.begin(), tables.end());
    return tables;
}

TEST(SampleShopData, EveryRowBelongsToItsTableAndIdsAreUnique) {
    // These two names must have no entry in the structure.
    for (const char* own : {"sincronizacao", "condicional_close"})
        EXPECT_EQ(shop().columns(own), nullptr) << own;
    const std::vector<std::string> tables = rowTables();
    // The lower bound catches a data folder that is missing or mostly empty.
    ASSERT_GT(tables.size(), 40u);
    for (const std::string& table : tables) {
        ASSERT_NE(shop().columns(table), nullptr) << table << " has rows but no structure";
        // Row members are checked against the structure's columns plus the terminal's own,
        // case-insensitively.
        const std::vector<std::string> columns = shop().insertColumns(table);
        const json::Array& rows = shop().rows(table);
        EXPECT_FALSE(rows.empty()) << table;
        // Uniqueness key (id, variant). The variant is 0 for every table except produtos, whose
        // variant rows share the product's id and differ by gradeamento_id.
        std::set<std::pair<int64_t, int64_t>> keys;
        for (const json::Value& value : rows) {
            const json::Object& row = value.asObject();
            for (const auto& [name, member] : row) {
                EXPECT_TRUE(
                    std::any_of(columns.begin(), columns.end(),
                                [&](const std::string& c) { return json::equalsIgnoreCase(c, name); }))
                    << table << "." << name << " is not a column";
                // JSON booleans are refused because these columns hold the texts 'true' and
                // 'false', which every query compares against.
                EXPECT_FALSE(member.isBoolean())
                    << table << "." << name << ": booleans are the texts true/false";
            }
            // Its row is not checked for an id and takes no part in uniqueness.
            if (table == "quv_pdv") continue;  // parameters only, the terminal owns the id
            ASSERT_TRUE(row["id"].isInteger()) << table;
            const int64_t variant = table == "produtos" ? row["gradeamento_id"].asInteger() : 0;
            // emplace reports false in second when the pair is already present.
            EXPECT_TRUE(keys.emplace(row["id"].asInteger(), variant).second)
                << table << " repeats id " << row["id"].asInteger();
        }
    }
}

// Every product row's gtin must pass GTIN-13. Graded rows must also carry a valid gtin_grade that
// no other graded row repeats.
TEST(SampleShopData, BarcodesAndDocumentsCarryValidCheckDigits) {
    std::set<std::string> barcodes;
    std::set<int64_t> graded;
    for (const json::Value& value : shop().rows("produtos")) {
        const json::Object& row = value.asObject();
        const std::string gtin = row["gtin"].asString();
        EXPECT_TRUE(validGtin13(gtin)) << row["id"].asInteger() << " " << gtin;
        if (row["gradeamento_id"].asInteger() > 0) {
            graded.insert(row["id"].asInteger());
            EXPECT_TRUE(validGtin13(row["gtin_grade"].asString())) << row["gtin_grade"].asString();
            EXPECT_TRUE(barcodes.insert(row["gtin_grade"].asString()).second);
        }
    }
    // At least ten products must have variants.
    EXPECT_GE(graded.size(), 10u);
    for (const json::Value& value : shop().rows("pessoas")) {
        const std::string doc = value.asObject()["cpf_cnpj"].asString();
        // The row with id 1 is skipped, so its cpf_cnpj need not be a valid document.
        if (value.asObject()["id"].asInteger() == 1) continue;  // the anonymous consumer
        EXPECT_TRUE(validDocument(doc)) << doc;
    }
    // Exactly two companies, each with a valid CNPJ.
    ASSERT_EQ(shop().companies().size(), 2u);
    for (const json::Value& company : shop().companies())
        EXPECT_TRUE(validDocument(company.asObject()["cnpj"].asString()));
}

// Operators keep an MD5 hex of their PIN in senha and their ativo flag as text, while accounts
// hold the plain password. The test pins both, and the order of the accounts as well.
TEST(SampleShopData, OperatorsAndAccountsUseTheDocumentedPasswords) {
    std::map<std::string, std::pair<std::string, std::string>> users;  // usuario -> (senha, ativo)
    for (const json::Value& value : shop().rows("usuarios")) {
        const json::Object& row = value.asObject();
        users[row["usuario"].asString()] = {row["senha"].asString(), row["ativo"].asString()};
    }
    // operator[] inserts an empty pair for a missing user, so an absent operator fails the
    // comparison instead of crashing.
    EXPECT_EQ(users["operador@loja.exemplo"], std::make_pair(md5Hex("1234"), std::string("true")));
    EXPECT_EQ(users["inativo@loja.exemplo"], std::make_pair(md5Hex("1234"), std::string("false")));
    EXPECT_EQ(users["gerente@loja.exemplo"], std::make_pair(md5Hex("4321"), std::string("true")));

    ASSERT_EQ(shop().accounts().size(), 2u);
    EXPECT_EQ(shop().accounts()[0].email, "operador@loja.exemplo");
    EXPECT_EQ(shop().accounts()[0].password, "1234");
    EXPECT_EQ(shop().accounts()[0].companies, std::vector<int64_t>({1}));
    EXPECT_EQ(shop().accounts()[1].email, "gerente@loja.exemplo");
    EXPECT_EQ(shop().accounts()[1].password, "4321");
    EXPECT_EQ(shop().accounts()[1].companies, std::vector<int64_t>({1, 2}));
}

TEST(SampleShopScript, ImportsEveryRowIntoAFreshTerminalDatabase) {
    const std::string sql = script(0);
    // The script's last statement must be terminated, followed by a newline.
    ASSERT_EQ(sql.substr(sql.size() - 2), ";\n");
    TerminalDatabase db;
    db.exec(sql);

    // quv_pdv must still hold exactly one row: the script's parameters go into the row
    // TerminalDatabase inserted, not into a new one. Every other table holds exactly its sample
    // rows.
    for (const std::string& table : rowTables()) {
        const std::size_t expected = table == "quv_pdv" ? 1 : shop().rows(table).size();
        EXPECT_EQ(db.count(table), expected) << table;
    }
    // the terminal's own columns survive, its parameters arrive
    EXPECT_EQ(
        db.value("SELECT token_remoto || '|' || id || '|' || layout || '|' || tabela_preco_id FROM quv_pdv"),
        "ABCDEF0123456789|7|checkout|1");
    // texts with quotes and reals come back unchanged
    EXPECT_EQ(db.value("SELECT nome FROM pessoas WHERE nome LIKE 'Joana D''Arc%'"), "Joana D'Arc Silva");
    // The count of descriptions containing a double quote must match the sample, so quoting
    // neither drops nor splits such texts.
    EXPECT_EQ(db.value("SELECT count(*) FROM produtos WHERE descricao LIKE '%\"%'"),
              std::to_string(std::count_if(
                  shop().rows("produtos").begin(), shop().rows("produtos").end(), [](const json::Value& r) {
                      return r.asObject()["descricao"].asString().find('"') != std::string::npos;
                  })));
    // The eighth price row's valor must come back as the same double, not just a similar text.
    const json::Object& price = shop().rows("produtos_preco_venda")[7].asObject();
    EXPECT_EQ(db.real("SELECT valor FROM produtos_preco_venda WHERE id = " +
                      std::to_string(price["id"].asInteger())),
              price["valor"].asNumber());
    // The regra column arrives as JSON text that SQLite's json_extract can read.
    EXPECT_EQ(db.value("SELECT json_extract(regra, '$.icms_aliq') FROM regra_ncm WHERE ncm = '61091000'"),
              "18");
    // the company, its time zone and currency, as the session reaches them
    EXPECT_EQ(
        db.value("SELECT tz.utc || ' ' || m.simbolo FROM empresa e "
                 "JOIN parametros_geral pg ON pg.id = e.parametros_geral_id "
                 "JOIN time_zone tz ON tz.id = pg.time_zone_id JOIN moeda m ON m.id = pg.moeda_padrao_id "
                 "WHERE e.id = 1"),
        "-03:00 R$");
    // The three decimal-place settings and the scale layout, joined into one text.
    EXPECT_EQ(
        db.value("SELECT casadecimal_totalizador || casadecimal_unitario || casadecimal_quantidade || ' ' || "
                 "codigo_balanca FROM parametros_venda"),
        "223 2CCCCCCTTTTTD");
    EXPECT_EQ(db.value("SELECT codigo_pais FROM ibge_pais WHERE pais = 'BRASIL'"), "1058");
    EXPECT_NE(db.value("SELECT count(*) FROM lista_ncm WHERE id < 39394"), "0");
    EXPECT_NE(db.value("SELECT count(*) FROM lista_ncm WHERE id > 39394"), "0");
}

// Every reference between the shop's rows, as the sale reads them: each query counts the rows
// whose reference finds nothing.
const std::vector<std::pair<std::string, std::string>>& orphanQueries() {
    // Built once. Each query returns a single count, which expectNoOrphans compares as text with
    // "0". The variant query accepts a grade row whose second item is 0 or NULL. The kit query
    // pairs every component with every price of its kit and needs, through produtos_kits_tabela, a
    // price for the component in that same table.
    static const std::vector<std::pair<std::string, std::string>> queries = {
        {"product without a company",
         "SELECT count(*) FROM produtos p WHERE NOT EXISTS "
         "(SELECT 1 FROM produtos_empresa pe WHERE pe.produto_id = p.id)"},
        {"company link of no product",
         "SELECT count(*) FROM produtos_empresa pe WHERE NOT EXISTS (SELECT 1 FROM produtos p WHERE p.id = "
         "pe.produto_id)"},
        {"stock of no company link",
         "SELECT count(*) FROM produtos_estoque s WHERE NOT EXISTS "
         "(SELECT 1 FROM produtos_empresa pe WHERE pe.id = s.produto_empresa_id) OR NOT EXISTS "
         "(SELECT 1 FROM produtos_armazenamento a WHERE a.id = s.produto_armazenamento_id)"},
        {"price of another product's link or of no table",
         "SELECT count(*) FROM produtos_preco_venda ppv WHERE NOT EXISTS (SELECT 1 FROM produtos_empresa pe "
         "WHERE pe.id = ppv.produto_empresa_id AND pe.produto_id = ppv.produto_id) OR NOT EXISTS "
         "(SELECT 1 FROM tabela_preco tp WHERE tp.id = ppv.tabela_id)"},
        {"variant without its grade row and items (the second item is optional)",
         "SELECT count(*) FROM produtos p WHERE p.gradeamento_id > 0 AND NOT EXISTS (SELECT 1 FROM "
         "produtos_gradeamento g JOIN produtos_grades_itens i1 ON i1.id = g.grade_item_id WHERE g.id = "
         "p.gradeamento_id AND g.produto_id = p.id AND (coalesce(g.grade_item2_id, 0) = 0 OR EXISTS (SELECT "
         "1 "
         "FROM produtos_grades_itens i2 WHERE i2.id = g.grade_item2_id)))"},
        {"variant without stock in the stock locations of its product",
         "SELECT count(*) FROM produtos p JOIN produtos_empresa pe ON pe.produto_id = p.id JOIN "
         "produtos_estoque s "
         "ON s.produto_empresa_id = pe.id WHERE p.gradeamento_id > 0 AND pe.empresa_id = 1 AND "
         "s.produto_armazenamento_id = 1 AND NOT EXISTS (SELECT 1 FROM produtos_estoque_grade eg "
         "WHERE eg.produto_estoque_id = s.id AND eg.produto_gradeamento_id = p.gradeamento_id)"},
        {"grade stock of no variant",
         "SELECT count(*) FROM produtos_estoque_grade eg WHERE NOT EXISTS (SELECT 1 FROM produtos_estoque s "
         "JOIN "
         "produtos_empresa pe ON pe.id = s.produto_empresa_id JOIN produtos p ON p.id = pe.produto_id AND "
         "p.gradeamento_id = eg.produto_gradeamento_id WHERE s.id = eg.produto_estoque_id)"},
        {"kit component of no kit or no product",
         "SELECT count(*) FROM produtos_kits pk WHERE NOT EXISTS (SELECT 1 FROM produtos p WHERE p.id = "
         "pk.produto_kit_id AND p.tipo_produto = 'K') OR NOT EXISTS (SELECT 1 FROM produtos p WHERE p.id = "
         "pk.produto_id AND p.tipo_produto <> 'K')"},
        {"kit component without a price in a table where its kit is sold, or priced where the product is not",
         "SELECT count(*) FROM produtos_kits pk JOIN produtos_preco_venda kp ON kp.produto_id = "
         "pk.produto_kit_id "
         "WHERE NOT EXISTS (SELECT 1 FROM produtos_kits_tabela pkt JOIN produtos_preco_venda cp ON "
         "cp.produto_id = pk.produto_id AND cp.tabela_id = pkt.tabela_id WHERE pkt.produto_kit_id = pk.id "
         "AND pkt.tabela_id = kp.tabela_id)"},
        {"campaign link of no campaign, product, table or company",
         "SELECT (SELECT count(*) FROM promocao_itens i WHERE NOT EXISTS (SELECT 1 FROM promocao p WHERE "
         "p.id = "
         "i.promocao_id) OR NOT EXISTS (SELECT 1 FROM produtos p WHERE p.id = i.produto_id)) + (SELECT "
         "count(*) "
         "FROM promocao_tabelas t WHERE NOT EXISTS (SELECT 1 FROM tabela_preco tp WHERE tp.id = "
         "t.tabela_id)) "
         "+ (SELECT count(*) FROM promocao_empresas e WHERE NOT EXISTS (SELECT 1 FROM empresa x WHERE x.id = "
         "e.empresa_id))"},
        {"product whose NCM is not in the NCM list",
         "SELECT count(*) FROM produtos p WHERE NOT EXISTS (SELECT 1 FROM lista_ncm l WHERE l.ncm = "
         "p.ncm_id)"},
        {"detailed tax rule of no NCM rule, or of a single-rule NCM",
         "SELECT count(*) FROM regra_tributacao rt WHERE NOT EXISTS (SELECT 1 FROM regra_ncm rn WHERE rn.id "
         "= "
         "rt.regra_ncm_id AND rn.unica = 'false')"},
        {"single tax rule whose JSON lacks a member the sale reads",
         "SELECT count(*) FROM regra_ncm WHERE unica = 'true' AND ativo = 'true' AND (json_valid(regra) = 0 "
         "OR "
         "json_type(regra, '$.icms_cst') IS NULL OR json_type(regra, '$.icms_aliq') IS NULL OR "
         "json_type(regra, '$.icms_reducao') IS NULL OR json_type(regra, '$.csosn') IS NULL OR "
         "json_type(regra, '$.cfop_interno') IS NULL OR json_type(regra, '$.cfop_externo') IS NULL OR "
         "json_type(regra, '$.icms_st_mva') IS NULL OR json_type(regra, '$.icms_st_icms_reducao') IS NULL OR "
         "json_type(regra, '$.icms_st_icms_uf_destino') IS NULL OR json_type(regra, '$.ipi_aliquota') IS "
         "NULL OR "
         "json_type(regra, '$.ipi_cst') IS NULL OR json_type(regra, '$.msg_fisco') IS NULL OR "
         "json_type(regra, '$.codigo_beneficio') IS NULL)"},
        {"PIS/COFINS exception without its cst and rate",
         "SELECT count(*) FROM excecao_imposto_federal WHERE json_type(classificacao, '$.pis.cst') IS NULL "
         "OR "
         "json_type(classificacao, '$.pis.aliquota') IS NULL OR json_type(classificacao, '$.cofins.cst') IS "
         "NULL "
         "OR json_type(classificacao, '$.cofins.aliquota') IS NULL"},
        {"address of no customer, or a customer without purpose and regime",
         "SELECT (SELECT count(*) FROM pessoas_endereco a WHERE NOT EXISTS (SELECT 1 FROM pessoas p WHERE "
         "p.id = "
         "a.pessoa_id)) + (SELECT count(*) FROM pessoas WHERE cliente = 'true' AND (finalidade_id IS NULL OR "
         "regime_tributacao_id IS NULL))"},
    };
    return queries;
}

// Shared by the sample-only and the grown-shop tests, so generated rows must meet the same
// references as the sample ones.
void expectNoOrphans(TerminalDatabase& db) {
    for (const auto& [what, sql] : orphanQueries())
        EXPECT_EQ(db.value(sql), "0") << what;
}

// The sample alone, with no generated products.
TEST(SampleShopScript, EveryReferenceOfTheSampleRowsResolves) {
    TerminalDatabase db;
    db.exec(script(0));
    expectNoOrphans(db);
}

// The cases the sale reads from the shop, each present at least once: a change of the rows that
// drops one of them fails here rather than in a sale test far away.
TEST(SampleShopScript, TheSampleHoldsEveryCaseTheSaleReads) {
    TerminalDatabase db;
    db.exec(script(0));
    // Each entry is the text after FROM in a count query: either a table with a WHERE clause or a
    // parenthesised subquery whose rows count as hits. "code matching three variants" needs one id
    // held by exactly three produtos rows.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"single rule with base reduction",
         "regra_ncm WHERE unica = 'true' AND ativo = 'true' AND "
         "json_extract(regra, '$.icms_reducao') > 0"},
        {"inactive rule under a newer active one",
         "regra_ncm o WHERE o.ativo = 'false' AND EXISTS (SELECT 1 FROM regra_ncm n WHERE n.ncm = o.ncm AND "
         "n.id > o.id AND n.ativo = 'true')"},
        {"detailed rule of a Simples Nacional customer (csosn)",
         "regra_tributacao WHERE tobrik_regime_tributacao_id = 1 AND csosn <> '' AND ativo = 'true'"},
        {"detailed rule of a normal-regime customer (cst of three characters, no csosn)",
         "regra_tributacao WHERE tobrik_regime_tributacao_id = 3 AND length(cst_icms) = 3 AND csosn = ''"},
        {"detailed rule with tax substitution to another state",
         "regra_tributacao rt JOIN empresa e ON e.id = 1 WHERE rt.uf <> e.uf AND icms_st_mva > 0 AND "
         "icms_st_icms_uf_destino > 0"},
        {"detailed rule with base reduction in the company's state",
         "regra_tributacao rt JOIN empresa e ON e.id = 1 WHERE rt.uf = e.uf AND icms_reducao > 0"},
        {"detailed rule of imported goods", "regra_tributacao WHERE origem_mercadoria <> '0'"},
        {"detailed rule without cfop", "regra_tributacao WHERE coalesce(cfop, 0) = 0"},
        {"active PIS/COFINS exception", "excecao_imposto_federal WHERE ativo = 'true'"},
        {"club member in the company's state",
         "pessoas p JOIN pessoas_endereco a ON a.pessoa_id = p.id WHERE p.clube_ativacao = 'true' AND a.uf = "
         "'SP'"},
        {"club member in another state",
         "pessoas p JOIN pessoas_endereco a ON a.pessoa_id = p.id WHERE p.clube_ativacao = 'true' AND a.uf "
         "<> 'SP'"},
        {"customer outside the club in another state",
         "pessoas p JOIN pessoas_endereco a ON a.pessoa_id = p.id WHERE p.clube_ativacao = 'false' AND a.uf "
         "<> 'SP'"},
        {"Simples Nacional company customer in another state",
         "pessoas p JOIN pessoas_endereco a ON a.pessoa_id = p.id WHERE p.regime_tributacao_id = 1 AND "
         "p.tipo_pessoa = 'J' AND a.uf <> 'SP'"},
        {"running fixed-price campaign",
         "promocao WHERE ativo = 'true' AND valor > 0 AND datainicio < '2025' AND "
         "(fimindeterminado = 'true' OR datafim > '2090')"},
        {"running percentage campaign with no end",
         "promocao WHERE ativo = 'true' AND valor = 0 AND aliquota > 0 AND fimindeterminado = 'true' AND "
         "datainicio < '2025'"},
        {"campaign with cashback",
         "promocao WHERE ativo = 'true' AND cash_back = 'true' AND cash_back_aliquota > 0"},
        {"campaign that ended", "promocao WHERE fimindeterminado = 'false' AND datafim < '2025'"},
        {"campaign that starts in the future", "promocao WHERE datainicio > '2090'"},
        {"inactive campaign", "promocao WHERE ativo = 'false'"},
        {"product in two campaigns",
         "(SELECT produto_id FROM promocao_itens GROUP BY produto_id HAVING count(*) > 1)"},
        {"product that ignores campaigns listed in one",
         "promocao_itens i JOIN produtos p ON p.id = i.produto_id WHERE p.ignorar_campanhas = 'true'"},
        {"quantity price", "produtos_preco_venda WHERE acima_de > 0 AND valor_acima > 0"},
        {"club price",
         "produtos_preco_venda ppv JOIN produtos p ON p.id = ppv.produto_id WHERE p.clube_desconto = "
         "'true' AND ppv.clube > 0"},
        {"club product without a club price",
         "produtos_preco_venda ppv JOIN produtos p ON p.id = ppv.produto_id WHERE p.clube_desconto = 'true' "
         "AND "
         "ppv.clube = 0"},
        {"club price inside a percentage campaign",
         "produtos_preco_venda ppv JOIN produtos p ON p.id = ppv.produto_id JOIN promocao_itens i ON "
         "i.produto_id = "
         "p.id JOIN promocao c ON c.id = i.promocao_id WHERE p.clube_desconto = 'true' AND ppv.clube > 0 AND "
         "c.valor = 0 AND c.ativo = 'true'"},
        {"price that allows no discount", "produtos_preco_venda WHERE permitir_desconto = 'false'"},
        {"cashback rate of a product", "produtos_preco_venda WHERE cashback > 0"},
        {"product that asks for a reference", "produtos WHERE requisitar_referencia = 'true'"},
        {"code matching three variants", "(SELECT id FROM produtos GROUP BY id HAVING count(*) = 3)"},
        {"kit of three plain components",
         "(SELECT pk.produto_kit_id FROM produtos_kits pk JOIN produtos p ON p.id = pk.produto_id GROUP BY "
         "pk.produto_kit_id HAVING count(DISTINCT pk.id) = 3 AND max(p.gradeamento_id) = 0)"},
        {"kit with a graded component",
         "produtos_kits pk JOIN produtos p ON p.id = pk.produto_id WHERE p.gradeamento_id > 0"},
    };
    // count(*) always gives a row, so a missing case reads as "0" and fails with its description.
    for (const auto& [what, from] : cases)
        EXPECT_NE(db.value("SELECT count(*) FROM " + from), "0") << what;
}

// Scale labels of the shop: the parameters' layout prices by value, 2CCCCCCTTTTTD; a scale that
// weighs prints 2CCCCCCPPPPPD. The six C digits are the product code, the id of a product sold
// by the kilogram, also kept as its gtin_interno.
//   2000263005987  BANANA PRATA KG for R$ 5,98
//   2000263012503  BANANA PRATA KG, 1,250 kg
TEST(SampleShopScript, ScaleLabelsDecodeToOneProductSoldByWeight) {
    // Besides decoding the two labels, every KG product's gtin_interno must match exactly one
    // product by id or gtin_interno, so a scale code never finds two products.
    TerminalDatabase db;
    db.exec(script(0));
    const std::string layout = db.value("SELECT codigo_balanca FROM parametros_venda");
    ASSERT_EQ(layout, "2CCCCCCTTTTTD");
    struct Label {
        std::string layout, code;
        double value;
        bool byValue;
    };
    // The first label uses the layout read from the database and the second the weighing layout,
    // so both the by-value and the by-weight branches of decodeScaleLabel run.
    for (const Label& label :
         {Label{layout, "2000263005987", 5.98, true}, Label{"2CCCCCCPPPPPD", "2000263012503", 1.25, false}}) {
        std::string code;
        double value = 0;
        bool byValue = false;
        // Fills code, value and byValue from the label according to the layout. The lookup below
        // uses group_concat, so a second product matching the code would show as a longer text
        // than "263 KG".
        pdv::startup::decodeScaleLabel(label.layout, label.code, code, value, byValue);
        EXPECT_DOUBLE_EQ(value, label.value) << label.code;
        EXPECT_EQ(byValue, label.byValue) << label.code;
        // the sale's lookup condition for a code of at most 8 characters
        EXPECT_EQ(
            db.value("SELECT group_concat(p.id || ' ' || u.un) FROM produtos p JOIN produtos_unidades u ON "
                     "u.id = p.unidade_id WHERE p.id = '" +
                     code + "' OR p.gtin = '" + code + "' OR p.gtin_interno = '" + code +
                     "' OR p.gtin_grade = '" + code + "'"),
            "263 KG")
            << label.code;
    }
    // every product sold by weight has a scale code that finds it alone
    EXPECT_EQ(
        db.value("SELECT count(*) FROM produtos p JOIN produtos_unidades u ON u.id = p.unidade_id "
                 "WHERE u.un = 'KG' AND (p.gtin_interno IS NULL OR (SELECT count(*) FROM produtos o WHERE "
                 "o.id = p.gtin_interno OR o.gtin_interno = p.gtin_interno) <> 1)"),
        "0");
}

TEST(SampleShopScript, GeneratedProductsAreSellableAndDependOnlyOnTheSeed) {
    const std::string base = script(0);
    // Seed 7 twice must give identical text, and seed 8 a different one.
    const std::string grown = script(5000, 7);
    EXPECT_EQ(grown, script(5000, 7));
    EXPECT_NE(grown, script(5000, 8));
    // The bytes added per generated product must stay between 400 and 700, which bounds the size
    // of the benchmark import.
    const double perProduct = static_cast<double>(grown.size() - base.size()) / 5000;
    EXPECT_GT(perProduct, 400);
    EXPECT_LT(perProduct, 700);

    // Every line must end in ';', so each statement sits on one line. The rows of a statement are
    // counted as one plus its "),(" separators.
    std::istringstream lines(grown);
    std::string line;
    std::size_t updates = 0;
    while (std::getline(lines, line)) {
        ASSERT_EQ(line.back(), ';');
        // rfind from position 0 tests for a prefix only.
        if (line.rfind("UPDATE quv_pdv SET ", 0) == 0) ++updates;
        std::size_t rows = 1;
        for (std::size_t at = line.find("),("); at != std::string::npos; at = line.find("),(", at + 3))
            ++rows;
        EXPECT_LE(rows, 200u);
    }
    EXPECT_EQ(updates, 1u);

    TerminalDatabase db;
    db.exec(grown);
    // Generated ids start above the largest sample id, so "id > last" selects exactly the
    // generated rows.
    int64_t lastSample = 0;
    for (const json::Value& row : shop().rows("produtos"))
        lastSample = std::max(lastSample, row.asObject()["id"].asInteger());
    const std::string last = std::to_string(lastSample);
    // Variant rows share their product's id, hence DISTINCT. A count of 5000 means one id per
    // generated product.
    EXPECT_EQ(db.value("SELECT count(DISTINCT id) FROM produtos WHERE id > " + last), "5000");
    // Exactly one company link and one stock row are added per generated product, whatever its
    // variants.
    for (const char* table : {"produtos_empresa", "produtos_estoque"})
        EXPECT_EQ(db.count(table), shop().rows(table).size() + 5000) << table;
    expectNoOrphans(db);

    // every generated product and variant is found by the sale's lookup in every active price table
    const std::string sold =
        "SELECT count(*) FROM produtos p JOIN tabela_preco tp ON tp.ativo = 'true' AND tp.empresa_id = 1 "
        "WHERE p.id > " +
        last +
        " AND NOT EXISTS (SELECT 1 FROM produtos_empresa pe JOIN produtos_estoque pe2 ON "
        "pe2.produto_empresa_id = pe.id AND pe2.produto_armazenamento_id = 1 JOIN produtos_preco_venda ppv "
        "ON "
        "ppv.produto_id = p.id AND ppv.tabela_id = tp.id AND ppv.valor > 0 JOIN produtos_unidades pu ON "
        "pu.id = "
        "p.unidade_id AND length(pu.un) >= 2 WHERE pe.produto_id = p.id AND pe.empresa_id = 1)";
    // The sold query pairs every generated row with every active price table of company 1. It
    // counts the pairs that lack a company-1 link, stock in location 1, a positive price in that
    // table, or a unit of at least two characters.
    EXPECT_EQ(db.value(sold), "0");
    // The generated prices must use as many distinct tables as company 1 has active ones.
    EXPECT_EQ(
        db.value("SELECT count(DISTINCT tabela_id) FROM produtos_preco_venda WHERE produto_id > " + last),
        db.value("SELECT count(*) FROM tabela_preco WHERE ativo = 'true' AND empresa_id = 1"));
    // the same shape as the sample: a share of variants, kits, rules, club, campaigns, scale codes
    // (LAST stands for the last sample product's id)
    for (std::string share : {
             "produtos WHERE gradeamento_id > 0 AND id > LAST",
             "produtos WHERE tipo_produto = 'K' AND id > LAST",
             "produtos_preco_venda WHERE acima_de > 0 AND valor_acima > 0 AND valor_acima < valor AND "
             "produto_id > LAST",
             "produtos_preco_venda ppv JOIN produtos p ON p.id = ppv.produto_id WHERE p.clube_desconto = "
             "'true' "
             "AND ppv.clube > 0 AND p.id > LAST",
             "produtos_preco_venda WHERE permitir_desconto = 'false' AND produto_id > LAST",
             "produtos_preco_venda WHERE cashback > 0 AND produto_id > LAST",
             "produtos WHERE ignorar_campanhas = 'true' AND tipo_produto = 'P' AND id > LAST",
             "promocao_itens i JOIN promocao c ON c.id = i.promocao_id WHERE c.valor = 0 AND i.produto_id > "
             "LAST",
             "promocao_itens i JOIN promocao c ON c.id = i.promocao_id WHERE c.valor > 0 AND i.produto_id > "
             "LAST",
             "produtos p JOIN produtos_unidades u ON u.id = p.unidade_id WHERE u.un = 'KG' AND "
             "p.gtin_interno = "
             "printf('%06d', p.id) AND p.id > LAST",
         }) {
        // Each share text contains LAST once, so replacing its first occurrence is enough.
        share.replace(share.find("LAST"), 4, last);
        EXPECT_NE(db.value("SELECT count(*) FROM " + share), "0") << share;
    }
    // every generated product's NCM has an active tax rule
    EXPECT_EQ(
        db.value("SELECT count(*) FROM produtos p WHERE p.id > " + last +
                 " AND NOT EXISTS (SELECT 1 FROM regra_ncm r WHERE r.ncm = p.ncm_id AND r.ativo = 'true')"),
        "0");
    // The generated rows must hold exactly 5000 distinct gtin values, as many as there are
    // generated product ids.
    EXPECT_EQ(db.value("SELECT count(DISTINCT gtin) FROM produtos WHERE id > " + last), "5000");
    // No gtin_grade may repeat across the whole table, sample and generated rows together.
    EXPECT_EQ(
        db.value("SELECT count(*) FROM (SELECT gtin_grade FROM produtos WHERE gtin_grade IS NOT NULL GROUP "
                 "BY gtin_grade HAVING count(*) > 1)"),
        "0");
    // With ORDER BY id DESC, value() reads the highest id, the last product generated, so valid
    // check digits reach the end of the generated range.
    EXPECT_TRUE(validGtin13(db.value("SELECT gtin FROM produtos ORDER BY id DESC")));
    EXPECT_TRUE(validGtin13(
        db.value("SELECT gtin_grade FROM produtos WHERE gtin_grade IS NOT NULL ORDER BY id DESC")));
}

}  // namespace
