// Reliability of finishing sales: a child process finishes prepared drafts (the same routine the
// wizard calls) and is killed with SIGKILL at moments it announces (kill_moments.h: each commit),
// then started again, over and over.
// After every kill each sale must be wholly a draft (exactly the rows it was prepared with) or
// wholly queued (no local row left, one queue entry, each finance row and payment line once).
// At the end the sample back office receives every queued sale, in order, once.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/json/json.h"
#include "sale/kill/vendas_preparadas.h"
#include "startup/loja_local.h"
#include "startup/sync/sendJsonApi.h"
#include "startup/sync/sync_thread.h"
#include "support/backoffice/sample_back_office.h"
#include "support/backoffice/upload_routes.h"
#include "support/caminhos.h"
#include "support/kill_moments.h"
#include "support/temp_home.h"
#include "support/test_seed.h"

namespace {

namespace json = pdv::platform::json;
namespace loja = pdv::test::loja;
namespace preparadas = pdv::test::preparadas;
namespace startup = pdv::startup;
using Linhas = std::vector<std::string>;

constexpr const char* kToken = "ABCDEF0123456789ABCDEF0123456789";
constexpr int kPorLote = 6;

class ConclusaoKillTest : public ::testing::Test {
  protected:
    static constexpr int kMortes = 100;
    // A run dies after one of its first kMarcas marks (a run that finishes six drafts has eight)
    // and up to kInstrucoes statements after it.
    static constexpr int kMarcas = 5;
    static constexpr int kInstrucoes = 300;

    void SetUp() override {
        shop_ = std::make_unique<pdv::test::SampleShop>(pdv::test::sampleDataDir());
        startup::DataModuleCreate();
        loja::carregarLoja(*shop_);
        loja::sql("update quv_pdv set id = 7, token_remoto = ?", {std::string(kToken)});
        // Card sales stay non-fiscal here: what is checked is the finish's one transaction, and the
        // fiscal copy that follows it is queued under the same hibrido_id.
        loja::sql("update parametros_venda set gerar_nfce_cartao = 'false'");
        loja::abrirSessao(kToken);
    }
    void TearDown() override {
        startup::releaseSession();
        startup::Tdm::destroy();
    }

    void novoLote() {
        for (int i = 0; i < kPorLote; ++i) {
            const int64_t v = preparadas::criarRascunho();
            rascunhos_[v] = linhasDaVenda(v);
        }
    }
    static Linhas linhasDaVenda(int64_t v) {
        Linhas out = pdv::test::rows(startup::banco(), "select * from vendas where hibrido_id = ?", {v});
        for (std::string& r : pdv::test::rows(
                 startup::banco(), "select * from venda_itens where hibrido_venda_id = ? order by 1", {v}))
            out.push_back(std::move(r));
        return out;
    }
    static int64_t contar(const std::string& tabela, const std::string& coluna, int64_t v) {
        return loja::contar(tabela, coluna + " = ?", {std::to_string(v)});
    }

    std::vector<std::string> filho() const {
        return {::pdv::test::caminho::concluirVendas, home_.dir().string(), kToken};
    }

    // Every prepared sale is wholly a draft or wholly queued; returns the queued ones in queue order.
    std::vector<int64_t> conferir(const std::string& quando) {
        SCOPED_TRACE(quando);
        std::map<int64_t, int> naFila;
        std::vector<int64_t> ordem;
        for (const std::string& texto :
             pdv::test::rows(startup::banco(), "select json from sincronizacao order by id", {})) {
            json::Object entrada = json::parseObject(texto);
            json::Object& doc = entrada.obj("venda");
            const int64_t v = doc.integer("hibrido_id");
            ordem.push_back(v);
            if (++naFila[v] > 1) continue;
            SCOPED_TRACE("na fila: " + std::to_string(v));
            EXPECT_EQ(doc.str("status"), "salva");
            const preparadas::Forma f = preparadas::formaDaVenda(v);
            EXPECT_EQ(doc.arr("financeiro").size(), static_cast<std::size_t>(1 + f.parcelas));
            EXPECT_EQ(doc.arr("desdobramento").size(), static_cast<std::size_t>(f.parcelas));
            EXPECT_EQ(doc.arr("financeiroBaixa").size(), 1u);
            EXPECT_EQ(doc.arr("financeiroBaixaItens").size(), 1u);
            EXPECT_EQ(doc.arr("financeiroLiquidacao").size(), preparadas::linhasLiquidacao(v));
            EXPECT_EQ(doc.arr("pagamento").size(), preparadas::linhasLiquidacao(v));
            EXPECT_EQ(doc.contains("valeCredito"), f.contraVale);
            std::set<std::string> chaves;
            for (const char* arr : {"financeiro", "financeiroLiquidacao"})
                for (json::Value& r : doc.arr(arr))
                    EXPECT_TRUE(chaves.insert(std::string(arr) + r.asObject().str("hibrido_id")).second)
                        << arr << " twice";
        }
        for (const auto& [v, linhas] : rascunhos_) {
            SCOPED_TRACE("venda " + std::to_string(v));
            const int n = naFila.count(v) ? naFila[v] : 0;
            EXPECT_LE(n, 1) << "queued twice";
            const int64_t financeiras = contar("financeiro", "origem_id", v) +
                                        contar("financeiro_baixa", "venda_id", v) +
                                        contar("financeiro_baixa_itens", "venda_id", v) +
                                        contar("financeiro_liquidacao", "venda_id", v);
            if (n == 0) {
                EXPECT_EQ(linhasDaVenda(v), linhas) << "neither the draft it was nor queued";
                EXPECT_EQ(financeiras, 0);
            } else {
                EXPECT_TRUE(linhasDaVenda(v).empty()) << "queued and still local";
                EXPECT_EQ(financeiras, 0);
            }
        }
        EXPECT_EQ(naFila.size(), ordem.size());
        return ordem;
    }

    int64_t rascunhosAbertos() { return loja::contar("vendas", "status = 'rascunho'"); }

    // The child's shop clock, for the drafts made and checked here and for the back office.
    const pdv::test::RelogioFixo relogio_{pdv::test::preparadas::relogioDasVendas()};
    std::unique_ptr<pdv::test::SampleShop> shop_;
    pdv::test::TempHome home_;
    std::map<int64_t, Linhas> rascunhos_;
};

TEST_F(ConclusaoKillTest, MortoAQualquerMomentoCadaVendaFicaInteira) {
    const unsigned semente = pdv::test::testSeed();
    RecordProperty("semente", std::to_string(semente));
    pdv::test::Mortes mortes(semente, {kMarcas, kInstrucoes});

    novoLote();
    for (int morte = 1; morte <= kMortes; ++morte) {
        if (rascunhosAbertos() == 0) novoLote();
        const pdv::test::Mortes::Fim fim = mortes.rodar(filho());
        ASSERT_TRUE(fim.morto) << fim.momento << ", status " << fim.status;
        ASSERT_FALSE(fim.calado) << fim.momento;
        conferir(fim.momento);
        if (HasFailure()) return;
    }
    // The kills fell inside the finishing: at the one commit that writes a sale's rows, its finance
    // and its queue entry, and mostly between the child's start and end.
    EXPECT_EQ(mortes.faltasNoAlcance({"vendas", "venda_itens", "financeiro", "financeiro_baixa",
                                      "financeiro_baixa_itens", "financeiro_liquidacao", "sincronizacao"},
                                     {}),
              "");

    // The rest finishes undisturbed.
    ASSERT_EQ(pdv::test::Mortes::rodarSemMortes(filho()), 0);
    const std::vector<int64_t> ordem = conferir("no fim");
    ASSERT_EQ(ordem.size(), rascunhos_.size());

    // The back office receives each in queue order, once.
    pdv::test::SampleBackOffice backoffice;
    backoffice.start();
    loja::escreverConf(home_.dir(), backoffice.baseUrl());
    startup::releaseSession();
    loja::abrirSessao(backoffice.state().addTerminal(1, "Caixa 1").token);
    startup::setPauseScale(0);
    {
        startup::TSendJsonApi envio(startup::Sessao().TokenRemoto(), {});
        envio.EnviarFila();
        EXPECT_FALSE(envio.Falhou());
    }
    startup::setPauseScale(1);
    std::vector<int64_t> recebidas;
    for (const pdv::test::UploadedEntry& e : pdv::test::uploadStore(backoffice.server()).entries()) {
        EXPECT_EQ(e.kind, "venda");
        recebidas.push_back(json::parseObject(e.body).obj("venda").integer("hibrido_id"));
    }
    EXPECT_EQ(recebidas, ordem);
    EXPECT_EQ(loja::contar("sincronizacao"), 0);
    backoffice.stop();
}

}  // namespace
