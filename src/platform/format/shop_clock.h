// The shop's clock: the one reader of the wall clock in the program.
//
// An instant is a moment in UTC; the shop's "now" and "today" are that instant read at the
// company's UTC offset, whatever the machine's time zone is. The back office writes and reads its
// dates at its own fixed offset (kBackOfficeOffset). Tests move the instant through the clock seam.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/seam/seam.h"

namespace pdv::platform::format {

namespace seams {
// The instant the program reads as now; tests fill it. Empty: the system clock.
inline seam::Seam<QDateTime()> clock{"clock"};
}  // namespace seams

// The company's offset from UTC: the text as the company's parameters hold it ("-03:00") and its
// whole hours in seconds.
struct ShopOffset {
    std::string text;
    int seconds = 0;
};

// The offset of a shop whose company names none.
inline constexpr std::string_view kDefaultShopOffset = "-03:00";
// The back office's dates are written and read at this offset.
inline constexpr std::string_view kBackOfficeOffset = "-03:00";
inline constexpr int kBackOfficeOffsetSeconds = -3 * 3600;

// Now, in UTC: the seam's instant when a test filled it, else the system clock's.
QDateTime instant();
// The same as milliseconds since the epoch.
int64_t instantMsecs();

// Where the company's offset is read from: an empty optional when it cannot be read now (the
// tables are not there yet), which is tried again at the next read; a value is kept until
// forgetShopOffset. Setting a reader forgets the kept offset. The reader must not read the clock.
void setShopOffsetReader(std::function<std::optional<ShopOffset>()> reader);
// Drops the kept offset: the next read asks the reader again (the company's data changed).
void forgetShopOffset();
// The company's offset, read once and kept; kDefaultShopOffset while there is none to read.
ShopOffset shopOffset();

// Now at the company's offset: its date and time are the shop's wall clock.
QDateTime shopNow();
// The shop's date today.
QDate shopToday();
// An instant at the company's offset.
QDateTime atShopOffset(const QDateTime& moment);
// An instant at the back office's offset.
QDateTime atBackOffice(const QDateTime& moment);

// An ISO-8601 text (parseIso8601's forms) as a moment at the company's offset. A date without a
// time is the shop's day and reads as that day's midnight at the company's offset; a text with a
// time is the instant it names (UTC when it carries no offset). Invalid when the text does not
// read.
QDateTime readShopMoment(std::string_view iso);

// A wall time of the shop's (a date and a time held without a zone, as a text or a table writes
// them) read at the company's offset: the machine's zone plays no part, so no wall time falls in a
// daylight-saving gap. `format` is a date format, a blank and a time format in QDate's and QTime's
// language ("dd/MM/yyyy HH:mm:ss"), and the text likewise; invalid when the text does not read.
QDateTime readShopWallTime(const QString& text, const QString& format);

}  // namespace pdv::platform::format
