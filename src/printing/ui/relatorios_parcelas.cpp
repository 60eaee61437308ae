/*
 * Shows the promissory-note and booklet reports: both Imprimir share one path that takes the
 * session's report settings, adds the logo fetched behind the wait window, lays the pages out and
 * hands them to the modal preview, whose errors only reach the log.
 */
#include "printing/ui/relatorios_parcelas.h"

#include "platform/ui/report_preview.h"
#include "printing/relatorios/carne.h"
#include "printing/relatorios/promissoria.h"
#include "startup/base/rotinas.h"
#include "startup/session/tobrik_pdv_sessao.h"
#include "startup/ui/base/frmWait.h"

namespace pdv::printing {

namespace {

AjustesRelatorio ajustesComLogo() {
    AjustesRelatorio ajustes = ajustesRelatorioDaSessao();
    std::string caminho;
    // The logo may have to come from the back office first.
    startup::TfrmWait::runWhileWaiting([&] { caminho = startup::Sessao().LogoEmpresa(); });
    ajustes.logo = carregarLogo(caminho);
    return ajustes;
}

void mostrar(platform::report::Document paginas) {
    platform::ui::ReportPreview::Executar(std::move(paginas), {}, [](const QString& erro) {
        // A failing log write is swallowed, so reporting an error inside the preview never throws
        // out of the callback.
        try {
            startup::GravarLog("Relatório: " + erro.toStdString());
        } catch (...) {
        }
    });
}

}  // namespace

void TfrmPromissoriaReport::Imprimir(platform::json::Object& contexto) {
    mostrar(RelatorioPromissoria(contexto, ajustesComLogo()));
}

void TfrmCarneReport::Imprimir(platform::json::Object& contexto) {
    mostrar(RelatorioCarne(contexto, ajustesComLogo()));
}

}  // namespace pdv::printing
