/*
 * Wires the picture download thread. A SyncThread is driven by the SincronizarImagens flag. An
 * ImageDownloadPass logs to the same "log_falha_sinc_Image" and reports status, pauses and stop
 * checks back through the thread. Free functions create, fetch, test and stop one shared instance.
 */
#include "startup/sync/sincImage.h"

#include "startup/base/sync_flags.h"

namespace pdv::startup {

namespace {

SyncSingleton<TSincImage>& instancia() {
    static SyncSingleton<TSincImage> s;
    return s;
}

}  // namespace

// token is copied, not moved, into the base because passo_ is built after it and needs the same
// value.
TSincImage::TSincImage(std::string token, SyncStatusPanel painel, std::chrono::milliseconds intervalo,
                       std::chrono::milliseconds espacamento)
    : SyncThread(token, "log_falha_sinc_Image", std::move(painel),
                 {&SincronizarImagens, intervalo, espacamento}),
      passo_(
          token, "log_falha_sinc_Image",
          [this](const std::string& texto, const std::string& tipo) { ReportarStatus(texto, tipo); },
          [this](std::chrono::milliseconds ms) { Pausar(ms); }) {
    // The pass asks the thread whether a stop was requested.
    passo_.setStopCheck([this] { return stopRequested(); });
}

TSincImage::~TSincImage() {
    // The pass calls back into this object: the thread ends before its members go.
    requestStop();
    wait();
}

void IniTSincImage(std::string token, SyncStatusPanel painel) {
    instancia().Criar(std::move(token), std::move(painel));
}

TSincImage& ObterSincImage() {
    return instancia().Obter("Sinc Image não inicializada. Chame IniTSincImage primeiro.");
}

bool sincImageExists() {
    return instancia().Existe();
}

void PararSincImage() {
    instancia().Parar();
}

}  // namespace pdv::startup
