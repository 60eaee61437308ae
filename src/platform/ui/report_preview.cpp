/*
 * Builds a modal preview dialog for a report document: a row of buttons with the page count above
 * a scroll area that stacks one label per page, each holding that page rendered at the current
 * zoom. A zoom change re-renders every page from the stored document, so the labels never hold
 * state of their own. Print and PDF save go through run, which hands a report error's message to
 * the failure handler and then rethrows it to the guard that shows it. Executar makes one on the
 * stack, sets its printer and handler, and blocks in exec until it closes.
 */
#include "platform/ui/report_preview.h"

#include <QAction>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "platform/report/painter.h"
#include "platform/ui/named.h"
#include "platform/ui/qt_dialogs.h"

namespace pdv::platform::ui {

ReportPreview::ReportPreview(report::Document document, QWidget* parent)
    : QDialog(parent), document_(std::move(document)) {
    // With an empty document title the window falls back to a generic caption instead of showing
    // "Visualizar :: " alone.
    setWindowTitle(document_.title.isEmpty() ? QStringLiteral("Visualizar relatório")
                                             : QStringLiteral("Visualizar :: ") + document_.title);
    auto* layout = new QVBoxLayout(this);
    auto* buttons = new QHBoxLayout;
    auto* btImprimir = named<QPushButton>("btImprimir", QStringLiteral("&Imprimir"));
    auto* btPdf = named<QPushButton>("btPdf", QStringLiteral("Salvar &PDF"));
    auto* btFechar = named<QPushButton>("btFechar", QStringLiteral("&Fechar"));
    auto* lPaginas = named<QLabel>("lPaginas", QStringLiteral("%1 página(s)").arg(document_.pages.size()));
    for (QPushButton* b : {btImprimir, btPdf, btFechar}) {
        // With auto-default off, a focused button does not become the dialog's default, so Enter
        // is left to the application's own Enter handling.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    buttons->addStretch();
    buttons->addWidget(lPaginas);
    layout->addLayout(buttons);

    scroll_ = named<QScrollArea>("scrollPaginas");
    scroll_->setBackgroundRole(QPalette::Dark);
    scroll_->setAlignment(Qt::AlignHCenter);
    pagesWidget_ = new QWidget;
    pagesLayout_ = new QVBoxLayout(pagesWidget_);
    pagesLayout_->setSpacing(12);
    scroll_->setWidget(pagesWidget_);
    // A resizable widget is stretched to the viewport's width, which lets the horizontally centred
    // page labels sit in the middle.
    scroll_->setWidgetResizable(true);
    layout->addWidget(scroll_);

    connect(btImprimir, &QPushButton::clicked, this, &ReportPreview::btImprimirClick);
    connect(btPdf, &QPushButton::clicked, this, &ReportPreview::btPdfClick);
    connect(btFechar, &QPushButton::clicked, this, &QDialog::reject);

    // The slot may be a member pointer or a lambda, so this is generic; the action is parented to
    // the dialog and added to it so its keys work while the dialog is active.
    auto shortcut = [this](const char* name, const QList<QKeySequence>& keys, auto slot) {
        auto* a = named<QAction>(name, this);
        a->setShortcuts(keys);
        connect(a, &QAction::triggered, this, slot);
        QWidget::addAction(a);
    };
    shortcut("actImprimir", {QKeySequence::Print}, &ReportPreview::btImprimirClick);
    shortcut("actZoomMais", {QKeySequence(Qt::Key_Plus), QKeySequence::ZoomIn}, &ReportPreview::zoomIn);
    shortcut("actZoomMenos", {QKeySequence(Qt::Key_Minus), QKeySequence::ZoomOut}, &ReportPreview::zoomOut);
    shortcut("actProxima", {QKeySequence(Qt::Key_PageDown)},
             [this] { scroll_->verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd); });
    shortcut("actAnterior", {QKeySequence(Qt::Key_PageUp)},
             [this] { scroll_->verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepSub); });

    resize(900, 700);
    // The first render uses the default zoom of 1.0.
    renderPages();
    scroll_->setFocus();
}

void ReportPreview::renderPages() {
    // Taking item 0 until none is left empties the layout; the page label is deleted along with
    // its layout item, so nothing from the previous zoom stays behind.
    while (QLayoutItem* item = pagesLayout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (size_t i = 0; i < document_.pages.size(); ++i) {
        auto* page = new QLabel;
        // Page names are one-based: the first page is "pagina1".
        page->setObjectName(QStringLiteral("pagina%1").arg(i + 1));
        page->setPixmap(QPixmap::fromImage(report::renderPage(document_.pages[i], zoom_)));
        page->setAlignment(Qt::AlignHCenter);
        pagesLayout_->addWidget(page);
    }
}

void ReportPreview::run(const std::function<void()>& action) {
    guard([&] {
        try {
            action();
        } catch (const report::ReportError& e) {
            // Only report errors reach the failure handler, and only when one was set; the rethrow
            // still lets guard show the error box, and any other exception goes straight to guard.
            if (failed_) failed_(QString::fromStdString(e.what()));
            throw;
        }
    });
}

void ReportPreview::btImprimirClick() {
    run([this] { report::printDocument(document_, printerName_); });
}

void ReportPreview::btPdfClick() {
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Salvar PDF"), pdfFileName_,
                                                      QStringLiteral("Documento PDF (*.pdf)"));
    // An empty path means the save dialog was cancelled, so nothing is written.
    if (path.isEmpty()) return;
    // Capturing path by reference holds because run calls the action before it returns.
    run([&] { report::writePdf(document_, path); });
}

void ReportPreview::zoomIn() {
    // Each step multiplies by 1.25 and the result is capped at 4.0: 1.0 gives 1.25, then 1.5625,
    // and the seventh step from 1.0 (about 4.77) is held at 4.0.
    zoom_ = std::min(zoom_ * 1.25, 4.0);
    renderPages();
}

void ReportPreview::zoomOut() {
    // Each step divides by 1.25 with a floor of 0.25: 1.0 gives 0.8, then 0.64, and the seventh
    // step (about 0.21) is held at 0.25.
    zoom_ = std::max(zoom_ / 1.25, 0.25);
    renderPages();
}

void ReportPreview::Executar(report::Document document, const QString& printerName,
                             std::function<void(const QString&)> failed) {
    ReportPreview preview(std::move(document));
    preview.setPrinterName(printerName);
    preview.setFailureHandler(std::move(failed));
    preview.exec();
}

}  // namespace pdv::platform::ui
