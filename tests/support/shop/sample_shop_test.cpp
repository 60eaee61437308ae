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

#include "support/temp_folder.h"

namespace {

namespace json = pdv::platform::json;
namespace fs = std::filesystem;
using pdv::test::SampleShop;
using pdv::test::ScriptOptions;

fs::path dataDir() {
    if (const char* dir = std::getenv("PDV_SAMPLE_DIR"); dir && *dir) return dir;
    return PDV_SOURCE_SAMPLE_DIR;
}

const SampleShop& shop() {
    static const SampleShop loaded(dataDir());
    return loaded;
}

std::string script(int64_t extraProducts, uint64_t seed = 1) {
    ScriptOptions options;
    options.extraProducts = extraProducts;
    options.seed = seed;
    options.terminalToken = "ABCDEF0123456789";
    std::ostringstream out;
    shop().writeScript(out, options);
    return out.str();
}

std::string md5Hex(const std::string& text) {
    return QCryptographicHash::hash(QByteArray::fromStdString(text), QCryptographicHash::Md5)
        .toHex()
        .toStdString();
}

bool allDigits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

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
    if (std::all_of(doc.begin(), doc.end(), [&](char c) { return c == doc[0]; })) return false;
    auto digit = [&](std::size_t length) {
        int sum = 0;
        for (std::size_t i = 0; i < length; ++i) {
            const int weight = doc.size() == 11 ? static_cast<int>(length + 1 - i)
                                                : static_cast<int>((length - i - 1) % 8 + 2);
            sum += (doc[i] - '0') * weight;
        }
        const int rest = sum % 11;
        return doc.size() == 11 ? (rest * 10 % 11) % 10 : (rest < 2 ? 0 : 11 - rest);
    };
    const std::size_t base = doc.size() - 2;
    return digit(base) == doc[base] - '0' && digit(base + 1) == doc[base + 1] - '0';
}

// A SQLite file laid out the way the terminal lays out its database before the first import:
// the tables of the structure (with the local key and the terminal's own columns) and the
// terminal's row in quv_pdv.
class TerminalDatabase {
  public:
    TerminalDatabase() {
        if (sqlite3_open(path_.string().c_str(), &db_) != SQLITE_OK)
            throw std::runtime_error("cannot open db");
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
        exec(
            "INSERT INTO quv_pdv (token_local, token_remoto, apelido, first_sinc, id) "
            "VALUES ('{0B4D8C1A-0000-4000-8000-000000000001}', 'ABCDEF0123456789', 'Caixa 1', 'true', 7)");
    }
    ~TerminalDatabase() { sqlite3_close(db_); }
    TerminalDatabase(const TerminalDatabase&) = delete;
    TerminalDatabase& operator=(const TerminalDatabase&) = delete;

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
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db_));
        std::string result;
        if (sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_type(stmt, 0) != SQLITE_NULL)
            result = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        sqlite3_finalize(stmt);
        return result;
    }
    double real(const std::string& sql) {
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr);
        double result = sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_double(stmt, 0) : -1;
        sqlite3_finalize(stmt);
        return result;
    }
    std::size_t count(const std::string& table) {
        return static_cast<std::size_t>(std::stoll(value("SELECT count(*) FROM " + table)));
    }

  private:
    pdv::test::TempFolder folder_;  // removed after the database is closed
    fs::path path_ = folder_ / "quv.db";
    sqlite3* db_ = nullptr;
};

std::vector<std::string> rowTables() {
    std::vector<std::string> tables;
    for (const auto& entry : fs::directory_iterator(dataDir() / "rows"))
        tables.push_back(entry.path().stem().string());
    std::sort(tables.begin(), tables.end());
    return tables;
}

TEST(SampleShopData, EveryRowBelongsToItsTableAndIdsAreUnique) {
    for (const char* own : {"sincronizacao", "condicional_close"})
        EXPECT_EQ(shop().columns(own), nullptr) << own;
    const std::vector<std::string> tables = rowTables();
    ASSERT_GT(tables.size(), 40u);
    for (const std::string& table : tables) {
        ASSERT_NE(shop().columns(table), nullptr) << table << " has rows but no structure";
        const std::vector<std::string> columns = shop().insertColumns(table);
        const json::Array& rows = shop().rows(table);
        EXPECT_FALSE(rows.empty()) << table;
        std::set<std::pair<int64_t, int64_t>> keys;
        for (const json::Value& value : rows) {
            const json::Object& row = value.asObject();
            for (const auto& [name, member] : row) {
                EXPECT_TRUE(
                    std::any_of(columns.begin(), columns.end(),
                                [&](const std::string& c) { return json::equalsIgnoreCase(c, name); }))
                    << table << "." << name << " is not a column";
                EXPECT_FALSE(member.isBoolean())
                    << table << "." << name << ": booleans are the texts true/false";
            }
            if (table == "quv_pdv") continue;  // parameters only, the terminal owns the id
            ASSERT_TRUE(row["id"].isInteger()) << table;
            const int64_t variant = table == "produtos" ? row["gradeamento_id"].asInteger() : 0;
            EXPECT_TRUE(keys.emplace(row["id"].asInteger(), variant).second)
                << table << " repeats id " << row["id"].asInteger();
        }
    }
}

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
    EXPECT_GE(graded.size(), 10u);
    for (const json::Value& value : shop().rows("pessoas")) {
        const std::string doc = value.asObject()["cpf_cnpj"].asString();
        if (value.asObject()["id"].asInteger() == 1) continue;  // the anonymous consumer
        EXPECT_TRUE(validDocument(doc)) << doc;
    }
    ASSERT_EQ(shop().companies().size(), 2u);
    for (const json::Value& company : shop().companies())
        EXPECT_TRUE(validDocument(company.asObject()["cnpj"].asString()));
}

TEST(SampleShopData, OperatorsAndAccountsUseTheDocumentedPasswords) {
    std::map<std::string, std::pair<std::string, std::string>> users;  // usuario -> (senha, ativo)
    for (const json::Value& value : shop().rows("usuarios")) {
        const json::Object& row = value.asObject();
        users[row["usuario"].asString()] = {row["senha"].asString(), row["ativo"].asString()};
    }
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
    ASSERT_EQ(sql.substr(sql.size() - 2), ";\n");
    TerminalDatabase db;
    db.exec(sql);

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
    EXPECT_EQ(db.value("SELECT count(*) FROM produtos WHERE descricao LIKE '%\"%'"),
              std::to_string(std::count_if(
                  shop().rows("produtos").begin(), shop().rows("produtos").end(), [](const json::Value& r) {
                      return r.asObject()["descricao"].asString().find('"') != std::string::npos;
                  })));
    const json::Object& price = shop().rows("produtos_preco_venda")[7].asObject();
    EXPECT_EQ(db.real("SELECT valor FROM produtos_preco_venda WHERE id = " +
                      std::to_string(price["id"].asInteger())),
              price["valor"].asNumber());
    EXPECT_EQ(db.value("SELECT json_extract(regra, '$.icms_aliq') FROM regra_ncm WHERE ncm = '61091000'"),
              "18");
    // the company, its time zone and currency, as the session reaches them
    EXPECT_EQ(
        db.value("SELECT tz.utc || ' ' || m.simbolo FROM empresa e "
                 "JOIN parametros_geral pg ON pg.id = e.parametros_geral_id "
                 "JOIN time_zone tz ON tz.id = pg.time_zone_id JOIN moeda m ON m.id = pg.moeda_padrao_id "
                 "WHERE e.id = 1"),
        "-03:00 R$");
    EXPECT_EQ(
        db.value("SELECT casadecimal_totalizador || casadecimal_unitario || casadecimal_quantidade || ' ' || "
                 "codigo_balanca FROM parametros_venda"),
        "223 2CCCCCCTTTTTD");
    EXPECT_EQ(db.value("SELECT codigo_pais FROM ibge_pais WHERE pais = 'BRASIL'"), "1058");
    EXPECT_NE(db.value("SELECT count(*) FROM lista_ncm WHERE id < 39394"), "0");
    EXPECT_NE(db.value("SELECT count(*) FROM lista_ncm WHERE id > 39394"), "0");
}

TEST(SampleShopScript, GeneratedProductsAreSellableAndDependOnlyOnTheSeed) {
    const std::string base = script(0);
    const std::string grown = script(5000, 7);
    EXPECT_EQ(grown, script(5000, 7));
    EXPECT_NE(grown, script(5000, 8));
    const double perProduct = static_cast<double>(grown.size() - base.size()) / 5000;
    EXPECT_GT(perProduct, 300);
    EXPECT_LT(perProduct, 550);

    std::istringstream lines(grown);
    std::string line;
    std::size_t updates = 0;
    while (std::getline(lines, line)) {
        ASSERT_EQ(line.back(), ';');
        if (line.rfind("UPDATE quv_pdv SET ", 0) == 0) ++updates;
        std::size_t rows = 1;
        for (std::size_t at = line.find("),("); at != std::string::npos; at = line.find("),(", at + 3))
            ++rows;
        EXPECT_LE(rows, 200u);
    }
    EXPECT_EQ(updates, 1u);

    TerminalDatabase db;
    db.exec(grown);
    const std::size_t products = shop().rows("produtos").size();
    EXPECT_EQ(db.count("produtos"), products + 5000);
    for (const char* table : {"produtos_empresa", "produtos_estoque", "produtos_preco_venda"})
        EXPECT_EQ(db.count(table), shop().rows(table).size() + 5000) << table;

    int64_t lastSample = 0;
    for (const json::Value& row : shop().rows("produtos"))
        lastSample = std::max(lastSample, row.asObject()["id"].asInteger());
    const std::string last = std::to_string(lastSample);
    // every generated product is found by the sale's lookup: company, stock location and price table
    EXPECT_EQ(db.value("SELECT count(DISTINCT p.id) FROM produtos p "
                       "JOIN produtos_empresa pe ON pe.produto_id = p.id AND pe.empresa_id = 1 "
                       "JOIN produtos_estoque pe2 ON pe2.produto_empresa_id = pe.id "
                       "AND pe2.produto_armazenamento_id = 1 "
                       "JOIN produtos_preco_venda ppv ON ppv.produto_id = p.id AND ppv.tabela_id = 1 "
                       "JOIN produtos_unidades pu ON pu.id = p.unidade_id AND length(pu.un) >= 2 "
                       "WHERE p.id > " +
                       last + " AND ppv.valor > 0"),
              "5000");
    EXPECT_EQ(db.value("SELECT count(DISTINCT gtin) FROM produtos WHERE id > " + last), "5000");
    EXPECT_TRUE(validGtin13(db.value("SELECT gtin FROM produtos ORDER BY id DESC")));
}

}  // namespace
