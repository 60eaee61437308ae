/*
 * Keeps the process's single TSessao behind one mutex and the bearer token behind another, so the
 * upload thread can renew the token while windows read it; Sessao throws until CriarSessao has
 * run.
 */
#include "startup/tobrik_pdv_sessao.h"

#include <memory>
#include <stdexcept>

namespace pdv::startup {

namespace {
std::mutex sessaoMutex;
std::unique_ptr<TSessao> sessao;
}  // namespace

std::string TSessao::Token() const {
    std::lock_guard lock(tokenMutex_);
    return token_;
}

void TSessao::DefinirToken(std::string token) {
    std::lock_guard lock(tokenMutex_);
    token_ = std::move(token);
}

TSessao& Sessao() {
    std::lock_guard lock(sessaoMutex);
    if (!sessao) throw std::logic_error("sessão não foi criada");
    return *sessao;
}

bool SessaoExiste() {
    std::lock_guard lock(sessaoMutex);
    return sessao != nullptr;
}

TSessao& CriarSessao() {
    std::lock_guard lock(sessaoMutex);
    // A second call frees the previous session and replaces it with a fresh one.
    sessao = std::make_unique<TSessao>();
    return *sessao;
}

void LiberarSessao() {
    std::lock_guard lock(sessaoMutex);
    sessao.reset();
}

}  // namespace pdv::startup
