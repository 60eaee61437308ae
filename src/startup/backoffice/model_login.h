// The model behind the login window: registers the workstation as a terminal of the back office,
// tells whether the first full import is still due, and checks the operator's e-mail and password
// against the local table usuarios.
#pragma once

#include <string>
#include <vector>

#include "platform/seam/seam.h"
#include "startup/backoffice/backoffice.h"

namespace pdv::startup {

class TClassLogin {
  public:
    std::string Apelido;      // terminal nickname
    std::string Email;        // Basic user at registration; operator lookup
    std::string Senha;        // never logged
    std::string TokenLocal;   // made at registration
    std::string TokenRemoto;  // the terminal token
    // Runs the calls to the back office (the login window: in a worker, behind its wait window).
    WaitFor waitFor;

    // Registers the terminal and stores its row in quv_pdv; shows its own messages, each failure
    // with its reason. Only a reply whose token_pdv is a non-blank text registers the terminal.
    void Registrar();
    // True when the first import is due; fills TokenRemoto from the terminal row.
    bool PrimeiraSincronizacao();
    // Marks the first import done in the terminal row of TokenRemoto.
    void ConcluirPrimeiraSincronizacao();
    // True when the operator may log in; the session then holds the operator's id and name.
    bool ValidarUsuario();
};

namespace seams {
// The company chooser the registration shows when the back office asks which company the
// terminal belongs to: it gets the lines to offer and returns the chosen line. Empty: nothing is
// chosen.
inline platform::seam::Seam<std::string(const std::vector<std::string>& linhas)> companyChooser{
    "companyChooser"};
}  // namespace seams

}  // namespace pdv::startup
