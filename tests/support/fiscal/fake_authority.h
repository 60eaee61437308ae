// A fake tax authority for tests: the four web services of layout 4.00 the program calls
// (NFeAutorizacao4, NFeRetAutorizacao4, NFeConsultaProtocolo4, NFeStatusServico4) over HTTPS on
// 127.0.0.1, with a CA made for the test. It REQUIRES a client certificate signed by that CA: a
// connection without one, or with one from elsewhere, is refused in the TLS handshake.
//
// A test chooses the answer of each call (answerNext, in order; without one the note is authorised
// and the status service is in operation), and the fake records what it received. It reads the
// request strictly (SOAP 1.2, the service's namespace, enviNFe 4.00 with one NFe, indSinc 1) and
// answers a malformed one with a SOAP fault. The note's schema and signature are checked by the
// test's own functions (setSchemaCheck, setSignatureCheck): a schema failure rejects the batch with
// 225, a signature failure rejects the note with 297. The protocol's chNFe is the received note's key.
//
// Like a real authority it keeps the notes it authorised or denied: the same key sent again without
// an answer chosen for it is rejected as a duplicate (204), and the situation query answers a kept
// note with its protocol, any other key with 217 (not in its base), unless the test chose the
// query's answer (Answer::situationOf).
#pragma once

#include <httplib.h>

#include "support/fiscal/authority_messages.h"

#include <chrono>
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
        Reply,      // a proper answer with cStat
        Timeout,    // no answer at all (until the client gives up or the fake stops)
        Drop,       // headers, part of the body, then the connection is closed
        Malformed,  // status 200 with a body that is not the service's answer
        Lost        // the note processed (and kept) as cStat says, then the connection closed unanswered
    };

    // A protocol that is not what the note's own would be.
    enum class Forgery { None, OtherKey, OtherEnvironment, OtherDigest, NoNumber };

    struct Answer {
        Kind kind = Kind::Reply;
        int cStat = 100;      // the note's code (batch 104), or the batch's for 108, 109 and batch()
        std::string xMotivo;  // empty: the layout's text for the code
        bool batchLevel = false;
        int pendingQueries = -1;  // >= 0: the batch is answered 103, then the receipt query 105 this
                                  // many times, then the note's protocol with cStat
        Forgery forgery = Forgery::None;
        bool situation = false;  // an answer of the situation query (NFeConsultaProtocolo4)
        bool chosen = false;     // given by answerNext (a note kept already is then answered as said)

        static Answer status(int cStat, std::string xMotivo = {});
        // The batch refused as a whole (no protNFe), as 108, 109 or a batch schema failure are.
        static Answer batch(int cStat, std::string xMotivo = {});
        // 103, then `pending` answers 105, then 104 with the note's protocol cStat.
        static Answer asynchronous(int cStat, int pending);
        static Answer timeout();
        static Answer drop();
        static Answer malformed();
        // The note authorised (cStat) and kept, and the answer lost on its way.
        static Answer lost(int cStat = 100);
        // The note's protocol forged as said (the fake keeps nothing of it).
        static Answer forged(int cStat, Forgery forgery);
        // The situation query's answer: cStat, with the kept protocol of the key when there is
        // one (forged as said), else without protocol.
        static Answer situationOf(int cStat, Forgery forgery = Forgery::None);
        // The situation query gets no answer at all.
        static Answer situationTimeout();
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

    // The protocol numbers of the notes the fake authorised or denied, by key.
    std::map<std::string, std::string> keptProtocols() const;
    // How many times each key was sent for authorisation (answered or not).
    std::map<std::string, int> sentKeys() const;
    // A pause before each authorisation's answer, after the note is kept (a client stopped then
    // has a note authorised that it never heard of).
    void setAnswerDelay(std::chrono::milliseconds delay);
    // Called with each note sent for authorisation, on the fake's thread, before it is answered.
    void setBeforeAnswer(std::function<void(const authority::NoteRequest&)> hook);
    // Called with each situation query, on the fake's thread, before it is answered.
    void setBeforeSituation(std::function<void(const authority::SituationRequest&)> hook);
    // Called with the service's name on the fake's thread once a request was handled (what the
    // fake keeps of it is kept) and before its answer goes out: a test can stop the client at
    // exactly that moment.
    void setBeforeReply(std::function<void(const std::string& service)> hook);
    // Without an answer chosen, every n-th note (0: none) is answered asynchronously: 103, then
    // `pending` answers 105 to the receipt query, then its protocol.
    void setAsynchronousEvery(int n, int pending = 0);

  private:
    struct Pending {
        int remaining = 0;
        Answer answer;
        authority::NoteRequest note;
        std::string nProt;
    };
    struct Kept {
        int cStat = 0;
        std::string nProt;
        std::string cUF;
        std::string protNFe;
    };

    void handle(const std::string& service, const httplib::Request& req, httplib::Response& res);
    std::string situation(const authority::SituationRequest& query);
    // The note's protocol for the answer, kept when it authorises or denies (with mutex_ held).
    std::string protocolOf(const authority::NoteRequest& note, const Answer& answer,
                           const std::string& nProt);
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
    std::map<std::string, Kept> kept_;
    std::map<std::string, int> sent_;
    std::chrono::milliseconds answerDelay_{0};
    int asynchronousEvery_ = 0;
    int asynchronousPending_ = 0;
    long long notes_ = 0;
    long long nextReceipt_ = 1;
    long long nextProtocol_ = 1;
    std::function<void(const authority::NoteRequest&)> beforeAnswer_;
    std::function<void(const authority::SituationRequest&)> beforeSituation_;
    std::function<void(const std::string&)> beforeReply_;
    Checker schemaCheck_;
    Checker signatureCheck_;
    std::vector<Received> received_;
};

}  // namespace pdv::test
