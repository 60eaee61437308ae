// The preview window of a laid-out report: its pages one under the other, to read, print or save
// as PDF. Keys: Page Up / Page Down move by a screen, "+" and "-" zoom, Ctrl+P prints, Esc closes.
// A failed print or save is shown through the guard and handed to failed (for the log).
#pragma once

#include <QDialog>

#include <functional>

#include "platform/report/layout.h"

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace pdv::platform::ui {

class ReportPreview : public QDialog {
    Q_OBJECT
  public:
    explicit ReportPreview(report::Document document, QWidget* parent = nullptr);

    // Shows the preview modally; printerName empty: the default printer.
    static void Executar(report::Document document, const QString& printerName = {},
                         std::function<void(const QString&)> failed = {});

    void setPrinterName(const QString& name) { printerName_ = name; }
    // The file the PDF save offers (its folder and name); none: the save dialog's own.
    void setPdfFileName(const QString& path) { pdfFileName_ = path; }
    const QString& pdfFileName() const { return pdfFileName_; }
    void setFailureHandler(std::function<void(const QString&)> failed) { failed_ = std::move(failed); }
    double zoom() const { return zoom_; }
    int pageCount() const { return int(document_.pages.size()); }

  public slots:
    void btImprimirClick();
    void btPdfClick();
    void zoomIn();
    void zoomOut();

  private:
    void renderPages();
    void run(const std::function<void()>& action);

    report::Document document_;
    QString printerName_;
    QString pdfFileName_;
    std::function<void(const QString&)> failed_;
    double zoom_ = 1.0;
    QScrollArea* scroll_ = nullptr;
    QWidget* pagesWidget_ = nullptr;
    QVBoxLayout* pagesLayout_ = nullptr;
};

}  // namespace pdv::platform::ui
