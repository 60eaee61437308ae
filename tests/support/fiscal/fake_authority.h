// A fake tax authority for tests: the three web services of layout 4.00 the program calls
// (NFeAutorizacao4, NFeRetAutorizacao4, NFeStatusServico4) over HTTPS on 127.0.0.1, with a CA made
// for the test. It REQUIRES a client certificate signed by that CA: a connection without one, or
// with one from elsewhere, is refused in the TLS handshake.
//
// A test chooses the answer of each call (answerNext, in order; without one the note is authorised
// and the status service is in operation), and the fake records what it received. It reads the
// request strictly (SOAP 1.2, the service's namespace, enviNFe 4.00 with one NFe, indSinc 1) and
// answers a malformed one with a SOAP fault. The note's schema and signature are checked by the
// test's own functions (setSchemaCheck, setSignatureCheck): a schema failure rejects the batch with
// 225, a signature failure rejects the note with 297. The protocol's chNFe is the received note's key.
#pragma once

#include <httplib.h>

#include "support/fiscal/authority_messages.h"

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace pdv::test {

// A client certificate and its key, both PEM text.
struct ClientIdentity {
    std::string certificatePem;
    std::string keyPem;
};

class FakeAuthority {
  public:
    enum class Kind {
        Reply,     // a proper answer with cStat
        Timeout,   // no answer at all (until the client gives up or the fake stops)
        Drop,      // headers, part of the body, then the connection is closed
        Malformed  // status 200 with a body that is not the service's answer
    };

    struct Answer {
        Kind kind = Kind::Reply;
        int cStat = 100;      // the note's code (batch 104), or the batch's for 108, 109 and batch()
        std::string xMotivo;  // empty: the layout's text for the code
        bool batchLevel = false;
        int pendingQueries = -1;  // >= 0: the batch is answered 103, then the receipt query 105 this
                                  // many times, then the note's protocol with cStat

        static Answer status(int cStat, std::string xMotivo = {});
        // The batch refused as a whole (no protNFe), as 108, 109 or a batch schema failure are.
        static Answer batch(int cStat, std::string xMotivo = {});
        // 103, then `pending` answers 105, then 104 with the note's protocol cStat.
        static Answer asynchronous(int cStat, int pending);
        static Answer timeout();
        static Answer drop();
        static Answer malformed();
    };

    struct Received {
        std::string service;  // "NFeAutorizacao4", ...
        std::string contentType;
        std::string body;           // the whole SOAP request
        std::string nfe;            // the NFe element as it came, for an authorisation
        std::string clientSubject;  // the client certificate's subject
    };

    using Checker = std::function<std::string(const std::string& xml)>;

    // trustedClientCaPem: one more CA (PEM) whose client certificates are accepted, such as the
    // CA of the company certificates a test made (fiscal_cert.h).
    explicit FakeAuthority(const std::filesystem::path& folder, const std::string& trustedClientCaPem = {});
    ~FakeAuthority();
    FakeAuthority(const FakeAuthority&) = delete;
    FakeAuthority& operator=(const FakeAuthority&) = delete;

    // The services are at baseUrl() + their names.
    std::string baseUrl() const;
    const std::filesystem::path& caFile() const { return caFile_; }

    // A client certificate for commonName signed by the fake's CA.
    ClientIdentity clientIdentity(const std::string& commonName) const;
    // One signed by a CA the fake does not trust.
    static ClientIdentity untrustedIdentity(const std::string& commonName);

    void answerNext(Answer answer);
    void setSchemaCheck(Checker check);
    void setSignatureCheck(Checker check);

    std::vector<Received> received() const;

  private:
    struct Pending {
        int remaining = 0;
        Answer answer;
        authority::NoteRequest note;
    };

    void handle(const std::string& service, const httplib::Request& req, httplib::Response& res);
    Answer nextAnswer(const std::string& service);
    // The protocol number of an answer that carries one (authorised or denied); empty for a
    // rejection. Called with mutex_ held.
    std::string protocolFor(const Answer& answer);
    void waitForever();

    std::filesystem::path caFile_;
    std::string caPem_;  // the CA's certificate and key, to sign client certificates
    std::string caKeyPem_;
    std::unique_ptr<httplib::SSLServer> server_;
    std::thread thread_;
    int port_ = 0;

    mutable std::mutex mutex_;
    std::condition_variable stopped_;
    bool stopping_ = false;
    std::deque<Answer> answers_;
    std::map<std::string, Pending> pending_;
    long long nextReceipt_ = 1;
    long long nextProtocol_ = 1;
    Checker schemaCheck_;
    Checker signatureCheck_;
    std::vector<Received> received_;
};

}  // namespace pdv::test
