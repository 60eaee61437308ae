// The log of a synchronisation thread while one failure repeats.
//
// With the back office away, a thread fails every pass the same way and would write the same lines
// each time. Between beginPass() and endPass() every line GravarLog makes on the calling thread
// comes here, and:
//  - the first failing pass of a run of identical failures is logged as it happens;
//  - while the following passes fail the same way, their lines are dropped and counted;
//  - when the run ends (a pass that does not fail, or that fails differently) one line,
//    "Falha encerrada após <n> ocorrência(s)", goes to each log the run wrote to, then the pass's
//    own lines follow as usual;
//  - when the thread ends during a run that repeated, one line says how many times it occurred.
// Two failing passes are the same when they log the same lines, in the same order, to the same
// logs, but for the elapsed times in the transport's messages ("after 12 ms").
//
// Lines of a pass are written as they come, except those that repeat the current run's lines in
// order: they wait for the pass to end (or to log something else), as only then is it known
// whether the pass fails the same way. Lines keep the time they were made. Lines made outside a
// pass are not touched.
#pragma once

#include <string>
#include <vector>

#include "startup/base/rotinas.h"

namespace pdv::startup {

class RepeatedFailureLog : private LogSink {
  public:
    // nomeLog: the thread's log, which gets the closing lines of a run that wrote to no log.
    explicit RepeatedFailureLog(std::string nomeLog);
    ~RepeatedFailureLog() override;
    RepeatedFailureLog(const RepeatedFailureLog&) = delete;
    RepeatedFailureLog& operator=(const RepeatedFailureLog&) = delete;

    // A pass starts on the calling thread: its GravarLog lines come here until endPass().
    void beginPass();
    // The pass ended, failed or not (for a synchronisation thread: its status shows "erro").
    // Never raises.
    void endPass(bool falhou);
    // The thread ends: a run that repeated says how many times it occurred. Never raises.
    void finish();

    // Failing passes in the current run; 0 when the last pass did not fail.
    int occurrences() const { return ocorrencias_; }

  private:
    void take(LogLine linha) override;
    // Closes the current run: its closing line, then the lines held back.
    void encerrarCorrida();
    void escreverFim(const std::string& mensagem);

    std::string nomeLog_;
    LogSink* anterior_ = nullptr;
    bool instalada_ = false;
    std::vector<LogLine> corrida_;  // the lines of the run's first failing pass
    int ocorrencias_ = 0;           // 0: no run
    std::vector<LogLine> passe_;    // the lines of the pass in progress
    std::vector<LogLine> retidas_;  // the pass's lines so far, while they repeat the run's
};

}  // namespace pdv::startup
