// Stopping the three synchronisation threads: each releases its network handle and database
// connection before it reports finished, however often it is started and stopped, and a stop
// cuts a request the back office never answers, with nothing sent after it.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "platform/db/database.h"
#include "platform/http/http.h"
#include "startup/base/sync_flags.h"
#include "startup/loja_local.h"
#include "startup/sync/fila_envio.h"
#include "startup/sync/sendJsonApi.h"
#include "startup/sync/sincDados.h"
#include "startup/sync/sincImage.h"
#include "support/backoffice/recorded_requests.h"
#include "support/backoffice/sample_back_office.h"
#include "support/backoffice/upload_routes.h"
#include "support/core_application.h"
#include "support/scripted_dialogs.h"
#include "support/temp_home.h"
#include "support/wait.h"

using namespace pdv::startup;
using namespace pdv::test::loja;
namespace json = pdv::platform::json;
using namespace std::chrono_literals;

namespace {

// One synchronisation thread as the main window runs it.
struct Fio {
    const char* nome;
    const char* rota;  // a piece of the path of the request a pass starts with
    std::function<void(const std::string& token)> iniciar;
    std::function<void()> parar;
    std::function<uint64_t()> passes;
};

const std::vector<Fio>& fios() {
    static const std::vector<Fio> lista = {
        {"upload", "/upload",
         [](const std::string& token) {
             SincronizarEnvio = true;
             InitSendJsonApi(token, {});
             ObterSendJsonApi().Iniciar();
         },
         [] { PararSendJsonApi(); }, [] { return ObterSendJsonApi().Passes(); }},
        {"imagens", "/download-image",
         [](const std::string& token) {
             SincronizarImagens = true;
             IniTSincImage(token, {});
             ObterSincImage().Iniciar();
         },
         [] { PararSincImage(); }, [] { return ObterSincImage().Passes(); }},
        {"dados", "/download-refresh",
         [](const std::string& token) {
             SincronizarDados = true;
             InitSincdados(token, {});
             ObterSincdados().Iniciar();
         },
         [] { PararSincdados(); }, [] { return ObterSincdados().Passes(); }},
    };
    return lista;
}

class SyncStopTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { pdv::test::coreApplication(); }
    void SetUp() override {
        setPauseScale(0);
        backoffice_.start();
        escreverConf(home_.dir(), backoffice_.baseUrl());
        DataModuleCreate();
        pdv::test::SampleShop shop(pdv::test::sampleDataDir());
        carregarLoja(shop);
        token_ = backoffice_.state().addTerminal(1, "Caixa 1").token;
        abrirSessao(token_);
        // The bearer token is fetched here, so the threads' first requests are their own.
        ASSERT_FALSE(ObterToken().empty());
    }
    void TearDown() override {
        for (auto it = fios().rbegin(); it != fios().rend(); ++it)
            it->parar();
        SincronizarEnvio = false;
        SincronizarDados = false;
        SincronizarImagens = false;
        if (sessionExists()) releaseSession();
        Tdm::destroy();
        backoffice_.stop();
        setPauseScale(1);
    }

    std::size_t pedidosCom(const std::string& trecho) {
        return pdv::test::withPathContaining(backoffice_.requests(), trecho).size();
    }

    // Runs parar on a thread of its own; true when it returned within the limit. Otherwise the
    // back office is stopped, which ends every request it holds, and the stop is awaited.
    bool paraAntesDe(std::chrono::seconds limite, const std::function<void()>& parar) {
        std::atomic<bool> parou{false};
        std::thread t([&] {
            parar();
            parou = true;
        });
        const bool aTempo = pdv::test::waitUntil([&] { return parou.load(); }, limite);
        if (!aTempo) backoffice_.stop();
        t.join();
        return aTempo;
    }

    pdv::test::TempHome home_;
    pdv::test::SampleBackOffice backoffice_;
    pdv::test::ScopedDialogs dialogs_;
    std::string token_;
};

TEST_F(SyncStopTest, CadaParadaDevolveRedeEBanco) {
    const int redes = pdv::platform::http::liveHandles();
    const int conexoes = pdv::platform::db::openConnections();
    for (int volta = 0; volta < 25; ++volta) {
        enqueueEntry(kEntradaCaixa, json::Object{{"id", volta + 1}, {"status", "A"}});
        for (const Fio& f : fios())
            f.iniciar(token_);
        for (const Fio& f : fios())
            ASSERT_TRUE(pdv::test::waitUntil([&] { return f.passes() >= 1; })) << f.nome << " " << volta;
        for (auto it = fios().rbegin(); it != fios().rend(); ++it)
            it->parar();
        ASSERT_EQ(pdv::platform::http::liveHandles(), redes) << volta;
        ASSERT_EQ(pdv::platform::db::openConnections(), conexoes) << volta;
    }
}

TEST_F(SyncStopTest, PararCortaUmPedidoSemRespostaENadaMaisSai) {
    for (int id = 1; id <= 4; ++id)
        enqueueEntry(kEntradaCaixa, json::Object{{"id", id}, {"status", "A"}});
    for (const Fio& f : fios()) {
        SCOPED_TRACE(f.nome);
        // The back office takes the thread's requests and never answers them.
        backoffice_.clearFaults();
        backoffice_.delayNext(std::chrono::hours(1), 1000, "/general/pdv/");
        f.iniciar(token_);
        ASSERT_TRUE(pdv::test::waitUntil([&] { return pedidosCom(f.rota) == 1; }));
        const std::size_t recebidos = backoffice_.requests().size();
        ASSERT_TRUE(paraAntesDe(30s, f.parar)) << "the stop waited for the back office";
        EXPECT_EQ(backoffice_.requests().size(), recebidos);
        backoffice_.clearRequests();
    }
    // The entry in flight got no answer: it and those behind it stay queued.
    EXPECT_EQ(contar("sincronizacao"), 4);
    EXPECT_EQ(pdv::test::uploadStore(backoffice_.server()).size(), 0u);
}

}  // namespace
