// The data download thread: while the main window is open, applies the back office's changes to
// the local tables (see data_download.h for what one pass does and guarantees).
//
// Polls every 500 ms while SincronizarDados is raised, with at least 10 s from the end of one
// pass to the start of the next (the first pass runs at once); logs to "log_Download_Dados".
#pragma once

#include <string>

#include "startup/sync/data_download.h"
#include "startup/sync/sync_thread.h"

namespace pdv::startup {

class TSincdados : public SyncThread {
  public:
    static constexpr std::chrono::milliseconds kIntervalo{500};
    static constexpr std::chrono::milliseconds kEspacamento{10000};

    // token: the terminal token (TSessao::TokenRemoto). ritmo: the polling period and the
    // spacing of passes (the flag is always SincronizarDados).
    TSincdados(std::string token, SyncStatusPanel painel, std::chrono::milliseconds intervalo = kIntervalo,
               std::chrono::milliseconds espacamento = kEspacamento);
    ~TSincdados() override;

    // One pass. Public so tests and tools can run a pass in place.
    bool BaixarAtualizacao() { return passo_.BaixarAtualizacao(); }
    // The rows of one table, applied in one transaction (see AplicarRegistros).
    void AplicarRegistros(const std::string& tabela, const platform::json::Array& linhas) {
        pdv::startup::AplicarRegistros(tabela, linhas);
    }
    bool Falhou() const { return passo_.Falhou(); }
    bool EstruturaVerificada() const { return passo_.EstruturaVerificada(); }
    const DataDownloadPass& Passe() const { return passo_; }

  protected:
    void Passo() override {
        passo_.CompletarIndiceBusca();
        passo_.BaixarAtualizacao();
    }

  private:
    DataDownloadPass passo_;
};

// The singleton: created once (does nothing when it exists), read, stopped and freed.
void InitSincdados(std::string token, SyncStatusPanel painel);
// Raises "Download Dados não inicializada. Chame InitSincdados primeiro." when not created.
TSincdados& ObterSincdados();
bool sincdadosExists();
// Main thread: stops the thread (waiting while queued calls and messages are processed) and
// frees it; nothing when it does not exist.
void PararSincdados();

}  // namespace pdv::startup
