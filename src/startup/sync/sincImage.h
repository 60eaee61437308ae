// The picture download thread: while the main window is open, fetches the product pictures the
// back office announces into imagem/<product id>/ (see image_download.h for one pass).
//
// Polls every 200 ms while SincronizarImagens is raised, with at least 10 s from the end of one
// pass to the start of the next (the first pass runs at once); logs to "log_falha_sinc_Image".
#pragma once

#include <string>

#include "startup/sync/image_download.h"
#include "startup/sync/sync_thread.h"

namespace pdv::startup {

class TSincImage : public SyncThread {
  public:
    static constexpr std::chrono::milliseconds kIntervalo{200};
    static constexpr std::chrono::milliseconds kEspacamento{10000};

    // token: the terminal token (TSessao::TokenRemoto).
    TSincImage(std::string token, SyncStatusPanel painel, std::chrono::milliseconds intervalo = kIntervalo,
               std::chrono::milliseconds espacamento = kEspacamento);
    ~TSincImage() override;

    // One pass. Public so tests and tools can run a pass in place.
    bool BaixarImagens() { return passo_.BaixarImagens(); }
    bool BaixarImagem(const platform::json::Object& elemento, const std::string& progresso) {
        return passo_.BaixarImagem(elemento, progresso);
    }

  protected:
    void Passo() override { passo_.BaixarImagens(); }

  private:
    ImageDownloadPass passo_;
};

// The singleton: created once (does nothing when it exists), read, stopped and freed.
void IniTSincImage(std::string token, SyncStatusPanel painel);
// Raises "Sinc Image não inicializada. Chame IniTSincImage primeiro." when not created.
TSincImage& ObterSincImage();
bool sincImageExists();
// Main thread: stops the thread (waiting while queued calls and messages are processed) and
// frees it; nothing when it does not exist.
void PararSincImage();

}  // namespace pdv::startup
