/*
 * Implements record lookup, context sums over the group, page or report rows, the expression
 * factories built on them, Brazilian number and money text, and the Item builders. Each factory
 * captures its arguments in a closure that runs later against whatever Context it is given.
 */
#include "platform/report/report.h"

#include <cmath>
#include <cstdlib>
#include <utility>

#include "platform/format/format.h"
#include "platform/format/money.h"

namespace pdv::platform::report {

QVariant Record::value(const QString& name) const {
    const auto it = fields.find(name);
    // A missing name gives a null QVariant, so text() returns "" and number() returns 0.
    return it == fields.end() ? QVariant() : it->second;
}

namespace {

const std::vector<const Record*>& rowsOf(const Context& c, SumScope scope) {
    // Any scope other than Group or Page reads the report's rows.
    return scope == SumScope::Group ? c.groupRows : scope == SumScope::Page ? c.pageRows : c.reportRows;
}

}  // namespace

double Context::sum(const QString& field, SumScope scope) const {
    double total = 0;
    for (const Record* r : rowsOf(*this, scope))
        total += r->number(field);
    return total;
}

std::optional<format::Centesimos4> Context::sumMoney(const QString& field, SumScope scope) const {
    // The total starts engaged at zero, so a scope with no rows sums to 0, not to nothing.
    std::optional<format::Centesimos4> total = 0;
    for (const Record* r : rowsOf(*this, scope))
        total = format::somaSeCouber(total, format::paraFixo(r->number(field)));
    return total;
}

Expr field(const QString& name) {
    // With no current row the expression gives an empty string.
    return Expr([name](const Context& c) { return c.row ? c.row->text(name) : QString(); });
}

Expr pageNumber(const QString& pattern) {
    // The expression is marked late because it needs the page count. The first arg fills %1 and
    // the second %2, so page 2 of 5 gives "Página 2 de 5".
    return Expr([pattern](const Context& c) { return pattern.arg(c.page).arg(c.pageCount); }, true);
}

Expr sumOf(const QString& fieldName, SumScope scope, std::function<QString(double)> format) {
    // An empty format falls back to two-place decimalBr; the lambda stores its own copies of the
    // field, scope and format.
    if (!format) format = [](double v) { return decimalBr(v); };
    return Expr([=](const Context& c) { return format(c.sum(fieldName, scope)); });
}

Expr moneySumOf(const QString& fieldName, SumScope scope,
                std::function<QString(std::optional<format::Centesimos4>)> format) {
    if (!format) format = &moneyBr;
    return Expr([=](const Context& c) { return format(c.sumMoney(fieldName, scope)); });
}

QString moneyBr(std::optional<format::Centesimos4> value) {
    return value ? QString::fromStdString(format::formatMoney("#,##0.00", *value))
                 : QStringLiteral("Valor Invalido");
}

QString decimalBr(double value, int places) {
    const double scale = std::pow(10.0, places);
    const long long scaled = std::llround(std::abs(value) * scale);
    const long long whole = scaled / static_cast<long long>(scale);
    QString digits = QString::number(whole);
    // Dots are inserted from the right: "1234567" becomes "1234.567", then "1.234.567".
    for (int at = int(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(at, QLatin1Char('.'));
    QString text = (value < 0 && scaled != 0 ? QStringLiteral("-") : QString()) + digits;
    if (places > 0) {
        const long long fraction = scaled % static_cast<long long>(scale);
        text += QLatin1Char(',') + QStringLiteral("%1").arg(fraction, places, 10, QLatin1Char('0'));
    }
    return text;
}

Font fontOf(double pointSize, bool bold) {
    Font f;
    f.pointSize = pointSize;
    f.bold = bold;
    return f;
}

Item Item::label(QString name, double x, double y, double w, double h, Expr text, Font font, Align align) {
    Item i;
    i.kind = ItemKind::Label;
    i.name = std::move(name);
    i.x = x, i.y = y, i.width = w, i.height = h;
    i.text = std::move(text);
    i.font = std::move(font);
    i.align = align;
    return i;
}

Item Item::memo(QString name, double x, double y, double w, double h, Expr text, Font font, Align align) {
    // A memo is a label in every field except its kind.
    Item i = label(std::move(name), x, y, w, h, std::move(text), std::move(font), align);
    i.kind = ItemKind::Memo;
    return i;
}

Item Item::line(double x1, double y1, double x2, double y2, double penWidth, bool dotted) {
    Item i;
    i.kind = ItemKind::Line;
    // The end points are stored as the start plus differences, which may be negative:
    // line(10,20,110,20) gives width 100 and height 0.
    i.x = x1, i.y = y1, i.width = x2 - x1, i.height = y2 - y1;
    i.penWidth = penWidth;
    i.dotted = dotted;
    return i;
}

Item Item::rect(double x, double y, double w, double h, double penWidth) {
    Item i;
    i.kind = ItemKind::Rect;
    i.x = x, i.y = y, i.width = w, i.height = h;
    i.penWidth = penWidth;
    return i;
}

Item Item::picture(QString name, double x, double y, double w, double h, QImage image, bool keepAspect) {
    Item i;
    i.kind = ItemKind::Image;
    i.name = std::move(name);
    i.x = x, i.y = y, i.width = w, i.height = h;
    i.image = std::move(image);
    i.keepAspect = keepAspect;
    return i;
}

Item Item::barCode(QString name, double x, double y, double w, double h, Expr value, BarCodeType type) {
    Item i;
    i.kind = ItemKind::BarCode;
    i.name = std::move(name);
    i.x = x, i.y = y, i.width = w, i.height = h;
    i.text = std::move(value);
    i.barCodeType = type;
    return i;
}

Item Item::qrCode(QString name, double x, double y, double size, Expr value) {
    Item i;
    i.kind = ItemKind::QrCode;
    i.name = std::move(name);
    i.x = x, i.y = y, i.width = size, i.height = size;
    i.text = std::move(value);
    return i;
}

Group groupBy(const QString& fieldName) {
    Group g;
    // Rows are grouped by the field's text, so values with equal text share a group.
    g.key = [fieldName](const Record& r) { return r.text(fieldName); };
    return g;
}

}  // namespace pdv::platform::report
