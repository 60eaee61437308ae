/*
 * The back-office actions behind the customer history's buttons. BuscarCarne calls the booklet
 * route directly. The two fiscal routines first check the row's kind, then fetch the sale through
 * printing::BuscarDocumentoVenda. GerarNfceDav builds the fiscal document with
 * MontarDocumentoNfce, asks about the CPF and hands the document to ConverterVendaFiscal.
 * EnviarSefazCupom passes the SAT/MFE version of the sale to EnviarCFe. A refused row is always
 * reported here in a box before returning.
 */
#include "accounts/historico_acoes.h"

#include "accounts/untPendencias.h"
#include "platform/dialogs/dialogs.h"
#include "platform/text/ascii.h"
#include "printing/comprovante_venda.h"
#include "printing/reimpressao.h"
#include "printing/sessao_servicos.h"
#include "sale/closing/conversao_fiscal.h"
#include "startup/backoffice/backoffice.h"
#include "startup/backoffice/model_request_http.h"
#include "startup/base/outgoing_request.h"
#include "startup/base/screen_cursor.h"
#include "startup/database/quv_conexao.h"
#include "startup/session/tobrik_pdv_sessao.h"

namespace pdv::accounts {

namespace json = platform::json;
namespace dialogs = platform::dialogs;
using startup::Sessao;

std::optional<json::Object> BuscarCarne(int64_t vendaId, const startup::WaitFor& waitFor) {
    startup::TRequisicao r;
    // Only an object is a booklet; anything else the request layer keeps under json_error.
    if (!startup::chamarApi(r, {"get", "financeiro/carne/" + std::to_string(vendaId)}, waitFor) ||
        r.RespostaJson.find("json_error")) {
        dialogs::error(r.failureText());
        return std::nullopt;
    }
    return r.RespostaJson;
}

// The sale is taken by value, so these edits change this copy only.
json::Object MontarDocumentoNfce(json::Object venda, int64_t vendaId, const std::string& formaPagamento) {
    venda.removeAll("certificado");
    if (!formaPagamento.empty()) {
        // total_nota is read before "pagamento" is replaced. A sale paid partly by card and partly
        // in cash becomes a single line of formaPagamento's kind carrying the whole total.
        const double total = venda.number("total_nota");
        venda.removeAll("pagamento");
        json::Object linha;
        linha.put("tipo_liquidacao", formaPagamento);
        linha.put("valor", total);
        venda.put("pagamento", json::Array{std::move(linha)});
    }
    venda.set("documento_fiscal_id", std::to_string(vendaId));
    startup::TConexao c;
    c.Qry.setSql("select * from parametros_certificado ");
    c.Qry.open();
    // Only the record the query is left on after open becomes the certificate, whatever else
    // parametros_certificado holds.
    json::Object certificado = c.RegistroAtualJson();
    // The password stays in the local table: the emission reads it there when it opens the file.
    certificado.removeAll("senha");
    venda.set("certificado", std::move(certificado));
    return venda;
}

bool GerarNfceDav(int64_t vendaId, const std::string& abreviacao, bool docFiscal,
                  const std::function<std::string()>& formaPagamento, const startup::WaitFor& waitFor) {
    // The kind is trimmed and lower-cased before the comparison, so " DAV " is accepted.
    if (platform::text::toLowerAscii(platform::text::trimBlanks(abreviacao)) != "dav") {
        dialogs::information("Ja é um documento fiscal");
        return false;
    }
    if (docFiscal) {
        dialogs::warning("Ja foi gerado documento fiscal para esta venda");
        return false;
    }
    startup::TSessao& s = Sessao();
    std::string forma;
    // formaPagamento is called only when SAT/MFE is configured; an empty function counts as a
    // blank answer and gets the warning.
    if (s.ConfSatMfe()) {
        forma = std::string(platform::text::trimBlanks(formaPagamento ? formaPagamento() : std::string()));
        if (forma.empty()) {
            dialogs::warning("Forma de Pagamento não informado");
            return false;
        }
    }
    std::optional<json::Object> buscada = printing::BuscarDocumentoVenda(vendaId, false, waitFor);
    // When the sale cannot be fetched nothing more is done, but true is still returned, so the
    // page is loaded again.
    if (!buscada) return true;
    json::Object documento = MontarDocumentoNfce(std::move(*buscada), vendaId, forma);
    if (dialogs::service().question(dialogs::Icon::Confirmation, dialogs::kDefaultTitle, "CPF na Nota?",
                                    true))
        sale::InformarCpfNota(documento);
    // The same document is passed both as the input and as the output argument.
    sale::ConverterVendaFiscal(documento, 0, 2, documento, waitFor);
    return true;
}

bool EnviarSefazCupom(int64_t vendaId, const std::string& abreviacao, const startup::WaitFor& waitFor) {
    // The busy cursor covers the whole routine, the early refusals included, and is released when
    // it returns.
    startup::BusyCursor ampulheta;
    // The kind is compared exactly, with no trimming or case change, so a row of kind "nfc" or
    // "NFC " returns false silently.
    if (abreviacao != "NFC") return false;
    if (!Sessao().ConfSatMfe()) {
        dialogs::error("Rotina valida somente para cupom fiscal SAT/MFE");
        return false;
    }
    std::optional<json::Object> documento = printing::BuscarDocumentoVenda(vendaId, true, waitFor);
    if (!documento) return false;
    if (!sale::EnviarCFe(*documento, true, waitFor)) return false;
    dialogs::information("Processado com sucesso");
    return true;
}

}  // namespace pdv::accounts
