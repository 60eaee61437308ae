// Applying a data refresh, beside raw SQLite on the same rows.
//
// A refresh of 100,000 changed rows across five tables of the sample shop's structure (products,
// customers, product-company links, stock and sale prices), created locally as the terminal
// creates them (local key, local columns, indexes). The reply is parsed before each run; the run
// is the whole application of the pass: the check of the reply, the tables' presence, the key
// lookups and the batched writes, one transaction per table. The reference is a raw prepared
// INSERT of the same values into the same columns, all in one transaction. The same refresh
// applied again (every row now an update) is measured against a raw prepared UPDATE by key.
//
// Everything runs on one worker thread, as the data thread does: its connection is the one a
// synchronisation thread gets (WAL, synchronous=NORMAL), for ours and for the reference alike.

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "bench_support.h"
#include "platform/paths/paths.h"
#include "raw_sqlite.h"
#include "startup/base/udm.h"
#include "startup/database/estrutura.h"
#include "startup/database/quv_conexao.h"
#include "startup/sync/data_download.h"
#include "startup/sync/jsonObject.h"
#include "support/backoffice/sample_back_office.h"

namespace {

namespace json = pdv::platform::json;
using pdv::startup::banco;
using pdv::startup::DataDownloadPass;
using pdv::startup::TConexao;
using pdv::startup::TJsonSincronize;

struct Share {
    const char* table;
    int rows;
};
constexpr Share kShares[] = {
    {"produtos", 40000},
    {"pessoas", 15000},
    {"produtos_empresa", 15000},
    {"produtos_estoque", 15000},
    {"produtos_preco_venda", 15000},
};
constexpr int kRows = 100000;

using pdv::bench::bindCell;
using pdv::bench::Cell;
using pdv::bench::exec;

struct Table {
    std::string name;
    std::vector<std::string> columns;     // as the rows carry them
    std::vector<std::vector<Cell>> rows;  // the same values for the raw reference
};

struct Data {
    std::vector<Table> tables;
    std::string reply;  // the refresh as downloaded
};

json::Value jsonOf(const Cell& cell, const std::string& type) {
    return std::visit(
        [&](const auto& v) -> json::Value {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::nullptr_t>) {
                return json::Value();
            } else if constexpr (std::is_same_v<T, std::string>) {
                if (type == "boolean") return json::Value(v == "true");
                return json::Value(v);
            } else {
                return json::Value(v);
            }
        },
        cell);
}

Cell cellFor(const std::string& column, const std::string& type, int row, std::mt19937_64& rng) {
    if (column == "id") return int64_t{row + 1};
    if (column == "gradeamento_id") return int64_t{0};
    if (type == "integer") return static_cast<int64_t>(rng() % 1000);
    if (type == "numeric") return static_cast<double>(rng() % 1000000) / 100.0;
    if (type == "boolean") return std::string(rng() % 2 ? "true" : "false");
    if (type == "date") return "2025-03-1" + std::to_string(row % 10);
    if (type.starts_with("timestamp")) return "2025-03-1" + std::to_string(row % 10) + " 10:20:30";
    if (rng() % 10 == 0) return nullptr;
    return column + " " + std::to_string(row) + " café/açúcar " + std::to_string(rng() % 100000);
}

const Data& data() {
    static const Data d = [] {
        Data out;
        pdv::test::SampleShop shop(pdv::test::sampleDataDir());
        std::mt19937_64 rng(42);
        json::Object result;
        for (const Share& share : kShares) {
            const json::Array* definition = shop.columns(share.table);
            if (!definition) throw std::runtime_error(std::string("no definition for ") + share.table);
            Table t;
            t.name = share.table;
            std::vector<std::string> types;
            for (const json::Value& c : *definition) {
                t.columns.push_back(c.asObject()["column_name"].asString());
                types.push_back(c.asObject()["data_type"].asString());
            }
            if (t.name == "produtos") {
                t.columns.push_back("gradeamento_id");
                types.push_back("integer");
            }
            json::Array& rows = result.put(t.name, json::Array()).asArray();
            rows.reserve(static_cast<std::size_t>(share.rows));
            for (int r = 0; r < share.rows; ++r) {
                json::Object& o = rows.addObject();
                std::vector<Cell> cells;
                for (std::size_t c = 0; c < t.columns.size(); ++c) {
                    Cell cell = cellFor(t.columns[c], types[c], r, rng);
                    o.put(t.columns[c], jsonOf(cell, types[c]));
                    cells.push_back(std::move(cell));
                }
                // A member the local table does not have.
                o.put("n_descricao", "extra " + std::to_string(r % 50));
                t.rows.push_back(std::move(cells));
            }
            out.tables.push_back(std::move(t));
        }
        json::Object reply;
        reply.put("registro", kRows);
        reply.put("protocolo", "BENCH");
        reply.put("resultado", std::move(result));
        out.reply = reply.toJson();
        return out;
    }();
    return d;
}

struct Environment {
    Environment() {
        dir = std::filesystem::temp_directory_path() / ("pdv-refresh-bench-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        pdv::platform::paths::setApplicationFolder(dir);
        pdv::platform::paths::setWorkingFolder(dir);
        pdv::startup::Tdm::DataModuleCreate();
        pdv::test::SampleShop shop(pdv::test::sampleDataDir());
        TConexao c;
        for (const Share& share : kShares)
            c.CriarTabela(share.table, *shop.columns(share.table));
        // The product indexes the structure check adds on a terminal.
        pdv::startup::StructureChecker verificador(pdv::startup::StructureChecker::Origem::Dados,
                                                   [](const std::string&, const std::string&) {}, {});
        verificador.VerificarIndicesProdutos();
    }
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

// Runs work on one long-lived worker thread and waits for it.
class Worker {
  public:
    Worker() : thread_([this] { loop(); }) {}
    ~Worker() {
        run({});
        thread_.join();
    }
    void run(std::function<void()> work) {
        std::unique_lock lock(mutex_);
        const bool stop = !work;
        work_ = std::move(work);
        pending_ = true;
        cv_.notify_all();
        if (stop) return;
        cv_.wait(lock, [this] { return !pending_; });
    }

  private:
    void loop() {
        for (;;) {
            std::unique_lock lock(mutex_);
            cv_.wait(lock, [this] { return pending_; });
            if (!work_) {
                if (pdv::startup::Tdm::exists()) banco().closeThisThread();
                return;
            }
            work_();
            pending_ = false;
            cv_.notify_all();
        }
    }
    std::mutex mutex_;
    std::condition_variable cv_;
    std::function<void()> work_;
    bool pending_ = false;
    std::thread thread_;
};

Worker& worker() {
    static Worker w;
    return w;
}

void onWorker(std::function<void()> work) {
    worker().run(std::move(work));
}

void emptyTables() {
    for (const Share& share : kShares)
        exec(std::string("delete from ") + share.table);
}

void rawInsert() {
    sqlite3* h = banco().handle();
    for (const Table& t : data().tables) {
        std::string sql = "insert into \"" + t.name + "\" (";
        std::string marks;
        for (std::size_t c = 0; c < t.columns.size(); ++c) {
            if (c) {
                sql += ',';
                marks += ',';
            }
            sql += "\"" + t.columns[c] + "\"";
            marks += '?';
        }
        sql += ") values (" + marks + ")";
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(h, sql.c_str(), -1, &st, nullptr);
        for (const auto& row : t.rows) {
            for (std::size_t c = 0; c < row.size(); ++c)
                bindCell(st, static_cast<int>(c + 1), row[c]);
            sqlite3_step(st);
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
    }
}

void rawUpdate() {
    sqlite3* h = banco().handle();
    for (const Table& t : data().tables) {
        const bool grade = t.name == "produtos";
        std::string sql = "update \"" + t.name + "\" set ";
        std::vector<std::size_t> set;
        std::size_t id = 0, grid = 0;
        for (std::size_t c = 0; c < t.columns.size(); ++c) {
            if (t.columns[c] == "id") {
                id = c;
                continue;
            }
            if (t.columns[c] == "gradeamento_id") grid = c;
            if (!set.empty()) sql += ',';
            sql += "\"" + t.columns[c] + "\"=?";
            set.push_back(c);
        }
        sql += " where id = ?";
        if (grade) sql += " and gradeamento_id = ?";
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(h, sql.c_str(), -1, &st, nullptr);
        for (const auto& row : t.rows) {
            int i = 1;
            for (std::size_t c : set)
                bindCell(st, i++, row[c]);
            bindCell(st, i++, row[id]);
            if (grade) bindCell(st, i++, row[grid]);
            sqlite3_step(st);
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
    }
}

bool apply(TJsonSincronize& reply) {
    DataDownloadPass pass("bench", {}, [](std::chrono::milliseconds) {});
    return pass.Aplicar(reply);
}

void BM_RawInsert(benchmark::State& state) {
    env();
    for (auto _ : state) {
        state.PauseTiming();
        onWorker(emptyTables);
        state.ResumeTiming();
        onWorker([] {
            exec("BEGIN IMMEDIATE");
            rawInsert();
            exec("COMMIT");
        });
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRows);
}

void BM_ApplyRefresh(benchmark::State& state) {
    env();
    TJsonSincronize reply;
    for (auto _ : state) {
        state.PauseTiming();
        // Parsed on the thread that applies it, as the data thread does.
        onWorker([&] {
            emptyTables();
            reply.Carregar(data().reply);
        });
        state.ResumeTiming();
        bool ok = false;
        onWorker([&] { ok = apply(reply); });
        if (!ok) state.SkipWithError("the refresh was not applied");
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRows);
}

void BM_ParseAndApplyRefresh(benchmark::State& state) {
    env();
    TJsonSincronize reply;
    for (auto _ : state) {
        state.PauseTiming();
        onWorker([&] {
            emptyTables();
            reply.Reiniciar();
        });
        state.ResumeTiming();
        bool ok = false;
        onWorker([&] {
            reply.Carregar(data().reply);
            ok = apply(reply);
        });
        if (!ok) state.SkipWithError("the refresh was not applied");
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRows);
}

void fillTables() {
    emptyTables();
    exec("BEGIN IMMEDIATE");
    rawInsert();
    exec("COMMIT");
}

void BM_RawUpdate(benchmark::State& state) {
    env();
    onWorker(fillTables);
    for (auto _ : state) {
        onWorker([] {
            exec("BEGIN IMMEDIATE");
            rawUpdate();
            exec("COMMIT");
        });
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRows);
}

void BM_ApplyRefreshAgain(benchmark::State& state) {
    env();
    onWorker(fillTables);
    TJsonSincronize reply;
    for (auto _ : state) {
        state.PauseTiming();
        onWorker([&] { reply.Carregar(data().reply); });
        state.ResumeTiming();
        bool ok = false;
        onWorker([&] { ok = apply(reply); });
        if (!ok) state.SkipWithError("the refresh was not applied");
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRows);
}

// Each figure is the best of five runs: the machine may be busy with other work.
BENCHMARK(BM_RawInsert)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);
BENCHMARK(BM_ApplyRefresh)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);
BENCHMARK(BM_ParseAndApplyRefresh)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);
// Slow for both: two of the tables have no index on id (as on a terminal).
BENCHMARK(BM_RawUpdate)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ApplyRefreshAgain)->Unit(benchmark::kMillisecond)->Iterations(1);

// Keeps the best time of each benchmark's repetitions.
class BestReporter : public pdv::bench::CollectingReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
            const double t = run.GetAdjustedRealTime();
            auto it = times.find(run.benchmark_name());
            if (it == times.end() || t < it->second) times[run.benchmark_name()] = t;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    data();
    BestReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\nours / raw SQLite on the same rows (lower is better)\n");
    using pdv::bench::printRatio;
    const std::string raw = "BM_RawInsert/iterations:1/repeats:5";
    printRatio(reporter, "refresh apply ratio:", "BM_ApplyRefresh/iterations:1/repeats:5", raw,
               "  (goal <= 1.5x)");
    printRatio(reporter, "parse + apply ratio:", "BM_ParseAndApplyRefresh/iterations:1/repeats:5", raw, "");
    printRatio(reporter, "re-apply ratio:", "BM_ApplyRefreshAgain/iterations:1", "BM_RawUpdate/iterations:1",
               "");
    return 0;
}
