// Number-display masks built from the company's configured decimal places, and the rounding of
// amounts and quantities every pricing, tax and totals routine stores.
//
// Kinds (one letter, case-sensitive): "U" unit prices, "T" totals, "Q" quantities; any other
// kind has 2 places. The configured places come from the session (CasasDecimais*).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/format/money.h"

namespace pdv::startup {

// "0." + the configured places of the kind (at most casas) as "0" + the rest up to casas as "#";
// casas above 7 count as 7. With comMilhar a "," is appended (thousands grouping); with
// comSimbolo the currency symbol and a blank go in front.
std::string MascaraDecimal(int casas, std::string_view tipo, bool comSimbolo, bool comMilhar);

// The value rounded to casas decimals in two steps:
//   1. taken to casas + 1 decimals: its 15 significant digits, rounded half away from zero on
//      those decimal digits, as the double nearest the result (the decimal formatFloat writes
//      with a mask of casas + 1 decimals, read without writing it; a result of nothing is +0);
//   2. divided by 10^-casas, rounded to a whole number with ties to even, and brought back to
//      casas decimals (as the double nearest that decimal).
// So 0.125 gives 0.12 and 0.135 gives 0.14 with 2 places; 2.5 gives 2 with 0 places. casas is
// taken between 0 and 7, the places a mask shows (MascaraDecimal). The kind does not change the
// result. A finite value stays finite; infinities and NaN come back unchanged.
double ArredondarDecimal(int casas, std::string_view tipo, double valor);

// A fixed-point amount rounded as ArredondarDecimal rounds the value it stands for. An amount
// with no places beyond casas (every amount when casas is 4 or more) is kept as it is, to the
// cent however large: through a double, one above about 900 billion would come back between cents.
platform::format::Centesimos4 ArredondarFixo(int casas, std::string_view tipo,
                                             platform::format::Centesimos4 valor);

// A value rounded to 2 places (ArredondarDecimal, totals kind) as money: the rounded value's whole
// part and its cents are read apart and scaled in whole numbers. paraFixo scales by 10000 in a
// double, which above about 900 billion lands between cents (99.999.999.999.999,00 would be
// 999999999999990016 ten-thousandths); here it is 999999999999990000. Nothing for a value that is
// not a number or that money cannot hold.
std::optional<platform::format::Centesimos4> FixoEmCentavos(double valor);
// FixoEmCentavos where the value must be money: one money cannot hold is refused with
// std::range_error, as paraFixo refuses it, never taken as 0.
platform::format::Centesimos4 EmCentavos(double valor);

// The value rounded to 2 decimals without a kind, in one step: value / 0.01 rounded to a whole
// number with ties to even (the processor's rounding), as the double nearest that many hundredths.
// So 1.0051 gives 1.01, 0.125 gives 0.12 and 0.135 gives 0.14; 1.005, held as 1.00499..., gives
// 1.00. A value too large to scale, infinities and NaN come back unchanged.
double ArredondarDuasCasas(double valor);

}  // namespace pdv::startup
