// The states as the layout codes them: the IBGE code of ide/cUF and the two-letter UF.
#pragma once

#include <string>
#include <string_view>

namespace pdv::platform::fiscal {

// The state's UF for its IBGE code (35 -> "SP"); empty for an unknown code.
std::string ufOfCode(int cUF);
// The IBGE code of a state's UF, any case ("sp" -> 35); 0 for an unknown UF.
int codeOfUf(std::string_view uf);

}  // namespace pdv::platform::fiscal
