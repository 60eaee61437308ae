/*
 * Wires the data download thread. A SyncThread is driven by the SincronizarDados flag and logs to
 * "log_Download_Dados". A DataDownloadPass has status, pause and stop callbacks that lead back
 * into that thread. Free functions create, fetch, test and stop one shared instance.
 */
#include "startup/sync/sincDados.h"

#include "startup/base/sync_flags.h"

namespace pdv::startup {

namespace {

SyncSingleton<TSincdados>& instancia() {
    static SyncSingleton<TSincdados> s;
    return s;
}

}  // namespace

// token is copied, not moved, into the base because passo_ is built after it and needs the same
// value.
TSincdados::TSincdados(std::string token, SyncStatusPanel painel, std::chrono::milliseconds intervalo,
                       std::chrono::milliseconds espacamento)
    : SyncThread(token, "log_Download_Dados", std::move(painel), {&SincronizarDados, intervalo, espacamento}),
      passo_(
          token, [this](const std::string& texto, const std::string& tipo) { ReportarStatus(texto, tipo); },
          [this](std::chrono::milliseconds ms) { Pausar(ms); }) {
    // The pass asks the thread whether a stop was requested.
    passo_.setStopCheck([this] { return stopRequested(); });
    // The structure pauses follow the thread's scale of pauses.
    passo_.setStructurePause(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::milliseconds(500) * pauseScale()));
}

TSincdados::~TSincdados() {
    // The pass calls back into this object: the thread ends before its members go.
    requestStop();
    wait();
}

void InitSincdados(std::string token, SyncStatusPanel painel) {
    instancia().Criar(std::move(token), std::move(painel));
}

TSincdados& ObterSincdados() {
    return instancia().Obter("Download Dados não inicializada. Chame InitSincdados primeiro.");
}

bool sincdadosExists() {
    return instancia().Existe();
}

void PararSincdados() {
    instancia().Parar();
}

}  // namespace pdv::startup
