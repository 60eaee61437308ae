// The Qt font of a report font, and the device whose metrics layout uses: 96 dots per inch,
// the report's own pixels, so a point size measures the same on the page, on the screen and
// in the PDF.
#pragma once

#include <QFont>
#include <QImage>

#include "platform/report/report.h"

namespace pdv::platform::report {

inline QFont qtFont(const Font& f) {
    QFont font(f.family);
    font.setPointSizeF(f.pointSize);
    font.setBold(f.bold);
    font.setItalic(f.italic);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

// An image at the report's resolution; painting on one scaled by the painter keeps the fonts in
// step with the layout.
inline QImage reportImage(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    const int dotsPerMeter = qRound(kPixelsPerInch / 0.0254);
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    return image;
}

inline const QImage& layoutDevice() {
    static const QImage device = reportImage(QSize(1, 1));
    return device;
}

}  // namespace pdv::platform::report
