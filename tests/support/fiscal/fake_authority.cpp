#include "support/fiscal/fake_authority.h"
#include "platform/fiscal/xml.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <stdexcept>

#include "platform/http/tls_fixture.h"

namespace pdv::test {

namespace fs = std::filesystem;

namespace {

constexpr const char* kNfe = "http://www.portalfiscal.inf.br/nfe";
constexpr const char* kSoap12 = "http://www.w3.org/2003/05/soap-envelope";

using tls_detail::Cert;
using tls_detail::Key;

std::string pemOf(X509* cert, EVP_PKEY* key) {
    BIO* bio = BIO_new(BIO_s_mem());
    if (cert) PEM_write_bio_X509(bio, cert);
    if (key) PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    long n = BIO_get_mem_data(bio, &data);
    std::string s(data, static_cast<std::size_t>(n));
    BIO_free(bio);
    return s;
}

Cert certFromPem(const std::string& pem) {
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    Cert c(PEM_read_bio_X509(bio, nullptr, nullptr, nullptr));
    BIO_free(bio);
    return c;
}

Key keyFromPem(const std::string& pem) {
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    Key k(PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr));
    BIO_free(bio);
    return k;
}

// A certificate for a client (extended key usage clientAuth) signed by issuer.
ClientIdentity makeClient(const std::string& commonName, X509* issuer, EVP_PKEY* issuerKey) {
    Key key(EVP_EC_gen("P-256"));
    if (!key) throw std::runtime_error("cannot make a key");
    Cert cert(X509_new());
    X509* x = cert.get();
    X509_set_version(x, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x), 100 + static_cast<long>(std::time(nullptr) % 100000));
    X509_gmtime_adj(X509_getm_notBefore(x), -3600);
    X509_gmtime_adj(X509_getm_notAfter(x), 24 * 3600);
    X509_set_pubkey(x, key.get());
    X509_NAME* name = X509_get_subject_name(x);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0);
    X509_set_issuer_name(x, X509_get_subject_name(issuer));
    tls_detail::addExtension(x, issuer, NID_basic_constraints, "CA:FALSE");
    tls_detail::addExtension(x, issuer, NID_key_usage, "critical,digitalSignature,keyEncipherment");
    tls_detail::addExtension(x, issuer, NID_ext_key_usage, "clientAuth");
    if (X509_sign(x, issuerKey, EVP_sha256()) == 0) throw std::runtime_error("cannot sign");
    return {pemOf(x, nullptr), pemOf(nullptr, key.get())};
}

// ---- reading the request -----------------------------------------------------------------------

struct DocFree {
    void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};
using Doc = std::unique_ptr<xmlDoc, DocFree>;

bool is(const xmlNode* n, const char* name, const char* ns) {
    return n && n->type == XML_ELEMENT_NODE &&
           std::strcmp(reinterpret_cast<const char*>(n->name), name) == 0 && n->ns &&
           std::strcmp(reinterpret_cast<const char*>(n->ns->href), ns) == 0;
}

std::vector<const xmlNode*> elements(const xmlNode* parent) {
    std::vector<const xmlNode*> out;
    for (const xmlNode* c = parent ? parent->children : nullptr; c; c = c->next) {
        if (c->type == XML_ELEMENT_NODE) out.push_back(c);
    }
    return out;
}

const xmlNode* childOf(const xmlNode* parent, const char* name, const char* ns = kNfe) {
    for (const xmlNode* c : elements(parent)) {
        if (is(c, name, ns)) return c;
    }
    return nullptr;
}

std::string text(const xmlNode* n) {
    if (!n) return {};
    xmlChar* c = xmlNodeGetContent(n);
    std::string s = c ? reinterpret_cast<const char*>(c) : "";
    xmlFree(c);
    return s;
}

std::string attribute(const xmlNode* n, const char* name) {
    xmlChar* v = xmlGetProp(n, reinterpret_cast<const xmlChar*>(name));
    std::string s = v ? reinterpret_cast<const char*>(v) : "";
    xmlFree(v);
    return s;
}

struct BadRequest : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The service's message inside the envelope; throws BadRequest for anything else.
const xmlNode* messageOf(const xmlDoc* doc, const std::string& service, const char* name) {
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

// The NFe element exactly as it came in the request's text.
std::string rawNfe(const std::string& body) {
    std::size_t start = body.find("<NFe");
    while (start != std::string::npos && body[start + 4] != ' ' && body[start + 4] != '>')
        start = body.find("<NFe", start + 1);
    std::size_t end = body.rfind("</NFe>");
    if (start == std::string::npos || end == std::string::npos || end < start) return {};
    return body.substr(start, end + 6 - start);
}

std::string now() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[40];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S-00:00", &tm);
    return buf;
}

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
        case 225:
            return "Rejeicao: Falha no Schema XML do lote de NFe";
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

std::string escape(const std::string& s) {
    return platform::fiscal::escapeXml(s);
}

std::string motive(const std::string& given, int cStat) {
    std::string m = given.empty() ? reasonFor(cStat) : given;
    if (m.size() > 255) m.resize(255);
    return escape(m);
}

std::string envelope(const std::string& service, const std::string& answer) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope xmlns:soap=\"" + std::string(kSoap12) +
           "\"><soap:Body><nfeResultMsg xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/" + service + "\">" +
           answer + "</nfeResultMsg></soap:Body></soap:Envelope>";
}

std::string fault(const std::string& reason) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope xmlns:soap=\"" + std::string(kSoap12) +
           "\"><soap:Body><soap:Fault><soap:Code><soap:Value>soap:Sender</soap:Value></soap:Code>"
           "<soap:Reason><soap:Text xml:lang=\"pt-BR\">" +
           escape(reason) + "</soap:Text></soap:Reason></soap:Fault></soap:Body></soap:Envelope>";
}

}  // namespace

// ---- answers -----------------------------------------------------------------------------------

FakeAuthority::Answer FakeAuthority::Answer::status(int cStat, std::string xMotivo) {
    Answer a;
    a.cStat = cStat;
    a.xMotivo = std::move(xMotivo);
    return a;
}
FakeAuthority::Answer FakeAuthority::Answer::batch(int cStat, std::string xMotivo) {
    Answer a = status(cStat, std::move(xMotivo));
    a.batchLevel = true;
    return a;
}
FakeAuthority::Answer FakeAuthority::Answer::asynchronous(int cStat, int pending) {
    Answer a = status(cStat);
    a.pendingQueries = pending;
    return a;
}
FakeAuthority::Answer FakeAuthority::Answer::timeout() {
    Answer a;
    a.kind = Kind::Timeout;
    return a;
}
FakeAuthority::Answer FakeAuthority::Answer::drop() {
    Answer a;
    a.kind = Kind::Drop;
    return a;
}
FakeAuthority::Answer FakeAuthority::Answer::malformed() {
    Answer a;
    a.kind = Kind::Malformed;
    return a;
}

// ---- the server --------------------------------------------------------------------------------

FakeAuthority::FakeAuthority(const fs::path& folder) : caFile_(folder / "authority-ca.pem") {
    xmlInitParser();
    Key caKey(EVP_EC_gen("P-256"));
    Key serverKey(EVP_EC_gen("P-256"));
    if (!caKey || !serverKey) throw std::runtime_error("cannot make keys");
    Cert ca = tls_detail::makeCertificate(caKey.get(), "pdv test authority CA", nullptr, nullptr, 1);
    Cert leaf = tls_detail::makeCertificate(serverKey.get(), "127.0.0.1", ca.get(), caKey.get(), 2);
    caPem_ = pemOf(ca.get(), nullptr);
    caKeyPem_ = pemOf(nullptr, caKey.get());
    tls_detail::writePem(caFile_, ca.get(), nullptr);
    tls_detail::writePem(folder / "authority.pem", leaf.get(), nullptr);
    tls_detail::writePem(folder / "authority.key", nullptr, serverKey.get());

    // The client CA file makes the server ask for a client certificate and refuse a handshake
    // without one it can verify.
    server_ = std::make_unique<httplib::SSLServer>((folder / "authority.pem").c_str(),
                                                   (folder / "authority.key").c_str(), caFile_.c_str());
    if (!server_->is_valid()) throw std::runtime_error("fake authority did not load its certificates");
    for (const char* service : {"NFeAutorizacao4", "NFeRetAutorizacao4", "NFeStatusServico4"}) {
        std::string name = service;
        server_->Post("/ws/" + name, [this, name](const httplib::Request& req, httplib::Response& res) {
            handle(name, req, res);
        });
    }
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ < 0) throw std::runtime_error("fake authority cannot bind");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    while (!server_->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeAuthority::~FakeAuthority() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    stopped_.notify_all();
    server_->stop();
    thread_.join();
}

std::string FakeAuthority::baseUrl() const {
    return "https://127.0.0.1:" + std::to_string(port_) + "/ws/";
}

ClientIdentity FakeAuthority::clientIdentity(const std::string& commonName) const {
    Cert ca = certFromPem(caPem_);
    Key key = keyFromPem(caKeyPem_);
    return makeClient(commonName, ca.get(), key.get());
}

ClientIdentity FakeAuthority::untrustedIdentity(const std::string& commonName) {
    Key caKey(EVP_EC_gen("P-256"));
    Cert ca = tls_detail::makeCertificate(caKey.get(), "some other CA", nullptr, nullptr, 1);
    return makeClient(commonName, ca.get(), caKey.get());
}

void FakeAuthority::answerNext(Answer answer) {
    std::lock_guard lock(mutex_);
    answers_.push_back(std::move(answer));
}

void FakeAuthority::setSchemaCheck(Checker check) {
    std::lock_guard lock(mutex_);
    schemaCheck_ = std::move(check);
}

void FakeAuthority::setSignatureCheck(Checker check) {
    std::lock_guard lock(mutex_);
    signatureCheck_ = std::move(check);
}

std::vector<FakeAuthority::Received> FakeAuthority::received() const {
    std::lock_guard lock(mutex_);
    return received_;
}

FakeAuthority::Answer FakeAuthority::nextAnswer(const std::string& service) {
    std::lock_guard lock(mutex_);
    if (answers_.empty()) return Answer::status(service == "NFeStatusServico4" ? 107 : 100);
    Answer a = std::move(answers_.front());
    answers_.pop_front();
    return a;
}

void FakeAuthority::waitForever() {
    std::unique_lock lock(mutex_);
    // Bounded, so a test that forgot its client's time-out still ends.
    stopped_.wait_for(lock, std::chrono::seconds(60), [this] { return stopping_; });
}

std::string FakeAuthority::processedTail(const Pending& p) {
    const int cStat = p.answer.cStat;
    const bool numbered = cStat == 100 || cStat == 150 || cStat == 110 || (cStat >= 301 && cStat <= 303);
    std::string nProt;
    if (numbered) {
        std::string n = std::to_string(nextProtocol_++);
        nProt = "135" + std::string(12 - n.size(), '0') + n;
    }
    return "<cStat>104</cStat><xMotivo>Lote processado</xMotivo><cUF>" + p.cUF + "</cUF><dhRecbto>" + now() +
           "</dhRecbto><protNFe versao=\"4.00\"><infProt><tpAmb>" + p.tpAmb +
           "</tpAmb><verAplic>FAKE-4.00</verAplic><chNFe>" + p.key + "</chNFe><dhRecbto>" + now() +
           "</dhRecbto>" + (nProt.empty() ? "" : "<nProt>" + nProt + "</nProt>") +
           (p.digVal.empty() ? "" : "<digVal>" + p.digVal + "</digVal>") + "<cStat>" + std::to_string(cStat) +
           "</cStat><xMotivo>" + motive(p.answer.xMotivo, cStat) + "</xMotivo></infProt></protNFe>";
}

void FakeAuthority::handle(const std::string& service, const httplib::Request& req, httplib::Response& res) {
    Received got;
    got.service = service;
    got.contentType = req.get_header_value("Content-Type");
    got.body = req.body;
    if (req.ssl) {
        if (X509* peer = SSL_get1_peer_certificate(req.ssl)) {
            char buf[512];
            X509_NAME_oneline(X509_get_subject_name(peer), buf, sizeof buf);
            got.clientSubject = buf;
            X509_free(peer);
        }
    }
    if (service == "NFeAutorizacao4") got.nfe = rawNfe(req.body);
    {
        std::lock_guard lock(mutex_);
        received_.push_back(got);
    }

    const std::string soapType = "application/soap+xml";
    try {
        if (got.contentType.compare(0, soapType.size(), soapType) != 0)
            throw BadRequest("Content-Type must be application/soap+xml");
        Doc doc(xmlReadMemory(req.body.data(), static_cast<int>(req.body.size()), "request.xml", nullptr,
                              XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
        if (!doc) throw BadRequest("not well-formed XML");

        if (service == "NFeRetAutorizacao4") {
            const xmlNode* msg = messageOf(doc.get(), service, "consReciNFe");
            const std::string nRec = text(childOf(msg, "nRec"));
            const std::string tpAmb = text(childOf(msg, "tpAmb"));
            std::string answer;
            std::unique_lock lock(mutex_);
            auto it = pending_.find(nRec);
            std::string head = "<retConsReciNFe xmlns=\"" + std::string(kNfe) + "\" versao=\"4.00\"><tpAmb>" +
                               tpAmb + "</tpAmb><verAplic>FAKE-4.00</verAplic><nRec>" + escape(nRec) +
                               "</nRec>";
            if (it == pending_.end()) {
                answer = head +
                         "<cStat>106</cStat><xMotivo>Lote nao localizado</xMotivo><cUF>35</cUF><dhRecbto>" +
                         now() + "</dhRecbto></retConsReciNFe>";
            } else if (it->second.remaining > 0) {
                --it->second.remaining;
                answer = head + "<cStat>105</cStat><xMotivo>Lote em processamento</xMotivo><cUF>" +
                         it->second.cUF + "</cUF><dhRecbto>" + now() + "</dhRecbto></retConsReciNFe>";
            } else {
                Pending p = it->second;
                pending_.erase(it);
                answer = head + processedTail(p) + "</retConsReciNFe>";
            }
            lock.unlock();
            res.set_content(envelope(service, answer), "application/soap+xml; charset=utf-8");
            return;
        }

        Answer a = nextAnswer(service);
        if (a.kind == Kind::Timeout) {
            waitForever();
            return;
        }
        if (a.kind == Kind::Drop) {
            res.set_content_provider(4096, "application/soap+xml; charset=utf-8",
                                     [](size_t, size_t, httplib::DataSink& sink) {
                                         sink.write("<?xml version=\"1.0\"?><soap:Env", 30);
                                         return false;  // closes the connection mid-body
                                     });
            return;
        }
        if (a.kind == Kind::Malformed) {
            res.set_content("<html><body>Service Unavailable</body></html>", "text/html");
            return;
        }

        if (service == "NFeStatusServico4") {
            const xmlNode* msg = messageOf(doc.get(), service, "consStatServ");
            if (text(childOf(msg, "xServ")) != "STATUS") throw BadRequest("xServ must be STATUS");
            std::string answer = "<retConsStatServ xmlns=\"" + std::string(kNfe) +
                                 "\" versao=\"4.00\"><tpAmb>" + text(childOf(msg, "tpAmb")) +
                                 "</tpAmb><verAplic>FAKE-4.00</verAplic><cStat>" + std::to_string(a.cStat) +
                                 "</cStat><xMotivo>" + motive(a.xMotivo, a.cStat) + "</xMotivo><cUF>" +
                                 text(childOf(msg, "cUF")) + "</cUF><dhRecbto>" + now() +
                                 "</dhRecbto></retConsStatServ>";
            res.set_content(envelope(service, answer), "application/soap+xml; charset=utf-8");
            return;
        }

        // NFeAutorizacao4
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
        const std::string key = id.substr(3);
        const xmlNode* ide = childOf(inf, "ide");
        const std::string tpAmb = text(childOf(ide, "tpAmb"));
        const std::string cUF = text(childOf(ide, "cUF"));
        std::string digVal;
        if (const xmlNode* sig = childOf(parts[2], "Signature", "http://www.w3.org/2000/09/xmldsig#")) {
            const xmlNode* si = childOf(sig, "SignedInfo", "http://www.w3.org/2000/09/xmldsig#");
            const xmlNode* ref = childOf(si, "Reference", "http://www.w3.org/2000/09/xmldsig#");
            digVal = text(childOf(ref, "DigestValue", "http://www.w3.org/2000/09/xmldsig#"));
        }

        Checker schemaCheck, signatureCheck;
        {
            std::lock_guard lock(mutex_);
            schemaCheck = schemaCheck_;
            signatureCheck = signatureCheck_;
        }
        if (schemaCheck) {
            if (std::string why = schemaCheck(got.nfe); !why.empty())
                a = Answer::batch(225, reasonFor(225) + ": " + why);
        }
        if (a.batchLevel == false && signatureCheck) {
            if (std::string why = signatureCheck(got.nfe); !why.empty()) a = Answer::status(297);
        }

        std::string head = "<retEnviNFe xmlns=\"" + std::string(kNfe) + "\" versao=\"4.00\"><tpAmb>" + tpAmb +
                           "</tpAmb><verAplic>FAKE-4.00</verAplic>";
        std::string answer;
        if (a.batchLevel || a.cStat == 108 || a.cStat == 109) {
            answer = head + "<cStat>" + std::to_string(a.cStat) + "</cStat><xMotivo>" +
                     motive(a.xMotivo, a.cStat) + "</xMotivo><cUF>" + cUF + "</cUF><dhRecbto>" + now() +
                     "</dhRecbto></retEnviNFe>";
        } else {
            Pending p{std::max(0, a.pendingQueries), a, key, tpAmb, cUF, digVal};
            std::lock_guard lock(mutex_);
            if (a.pendingQueries >= 0) {
                std::string n = std::to_string(nextReceipt_++);
                std::string nRec = "351" + std::string(12 - n.size(), '0') + n;
                pending_[nRec] = p;
                answer = head + "<cStat>103</cStat><xMotivo>Lote recebido com sucesso</xMotivo><cUF>" + cUF +
                         "</cUF><dhRecbto>" + now() + "</dhRecbto><infRec><nRec>" + nRec +
                         "</nRec><tMed>1</tMed></infRec></retEnviNFe>";
            } else {
                answer = head + processedTail(p) + "</retEnviNFe>";
            }
        }
        res.set_content(envelope(service, answer), "application/soap+xml; charset=utf-8");
    } catch (const BadRequest& e) {
        res.status = 500;
        res.set_content(fault(e.what()), "application/soap+xml; charset=utf-8");
    }
}

}  // namespace pdv::test
