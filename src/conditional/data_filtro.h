// A date typed in a list's filter, as the back office's list routes take it.
#pragma once

#include <string>

namespace pdv::conditional {

// "dd/mm/yyyy" (blanks around allowed) as "yyyy-mm-dd"; std::invalid_argument naming the text
// when it is not a date.
std::string dataFiltro(const std::string& texto);

}  // namespace pdv::conditional
