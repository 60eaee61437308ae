// A terminal as a separate process, for the tests that kill it: it queues its local sales (oldest
// first) a few at a time, and after each few runs a pass of the upload thread's work over the
// queue, here on its one thread, so its steps come in one order (kill_moments.h); once no sale is
// left here and the queue is empty it says its last mark and ends with status 0.
//
// Usage: fila_filho <home folder> <terminal token>
// conf.ini in the home folder points at the back office.
#include <cstdio>
#include <string>

#include "platform/paths/paths.h"
#include "startup/database/tabelas_terminal.h"
#include "startup/loja_local.h"
#include "startup/session/tobrik_pdv_sessao.h"
#include "startup/sync/fila_envio.h"
#include "startup/sync/sendJsonApi.h"
#include "support/kill_moments.h"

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
    pdv::test::marcos::instalar();
    try {
        pdv::platform::paths::setApplicationFolder(argv[1]);
        pdv::platform::paths::setWorkingFolder(argv[1]);
        DataModuleCreate();
        pdv::test::loja::abrirSessao(argv[2]);
        setPauseScale(0);
        int falhas = 0;
        {
            TSendJsonApi envio(argv[2], {});
            for (int64_t venda = proximaVenda(); venda != 0 || filaPendente() > 0; venda = proximaVenda()) {
                // One to three sales, by the first one's id, then the queue sent.
                for (int64_t n = 1 + venda % 3; venda != 0 && n > 0; --n, venda = proximaVenda()) {
                    const std::string id = std::to_string(venda);
                    pdv::platform::json::Object doc = MontarJsonVenda(id);
                    EnfileirarVenda(doc, id, true);
                }
                envio.EnviarFila();
                if (envio.Falhou()) {
                    std::fprintf(stderr, "fila_filho: o envio falhou\n");
                    ++falhas;
                    break;
                }
            }
        }
        releaseSession();
        Tdm::destroy();
        if (falhas == 0) pdv::test::marcos::fim();
        return falhas == 0 ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "fila_filho: %s\n", e.what());
        return 1;
    }
}
