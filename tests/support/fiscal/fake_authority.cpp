#include "support/fiscal/fake_authority.h"
#include <libxml/parser.h>
#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <stdexcept>

#include "platform/http/tls_fixture.h"
#include "support/escuta_local.h"

namespace pdv::test {

namespace fs = std::filesystem;

namespace {

using tls_detail::Cert;
using tls_detail::Key;

std::random_device& semente() {
    static std::random_device r;
    return r;
}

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
    // A serial drawn at random: two clients of the issuer never share one (to a good chance).
    ASN1_INTEGER_set(X509_get_serialNumber(x),
                     std::uniform_int_distribution<long>(100, 1'000'000'000)(semente()));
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
FakeAuthority::Answer FakeAuthority::Answer::lost(int cStat) {
    Answer a = status(cStat);
    a.kind = Kind::Lost;
    return a;
}
FakeAuthority::Answer FakeAuthority::Answer::forged(int cStat, Forgery forgery) {
    Answer a = status(cStat);
    a.forgery = forgery;
    return a;
}
FakeAuthority::Answer FakeAuthority::Answer::situationOf(int cStat, Forgery forgery) {
    Answer a = forged(cStat, forgery);
    a.situation = true;
    return a;
}
FakeAuthority::Answer FakeAuthority::Answer::situationTimeout() {
    Answer a = timeout();
    a.situation = true;
    return a;
}

// ---- the server --------------------------------------------------------------------------------

FakeAuthority::FakeAuthority(const fs::path& folder, const std::string& trustedClientCaPem)
    : caFile_(folder / "authority-ca.pem") {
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
    const fs::path clientCas = folder / "authority-client-cas.pem";
    {
        std::FILE* out = std::fopen(clientCas.c_str(), "wb");
        if (!out) throw std::runtime_error("cannot write " + clientCas.string());
        const std::string all = caPem_ + trustedClientCaPem;
        const bool ok = std::fwrite(all.data(), 1, all.size(), out) == all.size();
        if (std::fclose(out) != 0 || !ok) throw std::runtime_error("cannot write " + clientCas.string());
    }
    server_ = std::make_unique<httplib::SSLServer>((folder / "authority.pem").c_str(),
                                                   (folder / "authority.key").c_str(), clientCas.c_str());
    if (!server_->is_valid()) throw std::runtime_error("fake authority did not load its certificates");
    // A client that resumes an earlier session (a TLS ticket) must find it accepted: a server that
    // asks for client certificates resumes only sessions of its own context.
    static constexpr unsigned char kContexto[] = "pdv-fake-authority";
    SSL_CTX_set_session_id_context(server_->ssl_context(), kContexto, sizeof kContexto - 1);
    for (const char* service :
         {"NFeAutorizacao4", "NFeRetAutorizacao4", "NFeConsultaProtocolo4", "NFeStatusServico4"}) {
        std::string name = service;
        server_->Post("/ws/" + name, [this, name](const httplib::Request& req, httplib::Response& res) {
            handle(name, req, res);
            std::function<void(const std::string&)> hook;
            {
                std::lock_guard lock(mutex_);
                hook = beforeReply_;
            }
            if (hook) hook(name);
        });
    }
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ < 0) throw std::runtime_error("fake authority cannot bind");
    thread_ = escutarEmFundo(*server_, "the fake authority");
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
    answer.chosen = true;
    answers_.push_back(std::move(answer));
}

void FakeAuthority::setBeforeAnswer(std::function<void(const authority::NoteRequest&)> hook) {
    std::lock_guard lock(mutex_);
    beforeAnswer_ = std::move(hook);
}

void FakeAuthority::setBeforeSituation(std::function<void(const authority::SituationRequest&)> hook) {
    std::lock_guard lock(mutex_);
    beforeSituation_ = std::move(hook);
}

void FakeAuthority::setBeforeReply(std::function<void(const std::string&)> hook) {
    std::lock_guard lock(mutex_);
    beforeReply_ = std::move(hook);
}

void FakeAuthority::setAsynchronousEvery(int n, int pending) {
    std::lock_guard lock(mutex_);
    asynchronousEvery_ = n;
    asynchronousPending_ = pending;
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

std::map<std::string, std::string> FakeAuthority::keptProtocols() const {
    std::lock_guard lock(mutex_);
    std::map<std::string, std::string> out;
    for (const auto& [key, kept] : kept_)
        out[key] = kept.nProt;
    return out;
}

std::map<std::string, int> FakeAuthority::sentKeys() const {
    std::lock_guard lock(mutex_);
    return sent_;
}

void FakeAuthority::setAnswerDelay(std::chrono::milliseconds delay) {
    std::lock_guard lock(mutex_);
    answerDelay_ = delay;
}

FakeAuthority::Answer FakeAuthority::nextAnswer(const std::string& service) {
    std::lock_guard lock(mutex_);
    const bool query = service == "NFeConsultaProtocolo4";
    // The situation query takes only an answer chosen for it; the other services any other.
    if (answers_.empty() || answers_.front().situation != query)
        return Answer::status(service == "NFeStatusServico4" ? 107 : 100);
    Answer a = std::move(answers_.front());
    answers_.pop_front();
    return a;
}

namespace {

// The note as a forged protocol would name it.
authority::NoteRequest forge(authority::NoteRequest note, FakeAuthority::Forgery forgery) {
    switch (forgery) {
        case FakeAuthority::Forgery::OtherKey:
            note.key.back() = note.key.back() == '9' ? '0' : static_cast<char>(note.key.back() + 1);
            break;
        case FakeAuthority::Forgery::OtherEnvironment:
            note.tpAmb = note.tpAmb == "1" ? "2" : "1";
            break;
        case FakeAuthority::Forgery::OtherDigest:
            note.digVal = "AAAAAAAAAAAAAAAAAAAAAAAAAAA=";
            break;
        case FakeAuthority::Forgery::None:
        case FakeAuthority::Forgery::NoNumber:
            break;
    }
    return note;
}

}  // namespace

std::string FakeAuthority::protocolOf(const authority::NoteRequest& note, const Answer& answer,
                                      const std::string& nProt) {
    if (answer.forgery != Forgery::None)
        return authority::protocolElement(forge(note, answer.forgery), answer.cStat, answer.xMotivo,
                                          answer.forgery == Forgery::NoNumber ? std::string() : nProt);
    const std::string element = authority::protocolElement(note, answer.cStat, answer.xMotivo, nProt);
    if (!nProt.empty()) kept_[note.key] = Kept{answer.cStat, nProt, note.cUF, element};
    return element;
}

std::string FakeAuthority::situation(const authority::SituationRequest& query) {
    const Answer chosen = nextAnswer("NFeConsultaProtocolo4");
    if (chosen.kind == Kind::Timeout) {
        waitForever();
        return {};
    }
    std::lock_guard lock(mutex_);
    auto it = kept_.find(query.key);
    const std::string cUF = it != kept_.end() ? it->second.cUF : query.key.substr(0, 2);
    if (!chosen.situation) {
        if (it == kept_.end()) return authority::situationAnswer(query, cUF, 217, {}, {});
        return authority::situationAnswer(query, cUF, it->second.cStat, {}, it->second.protNFe);
    }
    std::string protNFe;
    if (it != kept_.end()) {
        protNFe = it->second.protNFe;
        if (chosen.forgery != Forgery::None) {
            // The kept protocol, forged: rebuilt from the note it was made for.
            authority::NoteRequest note{{}, query.key, query.tpAmb, cUF, {}};
            const std::size_t d = protNFe.find("<digVal>");
            if (d != std::string::npos)
                note.digVal = protNFe.substr(d + 8, protNFe.find("</digVal>") - d - 8);
            protNFe = authority::protocolElement(
                forge(note, chosen.forgery), it->second.cStat, {},
                chosen.forgery == Forgery::NoNumber ? std::string() : it->second.nProt);
        }
    }
    return authority::situationAnswer(query, cUF, chosen.cStat, chosen.xMotivo, protNFe);
}

void FakeAuthority::waitForever() {
    std::unique_lock lock(mutex_);
    // Bounded, so a test that forgot its client's time-out still ends.
    stopped_.wait_for(lock, std::chrono::seconds(60), [this] { return stopping_; });
}

std::string FakeAuthority::protocolFor(const Answer& answer) {
    const int cStat = answer.cStat;
    const bool numbered = cStat == 100 || cStat == 150 || cStat == 110 || (cStat >= 301 && cStat <= 303);
    return numbered ? authority::protocolNumber(nextProtocol_++) : std::string();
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
    if (service == "NFeAutorizacao4") got.nfe = authority::rawNfe(req.body);
    {
        std::lock_guard lock(mutex_);
        received_.push_back(got);
    }

    try {
        authority::requireSoapContentType(got.contentType);

        if (service == "NFeRetAutorizacao4") {
            const authority::ReceiptRequest query = authority::readReceiptQuery(req.body);
            std::string answer;
            std::unique_lock lock(mutex_);
            auto it = pending_.find(query.nRec);
            if (it == pending_.end()) {
                answer = authority::receiptUnknown(query);
            } else if (it->second.remaining > 0) {
                --it->second.remaining;
                answer = authority::receiptPending(query, it->second.note.cUF);
            } else {
                Pending p = it->second;
                pending_.erase(it);
                answer = authority::receiptProcessed(query, p.note, protocolOf(p.note, p.answer, p.nProt));
            }
            lock.unlock();
            res.set_content(authority::envelope(service, answer), authority::kSoapContentType);
            return;
        }

        if (service == "NFeConsultaProtocolo4") {
            const authority::SituationRequest query = authority::readSituationQuery(req.body);
            std::function<void(const authority::SituationRequest&)> hook;
            {
                std::lock_guard lock(mutex_);
                hook = beforeSituation_;
            }
            if (hook) hook(query);
            const std::string answer = situation(query);
            if (answer.empty()) return;
            res.set_content(authority::envelope(service, answer), authority::kSoapContentType);
            return;
        }

        // A request that is not the service's message is refused before any chosen answer.
        authority::StatusRequest statusRequest;
        authority::NoteRequest note;
        if (service == "NFeStatusServico4")
            statusRequest = authority::readStatus(req.body);
        else
            note = authority::readAuthorization(req.body);
        if (service == "NFeAutorizacao4") {
            std::function<void(const authority::NoteRequest&)> hook;
            {
                std::lock_guard lock(mutex_);
                ++sent_[note.key];
                hook = beforeAnswer_;
            }
            if (hook) hook(note);
        }

        Answer a = nextAnswer(service);
        if (a.kind == Kind::Timeout) {
            waitForever();
            return;
        }
        if (a.kind == Kind::Drop) {
            res.set_content_provider(4096, authority::kSoapContentType,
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
            res.set_content(
                authority::envelope(service, authority::statusAnswer(statusRequest, a.cStat, a.xMotivo)),
                authority::kSoapContentType);
            return;
        }

        // NFeAutorizacao4
        Checker schemaCheck, signatureCheck;
        {
            std::lock_guard lock(mutex_);
            schemaCheck = schemaCheck_;
            signatureCheck = signatureCheck_;
        }
        if (schemaCheck) {
            if (std::string why = schemaCheck(got.nfe); !why.empty())
                a = Answer::batch(225, authority::reasonFor(225) + ": " + why);
        }
        if (a.batchLevel == false && signatureCheck) {
            if (std::string why = signatureCheck(got.nfe); !why.empty()) a = Answer::status(297);
        }

        std::string answer;
        std::chrono::milliseconds delay{0};
        if (a.batchLevel || a.cStat == 108 || a.cStat == 109) {
            answer = authority::batchRefusal(note, a.cStat, a.xMotivo);
        } else {
            std::lock_guard lock(mutex_);
            if (!a.chosen) {
                // A note the authority already holds is not authorised again.
                if (kept_.count(note.key))
                    a = Answer::status(204);
                else if (asynchronousEvery_ > 0 && ++notes_ % asynchronousEvery_ == 0)
                    a = Answer::asynchronous(a.cStat, asynchronousPending_);
            }
            const std::string nProt = protocolFor(a);
            if (a.pendingQueries >= 0) {
                // The note is in the authority's base once the batch is received.
                if (a.forgery == Forgery::None) protocolOf(note, a, nProt);
                const std::string nRec = authority::receiptNumber(nextReceipt_++);
                pending_[nRec] = Pending{a.pendingQueries, a, note, nProt};
                answer = authority::batchReceived(note, nRec);
            } else {
                answer = authority::batchProcessed(note, protocolOf(note, a, nProt));
            }
            delay = answerDelay_;
        }
        if (delay.count() > 0) std::this_thread::sleep_for(delay);
        if (a.kind == Kind::Lost) {
            res.set_content_provider(4096, authority::kSoapContentType,
                                     [](size_t, size_t, httplib::DataSink&) {
                                         return false;  // closes the connection before a byte of the answer
                                     });
            return;
        }
        res.set_content(authority::envelope(service, answer), authority::kSoapContentType);
    } catch (const authority::BadRequest& e) {
        res.status = 500;
        res.set_content(authority::fault(e.what()), authority::kSoapContentType);
    }
}

}  // namespace pdv::test
