#include "support/fiscal/authority_messages.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstring>
#include <memory>
#include <vector>

#include "platform/fiscal/xml.h"
#include "platform/format/shop_clock.h"

namespace pdv::test::authority {

namespace {

// Namespaces are matched against each node's URI, never its prefix, so any prefix a client picks
// is accepted.
constexpr const char* kNfe = "http://www.portalfiscal.inf.br/nfe";
constexpr const char* kSoap12 = "http://www.w3.org/2003/05/soap-envelope";
constexpr const char* kDsig = "http://www.w3.org/2000/09/xmldsig#";

// Frees the parsed document on every way out of a reader, including a BadRequest thrown after
// parsing.
struct DocFree {
    void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};
using Doc = std::unique_ptr<xmlDoc, DocFree>;

// True only for an element whose local name and namespace URI both match; a null node or one
// without a namespace is false.
bool is(const xmlNode* n, const char* name, const char* ns) {
    return n && n->type == XML_ELEMENT_NODE &&
           std::strcmp(reinterpret_cast<const char*>(n->name), name) == 0 && n->ns &&
           std::strcmp(reinterpret_cast<const char*>(n->ns->href), ns) == 0;
}

// Direct element children in document order, skipping text and comments; a null parent gives none,
// so chained lookups on a missing node end in null instead of crashing.
std::vector<const xmlNode*> elements(const xmlNode* parent) {
    std::vector<const xmlNode*> out;
    for (const xmlNode* c = parent ? parent->children : nullptr; c; c = c->next) {
        if (c->type == XML_ELEMENT_NODE) out.push_back(c);
    }
    return out;
}

// The first direct child of that name, in the NF-e namespace unless told otherwise; deeper
// descendants are not searched.
const xmlNode* childOf(const xmlNode* parent, const char* name, const char* ns = kNfe) {
    for (const xmlNode* c : elements(parent)) {
        if (is(c, name, ns)) return c;
    }
    return nullptr;
}

// The text of the node and all its descendants joined; a null node gives "".
std::string text(const xmlNode* n) {
    if (!n) return {};
    xmlChar* c = xmlNodeGetContent(n);
    std::string s = c ? reinterpret_cast<const char*>(c) : "";
    xmlFree(c);
    return s;
}

// A missing attribute reads as "", which the callers' comparisons then refuse.
std::string attribute(const xmlNode* n, const char* name) {
    xmlChar* v = xmlGetProp(n, reinterpret_cast<const xmlChar*>(name));
    std::string s = v ? reinterpret_cast<const char*>(v) : "";
    xmlFree(v);
    return s;
}

// NONET keeps libxml from fetching anything over the network, and NOERROR with NOWARNING keep its
// messages off stderr; a body that fails to parse throws instead.
Doc parse(const std::string& body) {
    xmlInitParser();
    Doc doc(xmlReadMemory(body.data(), static_cast<int>(body.size()), "request.xml", nullptr,
                          XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    if (!doc) throw BadRequest("not well-formed XML");
    return doc;
}

// The service's message inside the envelope; throws BadRequest for anything else.
const xmlNode* messageOf(const xmlDoc* doc, const std::string& service, const char* name) {
    // For service "NFeStatusServico4" the Body must hold exactly one nfeDadosMsg in namespace
    // ".../nfe/wsdl/NFeStatusServico4", and that exactly one element of the expected name with
    // versao="4.00".
    const xmlNode* env = xmlDocGetRootElement(doc);
    if (!is(env, "Envelope", kSoap12)) throw BadRequest("not a SOAP 1.2 envelope");
    const xmlNode* body = childOf(env, "Body", kSoap12);
    if (!body) throw BadRequest("no Body");
    const std::string wsdl = "http://www.portalfiscal.inf.br/nfe/wsdl/" + service;
    auto parts = elements(body);
    if (parts.size() != 1 || !is(parts[0], "nfeDadosMsg", wsdl.c_str()))
        throw BadRequest("Body must hold nfeDadosMsg of " + wsdl);
    auto inner = elements(parts[0]);
    if (inner.size() != 1 || !is(inner[0], name, kNfe)) throw BadRequest(std::string("expected ") + name);
    if (attribute(inner[0], "versao") != "4.00") throw BadRequest(std::string(name) + " versao must be 4.00");
    return inner[0];
}

// The authorities answer in Brasília's time, as a real one does, at the shop clock's instant (the
// clock a test sets).
std::string now() {
    // An offset of -10800 seconds, so the ISO text ends in "-03:00".
    return platform::format::instant().toOffsetFromUtc(-3 * 3600).toString(Qt::ISODate).toStdString();
}

std::string escape(const std::string& s) {
    return platform::fiscal::escapeXml(s);
}

// An empty xMotivo takes the standard text for the code; the text is cut to 255 bytes before
// escaping, so the escaped form may be longer.
std::string motive(const std::string& given, int cStat) {
    std::string m = given.empty() ? reasonFor(cStat) : given;
    if (m.size() > 255) m.resize(255);
    return escape(m);
}

// Pads to 12 digits after the prefix: numbered("135", 42) gives "135000000000042"; a number of
// more than 12 digits is kept whole.
std::string numbered(const char* prefix, long long n) {
    std::string digits = std::to_string(n);
    return prefix + std::string(digits.size() < 12 ? 12 - digits.size() : 0, '0') + digits;
}

std::string code(int cStat, const std::string& xMotivo) {
    return "<cStat>" + std::to_string(cStat) + "</cStat><xMotivo>" + motive(xMotivo, cStat) + "</xMotivo>";
}

// Opens retEnviNFe without closing it; each caller appends the code, cUF and dhRecbto and then the
// closing tag.
std::string batchHead(const NoteRequest& note) {
    return "<retEnviNFe xmlns=\"" + std::string(kNfe) + "\" versao=\"4.00\"><tpAmb>" + escape(note.tpAmb) +
           "</tpAmb><verAplic>FAKE-4.00</verAplic>";
}

// Like batchHead for retConsReciNFe, also echoing the receipt number asked about.
std::string receiptHead(const ReceiptRequest& request) {
    return "<retConsReciNFe xmlns=\"" + std::string(kNfe) + "\" versao=\"4.00\"><tpAmb>" +
           escape(request.tpAmb) + "</tpAmb><verAplic>FAKE-4.00</verAplic><nRec>" + escape(request.nRec) +
           "</nRec>";
}

// From cStat 104 on: the processed batch with the note's protocol.
std::string processedTail(const NoteRequest& note, const std::string& protNFe) {
    // protNFe is appended as given, unescaped, so it must already be well-formed XML.
    return code(104, {}) + "<cUF>" + escape(note.cUF) + "</cUF><dhRecbto>" + now() + "</dhRecbto>" + protNFe;
}

}  // namespace

// Only the prefix is compared, so "application/soap+xml; charset=utf-8" passes.
void requireSoapContentType(const std::string& contentType) {
    const std::string soapType = "application/soap+xml";
    if (contentType.compare(0, soapType.size(), soapType) != 0)
        throw BadRequest("Content-Type must be application/soap+xml");
}

// enviNFe must hold exactly idLote, indSinc and NFe in that order, with indSinc "1"; the Id must
// be 47 characters starting with "NFe", and the key is the 44 after it.
NoteRequest readAuthorization(const std::string& body) {
    const std::string service = "NFeAutorizacao4";
    Doc doc = parse(body);
    const xmlNode* msg = messageOf(doc.get(), service, "enviNFe");
    auto parts = elements(msg);
    if (parts.size() != 3 || !is(parts[0], "idLote", kNfe) || !is(parts[1], "indSinc", kNfe) ||
        !is(parts[2], "NFe", kNfe))
        throw BadRequest("enviNFe must hold idLote, indSinc and one NFe");
    if (text(parts[1]) != "1") throw BadRequest("indSinc must be 1");
    const xmlNode* inf = childOf(parts[2], "infNFe");
    const std::string id = attribute(inf, "Id");
    if (id.size() != 47 || id.compare(0, 3, "NFe") != 0)
        throw BadRequest("infNFe/@Id must be NFe + 44 digits");
    NoteRequest note;
    // The note is cut from the body's own text rather than re-serialized, so its bytes stay
    // exactly as the client signed them.
    note.nfe = rawNfe(body);
    note.key = id.substr(3);
    const xmlNode* ide = childOf(inf, "ide");
    note.tpAmb = text(childOf(ide, "tpAmb"));
    note.cUF = text(childOf(ide, "cUF"));
    // Without a Signature digVal stays empty, and protocolElement then leaves digVal out.
    if (const xmlNode* sig = childOf(parts[2], "Signature", kDsig)) {
        const xmlNode* ref = childOf(childOf(sig, "SignedInfo", kDsig), "Reference", kDsig);
        note.digVal = text(childOf(ref, "DigestValue", kDsig));
    }
    return note;
}

// Children must be tpAmb, xServ and chNFe in that order, xServ "CONSULTAR" and the key 44 decimal
// digits.
SituationRequest readSituationQuery(const std::string& body) {
    Doc doc = parse(body);
    const xmlNode* msg = messageOf(doc.get(), "NFeConsultaProtocolo4", "consSitNFe");
    auto parts = elements(msg);
    if (parts.size() != 3 || !is(parts[0], "tpAmb", kNfe) || !is(parts[1], "xServ", kNfe) ||
        !is(parts[2], "chNFe", kNfe))
        throw BadRequest("consSitNFe must hold tpAmb, xServ and chNFe");
    if (text(parts[1]) != "CONSULTAR") throw BadRequest("xServ must be CONSULTAR");
    SituationRequest r{text(parts[2]), text(parts[0])};
    if (r.key.size() != 44 || r.key.find_first_not_of("0123456789") != std::string::npos)
        throw BadRequest("chNFe must be 44 digits");
    return r;
}

// Children are found by name, in any order or number; only xServ is checked, and a missing tpAmb
// or cUF reads as "".
StatusRequest readStatus(const std::string& body) {
    Doc doc = parse(body);
    const xmlNode* msg = messageOf(doc.get(), "NFeStatusServico4", "consStatServ");
    if (text(childOf(msg, "xServ")) != "STATUS") throw BadRequest("xServ must be STATUS");
    return {text(childOf(msg, "tpAmb")), text(childOf(msg, "cUF"))};
}

// Nothing past the envelope is checked; a missing nRec or tpAmb reads as "".
ReceiptRequest readReceiptQuery(const std::string& body) {
    Doc doc = parse(body);
    const xmlNode* msg = messageOf(doc.get(), "NFeRetAutorizacao4", "consReciNFe");
    return {text(childOf(msg, "nRec")), text(childOf(msg, "tpAmb"))};
}

// Takes the first "<NFe" followed by a space or '>', so a tag such as "<NFeX" is skipped, through
// the last "</NFe>" (end + 6 keeps the closing tag); empty when either is missing or they are out
// of order.
std::string rawNfe(const std::string& body) {
    std::size_t start = body.find("<NFe");
    while (start != std::string::npos && body[start + 4] != ' ' && body[start + 4] != '>')
        start = body.find("<NFe", start + 1);
    std::size_t end = body.rfind("</NFe>");
    if (start == std::string::npos || end == std::string::npos || end < start) return {};
    return body.substr(start, end + 6 - start);
}

// Texts are written without accents; any code not listed gives "Rejeicao: codigo " and the number,
// e.g. 999 gives "Rejeicao: codigo 999".
std::string reasonFor(int cStat) {
    switch (cStat) {
        case 100:
            return "Autorizado o uso da NF-e";
        case 103:
            return "Lote recebido com sucesso";
        case 104:
            return "Lote processado";
        case 105:
            return "Lote em processamento";
        case 106:
            return "Lote nao localizado";
        case 107:
            return "Servico em Operacao";
        case 108:
            return "Servico Paralisado Momentaneamente (curto prazo)";
        case 109:
            return "Servico Paralisado sem Previsao";
        case 110:
            return "Uso Denegado";
        case 150:
            return "Autorizado o uso da NF-e, autorizacao fora de prazo";
        case 204:
            return "Rejeicao: Duplicidade de NF-e";
        case 217:
            return "Rejeicao: NF-e nao consta na base de dados da SEFAZ";
        case 225:
            return "Rejeicao: Falha no Schema XML do lote de NFe";
        case 252:
            return "Rejeicao: Ambiente informado diverge do Ambiente de recebimento";
        case 297:
            return "Rejeicao: Assinatura difere do calculado";
        case 301:
            return "Uso Denegado: Irregularidade fiscal do emitente";
        case 302:
            return "Uso Denegado: Irregularidade fiscal do destinatario";
        case 303:
            return "Uso Denegado: Destinatario nao habilitado a operar na UF";
        default:
            return "Rejeicao: codigo " + std::to_string(cStat);
    }
}

// protocolNumber(7) gives "135000000000007".
std::string protocolNumber(long long n) {
    return numbered("135", n);
}

std::string receiptNumber(long long n) {
    return numbered("351", n);
}

// Echoes the request's tpAmb and cUF around the given code.
std::string statusAnswer(const StatusRequest& request, int cStat, const std::string& xMotivo) {
    return "<retConsStatServ xmlns=\"" + std::string(kNfe) + "\" versao=\"4.00\"><tpAmb>" +
           escape(request.tpAmb) + "</tpAmb><verAplic>FAKE-4.00</verAplic>" + code(cStat, xMotivo) + "<cUF>" +
           escape(request.cUF) + "</cUF><dhRecbto>" + now() + "</dhRecbto></retConsStatServ>";
}

// A refusal of the whole batch carries neither infRec nor protNFe.
std::string batchRefusal(const NoteRequest& note, int cStat, const std::string& xMotivo) {
    return batchHead(note) + code(cStat, xMotivo) + "<cUF>" + escape(note.cUF) + "</cUF><dhRecbto>" + now() +
           "</dhRecbto></retEnviNFe>";
}

// cStat 103 with the receipt number the caller chose and tMed fixed at 1.
std::string batchReceived(const NoteRequest& note, const std::string& nRec) {
    return batchHead(note) + code(103, {}) + "<cUF>" + escape(note.cUF) + "</cUF><dhRecbto>" + now() +
           "</dhRecbto><infRec><nRec>" + escape(nRec) + "</nRec><tMed>1</tMed></infRec></retEnviNFe>";
}

// nProt is put in unescaped and only when not empty, as is digVal when the request carried one;
// the code comes last inside infProt.
std::string protocolElement(const NoteRequest& note, int cStat, const std::string& xMotivo,
                            const std::string& nProt) {
    return "<protNFe xmlns=\"" + std::string(kNfe) + "\" versao=\"4.00\"><infProt><tpAmb>" +
           escape(note.tpAmb) + "</tpAmb><verAplic>FAKE-4.00</verAplic><chNFe>" + escape(note.key) +
           "</chNFe><dhRecbto>" + now() + "</dhRecbto>" +
           (nProt.empty() ? "" : "<nProt>" + nProt + "</nProt>") +
           (note.digVal.empty() ? "" : "<digVal>" + escape(note.digVal) + "</digVal>") +
           code(cStat, xMotivo) + "</infProt></protNFe>";
}

// Builds the protocol from its parts; the overload below takes a protNFe a test wrote by hand.
std::string batchProcessed(const NoteRequest& note, int cStat, const std::string& xMotivo,
                           const std::string& nProt) {
    return batchProcessed(note, protocolElement(note, cStat, xMotivo, nProt));
}

std::string batchProcessed(const NoteRequest& note, const std::string& protNFe) {
    return batchHead(note) + processedTail(note, protNFe) + "</retEnviNFe>";
}

std::string receiptProcessed(const ReceiptRequest& request, const NoteRequest& note, int cStat,
                             const std::string& xMotivo, const std::string& nProt) {
    return receiptProcessed(request, note, protocolElement(note, cStat, xMotivo, nProt));
}

std::string receiptProcessed(const ReceiptRequest& request, const NoteRequest& note,
                             const std::string& protNFe) {
    return receiptHead(request) + processedTail(note, protNFe) + "</retConsReciNFe>";
}

// The cUF comes from the caller, since a receipt query carries none.
std::string receiptPending(const ReceiptRequest& request, const std::string& cUF) {
    return receiptHead(request) + code(105, {}) + "<cUF>" + escape(cUF) + "</cUF><dhRecbto>" + now() +
           "</dhRecbto></retConsReciNFe>";
}

// cUF is fixed at "35" because no note is known for that receipt.
std::string receiptUnknown(const ReceiptRequest& request) {
    return receiptHead(request) + code(106, {}) + "<cUF>35</cUF><dhRecbto>" + now() +
           "</dhRecbto></retConsReciNFe>";
}

// protNFe is appended unescaped; "" leaves the protocol out.
std::string situationAnswer(const SituationRequest& request, const std::string& cUF, int cStat,
                            const std::string& xMotivo, const std::string& protNFe) {
    return "<retConsSitNFe xmlns=\"" + std::string(kNfe) + "\" versao=\"4.00\"><tpAmb>" +
           escape(request.tpAmb) + "</tpAmb><verAplic>FAKE-4.00</verAplic>" + code(cStat, xMotivo) + "<cUF>" +
           escape(cUF) + "</cUF><dhRecbto>" + now() + "</dhRecbto><chNFe>" + escape(request.key) +
           "</chNFe>" + protNFe + "</retConsSitNFe>";
}

// The answer goes into nfeResultMsg in the service's wsdl namespace as given, unescaped.
std::string envelope(const std::string& service, const std::string& answer) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope xmlns:soap=\"" + std::string(kSoap12) +
           "\"><soap:Body><nfeResultMsg xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/" + service + "\">" +
           answer + "</nfeResultMsg></soap:Body></soap:Envelope>";
}

// A Sender fault whose reason text is escaped and tagged pt-BR.
std::string fault(const std::string& reason) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope xmlns:soap=\"" + std::string(kSoap12) +
           "\"><soap:Body><soap:Fault><soap:Code><soap:Value>soap:Sender</soap:Value></soap:Code>"
           "<soap:Reason><soap:Text xml:lang=\"pt-BR\">" +
           escape(reason) + "</soap:Text></soap:Reason></soap:Fault></soap:Body></soap:Envelope>";
}

}  // namespace pdv::test::authority
