// Painting laid-out reports: PDF files read back with pdftotext, bar and QR codes on the page,
// and print jobs sent to an IPP server on 127.0.0.1.
#include <cups/cups.h>
#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>

#include "platform/escpos/cups_library.h"
#include "platform/escpos/endpoints.h"
#include "platform/escpos/qrencode_library.h"
#include "platform/report/codes.h"
#include "platform/report/gui_application.h"
#include "platform/report/layout.h"
#include "platform/report/painter.h"
#include "platform/report/zint_library.h"
#include "support/missing_library.h"
#include "support/temp_folder.h"

using namespace pdv::platform::report;

namespace {

class ReportOutput : public ::testing::Test {
  protected:
    void SetUp() override { pdv::test::guiApplication(); }
    // Each test gets its own temporary folder for the PDFs it writes.
    pdv::test::TempFolder folder_{"pdv-report"};
};

Band band(double height, std::vector<Item> items) {
    Band b;
    b.height = height;
    b.items = std::move(items);
    return b;
}

// Two pages of a price list.
Document priceList() {
    Report r;
    r.title = "Tabela de preços";
    r.pageHeader =
        band(30, {Item::label("cabecalho", 0, 0, 700, 20, "Tabela de precos", Font{"Arial", 14, true})});
    r.pageFooter = band(30, {Item::label("rodape", 0, 5, 700, 20, pageNumber(), {}, Align::Right)});
    r.body.detail = band(20, {Item::label("codigo", 0, 0, 80, 18, field("codigo")),
                              Item::label("descricao", 90, 0, 400, 18, field("descricao")),
                              Item::label("valor", 500, 0, 200, 18, field("valor"), {}, Align::Right)});
    r.body.summary =
        band(20, {Item::label("total", 500, 0, 200, 18, sumOf("valor", SumScope::Report), {}, Align::Right)});
    // Codes run P001 to P070 and valor equals i, so the report total is 70 × 71 / 2 = 2485,
    // written "2.485,00".
    Rows rows;
    for (int i = 1; i <= 70; ++i)
        rows.push_back({{{"codigo", QStringLiteral("P%1").arg(i, 3, 10, QLatin1Char('0'))},
                         {"descricao", QStringLiteral("Produto numero %1").arg(i)},
                         {"valor", i}},
                        {}});
    return layout(r, rows);
}

// The text of one page of a PDF, read back by pdftotext in reading order.
QString pdfText(const QString& path, int page) {
    QProcess p;
    // With -f and -l equal only that page is read. -layout keeps a row's fields on one line, and
    // "-" sends the text to standard output. A failure is recorded, but whatever text came out is
    // still returned.
    p.start("pdftotext", {"-f", QString::number(page), "-l", QString::number(page), "-layout", path, "-"});
    EXPECT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

int pdfPages(const QString& path) {
    QProcess p;
    p.start("pdfinfo", {path});
    EXPECT_TRUE(p.waitForFinished(60000));
    const QString info = QString::fromUtf8(p.readAllStandardOutput());
    for (const QString& line : info.split('\n'))
        if (line.startsWith("Pages:")) return line.mid(6).trimmed().toInt();
    return -1;
}

TEST_F(ReportOutput, APdfCarriesEachFieldInOrderOnItsPage) {
    const Document d = priceList();
    ASSERT_EQ(d.pages.size(), 2u);
    const QString path = QString::fromStdString((folder_ / "tabela.pdf").string());
    writePdf(d, path);
    ASSERT_EQ(pdfPages(path), 2);

    // The first row of page 2 in the layout is where the PDF's second page starts.
    const QString firstOfTwo = d.pages[1].named("codigo").front()->text;
    const QString one = pdfText(path, 1), two = pdfText(path, 2);
    for (const QString& page : {one, two})
        EXPECT_TRUE(page.contains("Tabela de precos")) << page.toStdString();
    EXPECT_TRUE(one.contains("Página 1 de 2"));
    EXPECT_TRUE(two.contains("Página 2 de 2"));
    // The row's last field, valor 1, must be followed directly by the line end.
    EXPECT_TRUE(one.contains(QRegularExpression("P001\\s+Produto numero 1\\s+1\\n")));
    EXPECT_FALSE(one.contains(firstOfTwo));
    EXPECT_TRUE(two.contains(
        QRegularExpression(firstOfTwo + "\\s+Produto numero " + QString::number(firstOfTwo.mid(1).toInt()))));
    EXPECT_TRUE(two.contains("P070"));
    EXPECT_TRUE(two.contains("2.485,00"));
    // Checks the reading order on page 2: first row, last row, total, then footer.
    EXPECT_LT(two.indexOf(firstOfTwo), two.indexOf("P070"));
    EXPECT_LT(two.indexOf("P070"), two.indexOf("2.485,00"));
    EXPECT_LT(two.indexOf("2.485,00"), two.indexOf("Página 2 de 2"));
    EXPECT_LT(one.indexOf("P001"), one.indexOf("P002"));
}

TEST_F(ReportOutput, APdfThatCannotBeWrittenRaisesAndLeavesNothing) {
    // The subfolder does not exist. Writing must raise a ReportError that names the file and must
    // not leave a partial file behind.
    const std::filesystem::path missing = folder_ / "nao-existe" / "relatorio.pdf";
    try {
        writePdf(priceList(), QString::fromStdString(missing.string()));
        FAIL() << "no error";
    } catch (const ReportError& e) {
        EXPECT_NE(std::string(e.what()).find("relatorio.pdf"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(std::filesystem::exists(missing));
}

// Dark pixels of the rendered page inside the rectangle.
int darkPixels(const QImage& image, const QRectF& rect) {
    int dark = 0;
    // toAlignedRect rounds the rectangle outward to whole pixels, and intersecting with the image
    // keeps the loop inside its bounds. A pixel counts as dark when qGray is below 128.
    const QRect r = rect.toAlignedRect().intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (qGray(image.pixel(x, y)) < 128) ++dark;
    return dark;
}

TEST_F(ReportOutput, BarAndQrCodesAreDrawnInTheirFrames) {
    Report r;
    r.page = PageSettings::custom(100, 80);
    r.body.detail =
        band(150, {Item::barCode("barras", 0, 0, 200, 50, field("barras")),
                   Item::barCode("boleto", 0, 60, 250, 40, field("boleto"), BarCodeType::Interleaved2of5),
                   Item::qrCode("qr", 260, 0, 80, field("url"))});
    const Document d = layout(r, {Record{{{"barras", "7891234567895"},
                                          {"boleto", "00190000090114971860168524522114675860000102656"},
                                          {"url", "https://exemplo.invalid/nfce?p=123|2|1"}},
                                         {}}});
    const Page& page = d.pages.at(0);
    // Rendered at scale 2, so each item's rectangle is doubled to find its frame in the image.
    const QImage image = renderPage(page, 2.0);
    for (const char* name : {"barras", "boleto", "qr"}) {
        const DrawnItem* item = page.named(name).at(0);
        ASSERT_FALSE(item->image.isNull()) << name;
        const QRectF frame(item->rect.topLeft() * 2, item->rect.size() * 2);
        const double area = frame.width() * frame.height();
        const int dark = darkPixels(image, frame);
        EXPECT_GT(dark, area * 0.2) << name;  // bars or modules, not a blank frame
        EXPECT_LT(dark, area * 0.8) << name;  // and not a black box
    }
    EXPECT_EQ(page.named("qr")[0]->text, "https://exemplo.invalid/nfce?p=123|2|1");
    // At scale 2, y 300 is the bottom of the 150-high detail band; no dark pixel may fall below
    // it.
    EXPECT_EQ(darkPixels(image, QRectF(0, 300, 750, 250)), 0);  // nothing below the frames
}

TEST_F(ReportOutput, AValueACodeCannotCarryIsAClearError) {
    struct Case {
        BarCodeType type;
        const char* value;
    };
    // Interleaved 2 of 5 with letters, EAN-13 with 14 digits, and Code 128 with an empty value.
    // Each must make layout raise a ReportError.
    for (const Case& c : {Case{BarCodeType::Interleaved2of5, "1234AB"},
                          Case{BarCodeType::Ean13, "12345678901234"}, Case{BarCodeType::Code128, ""}}) {
        Report r;
        r.body.detail = band(60, {Item::barCode("barras", 0, 0, 200, 50, c.value, c.type)});
        try {
            layout(r, {Record{}});
            ADD_FAILURE() << "no error for " << c.value;
        } catch (const ReportError& e) {
            const std::string message = e.what();
            // The message must start with the prefix quoting the value and be longer than prefix
            // plus value plus 3, so a reason follows the prefix.
            EXPECT_EQ(message.rfind("Código de barras inválido \"" + std::string(c.value) + "\": ", 0), 0u)
                << message;
            EXPECT_GT(message.size(),
                      std::string("Código de barras inválido \"\": ").size() + std::strlen(c.value) + 3)
                << message;  // with zint's reason
        }
    }
    EXPECT_THROW(qrCodeImage(""), ReportError);
    // Both an empty text and an 8000-character text are refused for a QR code.
    EXPECT_THROW(qrCodeImage(QString(8000, 'x')), ReportError);
}

// Without zint or libqrencode their codes fail naming the library; once it is back, they draw.
TEST_F(ReportOutput, AMissingCodeLibraryIsAFailureThatNamesIt) {
    const auto what = [](const std::function<void()>& draw) {
        try {
            draw();
        } catch (const ReportError& e) {
            return std::string(e.what());
        }
        return std::string("no error");
    };
    const auto barCode = [] { barCodeImage(BarCodeType::Code128, "123456"); };
    const auto qrCode = [] { qrCodeImage("https://exemplo.com.br/nfce?p=1"); };
    {
        // While missing is alive, the library cannot be loaded, and the error must carry its
        // soname.
        pdv::test::MissingLibrary missing(zintLibrary());
        EXPECT_NE(what(barCode).find(missing.soname()), std::string::npos) << what(barCode);
    }
    {
        pdv::test::MissingLibrary missing(pdv::platform::escpos::qrencodeLibrary());
        EXPECT_NE(what(qrCode).find(missing.soname()), std::string::npos) << what(qrCode);
    }
    // After both scopes end, both codes draw again, which shows a failed load is not remembered.
    EXPECT_EQ(what(barCode), "no error");
    EXPECT_EQ(what(qrCode), "no error");
}

class ReportPrint : public ReportOutput {
  protected:
    void SetUp() override {
        ReportOutput::SetUp();
        // server_ is a member, so it is built before SetUp runs and its port is already known.
        // CUPS calls then go to that local server and its single queue "Laser".
        const std::string address = "127.0.0.1:" + std::to_string(server_.port());
        cupsSetServer(address.c_str());
    }
    // Passing nullptr to cupsSetServer returns CUPS to its default server for later tests.
    void TearDown() override { cupsSetServer(nullptr); }
    pdv::test::IppServer server_{{"Laser"}};
};

TEST_F(ReportPrint, APrintIsOnePdfJobOnTheNamedPrinter) {
    // The document becomes one job on "Laser", named after the report's title, sent as PDF data
    // that starts with "%PDF-".
    printDocument(priceList(), "Laser");
    const auto jobs = server_.jobs();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].queue, "Laser");
    EXPECT_EQ(jobs[0].name, "Tabela de preços");
    EXPECT_EQ(jobs[0].format, "application/pdf");
    EXPECT_EQ(jobs[0].data.rfind("%PDF-", 0), 0u);
    EXPECT_FALSE(jobs[0].cancelled);
}

TEST_F(ReportPrint, APrintThatFailsRaisesWithTheReason) {
    auto message = [](const std::function<void()>& print) {
        try {
            print();
        } catch (const ReportError& e) {
            return std::string(e.what());
        }
        return std::string("no error");
    };
    const Document d = priceList();
    EXPECT_NE(
        message([&] { printDocument(d, "Inexistente"); }).find("Falha ao imprimir na impressora Inexistente"),
        std::string::npos);
    // No default printer here.
    EXPECT_EQ(message([&] { printDocument(d); }),
              "Nenhuma impressora padrão configurada para imprimir o relatório");
    // The server now refuses the document. The job is still created on "Laser" and then cancelled,
    // so exactly one job remains and it is marked cancelled; the earlier failed calls created
    // none.
    server_.refuseDocuments();
    EXPECT_NE(message([&] { printDocument(d, "Laser"); }).find("Falha ao imprimir na impressora Laser"),
              std::string::npos);
    ASSERT_EQ(server_.jobs().size(), 1u);
    EXPECT_TRUE(server_.jobs()[0].cancelled);
}

}  // namespace

// Without libcups a print fails naming it and no printer is known.
TEST_F(ReportPrint, AMissingLibcupsIsAFailureThatNamesIt) {
    // While libcups cannot be loaded, printing raises an error naming its soname, no printer
    // counts as installed, and no job reaches the server.
    pdv::test::MissingLibrary missing(pdv::platform::escpos::cupsLibrary());
    try {
        printDocument(priceList(), "Laser");
        ADD_FAILURE() << "printed without libcups";
    } catch (const ReportError& e) {
        EXPECT_NE(std::string(e.what()).find(missing.soname()), std::string::npos) << e.what();
    }
    EXPECT_FALSE(printerInstalled("Laser"));
    EXPECT_TRUE(server_.jobs().empty());
}
