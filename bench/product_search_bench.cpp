// The product search on a big catalogue: PesquisarProdutos the whole way (the session's checks,
// the statement with its LIKE patterns narrowed through the search's trigram index, the rows
// copied out) beside a reference measured in the same run: the same statement run through the
// raw C API with its filter on an FTS5 trigram table of the bench's own (a copy of the searched
// columns) instead of the LIKE conditions. Both must return the same rows in the same order.
// Before that, the search's index is built after the import as the data download thread builds it
// (goal: within 15 s at 1M products) while the main thread searches, a barcode among them (goal:
// each under 100 ms); both are printed with their CPU time, which a shared machine does not inflate.
//
//   product_search_bench [products] [repetitions]      (default 1,000,000 generated products, 15)
//
// The catalogue is the sample shop grown with generated products, imported as the first import
// does, with the indexes the terminal's structure check keeps (the search's own index among them).

#include <sqlite3.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "generated_catalogue.h"
#include "platform/db/database.h"
#include "platform/db/query.h"
#include "raw_sqlite.h"
#include "sale/item/product_search.h"
#include "startup/base/udm.h"
#include "startup/database/estrutura.h"
#include "startup/database/quv_conexao.h"
#include "startup/session/tobrik_pdv_sessao.h"
#include "support/backoffice/sample_back_office.h"
#include "support/shop/sample_shop.h"
#include "support/temp_home.h"

using Clock = std::chrono::steady_clock;
using namespace pdv::startup;
namespace db = pdv::platform::db;
namespace sale = pdv::sale;

namespace {

double ms(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// CPU time of the calling thread: on a shared machine, what the work itself costs.
double cpuDaThread() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

double mediana(std::vector<double> t) {
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

std::string texto(const std::string& sql) {
    db::Query q(banco());
    q.setSql(sql);
    q.open();
    return q.eof() ? std::string() : q.field(0).asString();
}

using Linhas = std::vector<std::string>;

// The reference: the search's statement without filters, its rows those of the bench's own
// trigram table for the pattern, prepared once and run through the raw C API.
class Referencia {
  public:
    Referencia(const std::string& coluna, const std::string& padrao) : padrao_(padrao) {
        // Rows read by rowid from the trigram table's ids, as a trigram query does.
        std::string sql = sale::MontarPesquisaProdutos({}, 1, 1, 1, false).sql;
        const std::size_t ordem = sql.find(" order by ");
        sql.insert(ordem, " and p.rowid in (select rowid from ref_busca where " + coluna + " like ?4)");
        const std::string de = " from produtos p ";
        sql.replace(sql.find(de), de.size(), " from produtos p not indexed ");
        if (sqlite3_prepare_v2(banco().handle(), sql.c_str(), -1, &st_, nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "reference: %s\n", sqlite3_errmsg(banco().handle()));
            std::exit(1);
        }
        sqlite3_bind_int64(st_, 1, 1);
        sqlite3_bind_int64(st_, 2, 1);
        sqlite3_bind_int64(st_, 3, 1);
    }
    ~Referencia() { sqlite3_finalize(st_); }

    Linhas executar() {
        sqlite3_bind_text(st_, 4, padrao_.data(), static_cast<int>(padrao_.size()), SQLITE_TRANSIENT);
        Linhas r;
        const int id = coluna("id");
        const int grade = coluna("gradeamento_id");
        while (sqlite3_step(st_) == SQLITE_ROW)
            r.push_back(std::to_string(sqlite3_column_int64(st_, id)) + "/" +
                        std::to_string(sqlite3_column_int64(st_, grade)));
        sqlite3_reset(st_);
        return r;
    }

  private:
    int coluna(const char* nome) const {
        for (int i = 0; i < sqlite3_column_count(st_); ++i)
            if (std::string(sqlite3_column_name(st_, i)) == nome) return i;
        return -1;
    }
    std::string padrao_;
    sqlite3_stmt* st_ = nullptr;
};

// The plan of the search's statement, once per pattern.
void plano(const char* nome, const sale::FiltrosPesquisaProduto& f) {
    const sale::ConsultaProduto c = sale::MontarPesquisaProdutos(f, 1, 1, 1, IndiceBuscaProdutosPronto());
    db::Query q(banco());
    q.setSql("explain query plan " + c.sql);
    for (std::size_t i = 0; i < c.valores.size(); ++i)
        q.bind(static_cast<int>(i + 1), c.valores[i]);
    std::printf("plan (%s):", nome);
    for (q.open(); !q.eof(); q.next())
        std::printf(" | %s", q.fieldByName("detail").asString().c_str());
    std::printf("\n");
}

Linhas nossas(const sale::FiltrosPesquisaProduto& f) {
    int64_t tabela = 1;
    Linhas r;
    for (const sale::LinhaPesquisaProduto& l : sale::PesquisarProdutos(f, tabela))
        r.push_back(std::to_string(l.id) + "/" + std::to_string(l.grade_id));
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    const int64_t produtos = argc > 1 ? std::atoll(argv[1]) : 1000000;
    const int repeticoes = argc > 2 ? std::atoi(argv[2]) : 15;
    if (produtos <= 0 || repeticoes <= 0) {
        std::fprintf(stderr, "uso: product_search_bench [produtos] [repeticoes]\n");
        return 2;
    }
    pdv::test::TempHome home;
    const auto inicio = pdv::bench::importGeneratedCatalogue(home, produtos);
    if (!inicio) return 1;
    const auto i0 = *inicio;
    const auto i1 = Clock::now();
    StructureChecker verificacao(StructureChecker::Origem::Dados,
                                 [](const std::string&, const std::string&) {}, {});
    if (!verificacao.VerificarIndicesProdutos()) return 1;
    const auto i2 = Clock::now();
    pdv::bench::exec("update quv_pdv set id = 7, layout = 'checkout'");
    // No ANALYZE: a terminal's database has no statistics.
    Sessao().UsuarioId = 1;

    // A generated product's barcode.
    const std::string gtin =
        texto("select gtin from produtos where gtin is not null order by rowid desc limit 1");

    struct Caso {
        const char* nome;
        sale::FiltrosPesquisaProduto filtros;
        std::string coluna;
        std::string texto;
    };
    std::vector<Caso> casos;
    casos.push_back({"common word", {}, "descricao", "CHOCOLATE"});
    casos.push_back({"rare word", {}, "descricao", "cacheados"});
    casos.push_back({"two words", {}, "descricao", "biscoito chocolate"});
    casos.push_back({"code (GTIN)", {}, "gtin", gtin});
    for (Caso& c : casos) {
        if (c.coluna == "gtin")
            c.filtros.gtin = c.texto;
        else
            c.filtros.descricao = c.texto;
    }

    // The index is built as the data download thread builds it after a first import (on a thread
    // of its own, with its own connection), here without its pauses; meanwhile the main thread
    // runs the searches as the operator would in the first seconds after the first login of a big
    // shop, one after the other, each as it comes back.
    std::atomic<bool> construido{false};
    double construcao = 0, construcaoCpu = 0, primeiraEtapa = 0;
    bool completo = false;
    std::thread construtor([&] {
        const auto t0 = Clock::now();
        const double c0 = cpuDaThread();
        AvancarIndiceBuscaProdutos(kLinhasPorEtapaBusca);
        primeiraEtapa = ms(t0, Clock::now());
        completo = ContinuarIndiceBuscaProdutos({}, {}) && IndiceBuscaProdutosPronto();
        construcao = ms(t0, Clock::now());
        construcaoCpu = cpuDaThread() - c0;
        db::closeThreadConnections();
        construido = true;
    });
    std::vector<std::vector<double>> durante(casos.size() + 1), duranteCpu(casos.size() + 1);
    while (!construido) {
        for (std::size_t i = 0; i <= casos.size() && !construido; ++i) {
            const auto t0 = Clock::now();
            const double c0 = cpuDaThread();
            nossas(i < casos.size() ? casos[i].filtros : sale::FiltrosPesquisaProduto{});
            durante[i].push_back(ms(t0, Clock::now()));
            duranteCpu[i].push_back(cpuDaThread() - c0);
        }
    }
    construtor.join();
    if (!completo) return 1;
    std::printf("catalogue: %s products imported in %.1f s; product indexes checked in %.1f s\n",
                texto("select count(*) from produtos").c_str(), ms(i0, i1) / 1000.0, ms(i1, i2) / 1000.0);
    std::printf(
        "search index built in %.1f s (first step: description index and one slice, %.1f s); the thread's "
        "CPU time %.1f s  (goal: within 15 s)%s\n",
        construcao / 1000.0, primeiraEtapa / 1000.0, construcaoCpu / 1000.0,
        construcao <= 15000      ? ""
        : construcaoCpu <= 15000 ? "  OVER (waiting for the CPU)"
                                 : "  OVER");
    {
        const std::size_t g = 3;  // the code (GTIN) case
        if (durante[g].empty()) {
            std::printf("barcode search while the index builds: no search ran\n");
        } else {
            std::vector<double> w = durante[g], c = duranteCpu[g];
            std::sort(w.begin(), w.end());
            std::sort(c.begin(), c.end());
            std::printf(
                "barcode search while the index builds: %zu runs, min/median/max %.1f / %.1f / %.1f ms; CPU "
                "time %.1f / %.1f / %.1f ms  (goal: under 100 ms)%s\n",
                w.size(), w.front(), w[w.size() / 2], w.back(), c.front(), c[c.size() / 2], c.back(),
                w.back() < 100   ? ""
                : c.back() < 100 ? "  OVER (waiting for the CPU)"
                                 : "  OVER");
        }
    }
    std::vector<double> antes;
    for (const auto& t : durante)
        antes.push_back(t.empty() ? 0 : mediana(t));

    const auto r0 = Clock::now();
    pdv::bench::exec(
        "create virtual table ref_busca using fts5(descricao, gtin, referencia, tokenize='trigram')");
    pdv::bench::exec(
        "insert into ref_busca(rowid, descricao, gtin, referencia) select rowid, descricao, gtin, referencia "
        "from produtos");
    std::printf("reference trigram table built in %.1f s\n", ms(r0, Clock::now()) / 1000.0);
    std::printf("\n%-14s %8s %12s %12s %8s   (goal: within 2x)   %s\n", "pattern", "rows", "search ms",
                "trigram ms", "ratio", "while the index builds, median ms");
    int falhas = 0;
    for (const Caso& c : casos) {
        Referencia referencia(c.coluna, sale::PadraoPesquisa(c.texto));
        plano(c.nome, c.filtros);
        const Linhas a = nossas(c.filtros);
        const Linhas b = referencia.executar();
        if (a != b) {
            std::fprintf(stderr, "%s: the search gave %zu rows, the reference %zu, not the same\n", c.nome,
                         a.size(), b.size());
            ++falhas;
        }
        std::vector<double> nossos, brutos;
        for (int i = 0; i < repeticoes; ++i) {
            // Alternated, so a noisy moment weighs on both sides.
            auto t0 = Clock::now();
            nossas(c.filtros);
            auto t1 = Clock::now();
            nossos.push_back(ms(t0, t1));
            t0 = Clock::now();
            referencia.executar();
            t1 = Clock::now();
            brutos.push_back(ms(t0, t1));
        }
        const double x = mediana(nossos);
        const double y = mediana(brutos);
        std::printf("%-14s %8zu %12.2f %12.2f %7.2fx%s   %10.1f\n", c.nome, a.size(), x, y, x / y,
                    x <= 2 * y ? "" : "  OVER", antes[static_cast<std::size_t>(&c - casos.data())]);
    }

    // What the window shows first: every box empty.
    {
        plano("no filter", {});
        std::vector<double> t;
        std::size_t n = 0;
        for (int i = 0; i < repeticoes; ++i) {
            const auto t0 = Clock::now();
            n = nossas({}).size();
            t.push_back(ms(t0, Clock::now()));
        }
        std::printf(
            "%-14s %8zu %12.2f   (every box empty, the first search of the window; while the index "
            "fills %.1f)\n",
            "no filter", n, mediana(t), antes.back());
    }
    if (falhas) return 1;
    releaseSession();
    Tdm::destroy();
    return 0;
}
