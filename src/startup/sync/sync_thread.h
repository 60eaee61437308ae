// The common frame of the long-running synchronisation threads (queue upload, data download,
// picture download).
//
// How a thread class uses it:
//
//   class TSincAlgo : public SyncThread {
//     public:
//       TSincAlgo(std::string token, SyncStatusPanel painel)
//           : SyncThread(std::move(token), "log_da_thread", std::move(painel),
//                        {&SincronizarAlgo, std::chrono::milliseconds(500), std::chrono::seconds(10)}) {}
//     protected:
//       void Passo() override { /* one pass: lower the flag, ReportarStatus(...), Pausar(...) */ }
//   };
//
//   SyncSingleton<TSincAlgo>& instancia();   // one per class, e.g. a function-local static
//   void InitSincAlgo(std::string token, SyncStatusPanel p) { instancia().Criar(std::move(token),
//   std::move(p)); } TSincAlgo& ObterSincAlgo() { return instancia().Obter("Algo não inicializada. ..."); }
//   void PararSincAlgo() { instancia().Parar(); }
//
// The frame runs the polling loop on its own thread: while no stop was asked, when the flag is
// raised (and, with a spacing, at least that long after the end of the previous pass; the first
// pass runs at once) it calls Passo(); an exception escaping Passo() is reported as "Erro na
// thread: " + message (kind "erro") and followed by a 1 s pause; then it sleeps the polling period.
// A pass failed when the thread's status is "erro" at its end; what the worker logs while one
// failure repeats goes through a RepeatedFailureLog (repeated_failure_log.h): the first failure,
// then one line with the count when it ends. The status display is not touched by this: it shows
// every pass. Status goes to the main window only through calls queued to the main thread (the
// application's thread), which read the thread's current message and status when they run. Every
// pause (Pausar, the polling period, the spacing, the 1 s after an exception) is multiplied by
// pauseScale() and ends early when a stop is asked; every request the worker builds
// (outgoing_request.h) obeys a stop too (cut after a short grace), so a stop ends the thread within
// seconds whatever the back office does.
//
// A class whose Passo() uses its own members stops the thread in its own destructor
// (requestStop(); wait();), before those members go.
//
// The worker uses its own database connection (platform::db), opened on first use by the
// TConexao objects it creates, and its own network handle; both are released at the end of run(),
// on the worker, so they are gone when wait() or Parar() returns.
#pragma once

#include <QThread>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

namespace pdv::startup {

// Status of a synchronisation thread.
enum SyncStatus { SyncStatusNormal = 0, SyncStatusBusy = 1, SyncStatusError = 2 };

// What the main window shows of one thread (its label, animation and picture). Both functions
// are called on the main thread only; either may be empty.
struct SyncStatusPanel {
    std::function<void(const std::string& mensagem)> mostrarMensagem;  // the label's caption
    std::function<void(int status)> mostrarStatus;                     // indicator and colour
};

// Scale of every pause of the synchronisation threads (1 = as designed). Tests and benchmarks
// set 0: passes then run back to back (the polling period becomes 1 ms).
void setPauseScale(double fator);
double pauseScale();

// The status a kind text gives: "erro" 2, "processando" 1, anything else 0 (ASCII case ignored).
int statusOfKind(const std::string& tipo);

// Asks every synchronisation thread that exists to stop (SyncThread::requestStop) and returns at
// once; each one is still stopped and freed by its own routine. Any thread.
void requestStopOfSyncThreads();

class SyncThread : public QThread {
  public:
    // How the loop runs.
    struct Ritmo {
        std::atomic<bool>* flag = nullptr;         // the thread's wanted flag (sync_flags.h)
        std::chrono::milliseconds intervalo{0};    // polling period
        std::chrono::milliseconds espacamento{0};  // least time from the end of a pass to the next
    };

    // Created on the main thread, suspended. nomeLog: the file GravarLog writes "erro" reports to.
    SyncThread(std::string token, std::string nomeLog, SyncStatusPanel painel, Ritmo ritmo);
    // Asks the thread to stop and waits for it (without processing events; use Parar on the
    // main thread while the application runs).
    ~SyncThread() override;
    SyncThread(const SyncThread&) = delete;
    SyncThread& operator=(const SyncThread&) = delete;

    // Starts the thread (4 MB stack) once; a second call does nothing.
    void Iniciar();
    bool Iniciado() const { return iniciado_; }

    // Asks the loop to end: the pass in progress runs to its end, its pauses cut short and its
    // request in flight cut after a short grace (outgoing_request.h; it may also end early
    // between two units of work, see stopRequested); no request is sent and no pass starts after
    // it. Returns at once.
    void requestStop();
    // requestStop, then, until the thread has finished, runs the calls queued to the main
    // thread (waiting up to 25 ms for them), sleeps 10 ms and lets the interface process its
    // messages; then runs the queued calls still pending and detaches the display. Main thread.
    void Parar();

    // Stores the message and the status of the kind and queues their display on the main thread;
    // when kind is exactly "erro", logs "Falha:" + message to the thread's log file (a failing
    // log write is ignored). Any thread.
    void ReportarStatus(const std::string& mensagem, const std::string& tipo);
    std::string Mensagem() const;
    int Status() const;

    const std::string& Token() const { return token_; }
    const std::string& NomeLog() const { return nomeLog_; }
    // Passes run so far (ended normally or by an exception).
    uint64_t Passes() const { return passes_; }
    // Turns of the loop so far: each looks at the flag once, runs a pass when it is due and
    // pauses. A test waits on it to see the loop go round without a pass.
    uint64_t Voltas() const { return voltas_; }

  protected:
    // One pass. Runs on the worker thread.
    virtual void Passo() = 0;

    // Sleeps ms x pauseScale(); returns false at once when a stop was asked (also during the
    // sleep).
    bool Pausar(std::chrono::milliseconds ms);
    bool stopRequested() const { return parar_; }
    // Logs to the thread's file; never raises.
    void Registrar(const std::string& linha) const;

    void run() override;

  private:
    struct Exibicao;  // what the queued calls read; outlives the thread object
    void agendar();

    std::string token_;
    std::string nomeLog_;
    Ritmo ritmo_;
    std::shared_ptr<Exibicao> exibicao_;
    std::atomic<bool> iniciado_{false};
    std::atomic<bool> parar_{false};
    std::atomic<uint64_t> passes_{0};
    std::atomic<uint64_t> voltas_{0};
    mutable std::mutex pausaMutex_;
    std::condition_variable pausaCv_;
};

// The one instance of a thread class: create once, get, stop and free. Thread-safe.
template <class T>
class SyncSingleton {
  public:
    // Creates the instance when there is none; returns it.
    template <class... Args>
    T& Criar(Args&&... args) {
        std::lock_guard lock(mutex_);
        if (!instancia_) instancia_ = std::make_unique<T>(std::forward<Args>(args)...);
        return *instancia_;
    }
    // The instance; raises std::logic_error(mensagem) when there is none.
    T& Obter(const char* mensagem) {
        std::lock_guard lock(mutex_);
        if (!instancia_) throw std::logic_error(mensagem);
        return *instancia_;
    }
    bool Existe() const {
        std::lock_guard lock(mutex_);
        return instancia_ != nullptr;
    }
    // When the instance exists: stops it (SyncThread::Parar, on the main thread), then frees it.
    void Parar() {
        T* t = nullptr;
        {
            std::lock_guard lock(mutex_);
            t = instancia_.get();
        }
        if (!t) return;
        t->Parar();
        std::unique_ptr<T> liberar;
        {
            std::lock_guard lock(mutex_);
            liberar = std::move(instancia_);
        }
    }

  private:
    mutable std::mutex mutex_;
    std::unique_ptr<T> instancia_;
};

}  // namespace pdv::startup
