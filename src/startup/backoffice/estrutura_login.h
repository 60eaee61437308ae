// The login's structure check: the back office's full table definition applied to the local
// database before the operator gets in.
#pragma once

#include "startup/backoffice/backoffice.h"

namespace pdv::startup {

// Downloads the definitions (signed; the call runs through waitFor) and creates or extends the
// local tables. A failed download shows the back office's "msg" (or "#001 Verifique sua conexão
// com internet: " + the reason in words) in an error box and gives false.
bool AtualizarEstrutura(const WaitFor& waitFor = {});

}  // namespace pdv::startup
