// The fiscal copy of a finished sale: the copy of a sale document made an NF-e or NFC-e with its own
// series and number, emitted (or sent to the shop's SAT/MFE bridge as a CF-e), queued for upload
// beside the source sale and printed; the consumer's CPF asked for a note; the context document of
// the promissory-note and booklet reports.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/json/json.h"
#include "startup/backoffice/backoffice.h"

namespace pdv::sale {

// Turns the copy into a fiscal document of model 55 (modeloDocumento 1) or 65 (2), changed in
// place, members in this order: n_serie removed; id null, convertida true, serie_id (serieId, or
// the model's default series when 0), n_serie and empresa_id of the model's default series,
// documento the series' next number, pdv_id, modeloDocumento, modelo, modelo_conversao_id and
// serie_conversao_id null; each item's id null, tributavel_quantidade = quantidade and
// tributavel_valor = valor; the finance members removed; data_emissao now (UTC, ISO 8601).
// First the copies a stop left stored are resolved (printing::ResolverNotasPendentes), so they are
// queued before this one. With the SAT/MFE device on, the copy goes to the bridge (EnviarCFe) and
// never to the NF-e authority; otherwise the set-up runs (printing::ConfigurarDocumentoFiscal),
// then the number is drawn, the note filled and signed (printing::EmitirDocumentoFiscal) and the
// copy stored with it (status "pendente", printing/fiscal/notas_pendentes.h) in one transaction,
// whose boxes are shown once it ends. A note that is never made (the set-up or the filling
// stopped) rolls it back: no number is taken, nothing is stored or queued or printed, documento
// is 0 again, and the emission's error is logged to log_contabil (the message + " documento :" +
// documento) and raised (a stop whose box was shown as the SilentAbort it is). Otherwise the note
// is sent and the answer recorded (printing::GravarRetornoFiscal), in a guard that logs its error
// the same way. The copy is then queued as a "venda" entry (the upload flag raised), and leaves
// the store in the same transaction; a note that never left keeps the status the copy had, and
// only a note sent without an answer that proves anything stays stored, to be resolved later. The copy is
// printed (TSessao::ImprimirSat or ImprimirNfce, with origem) at once with printDireto, else after "Imprimir
// Nota Consumidor(Cupom Fiscal NFC-e)?" is answered Yes. The network calls run through waitFor. A model
// without a default series ends the operation (MsgErro); a queue insert that fails raises, and the copy stays
// stored.
void ConverterVendaFiscal(platform::json::Object& copia, int64_t serieId, int64_t modeloDocumento,
                          platform::json::Object& origem, const startup::WaitFor& waitFor = {});

// The address of the shop's SAT/MFE bridge: "http://" + host + ":9000/send-cfe"; a host that
// names its own port ("host:port", "[v6]:port") keeps it.
std::string EnderecoPonteSat(std::string_view host);

// The members of a CF-e that the sale document keeps.
struct CFe {
    std::string chave;     // the 44 digits of infCFe/@Id, without its prefix "CFe"
    int64_t numero = 0;    // ide/nCFe
    int64_t modelo = 0;    // ide/mod
    std::string serieSat;  // ide/nserieSAT
};
// Reads a CF-e strictly: a well-formed XML document without a DTD whose root is CFe, holding
// infCFe with an Id of "CFe" and 44 digits, and in its ide the digits of nCFe, mod and nserieSAT,
// whose key agrees with the XML (platform::fiscal::readCfe). Anything else: nothing, and motivo
// (when given) says why.
std::optional<CFe> LerCFe(std::string_view xml, std::string* motivo = nullptr);

// POSTs the sale document (without the certificate's password) to the SAT/MFE bridge at
// EnderecoPonteSat(TSessao::ConfHostApi()), no token. Only a reply of status 200 to 207 that reads
// as a CF-e (LerCFe) is stored: encondeXML true, xml its Base64, the text written to cfeAux.xml in
// the application folder, chave_nfe, cfe_numero, modelo_cfe, nseriesat; a number above 0 makes
// status "autorizada" and sefaz a success. A refusal with "msg", no reply or a reply that is not a
// CF-e is recorded in sefaz (susesso false) and shown; nothing is raised. With
// atualizarRetaguarda, then PUT sales/order/<id>/mfe with the document on the main API host
// (failure: the reply's "msg", else "#0085 Falha Update API/MFE"), whatever the bridge did. True
// only when the coupon was authorised and, with atualizarRetaguarda, the back office took it.
bool EnviarCFe(platform::json::Object& venda, bool atualizarRetaguarda, const startup::WaitFor& waitFor = {});

// Asks "Informe um cpf ou deixe em branco para prosseguir" until a valid CPF or CNPJ is typed
// (ValidarCpfCnpj, then "CPf Invalido" and the question again) and stores it as typed under cpf.
// A blank answer or Cancel returns at once, storing nothing.
void InformarCpfNota(platform::json::Object& venda);

// The context document of the promissory-note and booklet reports: itens (a copy of the sale's
// desdobramento), empresa (the empresa row of its empresa_id), cliente (the pessoas row of its
// cliente_id), and endereco, numero, complemento, bairro, cidade, uf and cep of the customer's
// first pessoas_endereco row (empty texts without one).
platform::json::Object CarregarContextoVenda(const platform::json::Object& venda);

}  // namespace pdv::sale
