// The check that a draft's lines and totals hold in money (CabeNoDinheiro) and the magnitude it
// keeps between checks (GrandezaDoRascunho): answered as the totals summed in money answer, for a
// stored row and for one about to be written, and kept equal to a whole read of the draft's rows
// whatever wrote them since, with the item table under either spelling of its name.
#include "sale/item/totais_venda.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "sale/venda_local.h"
#include "startup/base/udm.h"

namespace {

namespace db = pdv::platform::db;
namespace json = pdv::platform::json;
namespace loja = pdv::test::loja;
namespace sale = pdv::sale;
using Partes = std::vector<std::pair<std::string, db::Param>>;

class TotaisVendaTest : public pdv::test::VendaLocalTest {
  protected:
    // An item row of the draft with the given columns (and no others), under the key given or the
    // next one; returns its key.
    static int64_t gravar(int64_t venda, const Partes& partes, std::optional<int64_t> chave = std::nullopt) {
        std::string colunas = "hibrido_venda_id", marcas = "?";
        for (const auto& [coluna, valor] : partes) {
            colunas += ", " + coluna;
            marcas += ", ?";
        }
        if (chave) {
            colunas += ", hibrido_id";
            marcas += ", ?";
        }
        db::Query q(pdv::startup::banco());
        q.setSql("insert into venda_itens (" + colunas + ") values (" + marcas + ")");
        int i = 1;
        q.bind(i++, venda);
        for (const auto& [coluna, valor] : partes)
            q.bind(i++, valor);
        if (chave) q.bind(i++, *chave);
        q.execSql();
        return q.lastInsertRowId();
    }
    static json::Object objeto(const Partes& partes) {
        json::Object o;
        for (const auto& [coluna, valor] : partes) {
            if (const double* numero = std::get_if<double>(&valor)) o.set(coluna, *numero);
            if (const std::string* texto = std::get_if<std::string>(&valor)) o.set(coluna, *texto);
        }
        return o;
    }
};

// For a row with one amount beyond money (stored, or about to be written), a draft whose total
// leaves money only with the row about to be written, drafts near money's edge that still hold,
// and a row whose parts multiply to no number, the check answers as the totals summed in money do.
TEST_F(TotaisVendaTest, CabeNoDinheiroAnswersAsTheTotalsSummedInMoney) {
    const double alem = 930000000000000.0;  // 930.000.000.000.000,00: more than money holds
    const double metade = 450000000000000.0;
    const double infinito = std::numeric_limits<double>::infinity();
    struct Caso {
        const char* nome;
        std::vector<Partes> gravadas;
        Partes nova;
        bool cabe;
    };
    const Caso casos[] = {
        {"preço", {}, {{"quantidade", 1.0}, {"valor_unitario", alem}}, false},
        {"quantidade", {}, {{"quantidade", 1e15}, {"valor_unitario", 1.0}}, false},
        {"valor da linha", {}, {{"quantidade", 1.0}, {"vl_produtos", alem}}, false},
        {"desconto", {}, {{"quantidade", 1.0}, {"vl_desconto", alem}}, false},
        {"despesas da pré-venda",
         {},
         {{"quantidade", 1.0}, {"pre_venda", std::string("true")}, {"vl_outras_despesas", alem}},
         false},
        {"frete da pré-venda",
         {},
         {{"quantidade", 1.0}, {"pre_venda", std::string("true")}, {"vl_frete", alem}},
         false},
        {"preço do clube", {}, {{"quantidade", 1.0}, {"valor_clube", alem}}, false},
        {"preço sem o clube", {}, {{"quantidade", 1.0}, {"valor_clube", 1.0}, {"valor", alem}}, false},
        {"ICMS ST", {}, {{"quantidade", 1.0}, {"vl_icms_st", alem}}, false},
        {"cashback", {}, {{"quantidade", 1.0}, {"vl_cashback", alem}}, false},
        {"total que só a nova linha leva além",
         {{{"quantidade", 1.0}, {"valor_unitario", metade}},
          {{"quantidade", 1.0}, {"valor_unitario", metade}}},
         {{"quantidade", 1.0}, {"valor_unitario", metade}},
         false},
        {"total perto do limite",
         {{{"quantidade", 1.0}, {"valor_unitario", metade}}},
         {{"quantidade", 1.0}, {"valor_unitario", metade}},
         true},
        {"despesas fora da pré-venda", {}, {{"quantidade", 1.0}, {"vl_outras_despesas", alem}}, true},
        {"quantidade 0 e preço infinito", {}, {{"quantidade", 0.0}, {"valor_unitario", infinito}}, false},
        {"linha comum",
         {{{"quantidade", 2.0}, {"valor_unitario", 10.0}}},
         {{"quantidade", 1.0}, {"valor_unitario", 5.0}},
         true},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        // The new row about to be written to the draft...
        const int64_t venda = novaVenda();
        for (const Partes& p : caso.gravadas)
            gravar(venda, p);
        const json::Object nova = objeto(caso.nova);
        EXPECT_EQ(sale::CabeNoDinheiro(venda, {&nova}), caso.cabe);
        EXPECT_EQ(sale::TotaisComLinhas(venda, {&nova}).cabe, caso.cabe);
        // ...and already stored in it.
        gravar(venda, caso.nova);
        EXPECT_EQ(sale::CabeNoDinheiro(venda, {}), caso.cabe);
        EXPECT_EQ(sale::TotaisComLinhas(venda, {}).cabe, caso.cabe);
    }
}

// The magnitude kept between checks equals a whole read of the draft's rows after every write of a
// seeded random run: rows inserted above the table's highest key and under it (in the gaps deleted
// rows leave), updated (their amounts, draft, status or key), deleted, written by another
// connection (also while this one reads in a snapshot), in a transaction rolled back or committed.
TEST_F(TotaisVendaTest, TheKeptMagnitudeIsTheDraftsAfterAnyWrite) {
    const char* kPartes[] = {"valor_unitario", "vl_desconto", "vl_outras_despesas",
                             "vl_frete",       "valor_clube", "valor",
                             "vl_produtos",    "vl_icms_st",  "vl_cashback"};
    using Rng = std::mt19937_64;
    const auto escolher = [](Rng& rng, std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
    };
    const auto valor = [&](Rng& rng) -> db::Param {
        switch (escolher(rng, 6)) {
            case 0:
                return nullptr;
            case 1:
                return 0.0;
            case 2:
                return -static_cast<double>(escolher(rng, 100000)) / 100;
            case 3:
                return 1e6 + static_cast<double>(escolher(rng, 100)) / 100;
            default:
                return static_cast<double>(escolher(rng, 100000)) / 100;
        }
    };
    const auto quantidade = [&](Rng& rng) -> db::Param {
        const db::Param q[] = {nullptr, 0.0, 1.0, 2.0, 0.5, 3.25, -1.0};
        return q[escolher(rng, std::size(q))];
    };
    const auto status = [&](Rng& rng) -> db::Param {
        const db::Param s[] = {std::string("rascunho"), std::string("rascunho"), nullptr,
                               std::string("salva")};
        return s[escolher(rng, std::size(s))];
    };
    const auto chaves = [] {
        std::vector<int64_t> k;
        for (const std::string& c :
             pdv::test::rows(pdv::startup::banco(), "select rowid from venda_itens order by 1"))
            k.push_back(std::stoll(c));
        return k;
    };
    // A key no row holds, below the highest one when there is such a gap.
    const auto chaveLivreAbaixo = [&](Rng& rng) -> std::optional<int64_t> {
        const std::vector<int64_t> k = chaves();
        if (k.empty()) return std::nullopt;
        for (int tentativa = 0; tentativa < 20; ++tentativa) {
            const int64_t c = 1 + static_cast<int64_t>(escolher(rng, static_cast<std::size_t>(k.back())));
            if (!std::binary_search(k.begin(), k.end(), c)) return c;
        }
        return std::nullopt;
    };

    for (const char* tabela : {"venda_itens", "VENDA_ITENS"}) {
        SCOPED_TRACE(tabela);
        for (const uint64_t semente : {1u, 2u, 3u}) {
            SCOPED_TRACE("semente " + std::to_string(semente));
            ASSERT_NO_FATAL_FAILURE(criarTabelaDeItens(tabela));
            Rng rng(semente);
            const int64_t rascunhos[] = {novaVenda(), novaVenda()};
            const auto linha = [&](Rng& r) {
                Partes p{{"quantidade", quantidade(r)}, {"status", status(r)}};
                for (const char* parte : kPartes)
                    if (escolher(r, 3) == 0) p.emplace_back(parte, valor(r));
                return p;
            };
            // One write, by the connection of the thread that runs it, told in feito.
            const auto escrever = [&](Rng& r, std::string& feito) {
                const int64_t venda = rascunhos[escolher(r, 4) == 0 ? 1 : 0];
                const std::vector<int64_t> k = chaves();
                switch (escolher(r, 5)) {
                    case 0:
                        gravar(venda, linha(r));
                        feito += " inserida acima";
                        return;
                    case 1:
                        if (const auto c = chaveLivreAbaixo(r)) {
                            gravar(venda, linha(r), *c);
                            feito += " inserida abaixo";
                            return;
                        }
                        gravar(venda, linha(r));
                        feito += " inserida acima";
                        return;
                    case 2:
                    case 3: {
                        if (k.empty()) return;
                        const int64_t c = k[escolher(r, k.size())];
                        switch (escolher(r, 4)) {
                            case 0:
                                loja::sql("update venda_itens set hibrido_venda_id = ? where rowid = ?",
                                          {venda, c});
                                feito += " movida de rascunho";
                                return;
                            case 1: {
                                const std::optional<int64_t> livre =
                                    escolher(r, 2) == 0 ? chaveLivreAbaixo(r)
                                                        : std::optional<int64_t>(k.back() + 5);
                                if (!livre) return;
                                loja::sql("update venda_itens set hibrido_id = ? where rowid = ?",
                                          {*livre, c});
                                feito += " mudou de chave";
                                return;
                            }
                            default: {
                                db::Query q(pdv::startup::banco());
                                const char* parte = kPartes[escolher(r, std::size(kPartes))];
                                q.setSql(std::string("update venda_itens set quantidade = ?, status = ?, ") +
                                         parte + " = ? where rowid = ?");
                                q.bind(1, quantidade(r));
                                q.bind(2, status(r));
                                q.bind(3, valor(r));
                                q.bind(4, c);
                                q.execSql();
                                feito += std::string(" alterada (") + parte + ")";
                                return;
                            }
                        }
                    }
                    default:
                        if (k.empty()) return;
                        loja::sql("delete from venda_itens where rowid = ?", {k[escolher(r, k.size())]});
                        feito += " apagada";
                        return;
                }
            };
            const auto deOutraConexao = [&](std::string& feito) {
                Rng outro(rng());
                std::thread([&] { escrever(outro, feito); }).join();
                feito += " por outra conexão";
            };

            // Rows under keys with gaps between them, in both drafts.
            for (int i = 1; i <= 30; ++i)
                gravar(rascunhos[i % 2], linha(rng), i * 10);
            int64_t venda = rascunhos[0];
            for (int passo = 0; passo < 300; ++passo) {
                std::string feito;
                const std::size_t sorteio = escolher(rng, 100);
                if (sorteio < 55) {
                    escrever(rng, feito);
                } else if (sorteio < 65) {
                    deOutraConexao(feito);
                } else if (sorteio < 75) {
                    loja::sql("begin immediate");
                    for (std::size_t i = 0, n = 1 + escolher(rng, 3); i < n; ++i)
                        escrever(rng, feito);
                    ASSERT_EQ(sale::GrandezaDoRascunho(venda), sale::GrandezaGravada(venda)) << feito;
                    const bool desfaz = escolher(rng, 2) == 0;
                    loja::sql(desfaz ? "rollback" : "commit");
                    feito += desfaz ? ", desfeitas" : ", gravadas";
                } else if (sorteio < 82) {
                    // A check inside a read snapshot, while another connection commits.
                    loja::sql("begin");
                    const double lida = sale::GrandezaGravada(venda);
                    deOutraConexao(feito);
                    ASSERT_NEAR(sale::GrandezaDoRascunho(venda), lida, 1e-9 * std::max(1.0, lida)) << feito;
                    loja::sql("commit");
                    feito += " durante uma leitura";
                } else if (sorteio < 88) {
                    venda = rascunhos[venda == rascunhos[0] ? 1 : 0];
                    feito = "outro rascunho";
                } else {
                    feito = "nada";
                }
                const double guardada = sale::GrandezaDoRascunho(venda);
                const double inteira = sale::GrandezaGravada(venda);
                ASSERT_NEAR(guardada, inteira, 1e-9 * std::max(1.0, inteira))
                    << "passo " << passo << ":" << feito;
            }
        }
    }
}

}  // namespace
