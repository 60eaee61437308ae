// Reliability of the register closing: a child process sells into the open register and closes
// it against the sample back office, as the counter and the closing window do, and is killed with
// SIGKILL at random moments, then started again, over and over; each start first resolves the
// closings the last one left stored. After every kill a register the back office closed is closed
// here too, or its closing is stored to be resolved, and no sale entered a register the back
// office had closed before the run began. At the end a child that only resolves leaves every
// register closed on both sides, once.
//
// The kill moments come from a seed, printed; PDV_KILL_SEED replays a run.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "accounts/caixa_operacoes.h"
#include "platform/json/json.h"
#include "sale/kill/vendas_preparadas.h"
#include "startup/loja_local.h"
#include "support/backoffice/caixa_routes.h"
#include "support/backoffice/sample_back_office.h"
#include "support/caminhos.h"
#include "support/temp_home.h"

extern char** environ;

namespace {

namespace json = pdv::platform::json;
namespace loja = pdv::test::loja;
namespace startup = pdv::startup;

constexpr int kMortes = 60;

unsigned sementeDaExecucao() {
    if (const char* dada = std::getenv("PDV_KILL_SEED"); dada && *dada)
        return static_cast<unsigned>(std::stoul(dada));
    return std::random_device{}();
}

class FechamentoKillTest : public ::testing::Test {
  protected:
    void SetUp() override {
        backoffice_.start();
        loja::escreverConf(home_.dir(), backoffice_.baseUrl());
        shop_ = std::make_unique<pdv::test::SampleShop>(pdv::test::sampleDataDir());
        startup::Tdm::DataModuleCreate();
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

    // A child started, with the read end of its standard output, where it says "fechar" as its
    // closing begins and "fechado" once it is done.
    struct Filho {
        pid_t pid = 0;
        int saida = -1;
    };
    Filho iniciar(const char* modo) {
        const std::string pasta = home_.dir().string();
        char* argv[] = {const_cast<char*>(::pdv::test::caminho::fecharCaixa),
                        const_cast<char*>(pasta.c_str()), const_cast<char*>(token_.c_str()),
                        const_cast<char*>(modo), nullptr};
        int tubo[2];
        EXPECT_EQ(pipe2(tubo, O_CLOEXEC), 0);
        posix_spawn_file_actions_t acoes;
        posix_spawn_file_actions_init(&acoes);
        posix_spawn_file_actions_adddup2(&acoes, tubo[1], STDOUT_FILENO);
        Filho f;
        EXPECT_EQ(posix_spawn(&f.pid, ::pdv::test::caminho::fecharCaixa, &acoes, nullptr, argv, environ), 0);
        posix_spawn_file_actions_destroy(&acoes);
        close(tubo[1]);
        f.saida = tubo[0];
        return f;
    }
    // Reads the child's output up to the line; false when it ended first.
    static bool esperarLinha(const Filho& f, const std::string& linha) {
        std::string lido;
        char c = 0;
        while (read(f.saida, &c, 1) == 1) {
            if (c != '\n') {
                lido += c;
                continue;
            }
            if (lido == linha) return true;
            lido.clear();
        }
        return false;
    }
    // Waits for the child to end; its exit status, -1 when it was killed.
    static int terminar(Filho& f, bool matar) {
        if (matar) kill(f.pid, SIGKILL);
        int estado = 0;
        EXPECT_EQ(waitpid(f.pid, &estado, 0), f.pid);
        close(f.saida);
        return WIFEXITED(estado) ? WEXITSTATUS(estado) : -1;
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
    pdv::test::SampleBackOffice backoffice_;
    pdv::test::TempHome home_;
    std::unique_ptr<pdv::test::SampleShop> shop_;
    std::string token_;
    std::vector<Caixa> caixas_;
};

TEST_F(FechamentoKillTest, MortoAQualquerMomentoOCaixaFechaUmaVezNosDoisLados) {
    const unsigned semente = sementeDaExecucao();
    std::printf("semente %u (PDV_KILL_SEED)\n", semente);
    RecordProperty("semente", std::to_string(semente));
    std::mt19937 gerador(semente);

    // Runs undisturbed measure a whole run (start, resolution, sale, closing) and the closing
    // alone (the quickest of three: the first pays for what the system caches). Half the kills
    // then fall anywhere over a run, half within its closing, from its storing to its end.
    using Clock = std::chrono::steady_clock;
    using std::chrono::microseconds;
    long partida = 0, fechamento = 0;  // microseconds
    int64_t fila = 0;
    for (int medida = 0; medida < 3; ++medida) {
        prepararCaixa();
        const Clock::time_point inicio = Clock::now();
        Filho f = iniciar("fechar");
        ASSERT_TRUE(esperarLinha(f, "fechar"));
        const Clock::time_point fechar = Clock::now();
        ASSERT_TRUE(esperarLinha(f, "fechado"));
        const Clock::time_point fechado = Clock::now();
        ASSERT_EQ(terminar(f, false), 0);
        const long total = std::chrono::duration_cast<microseconds>(Clock::now() - inicio).count();
        const long so = std::chrono::duration_cast<microseconds>(fechado - fechar).count();
        partida = medida == 0 ? total : std::min(partida, total);
        fechamento = medida == 0 ? so : std::min(fechamento, so);
        fila = conferir("depois da medida", {}, fila);
    }
    std::printf("partida %ld us, fechamento %ld us\n", partida, fechamento);
    std::bernoulli_distribution mirar(0.5);

    // The ranges follow the runs: the measured runs may have shared the machine with more work than
    // the later ones. A run that ended before its kill moment shows the range reaches past the
    // run's end, and it narrows by a tenth; a kill widens it by a fortieth. About one run in five
    // then ends whole, and the kills still fall over the whole of a run.
    long faixaPartida = partida + partida / 10;
    long faixaFechamento = fechamento + fechamento / 5;
    const auto ajustar = [](long& faixa, bool morto) {
        faixa = morto ? faixa + faixa / 40 : std::max(1L, faixa - faixa / 10);
    };

    int mortes = 0, inteiras = 0;
    for (int tentativa = 0; mortes < kMortes && tentativa < kMortes * 6; ++tentativa) {
        prepararCaixa();
        const std::set<int64_t> fechadosAntes = fechadosNoServidor();
        Filho f = iniciar("fechar");
        ASSERT_GT(f.pid, 0);
        bool vivo = true;
        long* faixa = nullptr;
        if (mirar(gerador)) {
            // A child that finds no register to close (it resolved the last one's closing) ends
            // without a closing.
            vivo = esperarLinha(f, "fechar");
            if (vivo) faixa = &faixaFechamento;
        } else {
            faixa = &faixaPartida;
        }
        if (faixa)
            std::this_thread::sleep_for(
                microseconds(std::uniform_int_distribution<long>(0, *faixa)(gerador)));
        int estado = 0;
        const bool matar = vivo && waitpid(f.pid, &estado, WNOHANG) == 0;
        if (faixa) ajustar(*faixa, matar);
        if (!matar && vivo) {
            // Ended by itself: reaped already.
            close(f.saida);
            ASSERT_TRUE(WIFEXITED(estado) && WEXITSTATUS(estado) == 0) << "the child failed";
            ++inteiras;
        } else if (!matar) {
            ASSERT_EQ(terminar(f, false), 0) << "the child failed";
            ++inteiras;
        } else {
            terminar(f, true);
            ++mortes;
        }
        fila = conferir("depois da tentativa " + std::to_string(tentativa), fechadosAntes, fila);
        if (HasFailure()) return;
    }
    std::printf("mortes %d, inteiras %d, caixas %zu, faixas %ld us e %ld us\n", mortes, inteiras,
                caixas_.size(), faixaPartida, faixaFechamento);
    EXPECT_GE(mortes, kMortes);

    // What is left is resolved undisturbed: every register closed on both sides, once.
    const std::set<int64_t> fechadosAntes = fechadosNoServidor();
    Filho f = iniciar("resolver");
    ASSERT_EQ(terminar(f, false), 0);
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
