// The frame of the synchronisation threads: the polling loop, the flag, failures escaping a pass,
// stopping in the middle of a long pause, the handles released before the thread reports
// finished, the singleton routines and the status kinds.
#include "startup/sync/sync_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "platform/db/database.h"
#include "platform/http/http.h"
#include "startup/base/udm.h"
#include "support/raw_http.h"
#include "support/temp_home.h"
#include "support/thread_exit_gate.h"
#include "support/wait.h"

using namespace pdv::startup;
using namespace std::chrono_literals;

namespace {

std::atomic<bool> querido{false};

// Counts its passes; the first one fails; each pass lowers the flag, then pauses as long as
// asked.
class Contadora : public SyncThread {
  public:
    explicit Contadora(std::chrono::milliseconds pausa = 0ms)
        : SyncThread("TOKEN", "log_teste", {}, {&querido, 500ms, 0ms}), pausa_(pausa) {}
    ~Contadora() override {
        requestStop();
        wait();
    }
    std::atomic<int> passes{0};
    std::atomic<bool> pausaInteira{true};

  protected:
    void Passo() override {
        querido = false;
        if (passes++ == 0) throw std::runtime_error("boom");
        pausaInteira = Pausar(pausa_);
    }

  private:
    std::chrono::milliseconds pausa_;
};

class SyncThreadTest : public ::testing::Test {
  protected:
    void SetUp() override {
        setPauseScale(0);
        querido = false;
    }
    void TearDown() override { setPauseScale(1); }
    pdv::test::TempHome home_;
};

TEST_F(SyncThreadTest, PassaSoComAFlagEFalhaNaoDerrubaAThread) {
    Contadora t;
    t.Iniciar();
    t.Iniciar();
    // The loop goes round a few times with the flag down: no pass.
    ASSERT_TRUE(pdv::test::waitUntil([&] { return t.Voltas() >= 3; }));
    EXPECT_EQ(t.passes, 0);

    querido = true;
    ASSERT_TRUE(pdv::test::waitUntil([&] { return t.Passes() == 1; }));
    EXPECT_EQ(t.Mensagem(), "Erro na thread: boom");
    EXPECT_EQ(t.Status(), SyncStatusError);
    EXPECT_NE(home_.read("log_teste.txt").find("Falha:Erro na thread: boom"), std::string::npos);

    querido = true;
    ASSERT_TRUE(pdv::test::waitUntil([&] { return t.Passes() == 2; }));
    EXPECT_EQ(t.passes, 2);
    t.Parar();
    EXPECT_TRUE(t.isFinished());
}

TEST_F(SyncThreadTest, PararCortaUmaPausaLonga) {
    setPauseScale(1);
    Contadora t(std::chrono::hours(1));
    querido = true;
    t.Iniciar();
    // The first pass fails and pauses 1 s; the second one starts its hour.
    ASSERT_TRUE(pdv::test::waitUntil([&] { return t.passes == 1; }));
    querido = true;
    ASSERT_TRUE(pdv::test::waitUntil([&] { return t.passes == 2; }));
    t.Parar();
    EXPECT_TRUE(t.isFinished());
    EXPECT_FALSE(t.pausaInteira);
}

TEST_F(SyncThreadTest, LiberaRedeEBancoAntesDeTerminar) {
    namespace db = pdv::platform::db;
    namespace http = pdv::platform::http;
    // One pass makes a network handle (a request to a port that refuses) and opens a database
    // connection, then holds the thread's exit clean-ups until the test has looked.
    class UsaRedeEBanco : public SyncThread {
      public:
        UsaRedeEBanco(std::string url, db::Database& base, pdv::test::ThreadExitGate& portao)
            : SyncThread("T", "log_rede", {}, {&querido, 1ms, 0ms}),
              url_(std::move(url)),
              base_(base),
              portao_(portao) {}
        ~UsaRedeEBanco() override {
            requestStop();
            wait();
        }
        std::atomic<int> feitos{0};

      protected:
        void Passo() override {
            querido = false;
            http::Request r;
            r.url = url_;
            http::perform(r);
            base_.handle();
            portao_.arm();
            ++feitos;
        }

      private:
        std::string url_;
        db::Database& base_;
        pdv::test::ThreadExitGate& portao_;
    };

    pdv::test::ClosedPort fechada;
    db::Database base(home_ / "extra.db");
    pdv::test::ThreadExitGate portao;
    const int redes = http::liveHandles();
    const int conexoes = db::openConnections();
    {
        UsaRedeEBanco t("http://127.0.0.1:" + std::to_string(fechada.port()) + "/", base, portao);
        querido = true;
        t.Iniciar();
        ASSERT_TRUE(pdv::test::waitUntil([&] { return t.feitos == 1; }));
        EXPECT_EQ(http::liveHandles(), redes + 1);
        EXPECT_EQ(db::openConnections(), conexoes + 1);
        t.Parar();
        EXPECT_TRUE(t.isFinished());
        // Finished: nothing of the thread's is left for its exit clean-ups.
        EXPECT_EQ(http::liveHandles(), redes);
        EXPECT_EQ(db::openConnections(), conexoes);
        portao.open();
    }
}

TEST_F(SyncThreadTest, RelatoSemAplicacaoVaiDiretoAoPainelEErroSoExato) {
    std::vector<std::pair<std::string, int>> vistos;
    SyncStatusPanel painel;
    painel.mostrarMensagem = [&](const std::string& m) { vistos.emplace_back(m, -1); };
    painel.mostrarStatus = [&](int s) { vistos.back().second = s; };
    class Parada : public SyncThread {
      public:
        using SyncThread::SyncThread;

      protected:
        void Passo() override {}
    } t("T", "log_relato", painel, {});
    t.ReportarStatus("a", "Erro");
    t.ReportarStatus("b", "processando");
    t.ReportarStatus("c", "qualquer");
    t.ReportarStatus("d", "erro");
    EXPECT_EQ(
        vistos,
        (std::vector<std::pair<std::string, int>>{
            {"a", SyncStatusError}, {"b", SyncStatusBusy}, {"c", SyncStatusNormal}, {"d", SyncStatusError}}));
    // Only the exact kind "erro" is logged.
    const std::string log = home_.read("log_relato.txt");
    EXPECT_EQ(log.find("Falha:a"), std::string::npos);
    EXPECT_NE(log.find("Falha:d"), std::string::npos);
}

TEST_F(SyncThreadTest, Singleton) {
    SyncSingleton<Contadora> s;
    EXPECT_FALSE(s.Existe());
    try {
        s.Obter("Contadora não inicializada.");
        FAIL();
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "Contadora não inicializada.");
    }
    Contadora& a = s.Criar();
    Contadora& b = s.Criar(5ms);
    EXPECT_EQ(&a, &b);
    EXPECT_EQ(&s.Obter("x"), &a);
    a.Iniciar();
    s.Parar();
    EXPECT_FALSE(s.Existe());
    s.Parar();  // nothing to stop
}

}  // namespace
