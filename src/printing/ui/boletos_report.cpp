/*
 * Builds the bank slips from a reply object and opens them in a modal report preview, where they
 * can be printed or saved as PDF. Build errors are logged and shown to the operator, and failures
 * inside the preview are logged.
 */
#include "printing/ui/boletos_report.h"

#include <filesystem>

#include "platform/report/painter.h"
#include "platform/ui/report_preview.h"
#include "printing/relatorios/boletos.h"
#include "startup/base/rotinas.h"

namespace pdv::printing {

void TfrmBoletoReport::Imprimir(platform::json::Object& resposta) {
    platform::report::Document paginas;
    try {
        paginas = MontarBoletos(resposta, PastaLogosBoletos());
    } catch (const platform::boleto::BoletoError& e) {
        startup::GravarLog(std::string("Boletos: ") + e.what());
        startup::MsgErro(e.what());
    }
    platform::ui::ReportPreview previa(std::move(paginas));
    previa.setWindowTitle(QString::fromUtf8(kTituloBoletos));
    const QString impressora = QString::fromUtf8(kImpressoraBoletos);
    // Saved as PDF, the slips are offered as "boleto.pdf" beside the executable.
    previa.setPdfFileName(
        QString::fromStdString((std::filesystem::path(startup::PastaAplicacao()) / "boleto.pdf").string()));
    // The named printer is passed only when it is installed; otherwise an empty name leaves the
    // choice to the preview.
    previa.setPrinterName(platform::report::printerInstalled(impressora) ? impressora : QString());
    previa.setFailureHandler([](const QString& erro) {
        // The catch-all keeps a failure of the logging itself from leaving the handler.
        try {
            startup::GravarLog("Boletos: " + erro.toStdString());
        } catch (...) {
        }
    });
    previa.exec();
}

}  // namespace pdv::printing
