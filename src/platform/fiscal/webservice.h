// The tax authority's web services for notes of layout 4.00, over SOAP 1.2 and TLS with the
// shop's certificate as client certificate: authorisation (NFeAutorizacao4, one note, synchronous
// batch), the batch result query (NFeRetAutorizacao4, for the answers 103 and 105), the query of a
// note's situation by its key (NFeConsultaProtocolo4) and the service status (NFeStatusServico4).
//
// Requests are built as text so that the signed note goes into the batch exactly as it was signed.
// Replies are read strictly with libxml2: anything but the expected SOAP 1.2 envelope holding the
// expected answer, with its required elements, is an error (WebServiceError), never a success. A
// field is its own text, present once: an element inside it, or a field given twice, is an error.
// Time-outs and dropped connections are WebServiceErrors with a message for the operator.
//
// A note counts as authorised only with a protocol of its own (protNFe): the protocol's key is the
// note's, its code 100 or 150, with a protocol number, the note's environment and the note's digest
// (digVal, the signature's DigestValue). An answer that says 100 without such a protocol is an
// error, never an authorisation.
//
// The addresses of each state's authoriser come from data/fiscal/webservices.json, built into the
// program. A base address in the settings replaces them all (tests and the sample run point it at a
// fake authority on 127.0.0.1): every service is then reached at base + the service's name.
//
// Nothing here logs: the key and the notes are the caller's to keep.
#pragma once

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include <string_view>
#include "platform/fiscal/uf.h"

#include "platform/http/http.h"

namespace pdv::platform::fiscal {

enum class Service { Authorization, AuthorizationResult, ProtocolQuery, Status };

// "NFeAutorizacao4", "NFeRetAutorizacao4", "NFeConsultaProtocolo4", "NFeStatusServico4".
std::string_view serviceName(Service service);
// The service's WSDL namespace, e.g. "http://www.portalfiscal.inf.br/nfe/wsdl/NFeAutorizacao4".
std::string serviceNamespace(Service service);

class WebServiceError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// 150 (authorised late) counts as 100; 301, 302 and 303 (denials) as 110. Any other
// code is returned as it came.
int statusAsHandled(int cStat);

// An answer to a note sent again that proves neither its authorisation nor its refusal: a duplicate
// (204; 539, another key of the same number) says the authority holds a note of that number, and a
// rejection of a late sending (704) needs the operator. Only the situation query by the note's key
// says what the authority holds.
bool onlySituationResolves(int cStat);

// ---- addresses ---------------------------------------------------------------------------------

// The authoriser that serves a state for a model (55 or 65): "SVRS", "SVAN", "SP", ...; empty
// when the table has none.
std::string authoriserOf(std::string_view uf, int model);
// The address of a service for a state (two letters), model (55, 65) and environment (1
// production, 2 homologation); a named authoriser ("SVC-AN", "SVC-RS": the contingency services
// of the NF-e) replaces the state's own. Throws WebServiceError when the table has none.
std::string serviceUrl(std::string_view uf, int model, int tpAmb, Service service,
                       std::string_view authoriser = {});
// The authoriser an NF-e in SVC contingency (tpEmis 6 or 7) goes to instead of its state's: the
// state's own contingency authoriser, "SVC-AN" or "SVC-RS" by the published table (each state has
// one, whichever of the two forms the note names). Empty for every other form, for an NFC-e and for
// a state the table does not know.
std::string contingencyAuthoriser(std::string_view uf, int tpEmis, int model);

// ---- the client --------------------------------------------------------------------------------

struct AuthorityConfig {
    std::string uf;          // the issuer's state, two letters
    int cUF = 0;             // its IBGE code (for the status query)
    int model = 55;          // 55 NF-e, 65 NFC-e
    int tpAmb = 2;           // 1 production, 2 homologation
    std::string authoriser;  // empty: the state's (authoriserOf); else, e.g., "SVC-AN"
    // Replaces the table's addresses when not empty: each service at baseUrl + its name (a "/" is
    // put between them when missing). Only https, or plain http to this machine
    // (http::isSecureOrLoopback): any other base is refused with a WebServiceError.
    std::string baseUrl;
    std::string caFile;          // an extra CA bundle besides the system's; TLS is always verified
    std::string certificatePem;  // the client certificate
    std::string keyPem;          // and its private key
    long connectTimeoutMs = 10000;
    long timeoutMs = 60000;  // one exchange, whole
    // The batch result query on 103/105: the pause before each query and how many queries at most.
    long pollIntervalMs = 1000;
    int pollLimit = 30;
    // Sends one request built here (URL, SOAP headers and body, time-outs, CA file, client
    // certificate); empty: platform::http::perform. The caller may route it through its own request
    // builder (a stop flag, for one) as long as it keeps what is set here.
    std::function<http::Response(const http::Request&)> send;
};

// The authority's protocol of one note (protNFe/infProt).
struct Protocol {
    int cStat = 0;
    std::string xMotivo;
    int tpAmb = 0;
    std::string chNFe;
    std::string nProt;   // absent on a rejection
    std::string digVal;  // the digest of the note the authority received; may be absent
    std::string dhRecbto;
    std::string xml;  // the protNFe element as text, with its namespace, ready for nfeProc
};

// What proves that a protocol is a note's: its key (infNFe/@Id without "NFe"), environment
// (ide/tpAmb) and the DigestValue of its signature ("" when unsigned).
struct NoteIdentity {
    std::string key;
    int tpAmb = 0;
    std::string digest;
};
// Throws WebServiceError when the text is not an NFe with the key in infNFe/@Id.
NoteIdentity identityOfNote(std::string_view signedNfe);

// Throws WebServiceError saying why, unless the protocol is the note's: always its key and
// environment; for an authorisation (100, 150) also a protocol number and the note's digest.
void checkProtocolOfNote(const Protocol& protocol, const NoteIdentity& note);

// The answer to a note sent for authorisation: the batch's code and reason, the receipt when the
// authority answered asynchronously, and the note's protocol when it came (a batch refused as a
// whole, such as 108 or 109 or a batch schema failure, has none).
struct AuthorizationResult {
    int batchStatus = 0;
    std::string batchReason;
    std::string nRec;
    std::optional<Protocol> protocol;
    // The authorised (or denied) note with its protocol, for storing; empty otherwise.
    std::string nfeProc;

    // The note's code when a protocol came, else the batch's.
    int cStat() const { return protocol ? protocol->cStat : batchStatus; }
    const std::string& xMotivo() const { return protocol ? protocol->xMotivo : batchReason; }
    // cStat() as handled: 150 (authorised late) as 100, 301 to 303 (denials) as 110.
    int handledStatus() const { return statusAsHandled(cStat()); }
};

// The authority's answer on a note it was asked about by key (retConsSitNFe): cStat is the note's
// situation (100 or 150 authorised, 110 or 301 to 303 denied, 217 not in its base, 101 cancelled,
// or a rejection of the query), with the note's protocol when the authority holds one.
struct NoteSituation {
    int cStat = 0;
    std::string xMotivo;
    std::string chNFe;
    std::optional<Protocol> protocol;
    // The note with its protocol when it is authorised or denied; empty otherwise.
    std::string nfeProc;

    // cStat as handled: 150 (authorised late) as 100, 301 to 303 (denials) as 110.
    int handledStatus() const { return statusAsHandled(cStat); }
};

struct StatusResult {
    int cStat = 0;  // 107 in operation, 108/109 paralysed, ...
    std::string xMotivo;
    std::string dhRecbto;
};

// Sends and reads. Each call blocks its thread until the answer (or the time-out): never call it on
// a window's thread. A worker thread that used it frees its connection with
// platform::http::releaseThreadHandle() before it reports finished.
class AuthorityClient {
  public:
    explicit AuthorityClient(AuthorityConfig config);

    // Sends one signed note (its XML text, with or without the XML declaration) as batch idLote,
    // synchronous (indSinc 1). On 103 (batch received) or 105 (being processed) asks for the
    // result every pollIntervalMs, at most pollLimit times. Throws WebServiceError when no answer
    // of the authority could be read or the result did not come within the limit, and when an
    // answer that authorises or denies does not carry this note's protocol (checkProtocolOfNote).
    AuthorizationResult authorize(const std::string& signedNfe, const std::string& idLote = "1");

    // Asks the authority the situation of a signed note by its key (consSitNFe 4.00). Throws
    // WebServiceError when no answer could be read, when the answer is about another key, and when
    // a situation of authorised or denied does not come with this note's protocol of the same code.
    NoteSituation queryNote(const std::string& signedNfe);

    // One query of a batch's result by its receipt.
    AuthorizationResult queryReceipt(const std::string& nRec);

    StatusResult status();

    // The address used for a service.
    std::string urlOf(Service service) const;

    // Replaces the pause between two result queries (tests; the default sleeps the thread).
    void setSleep(std::function<void(long ms)> sleep) { sleep_ = std::move(sleep); }

  private:
    std::string call(Service service, const std::string& message);

    AuthorityConfig config_;
    std::function<void(long ms)> sleep_;
};

// ---- messages, exposed for the fake authority and the tests --------------------------------------

// The SOAP 1.2 envelope around one message for a service.
std::string soapEnvelope(Service service, std::string_view message);
// enviNFe versao 4.00 with idLote, indSinc 1 and the note as given (its XML declaration dropped).
std::string authorizationMessage(std::string_view signedNfe, std::string_view idLote);
std::string receiptQueryMessage(int tpAmb, std::string_view nRec);
// consSitNFe versao 4.00: tpAmb, xServ CONSULTAR and the key.
std::string protocolQueryMessage(int tpAmb, std::string_view chNFe);
std::string statusMessage(int tpAmb, int cUF);

// Readers of a whole SOAP reply; each throws WebServiceError when the reply is not what it must be.
AuthorizationResult readAuthorizationReply(std::string_view soap);
AuthorizationResult readReceiptReply(std::string_view soap);
NoteSituation readProtocolQueryReply(std::string_view soap);
StatusResult readStatusReply(std::string_view soap);

// nfeProc versao 4.00: the note as given (its XML declaration dropped) followed by the protocol's
// protNFe. Throws WebServiceError when the protocol is not the note's (checkProtocolOfNote).
std::string buildNfeProc(std::string_view signedNfe, const Protocol& protocol);

// The note's text without a leading XML declaration (and the blanks after it).
std::string_view withoutXmlDeclaration(std::string_view xml);

}  // namespace pdv::platform::fiscal
