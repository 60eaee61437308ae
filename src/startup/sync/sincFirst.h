// The first full import: the whole data set of the back office, downloaded as one SQL script and
// applied to an emptied local database, then confirmed to the back office. Runs in a worker
// thread while the login window waits and shows its progress lines.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "startup/base/worker_thread.h"

namespace pdv::startup {

class TSincFirst {
  public:
    // token: the terminal token. mostrarLinha: shows one progress line; called on the thread of
    // the application's event loop when there is one (queued, in order, each line once), else
    // on the worker.
    TSincFirst(std::string token, std::function<void(const std::string&)> mostrarLinha);
    ~TSincFirst();
    TSincFirst(const TSincFirst&) = delete;
    TSincFirst& operator=(const TSincFirst&) = delete;

    // Starts the thread once.
    void Iniciar();
    // The thread's run is over; it released its network handle and database connections first.
    bool Terminado() const { return terminado_; }
    // Waits for the thread (without processing the event loop).
    void Aguardar();
    // The import was applied and confirmed.
    bool Sucesso() const { return sucesso_; }
    // The progress line that told why the import failed (the first one); empty while none did.
    // Read it once the thread has ended.
    std::string Falha() const;

    // Appends a progress line (from the worker).
    void AdicionarMensagem(const std::string& texto);
    // Shows the pending lines (on the main thread).
    void DescarregarMensagens();

    // The whole run; public so a caller without a thread (tests, tools) can run it in place.
    void BaixarCargaInicial();
    bool ImportarCarga();

    // The pauses between steps (tests set them to zero).
    void setPauses(bool ativas) { pausas_ = ativas; }

  private:
    void pausa(std::chrono::milliseconds ms) const;
    // Shows a line that tells why the import failed and keeps the first such line.
    void falhar(const std::string& texto);

    std::string token_;
    std::function<void(const std::string&)> mostrarLinha_;
    mutable std::mutex mutex_;
    std::vector<std::string> pendentes_;
    bool descargaAgendada_ = false;
    std::atomic<bool> iniciado_{false};
    std::atomic<bool> terminado_{false};
    std::atomic<bool> sucesso_{false};
    std::string falha_;  // guarded by mutex_
    std::string dataAuth_;
    bool pausas_ = true;
    WorkerThread thread_;
    // Keeps queued flushes from reaching an object that is gone.
    std::shared_ptr<TSincFirst*> vivo_;
};

}  // namespace pdv::startup
