// The layout's rules for a note's totals, checked on the note's XML text as the authority reads
// it: the totals of ICMSTot that add the items up (vTotTrib too, when the note states it), and vNF
// against the layout's sum
//   vNF = vProd - vDesc - vICMSDeson + vST + vFCPST + vFrete + vSeg + vOutro + vII + vIPI
//         + vIPIDevol + vServ
// taken from the items (vICMSDeson only where the item says it is deducted, indDeduzDeson 1;
// vServ from ISSQNtot, the services' total).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pdv::platform::fiscal {

// One text per rule the note breaks (Portuguese, values with "," as decimal separator); empty when
// its totals add up. Throws std::runtime_error for a text that is not a note.
std::vector<std::string> checkTotals(std::string_view xml);

}  // namespace pdv::platform::fiscal
