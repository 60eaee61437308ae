// The report preview under the offscreen platform: its pages, its keys, a print that fails.
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include <cups/cups.h>

#include "platform/report/layout.h"
#include "platform/ui/qt_dialogs.h"
#include "platform/ui/report_preview.h"
#include "support/modal.h"
#include "support/scripted_dialogs.h"

using namespace pdv;
namespace report = pdv::platform::report;
using platform::ui::ReportPreview;

namespace {

// Eight detail rows, each 40 high, on a custom page only 60 high with a 20-high footer, give a
// document of several pages. The tests check for at least three pages rather than rely on an exact
// count.
report::Document threePages() {
    report::Report r;
    r.title = "Lista";
    r.page = report::PageSettings::custom(100, 60);
    r.pageFooter =
        report::Band{20, {report::Item::label("rodape", 0, 0, 200, 18, report::pageNumber())}, {}, {}};
    r.body.detail =
        report::Band{40, {report::Item::label("codigo", 0, 0, 60, 18, report::field("codigo"))}, {}, {}};
    report::Rows rows;
    for (int i = 1; i <= 8; ++i)
        rows.push_back({{{"codigo", i}}, {}});
    return report::layout(r, rows);
}

}  // namespace

class ReportPreviewTest : public QObject {
    Q_OBJECT
  private slots:
    void showsEveryPageAndClosesWithEsc() {
        const report::Document d = threePages();
        QVERIFY(d.pages.size() >= 3);
        // What the window shows, read while it runs; checked once it has closed.
        int pageCount = 0;
        std::vector<QSize> pages;
        QSize zoomedIn, zoomedOut;
        bool active = false;
        // Executar blocks in the preview's modal loop, so this script is queued before it and runs
        // on the preview window once that window opens.
        test::onNextModal<ReportPreview>([&](ReportPreview& w) {
            pageCount = w.pageCount();
            for (size_t i = 1; i <= d.pages.size(); ++i) {
                // Pages are found by the object names pagina1, pagina2 and so on. A missing label
                // records an empty size, which the isEmpty check after the run catches.
                auto* page = w.findChild<QLabel*>(QStringLiteral("pagina%1").arg(i));
                pages.push_back(page ? page->pixmap().size() : QSize());
            }
            w.activateWindow();
            active = QTest::qWaitForWindowActive(&w);
            // Plus and then Minus should bring page 1 back to its first size, so zoomedOut is
            // compared with the size read before zooming.
            QTest::keyClick(&w, Qt::Key_Plus);
            if (auto* page = w.findChild<QLabel*>("pagina1")) zoomedIn = page->pixmap().size();
            QTest::keyClick(&w, Qt::Key_Minus);
            if (auto* page = w.findChild<QLabel*>("pagina1")) zoomedOut = page->pixmap().size();
            // Esc ends the modal loop, which lets Executar return.
            QTest::keyClick(&w, Qt::Key_Escape);
        });
        ReportPreview::Executar(d);
        // No modal widget left means Esc closed the preview itself.
        QVERIFY(!QApplication::activeModalWidget());
        QCOMPARE(pageCount, int(d.pages.size()));
        QCOMPARE(pages.size(), d.pages.size());
        for (size_t i = 0; i < pages.size(); ++i) {
            QVERIFY(!pages[i].isEmpty());
            // At the starting zoom each pixmap is as wide as its laid-out page, allowing one pixel
            // of rounding.
            QVERIFY(qAbs(pages[i].width() - d.pages[i].size.width()) <= 1);
        }
        QVERIFY(active);
        QVERIFY(zoomedIn.width() > pages[0].width());
        QCOMPARE(zoomedOut, pages[0]);
    }

    // "Salvar PDF", reached by Tab: the save dialog offers the file the preview was given, as a "Documento
    // PDF".
    void savingAPdfOffersADocumentoPdf() {
        QStringList filters;
        QString offered;
        bool active = false;
        test::onNextModal<ReportPreview>([&](ReportPreview& w) {
            w.activateWindow();
            active = QTest::qWaitForWindowActive(&w);
            // The save dialog is modal as well, so its script is queued before the button that
            // opens it is pressed. The script records the offered filters and file name, then
            // rejects, so no file is written.
            test::onNextModal<QFileDialog>([&](QFileDialog& save) {
                filters = save.nameFilters();
                offered = QFileInfo(save.selectedFiles().value(0)).fileName();
                save.reject();
            });
            auto* save = w.findChild<QPushButton*>("btPdf");
            // Tab moves the focus at most five times, stopping once it reaches the PDF button;
            // Space then presses whatever has the focus.
            for (int i = 0; i < 5 && QApplication::focusWidget() != save; ++i)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
            QTest::keyClick(&w, Qt::Key_Escape);
        });
        // The preview is built directly, not through Executar, so the PDF file name can be set
        // before exec.
        ReportPreview preview(threePages());
        preview.setPdfFileName(QDir::temp().filePath("lista.pdf"));
        preview.exec();
        QVERIFY(active);
        QCOMPARE(filters, QStringList{"Documento PDF (*.pdf)"});
        QCOMPARE(offered, QString("lista.pdf"));
    }

    // The failure must reach both the dialog service and the callback given to Executar, once
    // each, with the same text naming the printer.
    void aFailedPrintIsShownAndHandedOn() {
        cupsSetServer("127.0.0.1:1");  // nothing listens there
        // Collects the texts of the boxes shown while it lives, which are read back below.
        test::ScopedDialogs dialogs;
        QStringList failures;
        test::onNextModal<ReportPreview>([&](ReportPreview& w) {
            w.findChild<QPushButton*>("btImprimir")->click();
            QTest::keyClick(&w, Qt::Key_Escape);
        });
        ReportPreview::Executar(threePages(), "Laser", [&](const QString& m) { failures << m; });
        // A null server puts CUPS back on its default server for whatever runs next.
        cupsSetServer(nullptr);
        QCOMPARE(failures.size(), 1);
        QVERIFY2(failures[0].startsWith("Falha ao imprimir na impressora Laser"), qPrintable(failures[0]));
        const auto texts = dialogs->texts();
        QCOMPARE(texts.size(), size_t(1));
        QCOMPARE(QString::fromStdString(texts[0]), failures[0]);
    }
};

int main(int argc, char** argv) {
    platform::ui::Application app(argc, argv);
    ReportPreviewTest t;
    return QTest::qExec(&t, argc, argv);
}

#include "report_preview_test.moc"
