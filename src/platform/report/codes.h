// Bar codes (zint) and QR codes (libqrencode) as pictures of one pixel per module, black on
// white, drawn scaled to their frame without smoothing. Both libraries are opened on first use;
// when one cannot be loaded, its drawing raises ReportError naming it.
#pragma once

#include <QImage>
#include <QString>

#include "platform/report/report.h"

namespace pdv::platform::report {

// Raises ReportError with zint's reason for a value the symbology cannot carry.
QImage barCodeImage(BarCodeType type, const QString& value);
// Error correction level M, with a quiet zone of four modules. Raises ReportError for an empty
// or too long value.
QImage qrCodeImage(const QString& value);

}  // namespace pdv::platform::report
