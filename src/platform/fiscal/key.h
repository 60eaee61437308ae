// The 44-digit access key of a note and the note's identifier ("NFe" + key).
//
// Key: cUF(2) AAMM(4) CNPJ or CPF(14, a CPF with zeros in front) mod(2) serie(3) nNF(9) tpEmis(1)
// cNF(8) cDV(1). The check digit is modulo 11 over the 43 digits with weights 2 to 9 from the
// right, repeating; a remainder of 0 or 1 gives 0, any other r gives 11 - r.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/fiscal/nota.h"

namespace pdv::platform::fiscal {

// The check digit of the first 43 digits of a key. Throws std::invalid_argument unless `digits43`
// holds exactly 43 digits.
int keyCheckDigit(std::string_view digits43);

// The 44 digits for the note's ide and emit (AAMM from ide.dhEmi, the issuer's CNPJ, or CPF
// when no CNPJ is given). Throws std::invalid_argument when a part does not fit its width.
std::string accessKey(const InfNFe& infNFe);

// Sets ide.cDV and the identifier infNFe.Id = "NFe" + key; returns the key.
std::string fillKey(InfNFe& infNFe);

// A random 8-digit cNF that differs from nNF (taken modulo 10^8, as the key holds it) and is none
// of the forms the authority refuses (all one digit; an ascending run such as 12345678).
// `source` gives random 32-bit values; by default the system's random device.
int drawCNF(int nNF, const std::function<std::uint32_t()>& source = {});

}  // namespace pdv::platform::fiscal
