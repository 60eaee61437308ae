// Finishing a sale, the whole way (ConcluirVenda, timed from the data the closing wizard hands it:
// the closing checks, the header and items rewritten, the totals, the finance rows of three payment
// lines, the queue document built and queued, the draft removed, all in one transaction of the main
// thread's connection, synchronous=FULL), with no fiscal copy and nothing printed, of drafts of 1,
// 10 and 100 items, beside a raw reference measured in the same run: the same rows (the sale's
// header, its items, the finance rows and the three settlement lines as the finish queued them) and
// the same queue entry inserted by statements prepared once, in one transaction on the same
// connection.
//
// The terminal's folder is in memory (/dev/shm, its own folder, removed afterwards), where a
// synced commit costs next to nothing and the program's own work shows. Each size is measured in
// several runs of [sales] finishes, alternated with the reference; a run's figure is its median
// finish. The ratio's min/median/max over the runs is printed, and how much each side grows per
// item from the smallest to the largest draft.
//
//   sale_finish_bench [sales] [runs]        (default 20 sales per run, 5 runs)
//
// The drafts are filled with the sample shop's products through AdicionarItemVenda (untimed).

#include <sqlite3.h>

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/db/query.h"
#include "platform/json/json.h"
#include "raw_sqlite.h"
#include "sale/closing/conclusao_de_teste.h"
#include "sale/closing/conclusao_venda.h"
#include "sale/item/item_add.h"
#include "startup/base/memory.h"
#include "startup/database/quv_conexao.h"
#include "startup/database/tabelas_terminal.h"
#include "startup/loja_local.h"
#include "startup/session/tobrik_pdv_sessao.h"
#include "startup/session/untCasasDecimais.h"
#include "support/backoffice/sample_back_office.h"
#include "support/shop/sample_shop.h"
#include "support/temp_home.h"

using Clock = std::chrono::steady_clock;
namespace db = pdv::platform::db;
namespace json = pdv::platform::json;
namespace sale = pdv::sale;
namespace startup = pdv::startup;
namespace loja = pdv::test::loja;

namespace {

constexpr const char* kToken = "ABCDEF0123456789ABCDEF0123456789";
constexpr double kDevido = 40;

double ms(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

double mediana(std::vector<double> t) {
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

std::string texto(const std::string& sql, std::initializer_list<db::Param> valores = {}) {
    db::Query q(startup::banco());
    q.setSql(sql);
    int i = 1;
    for (const db::Param& v : valores)
        q.bind(i++, v);
    q.open();
    return q.eof() ? std::string() : q.field(0).asString();
}

// A DAV draft of customer 2 with itens items of the sample shop's products, in turn.
int64_t rascunho(const std::vector<std::string>& produtos, int itens) {
    static int64_t documento = 5000;
    db::Query q(startup::banco());
    q.setSql(
        "insert into vendas (status, empresa_id, pdv_id, operador_id, cliente_id, tabela_id, "
        "armazenamento_id, "
        "serie_id, entrada_saida, data_emissao) values ('rascunho', 1, 7, 1, 2, 1, 1, 3, 'S', "
        "datetime('now', 'localtime'))");
    q.execSql();
    const int64_t venda = q.lastInsertRowId();
    ++documento;
    db::Query d(startup::banco());
    d.setSql("update vendas set id = ?1, documento = ?1 where hibrido_id = ?2");
    d.bind(1, documento);
    d.bind(2, venda);
    d.execSql();
    for (int i = 0; i < itens; ++i)
        if (!sale::AdicionarItemVenda(produtos[static_cast<std::size_t>(i) % produtos.size()], venda, false,
                                      1, 0, -1))
            return 0;
    return venda;
}

// What the closing wizard hands to the finish for the draft (made untimed: the wizard has it before
// the finish starts): paid in cash, by card and by PIX, nothing on credit.
struct Fechamento {
    sale::ConclusaoVenda dados;
    sale::TPagamento pagamento;
};

Fechamento fechamento(int64_t venda) {
    const std::string total =
        texto("select sum(vl_produtos) from venda_itens where hibrido_venda_id = ?", {venda});
    const double bruto = std::atof(total.c_str());
    Fechamento f;
    sale::ConclusaoVenda& d = f.dados;
    d.vendaId = std::to_string(venda);
    d.prazo_id = 3;
    d.meio_pagamento_id = 3;
    d.teto_desconto = 5;
    d.calculo.setTotalBruto(bruto);
    d.calculo.setTotalDescontavel(bruto);
    d.calculo.Calcular();
    d.calculo.setValorReceber(bruto);
    d.serieTexto = "1";
    d.documentoTexto = texto("select documento from vendas where hibrido_id = ?", {venda});
    sale::TPagamento& pagamento = f.pagamento;
    pagamento.IniciarPagamento(6, 2, bruto, true, "venda", std::atoll(d.documentoTexto.c_str()));
    const double partes[3] = {bruto - 2 * (bruto / 4), bruto / 4, bruto / 4};
    pdv::test::adicionarLinhas(pagamento, {{"efetivo", startup::ArredondarDecimal(2, "T", partes[0])},
                                           {"credito", startup::ArredondarDecimal(2, "T", partes[1])},
                                           {"pix", startup::ArredondarDecimal(2, "T", partes[2])}});
    return f;
}

bool concluir(Fechamento& f) {
    return sale::ConcluirVenda(f.dados, f.pagamento);
}

bool concluir(int64_t venda) {
    Fechamento f = fechamento(venda);
    return concluir(f);
}

std::set<std::string> colunas(const std::string& tabela) {
    std::set<std::string> out;
    db::Query q(startup::banco());
    q.setSql("select name from pragma_table_info(?)");
    q.bind(1, tabela);
    for (q.open(); !q.eof(); q.next())
        out.insert(q.field(0).asString());
    return out;
}

// One table's rows as the finish queued them, inserted by one statement prepared once.
class Insercao {
  public:
    Insercao(const std::string& tabela, std::vector<json::Object> linhas) {
        const std::set<std::string> existentes = colunas(tabela);
        if (linhas.empty()) return;
        std::string nomes, marcas;
        for (const auto& [nome, valor] : linhas[0]) {
            (void)valor;
            if (!existentes.count(nome) || nome == "hibrido_id" || nome == "hibrido_venda_id") continue;
            nomes += (nomes.empty() ? "\"" : ",\"") + nome + "\"";
            marcas += marcas.empty() ? "?" : ",?";
            campos_.push_back(nome);
        }
        if (tabela == "venda_itens") {
            nomes += ",hibrido_venda_id";
            marcas += ",?";
        }
        const std::string sql = "insert into " + tabela + " (" + nomes + ") values (" + marcas + ")";
        sqlite3_prepare_v2(startup::banco().handle(), sql.c_str(), -1, &st_, nullptr);
        for (json::Object& l : linhas) {
            std::vector<pdv::bench::Cell> valores;
            for (const std::string& c : campos_)
                valores.push_back(db::paramFromJson(l[c]));
            linhas_.push_back(std::move(valores));
        }
    }
    ~Insercao() { sqlite3_finalize(st_); }
    Insercao(const Insercao&) = delete;
    Insercao& operator=(const Insercao&) = delete;

    // Inserts every row; the items name the header written just before.
    bool inserir(int64_t cabecalho) {
        for (const auto& valores : linhas_) {
            int i = 1;
            for (const pdv::bench::Cell& v : valores)
                pdv::bench::bindCell(st_, i++, v);
            if (cabecalho) sqlite3_bind_int64(st_, i, cabecalho);
            const bool ok = sqlite3_step(st_) == SQLITE_DONE;
            sqlite3_reset(st_);
            if (!ok) return false;
        }
        return true;
    }

  private:
    sqlite3_stmt* st_ = nullptr;
    std::vector<std::string> campos_;
    std::vector<std::vector<pdv::bench::Cell>> linhas_;
};

std::vector<json::Object> objetos(json::Object& documento, const char* membro) {
    std::vector<json::Object> out;
    json::Value& v = documento[membro];
    if (v.isArray())
        for (json::Value& l : v.asArray())
            if (l.isObject()) out.push_back(l.asObject());
    return out;
}

// The raw reference: the rows and the queue entry of one finished sale, inserted in one
// transaction.
class Referencia {
  public:
    explicit Referencia(const std::string& entrada) : entrada_(entrada) {
        json::Object documento = json::parseObject(entrada)["venda"].asObject();
        cabecalho_ = std::make_unique<Insercao>("vendas", std::vector<json::Object>{documento});
        itens_ = std::make_unique<Insercao>("venda_itens", objetos(documento, "itens"));
        for (const auto& [tabela, membro] : std::vector<std::pair<std::string, const char*>>{
                 {"financeiro", "financeiro"},
                 {"financeiro_baixa", "financeiroBaixa"},
                 {"financeiro_baixa_itens", "financeiroBaixaItens"},
                 {"financeiro_liquidacao", "financeiroLiquidacao"}})
            financeiro_.push_back(std::make_unique<Insercao>(tabela, objetos(documento, membro)));
        sqlite3_prepare_v2(startup::banco().handle(), "insert into sincronizacao(json) values (?)", -1,
                           &fila_, nullptr);
    }
    ~Referencia() { sqlite3_finalize(fila_); }

    bool gravar() {
        pdv::bench::exec("begin immediate");
        bool ok = cabecalho_->inserir(0);
        const int64_t venda = sqlite3_last_insert_rowid(startup::banco().handle());
        ok = ok && itens_->inserir(venda);
        for (auto& f : financeiro_)
            ok = ok && f->inserir(0);
        sqlite3_bind_text(fila_, 1, entrada_.data(), static_cast<int>(entrada_.size()), SQLITE_STATIC);
        ok = ok && sqlite3_step(fila_) == SQLITE_DONE;
        sqlite3_reset(fila_);
        pdv::bench::exec(ok ? "commit" : "rollback");
        return ok;
    }

  private:
    std::string entrada_;
    std::unique_ptr<Insercao> cabecalho_, itens_;
    std::vector<std::unique_ptr<Insercao>> financeiro_;
    sqlite3_stmt* fila_ = nullptr;
};

constexpr const char* kTabelas[] = {"sincronizacao",         "vendas",
                                    "venda_itens",           "financeiro",
                                    "financeiro_baixa",      "financeiro_baixa_itens",
                                    "financeiro_liquidacao", "log_hibrido"};
std::map<std::string, std::string> marcas;  // each table's last rowid before the bench

void marcar() {
    for (const char* t : kTabelas)
        marcas[t] = texto(std::string("select coalesce(max(rowid), 0) from ") + t);
}

// What either side left (untimed): the queue entries and the reference's rows.
void limpar() {
    for (const char* t : kTabelas)
        pdv::bench::exec(std::string("delete from ") + t + " where rowid > " + marcas[t]);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    pdv::startup::keepFreedMemory();  // as the program's main does
    const int vendas = argc > 1 ? std::atoi(argv[1]) : 20;
    const int rodadas = argc > 2 ? std::atoi(argv[2]) : 5;
    if (vendas <= 0 || rodadas <= 0) {
        std::fprintf(stderr, "uso: sale_finish_bench [vendas] [rodadas]\n");
        return 2;
    }
    setenv("TMPDIR", "/dev/shm", 1);
    int falhas = 0;
    {
        pdv::test::TempHome home;
        startup::DataModuleCreate();
        {
            pdv::test::SampleShop shop(pdv::test::sampleDataDir());
            loja::carregarLoja(shop);
        }
        // The product indexes the terminal's structure check keeps, and the customers' phone index
        // the login makes.
        startup::StructureChecker verificacao(startup::StructureChecker::Origem::Dados,
                                              [](const std::string&, const std::string&) {}, {});
        if (!verificacao.VerificarIndicesProdutos()) return 1;
        startup::TConexao().CriarIndiceFone();
        loja::sql("update quv_pdv set id = 7, token_remoto = ?", {std::string(kToken)});
        loja::sql(
            "update parametros_venda set venda_sem_estoque = 'true', gerar_nfce_cartao = 'false', "
            "gerar_nfce_pix = 'false', gerar_nfce_crediario = 'false'");
        loja::abrirSessao(kToken);
        startup::TSessao& s = startup::Sessao();
        s.Config.set("printDireto", false);
        s.LimparCache();
        marcar();

        // Products the add takes by their id: plain products priced in table 1.
        std::vector<std::string> produtos;
        {
            db::Query q(startup::banco());
            q.setSql(
                "select p.id from produtos p join produtos_preco_venda ppv on ppv.produto_id = p.id and "
                "ppv.tabela_id = 1 and ppv.valor > 0"
                " where p.tipo_produto = 'P' and coalesce(p.gradeamento_id, 0) = 0 and coalesce(p.ativo, "
                "'true') <> 'false'"
                " and coalesce(p.requisitar_referencia, 'false') <> 'true' order by p.id");
            for (q.open(); !q.eof(); q.next())
                produtos.push_back(q.field(0).asString());
        }
        std::vector<std::string> usaveis;
        for (const std::string& p : produtos) {
            const int64_t v = rascunho({p}, 1);
            if (v) usaveis.push_back(p);
            limpar();
        }
        std::printf("in memory (%s): %zu of the shop's products taken in turn\n", home.dir().c_str(),
                    usaveis.size());
        if (usaveis.empty()) return 1;

        std::map<int, std::pair<double, double>> porTamanho;
        for (const int itens : {1, 10, 100}) {
            // One finish untimed: its queue entry gives the reference its rows.
            const int64_t primeira = rascunho(usaveis, itens);
            if (!primeira || !concluir(primeira)) {
                std::fprintf(stderr, "the first finish of %d item(s) failed\n", itens);
                return 1;
            }
            Referencia referencia(texto("select json from sincronizacao order by id desc limit 1"));
            limpar();

            std::vector<double> razoes, nossosRodada, brutosRodada;
            for (int rodada = 0; rodada < rodadas; ++rodada) {
                std::vector<double> nossos, brutos;
                for (int i = 0; i < vendas; ++i) {
                    // Alternated, so a noisy moment weighs on both sides.
                    const int64_t venda = rascunho(usaveis, itens);
                    if (!venda) ++falhas;
                    Fechamento f = fechamento(venda);
                    auto t0 = Clock::now();
                    if (!concluir(f)) ++falhas;
                    auto t1 = Clock::now();
                    nossos.push_back(ms(t0, t1));
                    limpar();
                    t0 = Clock::now();
                    if (!referencia.gravar()) ++falhas;
                    t1 = Clock::now();
                    brutos.push_back(ms(t0, t1));
                    limpar();
                }
                nossosRodada.push_back(mediana(nossos));
                brutosRodada.push_back(mediana(brutos));
                razoes.push_back(nossosRodada.back() / brutosRodada.back());
            }
            std::sort(razoes.begin(), razoes.end());
            const double nosso = mediana(nossosRodada);
            const double bruto = mediana(brutosRodada);
            porTamanho[itens] = {nosso, bruto};
            std::printf("%3d item(s): %d runs of %d sales; per sale ours %.3f ms, raw %.3f ms\n", itens,
                        rodadas, vendas, nosso, bruto);
            std::printf("sale finish %3d %.2fx  (min %.2fx median %.2fx max %.2fx) goal: within 3x\n", itens,
                        mediana(razoes), razoes.front(), mediana(razoes), razoes.back());
        }
        const double nossoPorItem = (porTamanho[100].first - porTamanho[1].first) / 99;
        const double brutoPorItem = (porTamanho[100].second - porTamanho[1].second) / 99;
        std::printf(
            "sale finish per item %.2fx  (ours %.4f ms, raw %.4f ms per item from 1 to 100)"
            " goal: growing no faster than the raw side's 3x\n",
            nossoPorItem / brutoPorItem, nossoPorItem, brutoPorItem);
        startup::releaseSession();
        startup::Tdm::destroy();
    }
    if (falhas) {
        std::fprintf(stderr, "%d finishes failed\n", falhas);
        return 1;
    }
    return 0;
}
