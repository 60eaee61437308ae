// The sample back office's clock: the instant the program reads (the clock a test sets), at the
// back office's own offset, as the real one dates its records.
#pragma once

#include <QDate>
#include <QDateTime>

#include <string>
#include <string_view>

#include "platform/format/format.h"
#include "platform/format/shop_clock.h"

namespace pdv::test {

// Now at the back office's offset.
inline QDateTime agoraBackOffice() {
    return platform::format::atBackOffice(platform::format::instant());
}

// The back office's date today.
inline QDate hojeBackOffice() {
    return agoraBackOffice().date();
}

// A moment as the back office writes it: "yyyy-mm-ddThh:mm:ss-03:00".
inline std::string isoBackOffice(const QDateTime& momento) {
    return platform::format::atBackOffice(momento).toString(Qt::ISODate).toStdString();
}

// The back office's date of a text: a date-time with an offset (or in UTC) is moved to the back
// office's offset before its date is taken; a bare "yyyy-mm-dd" is that date. Invalid when the
// text reads as neither.
inline QDate diaBackOffice(std::string_view texto) {
    const auto momento = platform::format::parseIso8601(texto);
    if (!momento) return {};
    // A bare date reads as its midnight in UTC: its own date, not moved.
    return texto.size() == 10 ? momento->date() : platform::format::atBackOffice(*momento).date();
}

// The same as "yyyy-mm-dd"; a text that does not read keeps its first ten characters.
inline std::string diaBackOfficeTexto(const std::string& texto) {
    const QDate dia = diaBackOffice(texto);
    return dia.isValid() ? dia.toString("yyyy-MM-dd").toStdString() : texto.substr(0, 10);
}

}  // namespace pdv::test
