#include "platform/fiscal/webservice.h"

#include <curl/curl.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/fiscal/webservices_data.h"
#include "platform/fiscal/xml_tree.h"
#include "platform/http/http.h"
#include "platform/http/secure_url.h"
#include "platform/json/json.h"
#include "platform/text/ascii.h"

namespace pdv::platform::fiscal {

namespace {

constexpr const char* kNfeNamespace = "http://www.portalfiscal.inf.br/nfe";
constexpr const char* kSoap12Namespace = "http://www.w3.org/2003/05/soap-envelope";

// ---- libxml2 -----------------------------------------------------------------------------------

void initXml() {
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

struct DocFree {
    void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};
using Doc = std::unique_ptr<xmlDoc, DocFree>;

// A document read without network, entities left as they are; a document type declaration is
// refused (a SOAP message may not carry one). Null when the text is not well-formed XML.
Doc parseXml(std::string_view text) {
    initXml();
    if (text.size() > static_cast<std::size_t>(INT32_MAX)) return nullptr;
    Doc doc(xmlReadMemory(text.data(), static_cast<int>(text.size()), "message.xml", nullptr,
                          XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    if (doc && (doc->intSubset || doc->extSubset)) return nullptr;
    return doc;
}

bool isElement(const xmlNode* node, const char* name, const char* ns) {
    if (!node || node->type != XML_ELEMENT_NODE) return false;
    if (std::strcmp(reinterpret_cast<const char*>(node->name), name) != 0) return false;
    const char* href = node->ns ? reinterpret_cast<const char*>(node->ns->href) : "";
    return std::strcmp(href, ns) == 0;
}

const xmlNode* firstElement(const xmlNode* parent) {
    for (const xmlNode* c = parent ? parent->children : nullptr; c; c = c->next) {
        if (c->type == XML_ELEMENT_NODE) return c;
    }
    return nullptr;
}

const xmlNode* child(const xmlNode* parent, const char* name, const char* ns = kNfeNamespace) {
    for (const xmlNode* c = parent ? parent->children : nullptr; c; c = c->next) {
        if (isElement(c, name, ns)) return c;
    }
    return nullptr;
}

std::string attributeOf(const xmlNode* node, const char* name) {
    xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    std::string s = value ? reinterpret_cast<const char*>(value) : "";
    xmlFree(value);
    return s;
}

bool allDigits(std::string_view s, std::size_t minSize, std::size_t maxSize) {
    if (s.size() < minSize || s.size() > maxSize) return false;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

[[noreturn]] void malformed(std::string_view what) {
    throw WebServiceError("Resposta da SEFAZ fora do padrão esperado: " + std::string(what));
}

// A field of the answer, read strictly (xml::field): absent is nullopt; twice, or holding more than
// text, is an error.
std::optional<std::string> optionalField(const xmlNode* parent, const char* name) {
    try {
        return xml::field(parent, name, kNfeNamespace);
    } catch (const xml::XmlError& e) {
        malformed(e.what());
    }
}

// A required element's text, checked.
std::string required(const xmlNode* parent, const char* name) {
    std::optional<std::string> value = optionalField(parent, name);
    if (!value) malformed(std::string("falta o elemento ") + name);
    return std::move(*value);
}

// A group of the answer present at most once.
const xmlNode* group(const xmlNode* parent, const char* name) {
    try {
        return xml::onlyChild(parent, name, kNfeNamespace);
    } catch (const xml::XmlError& e) {
        malformed(e.what());
    }
}

int requiredStatus(const xmlNode* parent) {
    std::string cStat = required(parent, "cStat");
    if (!allDigits(cStat, 3, 3)) malformed("cStat \"" + cStat + "\" não é um código de 3 dígitos");
    return std::stoi(cStat);
}

// The text of the SOAP 1.2 fault's reason, when body holds one.
std::string faultReason(const xmlNode* body) {
    const xmlNode* fault = child(body, "Fault", kSoap12Namespace);
    if (!fault) return {};
    std::string reason = xml::text(child(fault, "Reason", kSoap12Namespace));
    const std::string_view r = text::trimBlanks(reason);
    return r.empty() ? std::string("SOAP Fault") : std::string(r);
}

// The answer element named `name` inside the envelope's body (directly or in nfeResultMsg).
// Throws for anything else.
const xmlNode* answerIn(const xmlDoc* doc, const char* name) {
    const xmlNode* envelope = xmlDocGetRootElement(doc);
    if (!isElement(envelope, "Envelope", kSoap12Namespace)) malformed("não é um envelope SOAP 1.2");
    const xmlNode* body = child(envelope, "Body", kSoap12Namespace);
    if (!body) malformed("envelope sem Body");
    if (std::string reason = faultReason(body); !reason.empty())
        throw WebServiceError("A SEFAZ recusou a mensagem: " + reason);
    const xmlNode* node = firstElement(body);
    if (node && std::strcmp(reinterpret_cast<const char*>(node->name), "nfeResultMsg") == 0)
        node = firstElement(node);
    if (!isElement(node, name, kNfeNamespace)) malformed(std::string("esperado ") + name);
    if (attributeOf(node, "versao").empty()) malformed(std::string(name) + " sem versao");
    return node;
}

Doc parseReply(std::string_view soap) {
    Doc doc = parseXml(soap);
    if (!doc) malformed("não é um XML bem formado");
    return doc;
}

// protNFe as text of its own, its namespace declared on it.
std::string protocolText(const xmlNode* protNFe) {
    Doc copy(xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0")));
    xmlNode* root = xmlDocCopyNode(const_cast<xmlNode*>(protNFe), copy.get(), 1);
    if (!root) throw WebServiceError("Sem memória para ler o protocolo da SEFAZ");
    xmlDocSetRootElement(copy.get(), root);
    xmlReconciliateNs(copy.get(), root);
    xmlBuffer* buffer = xmlBufferCreate();
    xmlNodeDump(buffer, copy.get(), root, 0, 0);
    std::string text(reinterpret_cast<const char*>(xmlBufferContent(buffer)),
                     static_cast<std::size_t>(xmlBufferLength(buffer)));
    xmlBufferFree(buffer);
    return text;
}

Protocol readProtocol(const xmlNode* protNFe) {
    if (attributeOf(protNFe, "versao").empty()) malformed("protNFe sem versao");
    const xmlNode* inf = group(protNFe, "infProt");
    if (!inf) malformed("protNFe sem infProt");
    Protocol p;
    const std::string tpAmb = required(inf, "tpAmb");
    if (tpAmb != "1" && tpAmb != "2") malformed("tpAmb \"" + tpAmb + "\" do protocolo não é 1 nem 2");
    p.tpAmb = tpAmb[0] - '0';
    p.cStat = requiredStatus(inf);
    p.xMotivo = required(inf, "xMotivo");
    p.chNFe = required(inf, "chNFe");
    if (!allDigits(p.chNFe, 44, 44)) malformed("chNFe \"" + p.chNFe + "\" não tem 44 dígitos");
    p.dhRecbto = required(inf, "dhRecbto");
    if (std::optional<std::string> nProt = optionalField(inf, "nProt")) {
        p.nProt = std::move(*nProt);
        if (!allDigits(p.nProt, 15, 15)) malformed("nProt \"" + p.nProt + "\" não tem 15 dígitos");
    }
    p.digVal = optionalField(inf, "digVal").value_or(std::string());
    p.xml = protocolText(protNFe);
    return p;
}

std::string operationOf(Service service) {
    switch (service) {
        case Service::Authorization:
            return "nfeAutorizacaoLote";
        case Service::AuthorizationResult:
            return "nfeRetAutorizacaoLote";
        case Service::ProtocolQuery:
            return "nfeConsultaNF";
        case Service::Status:
            return "nfeStatusServicoNF";
    }
    return {};
}

// ---- the addresses table -----------------------------------------------------------------------

const json::Object& table() {
    static const json::Object data = json::parseObject(kWebServicesJson);
    return data;
}

std::string transportMessage(const http::Response& r, const std::string& url) {
    const std::string detail = " (" + url + ": " + r.error + ")";
    // Under TLS 1.3 a server that refuses the client certificate says so with an alert the
    // client reads after the handshake, as a failed receive.
    if (r.error.find("alert") != std::string::npos && r.error.find("certificate") != std::string::npos)
        return "A SEFAZ recusou a conexão com o certificado digital" + detail;
    switch (r.curlCode) {
        case CURLE_OPERATION_TIMEDOUT:
            return "Tempo esgotado aguardando a resposta da SEFAZ" + detail;
        case CURLE_COULDNT_CONNECT:
        case CURLE_COULDNT_RESOLVE_HOST:
            return "Não foi possível conectar à SEFAZ" + detail;
        case CURLE_GOT_NOTHING:
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
        case CURLE_PARTIAL_FILE:
            return "A conexão com a SEFAZ foi interrompida antes da resposta" + detail;
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CACERT_BADFILE:
            return "Falha na conexão segura com a SEFAZ" + detail;
        default:
            return "Falha na comunicação com a SEFAZ" + detail;
    }
}

}  // namespace

std::string_view serviceName(Service service) {
    switch (service) {
        case Service::Authorization:
            return "NFeAutorizacao4";
        case Service::AuthorizationResult:
            return "NFeRetAutorizacao4";
        case Service::ProtocolQuery:
            return "NFeConsultaProtocolo4";
        case Service::Status:
            return "NFeStatusServico4";
    }
    return {};
}

std::string serviceNamespace(Service service) {
    return "http://www.portalfiscal.inf.br/nfe/wsdl/" + std::string(serviceName(service));
}

NoteIdentity identityOfNote(std::string_view nfe) {
    Doc doc = parseXml(nfe);
    const xmlNode* root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
    NoteIdentity note;
    try {
        const xmlNode* inf =
            isElement(root, "NFe", kNfeNamespace) ? xml::onlyChild(root, "infNFe", kNfeNamespace) : nullptr;
        std::string id = inf ? attributeOf(inf, "Id") : std::string();
        if (id.size() == 47 && id.compare(0, 3, "NFe") == 0 &&
            allDigits(std::string_view(id).substr(3), 44, 44))
            note.key = id.substr(3);
        const std::string tpAmb =
            xml::field(xml::onlyChild(inf, "ide", kNfeNamespace), "tpAmb", kNfeNamespace)
                .value_or(std::string());
        if (tpAmb == "1" || tpAmb == "2") note.tpAmb = tpAmb[0] - '0';
        const xmlNode* signature = xml::onlyChild(root, "Signature", xml::kDsigNs);
        const xmlNode* reference =
            xml::onlyChild(xml::onlyChild(signature, "SignedInfo", xml::kDsigNs), "Reference", xml::kDsigNs);
        note.digest = xml::field(reference, "DigestValue", xml::kDsigNs).value_or(std::string());
    } catch (const xml::XmlError&) {
        note.key.clear();
    }
    if (note.key.empty() || note.tpAmb == 0)
        throw WebServiceError("A nota a enviar não é um XML de NF-e com a chave de acesso em infNFe/@Id");
    return note;
}

void checkProtocolOfNote(const Protocol& protocol, const NoteIdentity& note) {
    if (protocol.chNFe != note.key)
        throw WebServiceError("A SEFAZ devolveu o protocolo de outra nota (chave " + protocol.chNFe + ")");
    if (protocol.tpAmb != note.tpAmb)
        throw WebServiceError("O protocolo da SEFAZ é do ambiente " + std::to_string(protocol.tpAmb) +
                              ", a nota do ambiente " + std::to_string(note.tpAmb));
    if (statusAsHandled(protocol.cStat) != 100) return;
    if (protocol.nProt.empty())
        throw WebServiceError("A SEFAZ respondeu " + std::to_string(protocol.cStat) +
                              " sem o número do protocolo de autorização");
    if (note.digest.empty() || protocol.digVal != note.digest)
        throw WebServiceError("O protocolo da SEFAZ não traz o digest desta nota (digVal \"" +
                              protocol.digVal + "\")");
}

int statusAsHandled(int cStat) {
    if (cStat == 150) return 100;
    if (cStat == 301 || cStat == 302 || cStat == 303) return 110;
    return cStat;
}

bool onlySituationResolves(int cStat) {
    return cStat == 204 || cStat == 539 || cStat == 704;
}

std::string authoriserOf(std::string_view uf, int model) {
    const json::Value* byModel = table()["authoriser"].asObject().find(std::to_string(model));
    if (!byModel) return {};
    // Exact case: the table's states are upper case, as the layout writes them.
    for (const auto& [state, who] : byModel->asObject()) {
        if (state == uf) return who.asString();
    }
    return {};
}

std::string contingencyAuthoriser(std::string_view uf, int tpEmis, int model) {
    if (model != 55 || (tpEmis != 6 && tpEmis != 7)) return {};
    for (const auto& [state, who] : table()["contingency"].asObject()) {
        if (state == uf) return who.asString();
    }
    return {};
}

std::string serviceUrl(std::string_view uf, int model, int tpAmb, Service service, std::string_view named) {
    const std::string authoriser = named.empty() ? authoriserOf(uf, model) : std::string(named);
    const std::string where = "UF " + std::string(uf) + (named.empty() ? "" : " (" + authoriser + ")") +
                              ", modelo " + std::to_string(model) + ", ambiente " + std::to_string(tpAmb);
    if (authoriser.empty()) throw WebServiceError("Nenhum autorizador da SEFAZ para " + where);
    const json::Value* addresses =
        table()["addresses"].asObject().find(authoriser + "-" + std::to_string(model));
    const json::Value* env = addresses ? addresses->asObject().find(std::to_string(tpAmb)) : nullptr;
    const json::Value* url = env ? env->asObject().find(serviceName(service)) : nullptr;
    if (!url || url->asString().empty())
        throw WebServiceError("Sem endereço do serviço " + std::string(serviceName(service)) + " para " +
                              where);
    return url->asString();
}

// ---- messages ----------------------------------------------------------------------------------

std::string_view withoutXmlDeclaration(std::string_view xml) {
    std::size_t i = 0;
    if (xml.substr(0, 3) == "\xEF\xBB\xBF") i = 3;  // a byte-order mark
    while (i < xml.size() && (xml[i] == ' ' || xml[i] == '\t' || xml[i] == '\r' || xml[i] == '\n'))
        ++i;
    if (xml.substr(i, 5) == "<?xml") {
        std::size_t end = xml.find("?>", i);
        if (end == std::string_view::npos) return xml.substr(i);
        i = end + 2;
        while (i < xml.size() && (xml[i] == ' ' || xml[i] == '\t' || xml[i] == '\r' || xml[i] == '\n'))
            ++i;
    }
    return xml.substr(i);
}

std::string soapEnvelope(Service service, std::string_view message) {
    std::string s;
    s.reserve(message.size() + 400);
    s += "<?xml version=\"1.0\" encoding=\"utf-8\"?>";
    s += "<soap12:Envelope xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
         "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" xmlns:soap12=\"";
    s += kSoap12Namespace;
    s += "\"><soap12:Body><nfeDadosMsg xmlns=\"";
    s += serviceNamespace(service);
    s += "\">";
    s += message;
    s += "</nfeDadosMsg></soap12:Body></soap12:Envelope>";
    return s;
}

std::string authorizationMessage(std::string_view signedNfe, std::string_view idLote) {
    std::string s = "<enviNFe xmlns=\"";
    s += kNfeNamespace;
    s += "\" versao=\"4.00\"><idLote>";
    s += idLote;
    s += "</idLote><indSinc>1</indSinc>";
    s += withoutXmlDeclaration(signedNfe);
    s += "</enviNFe>";
    return s;
}

std::string receiptQueryMessage(int tpAmb, std::string_view nRec) {
    return std::string("<consReciNFe xmlns=\"") + kNfeNamespace + "\" versao=\"4.00\"><tpAmb>" +
           std::to_string(tpAmb) + "</tpAmb><nRec>" + std::string(nRec) + "</nRec></consReciNFe>";
}

std::string protocolQueryMessage(int tpAmb, std::string_view chNFe) {
    return std::string("<consSitNFe xmlns=\"") + kNfeNamespace + "\" versao=\"4.00\"><tpAmb>" +
           std::to_string(tpAmb) + "</tpAmb><xServ>CONSULTAR</xServ><chNFe>" + std::string(chNFe) +
           "</chNFe></consSitNFe>";
}

std::string statusMessage(int tpAmb, int cUF) {
    return std::string("<consStatServ xmlns=\"") + kNfeNamespace + "\" versao=\"4.00\"><tpAmb>" +
           std::to_string(tpAmb) + "</tpAmb><cUF>" + std::to_string(cUF) +
           "</cUF><xServ>STATUS</xServ></consStatServ>";
}

// ---- replies -----------------------------------------------------------------------------------

AuthorizationResult readAuthorizationReply(std::string_view soap) {
    Doc doc = parseReply(soap);
    const xmlNode* ret = answerIn(doc.get(), "retEnviNFe");
    AuthorizationResult r;
    r.batchStatus = requiredStatus(ret);
    r.batchReason = required(ret, "xMotivo");
    if (const xmlNode* infRec = group(ret, "infRec")) {
        r.nRec = required(infRec, "nRec");
        if (!allDigits(r.nRec, 15, 15)) malformed("nRec \"" + r.nRec + "\" não tem 15 dígitos");
    }
    if (const xmlNode* prot = group(ret, "protNFe")) r.protocol = readProtocol(prot);
    if (r.batchStatus == 103 && r.nRec.empty()) malformed("lote recebido (103) sem recibo");
    if (r.batchStatus == 104 && !r.protocol) malformed("lote processado (104) sem protNFe");
    return r;
}

AuthorizationResult readReceiptReply(std::string_view soap) {
    Doc doc = parseReply(soap);
    const xmlNode* ret = answerIn(doc.get(), "retConsReciNFe");
    AuthorizationResult r;
    r.nRec = required(ret, "nRec");
    r.batchStatus = requiredStatus(ret);
    r.batchReason = required(ret, "xMotivo");
    if (const xmlNode* prot = group(ret, "protNFe")) r.protocol = readProtocol(prot);
    if (r.batchStatus == 104 && !r.protocol) malformed("lote processado (104) sem protNFe");
    return r;
}

NoteSituation readProtocolQueryReply(std::string_view soap) {
    Doc doc = parseReply(soap);
    const xmlNode* ret = answerIn(doc.get(), "retConsSitNFe");
    NoteSituation r;
    r.cStat = requiredStatus(ret);
    r.xMotivo = required(ret, "xMotivo");
    r.chNFe = required(ret, "chNFe");
    if (!allDigits(r.chNFe, 44, 44)) malformed("chNFe \"" + r.chNFe + "\" não tem 44 dígitos");
    if (const xmlNode* prot = group(ret, "protNFe")) r.protocol = readProtocol(prot);
    return r;
}

StatusResult readStatusReply(std::string_view soap) {
    Doc doc = parseReply(soap);
    const xmlNode* ret = answerIn(doc.get(), "retConsStatServ");
    StatusResult r;
    r.cStat = requiredStatus(ret);
    r.xMotivo = required(ret, "xMotivo");
    r.dhRecbto = required(ret, "dhRecbto");
    return r;
}

std::string buildNfeProc(std::string_view signedNfe, const Protocol& protocol) {
    checkProtocolOfNote(protocol, identityOfNote(signedNfe));
    if (protocol.xml.empty()) throw WebServiceError("Protocolo da SEFAZ sem o XML de protNFe");
    std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><nfeProc xmlns=\"";
    s += kNfeNamespace;
    s += "\" versao=\"4.00\">";
    s += withoutXmlDeclaration(signedNfe);
    s += protocol.xml;
    s += "</nfeProc>";
    return s;
}

// ---- the client --------------------------------------------------------------------------------

AuthorityClient::AuthorityClient(AuthorityConfig config)
    : config_(std::move(config)),
      sleep_([](long ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }) {}

std::string AuthorityClient::urlOf(Service service) const {
    if (config_.baseUrl.empty())
        return serviceUrl(config_.uf, config_.model, config_.tpAmb, service, config_.authoriser);
    // What goes to the authority travels over TLS; plain http only to a fake on this machine.
    if (!http::isSecureOrLoopback(config_.baseUrl))
        throw WebServiceError(
            "Endereço da SEFAZ recusado: use https:// (http:// só para 127.0.0.1, ::1 ou "
            "localhost): " +
            config_.baseUrl);
    std::string url = config_.baseUrl;
    if (url.back() != '/') url += '/';
    return url + std::string(serviceName(service));
}

std::string AuthorityClient::call(Service service, const std::string& message) {
    http::Request request;
    request.method = "POST";
    request.url = urlOf(service);
    request.headers = {{"Content-Type", "application/soap+xml; charset=utf-8; action=\"" +
                                            serviceNamespace(service) + "/" + operationOf(service) + "\""}};
    request.body = soapEnvelope(service, message);
    request.connectTimeoutMs = config_.connectTimeoutMs;
    request.timeoutMs = config_.timeoutMs;
    request.caFile = config_.caFile;
    request.clientCertificatePem = config_.certificatePem;
    request.clientKeyPem = config_.keyPem;
    http::Response response = config_.send ? config_.send(request) : http::perform(request);
    if (!response.transportOk()) throw WebServiceError(transportMessage(response, request.url));
    if (!response.isSuccess()) {
        // A SOAP 1.2 fault comes with status 500; say what it says when it is one.
        std::string reason;
        if (Doc doc = parseXml(response.body)) {
            const xmlNode* envelope = xmlDocGetRootElement(doc.get());
            if (isElement(envelope, "Envelope", kSoap12Namespace))
                reason = faultReason(child(envelope, "Body", kSoap12Namespace));
        }
        throw WebServiceError("A SEFAZ respondeu com o status HTTP " + std::to_string(response.status) +
                              (reason.empty() ? std::string() : ": " + reason) + " (" + request.url + ")");
    }
    return std::move(response.body);
}

AuthorizationResult AuthorityClient::authorize(const std::string& signedNfe, const std::string& idLote) {
    if (!allDigits(idLote, 1, 15)) throw WebServiceError("Número de lote inválido: " + idLote);
    const NoteIdentity note = identityOfNote(signedNfe);
    AuthorizationResult result =
        readAuthorizationReply(call(Service::Authorization, authorizationMessage(signedNfe, idLote)));

    if (!result.protocol && (result.batchStatus == 103 || result.batchStatus == 105)) {
        const std::string nRec = result.nRec;
        if (nRec.empty()) malformed("lote em processamento sem recibo");
        bool done = false;
        for (int i = 0; i < config_.pollLimit && !done; ++i) {
            sleep_(config_.pollIntervalMs);
            AuthorizationResult next = queryReceipt(nRec);
            if (next.batchStatus == 105 && !next.protocol) continue;
            result = std::move(next);
            done = true;
        }
        if (!done)
            throw WebServiceError("O lote " + nRec + " continua em processamento na SEFAZ após " +
                                  std::to_string(config_.pollLimit) + " consultas");
    }

    const int handled = result.handledStatus();
    if (!result.protocol) {
        // Authorising and denying are a note's answers: a batch that says so without the note's
        // protocol proves nothing.
        if (handled == 100 || handled == 110)
            throw WebServiceError("A SEFAZ respondeu " + std::to_string(result.batchStatus) +
                                  " sem o protocolo da nota");
        return result;
    }
    if (result.protocol->chNFe != note.key)
        throw WebServiceError("A SEFAZ devolveu o protocolo de outra nota (chave " + result.protocol->chNFe +
                              ")");
    if (handled == 100 || handled == 110) {
        checkProtocolOfNote(*result.protocol, note);
        result.nfeProc = buildNfeProc(signedNfe, *result.protocol);
    }
    return result;
}

NoteSituation AuthorityClient::queryNote(const std::string& signedNfe) {
    const NoteIdentity note = identityOfNote(signedNfe);
    NoteSituation situation =
        readProtocolQueryReply(call(Service::ProtocolQuery, protocolQueryMessage(config_.tpAmb, note.key)));
    if (situation.chNFe != note.key)
        throw WebServiceError("A SEFAZ respondeu sobre outra nota (chave " + situation.chNFe + ")");
    const int handled = situation.handledStatus();
    if (handled == 100 || handled == 110) {
        if (!situation.protocol)
            throw WebServiceError("A SEFAZ respondeu " + std::to_string(situation.cStat) +
                                  " sem o protocolo da nota");
        if (statusAsHandled(situation.protocol->cStat) != handled)
            throw WebServiceError("A situação " + std::to_string(situation.cStat) +
                                  " da SEFAZ vem com o protocolo " +
                                  std::to_string(situation.protocol->cStat));
        checkProtocolOfNote(*situation.protocol, note);
        situation.nfeProc = buildNfeProc(signedNfe, *situation.protocol);
    }
    return situation;
}

AuthorizationResult AuthorityClient::queryReceipt(const std::string& nRec) {
    if (!allDigits(nRec, 15, 15)) throw WebServiceError("Recibo de lote inválido: " + nRec);
    return readReceiptReply(call(Service::AuthorizationResult, receiptQueryMessage(config_.tpAmb, nRec)));
}

StatusResult AuthorityClient::status() {
    return readStatusReply(call(Service::Status, statusMessage(config_.tpAmb, config_.cUF)));
}

}  // namespace pdv::platform::fiscal
