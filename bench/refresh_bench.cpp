// A data refresh the whole way from the reply on disk, beside raw SQLite on the same rows.
//
//   refresh_bench [rows] [runs] [--no-reapply]   (default 100,000 rows, 3 runs)
//
// The refresh changes rows of five tables of the sample shop's structure (products, customers,
// product-company links, stock and sale prices), created locally as the terminal creates them
// (local key, local columns, indexes). Its reply is written to a file as the download leaves it
// (decoded), row by row, so the reply never sits in this program's memory either. Ours is the
// path a pass takes from that file: the parse that checks the whole reply and sets its rows
// aside, the tables' presence, the rows read back, the key lookups and the batched writes,
// one transaction per table. It runs in a child process, so its peak memory (the most resident
// memory the process ever had, libraries included) is its own. The reference is a raw prepared
// INSERT of the same values into the same columns, all in one transaction, on a connection like
// the data thread's (WAL, synchronous=NORMAL); its rows are made in slices between the timed
// inserts, so its memory does not grow with the rows either. Up to 100,000 rows the same refresh
// applied again (every row now an update) is measured against a raw prepared UPDATE by key, unless
// --no-reapply leaves it out (it is slow for both sides: two tables have no index on id).
//
// Both are measured without and then with the product search's index on produtos (its table and
// the three triggers that keep it in step, complete as after its build): with it, every product
// row written also goes through the triggers, on both sides. Each run prints its own figures; the
// summary gives the min/median/max of the runs and the median of the runs' ratios. Both sides
// run with the allocator settings of the program's main (keepFreedMemory).
//
// Left out of both: the download itself (network, gzip decoding into the file), the structure
// check's downloads, the pauses the pass makes between steps (500 ms after the download) and
// the confirmation.

#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "platform/json/json.h"
#include "platform/paths/paths.h"
#include "raw_sqlite.h"
#include "startup/base/memory.h"
#include "startup/database/estrutura.h"
#include "startup/database/quv_conexao.h"
#include "startup/database/tabelas_terminal.h"
#include "startup/sync/data_download.h"
#include "startup/sync/jsonObject.h"
#include "support/backoffice/sample_back_office.h"

namespace {

namespace fs = std::filesystem;
namespace json = pdv::platform::json;
using Clock = std::chrono::steady_clock;
using pdv::bench::bindCell;
using pdv::bench::Cell;
using pdv::bench::exec;
using pdv::startup::banco;

struct Share {
    const char* table;
    double part;  // of the rows
};
constexpr Share kShares[] = {
    {"produtos", 0.40},
    {"pessoas", 0.15},
    {"produtos_empresa", 0.15},
    {"produtos_estoque", 0.15},
    {"produtos_preco_venda", 0.15},
};
constexpr int kSlice = 10000;  // reference rows made at a time

double seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

// One table's columns as the rows carry them, and the rows, made again the same way each time.
struct Table {
    std::string name;
    std::vector<std::string> columns;
    std::vector<std::string> types;
    int rows = 0;
};

class Rows {
  public:
    Rows(const Table& t, std::size_t seed) : t_(t), rng_(seed) {}
    bool next(std::vector<Cell>& cells) {
        if (row_ == t_.rows) return false;
        cells.clear();
        for (std::size_t c = 0; c < t_.columns.size(); ++c)
            cells.push_back(cellFor(t_.columns[c], t_.types[c]));
        ++row_;
        return true;
    }
    int row() const { return row_; }

  private:
    Cell cellFor(const std::string& column, const std::string& type) {
        if (column == "id") return int64_t{row_ + 1};
        if (column == "gradeamento_id") return int64_t{0};
        if (type == "integer") return static_cast<int64_t>(rng_() % 1000);
        if (type == "numeric") return static_cast<double>(rng_() % 1000000) / 100.0;
        if (type == "boolean") return std::string(rng_() % 2 ? "true" : "false");
        if (type == "date") return "2025-03-1" + std::to_string(row_ % 10);
        if (type.starts_with("timestamp")) return "2025-03-1" + std::to_string(row_ % 10) + " 10:20:30";
        if (rng_() % 10 == 0) return nullptr;
        return column + " " + std::to_string(row_) + " café/açúcar " + std::to_string(rng_() % 100000);
    }

    const Table& t_;
    std::mt19937_64 rng_;
    int row_ = 0;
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

std::vector<Table> tables(int rows) {
    pdv::test::SampleShop shop(pdv::test::sampleDataDir());
    std::vector<Table> out;
    int left = rows;
    for (const Share& share : kShares) {
        const json::Array* definition = shop.columns(share.table);
        if (!definition) throw std::runtime_error(std::string("no definition for ") + share.table);
        Table t;
        t.name = share.table;
        for (const json::Value& c : *definition) {
            t.columns.push_back(c.asObject()["column_name"].asString());
            t.types.push_back(c.asObject()["data_type"].asString());
        }
        if (t.name == "produtos") {
            t.columns.push_back("gradeamento_id");
            t.types.push_back("integer");
        }
        t.rows = &share == &kShares[std::size(kShares) - 1] ? left : static_cast<int>(rows * share.part);
        left -= t.rows;
        out.push_back(std::move(t));
    }
    return out;
}

// The reply as the download leaves it on disk, written row by row.
void writeReply(const std::vector<Table>& ts, int rows, const fs::path& file) {
    std::ofstream out(file, std::ios::binary);
    out << R"({"registro":)" << rows << R"(,"protocolo":"BENCH","resultado":{)";
    std::vector<Cell> cells;
    std::string text;
    for (std::size_t i = 0; i < ts.size(); ++i) {
        const Table& t = ts[i];
        out << (i ? "," : "") << '"' << t.name << "\":[";
        Rows gen(t, i + 1);
        while (gen.next(cells)) {
            json::Object o;
            for (std::size_t c = 0; c < cells.size(); ++c)
                o.put(t.columns[c], jsonOf(cells[c], t.types[c]));
            // A member the local table does not have.
            o.put("n_descricao", "extra " + std::to_string(gen.row() % 50));
            text.clear();
            if (gen.row() > 1) text += ',';
            o.write(text);
            out << text;
        }
        out << ']';
    }
    out << "}}";
}

// Runs work on a thread of its own with its own connection (synchronous=NORMAL, as the data
// thread's), closed at the end.
void onThread(const std::function<void()>& work) {
    std::thread([&] {
        work();
        banco().closeThisThread();
    }).join();
}

void emptyTables(const std::vector<Table>& ts) {
    onThread([&] {
        for (const Table& t : ts)
            exec("delete from \"" + t.name + "\"");
    });
}

// Raw prepared statements over the same rows, made a slice at a time outside the timed part;
// returns the seconds spent in SQLite.
double rawWrite(const std::vector<Table>& ts, bool update) {
    double spent = 0;
    onThread([&] {
        sqlite3* h = banco().handle();
        auto t0 = Clock::now();
        exec("BEGIN IMMEDIATE");
        spent += seconds(t0, Clock::now());
        std::vector<std::vector<Cell>> slice(kSlice);
        for (std::size_t i = 0; i < ts.size(); ++i) {
            const Table& t = ts[i];
            std::vector<std::size_t> order;  // columns bound, in statement order
            std::string sql;
            if (!update) {
                std::string marks;
                for (std::size_t c = 0; c < t.columns.size(); ++c) {
                    sql += (c ? ",\"" : "\"") + t.columns[c] + "\"";
                    marks += c ? ",?" : "?";
                    order.push_back(c);
                }
                sql = "insert into \"" + t.name + "\" (" + sql + ") values (" + marks + ")";
            } else {
                std::size_t id = 0, grade = 0;
                for (std::size_t c = 0; c < t.columns.size(); ++c) {
                    if (t.columns[c] == "id") {
                        id = c;
                        continue;
                    }
                    if (t.columns[c] == "gradeamento_id") grade = c;
                    sql += (order.empty() ? "\"" : ",\"") + t.columns[c] + "\"=?";
                    order.push_back(c);
                }
                sql = "update \"" + t.name + "\" set " + sql + " where id = ?";
                order.push_back(id);
                if (t.name == "produtos") {
                    sql += " and gradeamento_id = ?";
                    order.push_back(grade);
                }
            }
            t0 = Clock::now();
            sqlite3_stmt* st = nullptr;
            sqlite3_prepare_v2(h, sql.c_str(), -1, &st, nullptr);
            spent += seconds(t0, Clock::now());
            Rows gen(t, i + 1);
            for (;;) {
                std::size_t n = 0;
                while (n < slice.size() && gen.next(slice[n]))
                    ++n;
                if (n == 0) break;
                t0 = Clock::now();
                for (std::size_t r = 0; r < n; ++r) {
                    int k = 1;
                    for (std::size_t c : order)
                        bindCell(st, k++, slice[r][c]);
                    sqlite3_step(st);
                    sqlite3_reset(st);
                }
                spent += seconds(t0, Clock::now());
            }
            sqlite3_finalize(st);
        }
        t0 = Clock::now();
        exec("COMMIT");
        spent += seconds(t0, Clock::now());
    });
    return spent;
}

void fillTables(const std::vector<Table>& ts) {
    emptyTables(ts);
    rawWrite(ts, false);
}

// The child: the pass's path from the reply on disk. Prints the seconds it took and the peak
// memory (KiB) the process had before it started.
int applyChild(const fs::path& home, const fs::path& reply) {
    pdv::platform::paths::setApplicationFolder(home);
    pdv::platform::paths::setWorkingFolder(home);
    pdv::startup::DataModuleCreate();
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    bool ok = false;
    double spent = 0, loaded = 0;
    onThread([&] {
        const auto t0 = Clock::now();
        pdv::startup::TJsonSincronize dados;
        dados.Carregar(reply);
        loaded = seconds(t0, Clock::now());
        pdv::startup::DataDownloadPass pass("bench", {}, [](std::chrono::milliseconds) {});
        ok = pass.Aplicar(dados);
        spent = seconds(t0, Clock::now());
    });
    std::printf("%.6f %ld %.6f\n", spent, before.ru_maxrss, loaded);
    pdv::startup::Tdm::destroy();
    return ok ? 0 : 1;
}

struct ChildRun {
    bool ok = false;
    double seconds = 0;
    long peakKb = 0;    // the child's peak resident memory
    long beforeKb = 0;  // its peak before the refresh started
    double loaded = 0;  // seconds of them spent in the parse and check (Carregar)
};

ChildRun runChild(const fs::path& home, const fs::path& reply) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeFds[1], STDOUT_FILENO);
        close(pipeFds[0]);
        close(pipeFds[1]);
        execl("/proc/self/exe", "refresh_bench", "--apply", home.c_str(), reply.c_str(), nullptr);
        _exit(127);
    }
    close(pipeFds[1]);
    std::string text;
    char buf[256];
    for (ssize_t n; (n = read(pipeFds[0], buf, sizeof buf)) > 0;)
        text.append(buf, static_cast<std::size_t>(n));
    close(pipeFds[0]);
    int status = 0;
    rusage use{};
    wait4(pid, &status, 0, &use);
    ChildRun r;
    r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    r.peakKb = use.ru_maxrss;
    if (std::sscanf(text.c_str(), "%lf %ld %lf", &r.seconds, &r.beforeKb, &r.loaded) != 3) r.ok = false;
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    // As the program's main does; the raw side runs with the same allocator settings.
    pdv::startup::keepFreedMemory();
    if (argc == 4 && std::string(argv[1]) == "--apply") return applyChild(argv[2], argv[3]);

    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each run's line as it ends, also into a file
    const int rows = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const bool reapply = !(argc > 3 && std::string(argv[3]) == "--no-reapply");
    const fs::path folder = fs::temp_directory_path() / ("pdv-refresh-bench-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path reply = folder / "reply.json";

    pdv::platform::paths::setApplicationFolder(folder);
    pdv::platform::paths::setWorkingFolder(folder);
    pdv::startup::DataModuleCreate();
    const std::vector<Table> ts = tables(rows);
    {
        pdv::test::SampleShop shop(pdv::test::sampleDataDir());
        pdv::startup::TConexao c;
        for (const Table& t : ts)
            c.CriarTabela(t.name, *shop.columns(t.name));
        // The product indexes the structure check adds on a terminal.
        pdv::startup::StructureChecker checker(pdv::startup::StructureChecker::Origem::Dados,
                                               [](const std::string&, const std::string&) {}, {});
        checker.VerificarIndicesProdutos();
    }
    banco().closeThisThread();
    writeReply(ts, rows, reply);
    std::printf("refresh of %d rows in %zu tables, reply %.1f MB on disk, %d runs\n", rows, ts.size(),
                static_cast<double>(fs::file_size(reply)) / 1e6, runs);

    struct Variant {
        const char* label;
        bool searchIndex;
        std::vector<double> raw, ours, ratio;
    };
    Variant variants[] = {{"refresh without search triggers", false, {}, {}, {}},
                          {"refresh with search triggers", true, {}, {}, {}}};
    ChildRun worst;
    double rawAgain = 0, oursAgain = 0;
    const bool again = reapply && rows <= 100000;
    for (Variant& v : variants) {
        emptyTables(ts);  // the index is complete at once over an empty produtos
        onThread([&] {
            if (v.searchIndex)
                pdv::startup::CriarIndiceBuscaProdutos();
            else
                pdv::startup::RemoverIndiceBuscaProdutos();
        });
        std::printf("%s:\n", v.label);
        for (int i = 0; i < runs; ++i) {
            emptyTables(ts);
            const double raw = rawWrite(ts, false);
            emptyTables(ts);
            const ChildRun r = runChild(folder, reply);
            if (!r.ok) {
                std::fprintf(stderr, "the refresh was not applied\n");
                return 1;
            }
            v.raw.push_back(raw);
            v.ours.push_back(r.seconds);
            v.ratio.push_back(r.seconds / raw);
            if (r.peakKb > worst.peakKb) worst = r;
            std::printf(
                "  run %d: raw inserts %.0f ms, ours %.0f ms (parse and check %.0f ms, apply %.0f ms), "
                "%.2fx, "
                "peak %.1f MB\n",
                i + 1, raw * 1e3, r.seconds * 1e3, r.loaded * 1e3, (r.seconds - r.loaded) * 1e3,
                r.seconds / raw, r.peakKb / 1024.0);
        }
    }
    if (again) {
        emptyTables(ts);
        onThread([] { pdv::startup::RemoverIndiceBuscaProdutos(); });
        // Slow for both: two of the tables have no index on id (as on a terminal).
        fillTables(ts);
        rawAgain = rawWrite(ts, true);
        const ChildRun r = runChild(folder, reply);
        if (!r.ok) {
            std::fprintf(stderr, "the refresh was not applied again\n");
            return 1;
        }
        oursAgain = r.seconds;
    }
    pdv::startup::Tdm::destroy();
    fs::remove_all(folder);

    auto spread = [](std::vector<double> v, double scale, const char* format) {
        std::sort(v.begin(), v.end());
        char text[96];
        const std::string f = std::string(format) + "/" + format + "/" + format;
        std::snprintf(text, sizeof text, f.c_str(), v.front() * scale, v[v.size() / 2] * scale,
                      v.back() * scale);
        return std::make_pair(v[v.size() / 2], std::string(text));
    };
    std::printf("\nours / raw SQLite on the same rows (lower is better), %d runs (min/median/max)\n", runs);
    for (const Variant& v : variants) {
        const auto [ratio, ratios] = spread(v.ratio, 1, "%.2f");
        std::printf(
            "%-32s %.2fx  (per run %s; ours %s ms: parse and check, rows read back, apply; raw inserts %s ms)"
            "  (goal <= 1.5x)\n",
            v.label, ratio, ratios.c_str(), spread(v.ours, 1e3, "%.0f").second.c_str(),
            spread(v.raw, 1e3, "%.0f").second.c_str());
    }
    if (again) {
        std::printf(
            "re-apply ratio, one run, without search triggers: %.2fx  (ours %.0f ms, raw updates %.0f ms)\n",
            oursAgain / rawAgain, oursAgain * 1e3, rawAgain * 1e3);
    } else if (reapply) {
        std::printf(
            "re-apply: left out above 100,000 rows (both sides update two tables without an index on "
            "id row by row)\n");
    } else {
        std::printf("re-apply: left out (--no-reapply)\n");
    }
    std::printf(
        "peak memory of the refresh process: %.1f MB, %.1f MB of it before the refresh started"
        "  (goal < 200 MB at 1,000,000 rows)\n",
        worst.peakKb / 1024.0, worst.beforeKb / 1024.0);
    std::printf(
        "left out: the download (network, gzip decoding into the file), the structure check's "
        "downloads, the pauses between steps (500 ms after the download) and the confirmation\n");
    return 0;
}
