#include "startup/sync/sincDados.h"

#include "startup/base/sync_flags.h"

namespace pdv::startup {

namespace {

SyncSingleton<TSincdados>& instancia() {
    static SyncSingleton<TSincdados> s;
    return s;
}

}  // namespace

TSincdados::TSincdados(std::string token, PainelSincronizacao painel, std::chrono::milliseconds intervalo,
                       std::chrono::milliseconds espacamento)
    : SyncThread(token, "log_Download_Dados", std::move(painel), {&SincronizarDados, intervalo, espacamento}),
      passo_(
          token, [this](const std::string& texto, const std::string& tipo) { ReportarStatus(texto, tipo); },
          [this](std::chrono::milliseconds ms) { Pausar(ms); }) {
    passo_.DefinirParada([this] { return PararSolicitado(); });
    // The structure pauses follow the thread's scale of pauses.
    passo_.DefinirPausaEstrutura(std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::milliseconds(500) * EscalaPausas()));
}

TSincdados::~TSincdados() {
    // The pass calls back into this object: the thread ends before its members go.
    SolicitarParada();
    wait();
}

void InitSincdados(std::string token, PainelSincronizacao painel) {
    instancia().Criar(std::move(token), std::move(painel));
}

TSincdados& ObterSincdados() {
    return instancia().Obter("Download Dados não inicializada. Chame InitSincdados primeiro.");
}

bool SincdadosExiste() {
    return instancia().Existe();
}

void PararSincdados() {
    instancia().Parar();
}

}  // namespace pdv::startup
