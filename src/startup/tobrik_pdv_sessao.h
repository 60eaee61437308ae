// The session object every window asks for the operator, the terminal and its parameters.
// Created when the login window is created and freed when the main window closes.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

namespace pdv::startup {

class TSessao {
  public:
    // The operator, as typed at login and found in usuarios.
    std::string UsuarioEmail;
    std::string UsuarioSenha;  // the Basic password of the token request; never logged
    int64_t UsuarioId = 0;
    std::string UsuarioNome;

    // The terminal token stored at registration (header pdv-token, synchronisation routes).
    std::string TokenRemoto;

    // The bearer token, shared by the windows and the upload thread.
    std::string Token() const;
    void DefinirToken(std::string token);

  private:
    mutable std::mutex tokenMutex_;
    std::string token_;
};

// The session of this process; raises std::logic_error when it was not created.
TSessao& Sessao();
bool SessaoExiste();
TSessao& CriarSessao();
void LiberarSessao();

}  // namespace pdv::startup
