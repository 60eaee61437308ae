// Layout of banded reports, read from the drawn items without painting.
#include <gtest/gtest.h>

#include "platform/report/gui_application.h"
#include "platform/report/layout.h"
#include "platform/report/report.h"

using namespace pdv::platform::report;

namespace {

class ReportLayout : public ::testing::Test {
  protected:
    // Layout needs the GUI application's fonts. The first SetUp creates it and later calls reuse
    // the same object.
    void SetUp() override { pdv::test::guiApplication(); }
};

// Row i has codigo and valor both equal to i, and descricao "Item i". The empty second member of
// each record is its list of nested row lists, which these rows do not have.
Rows numbered(int count) {
    Rows rows;
    for (int i = 1; i <= count; ++i)
        rows.push_back({{{"codigo", i}, {"descricao", QStringLiteral("Item %1").arg(i)}, {"valor", i}}, {}});
    return rows;
}

// Only the height and the items are set; every other member of Band keeps its default.
Band band(double height, std::vector<Item> items) {
    Band b;
    b.height = height;
    b.items = std::move(items);
    return b;
}

// A list with a page header, a page footer that numbers the pages and a column header.
Report listReport() {
    Report r;
    r.title = "Lista";
    r.pageHeader = band(30, {Item::label("cabecalho", 0, 0, 700, 20, "Lista de itens")});
    r.pageFooter = band(30, {Item::label("rodape", 0, 5, 700, 20, pageNumber())});
    r.body.columnHeader = band(20, {Item::label("colunas", 0, 0, 700, 18, "Código Descrição")});
    r.body.detail = band(20, {Item::label("codigo", 0, 0, 60, 18, field("codigo")),
                              Item::label("descricao", 70, 0, 300, 18, field("descricao"))});
    return r;
}

// Texts of every item with that name on the page, in the order page.named returns them.
std::vector<QString> textsOf(const Page& page, const QString& name) {
    std::vector<QString> out;
    for (const DrawnItem* i : page.named(name))
        out.push_back(i->text);
    return out;
}

QStringList allTexts(const Document& d) {
    QStringList out;
    for (const Page& p : d.pages)
        out << p.texts();
    return out;
}

// Sixty rows fill exactly two pages. Every footer reads "Página n de 2", so the page total is
// already known when page 1's footer is filled in.
TEST_F(ReportLayout, ADetailThatOverflowsGoesOnWithItsHeadersAndFootersRepeated) {
    Report r = listReport();
    // The Page-scope sum must equal the sum of the codes on its own page, which shows the sum
    // restarts at each page break.
    r.pageFooter->add(Item::label("soma_pagina", 400, 5, 100, 20, sumOf("valor", SumScope::Page)));
    const Document d = layout(r, numbered(60));
    ASSERT_EQ(d.pages.size(), 2u);
    QStringList codes;
    for (size_t p = 0; p < d.pages.size(); ++p) {
        const Page& page = d.pages[p];
        EXPECT_EQ(textsOf(page, "cabecalho"), std::vector<QString>{"Lista de itens"}) << p;
        EXPECT_EQ(textsOf(page, "colunas").size(), 1u) << p;
        const auto footer = page.named("rodape");
        ASSERT_EQ(footer.size(), 1u);
        EXPECT_EQ(footer[0]->text, QStringLiteral("Página %1 de 2").arg(p + 1));
        // The footer's bottom must keep at least 10 mm clear of the page's lower edge; the 0.01
        // absorbs floating-point rounding.
        EXPECT_LE(footer[0]->rect.bottom(), page.size.height() - mm(10) + 0.01);
        const auto rows = page.named("codigo");
        EXPECT_FALSE(rows.empty()) << p;
        double pageSum = 0;
        for (const DrawnItem* row : rows)
            pageSum += row->text.toDouble();
        EXPECT_EQ(textsOf(page, "soma_pagina"), std::vector<QString>{decimalBr(pageSum)})
            << p;  // this page's rows
        for (const DrawnItem* row : rows) {
            EXPECT_LE(row->rect.bottom(), footer[0]->rect.top()) << row->text;
            // Every row starts below the column header's top on both pages, which shows the column
            // header repeats after the break.
            EXPECT_GT(row->rect.top(), page.named("colunas")[0]->rect.top()) << row->text;
            codes << row->text;
        }
    }
    QStringList expected;
    for (int i = 1; i <= 60; ++i)
        expected << QString::number(i);
    // Gathering codes across both pages and comparing them with 1..60 catches any row dropped or
    // printed twice at the break.
    EXPECT_EQ(codes, expected);  // every row once, in order
}

TEST_F(ReportLayout, GroupsPrintTheirHeadersAndFootersWithTheirSums) {
    Report r;
    // A continuous page keeps everything on one page, so texts() lists the bands in print order.
    r.page.continuous = true;
    r.body.detail = band(20, {Item::label("codigo", 0, 0, 60, 18, field("codigo"))});
    Group byRegion = groupBy("regiao");
    byRegion.header = band(20, {Item::label("regiao", 0, 0, 300, 18, field("regiao"))});
    byRegion.footer = band(20, {Item::label("subtotal", 0, 0, 300, 18, sumOf("valor", SumScope::Group))});
    Group byCity = groupBy("cidade");
    // The city footer reads the current row's city. Its Group-scope sum covers only the innermost
    // group: Curitiba 10 + 20.5 = 30,50.
    byCity.footer = band(20, {Item::label("cidade", 0, 0, 300, 18, Expr([](const Context& c) {
                                              return c.row->text("cidade") + ": " +
                                                     decimalBr(c.sum("valor", SumScope::Group));
                                          }))});
    // The first group is the outer one. A city footer prints before its region's footer, and
    // byCity has no header, so it adds no text when a city starts.
    r.body.groups = {byRegion, byCity};
    r.body.summary = band(20, {Item::label("total", 0, 0, 300, 18, sumOf("valor", SumScope::Report))});
    auto row = [](int codigo, const char* regiao, const char* cidade, double valor) {
        return Record{{{"codigo", codigo}, {"regiao", regiao}, {"cidade", cidade}, {"valor", valor}}, {}};
    };
    const Rows rows = {row(1, "Sul", "Curitiba", 10), row(2, "Sul", "Curitiba", 20.5),
                       row(3, "Sul", "Joinville", 4), row(4, "Norte", "Belém", 1234.5)};
    const Document d = layout(r, rows);
    ASSERT_EQ(d.pages.size(), 1u);
    // Trace: Sul, rows 1 and 2, Curitiba 30,50, row 3, Joinville 4,00, Sul subtotal 10+20.5+4 =
    // 34,50, then Norte, row 4, Belém 1.234,50, Norte subtotal 1.234,50, and the report total
    // 34.5+1234.5 = 1.269,00.
    EXPECT_EQ(d.pages[0].texts(),
              QStringList({"Sul", "1", "2", "Curitiba: 30,50", "3", "Joinville: 4,00", "34,50", "Norte", "4",
                           "Belém: 1.234,50", "1.234,50", "1.269,00"}));
}

TEST_F(ReportLayout, AMemoTallerThanThePageSplitsAcrossPages) {
    Report r;
    // A 150 by 100 mm page leaves room for only a few memo lines between header and footer, so 60
    // lines must run over at least three pages.
    r.page = PageSettings::custom(150, 100);
    r.pageHeader = band(20, {Item::label("cabecalho", 0, 0, 300, 18, "Observações")});
    r.pageFooter = band(20, {Item::label("rodape", 0, 0, 300, 18, pageNumber())});
    r.body.detail = band(20, {Item::label("codigo", 0, 0, 60, 18, field("codigo"))});
    QStringList lines;
    for (int i = 1; i <= 60; ++i)
        lines << QStringLiteral("Linha %1").arg(i);
    Band summary = band(30, {Item::label("legenda", 0, 0, 100, 18, "Notas:"),
                             Item::memo("notas", 0, 20, 300, 10, lines.join('\n'))});
    // A child band of the summary; on the last page it must print below the memo's last piece.
    summary.children.push_back(band(20, {Item::label("fim", 0, 0, 100, 18, "Fim")}));
    r.body.summary = summary;

    const Document d = layout(r, numbered(3));
    ASSERT_GE(d.pages.size(), 3u);
    EXPECT_EQ(textsOf(d.pages[0], "codigo"), (std::vector<QString>{"1", "2", "3"}));
    EXPECT_EQ(textsOf(d.pages[0], "legenda").size(), 1u);
    QStringList seen;
    for (const Page& page : d.pages) {
        EXPECT_EQ(textsOf(page, "cabecalho").size(), 1u);
        const double footerTop = page.named("rodape").at(0)->rect.top();
        // Each page holds its share of the memo as a separate drawn item named "notas", and each
        // piece must end above that page's footer.
        for (const DrawnItem* piece : page.named("notas")) {
            EXPECT_LE(piece->rect.bottom(), footerTop + 0.01);
            seen << piece->text.split('\n');
        }
    }
    // The pieces from all pages, joined in order, must give back the 60 lines exactly: none lost
    // and none repeated at a split.
    EXPECT_EQ(seen, lines);
    const Page& last = d.pages.back();
    ASSERT_EQ(last.named("fim").size(), 1u);
    EXPECT_GE(last.named("fim")[0]->rect.top(), last.named("notas").at(0)->rect.bottom() - 0.01);
    // Both %1 take the same argument, so the last footer reads "Página N de N" with N the page
    // count.
    EXPECT_EQ(last.named("rodape")[0]->text, QStringLiteral("Página %1 de %1").arg(d.pages.size()));
}

TEST_F(ReportLayout, AMemoWrapsLongLinesAndGrowsItsBand) {
    Report r;
    const QString text = "uma frase bem comprida que não cabe numa linha só do memorando estreito";
    // The memo is 120 wide but only 14 high, so the long text can only fit by wrapping and growing
    // the band.
    r.body.detail = band(20, {Item::memo("descricao", 0, 0, 120, 14, field("descricao"))});
    r.body.summary = band(20, {Item::label("fim", 0, 0, 100, 18, "Fim")});
    const Document d = layout(r, {Record{{{"descricao", text}}, {}}});
    const auto memo = d.pages[0].named("descricao");
    ASSERT_EQ(memo.size(), 1u);
    const QStringList wrapped = memo[0]->text.split('\n');
    EXPECT_GT(wrapped.size(), 2);
    // Joining the wrapped lines with single spaces gives back the sentence, so wrapping only turns
    // spaces into line breaks.
    EXPECT_EQ(wrapped.join(' '), text);
    // "Fim" starts below the memo's bottom, which shows the detail band grew to fit the wrapped
    // lines.
    EXPECT_GE(d.pages[0].named("fim")[0]->rect.top(), memo[0]->rect.bottom() - 0.01);
    // A word wider than the memo is broken, not lost.
    EXPECT_EQ(wrapText("ABCDEFGHIJKLMNOPQRSTUVWXYZ", {}, 40).join(""), "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
}

// Each outer row's "itens" list drives the subreport. Its title prints even for P3, which has no
// list, and its Report-scope sum restarts for each row: 3,00, 2,00, 0,00. The outer total adds the
// outer rows' own valor: 3 + 2 + 0 = 5,00.
TEST_F(ReportLayout, ASubReportRunsOverEachRowsNestedList) {
    auto items = std::make_shared<Section>();
    items->title = band(20, {Item::label("titulo", 20, 0, 200, 18, "Itens do pedido")});
    items->detail = band(20, {Item::label("produto", 20, 0, 200, 18, field("produto"))});
    items->summary = band(20, {Item::label("soma", 20, 0, 200, 18, sumOf("valor", SumScope::Report))});
    Report r;
    r.page.continuous = true;
    r.body.detail = band(20, {Item::label("pedido", 0, 0, 100, 18, field("pedido"))});
    // Pairs the name of the nested list in each record with the section that prints it.
    r.body.subReports.push_back({"itens", items});
    r.body.summary = band(20, {Item::label("total", 0, 0, 100, 18, sumOf("valor", SumScope::Report))});
    auto item = [](const char* produto, double valor) {
        return Record{{{"produto", produto}, {"valor", valor}}, {}};
    };
    const Rows rows = {
        Record{{{"pedido", "P1"}, {"valor", 3}}, {{"itens", {item("caneta", 1), item("lápis", 2)}}}},
        Record{{{"pedido", "P2"}, {"valor", 2}}, {{"itens", {item("borracha", 2)}}}},
        Record{{{"pedido", "P3"}, {"valor", 0}}, {}},
    };
    EXPECT_EQ(allTexts(layout(r, rows)),
              QStringList({"P1", "Itens do pedido", "caneta", "lápis", "3,00", "P2", "Itens do pedido",
                           "borracha", "2,00", "P3", "Itens do pedido", "0,00", "5,00"}));
}

// Thirty products at 20 each cannot fit on a 100 mm page. The subreport's column header must
// repeat on every page, its title prints once, and its sum comes to 30 × 1 = 30,00 on the last
// page.
TEST_F(ReportLayout, ASubReportThatOverflowsRepeatsItsColumnHeaderOnTheNextPage) {
    auto items = std::make_shared<Section>();
    items->title = band(30, {Item::label("titulo", 0, 0, 300, 20, field("pedido"))});
    items->columnHeader = band(20, {Item::label("colunas", 0, 0, 300, 18, "Produto")});
    items->detail = band(20, {Item::label("produto", 0, 0, 300, 18, field("produto"))});
    items->summary = band(20, {Item::label("soma", 0, 0, 300, 18, sumOf("valor", SumScope::Report))});
    Report r;
    r.page = PageSettings::custom(150, 100);
    // A detail band with no items, there only to carry the subreport for the single row.
    r.body.detail = band(10, {});
    r.body.subReports.push_back({"itens", items});
    Rows list;
    for (int i = 1; i <= 30; ++i)
        list.push_back({{{"produto", QStringLiteral("Produto %1").arg(i)}, {"valor", 1}}, {}});
    const Document d = layout(r, {Record{{{"pedido", "Pedido 7"}}, {{"itens", list}}}});
    ASSERT_GT(d.pages.size(), 1u);
    QStringList products;
    for (const Page& page : d.pages) {
        const auto header = page.named("colunas");
        ASSERT_EQ(header.size(), 1u);
        for (const DrawnItem* p : page.named("produto")) {
            EXPECT_GT(p->rect.top(), header[0]->rect.top());
            products << p->text;
        }
    }
    EXPECT_EQ(products.size(), 30);
    EXPECT_EQ(products.front(), "Produto 1");
    EXPECT_EQ(products.back(), "Produto 30");
    EXPECT_EQ(d.pages[0].named("titulo").size(), 1u);
    EXPECT_TRUE(d.pages[1].named("titulo").empty());  // the title prints once
    EXPECT_EQ(textsOf(d.pages.back(), "soma"), std::vector<QString>{"30,00"});
}

TEST_F(ReportLayout, AnEmptyDataSourcePrintsItsFixedBandsOnOnePage) {
    Report r = listReport();
    r.body.title = band(30, {Item::label("titulo", 0, 0, 300, 20, "Relatório de vendas")});
    r.body.summary = band(20, {Item::label("total", 0, 0, 300, 18, sumOf("valor", SumScope::Report))});
    // With no rows, only the fixed bands print, in order: page header, title, column header,
    // summary, footer. The sum over nothing shows 0,00.
    const Document d = layout(r, {});
    ASSERT_EQ(d.pages.size(), 1u);
    EXPECT_EQ(d.pages[0].texts(), QStringList({"Lista de itens", "Relatório de vendas", "Código Descrição",
                                               "0,00", "Página 1 de 1"}));
}

TEST_F(ReportLayout, BeforePrintRunsOncePerBandAcrossPageBreaks) {
    Report r = listReport();
    double running = 0;
    int calls = 0;
    // Counts calls and keeps a running total. If the band ran a second time after a page break,
    // both the count and the total would go above their expected values.
    r.body.detail.beforePrint = [&](const Context& c) {
        running += c.row->number("valor");
        ++calls;
    };
    r.body.detail.add(
        Item::label("acumulado", 400, 0, 100, 18, Expr([&](const Context&) { return decimalBr(running); })));
    const Document d = layout(r, numbered(60));
    ASSERT_EQ(d.pages.size(), 2u);
    EXPECT_EQ(calls, 60);
    // 49 × 50 / 2 = 1225 is the sum of codes 1 to 49. The last label reads 1 + … + 60 = 1830,
    // written "1.830,00".
    EXPECT_EQ(textsOf(d.pages[1], "acumulado").front(), decimalBr(49 * 50 / 2.0));  // first row of page 2
    EXPECT_EQ(textsOf(d.pages[1], "acumulado").back(), "1.830,00");
}

TEST_F(ReportLayout, PageSettingsGiveThePageSizeAndAContinuousFormGrows) {
    Report matrix = listReport();
    // A 210 by 139 mm page with margins; 30 rows need more than one page of this size.
    matrix.page = PageSettings::custom(210, 139).margins(3, 5, 3, 5);
    const Document paged = layout(matrix, numbered(30));
    EXPECT_GT(paged.pages.size(), 1u);
    for (const Page& p : paged.pages)
        EXPECT_EQ(p.size, QSizeF(mm(210), mm(139)));
    // A header item placed at x 0 lands at mm(3), so the first value given to margins is the left
    // margin.
    EXPECT_DOUBLE_EQ(paged.pages[0].named("cabecalho")[0]->rect.left(), mm(3));

    // The same report on a continuous form becomes a single page that grows past 139 mm and holds
    // all 30 rows, with the footer after the last row.
    matrix.page.continuous = true;
    const Document continuous = layout(matrix, numbered(30));
    ASSERT_EQ(continuous.pages.size(), 1u);
    EXPECT_GT(continuous.pages[0].size.height(), mm(139));
    EXPECT_EQ(continuous.pages[0].named("codigo").size(), 30u);
    EXPECT_GE(continuous.pages[0].named("rodape")[0]->rect.top(),
              continuous.pages[0].named("codigo").back()->rect.bottom());

    const Document landscape = [] {
        Report r = listReport();
        r.page = PageSettings::a4Landscape();
        return layout(r, numbered(60));
    }();
    // A4 landscape is 297 by 210 mm; 60 rows still take exactly two pages.
    EXPECT_EQ(landscape.pages[0].size, QSizeF(mm(297), mm(210)));
    EXPECT_EQ(landscape.pages.size(), 2u);
}

TEST_F(ReportLayout, AHiddenItemIsNotDrawn) {
    Report r;
    int copy = 0;
    Item reference = Item::label("referencia", 100, 0, 100, 18, field("referencia"));
    // The visibility check runs after beforePrint. On row 1 copy is 1 and R1 is hidden; on row 2
    // copy is 2 and R2 is drawn.
    reference.visible = [&](const Context&) { return copy > 1; };
    r.body.detail = band(20, {Item::label("codigo", 0, 0, 60, 18, field("codigo")), reference});
    r.body.detail.beforePrint = [&](const Context&) { ++copy; };
    const Document d = layout(r, {Record{{{"codigo", 1}, {"referencia", "R1"}}, {}},
                                  Record{{{"codigo", 2}, {"referencia", "R2"}}, {}}});
    EXPECT_EQ(d.pages[0].texts(), QStringList({"1", "2", "R2"}));
}

TEST_F(ReportLayout, AMoneySumAddsAsMoneyAQuantitySumAsItComes) {
    const auto exato = [](double v) { return v == 0.3 ? QStringLiteral("0,3") : QStringLiteral("resíduo"); };
    Report r;
    r.body.detail = band(20, {Item::label("valor", 0, 0, 60, 18, field("valor"))});
    r.body.summary = band(
        20, {Item::label("dinheiro", 0, 0, 100, 18,
                         moneySumOf("valor", SumScope::Report,
                                    [](std::optional<pdv::platform::format::Centesimos4> v) {
                                        // The test's 3000 for 0,3 means Centesimos4 counts
                                        // ten-thousandths, so each 0.1 adds exactly 1000 and the
                                        // total hits 3000 with no residue.
                                        return v == 3000 ? QStringLiteral("0,3") : QStringLiteral("resíduo");
                                    })),
             Item::label("quantidade", 100, 0, 100, 18, sumOf("valor", SumScope::Report, exato)),
             Item::label("escrito", 200, 0, 100, 18, moneySumOf("valor", SumScope::Report))});
    // Three rows of 0.1. In double, 0.1 + 0.1 + 0.1 is 0.30000000000000004, so the plain sum fails
    // exato's exact test and prints "resíduo".
    Rows rows(3, Record{{{"valor", 0.1}}, {}});
    const Document d = layout(r, rows);
    EXPECT_EQ(textsOf(d.pages[0], "dinheiro"), std::vector<QString>{"0,3"});
    EXPECT_EQ(textsOf(d.pages[0], "quantidade"), std::vector<QString>{"resíduo"});
    // Without a formatter, a money sum is written with two decimals: "0,30".
    EXPECT_EQ(textsOf(d.pages[0], "escrito"), std::vector<QString>{"0,30"});
}

// A money sum keeps every cent near money's edge, and one money cannot hold is written "Valor
// Invalido", never a wrapped figure.
TEST_F(ReportLayout, AMoneySumNearMoneysEdge) {
    // Builds a one-column report over the given values and returns the text of its summary total.
    const auto soma = [](std::vector<double> valores) {
        Report r;
        r.body.detail = band(20, {Item::label("valor", 0, 0, 60, 18, field("valor"))});
        r.body.summary =
            band(20, {Item::label("total", 0, 0, 200, 18, moneySumOf("valor", SumScope::Report))});
        Rows rows;
        for (double v : valores)
            rows.push_back(Record{{{"valor", v}}, {}});
        return textsOf(layout(r, rows).pages[0], "total");
    };
    // 52.45 + 99999999999999 + 30 = 100000000000081.45. The cents must come out exact even at this
    // size.
    EXPECT_EQ(soma({52.45, 99999999999999.0, 30.0}), std::vector<QString>{"100.000.000.000.081,45"});
    EXPECT_EQ(soma({900000000000000.0, 900000000000000.0}), std::vector<QString>{"Valor Invalido"});
}

}  // namespace
