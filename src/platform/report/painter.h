// Draws laid-out pages (layout.h): on any QPainter, to a picture, to a PDF file and to a printer.
// A failure raises ReportError with a message for the operator; the caller shows and logs it.
#pragma once

#include <QImage>
#include <QPainter>
#include <QString>

#include "platform/report/layout.h"

namespace pdv::platform::report {

// Draws the page in report pixels on a painter whose device has 96 dots per inch (scale the
// painter to draw it larger).
void paintPage(QPainter& painter, const Page& page);
// The page as a picture, scale times its size in report pixels, on white.
QImage renderPage(const Page& page, double scale = 1.0);
// Writes the document as a PDF file, each page at its own size; the file appears whole or not
// at all.
void writePdf(const Document& document, const QString& path);
// Sends the document as a PDF job to the CUPS destination of that name, or to the default one
// when the name is empty. Raises ReportError when it cannot (libcups missing too).
void printDocument(const Document& document, const QString& printerName = {});
// Whether CUPS knows a destination of that name (none without libcups).
bool printerInstalled(const QString& printerName);

}  // namespace pdv::platform::report
