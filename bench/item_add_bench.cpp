// Adding an item by barcode to a draft, the whole way (AdicionarItemVenda: the sale read, the
// product lookup, prices, the stock check, values and taxes, the row written and committed on the
// main thread's connection, synchronous=FULL), beside a raw reference measured in the same run: a
// prepared barcode lookup and a prepared insert of one venda_itens row, committed the same way.
// Both are measured at a draft of 1 item and of 200 items; each added row is deleted again
// (untimed) so the draft keeps its size. The add does not total the sale (the sale window does
// that after it), so neither side totals. Every add of every run, of either side and draft size,
// takes a product of its own, so no side finds its product's pages in the page cache because it
// or the other side read them before. Both sides run on the main thread's one connection, with
// the page cache the program sets on it (printed), and each side's pages read from the file per add
// (those not found in that cache) are printed beside its time.
//
// The whole measure is made twice: with the terminal's folder on disk (the temporary folder) and
// in memory (/dev/shm), where a synced commit costs next to nothing and the program's own work
// shows. Each place gets its own folder, removed afterwards. Each figure is measured in several
// runs of [adds] adds, alternated with the reference; a run's figure is its median add. The
// ratio's min/median/max over the runs and the absolute difference per add are printed.
//
//   item_add_bench [products] [adds] [runs] [both|disk|memory]
//                  (default 1,000,000 generated products, 400 adds, 3 runs, both places)
//
// The catalogue is the sample shop grown with generated products, imported as the first import
// does (script.db through the data-only authorizer), with the product indexes the terminal's
// structure check keeps.

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "generated_catalogue.h"
#include "platform/db/query.h"
#include "raw_sqlite.h"
#include "sale/item/item_add.h"
#include "startup/base/udm.h"
#include "startup/database/estrutura.h"
#include "startup/database/quv_conexao.h"
#include "startup/session/tobrik_pdv_sessao.h"
#include "support/backoffice/sample_back_office.h"
#include "support/shop/sample_shop.h"
#include "support/temp_home.h"

using Clock = std::chrono::steady_clock;
constexpr int kMaiorRascunho = 200;  // items of the larger draft
using namespace pdv::startup;
namespace db = pdv::platform::db;

namespace {

double ms(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

struct Figures {
    double median = 0;
    double p99 = 0;
};

Figures figures(std::vector<double> t) {
    std::sort(t.begin(), t.end());
    Figures f;
    f.median = t[t.size() / 2];
    f.p99 = t[std::min(t.size() - 1, static_cast<std::size_t>(static_cast<double>(t.size()) * 0.99))];
    return f;
}

std::string texto(const std::string& sql) {
    db::Query q(banco());
    q.setSql(sql);
    q.open();
    return q.eof() ? std::string() : q.field(0).asString();
}

int64_t novaVenda() {
    db::Query q(banco());
    q.setSql(
        "insert into vendas (status, empresa_id, pdv_id, operador_id, cliente_id, tabela_id, "
        "armazenamento_id, "
        "serie_id, data_emissao) values ('rascunho', 1, 7, 1, 1, 1, 1, 3, datetime('now', 'localtime'))");
    q.execSql();
    return q.lastInsertRowId();
}

void apagarDepoisDe(int64_t venda, int64_t ultimo) {
    db::Query q(banco());
    q.setSql("delete from venda_itens where hibrido_venda_id = ? and hibrido_id > ?");
    q.bind(1, venda);
    q.bind(2, ultimo);
    q.execSql();
}

// Pages the main thread's connection read from the file since the last call.
int64_t paginasLidas() {
    int atual = 0, maximo = 0;
    sqlite3_db_status(banco().handle(), SQLITE_DBSTATUS_CACHE_MISS, &atual, &maximo, 1);
    return atual;
}

int64_t ultimoItem() {
    return std::stoll(texto("select coalesce(max(hibrido_id), 0) from venda_itens"));
}

// The raw reference: a prepared barcode lookup of the product and its price, then a prepared
// insert of one row, committed.
class Referencia {
  public:
    Referencia() {
        sqlite3* h = banco().handle();
        sqlite3_prepare_v2(h,
                           "select p.id, p.descricao, ppv.valor from produtos p"
                           " join produtos_preco_venda ppv on ppv.produto_id = p.id and ppv.tabela_id = 1"
                           " where p.gtin = ?",
                           -1, &busca_, nullptr);
        sqlite3_prepare_v2(
            h,
            "insert into venda_itens (hibrido_venda_id, status, produto_id, descricao, quantidade, "
            "valor, valor_unitario, valor_final, vl_produtos) values (?, 'rascunho', ?, ?, 1, ?, ?, ?, ?)",
            -1, &insere_, nullptr);
    }
    ~Referencia() {
        sqlite3_finalize(busca_);
        sqlite3_finalize(insere_);
    }
    bool adicionar(const std::string& gtin, int64_t venda) {
        sqlite3_bind_text(busca_, 1, gtin.data(), static_cast<int>(gtin.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(busca_) != SQLITE_ROW) {
            sqlite3_reset(busca_);
            return false;
        }
        const int64_t id = sqlite3_column_int64(busca_, 0);
        const std::string descricao = reinterpret_cast<const char*>(sqlite3_column_text(busca_, 1));
        const double valor = sqlite3_column_double(busca_, 2);
        sqlite3_reset(busca_);
        pdv::bench::exec("begin immediate");
        sqlite3_bind_int64(insere_, 1, venda);
        sqlite3_bind_int64(insere_, 2, id);
        sqlite3_bind_text(insere_, 3, descricao.data(), static_cast<int>(descricao.size()), SQLITE_TRANSIENT);
        for (int i = 4; i <= 7; ++i)
            sqlite3_bind_double(insere_, i, valor);
        const bool ok = sqlite3_step(insere_) == SQLITE_DONE;
        sqlite3_reset(insere_);
        pdv::bench::exec("commit");
        return ok;
    }

  private:
    sqlite3_stmt* busca_ = nullptr;
    sqlite3_stmt* insere_ = nullptr;
};

double mediana(std::vector<double> t) {
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

// Catalogue, draft sizes and runs in the terminal folder under the temporary folder tmp.
bool medir(const char* lugar, const std::filesystem::path& tmp, int64_t produtos, int adicoes, int rodadas) {
    setenv("TMPDIR", tmp.c_str(), 1);
    pdv::test::TempHome home;
    const auto inicio = pdv::bench::importGeneratedCatalogue(home, produtos);
    if (!inicio) return false;
    const auto i0 = *inicio;
    StructureChecker verificacao(StructureChecker::Origem::Dados,
                                 [](const std::string&, const std::string&) {}, {});
    if (!verificacao.VerificarIndicesProdutos()) return false;
    pdv::bench::exec("update quv_pdv set id = 7, layout = 'checkout'");
    pdv::bench::exec("analyze");
    std::printf("%s: %s products imported in %.1f s (%s)\n", lugar,
                texto("select count(*) from produtos").c_str(), ms(i0, Clock::now()) / 1000.0,
                home.dir().c_str());
    TSessao& sessao = Sessao();
    sessao.UsuarioId = 1;

    // Barcodes of generated products with stock enough, in a random order: one for each add of
    // each side, run and draft size, and the larger draft's.
    const std::size_t precisos = static_cast<std::size_t>(2 * 2 * rodadas * adicoes + kMaiorRascunho);
    std::vector<std::string> gtins;
    {
        db::Query q(banco());
        q.setSql(
            "select p.gtin from produtos p join produtos_empresa pe on pe.produto_id = p.id and "
            "pe.empresa_id = 1"
            " join produtos_estoque e on e.produto_empresa_id = pe.id and e.produto_armazenamento_id = 1"
            " where p.id > (select max(id) - ? from produtos) and e.saldo_gerencial >= 50 and p.gtin is not "
            "null"
            " and p.tipo_produto = 'P' and coalesce(p.gradeamento_id, 0) = 0"
            " and coalesce(p.requisitar_referencia, 'false') <> 'true'"
            " order by random() limit ?");
        q.bind(1, produtos);
        q.bind(2, static_cast<int64_t>(precisos));
        for (q.open(); !q.eof(); q.next())
            gtins.push_back(q.field(0).asString());
    }
    // The timed adds take the first ones, the larger draft is filled from the last ones.
    if (gtins.size() < precisos) {
        std::fprintf(stderr, "not enough stocked products: %zu of %zu\n", gtins.size(), precisos);
        return false;
    }
    {
        // A negative cache_size is in KiB, a positive one in pages.
        const int64_t tamanho = std::stoll(texto("pragma cache_size"));
        const int64_t kib = tamanho < 0 ? -tamanho : tamanho * std::stoll(texto("pragma page_size")) / 1024;
        std::printf("page cache of the main thread's connection, used by both sides: %lld KiB\n",
                    static_cast<long long>(kib));
    }

    std::printf("lookup plan:\n");
    {
        const pdv::sale::ConsultaProduto c = pdv::sale::ConsultarProdutoTabela(gtins[0], "1", "1", "");
        db::Query q(banco());
        q.setSql("explain query plan " + c.sql);
        for (std::size_t i = 0; i < c.valores.size(); ++i)
            q.bind(static_cast<int>(i + 1), c.valores[i]);
        for (q.open(); !q.eof(); q.next())
            std::printf("  %s\n", q.fieldByName("detail").asString().c_str());
    }

    int falhas = 0;
    {
        Referencia referencia;
        std::size_t proximo = 0;  // the next product of the timed adds
        for (const int tamanho : {1, kMaiorRascunho}) {
            const int64_t venda = novaVenda();
            for (int i = 0; i < tamanho; ++i)
                if (!pdv::sale::AdicionarItemVenda(gtins[gtins.size() - 1 - static_cast<std::size_t>(i)],
                                                   venda, false, 1, 0, -1))
                    ++falhas;
            std::vector<double> razoes, nossosRodada, brutosRodada, p99s;
            int64_t paginasNossas = 0, paginasBrutas = 0;  // read from the file, not found in the cache
            for (int rodada = 0; rodada < rodadas; ++rodada) {
                std::vector<double> nossos, brutos;
                for (int i = 0; i < adicoes; ++i) {
                    const std::string& gtinNosso = gtins[proximo++];
                    const std::string& gtinBruto = gtins[proximo++];
                    const int64_t ultimo = ultimoItem();
                    // Alternated, so a noisy moment weighs on both sides.
                    paginasLidas();
                    auto t0 = Clock::now();
                    if (!pdv::sale::AdicionarItemVenda(gtinNosso, venda, false, 1, 0, -1)) ++falhas;
                    auto t1 = Clock::now();
                    paginasNossas += paginasLidas();
                    nossos.push_back(ms(t0, t1));
                    apagarDepoisDe(venda, ultimo);
                    paginasLidas();
                    t0 = Clock::now();
                    if (!referencia.adicionar(gtinBruto, venda)) ++falhas;
                    t1 = Clock::now();
                    paginasBrutas += paginasLidas();
                    brutos.push_back(ms(t0, t1));
                    apagarDepoisDe(venda, ultimo);
                }
                const Figures a = figures(nossos);
                const Figures b = figures(brutos);
                nossosRodada.push_back(a.median);
                brutosRodada.push_back(b.median);
                razoes.push_back(a.median / b.median);
                p99s.push_back(a.p99 / b.p99);
            }
            std::sort(razoes.begin(), razoes.end());
            std::sort(p99s.begin(), p99s.end());
            const double nosso = mediana(nossosRodada);
            const double bruto = mediana(brutosRodada);
            const double adds = static_cast<double>(rodadas) * adicoes;
            std::printf(
                "%s, draft of %d item(s): %d runs of %d adds; per add ours %.3f ms, raw %.3f ms; pages read "
                "from "
                "the file per add (not in the page cache): ours %.1f, raw %.1f\n",
                lugar, tamanho, rodadas, adicoes, nosso, bruto, static_cast<double>(paginasNossas) / adds,
                static_cast<double>(paginasBrutas) / adds);
            std::printf(
                "item add %s %3d %.2fx  (min %.2fx median %.2fx max %.2fx; difference %+.3f ms per add;"
                " p99 ratio median %.2fx) goal: within 4x\n",
                lugar, tamanho, mediana(razoes), razoes.front(), mediana(razoes), razoes.back(),
                nosso - bruto, mediana(p99s));
        }
    }
    releaseSession();
    Tdm::destroy();
    if (falhas) {
        std::fprintf(stderr, "%d adds failed\n", falhas);
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const int64_t produtos = argc > 1 ? std::atoll(argv[1]) : 1000000;
    const int adicoes = argc > 2 ? std::atoi(argv[2]) : 400;
    const int rodadas = argc > 3 ? std::atoi(argv[3]) : 3;
    const std::string onde = argc > 4 ? argv[4] : "both";
    if (produtos <= 0 || adicoes <= 0 || rodadas <= 0 ||
        (onde != "both" && onde != "disk" && onde != "memory")) {
        std::fprintf(stderr, "uso: item_add_bench [produtos] [adicoes] [rodadas] [both|disk|memory]\n");
        return 2;
    }
    const std::filesystem::path disco = std::filesystem::temp_directory_path();
    if (onde != "memory" && !medir("disk", disco, produtos, adicoes, rodadas)) return 1;
    if (onde != "disk" && !medir("memory", "/dev/shm", produtos, adicoes, rodadas)) return 1;
    setenv("TMPDIR", disco.c_str(), 1);
    return 0;
}
