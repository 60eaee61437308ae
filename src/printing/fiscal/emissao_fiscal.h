// The electronic fiscal documents of a sale: the NF-e (model 55) or NFC-e (model 65) of a fiscal
// copy, filled, signed and sent to the fiscal authority, and the authority's answer recorded in
// the same sale document.
//
// The set-up's stops show an error box and end the operation with ParadaFiscal (a SilentAbort that
// carries its message, certificado_fiscal.h), so the caller's log names them. Requests (the stored
// file's resolver, the certificate's download, the authority) run through waitFor; boxes are shown
// on the calling thread, which also reads the local database.
#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fiscal/certificate.h"
#include "platform/fiscal/webservice.h"
#include "platform/format/shop_clock.h"
#include "platform/json/json.h"
#include "startup/backoffice/backoffice.h"

namespace pdv::printing {

// The company ids that issue in the homologation environment: conf.ini [fiscal]
// empresas_homologacao, a list of whole numbers ("6,23", the default; commas, semicolons or
// blanks between them).
std::vector<int64_t> EmpresasHomologacao();

// What the set-up gives the filling and the sending of one document.
struct ConfiguracaoFiscal {
    int modelo = 65;  // 55 NF-e, 65 NFC-e
    int tpAmb = 1;    // 1 production, 2 homologation
    std::string uf;   // the issuer's state (emitente.uf, else empresa.uf)
    std::string fuso{platform::format::kDefaultShopOffset};
    std::string idCSC;  // NFC-e: the security code's id and the code, blanks removed at both ends
    std::string csc;
    std::optional<platform::fiscal::Certificate> certificado;
    // State, model, environment, the authority's address and extra CA (conf.ini [fiscal]
    // sefaz_url_base, sefaz_ca_arquivo), the client certificate, and in production a pause of
    // 1000 ms between result queries, 30 at most.
    platform::fiscal::AuthorityConfig autoridade;
};

// The set-up of one sale document, in this order: the issuer's phone (shorter than 8 characters:
// "Telefone Emissor/Emitente Inferior a 08 Digitos"); the folders nfe/, schemas/NFe/ and
// certificados/ beside the program; the company's UTC offset (FusoHorario); the state; the
// environment (EmpresasHomologacao); the model ("55" NF-e, anything else NFC-e, whose tokens come
// from empresa joined with parametros_fiscal: "token NFC não informado (Checar parametros Empresa
// e Fiscal)" when either is blank); the certificate file (certificateFile: may fill
// certificado.file_name and url, may download the file, may show "Certificado Vencido"); the
// certificate loaded with its password ("Senha do certificado invalida" and an unreadable file
// stop; an expired one shows "Certificado Vencido" once and goes on); the authority's address: a
// sefaz_url_base that is neither https nor plain http to this machine (127.0.0.1, ::1, localhost)
// is logged to log_contabil and stops with "Endereço da SEFAZ recusado ...". TLS to the authority
// is always verified: sefaz_ca_arquivo only adds a CA to the system's.
ConfiguracaoFiscal ConfigurarDocumentoFiscal(platform::json::Object& venda,
                                             const startup::WaitFor& waitFor = {});

// The status of a fiscal copy whose note is stored and maybe sent, but whose answer is not
// recorded yet.
inline constexpr std::string_view kStatusPendente = "pendente";

// Set-up, then the note of modeloDocumento 1 (NF-e) or 2 (NFC-e) filled, generated and signed;
// then, whatever happened before, chave_nfe (the 44 digits of the note's identifier), encondeXML
// true and xml (Base64 of the note's XML) are stored, empty texts for a note whose filling failed.
// The earlier failure is passed on after this storing; when no note exists (the set-up failed,
// another modeloDocumento) the storing fails too: alone, that failure is raised; after another one
// it is logged to log_contabil and the original is raised.
void EmitirDocumentoFiscal(platform::json::Object& venda, const startup::WaitFor& waitFor = {});
// The same with the set-up already done: its result (config), or its failure (falhaConfiguracao,
// config null), which is then passed on as the set-up's failure above. Neither shows anything nor
// reaches the network, so it can run inside the transaction that takes the note's number.
void EmitirDocumentoFiscal(platform::json::Object& venda, const ConfiguracaoFiscal* config,
                           std::exception_ptr falhaConfiguracao);

// How far a recording went with the authority.
enum class EnvioFiscal {
    NaoEnviado,   // it stopped before sending (set-up, schema, no note)
    SemResposta,  // sent, and no answer that proves anything came (the note may be authorised)
    Respondido,   // the authority's answer was read and recorded
};

// Set-up, then the note stored in xml (Base64) loaded unchanged, an NF-e validated against the
// schemas (a failure stops with the messages), sent to the authority and its answer recorded:
// chave_nfe (the protocol's key), xml (Base64 of the note with its protocol, nfeProc, when one
// came; else the note as sent) and status ("autorizada" for 100, "denegada" for 110, "salva" for
// any other code; 150 counts as 100, 301 to 303 as 110), then the record sefaz (venda_id,
// usuario_id, empresa_id, datacriacao, susesso, and resumo with resultado when authorised).
// A sending that fails keeps chave_nfe, xml and status as they were, records susesso false with
// "Falha ao enviar ao sefaz(critico)" and the error, and shows the failure; a rejection shows the
// authority's code and reason. 108, 109 and 110 stop with their messages after the key, XML and
// status are stored, leaving no sefaz record. An answer that authorises or denies without this
// note's own protocol is a failed sending (platform/fiscal/webservice.h). envio, when given, says
// how far it went, also when it raises.
void GravarRetornoFiscal(platform::json::Object& venda, int64_t usuarioId,
                         const startup::WaitFor& waitFor = {}, EnvioFiscal* envio = nullptr);

// The pieces the recording and the resolution of a pending note share.
//
// The sefaz record of a recording: venda_id, usuario_id, empresa_id, datacriacao, susesso true.
platform::json::Object NovoRegistroSefaz(const platform::json::Object& venda, int64_t usuarioId);
// The authority's answer on the document: status ("autorizada" for 100, "denegada" for 110,
// "salva" for any other code; 150 counts as 100, 301 to 303 as 110), chave_nfe (the protocol's, else the
// note's), xml (Base64 of nfeProc when one came, else of the note) and, when authorised, the record's resumo
// and resultado. Returns the handled code.
int RegistrarResposta(platform::json::Object& venda, platform::json::Object& sefaz, int cStat,
                      const std::optional<platform::fiscal::Protocol>& protocolo, const std::string& nfeProc,
                      const std::string& chaveNota, const std::string& xmlNota);
// The authority's address, CA file and the client certificate for a note of that state, model and
// environment ([fiscal] sefaz_url_base and sefaz_ca_arquivo; in production a pause of 1000 ms
// between result queries, 30 at most).
platform::fiscal::AuthorityConfig ConfigurarAutoridade(const std::string& uf, int modelo, int tpAmb,
                                                       const platform::fiscal::Certificate& certificado);

// The note's XML text a sale document holds: its member "xml", Base64-decoded when "encondeXML" is
// true. Throws std::runtime_error when the document holds none or it is not Base64.
std::string XmlDocumentoFiscal(const platform::json::Object& venda);

}  // namespace pdv::printing
