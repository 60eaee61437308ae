// The states as the layout codes them: the IBGE code of ide/cUF and the two-letter UF.
#pragma once

#include <string>

namespace pdv::platform::fiscal {

// The state's UF for its IBGE code (35 -> "SP"); empty for an unknown code.
std::string ufOfCode(int cUF);

}  // namespace pdv::platform::fiscal
