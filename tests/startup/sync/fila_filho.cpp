// A terminal as a separate process, for the tests that kill it: it queues every local sale (oldest
// first) while the upload thread sends the queue, then waits until the queue is empty and ends
// with status 0.
//
// Usage: fila_filho <home folder> <terminal token>
// conf.ini in the home folder points at the back office.
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "platform/paths/paths.h"
#include "startup/base/sync_flags.h"
#include "startup/base/udm.h"
#include "startup/loja_local.h"
#include "startup/session/tobrik_pdv_sessao.h"
#include "startup/sync/fila_envio.h"
#include "startup/sync/sendJsonApi.h"

using namespace pdv::startup;

namespace {

// The oldest local sale; 0 when none is left.
int64_t proximaVenda() {
    return std::stoll(pdv::test::loja::valor("select ifnull(min(hibrido_id), 0) from vendas"));
}

int64_t filaPendente() {
    return pdv::test::loja::contar("sincronizacao");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "uso: fila_filho <pasta> <token>\n");
        return 2;
    }
    try {
        pdv::platform::paths::setApplicationFolder(argv[1]);
        pdv::platform::paths::setWorkingFolder(argv[1]);
        Tdm::DataModuleCreate();
        pdv::test::loja::abrirSessao(argv[2]);
        setPauseScale(0);

        SincronizarEnvio = true;
        InitSendJsonApi(argv[2], {});
        ObterSendJsonApi().Iniciar();

        for (int64_t venda = proximaVenda(); venda != 0; venda = proximaVenda()) {
            const std::string id = std::to_string(venda);
            pdv::platform::json::Object doc = MontarJsonVenda(id);
            EnfileirarVenda(doc, id, true);
            std::this_thread::sleep_for(std::chrono::milliseconds(venda % 3));
        }
        while (filaPendente() > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        PararSendJsonApi();
        releaseSession();
        Tdm::destroy();
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "fila_filho: %s\n", e.what());
        return 1;
    }
}
