// Reliability of the register closing: a child process sells into the open register and closes
// it against the sample back office, as the counter and the closing window do, and is killed with
// SIGKILL at moments it announces (kill_moments.h: each commit, and each request the back office's
// cash-register routes took, before they answer), then started again, over and over; each start
// first resolves the closings the last one left stored. After every kill a register the back
// office closed is closed here too, or its closing is stored to be resolved, and no sale entered a
// register the back office had closed before the run began. At the end a child that only resolves
// leaves every register closed on both sides, once.
//
// The kill moments come from a seed, printed; PDV_TEST_SEED replays a run.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "accounts/caixa_operacoes.h"
#include "platform/json/json.h"
#include "sale/kill/vendas_preparadas.h"
#include "startup/loja_local.h"
#include "support/backoffice/caixa_routes.h"
#include "support/backoffice/sample_back_office.h"
#include "support/caminhos.h"
#include "support/kill_moments.h"
#include "support/temp_home.h"
#include "support/test_seed.h"

namespace {

namespace json = pdv::platform::json;
namespace loja = pdv::test::loja;
namespace startup = pdv::startup;

class FechamentoKillTest : public ::testing::Test {
  protected:
    static constexpr int kMortes = 100;
    // A run dies after one of its first kMarcas marks (a whole run has seven) and up to
    // kInstrucoes statements after it.
    static constexpr int kMarcas = 5;
    static constexpr int kInstrucoes = 200;

    void SetUp() override {
        backoffice_.start();
        loja::escreverConf(home_.dir(), backoffice_.baseUrl());
        shop_ = std::make_unique<pdv::test::SampleShop>(pdv::test::sampleDataDir());
        startup::DataModuleCreate();
        loja::carregarLoja(*shop_);
        token_ = backoffice_.state().addTerminal(1, "Caixa 1").token;
        loja::sql("update quv_pdv set id = 7, token_remoto = ?", {token_});
        loja::sql("update parametros_venda set gerar_nfce_cartao = 'false'");
        loja::abrirSessao(token_);
    }
    void TearDown() override {
        startup::releaseSession();
        startup::Tdm::destroy();
        backoffice_.stop();
    }

    std::vector<std::string> filho(const char* modo) const {
        return {::pdv::test::caminho::fecharCaixa, home_.dir().string(), token_, modo};
    }

    // A register open for the next run, known to the back office, and a draft to sell, unless a
    // register is open or its closing is stored.
    void prepararCaixa() {
        if (loja::contar("vendas", "status = 'rascunho'") == 0) pdv::test::preparadas::criarRascunho();
        if (loja::contar("financeiro_caixa", "trim(status) <> 'F'") > 0) return;
        if (!pdv::accounts::fechamentos_pendentes::todos().empty()) return;
        loja::sql(
            "insert into financeiro_caixa (saldo_abertura, data_abertura, operador_id, pdv_id, empresa_id, "
            "status) values (100, '2026-01-05T12:00:00.000Z', 1, 7, 1, 'A')");
        const int64_t hibrido = std::stoll(loja::valor("select max(hibrido_id) from financeiro_caixa"));
        json::Object row{
            {"hibrido_id", hibrido}, {"saldo_abertura", 100.0}, {"operador_id", 1}, {"status", "A"}};
        json::Object kept = backoffice_.state().storeRegister(token_, row);
        const int64_t id = kept["id"].asInteger();
        loja::sql("update financeiro_caixa set id = ? where hibrido_id = ?", {id, hibrido});
        caixas_.push_back({hibrido, id});
    }

    int fechamentosNoServidor(int64_t id) {
        return pdv::test::caixaRegistrado(backoffice_.server(), id)
            .value_or(pdv::test::CaixaRegistrado{})
            .fechamentos;
    }
    std::set<int64_t> fechadosNoServidor() {
        std::set<int64_t> out;
        for (const Caixa& c : caixas_)
            if (fechamentosNoServidor(c.id) > 0) out.insert(c.id);
        return out;
    }

    // A register the back office closed is closed here, or its closing is stored; none is closed
    // there twice; the sales queued since the run began entered no register closed there before
    // it. Returns the last queue entry's id.
    int64_t conferir(const std::string& quando, const std::set<int64_t>& fechadosAntes, int64_t filaAntes) {
        SCOPED_TRACE(quando);
        std::set<int64_t> guardados;
        for (const auto& f : pdv::accounts::fechamentos_pendentes::todos()) {
            EXPECT_TRUE(guardados.insert(f.hibridoId).second) << "closing stored twice: " << f.hibridoId;
        }
        for (const Caixa& c : caixas_) {
            SCOPED_TRACE("caixa " + std::to_string(c.id));
            const int fechamentos = fechamentosNoServidor(c.id);
            EXPECT_LE(fechamentos, 1);
            const std::string status =
                loja::valor("select trim(status) from financeiro_caixa where hibrido_id = ?", {c.hibrido});
            if (fechamentos > 0) {
                EXPECT_TRUE(status == "F" || guardados.count(c.hibrido))
                    << "closed there, open here with nothing stored";
            }
            if (guardados.count(c.hibrido)) {
                EXPECT_EQ(status, "F") << "a register being closed takes sales";
            }
        }
        int64_t ultima = filaAntes;
        for (const std::string& linha : pdv::test::rows(
                 startup::banco(), "select id || '|' || json from sincronizacao where id > ? order by id",
                 {filaAntes})) {
            const std::size_t barra = linha.find('|');
            ultima = std::stoll(linha.substr(0, barra));
            json::Object entrada = json::parseObject(linha.substr(barra + 1));
            if (!entrada.contains("venda")) continue;
            const int64_t caixa = entrada.obj("venda").integer("caixa_id");
            EXPECT_GT(caixa, 0) << "a sale without an open register";
            EXPECT_FALSE(fechadosAntes.count(caixa))
                << "a sale entered register " << caixa << ", closed there";
        }
        return ultima;
    }

    struct Caixa {
        int64_t hibrido;
        int64_t id;
    };
    // The child's shop clock, for the drafts made here and for the back office.
    const pdv::test::RelogioFixo relogio_{pdv::test::preparadas::relogioDasVendas()};
    pdv::test::SampleBackOffice backoffice_;
    pdv::test::TempHome home_;
    std::unique_ptr<pdv::test::SampleShop> shop_;
    std::string token_;
    std::vector<Caixa> caixas_;
};

TEST_F(FechamentoKillTest, MortoAQualquerMomentoOCaixaFechaUmaVezNosDoisLados) {
    const unsigned semente = pdv::test::testSeed();
    RecordProperty("semente", std::to_string(semente));
    pdv::test::Mortes mortes(semente, {kMarcas, kInstrucoes});
    pdv::test::aoAtenderNoCaixa(backoffice_.server(), [&mortes](const httplib::Request& req) {
        mortes.marca(pdv::test::nomeDoPedido("retaguarda", req.method, req.path));
    });

    int64_t fila = 0;
    for (int morte = 1; morte <= kMortes; ++morte) {
        prepararCaixa();
        const std::set<int64_t> fechadosAntes = fechadosNoServidor();
        const pdv::test::Mortes::Fim fim = mortes.rodar(filho("fechar"));
        ASSERT_TRUE(fim.morto) << fim.momento << ", status " << fim.status;
        ASSERT_FALSE(fim.calado) << fim.momento;
        fila = conferir(fim.momento, fechadosAntes, fila);
        if (HasFailure()) return;
    }
    // The kills fell inside the work: at the sale's commit, at the closing's commits here and at
    // both of the back office's steps, and mostly between the child's start and end.
    EXPECT_EQ(mortes.faltasNoAlcance(
                  {"vendas", "sincronizacao", "financeiro_caixa", "fechamento_caixa_pendente"},
                  {"retaguarda GET /finance/cashier/#/preview/", "retaguarda PUT /finance/cashier/#/close"}),
              "");
    pdv::test::aoAtenderNoCaixa(backoffice_.server(), nullptr);

    // What is left is resolved undisturbed: every register closed on both sides, once.
    const std::set<int64_t> fechadosAntes = fechadosNoServidor();
    ASSERT_EQ(pdv::test::Mortes::rodarSemMortes(filho("resolver")), 0);
    conferir("no fim", fechadosAntes, fila);
    EXPECT_TRUE(pdv::accounts::fechamentos_pendentes::todos().empty());
    for (const Caixa& c : caixas_) {
        SCOPED_TRACE("caixa " + std::to_string(c.id));
        // The last register may have been opened for a run killed before it sold or closed.
        const std::string status =
            loja::valor("select trim(status) from financeiro_caixa where hibrido_id = ?", {c.hibrido});
        if (status != "F") {
            EXPECT_EQ(fechamentosNoServidor(c.id), 0);
            EXPECT_EQ(c.id, caixas_.back().id) << "a register left open";
            continue;
        }
        EXPECT_EQ(fechamentosNoServidor(c.id), 1);
    }
    EXPECT_EQ(loja::contar("sincronizacao", "json like '{\"caixa\"%'"), 0)
        << "the back office was always there";
}

}  // namespace
