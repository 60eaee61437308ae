// The upload thread against the sample back office: one pass at a time, then the running thread
// with a back office that fails, answers slowly or drops the connection.
#include "startup/sync/sendJsonApi.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <set>
#include <vector>

#include "startup/base/sync_flags.h"
#include "startup/loja_local.h"
#include "startup/sync/fila_envio.h"
#include "support/backoffice/recorded_requests.h"
#include "support/backoffice/sample_back_office.h"
#include "support/backoffice/upload_routes.h"
#include "support/core_application.h"
#include "support/files.h"
#include "support/raw_http.h"
#include "support/scripted_dialogs.h"
#include "support/temp_home.h"
#include "support/wait.h"

using namespace pdv::startup;
using namespace pdv::test::loja;
namespace json = pdv::platform::json;
using namespace std::chrono_literals;

namespace {

// Waits while this thread's queued calls run.
bool esperar(const std::function<bool()>& condicao, std::chrono::milliseconds limite = 20s) {
    // Hands waitUntil a step that runs this thread's pending Qt events for up to 10 ms at a time.
    // Status reports queued to the main thread therefore reach the panel while the condition is
    // awaited.
    return pdv::test::waitUntil(condicao, limite,
                                [] { QCoreApplication::processEvents(QEventLoop::AllEvents, 10); });
}

// Each test gets a fresh temp home, a started sample back office with conf.ini pointing at it, a
// data module loaded with the sample shop, a terminal token and an open session.
class UploadTest : public ::testing::Test {
  protected:
    // The sample shop is read once for the whole suite; SetUp loads it into each test's fresh
    // database.
    static void SetUpTestSuite() {
        pdv::test::coreApplication();
        shop_ = new pdv::test::SampleShop(pdv::test::sampleDataDir());
    }
    static void TearDownTestSuite() {
        delete shop_;
        shop_ = nullptr;
    }
    // Pauses run at scale 0 so retries do not wait. The three flags are cleared last, after the
    // setup's own database work, so every test starts with all of them down.
    void SetUp() override {
        setPauseScale(0);
        backoffice_.start();
        escreverConf(home_.dir(), backoffice_.baseUrl());
        DataModuleCreate();
        carregarLoja(*shop_);
        token_ = backoffice_.state().addTerminal(1, "Caixa 1").token;
        abrirSessao(token_);
        SincronizarEnvio = false;
        SincronizarDados = false;
        SincronizarImagens = false;
    }
    // Stops the upload thread before the session, data module and back office it uses are torn
    // down. It also drops the store hook, whose lambda captures this fixture.
    void TearDown() override {
        PararSendJsonApi();
        uploads().setAfterStore(nullptr);
        if (sessionExists()) releaseSession();
        Tdm::destroy();
        backoffice_.stop();
        setPauseScale(1);
    }

    // Entries the upload route accepted on this test's server, in arrival order.
    pdv::test::UploadStore& uploads() { return pdv::test::uploadStore(backoffice_.server()); }
    std::vector<std::string> corposRecebidos() {
        std::vector<std::string> out;
        for (const auto& e : uploads().entries())
            out.push_back(e.body);
        return out;
    }
    // Only requests whose path contains "/upload"; the token fetch and other routes are left out.
    std::vector<pdv::test::RecordedRequest> pedidosUpload() {
        return pdv::test::withPathContaining(backoffice_.requests(), "/upload");
    }
    // Queues n "caixa" entries (ids from base) and returns their texts in queue order.
    std::vector<std::string> enfileirarCaixas(int n, int base = 1) {
        // buildQueueEntry yields the same text enqueueEntry stores. The tests compare it both with
        // the queue rows and with the bodies the back office stored.
        std::vector<std::string> textos;
        for (int i = 0; i < n; ++i) {
            json::Object caixa{{"id", base + i}, {"status", "A"}, {"saldo_abertura", 10.5}};
            enqueueEntry(kEntradaCaixa, caixa);
            textos.push_back(buildQueueEntry(kEntradaCaixa, caixa));
        }
        return textos;
    }
    std::vector<std::string> fila() {
        // Queue rows ordered by id, which is the order they were queued and are sent in.
        return pdv::test::rows(banco(), "select json from sincronizacao order by id");
    }

    static pdv::test::SampleShop* shop_;
    pdv::test::TempHome home_;
    pdv::test::SampleBackOffice backoffice_;
    pdv::test::ScopedDialogs dialogs_;
    std::string token_;
};

pdv::test::SampleShop* UploadTest::shop_ = nullptr;

// With an empty queue a pass sends nothing and lowers SincronizarEnvio. Its message is
// "Sincronizado..  " followed by a stamp; only the stamp's length is checked against the
// dd/mm/yyyy hh:mm shape.
TEST_F(UploadTest, FilaVaziaSincronizaSemLevantarFlags) {
    TSendJsonApi t(token_, {});
    SincronizarEnvio = true;
    t.EnviarFila();
    // rfind at position 0 is a starts-with test.
    EXPECT_EQ(t.Mensagem().rfind("Sincronizado..  ", 0), 0u);
    EXPECT_EQ(t.Mensagem().size(), std::string("Sincronizado..  dd/mm/yyyy hh:mm").size());
    EXPECT_EQ(t.Status(), SyncStatusNormal);
    EXPECT_FALSE(SincronizarEnvio);
    EXPECT_FALSE(SincronizarDados);
    EXPECT_FALSE(SincronizarImagens);
    EXPECT_TRUE(pedidosUpload().empty());
}

// The sale's queue text is built inside EnfileirarVenda, so the expected texts are re-read from
// the queue after all three are queued.
TEST_F(UploadTest, EntradasEnviadasEmOrdemEApagadas) {
    // A sale, a register opening and a store-credit log, queued as the program does.
    const int64_t venda = criarVenda("upload");
    json::Object doc = MontarJsonVenda(std::to_string(venda));
    std::vector<std::string> textos = enfileirarCaixas(1);
    EnfileirarVenda(doc, std::to_string(venda), true);
    enqueueEntry(kEntradaLogFinanceiro, json::Object{{"hash", "h1"}});
    textos = fila();
    ASSERT_EQ(textos.size(), 3u);
    SincronizarDados = false;  // every local connection raises the download flags
    SincronizarImagens = false;

    TSendJsonApi t(token_, {});
    t.EnviarFila();
    // The bodies stored equal the queue rows, in queue order, and each row is deleted once it is
    // accepted.
    EXPECT_EQ(corposRecebidos(), textos);
    EXPECT_TRUE(fila().empty());
    EXPECT_EQ(t.Enviados(), 3u);
    EXPECT_EQ(t.Status(), SyncStatusNormal);
    // After a pass that sent entries, SincronizarEnvio stays up and both download flags are
    // raised, so another upload pass follows.
    EXPECT_TRUE(SincronizarEnvio);
    EXPECT_TRUE(SincronizarDados);
    EXPECT_TRUE(SincronizarImagens);
    std::vector<std::string> tipos;
    for (const auto& e : uploads().entries())
        tipos.push_back(e.kind);
    EXPECT_EQ(tipos, (std::vector<std::string>{"caixa", "venda", "logFinanceiro"}));

    const auto pedidos = pedidosUpload();
    ASSERT_EQ(pedidos.size(), 3u);
    // The second request is the sale, the middle entry.
    const auto& p = pedidos[1];
    EXPECT_EQ(p.method, "POST");
    EXPECT_EQ(p.path, "/general/pdv/" + token_ + "/upload");
    // The body is the queued text with CRLF appended.
    EXPECT_EQ(p.body, textos[1] + "\r\n");
    // substr(7) strips the seven characters of "Bearer " before the token is checked.
    EXPECT_TRUE(backoffice_.state().bearerValid(pdv::test::headerOf(p, "Authorization").substr(7)));
    // The helper's "<ausente>" marks a header that was not sent.
    EXPECT_EQ(pdv::test::headerOf(p, "wb-signature"), "<ausente>");
    EXPECT_EQ(pdv::test::headerOf(p, "data-auth"), "<ausente>");
    // The certificate password never leaves the terminal.
    EXPECT_EQ(p.body.find("\"senha\""), std::string::npos);

    // The raised flag brings a pass that finds the queue empty and lowers it.
    SincronizarDados = false;
    // The follow-up pass finds the queue empty: it lowers the flag and sends nothing, so the
    // request count stays at 3.
    t.EnviarFila();
    EXPECT_FALSE(SincronizarEnvio);
    EXPECT_FALSE(SincronizarDados);
    EXPECT_EQ(pedidosUpload().size(), 3u);
}

// The refused entry stops the pass. Entries behind it are not sent, and the next pass resends it.
TEST_F(UploadTest, EntradaRecusadaBloqueiaAsSeguintesAteSerAceita) {
    const std::vector<std::string> textos = enfileirarCaixas(3);
    SincronizarDados = false;
    // The back office refuses the entry that follows the first one it stored.
    uploads().setAfterStore([this](const pdv::test::UploadedEntry& e) {
        // Entry number 1 is the first stored. failNext then answers the next single request under
        // the prefix with 500, which here is the second entry.
        if (e.number == 1) backoffice_.failNext(500, R"({"msg":"erro interno"})", 1, "/general/pdv/");
    });
    TSendJsonApi t(token_, {});
    t.EnviarFila();
    EXPECT_EQ(corposRecebidos(), std::vector<std::string>{textos[0]});
    EXPECT_EQ(fila(), (std::vector<std::string>{textos[1], textos[2]}));
    EXPECT_TRUE(t.Falhou());
    EXPECT_EQ(t.Status(), SyncStatusError);
    EXPECT_EQ(t.Mensagem(), "Falha ao enviar. Consulte o log (log_falha_upload.txt)");
    EXPECT_TRUE(SincronizarEnvio);
    // SincronizarDados stays down after a pass that failed, even though one entry went through.
    EXPECT_FALSE(SincronizarDados);
    const std::string log = home_.read("log_falha_upload.txt");
    EXPECT_NE(log.find("Falha:Falha ao enviar. Consulte o log (log_falha_upload.txt)"), std::string::npos);
    EXPECT_NE(log.find("retorno: {\"msg\":\"erro interno\"}"), std::string::npos);

    t.EnviarFila();
    // The retry stores the second and third entries once each, so the stored list is exactly the
    // three texts.
    EXPECT_EQ(corposRecebidos(), textos);
    EXPECT_TRUE(fila().empty());
    EXPECT_FALSE(t.Falhou());
    EXPECT_TRUE(SincronizarDados);
}

// Statuses 201, 204 and 207 count as accepted; 208, 401 and 503 do not. The 204 answer is sent
// with an empty body.
TEST_F(UploadTest, SucessoEDe200A207) {
    struct Caso {
        int status;
        bool aceita;
    };
    for (const Caso c : {Caso{201, true}, Caso{204, true}, Caso{207, true}, Caso{208, false},
                         Caso{401, false}, Caso{503, false}}) {
        // The queue is emptied each round so each status is tried on exactly one entry.
        pdv::test::loja::sql("delete from sincronizacao");
        enfileirarCaixas(1);
        // failNext only sets the answer of the next request under the prefix; here it is also used
        // for 2xx answers.
        backoffice_.failNext(c.status, c.status == 204 ? "" : R"({"msg":"x"})", 1, "/general/pdv/");
        TSendJsonApi t(token_, {});
        t.EnviarFila();
        EXPECT_EQ(fila().empty(), c.aceita) << c.status;
        EXPECT_EQ(t.Status(), c.aceita ? SyncStatusNormal : SyncStatusError) << c.status;
    }
}

// Only 41, queued with status "F", loses its local row. 42 is open and 43 was queued with a
// lowercase "f", so both rows stay: the result is "42,43".
TEST_F(UploadTest, CaixaFechadoApagaORegistroLocal) {
    pdv::test::loja::sql("insert into financeiro_caixa (id, status) values (41, 'F'), (42, 'A'), (43, 'F')");
    enqueueEntry(kEntradaCaixa, json::Object{{"id", 41}, {"status", "F"}});
    enqueueEntry(kEntradaCaixa, json::Object{{"id", 42}, {"status", "A"}});
    enqueueEntry(kEntradaCaixa, json::Object{{"id", 43}, {"status", "f"}});
    TSendJsonApi t(token_, {});
    t.EnviarFila();
    EXPECT_TRUE(fila().empty());
    EXPECT_EQ(valor("select group_concat(id) from (select id from financeiro_caixa order by id)"), "42,43");
}

TEST_F(UploadTest, TextoQueNaoEJsonVaiParaFalhasEAFilaSegue) {
    enfileirarCaixas(1, 1);
    // Row 2 is cut-off JSON and row 3 is an array, not an object; the caixa entries around them
    // become rows 1 and 4.
    pdv::test::loja::sql("insert into sincronizacao(json) values ('{\"venda\":{\"id\":1'), ('[1,2]')");
    enfileirarCaixas(1, 2);
    // Read before the pass: positions 0 and 3 are the two caixa entries.
    const std::vector<std::string> validas = {fila()[0], fila()[3]};

    TSendJsonApi t(token_, {});
    t.EnviarFila();
    EXPECT_EQ(corposRecebidos(), validas);
    EXPECT_TRUE(fila().empty());
    // Each bad row moves to sincronizacao_falha under its queue id, and the pass goes on to send
    // row 4.
    EXPECT_EQ(valor("select group_concat(sincronizacao_id || ':' || json, '|') from sincronizacao_falha"),
              "2:{\"venda\":{\"id\":1|3:[1,2]");
    // Both moved rows carry a non-empty error and creation date.
    EXPECT_EQ(contar("sincronizacao_falha", "erro <> '' and datacriacao <> ''"), 2);
    const std::string log = home_.read("log_falha_upload.txt");
    EXPECT_NE(log.find("Falha:Registro 2 inválido movido para sincronizacao_falha"), std::string::npos);
    EXPECT_NE(log.find("Consulta_Api Function : "), std::string::npos);
}

// With the back office down nothing leaves the queue.
TEST_F(UploadTest, BackofficeForaDoArEErroInternoFicamNaFila) {
    const std::vector<std::string> textos = enfileirarCaixas(2);
    backoffice_.stop();
    TSendJsonApi t(token_, {});
    t.EnviarFila();
    EXPECT_EQ(fila(), textos);
    EXPECT_EQ(t.Status(), SyncStatusError);
    // The thread's log says why, not only where to look.
    const std::string motivo = "retorno: o servidor não respondeu (" + backoffice_.baseUrl() +
                               "general/pdv/" + token_.substr(0, 4) + "****/upload): ";
    EXPECT_NE(home_.read("log_falha_upload.txt").find(motivo), std::string::npos)
        << home_.read("log_falha_upload.txt");

    // Without a session there is no bearer token: the failure lines, with the terminal token
    // masked.
    releaseSession();
    // With no session the request is not made, and the log gets the query's failure lines instead.
    t.EnviarFila();
    EXPECT_EQ(fila(), textos);
    const std::string log = home_.read("log_falha_upload.txt");
    EXPECT_NE(log.find("Consulta_Api Function : "), std::string::npos);
    EXPECT_NE(log.find("URl : " + backoffice_.baseUrl()), std::string::npos);
    EXPECT_NE(log.find("endPoint : general/pdv/" + token_.substr(0, 4) + "****/upload"), std::string::npos);
    EXPECT_NE(log.find("rota : "), std::string::npos);
    // The full terminal token appears nowhere in the log.
    EXPECT_EQ(log.find(token_), std::string::npos);
}

// Every panel callback records the QThread it ran on; the test later requires that this is only
// the application's main thread.
TEST_F(UploadTest, ThreadMostraEstadoNaThreadPrincipalEPara) {
    std::vector<std::string> mensagens;
    std::vector<int> estados;
    std::set<QThread*> threads;
    SyncStatusPanel painel;
    painel.mostrarMensagem = [&](const std::string& m) {
        mensagens.push_back(m);
        threads.insert(QThread::currentThread());
    };
    painel.mostrarStatus = [&](int s) {
        estados.push_back(s);
        threads.insert(QThread::currentThread());
    };
    // Before InitSendJsonApi there is no instance and ObterSendJsonApi throws.
    EXPECT_THROW(ObterSendJsonApi(), std::logic_error);
    const std::vector<std::string> textos = enfileirarCaixas(5);
    SincronizarEnvio = true;
    InitSendJsonApi(token_, painel);
    // A second Init while one exists is ignored, so the token stays the first one.
    InitSendJsonApi("OUTRO", {});  // exists: nothing
    EXPECT_EQ(ObterSendJsonApi().Token(), token_);
    // A report reaches the display only when the main thread runs its queued calls; of quick
    // reports the display shows the latest.
    ObterSendJsonApi().ReportarStatus("primeiro", "normal");
    ObterSendJsonApi().ReportarStatus("segundo", "PROCESSANDO");
    EXPECT_TRUE(mensagens.empty());
    // Only one queued display ran for both reports: it showed "segundo", and "PROCESSANDO" mapped
    // to the busy kind.
    QCoreApplication::processEvents();
    EXPECT_EQ(mensagens, std::vector<std::string>{"segundo"});
    EXPECT_EQ(estados, std::vector<int>{SyncStatusBusy});
    // Starting an already running thread again is expected to be harmless.
    ObterSendJsonApi().Iniciar();
    ObterSendJsonApi().Iniciar();
    // Sent, then a pass that found the queue empty: nothing more is reported after it.
    ASSERT_TRUE(
        esperar([&] { return fila().empty() && !SincronizarEnvio && ObterSendJsonApi().Passes() >= 2; }));
    ASSERT_TRUE(
        esperar([&] { return !mensagens.empty() && mensagens.back().rfind("Sincronizado", 0) == 0; }));
    EXPECT_EQ(corposRecebidos(), textos);
    EXPECT_EQ(threads, std::set<QThread*>{QCoreApplication::instance()->thread()});
    EXPECT_EQ(estados.back(), SyncStatusNormal);

    // Work queued later is picked up by the running thread.
    const std::vector<std::string> mais = enfileirarCaixas(2, 10);
    // 5 entries earlier plus 2 now make 7 stored.
    ASSERT_TRUE(esperar([&] { return uploads().size() == 7; }));

    // Stopping also destroys the instance, so it no longer exists and Obter throws with the Init
    // hint.
    PararSendJsonApi();
    EXPECT_FALSE(sendJsonApiExists());
    try {
        ObterSendJsonApi();
        FAIL();
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "SendJsonApi não inicializada. Chame InitSendJsonApi primeiro.");
    }
    // Nothing reaches the display once the thread is gone.
    const std::size_t vistas = mensagens.size();
    // Reports still queued when the thread stopped show nothing.
    QCoreApplication::processEvents();
    EXPECT_EQ(mensagens.size(), vistas);
}

TEST_F(UploadTest, ThreadApagaAsEntradasAceitasComSincronizacaoTotal) {
    // The thread deletes each accepted entry on its own connection, which must sync every commit
    // to disk (FULL, under WAL): an entry the back office took is not queued again after a power
    // cut, and the next one is not sent before that.
    enfileirarCaixas(3);
    // Annotates the connection's mode for each delete on sincronizacao.
    anotarModoDaConexao("sincronizacao", "delete");
    SincronizarEnvio = true;
    InitSendJsonApi(token_, {});
    ObterSendJsonApi().Iniciar();
    ASSERT_TRUE(esperar([&] { return fila().empty(); }));
    PararSendJsonApi();
    // Three annotations, one per deleted entry, all with the single mode listed.
    EXPECT_EQ(contar("modo_gravacao"), 3);
    EXPECT_EQ(modosAnotados(), std::vector<std::string>{"sincronizacao|2|wal"});
}

// Faults by stored entry: after #3, three requests fail with 500; after #10, two connections drop;
// after #18, four answers are delayed 150 ms; after #25, one 503, one drop and two delays. The
// 3+2+1+1 = 7 failed requests are each retried, so at least 40+7 requests arrive.
TEST_F(UploadTest, BackofficeInstavelMantemAOrdemEAFilaEsvazia) {
    const std::vector<std::string> textos = enfileirarCaixas(40);
    // Faults spread over the run: after some stored entries the next requests fail, are slow or
    // are cut half-way. None of them reaches the route, so nothing may arrive twice.
    uploads().setAfterStore([this](const pdv::test::UploadedEntry& e) {
        const std::string prefixo = "/general/pdv/";
        switch (e.number) {
            case 3:
                backoffice_.failNext(500, R"({"msg":"instavel"})", 3, prefixo);
                break;
            case 10:
                backoffice_.dropNext(2, prefixo);
                break;
            case 18:
                backoffice_.delayNext(150ms, 4, prefixo);
                break;
            case 25:
                backoffice_.failNext(503, "Service Unavailable", 1, prefixo);
                backoffice_.dropNext(1, prefixo);
                backoffice_.delayNext(100ms, 2, prefixo);
                break;
            default:
                break;
        }
    });
    SincronizarEnvio = true;
    InitSendJsonApi(token_, {});
    ObterSendJsonApi().Iniciar();
    // 60 s allows for the faults and their retries.
    ASSERT_TRUE(esperar([&] { return fila().empty(); }, 60s));
    PararSendJsonApi();
    EXPECT_EQ(corposRecebidos(), textos);
    EXPECT_GE(pedidosUpload().size(), textos.size() + 7);
    EXPECT_NE(home_.read("log_falha_upload.txt").find("retorno: {\"msg\":\"instavel\"}"), std::string::npos);
}

TEST_F(UploadTest, PararDuranteUmEnvioLentoTerminaOEnvioEDeixaORestoNaFila) {
    const std::vector<std::string> textos = enfileirarCaixas(4);
    // Only the first request under the prefix is held, for 1.5 s.
    backoffice_.delayNext(1500ms, 1, "/general/pdv/");
    SincronizarEnvio = true;
    InitSendJsonApi(token_, {});
    ObterSendJsonApi().Iniciar();
    // Waits until the first upload reached the back office, so the stop comes while its answer is
    // held.
    ASSERT_TRUE(esperar([&] { return !pedidosUpload().empty(); }));
    PararSendJsonApi();
    // The entry in flight was accepted and left the queue; the pass ended there.
    EXPECT_EQ(corposRecebidos(), std::vector<std::string>{textos[0]});
    EXPECT_EQ(fila(), (std::vector<std::string>{textos[1], textos[2], textos[3]}));
}

// Over a run of failing passes, the failure must be written to the log once; the log then stays
// quiet until the run ends.
TEST_F(UploadTest, FalhaRepetidaLogaUmaVezEOFimComAContagem) {
    const std::string falha = "Falha ao enviar. Consulte o log (log_falha_upload.txt)";
    const std::vector<std::string> textos = enfileirarCaixas(1);
    // Every host is a port that refuses connections.
    pdv::test::ClosedPort fechada;
    // conf.ini now points every request at a port that refuses connections.
    escreverConf(home_.dir(), "http://127.0.0.1:" + std::to_string(fechada.port()) + "/");
    // Total newline count across all .txt logs in the home folder.
    auto linhasDeLog = [this] {
        std::size_t n = 0;
        for (const auto& arquivo : std::filesystem::directory_iterator(home_.dir())) {
            if (arquivo.path().extension() != ".txt") continue;
            const std::string texto = pdv::test::readFile(arquivo.path());
            n += static_cast<std::size_t>(std::count(texto.begin(), texto.end(), '\n'));
        }
        return n;
    };
    auto vezes = [](const std::string& texto, const std::string& trecho) {
        std::size_t n = 0;
        // Searching again from p+1 also counts overlapping matches.
        for (std::size_t p = texto.find(trecho); p != std::string::npos; p = texto.find(trecho, p + 1))
            ++n;
        return n;
    };

    SincronizarEnvio = true;
    InitSendJsonApi(token_, {});
    ObterSendJsonApi().Iniciar();
    ASSERT_TRUE(esperar([] { return ObterSendJsonApi().Passes() >= 20; }));
    const std::size_t linhas = linhasDeLog();
    EXPECT_GT(linhas, 0u);
    ASSERT_TRUE(esperar([] { return ObterSendJsonApi().Passes() >= 60; }));
    // Passes 20 to 60 all failed the same way and added no log line.
    EXPECT_EQ(linhasDeLog(), linhas);
    EXPECT_EQ(vezes(home_.read("log_falha_upload.txt"), "Falha:" + falha), 1u);
    // The display still shows every failing pass.
    EXPECT_TRUE(esperar([&] { return ObterSendJsonApi().Mensagem() == falha; }));

    // The back office comes back (conf.ini replaced whole: the thread reads it at every request):
    // the queue drains and the run's end is logged with its count.
    pdv::test::writeFile(home_ / "conf.ini.novo", pdv::test::clientConf(backoffice_.baseUrl()));
    // rename swaps in the new conf.ini in one step, so a request reads either the old file or the
    // new one whole.
    std::filesystem::rename(home_ / "conf.ini.novo", home_ / "conf.ini");
    ASSERT_TRUE(esperar([&] { return fila().empty(); }));
    PararSendJsonApi();
    EXPECT_EQ(corposRecebidos(), textos);
    const std::string log = home_.read("log_falha_upload.txt");
    const std::string fim = "Falha encerrada após ";
    const std::size_t p = log.find(fim);
    ASSERT_NE(p, std::string::npos) << log;
    // stoi reads the count right after "Falha encerrada após ". The run spanned at least the 60
    // failing passes awaited above.
    EXPECT_GE(std::stoi(log.substr(p + fim.size())), 60);
    EXPECT_NE(log.find(" ocorrências seguidas", p), std::string::npos);
}

}  // namespace
