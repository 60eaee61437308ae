// Merging downloaded rows into the local database, beside raw SQLite on the same rows.
//
// 100,000 product-like rows of 30 members (26 of them columns of the local table, in the order
// a download sends them), parsed from the downloaded text before each run, are merged with ChecaSQL +
// InserirLote into an empty table, and with ChecaSQL + AtualizarLote over a table that already holds them.
// The references are a raw prepared INSERT / UPDATE of the same values in one transaction. InserirJson, the
// single-row insert used when the counter saves a record, is measured on 10,000 rows against a raw prepared
// insert of the same rows, one transaction each.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <filesystem>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include "bench_support.h"
#include "platform/db/transaction.h"
#include "platform/paths/paths.h"
#include "raw_sqlite.h"
#include "startup/database/quv_conexao.h"
#include "startup/database/tabelas_terminal.h"

namespace {

namespace json = pdv::platform::json;
namespace db = pdv::platform::db;
using pdv::startup::banco;
using pdv::startup::TConexao;

// Rows of the batch merges; the single-row comparison uses only the first kSingleRows of the same
// rows.
constexpr int kRows = 100000;
constexpr int kSingleRows = 10000;

// Bool columns are text in the table but booleans in the downloaded JSON.
enum class Kind { Int, Money, Text, Bool, Date };

struct Column {
    const char* name;
    Kind kind;
};

// The local table's columns in download order; id and gradeamento_id are the pair the update's
// where clause and the index use.
const Column kColumns[] = {
    {"id", Kind::Int},
    {"gradeamento_id", Kind::Int},
    {"descricao", Kind::Text},
    {"referencia", Kind::Text},
    {"gtin", Kind::Text},
    {"ncm", Kind::Text},
    {"cest", Kind::Text},
    {"unidade", Kind::Text},
    {"marca_id", Kind::Int},
    {"grupo_id", Kind::Int},
    {"subgrupo_id", Kind::Int},
    {"preco_venda", Kind::Money},
    {"preco_custo", Kind::Money},
    {"preco_promocao", Kind::Money},
    {"estoque", Kind::Money},
    {"peso_liquido", Kind::Money},
    {"peso_bruto", Kind::Money},
    {"ativo", Kind::Bool},
    {"fracionado", Kind::Bool},
    {"balanca", Kind::Bool},
    {"localizacao", Kind::Text},
    {"observacao", Kind::Text},
    {"origem", Kind::Int},
    {"cst_icms", Kind::Text},
    {"datacriacao", Kind::Date},
    {"dataalteracao", Kind::Date},
};
constexpr std::size_t kColumnCount = std::size(kColumns);

using pdv::bench::bindCell;
using pdv::bench::Cell;
using pdv::bench::exec;

struct Data {
    // Each row has 30 members: these 26 columns plus four the table does not have.
    json::Array rows;                      // as built
    std::string text;                      // as downloaded: each run parses its own copy
    std::vector<std::vector<Cell>> plain;  // the same values for the raw reference
};

// Column 0 gets row + 1, so ids run from 1 to kRows; other Ints are 0 to 999, money 0.00 to
// 9999.99, and about one text in ten is null. A date takes its day from row % 10, e.g. row 23
// gives 2025-03-13 10:20:30.
Cell cellFor(Kind kind, int row, int col, std::mt19937_64& rng) {
    switch (kind) {
        case Kind::Int:
            return col == 0 ? int64_t{row + 1} : static_cast<int64_t>(rng() % 1000);
        case Kind::Money:
            return static_cast<double>(rng() % 1000000) / 100.0;
        case Kind::Text:
            if (rng() % 10 == 0) return nullptr;
            return "produto " + std::to_string(row) + " café/açúcar " + std::to_string(rng() % 100000);
        case Kind::Bool:
            return std::string(rng() % 2 ? "true" : "false");
        case Kind::Date:
            return std::string("2025-03-1") + std::to_string(row % 10) + " 10:20:30";
    }
    return nullptr;
}

const Data& data() {
    // Built once, with a fixed seed, so every benchmark merges the same rows and the raw side
    // binds the same values.
    static const Data d = [] {
        Data out;
        std::mt19937_64 rng(42);
        out.rows.reserve(kRows);
        out.plain.reserve(kRows);
        for (int r = 0; r < kRows; ++r) {
            json::Object& o = out.rows.addObject();
            std::vector<Cell> cells;
            cells.reserve(kColumnCount);
            for (std::size_t c = 0; c < kColumnCount; ++c) {
                Cell cell = cellFor(kColumns[c].kind, r, static_cast<int>(c), rng);
                // Bool strings become JSON booleans, other strings stay strings, and numbers and
                // null pass through json::Value; plain keeps the cell as drawn.
                std::visit(
                    [&](const auto& v) {
                        using T = std::decay_t<decltype(v)>;
                        if constexpr (std::is_same_v<T, std::string>) {
                            if (kColumns[c].kind == Kind::Bool) {
                                o.put(kColumns[c].name, v == "true");
                            } else {
                                o.put(kColumns[c].name, v);
                            }
                        } else {
                            o.put(kColumns[c].name, json::Value(v));
                        }
                    },
                    cell);
                // Moved only after the visit, which reads it first.
                cells.push_back(std::move(cell));
            }
            // Members the local table does not have.
            o.put("n_marca", "Marca " + std::to_string(r % 50));
            o.put("imagens", json::Array{json::Value("a.webp")});
            o.put("tabela_precos", json::Object{{"id", 1}});
            o.put("sincronizado", true);
            out.plain.push_back(std::move(cells));
        }
        // Serialized once; each merge run parses its own copy of this text with the clock stopped.
        out.text = out.rows.toJson();
        return out;
    }();
    return d;
}

// A folder of its own per process, set as both application and working folder, holding a produtos
// table built from kColumns: Int as integer, Money as numeric, Text, Bool and Date as text.
struct Environment {
    Environment() {
        dir = std::filesystem::temp_directory_path() / ("pdv-bench-" + std::to_string(::getpid()));
        // Cleared first, so a leftover folder of the same process id starts empty.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        pdv::platform::paths::setApplicationFolder(dir);
        pdv::platform::paths::setWorkingFolder(dir);
        pdv::startup::DataModuleCreate();
        std::string ddl = "create table produtos (";
        for (std::size_t c = 0; c < kColumnCount; ++c) {
            if (c) ddl += ", ";
            ddl += kColumns[c].name;
            switch (kColumns[c].kind) {
                case Kind::Int:
                    ddl += " integer";
                    break;
                case Kind::Money:
                    ddl += " numeric";
                    break;
                default:
                    ddl += " text";
                    break;
            }
        }
        // The index covers the pair the raw update matches on.
        ddl += "); create index ix_produtos_id on produtos(id, gradeamento_id);";
        TConexao c;
        c.ExecutaSQL(ddl, "bench");
    }
    // The data module is destroyed before its folder is removed.
    ~Environment() {
        pdv::startup::Tdm::destroy();
        std::filesystem::remove_all(dir);
    }
    std::filesystem::path dir;
};

Environment& env() {
    static Environment e;
    return e;
}

// Inserts the first count rows with one prepared statement, opening no transaction itself; every
// caller wraps it in BEGIN IMMEDIATE and COMMIT.
void rawInsert(std::size_t count) {
    std::string sql = "insert into produtos (";
    std::string marks;
    for (std::size_t c = 0; c < kColumnCount; ++c) {
        if (c) {
            sql += ',';
            marks += ',';
        }
        sql += kColumns[c].name;
        marks += '?';
    }
    sql += ") values (" + marks + ")";
    sqlite3* h = banco().handle();
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(h, sql.c_str(), -1, &st, nullptr);
    const auto& plain = data().plain;
    for (std::size_t r = 0; r < count; ++r) {
        for (std::size_t c = 0; c < kColumnCount; ++c)
            bindCell(st, static_cast<int>(c + 1), plain[r][c]);
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
}

void BM_RawInsert(benchmark::State& state) {
    env();
    for (auto _ : state) {
        state.PauseTiming();
        exec("delete from produtos");
        state.ResumeTiming();
        exec("BEGIN IMMEDIATE");
        rawInsert(kRows);
        exec("COMMIT");
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRows);
}

// Declared outside the loop, so assigning the next parse frees the previous copy while the clock
// is stopped.
void BM_MergeInsert(benchmark::State& state) {
    env();
    json::Array rows;  // the previous copy is freed while the clock is stopped
    for (auto _ : state) {
        state.PauseTiming();
        exec("delete from produtos");
        rows = json::parseArray(data().text);
        state.ResumeTiming();
        // ChecaSQL, the batch insert and the commit all run timed, in one transaction, as the raw
        // side's single BEGIN/COMMIT does.
        TConexao c;
        db::Transaction tx(banco());
        c.ChecaSQL("produtos", rows);
        c.InserirLote("produtos", rows);
        tx.commit();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRows);
}

void BM_RawUpdate(benchmark::State& state) {
    env();
    // Filled once before the loop and never timed; each iteration rewrites the same values into
    // the same rows.
    exec("delete from produtos");
    exec("BEGIN IMMEDIATE");
    rawInsert(kRows);
    exec("COMMIT");
    std::string sql = "update produtos set ";
    for (std::size_t c = 1; c < kColumnCount; ++c) {
        if (c > 1) sql += ',';
        sql += std::string(kColumns[c].name) + "=?";
    }
    // Parameters 1 to 25 set columns 1 to 25, 26 takes id and 27 takes gradeamento_id, which is
    // set to the value it already holds.
    sql += " where id = ? and gradeamento_id = ?";
    const auto& plain = data().plain;
    for (auto _ : state) {
        sqlite3* h = banco().handle();
        exec("BEGIN IMMEDIATE");
        sqlite3_stmt* st = nullptr;
        // Preparing is inside the timed loop, so the raw side pays its statement setup each run.
        sqlite3_prepare_v2(h, sql.c_str(), -1, &st, nullptr);
        for (std::size_t r = 0; r < plain.size(); ++r) {
            for (std::size_t c = 1; c < kColumnCount; ++c)
                bindCell(st, static_cast<int>(c), plain[r][c]);
            bindCell(st, static_cast<int>(kColumnCount), plain[r][0]);
            bindCell(st, static_cast<int>(kColumnCount + 1), plain[r][1]);
            sqlite3_step(st);
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        exec("COMMIT");
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRows);
}

void BM_MergeUpdate(benchmark::State& state) {
    env();
    exec("delete from produtos");
    exec("BEGIN IMMEDIATE");
    rawInsert(kRows);
    exec("COMMIT");
    json::Array rows;
    for (auto _ : state) {
        state.PauseTiming();
        // Each run parses a fresh copy; the table already holds every row, so the merge updates
        // rather than inserts.
        rows = json::parseArray(data().text);
        state.ResumeTiming();
        TConexao c;
        db::Transaction tx(banco());
        c.ChecaSQL("produtos", rows);
        c.AtualizarLote("produtos", rows, false);
        tx.commit();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRows);
}

void BM_RawInsertSingle(benchmark::State& state) {
    env();
    for (auto _ : state) {
        state.PauseTiming();
        exec("delete from produtos");
        state.ResumeTiming();
        exec("BEGIN IMMEDIATE");
        // The same rows InserirJson inserts, committed at once.
        rawInsert(kSingleRows);
        exec("COMMIT");
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kSingleRows);
}

void BM_InserirJson(benchmark::State& state) {
    env();
    json::Array rows;  // the previous copy is freed while the clock is stopped
    for (auto _ : state) {
        state.PauseTiming();
        exec("delete from produtos");
        // The whole text is parsed, but only the first kSingleRows rows are inserted, one call
        // each, within one transaction.
        rows = json::parseArray(data().text);
        state.ResumeTiming();
        TConexao c;
        db::Transaction tx(banco());
        for (int r = 0; r < kSingleRows; ++r)
            c.InserirJson("produtos", rows[static_cast<std::size_t>(r)].asObject(), false);
        tx.commit();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kSingleRows);
}

// Iterations(3) appends "/iterations:3" to each benchmark's name, which is why main looks the
// results up under those names.
BENCHMARK(BM_RawInsert)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_MergeInsert)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RawUpdate)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_MergeUpdate)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RawInsertSingle)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_InserirJson)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // Builds the rows before the benchmarks, so no timed region pays for generating them.
    data();
    pdv::bench::CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\nours / raw SQLite on the same rows (lower is better)\n");
    using pdv::bench::printRatio;
    printRatio(reporter, "merge insert ratio:", "BM_MergeInsert/iterations:3", "BM_RawInsert/iterations:3",
               "  (goal <= 1.5x)");
    printRatio(reporter, "merge update ratio:", "BM_MergeUpdate/iterations:3", "BM_RawUpdate/iterations:3",
               "  (goal <= 1.5x)");
    printRatio(reporter, "InserirJson ratio:", "BM_InserirJson/iterations:3",
               "BM_RawInsertSingle/iterations:3", "");
    return 0;
}
