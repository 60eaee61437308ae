/*
 * Turns a typed date into the "yyyy-mm-dd" text the back office's filters take, throwing
 * std::invalid_argument, quoting the text, when it does not parse.
 */
#include "conditional/data_filtro.h"

#include <QDate>

#include <optional>
#include <stdexcept>

#include "platform/format/format.h"

namespace pdv::conditional {

std::string dataFiltro(const std::string& texto) {
    const std::optional<QDate> data = platform::format::parseDate(texto);
    if (!data) throw std::invalid_argument("\"" + texto + "\" não é uma data válida");
    return platform::format::formatDateTime("yyyy-mm-dd", *data);
}

}  // namespace pdv::conditional
