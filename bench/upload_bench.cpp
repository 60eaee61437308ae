// Draining the upload queue: N sale documents (default 10,000) posted by the upload thread's pass
// to the sample back office on 127.0.0.1, each deleted from the queue once accepted. Beside it,
// the same N bodies posted by plain HTTP calls (the round trips alone, the back office's work
// included), so the share of the drain spent outside the HTTP round trip holds on a noisy machine.
//
//   upload_bench [entries]
//
// The pass runs with its pacing pauses off (the program waits 1 s after every entry).

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/db/query.h"
#include "platform/db/transaction.h"
#include "platform/http/http.h"
#include "platform/paths/paths.h"
#include "startup/backoffice/backoffice.h"
#include "startup/base/sync_flags.h"
#include "startup/loja_local.h"
#include "startup/sync/fila_envio.h"
#include "startup/sync/sendJsonApi.h"
#include "support/backoffice/sample_back_office.h"
#include "support/backoffice/upload_routes.h"
#include "support/temp_home.h"

using Clock = std::chrono::steady_clock;
using namespace pdv::startup;
namespace loja = pdv::test::loja;

namespace {

double segundos(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

// N queue entries: one real sale document (built and queued as the closing does), repeated with a
// different document number and obs each time. Returns their texts in queue order.
std::vector<std::string> encherFila(int n) {
    const int64_t venda = loja::criarVenda("modelo", 0.5);
    pdv::platform::json::Object doc = MontarJsonVenda(std::to_string(venda));
    EnfileirarVenda(doc, std::to_string(venda), false);
    std::vector<std::string> textos;
    textos.reserve(static_cast<std::size_t>(n));
    pdv::platform::db::Transaction tx(banco());
    pdv::platform::db::Query q(banco());
    q.setSql("insert into sincronizacao(json) values (?)");
    for (int i = 0; i < n; ++i) {
        doc["documento"] = 100000 + i;
        doc["obs"] = "bench-" + std::to_string(i);
        textos.push_back(buildQueueEntry(kEntradaVenda, doc));
        q.clearParams();
        q.bind(1, textos.back());
        q.execSql();
    }
    tx.commit();
    return textos;
}

}  // namespace

int main(int argc, char** argv) {
    const int n = argc > 1 ? std::atoi(argv[1]) : 10000;
    if (n <= 0) {
        std::fprintf(stderr, "uso: upload_bench [entradas]\n");
        return 2;
    }
    pdv::test::TempHome home;
    pdv::test::SampleBackOffice backoffice;
    backoffice.start();
    loja::escreverConf(home.dir(), backoffice.baseUrl());
    DataModuleCreate();
    {
        pdv::test::SampleShop shop(pdv::test::sampleDataDir());
        loja::carregarLoja(shop);
    }
    const std::string token = backoffice.state().addTerminal(1, "bench").token;
    loja::abrirSessao(token);
    setPauseScale(0);

    const std::vector<std::string> textos = encherFila(n);
    std::size_t bytes = 0;
    for (const auto& t : textos)
        bytes += t.size();
    std::printf("upload queue: %d sale documents, %.1f KiB each on average (%s)\n", n,
                static_cast<double>(bytes) / n / 1024.0, home.dir().c_str());

    // The upload pass, on its own thread as in the program.
    pdv::test::UploadStore& store = pdv::test::uploadStore(backoffice.server());
    double drenagem = 0;
    {
        TSendJsonApi thread(token, {});
        SincronizarEnvio = true;
        const auto t0 = Clock::now();
        thread.Iniciar();
        while (store.size() < static_cast<std::size_t>(n) || loja::contar("sincronizacao") > 0)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        drenagem = segundos(t0, Clock::now());
        thread.Parar();
        if (thread.Enviados() != static_cast<uint64_t>(n)) {
            std::fprintf(stderr, "sent %llu of %d\n", static_cast<unsigned long long>(thread.Enviados()), n);
            return 1;
        }
    }
    const auto recebidas = store.entries();
    for (std::size_t i = 0; i < textos.size(); ++i) {
        if (recebidas[i].body != textos[i]) {
            std::fprintf(stderr, "entry %zu arrived out of order\n", i);
            return 1;
        }
    }

    // The round trips alone: the same bodies, headers and route, on one kept-alive connection.
    store.clear();
    backoffice.clearRequests();
    pdv::platform::http::Request req;
    req.method = "POST";
    req.url = backoffice.baseUrl() + "general/pdv/" + token + "/upload";
    req.headers = {{"Authorization", "Bearer " + ObterToken()},
                   {"Accept", "*/*"},
                   {"Content-Type", "application/json"},
                   {"Accept-Encoding", "gzip"}};
    const auto r0 = Clock::now();
    for (const std::string& t : textos) {
        req.body = t + "\r\n";
        auto resp = pdv::platform::http::perform(req);
        if (!resp.isSuccess()) {
            std::fprintf(stderr, "reference post failed: %ld %s\n", resp.status, resp.error.c_str());
            return 1;
        }
    }
    const double idaEVolta = segundos(r0, Clock::now());

    std::printf("drain (upload pass)     %8.3f s  %9.0f entries/s\n", drenagem, n / drenagem);
    std::printf("HTTP round trips alone  %8.3f s  %9.0f entries/s\n", idaEVolta, n / idaEVolta);
    std::printf("drain / round trips     %8.2fx\n", drenagem / idaEVolta);
    std::printf(
        "outside the round trip  %8.1f %% of the drain (%.3f ms per entry: reading the queue, "
        "parsing the entry, deleting it with a synced commit, status reports)\n",
        100.0 * (drenagem - idaEVolta) / drenagem, 1000.0 * (drenagem - idaEVolta) / n);

    releaseSession();
    Tdm::destroy();
    backoffice.stop();
    return 0;
}
