// Banded page reports: what a report is made of.
//
// A report is a page (size, orientation, margins), a page header and footer, and a section: a
// title band, a column header, a detail band printed once per row of a data source, groups by a
// key (a header before and a footer after each run of rows with the same key), sub-reports
// printed after each detail row over a list nested in that row, and a summary at the end. A band
// holds items placed in report pixels (96 per inch, from the band's top-left corner inside the
// margins); a band may have child bands printed right after it.
//
// Nothing here paints: layout.h turns a report and its rows into pages of drawn items, and
// painter.h draws those pages to PDF, a printer or the screen. The report knows nothing of what
// its rows mean; texts come from expressions (a literal, a field of the current row, the page
// number, a sum over the group, page or report, or a function of the layout's context).
#pragma once

#include <QImage>
#include <QString>
#include <QVariant>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/format/money.h"

namespace pdv::platform::report {

// A report that cannot be laid out or written (a bad bar code, a file or printer that fails).
class ReportError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Report pixels per inch and per millimetre.
inline constexpr double kPixelsPerInch = 96.0;
inline constexpr double kPixelsPerMm = kPixelsPerInch / 25.4;
inline double mm(double millimetres) {
    return millimetres * kPixelsPerMm;
}

struct PageSettings {
    double widthMm = 210;
    double heightMm = 297;
    double leftMm = 10, topMm = 10, rightMm = 10, bottomMm = 10;
    // A continuous form: one page as tall as its content (never broken), its height at least
    // heightMm.
    bool continuous = false;

    static PageSettings a4Portrait() { return {}; }
    static PageSettings a4Landscape() { return {297, 210}; }
    static PageSettings custom(double widthMm, double heightMm) { return {widthMm, heightMm}; }
    PageSettings& margins(double left, double top, double right, double bottom) {
        leftMm = left, topMm = top, rightMm = right, bottomMm = bottom;
        return *this;
    }
};

// One row of a data source: named values and named lists nested in it (for sub-reports).
struct Record {
    std::map<QString, QVariant> fields;
    std::map<QString, std::vector<Record>> lists;

    QVariant value(const QString& name) const;
    QString text(const QString& name) const { return value(name).toString(); }
    double number(const QString& name) const { return value(name).toDouble(); }
};
using Rows = std::vector<Record>;

enum class SumScope { Group, Page, Report };

// What an expression sees while a band is laid out.
struct Context {
    const Record* row = nullptr;  // the detail row (the first row of a group in its header, the
                                  // last in its footer, the last row of the section in a summary)
    int page = 1;                 // 1-based
    int pageCount = 0;            // known only to expressions marked late (see Expr)
    std::vector<const Record*> groupRows, pageRows, reportRows;

    // The field's values added as they are: quantities, counts.
    double sum(const QString& field, SumScope scope) const;
    // A field of money: each row's value at four places (paraFixo, refused as it refuses), added
    // with the checked sum of money, so three of 0,10 are 0,30; nothing when the sum is more than
    // money holds.
    std::optional<format::Centesimos4> sumMoney(const QString& field, SumScope scope) const;
};

// A text computed when its band is laid out. A late expression is computed once every page is
// laid out (the page count known); it may only sit on a label, whose size does not depend on it.
struct Expr {
    std::function<QString(const Context&)> fn;
    bool late = false;

    Expr() = default;
    Expr(const char* text) : Expr(QString::fromUtf8(text)) {}
    Expr(QString text) : fn([t = std::move(text)](const Context&) { return t; }) {}
    Expr(std::function<QString(const Context&)> f, bool isLate = false) : fn(std::move(f)), late(isLate) {}
    QString operator()(const Context& c) const { return fn ? fn(c) : QString(); }
};

// A field of the current row, as text.
Expr field(const QString& name);
// "Página N de M" by default: %1 is the page, %2 the page count.
Expr pageNumber(const QString& pattern = QStringLiteral("Página %1 de %2"));
// A sum of a numeric field, written by format (by default with two decimals and a ",").
Expr sumOf(const QString& field, SumScope scope, std::function<QString(double)> format = {});
// The same for a field of money (Context::sumMoney), written by format (by default moneyBr).
Expr moneySumOf(const QString& field, SumScope scope,
                std::function<QString(std::optional<format::Centesimos4>)> format = {});
// Two decimals, "," as the decimal separator, "." grouping thousands.
QString decimalBr(double value, int places = 2);
// A sum of money as decimalBr writes two decimals, from every digit it holds (formatMoney); "Valor
// Invalido" for a sum money cannot hold.
QString moneyBr(std::optional<format::Centesimos4> value);

struct Font {
    QString family = QStringLiteral("Arial");
    double pointSize = 10;
    bool bold = false;
    bool italic = false;
};

// The reports' font (Arial) of that size, bold or not.
Font fontOf(double pointSize, bool bold = false);

enum class Align { Left, Center, Right };

enum class ItemKind { Label, Memo, Line, Rect, Image, BarCode, QrCode };

enum class BarCodeType { Code128, Interleaved2of5, Ean13 };

// One thing in a band. x, y, width and height are report pixels from the band's corner.
struct Item {
    ItemKind kind = ItemKind::Label;
    QString name;  // found by tests and layouts in the drawn pages
    double x = 0, y = 0, width = 0, height = 0;
    Expr text;                                       // label, memo, bar and QR code value
    Font font;                                       // label and memo
    Align align = Align::Left;                       // label and memo
    double penWidth = 1;                             // line and rectangle
    bool dotted = false;                             // line and rectangle
    QImage image;                                    // image
    bool keepAspect = false;                         // image: fit inside the frame, else stretch
    BarCodeType barCodeType = BarCodeType::Code128;  // bar code
    std::function<bool(const Context&)> visible;     // empty: always

    static Item label(QString name, double x, double y, double w, double h, Expr text, Font font = {},
                      Align align = Align::Left);
    // A memo wraps its text to its width and grows downwards with it; the band grows with it
    // and a memo taller than what is left of the page goes on on the next one.
    static Item memo(QString name, double x, double y, double w, double h, Expr text, Font font = {},
                     Align align = Align::Left);
    static Item line(double x1, double y1, double x2, double y2, double penWidth = 1, bool dotted = false);
    static Item rect(double x, double y, double w, double h, double penWidth = 1);
    static Item picture(QString name, double x, double y, double w, double h, QImage image,
                        bool keepAspect = false);
    static Item barCode(QString name, double x, double y, double w, double h, Expr value,
                        BarCodeType type = BarCodeType::Code128);
    static Item qrCode(QString name, double x, double y, double size, Expr value);
};

struct Band {
    double height = 0;
    std::vector<Item> items;
    std::vector<Band> children;  // printed right after this band, with its context
    // Called before the band is laid out, with the context its items will see.
    std::function<void(const Context&)> beforePrint;

    Band& add(Item item) {
        items.push_back(std::move(item));
        return *this;
    }
};

struct Section;

// A run of rows with the same key, outermost group first.
struct Group {
    std::function<QString(const Record&)> key;
    std::optional<Band> header, footer;
};
Group groupBy(const QString& field);

// A section printed after each detail row over the row's list named source.
struct SubReport {
    QString source;
    std::shared_ptr<Section> section;
};

struct Section {
    std::optional<Band> title;         // once, before the rows
    std::optional<Band> columnHeader;  // before the rows, again at the top of each new page
    Band detail;                       // once per row
    std::vector<Group> groups;
    std::vector<SubReport> subReports;
    std::optional<Band> summary;  // once, after the rows
};

struct Report {
    QString title;
    PageSettings page;
    std::optional<Band> pageHeader;  // at the top of every page
    std::optional<Band> pageFooter;  // at the bottom of every page
    Section body;
};

}  // namespace pdv::platform::report
