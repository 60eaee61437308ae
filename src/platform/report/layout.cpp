#include "platform/report/layout.h"

#include <QFont>
#include <QFontMetricsF>

#include <algorithm>
#include <limits>

#include "platform/report/codes.h"
#include "platform/report/font.h"

namespace pdv::platform::report {

std::vector<const DrawnItem*> Page::named(const QString& name) const {
    std::vector<const DrawnItem*> found;
    for (const DrawnItem& i : items)
        if (i.name == name) found.push_back(&i);
    return found;
}

QStringList Page::texts() const {
    std::vector<const DrawnItem*> texts;
    for (const DrawnItem& i : items)
        if (i.kind == ItemKind::Label || i.kind == ItemKind::Memo) texts.push_back(&i);
    std::stable_sort(texts.begin(), texts.end(), [](const DrawnItem* a, const DrawnItem* b) {
        if (a->rect.top() != b->rect.top()) return a->rect.top() < b->rect.top();
        return a->rect.left() < b->rect.left();
    });
    QStringList out;
    for (const DrawnItem* i : texts)
        out << i->text;
    return out;
}

double lineHeight(const Font& font) {
    return QFontMetricsF(qtFont(font), &layoutDevice()).lineSpacing();
}

QStringList wrapText(const QString& text, const Font& font, double width) {
    const QFontMetricsF fm(qtFont(font), &layoutDevice());
    QStringList lines;
    for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
        QString current;
        for (const QString& word : paragraph.split(QLatin1Char(' '))) {
            const QString candidate = current.isEmpty() ? word : current + QLatin1Char(' ') + word;
            if (fm.horizontalAdvance(candidate) <= width) {
                current = candidate;
                continue;
            }
            if (!current.isEmpty()) lines << current;
            current = word;
            // A word wider than the memo is broken where it meets the edge.
            while (current.size() > 1 && fm.horizontalAdvance(current) > width) {
                qsizetype fit = 1;
                while (fit < current.size() && fm.horizontalAdvance(current.left(fit + 1)) <= width)
                    ++fit;
                lines << current.left(fit);
                current = current.mid(fit);
            }
        }
        lines << current;
    }
    return lines;
}

namespace {

struct LateText {
    size_t page, item;
    Expr expr;
    Context context;
};

class Engine {
  public:
    Engine(const Report& report) : report_(report) {
        const PageSettings& s = report.page;
        pageSize_ = QSizeF(mm(s.widthMm), mm(s.heightMm));
        left_ = mm(s.leftMm);
        top_ = mm(s.topMm);
        footerHeight_ = report.pageFooter ? report.pageFooter->height : 0;
        bottom_ = s.continuous ? std::numeric_limits<double>::infinity()
                               : pageSize_.height() - mm(s.bottomMm) - footerHeight_;
        doc_.title = report.title;
        doc_.settings = s;
    }

    Document run(const Rows& rows) {
        newPage();
        Context ctx;
        runSection(report_.body, rows, ctx);
        finishPage();
        for (LateText& l : late_) {
            l.context.pageCount = int(doc_.pages.size());
            doc_.pages[l.page].items[l.item].text = l.expr(l.context);
        }
        return std::move(doc_);
    }

  private:
    Page& page() { return doc_.pages.back(); }

    Context pageContext(Context ctx) const {
        ctx.page = int(doc_.pages.size());
        ctx.pageRows = pageRows_;
        return ctx;
    }

    void newPage() {
        if (!doc_.pages.empty()) finishPage();
        doc_.pages.push_back(Page{pageSize_, {}});
        pageRows_.clear();
        y_ = top_;
        inHeaders_ = true;
        if (report_.pageHeader) place(*report_.pageHeader, lastContext_);
        for (const Section* s : openSections_)
            if (s->columnHeader) place(*s->columnHeader, lastContext_);
        inHeaders_ = false;
        freshTop_ = y_;
    }

    void finishPage() {
        if (report_.page.continuous) {
            const double height = y_ + footerHeight_ + mm(report_.page.bottomMm);
            page().size.setHeight(std::max(pageSize_.height(), height));
        }
        if (report_.pageFooter) {
            y_ = page().size.height() - mm(report_.page.bottomMm) - footerHeight_;
            inHeaders_ = true;
            place(*report_.pageFooter, lastContext_);
            inHeaders_ = false;
        }
    }

    // A band laid out at the current position, breaking the page before it when it does not
    // fit and splitting its memos when it is taller than a page.
    void place(const Band& band, const Context& base, bool prepared = false) {
        const Context ctx = pageContext(base);
        if (band.beforePrint && !prepared) band.beforePrint(ctx);

        struct MemoText {
            const Item* item;
            QStringList lines;
            double lineHeight;
        };
        std::vector<MemoText> memos;
        double height = band.height;
        for (const Item& item : band.items) {
            if (item.kind != ItemKind::Memo || (item.visible && !item.visible(ctx))) continue;
            MemoText m{&item, wrapText(item.text(ctx), item.font, item.width), lineHeight(item.font)};
            const double below = std::max(0.0, band.height - item.y - item.height);
            height = std::max(height, item.y + std::max(item.height, m.lines.size() * m.lineHeight) + below);
            memos.push_back(std::move(m));
        }

        if (!inHeaders_ && y_ + height > bottom_) {
            const bool fresh = y_ <= freshTop_;
            if (!fresh && (memos.empty() || y_ + band.height > bottom_ ||
                           !std::any_of(memos.begin(), memos.end(), [&](const MemoText& m) {
                               return y_ + m.item->y + m.lineHeight <= bottom_;
                           }))) {
                newPage();
                place(band, base, true);
                return;
            }
        }

        const double top = y_;
        for (const Item& item : band.items) {
            if (item.kind == ItemKind::Memo || (item.visible && !item.visible(ctx))) continue;
            draw(item, top, ctx);
        }
        y_ = top + height;
        // Memos: the lines that fit here, the rest on the next pages.
        std::vector<std::pair<const MemoText*, qsizetype>> rest;
        for (const MemoText& m : memos) {
            const qsizetype fit =
                inHeaders_ ? m.lines.size()
                           : std::clamp<qsizetype>(qsizetype((bottom_ - top - m.item->y) / m.lineHeight), 0,
                                                   m.lines.size());
            const qsizetype shown = fit == 0 && top <= freshTop_ ? 1 : fit;  // never loop on a page
            drawMemo(*m.item, m.lines.mid(0, shown), top + m.item->y, m.lineHeight);
            if (shown < m.lines.size()) rest.emplace_back(&m, shown);
        }
        if (!rest.empty()) {
            y_ = std::min(y_, bottom_);
            while (!rest.empty()) {
                newPage();
                const double at = y_;
                double used = 0;
                std::vector<std::pair<const MemoText*, qsizetype>> next;
                for (auto& [m, from] : rest) {
                    const qsizetype fit = std::max<qsizetype>(1, qsizetype((bottom_ - at) / m->lineHeight));
                    const QStringList lines = m->lines.mid(from, fit);
                    drawMemo(*m->item, lines, at, m->lineHeight);
                    used = std::max(used, lines.size() * m->lineHeight);
                    if (from + fit < m->lines.size()) next.emplace_back(m, from + fit);
                }
                y_ = at + used;
                rest = std::move(next);
            }
        }
        for (const Band& child : band.children)
            place(child, base);
    }

    // A piece of a memo whose first line is at top on the page.
    void drawMemo(const Item& item, const QStringList& lines, double top, double lh) {
        DrawnItem d = drawnBase(item, top - item.y);
        d.rect.setHeight(std::max(lines.size() * lh, 0.0));
        d.text = lines.join(QLatin1Char('\n'));
        page().items.push_back(std::move(d));
    }

    DrawnItem drawnBase(const Item& item, double top) const {
        DrawnItem d;
        d.kind = item.kind;
        d.name = item.name;
        d.rect = QRectF(left_ + item.x, top + item.y, item.width, item.height);
        d.font = item.font;
        d.align = item.align;
        d.penWidth = item.penWidth;
        d.dotted = item.dotted;
        d.keepAspect = item.keepAspect;
        return d;
    }

    void draw(const Item& item, double top, const Context& ctx) {
        DrawnItem d = drawnBase(item, top);
        switch (item.kind) {
            case ItemKind::Label:
                if (item.text.late)
                    late_.push_back({doc_.pages.size() - 1, page().items.size(), item.text, ctx});
                else
                    d.text = item.text(ctx);
                break;
            case ItemKind::Image:
                d.image = item.image;
                break;
            case ItemKind::BarCode:
                d.text = item.text(ctx);
                d.image = barCodeImage(item.barCodeType, d.text);
                break;
            case ItemKind::QrCode:
                d.text = item.text(ctx);
                d.image = qrCodeImage(d.text);
                break;
            case ItemKind::Memo:
            case ItemKind::Line:
            case ItemKind::Rect:
                break;
        }
        page().items.push_back(std::move(d));
    }

    void runSection(const Section& section, const Rows& rows, Context ctx) {
        std::vector<const Record*> sectionRows;
        ctx.row = rows.empty() ? nullptr : &rows.front();
        ctx.groupRows.clear();
        ctx.reportRows.clear();
        lastContext_ = ctx;
        if (section.title) place(*section.title, ctx);
        if (section.columnHeader) place(*section.columnHeader, ctx);
        openSections_.push_back(&section);

        const size_t levels = section.groups.size();
        std::vector<QString> keys(levels);
        std::vector<std::vector<const Record*>> groupRows(levels);
        auto closeGroups = [&](size_t downTo, const Record* last) {
            for (size_t g = levels; g-- > downTo;) {
                if (!section.groups[g].footer) continue;
                Context c = ctx;
                c.row = last;
                c.groupRows = groupRows[g];
                c.reportRows = sectionRows;
                lastContext_ = c;
                place(*section.groups[g].footer, c);
            }
        };
        for (size_t i = 0; i < rows.size(); ++i) {
            const Record& row = rows[i];
            size_t changed = i == 0 ? 0 : levels;
            for (size_t g = 0; g < levels; ++g) {
                const QString key = section.groups[g].key ? section.groups[g].key(row) : QString();
                if (i > 0 && changed == levels && key != keys[g]) changed = g;
                keys[g] = key;
            }
            if (i > 0 && changed < levels) closeGroups(changed, &rows[i - 1]);
            for (size_t g = changed; g < levels; ++g) {
                groupRows[g].clear();
                if (!section.groups[g].header) continue;
                Context c = ctx;
                c.row = &row;
                c.reportRows = sectionRows;
                lastContext_ = c;
                place(*section.groups[g].header, c);
            }
            Context c = ctx;
            c.row = &row;
            c.reportRows = sectionRows;
            if (levels) c.groupRows = groupRows[levels - 1];
            lastContext_ = c;
            place(section.detail, c);
            pageRows_.push_back(&row);
            sectionRows.push_back(&row);
            for (auto& g : groupRows)
                g.push_back(&row);
            for (const SubReport& sub : section.subReports) {
                if (!sub.section) continue;
                const auto list = row.lists.find(sub.source);
                static const Rows none;
                runSection(*sub.section, list == row.lists.end() ? none : list->second, c);
            }
        }
        if (!rows.empty()) closeGroups(0, &rows.back());
        openSections_.pop_back();
        if (section.summary) {
            Context c = ctx;
            c.row = rows.empty() ? nullptr : &rows.back();
            c.groupRows = sectionRows;
            c.reportRows = sectionRows;
            lastContext_ = c;
            place(*section.summary, c);
        }
    }

    const Report& report_;
    Document doc_;
    QSizeF pageSize_;
    double left_ = 0, top_ = 0, bottom_ = 0, footerHeight_ = 0;
    double y_ = 0, freshTop_ = 0;
    bool inHeaders_ = false;
    std::vector<const Record*> pageRows_;
    std::vector<const Section*> openSections_;
    std::vector<LateText> late_;
    Context lastContext_;
};

}  // namespace

Document layout(const Report& report, const Rows& rows) {
    return Engine(report).run(rows);
}

}  // namespace pdv::platform::report
