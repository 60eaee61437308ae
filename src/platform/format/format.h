// pt-BR formatting and parsing of numbers and dates, with explicit separators.
//
// Nothing here reads the C locale or Qt's locale: decimal "," and thousands "." unless a
// NumberFormat says otherwise; dates "dd/mm/yyyy"; JSON and SQL text uses "." and is not made here.
#pragma once

#include <QDate>
#include <QDateTime>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/format/money.h"

namespace pdv::platform::format {

struct NumberFormat {
    char decimal = ',';
    char thousands = '.';
};

inline NumberFormat ptBR() {
    return {};
}

// Formats a number through a mask in the classic FormatFloat language:
//   "0" a digit always shown; "#" a digit shown only when significant;
//   "." the decimal point (the first one; later ones are ignored), printed as fmt.decimal;
//   "," anywhere in a section groups the integer part by thousands with fmt.thousands
//       (the comma itself never prints);
//   "positive;negative;zero" sections: the negative section prints without a minus sign, an empty
//       or missing one uses the positive section with "-" in front of everything; the zero section
//       is used for values that round to zero in the section that would print them;
//   'text' and "text" print literally; "E+", "E-", "e+", "e-" followed by "0"s ask for scientific
//       notation with at least that many exponent digits ("E+" always prints the sign);
//   any other character prints unchanged.
// The integer part is never cut. The value is first taken as decimal text of 15 significant digits,
// then rounded half away from zero to the mask's places, so 1.005 with "0.00" gives "1,01". A value
// that rounds to zero never shows a minus sign. An empty mask (or empty chosen section) gives
// floatToStr(value); NaN and infinities give "NAN", "INF" and "-INF".
std::string formatFloat(std::string_view mask, double value, NumberFormat fmt = {});
// An amount of money through a mask as formatFloat lays a number out, from every digit the amount
// holds (not the 15 a double gives): 100.000.000.000.081,45 keeps its cents. Rounded half away from
// zero to the mask's places.
std::string formatMoney(std::string_view mask, Centesimos4 value, NumberFormat fmt = {});

// The value rounded as formatFloat rounds it for a mask of `places` decimals (its 15 significant
// digits, then half away from zero), as the double nearest that decimal: the number formatFloat's
// text would read back as, without the text. A value that comes to nothing gives +0; NaN and
// infinities, and a value whose rounded decimal lies beyond the double range (the largest doubles
// at 15 digits), come back as they are. So 1.005 to 2 places gives 1.01 and -0.004 gives 0.
double roundHalfAway(double value, int places);

// General format with 15 significant digits: plain text when the decimal exponent is from -5 to 14
// ("1,5", "0,0001", "123"), else scientific ("1E20", "1,5E-7").
std::string floatToStr(double value, NumberFormat fmt = {});

// Blanks around, an optional sign, digits with at most one decimal char (at least one digit), an
// optional exponent ("e" or "E", optional sign, digits). No thousands separators. Anything else,
// and numbers too large for a double, give nullopt; numbers too small become 0.
std::optional<double> parseFloat(std::string_view text, char decimal = ',');
double parseFloatOr(std::string_view text, double fallback, char decimal = ',');

// Money and quantities as an operator types them, the pt-BR way and the plain way: blanks
// around, an optional sign, then digits with
//   - a "," as the decimal point, and "." grouping the whole part in threes ("1.234,56"), or
//   - a single "." followed by one or two digits as the decimal point ("30.00", "1234.5"), or
//   - "." grouping in threes and no decimals ("1.234", "1.234.567").
// Either side of the decimal point may be empty (",5", "5,"), not both. Exponents, "inf",
// "nan", hexadecimal, blanks inside and any other character are no amount. These are the typed
// amount's forms, which valorDigitado reads and formaDeValor tells.

// What a typed text of nothing but blanks reads as.
enum class Vazio { Zero, Recusado };
// The one reader of an amount, a rate or a quantity an operator types: the forms above read
// digit by digit and held as money (Centesimos4, halves away from zero past the fourth place).
// Nothing for a text that is no number or a number money cannot hold; an empty text is 0 unless
// vazio refuses it. A sign reads as typed: a field that takes no negative value refuses one in its
// own words.
std::optional<Centesimos4> valorDigitado(std::string_view texto, Vazio vazio = Vazio::Zero);
// The text is written in one of the typed amount's forms, however large: where valorDigitado gives
// nothing, what tells an amount money cannot hold from a text that is no amount at all.
bool formaDeValor(std::string_view texto);

// FormatDateTime tokens (letters in any case): d dd ddd dddd (pt-BR day names), ddddd (short date),
// dddddd (long date), m mm mmm mmmm (pt-BR month names), yy yyyy, h hh, n nn, s ss, z zzz,
// "/" and ":" as separators, 'text' and "text" literal. "m"/"mm" whose latest letter token was an
// hour ("hh:mm") mean minutes. Any other character prints as is. The date and time are taken as the
// QDateTime holds them (its own time zone). An invalid date gives "".
std::string formatDateTime(std::string_view fmt, const QDateTime& dateTime);
std::string formatDateTime(std::string_view fmt, const QDate& date);  // at 00:00:00

// "dd/mm/yyyy" or "d/m/yyyy" (blanks around allowed); impossible dates give nullopt.
std::optional<QDate> parseDate(std::string_view text);
// "dd/mm/yyyy hh:nn" or "dd/mm/yyyy hh:nn:ss": the wall time as written, held in UTC (the machine's
// zone plays no part).
std::optional<QDateTime> parseDateTime(std::string_view text);

// "yyyy-mm-dd" or "yyyy-mm-ddThh:nn[:ss[.fff]]" with an optional "Z", "+hh:mm", "-hh:mm", "+hhmm"
// or "-hhmm"; the fraction may have 1 to 9 digits (kept to milliseconds, cut). The result is in
// UTC; a text without offset is taken as UTC. Anything else gives nullopt.
std::optional<QDateTime> parseIso8601(std::string_view text);
// "yyyy-mm-ddThh:nn:ss.zzzZ" in UTC; "" for an invalid QDateTime.
std::string toIso8601Utc(const QDateTime& dateTime);

}  // namespace pdv::platform::format
