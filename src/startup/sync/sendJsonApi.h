// The upload thread: sends the local upload queue (table sincronizacao) to the back office, one
// entry at a time in id order, and deletes each entry the back office accepted.
//
// An entry is deleted only after the back office answered 200 to 207; a failed send ends the
// pass with the entry still queued (later entries wait behind it) and raises the upload flag, so
// the next turn tries the same entry again. The protocol carries no identifier of an entry: when
// the program stops after the back office accepted an entry and before its deletion, the entry is
// sent again at the next start.
//
// A queued text that is not a JSON object can never be accepted: it moves to the table
// sincronizacao_falha (kept, logged and shown) and the queue goes on.
#pragma once

#include <string>
#include <thread>

#include "startup/sync/sync_thread.h"

namespace pdv::startup {

class TSendJsonApi : public SyncThread {
  public:
    // token: the terminal token (TSessao::TokenRemoto). Polls every 500 ms while SincronizarEnvio
    // is raised; logs to "log_falha_upload".
    TSendJsonApi(std::string token, SyncStatusPanel painel);
    ~TSendJsonApi() override;

    // One pass over the queue. Public so tests and tools can run a pass in place.
    void EnviarFila();
    // The last entry tried in the current pass failed.
    bool Falhou() const { return falhou_; }
    // Entries accepted by the back office and deleted, since creation.
    uint64_t Enviados() const { return enviados_; }

  protected:
    void Passo() override { EnviarFila(); }

  private:
    enum class Resultado { Enviado, Falhou, Movido };
    Resultado enviarEntrada(int64_t id, const std::string& texto);
    void moverParaFalhas(int64_t id, const std::string& texto, const std::string& erro);
    void prepararConexao();

    std::atomic<bool> falhou_{false};
    std::atomic<uint64_t> enviados_{0};
    std::thread::id preparadaEm_;  // the thread whose connection was prepared
};

// The singleton: created once (does nothing when it exists), read, stopped and freed.
void InitSendJsonApi(std::string token, SyncStatusPanel painel);
// Raises "SendJsonApi não inicializada. Chame InitSendJsonApi primeiro." when not created.
TSendJsonApi& ObterSendJsonApi();
bool sendJsonApiExists();
// Main thread: stops the thread (waiting while queued calls and messages are processed) and
// frees it; nothing when it does not exist.
void PararSendJsonApi();

}  // namespace pdv::startup
