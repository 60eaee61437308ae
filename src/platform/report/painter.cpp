/*
 * Paints laid-out pages item by item on a QPainter and reuses that one routine for pictures, PDF
 * files and CUPS print jobs. renderPage paints on a scaled white image, and paintPdf streams pages
 * onto a QPdfWriter over any QIODevice. writePdf hands paintPdf a QSaveFile and printDocument an
 * in-memory QBuffer. Each failure becomes a ReportError carrying a message for the operator.
 * Printing and the printer check both get libcups through escpos::cups() and treat its
 * LibraryUnavailable as the failure of that call.
 */
#include "platform/report/painter.h"

#include <QBuffer>
#include <QPageSize>
#include <QPdfWriter>
#include <QSaveFile>

#include "platform/escpos/cups_library.h"
#include "platform/report/font.h"

namespace pdv::platform::report {

namespace {

// A value that matches no case leaves the switch and left-aligns, the same as Align::Left.
Qt::Alignment qtAlign(Align a) {
    switch (a) {
        case Align::Center:
            return Qt::AlignHCenter;
        case Align::Right:
            return Qt::AlignRight;
        case Align::Left:
            break;
    }
    return Qt::AlignLeft;
}

// Lines and rectangles share this black pen at the item's width; dotted only changes the style.
QPen pen(const DrawnItem& item) {
    QPen p(Qt::black, item.penWidth);
    if (item.dotted) p.setStyle(Qt::DotLine);
    return p;
}

// A null image draws nothing. With keepAspect the image is scaled to fit inside the rect and
// centred: a 100x50 image in a 200x200 rect becomes 200x100, sitting 50 pixels below the rect's
// top.
void drawPicture(QPainter& painter, const DrawnItem& item, bool smooth) {
    if (item.image.isNull()) return;
    QRectF target = item.rect;
    if (item.keepAspect) {
        const QSizeF fitted = QSizeF(item.image.size()).scaled(item.rect.size(), Qt::KeepAspectRatio);
        target = QRectF(QPointF(), fitted);
        target.moveCenter(item.rect.center());
    }
    // save/restore keeps the smoothing hint from reaching the items painted after this one.
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
    painter.drawImage(target, item.image);
    painter.restore();
}

// Turns report pixels back into millimetres (A4's 793.7 pixels give 210 mm); ExactMatch keeps that
// size instead of snapping it to a nearby standard size.
QPageSize pageSize(const Page& page) {
    return QPageSize(QSizeF(page.size.width() / kPixelsPerMm, page.size.height() / kPixelsPerMm),
                     QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
}

}  // namespace

void paintPage(QPainter& painter, const Page& page) {
    // Each item is painted inside save/restore, so one item's pen, font or clip never carries over
    // to the next.
    for (const DrawnItem& item : page.items) {
        switch (item.kind) {
            case ItemKind::Label:
                painter.save();
                painter.setPen(Qt::black);
                painter.setFont(qtFont(item.font));
                // A label is one line, top-aligned and clipped to its rect, so text wider than the
                // rect is cut off.
                painter.setClipRect(item.rect);
                painter.drawText(item.rect, int(qtAlign(item.align) | Qt::AlignTop | Qt::TextSingleLine),
                                 item.text);
                painter.restore();
                break;
            case ItemKind::Memo: {
                painter.save();
                painter.setPen(Qt::black);
                painter.setFont(qtFont(item.font));
                // The layout has already wrapped the memo; each "\n" line gets its own strip, one
                // line height tall. With a 15-pixel line height, the third line starts 30 pixels
                // below the rect's top.
                const QStringList lines = item.text.split(QLatin1Char('\n'));
                const double lh = lineHeight(item.font);
                for (qsizetype i = 0; i < lines.size(); ++i) {
                    const QRectF line(item.rect.left(), item.rect.top() + i * lh, item.rect.width(), lh);
                    painter.drawText(line, int(qtAlign(item.align) | Qt::AlignTop | Qt::TextSingleLine),
                                     lines[i]);
                }
                painter.restore();
                break;
            }
            case ItemKind::Line:
                painter.save();
                painter.setPen(pen(item));
                // A horizontal line has a rect of zero height; its two corners are the line's
                // ends.
                painter.drawLine(item.rect.topLeft(), item.rect.bottomRight());
                painter.restore();
                break;
            case ItemKind::Rect:
                painter.save();
                painter.setPen(pen(item));
                // NoBrush draws only the outline, leaving what is under the rectangle visible.
                painter.setBrush(Qt::NoBrush);
                painter.drawRect(item.rect);
                painter.restore();
                break;
            case ItemKind::Image:
                drawPicture(painter, item, true);
                break;
            case ItemKind::BarCode:
            case ItemKind::QrCode:
                drawPicture(painter, item, false);  // modules stay sharp
                break;
        }
    }
}

QImage renderPage(const Page& page, double scale) {
    // The image is the page size times the scale, rounded to whole pixels; scaling the painter
    // lets paintPage keep working in report pixels.
    QImage image = reportImage((page.size * scale).toSize());
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.scale(scale, scale);
    paintPage(painter, page);
    return image;
}

namespace {

// Paints the document on a PDF writer over the device; false when the painter cannot start.
bool paintPdf(const Document& document, QIODevice& device) {
    QPdfWriter writer(&device);
    // One PDF unit per report pixel matches the 96 dots per inch paintPage expects. Zero margins
    // place item rects, measured from the page's corner, exactly where the layout put them.
    writer.setResolution(int(kPixelsPerInch));
    writer.setTitle(document.title);
    writer.setCreator(QStringLiteral("pdv"));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    // The first page's size is set before the painter begins. With no pages the writer keeps its
    // default size and the loop paints nothing.
    if (!document.pages.empty()) writer.setPageSize(pageSize(document.pages.front()));
    QPainter painter;
    if (!painter.begin(&writer)) return false;
    for (size_t i = 0; i < document.pages.size(); ++i) {
        if (i > 0) {
            // Each later page sets its own size before newPage, so pages of different sizes keep
            // their sizes.
            writer.setPageSize(pageSize(document.pages[i]));
            writer.newPage();
        }
        paintPage(painter, document.pages[i]);
    }
    return painter.end();
}

[[noreturn]] void failWrite(const QString& path, const QString& reason) {
    throw ReportError(QStringLiteral("Não foi possível gravar o PDF %1: %2").arg(path, reason).toStdString());
}

}  // namespace

void writePdf(const Document& document, const QString& path) {
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and replaces path only on commit. A throw before commit
    // leaves nothing half-written at path.
    if (!file.open(QIODevice::WriteOnly)) failWrite(path, file.errorString());
    if (!paintPdf(document, file)) failWrite(path, QStringLiteral("falha ao desenhar as páginas"));
    if (!file.commit()) failWrite(path, file.errorString());
}

bool printerInstalled(const QString& printerName) {
    // An empty name stops here, because a null name would make CUPS look up the default
    // destination instead.
    if (printerName.isEmpty()) return false;
    const escpos::CupsApi* cups = nullptr;
    try {
        cups = &escpos::cups();
    } catch (const loader::LibraryUnavailable&) {
        return false;  // without libcups no destination is known
    }
    // Only whether the destination exists matters, so it is freed at once.
    cups_dest_t* dest = cups->getNamedDest(CUPS_HTTP_DEFAULT, printerName.toUtf8().constData(), nullptr);
    if (!dest) return false;
    cups->freeDests(1, dest);
    return true;
}

void printDocument(const Document& document, const QString& printerName) {
    const escpos::CupsApi* loaded = nullptr;
    try {
        loaded = &escpos::cups();
    } catch (const loader::LibraryUnavailable& e) {
        throw ReportError(QStringLiteral("Falha ao imprimir o relatório: %1")
                              .arg(QString::fromUtf8(e.what()))
                              .toStdString());
    }
    const escpos::CupsApi& cups = *loaded;
    QString destination = printerName;
    // An empty name is resolved to the default destination's name, so the job and every error
    // message name a real queue.
    if (destination.isEmpty()) {
        cups_dest_t* dest = cups.getNamedDest(CUPS_HTTP_DEFAULT, nullptr, nullptr);
        if (!dest) throw ReportError("Nenhuma impressora padrão configurada para imprimir o relatório");
        destination = QString::fromUtf8(dest->name);
        cups.freeDests(1, dest);
    }
    // Every failure after this point names the queue, the step and CUPS's last error.
    auto fail = [&](const char* step) {
        throw ReportError(
            QStringLiteral("Falha ao imprimir na impressora %1 (%2): %3")
                .arg(destination, QString::fromUtf8(step), QString::fromUtf8(cups.lastErrorString()))
                .toStdString());
    };
    // The whole PDF is built in memory before a job is created, so a painting failure never leaves
    // a job on the queue.
    QBuffer pdf;
    pdf.open(QIODevice::WriteOnly);
    if (!paintPdf(document, pdf)) fail("PDF");
    const QByteArray queue = destination.toUtf8();
    const QByteArray title =
        (document.title.isEmpty() ? QStringLiteral("Relatório") : document.title).toUtf8();
    const int job = cups.createJob(CUPS_HTTP_DEFAULT, queue.constData(), title.constData(), 0, nullptr);
    if (job <= 0) fail("trabalho recusado");
    const QByteArray& data = pdf.data();
    // The && chain stops at the first step that does not return its expected status and skips the
    // rest. The final 1 marks this as the job's last document.
    const bool sent = cups.startDocument(CUPS_HTTP_DEFAULT, queue.constData(), job, title.constData(),
                                         CUPS_FORMAT_PDF, 1) == HTTP_STATUS_CONTINUE &&
                      cups.writeRequestData(CUPS_HTTP_DEFAULT, data.constData(), size_t(data.size())) ==
                          HTTP_STATUS_CONTINUE &&
                      cups.finishDocument(CUPS_HTTP_DEFAULT, queue.constData()) == IPP_STATUS_OK;
    if (!sent) {
        // The reason is read before cancelling, so the cancel call cannot overwrite CUPS's last
        // error. Cancelling keeps a half-sent job from staying queued.
        const QString reason = QString::fromUtf8(cups.lastErrorString());
        cups.cancelJob2(CUPS_HTTP_DEFAULT, queue.constData(), job, 0);
        throw ReportError(QStringLiteral("Falha ao imprimir na impressora %1 (documento): %2")
                              .arg(destination, reason)
                              .toStdString());
    }
}

}  // namespace pdv::platform::report
