/*
 * Fetches a finished sale's document from the back office and reprints it through the session
 * singleton. ComoReimprimir turns the terminal's settings and the row's kind into a mode.
 * ReimprimirVenda shows the model chooser first when needed, then fetches, then dispatches to the
 * fiscal, sale-receipt or page-layout printing. ImprimirValeTroca fetches the same document and
 * prints the exchange slip from it.
 */
#include "printing/reimpressao.h"

#include "platform/dialogs/dialogs.h"
#include "platform/text/ascii.h"
#include "printing/comprovante_venda.h"
#include "printing/sessao_servicos.h"
#include "startup/backoffice/backoffice.h"
#include "startup/backoffice/model_request_http.h"
#include "startup/base/outgoing_request.h"
#include "startup/base/rotinas.h"
#include "startup/base/screen_cursor.h"
#include "startup/session/tobrik_pdv_sessao.h"

namespace pdv::printing {

namespace json = platform::json;
using startup::Sessao;

std::optional<json::Object> BuscarDocumentoVenda(int64_t vendaId, bool mfe, const startup::WaitFor& waitFor) {
    // The busy cursor lasts for the whole request, until the function returns.
    startup::BusyCursor ampulheta;
    startup::TRequisicao r;
    r.AdicionarHeader("kind-report", "json");
    r.AdicionarHeader("xmlEncode", "true");
    if (mfe) r.AdicionarHeader("mfe", "true");
    // On a failed call the request shows its own message, and the caller gets nothing.
    if (!startup::chamarApi(r, {"get", "sales/order", std::to_string(vendaId) + "/pdf"}, waitFor)) {
        r.MostrarMensagem();
        return std::nullopt;
    }
    // Only an object is a sale document; anything else the request layer keeps under json_error.
    if (r.RespostaJson.empty() || r.RespostaJson.find("json_error")) {
        startup::GravarLog("Documento da venda " + std::to_string(vendaId) + " ilegível: " + r.Resposta);
        platform::dialogs::error("Documento da venda " + std::to_string(vendaId) +
                                 " não pôde ser lido na resposta do servidor");
        return std::nullopt;
    }
    json::Object documento = r.RespostaJson;
    // Records on the document that its XML was requested encoded, matching the xmlEncode header
    // sent above.
    documento.set("xmlEncode", true);
    return documento;
}

Reimpressao ComoReimprimir(bool printDireto, const std::string& modeloImpressao,
                           const std::string& abreviacao) {
    const bool fiscal = abreviacao == "NFC";
    // This check comes before the kind, so direct printing on a model other than "cupom" sends
    // even an "NFC" row to the chooser: (true, "a4", "NFC") gives Escolha, (false, any, "NFC")
    // gives Fiscal, (false, any, "") gives Escolha.
    if (printDireto && modeloImpressao != "cupom") return Reimpressao::Escolha;
    if (fiscal) return Reimpressao::Fiscal;
    return printDireto ? Reimpressao::Comprovante : Reimpressao::Escolha;
}

void ReimprimirVenda(int64_t vendaId, Reimpressao modo, const startup::WaitFor& waitFor) {
    startup::TSessao& s = Sessao();
    // The operator chooses the model before the sale is fetched; closing the chooser without a
    // choice prints nothing, so nothing is fetched.
    json::Object escolha;
    if (modo == Reimpressao::Escolha) {
        escolha = s.EscolherModeloImpressao();
        // A negative modelo means the chooser was closed without a choice.
        if (escolha.integer("modelo") < 0) return;
    }
    std::optional<json::Object> documento = BuscarDocumentoVenda(vendaId, false, waitFor);
    if (!documento) return;
    auto comprovante = [&] {
        s.Imprimir(MontarComprovanteVenda(*documento, ajustesImpressaoSessao()), "venda", false, false, true);
    };
    switch (modo) {
        case Reimpressao::Fiscal:
            // The fetch above never sets the mfe flag; the session's SAT/MFE setting alone picks
            // the SAT extract over the NFC-e.
            if (s.ConfSatMfe())
                s.ImprimirSat(*documento);
            else
                s.ImprimirNfce(*documento);
            return;
        case Reimpressao::Comprovante:
            return comprovante();
        case Reimpressao::Escolha:
            // Model 0 is the sale receipt; any other choice is passed whole to ImprimirDocumento.
            if (escolha.integer("modelo") == 0) return comprovante();
            s.ImprimirDocumento(*documento, escolha);
            return;
    }
}

void ReimprimirVendaComoConfigurado(int64_t vendaId, const std::string& abreviacao,
                                    const startup::WaitFor& waitFor) {
    startup::TSessao& s = Sessao();
    ReimprimirVenda(vendaId, ComoReimprimir(s.ConfPrintDireto(), s.ModeloImpressao(), abreviacao), waitFor);
}

void ImprimirValeTroca(int64_t vendaId, const startup::WaitFor& waitFor) {
    std::optional<json::Object> documento = BuscarDocumentoVenda(vendaId, false, waitFor);
    if (!documento) return;
    Sessao().Imprimir(MontarComprovanteTroca(*documento, ajustesImpressaoSessao()), "Comprovante Troca", true,
                      false, true);
}

}  // namespace pdv::printing
