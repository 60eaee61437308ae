// A report laid out into pages of drawn items: where each text, line, picture and code lands,
// readable without painting. Painting (painter.h) only draws what is here.
//
// Layout needs the fonts' metrics, so a QGuiApplication must exist (tests run it offscreen).
#pragma once

#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <vector>

#include "platform/report/report.h"

namespace pdv::platform::report {

struct DrawnItem {
    ItemKind kind = ItemKind::Label;
    QString name;
    QRectF rect;   // report pixels from the page's corner; a line goes from topLeft to bottomRight
    QString text;  // label: its text; memo: its lines on this page joined by "\n"; codes: the value
    Font font;
    Align align = Align::Left;
    double penWidth = 1;
    bool dotted = false;
    QImage image;  // picture, bar code, QR code (one pixel per module for codes)
    bool keepAspect = false;
};

struct Page {
    QSizeF size;  // report pixels
    std::vector<DrawnItem> items;

    // The items with that name, in the order they were laid out.
    std::vector<const DrawnItem*> named(const QString& name) const;
    // Every text on the page (labels and memos), top to bottom, left to right.
    QStringList texts() const;
};

struct Document {
    QString title;
    PageSettings settings;
    std::vector<Page> pages;
};

// Lays the report out over its rows. Raises ReportError for a value a bar or QR code cannot
// carry.
Document layout(const Report& report, const Rows& rows);

// The lines a memo's text takes at that width (paragraphs at "\n", words wrapped, a word longer
// than the width broken), and the height of one line, in report pixels.
QStringList wrapText(const QString& text, const Font& font, double width);
double lineHeight(const Font& font);

}  // namespace pdv::platform::report
