/*
 * Collapses a run of identical failing synchronisation passes into the first pass's log lines plus
 * one closing count. beginPass makes this object the calling thread's log sink, so take receives
 * each line the pass logs. take records every line and holds back those that repeat the current
 * run's lines in order. endPass restores the previous sink and either counts the pass as one more
 * occurrence or closes the run, starting a new run when the pass failed. corrida_ and ocorrencias_
 * outlive a pass, while passe_ and retidas_ are cleared at each pass's start and end.
 */
#include "startup/sync/repeated_failure_log.h"

#include <algorithm>
#include <string_view>

namespace pdv::startup {

namespace {

// The message with the transport's elapsed times ("after 3 ms", "after 10001 milliseconds")
// reduced to "#", so two tries of one failure compare equal.
std::string semTempos(std::string_view m) {
    std::string out;
    out.reserve(m.size());
    std::size_t i = 0;
    // Worked example: "failed after 12 ms" becomes "failed after # ms", while "port 8080" and
    // "3ms" (no space) are copied unchanged.
    while (i < m.size()) {
        if (m[i] < '0' || m[i] > '9') {
            out += m[i++];
            continue;
        }
        // The whole digit run is scanned first, so "10001 milliseconds" becomes a single '#'
        // rather than five.
        std::size_t fim = i;
        while (fim < m.size() && m[fim] >= '0' && m[fim] <= '9')
            ++fim;
        const std::string_view resto = m.substr(fim);
        if (resto.starts_with(" ms") || resto.starts_with(" milliseconds")) {
            out += '#';
        } else {
            out.append(m.substr(i, fim - i));
        }
        i = fim;
    }
    return out;
}

// Only the log name and the message, with times removed, are compared.
bool mesmaLinha(const LogLine& a, const LogLine& b) {
    return a.nome == b.nome && semTempos(a.mensagem) == semTempos(b.mensagem);
}

// For example, 1 gives "1 ocorrência" and 3 gives "3 ocorrências seguidas".
std::string ocorrencias(int n) {
    return n == 1 ? std::string("1 ocorrência") : std::to_string(n) + " ocorrências seguidas";
}

void escrever(const LogLine& linha) noexcept {
    try {
        appendLogLine(linha);
    } catch (...) {
        // A log that cannot be written must not stop the thread.
    }
}

}  // namespace

RepeatedFailureLog::RepeatedFailureLog(std::string nomeLog) : nomeLog_(std::move(nomeLog)) {}

RepeatedFailureLog::~RepeatedFailureLog() {
    // A pass left open would otherwise leave the thread's sink pointing at a destroyed object.
    if (instalada_) setThreadLogSink(anterior_);
}

void RepeatedFailureLog::beginPass() {
    // The previous sink is saved only on the first install, so a second beginPass without endPass
    // does not save this object as its own predecessor.
    if (!instalada_) anterior_ = setThreadLogSink(this);
    instalada_ = true;
    passe_.clear();
    retidas_.clear();
}

void RepeatedFailureLog::take(LogLine linha) {
    // Every line is kept so that, if this pass fails differently, it becomes the new run's
    // reference.
    passe_.push_back(linha);
    if (ocorrencias_ > 0) {
        // retidas_.size() is the index of the next run line expected. With run lines A,B, a pass
        // logging A, B, C holds A and B, then C ends the run: the closing line is written, then A
        // and B, then C.
        if (retidas_.size() < corrida_.size() && mesmaLinha(corrida_[retidas_.size()], linha)) {
            retidas_.push_back(std::move(linha));
            return;
        }
        // Something else happens in this pass: the run is over.
        encerrarCorrida();
    }
    appendLogLine(linha);
}

void RepeatedFailureLog::endPass(bool falhou) {
    if (instalada_) setThreadLogSink(anterior_);
    instalada_ = false;
    try {
        if (ocorrencias_ > 0) {
            // The same failure means the pass failed and matched every run line. A pass that
            // logged only A of A,B and then failed closes the run and starts a new one.
            if (falhou && retidas_.size() == corrida_.size()) {
                ++ocorrencias_;  // the same failure once more
                // The held lines are dropped: only the count grows.
                passe_.clear();
                retidas_.clear();
                return;
            }
            encerrarCorrida();
        }
        if (falhou) {
            // This pass's lines are already written, either directly in take or as held lines by
            // encerrarCorrida.
            corrida_ = std::move(passe_);
            ocorrencias_ = 1;
        }
    } catch (...) {
    }
    passe_.clear();
    retidas_.clear();
}

void RepeatedFailureLog::finish() {
    // A run of one occurrence gets no line here, since its only pass was already logged in full.
    if (ocorrencias_ > 1) {
        try {
            escreverFim("Falha ainda presente ao parar a thread, após " + ocorrencias(ocorrencias_));
        } catch (...) {
        }
    }
    corrida_.clear();
    ocorrencias_ = 0;
}

void RepeatedFailureLog::encerrarCorrida() {
    // The closing line goes before the held lines, which belong to the pass that ended the run.
    escreverFim("Falha encerrada após " + ocorrencias(ocorrencias_));
    for (const LogLine& l : retidas_)
        escrever(l);
    retidas_.clear();
    corrida_.clear();
    ocorrencias_ = 0;
}

void RepeatedFailureLog::escreverFim(const std::string& mensagem) {
    // There is one closing line per distinct log of the run's first pass, in first-appearance
    // order. The thread's log is used when that pass logged nothing.
    std::vector<std::string> nomes;
    for (const LogLine& l : corrida_) {
        if (std::find(nomes.begin(), nomes.end(), l.nome) == nomes.end()) nomes.push_back(l.nome);
    }
    if (nomes.empty()) nomes.push_back(nomeLog_);
    for (const std::string& nome : nomes)
        escrever(logLine(mensagem, nome));
}

}  // namespace pdv::startup
