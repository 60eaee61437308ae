// The authority's web services against the fake authority over TLS with a client certificate, and
// the strict reading of the authority's replies.
#include "platform/fiscal/webservice.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

#include "platform/fiscal/schema.h"
#include "platform/http/http.h"
#include "platform/json/json.h"
#include "support/caminhos.h"
#include "support/fiscal/fake_authority.h"
#include "support/temp_folder.h"

namespace fiscal = pdv::platform::fiscal;
namespace fs = std::filesystem;
using pdv::test::FakeAuthority;

namespace {

// Used as the key of kServiceNote and of every protocol the fake issues for it. Tests that need a
// different note replace it with another 44-digit key in the same text.
const std::string kServiceKey = "35241212345678000195650010000000421123456786";

// A note as the signer leaves it: declaration, its own namespace, the signature after infNFe.
const std::string kServiceNote =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infNFe versao=\"4.00\" Id=\"NFe" +
    kServiceKey +
    "\"><ide><cUF>35</cUF><mod>65</mod><tpAmb>2</tpAmb></ide><emit><xNome>Loja &amp; Cia</xNome></emit>"
    "</infNFe><Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignedInfo><Reference URI=\"#NFe" +
    kServiceKey +
    "\"><DigestValue>q1w2e3r4t5y6u7i8o9p0a1s2d3c=</DigestValue></Reference></SignedInfo>"
    "<SignatureValue>AAAA</SignatureValue></Signature></NFe>";

// The note without its XML declaration, starting at <NFe. What the fake records as received, what
// the schema hook is given and the note inside nfeProc are all compared with it byte for byte.
const std::string kNoteElement = kServiceNote.substr(kServiceNote.find("<NFe"));

// folder is declared before authority, so it is constructed first and its path exists when the
// fake authority is built; it is also destroyed after the fake.
class WebServiceTest : public ::testing::Test {
  protected:
    // Releases the HTTP handle kept for this thread, so no test begins with a handle left by the
    // one before it.
    void TearDown() override { pdv::platform::http::releaseThreadHandle(); }

    // Points the client at this fixture's fake and trusts only the fake's CA file; a
    // pollIntervalMs of 1 keeps receipt polling short. With withCertificate false, certificatePem
    // and keyPem stay empty, which the refusal test relies on; otherwise the fake issues an
    // identity whose subject carries the CNPJ later checked in clientSubject.
    fiscal::AuthorityConfig config(bool withCertificate = true) {
        fiscal::AuthorityConfig c;
        c.uf = "SP";
        c.cUF = 35;
        c.model = 65;
        c.tpAmb = 2;
        c.baseUrl = authority.baseUrl();
        c.caFile = authority.caFile().string();
        c.timeoutMs = 3000;
        c.pollIntervalMs = 1;
        if (withCertificate) {
            auto id = authority.clientIdentity("LOJA TESTE LTDA:12345678000195");
            c.certificatePem = id.certificatePem;
            c.keyPem = id.keyPem;
        }
        return c;
    }

    // Makes a fresh client for each call, so no state carries from one case to the next. The no-op
    // sleep lets the receipt queries between polls run without waiting.
    fiscal::AuthorizationResult authorize(fiscal::AuthorityConfig c) {
        fiscal::AuthorityClient client(std::move(c));
        client.setSleep([](long) {});
        return client.authorize(kServiceNote);
    }

    pdv::test::TempFolder folder;
    FakeAuthority authority{folder.path()};
};

// One row of the authorisation table: cStat as the authority sent it, handled as statusAsHandled
// maps it, whether a protocol came back, and whether an nfeProc was built.
struct Outcome {
    const char* name;
    FakeAuthority::Answer answer;
    int cStat;
    int handled;
    bool protocol;
    bool stored;  // an nfeProc built for storing
};

TEST_F(WebServiceTest, EachOutcomeOfTheAuthorisationIsReadAsTheAuthorityMeantIt) {
    const std::vector<Outcome> outcomes = {
        {"authorised", FakeAuthority::Answer::status(100), 100, 100, true, true},
        {"authorised late counts as authorised", FakeAuthority::Answer::status(150), 150, 100, true, true},
        {"denied", FakeAuthority::Answer::status(110), 110, 110, true, true},
        {"denial 301 counts as denied", FakeAuthority::Answer::status(301), 301, 110, true, true},
        {"denial 303 counts as denied", FakeAuthority::Answer::status(303), 303, 110, true, true},
        {"paralysed for a while", FakeAuthority::Answer::batch(108), 108, 108, false, false},
        {"paralysed", FakeAuthority::Answer::batch(109), 109, 109, false, false},
        {"rejected", FakeAuthority::Answer::status(225, "Rejeicao: Falha no Schema XML da NFe"), 225, 225,
         true, false},
        {"received, then authorised on the second query", FakeAuthority::Answer::asynchronous(100, 1), 100,
         100, true, true},
    };
    // With no answer queued, the fake authorises, so this first call shows the default behaviour.
    EXPECT_EQ(authorize(config()).xMotivo(), "Autorizado o uso da NF-e");  // nothing chosen: authorised
    for (const Outcome& o : outcomes) {
        SCOPED_TRACE(o.name);
        // answerNext applies only to the next exchange, so each row queues its own answer before
        // authorising.
        authority.answerNext(o.answer);
        fiscal::AuthorizationResult r = authorize(config());
        EXPECT_EQ(r.cStat(), o.cStat);
        EXPECT_EQ(r.handledStatus(), o.handled);
        // ASSERT ends the test at the first row whose protocol presence is wrong, because the
        // protocol is read below only when one is present.
        ASSERT_EQ(r.protocol.has_value(), o.protocol);
        EXPECT_EQ(!r.nfeProc.empty(), o.stored);
        if (r.protocol) {
            EXPECT_EQ(r.protocol->chNFe, kServiceKey);
            // A protocol with no number, as in the rejection row, goes with nothing stored. In
            // every stored row, the protocol has its number.
            EXPECT_EQ(r.protocol->nProt.empty(), !o.stored);
        }
    }
    // The lambda queues the rejection and authorises in one expression, so the reason can be
    // checked outside the table: xMotivo passes the authority's text through unchanged.
    fiscal::AuthorizationResult rejected = [&] {
        authority.answerNext(FakeAuthority::Answer::status(225, "Rejeicao: Falha no Schema XML da NFe"));
        return authorize(config());
    }();
    EXPECT_EQ(rejected.xMotivo(), "Rejeicao: Falha no Schema XML da NFe");
}

// Authorised means a protocol of this note: the code alone, a protocol without its number, or one
// of another key, environment or digest is a failure that says why, never an authorisation.
TEST_F(WebServiceTest, OnlyTheNotesOwnProtocolAuthorisesIt) {
    using Forgery = FakeAuthority::Forgery;
    // message is a fragment of the error text that the row must fail with.
    struct Case {
        const char* name;
        FakeAuthority::Answer answer;
        const char* message;
    };
    // The batch rows say 100 or 110 with no protNFe at all. The forged rows carry a protocol that
    // lacks its number or names another key, environment or digest.
    const std::vector<Case> cases = {
        {"a batch that says 100 without a protocol", FakeAuthority::Answer::batch(100), "sem o protocolo"},
        {"a batch that says 110 without a protocol", FakeAuthority::Answer::batch(110), "sem o protocolo"},
        {"100 without a protocol number", FakeAuthority::Answer::forged(100, Forgery::NoNumber),
         "sem o número do protocolo"},
        {"150 without a protocol number", FakeAuthority::Answer::forged(150, Forgery::NoNumber),
         "sem o número do protocolo"},
        {"the protocol of another key", FakeAuthority::Answer::forged(100, Forgery::OtherKey), "outra nota"},
        {"a denial of another key", FakeAuthority::Answer::forged(110, Forgery::OtherKey), "outra nota"},
        {"the protocol of the other environment",
         FakeAuthority::Answer::forged(100, Forgery::OtherEnvironment), "ambiente"},
        {"the protocol of another digest", FakeAuthority::Answer::forged(100, Forgery::OtherDigest),
         "digest"},
    };
    // Returning any result fails the row; only a WebServiceError whose message contains the row's
    // fragment passes.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        authority.answerNext(c.answer);
        try {
            const fiscal::AuthorizationResult r = authorize(config());
            // Reports what a wrongly accepted answer was read as, and whether it would have been
            // stored.
            ADD_FAILURE() << "read as " << r.cStat() << ", stored: " << !r.nfeProc.empty();
        } catch (const fiscal::WebServiceError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
    // An unsigned note has no digest a protocol could match.
    std::string unsigned_ = kServiceNote.substr(0, kServiceNote.find("<Signature")) + "</NFe>";
    // Called on a client directly, since the fixture's authorize always sends kServiceNote.
    fiscal::AuthorityClient client(config());
    EXPECT_THROW(client.authorize(unsigned_), fiscal::WebServiceError);
}

// The situation of a note by its key: a note the authority holds comes back with its own protocol
// and is stored as nfeProc; one it never got is 217; a situation that does not carry this note's
// protocol is a failure. The request and the fake's answers pass the official schemas.
TEST_F(WebServiceTest, TheSituationQueryFindsTheNoteByItsKey) {
    // The query runs first, before anything is authorised, so the fake holds no note and answers
    // 217. This request is also got[0] below.
    fiscal::AuthorityClient client(config());
    client.setSleep([](long) {});
    fiscal::NoteSituation none = client.queryNote(kServiceNote);
    EXPECT_EQ(none.cStat, 217);
    EXPECT_FALSE(none.protocol);
    EXPECT_TRUE(none.nfeProc.empty());

    // Authorising makes the fake hold the note, so the next query finds it carrying the same
    // protocol number.
    const fiscal::AuthorizationResult authorised = client.authorize(kServiceNote);
    ASSERT_EQ(authorised.handledStatus(), 100);
    const fiscal::NoteSituation held = client.queryNote(kServiceNote);
    EXPECT_EQ(held.cStat, 100);
    ASSERT_TRUE(held.protocol);
    EXPECT_EQ(held.protocol->nProt, authorised.protocol->nProt);
    // The first <NFe in nfeProc is the note as sent, byte for byte.
    EXPECT_EQ(held.nfeProc.find(kNoteElement), held.nfeProc.find("<NFe"));
    // Sent again, the note the authority holds is a duplicate, never a second authorisation.
    EXPECT_EQ(client.authorize(kServiceNote).cStat(), 204);
    // Both authorize calls reached the fake with this key: the first was authorised and the second
    // was answered as a duplicate.
    EXPECT_EQ(authority.sentKeys().at(kServiceKey), 2);

    // received() lists the requests in order, so got[0] is the first query, sent before any
    // authorisation.
    const std::vector<FakeAuthority::Received> got = authority.received();
    // Cuts the consSitNFe message out of the SOAP body. 13 is the length of "</consSitNFe>", so
    // the end tag is kept for the comparison and the schema check.
    const std::string query = got[0].body.substr(got[0].body.find("<consSitNFe"));
    const std::string message = query.substr(0, query.find("</consSitNFe>") + 13);
    EXPECT_EQ(message, fiscal::protocolQueryMessage(2, kServiceKey));
    const fs::path schemas = ::pdv::test::caminho::schemas;
    EXPECT_TRUE(fiscal::validate(message, schemas / "consSitNFe_v4.00.xsd").ok);
    // Builds the fake's answer for an unknown note and for a held one; the latter carries the
    // protNFe cut from held.nfeProc up to the closing nfeProc tag. Both are validated against the
    // answer schema, and a failure prints the first schema message, or the whole answer when there
    // is none.
    pdv::test::authority::SituationRequest request{kServiceKey, "2"};
    for (const std::string& answer :
         {pdv::test::authority::situationAnswer(request, "35", 217, {}, {}),
          pdv::test::authority::situationAnswer(
              request, "35", 100, {},
              held.nfeProc.substr(held.nfeProc.find("<protNFe"),
                                  held.nfeProc.find("</nfeProc>") - held.nfeProc.find("<protNFe")))}) {
        const fiscal::ValidationResult v = fiscal::validate(answer, schemas / "retConsSitNFe_v4.00.xsd");
        EXPECT_TRUE(v.ok) << (v.messages.empty() ? answer : v.messages.front());
    }

    using Forgery = FakeAuthority::Forgery;
    // Each forged situation answer for the held note must raise, whether its protocol lacks a
    // number or names another digest, key or environment.
    for (const auto& forged : {FakeAuthority::Answer::situationOf(100, Forgery::NoNumber),
                               FakeAuthority::Answer::situationOf(100, Forgery::OtherDigest),
                               FakeAuthority::Answer::situationOf(100, Forgery::OtherKey),
                               FakeAuthority::Answer::situationOf(100, Forgery::OtherEnvironment)}) {
        authority.answerNext(forged);
        EXPECT_THROW(client.queryNote(kServiceNote), fiscal::WebServiceError);
    }
    // Authorised, said of a note the authority does not hold: no protocol, no authorisation.
    std::string other = kServiceNote;
    // Makes the same note under another key, one the fake never received.
    other.replace(other.find(kServiceKey), kServiceKey.size(),
                  "35241212345678000195650010000000431123456782");
    // The fake answers 100 for a note it holds no protocol for, so the client has nothing of this
    // note's to accept.
    authority.answerNext(FakeAuthority::Answer::situationOf(100));
    EXPECT_THROW(client.queryNote(other), fiscal::WebServiceError);
}

TEST_F(WebServiceTest, TheRequestCarriesTheSignedNoteAsItIsInASoap12Envelope) {
    // Uses the default answer, so exactly one request reaches the fake.
    fiscal::AuthorizationResult r = authorize(config());
    ASSERT_EQ(r.cStat(), 100);
    auto got = authority.received();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].service, "NFeAutorizacao4");
    EXPECT_EQ(got[0].contentType.rfind("application/soap+xml; charset=utf-8", 0), 0u) << got[0].contentType;
    // The fake's copy of the note must equal the signed element exactly, without its declaration.
    EXPECT_EQ(got[0].nfe, kNoteElement);
    EXPECT_NE(got[0].body.find("<soap12:Envelope"), std::string::npos);
    // idLote 1 and indSinc 1 must come right before the note, inside enviNFe in the layout
    // namespace, inside nfeDadosMsg.
    EXPECT_NE(
        got[0].body.find("<nfeDadosMsg xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/NFeAutorizacao4\">"
                         "<enviNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\">"
                         "<idLote>1</idLote><indSinc>1</indSinc><NFe "),
        std::string::npos)
        << got[0].body;
    // The TLS client certificate the fake saw is the one config() had it issue.
    EXPECT_NE(got[0].clientSubject.find("12345678000195"), std::string::npos) << got[0].clientSubject;
}

TEST_F(WebServiceTest, TheReceiptIsQueriedUntilTheBatchIsProcessedWithinTheLimit) {
    // Queues two answers of 105 before the result, so the client must query the receipt twice more
    // before it gets the note's status.
    authority.answerNext(FakeAuthority::Answer::asynchronous(100, 2));
    fiscal::AuthorizationResult r = authorize(config());
    // The batch's own status is kept apart from the note's, and the receipt number has 15
    // characters.
    EXPECT_EQ(r.batchStatus, 104);
    EXPECT_EQ(r.nRec.size(), 15u);
    auto got = authority.received();
    ASSERT_EQ(got.size(), 4u);  // the batch, two answers 105, the result
    // Every request after the first goes to NFeRetAutorizacao4 and names the same receipt.
    for (std::size_t i = 1; i < got.size(); ++i) {
        EXPECT_EQ(got[i].service, "NFeRetAutorizacao4");
        EXPECT_NE(got[i].body.find("<nRec>" + r.nRec + "</nRec>"), std::string::npos);
    }

    authority.answerNext(FakeAuthority::Answer::asynchronous(100, 5));
    auto c = config();
    // Five pending answers against a limit of two, so the client must stop with an error rather
    // than return a result.
    c.pollLimit = 2;
    // try and catch instead of EXPECT_THROW, so the message can be checked as well.
    try {
        authorize(c);
        FAIL() << "a batch still in processing is no answer";
    } catch (const fiscal::WebServiceError& e) {
        EXPECT_NE(std::string(e.what()).find("continua em processamento"), std::string::npos) << e.what();
    }
}

TEST_F(WebServiceTest, TheStatusServiceAnswers) {
    fiscal::AuthorityClient client(config());
    fiscal::StatusResult s = client.status();
    // With nothing queued, the status service answers 107.
    EXPECT_EQ(s.cStat, 107);
    authority.answerNext(FakeAuthority::Answer::status(108));
    EXPECT_EQ(client.status().cStat, 108);
    auto got = authority.received();
    ASSERT_EQ(got.size(), 2u);
    // The first request carries tpAmb and cUF from config() inside consStatServ.
    EXPECT_NE(got[0].body.find("<consStatServ xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\">"
                               "<tpAmb>2</tpAmb><cUF>35</cUF><xServ>STATUS</xServ></consStatServ>"),
              std::string::npos);
}

TEST_F(WebServiceTest, AConnectionWithoutATrustedClientCertificateIsRefused) {
    // Carries an identity from a CA the fake does not trust, while config(false) carries no
    // identity at all; both must fail.
    auto untrusted = config(false);
    auto other = FakeAuthority::untrustedIdentity("OUTRA LTDA:99999999000191");
    untrusted.certificatePem = other.certificatePem;
    untrusted.keyPem = other.keyPem;
    for (const auto& c : {config(false), untrusted}) {
        try {
            authorize(c);
            ADD_FAILURE() << "accepted";
        } catch (const fiscal::WebServiceError& e) {
            EXPECT_NE(std::string(e.what()).find("SEFAZ"), std::string::npos) << e.what();
        }
    }
    // Neither attempt delivered a request, so the fake refused them before reading any.
    EXPECT_TRUE(authority.received().empty());
}

// The authority is verified: one whose certificate does not chain to a CA the terminal trusts
// (none named, or another authority's) gets no note; an address that is neither https nor plain
// http to this machine is refused before any connection.
TEST_F(WebServiceTest, AnAuthorityTheTerminalDoesNotTrustGetsNothing) {
    pdv::test::TempFolder otherFolder;
    // A second fake with its own CA, whose CA file is the wrong one for the fixture's authority.
    FakeAuthority other{otherFolder.path()};
    // The empty string leaves caFile naming no CA at all.
    for (const std::string& ca : {std::string(), other.caFile().string()}) {
        SCOPED_TRACE(ca);
        auto c = config();
        c.timeoutMs = 60000;  // a loaded machine's handshake: the verdict, not a time-out
        c.caFile = ca;
        try {
            authorize(c);
            ADD_FAILURE() << "accepted";
        } catch (const fiscal::WebServiceError& e) {
            EXPECT_NE(std::string(e.what()).find("Falha na conexão segura com a SEFAZ"), std::string::npos)
                << e.what();
        }
    }
    // A plain-http host that is not this machine, an ftp address and one with no scheme. The send
    // hook records a failure if anything is sent, so the throw must come before any request.
    for (const char* base : {"http://sefaz.example/ws/", "ftp://127.0.0.1/ws/", "127.0.0.1/ws/"}) {
        auto c = config();
        c.baseUrl = base;
        c.send = [](const pdv::platform::http::Request&) -> pdv::platform::http::Response {
            ADD_FAILURE() << "sent";
            return {};
        };
        EXPECT_THROW(authorize(c), fiscal::WebServiceError) << base;
    }
    EXPECT_TRUE(authority.received().empty());
    EXPECT_TRUE(other.received().empty());
    // The same config with the right CA succeeds, so the failures above come from trust and not
    // from the fake.
    auto trusted = config();
    trusted.timeoutMs = 60000;
    EXPECT_EQ(authorize(trusted).cStat(), 100);  // trusted: authorised
}

TEST_F(WebServiceTest, ATimeOutADroppedConnectionOrAStrangeReplyIsAnErrorNeverASuccess) {
    struct Fault {
        FakeAuthority::Answer answer;
        const char* message;
    };
    // Each row pairs a fault the fake can stage with the fragment the client's error must contain.
    const std::vector<Fault> faults = {
        {FakeAuthority::Answer::timeout(), "Tempo esgotado"},
        {FakeAuthority::Answer::drop(), "interrompida"},
        {FakeAuthority::Answer::malformed(), "fora do padrão"},
    };
    for (const Fault& f : faults) {
        SCOPED_TRACE(f.message);
        authority.answerNext(f.answer);
        auto c = config();
        // A one-second limit keeps the time-out row short.
        c.timeoutMs = 1000;
        try {
            authorize(c);
            ADD_FAILURE() << "no error";
        } catch (const fiscal::WebServiceError& e) {
            EXPECT_NE(std::string(e.what()).find(f.message), std::string::npos) << e.what();
        }
    }
}

TEST_F(WebServiceTest, TheFakeAnswersARequestOutsideTheLayoutWithAFaultTheClientReports) {
    struct Tamper {
        const char* from;
        const char* to;
        const char* reason;
    };
    // Each row changes one thing the fake checks, and reason is the text it names in its fault.
    const std::vector<Tamper> tampers = {
        {"<indSinc>1</indSinc>", "<indSinc>0</indSinc>", "indSinc must be 1"},
        {"http://www.w3.org/2003/05/soap-envelope", "http://schemas.xmlsoap.org/soap/envelope/", "SOAP 1.2"},
        {"wsdl/NFeAutorizacao4", "wsdl/NFeAutorizacao", "nfeDadosMsg"},
        {"versao=\"4.00\"><idLote>", "versao=\"3.10\"><idLote>", "versao must be 4.00"},
        {"application/soap+xml", "text/xml", "Content-Type"},
    };
    for (const Tamper& t : tampers) {
        SCOPED_TRACE(t.reason);
        auto c = config();
        // Wraps the real request: the first occurrence of t.from is replaced in the body and in
        // the first header's value, the header the Content-Type row changes, and the request is
        // then sent with perform. t is captured by reference, which stays valid because authorize
        // returns within the same iteration.
        c.send = [&t](const pdv::platform::http::Request& sent) {
            pdv::platform::http::Request r = sent;
            for (std::string* s : {&r.body, &r.headers.at(0).second}) {
                if (auto at = s->find(t.from); at != std::string::npos)
                    s->replace(at, std::strlen(t.from), t.to);
            }
            return pdv::platform::http::perform(r);
        };
        try {
            authorize(c);
            ADD_FAILURE() << "accepted";
        } catch (const fiscal::WebServiceError& e) {
            // The fake's fault must reach the message with both the HTTP status and the reason it
            // gave.
            EXPECT_NE(std::string(e.what()).find("HTTP 500"), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(t.reason), std::string::npos) << e.what();
        }
    }
}

TEST_F(WebServiceTest, TheFakeRejectsWhatItsSchemaOrSignatureCheckRefuses) {
    std::string checked;
    // The hook is given the note as the fake received it, and the text it returns becomes the
    // reason for the refusal.
    authority.setSchemaCheck([&](const std::string& xml) {
        checked = xml;
        return std::string("Element 'xNome': too short");
    });
    fiscal::AuthorizationResult r = authorize(config());
    EXPECT_EQ(checked, kNoteElement);
    EXPECT_EQ(r.cStat(), 225);
    EXPECT_FALSE(r.protocol);
    EXPECT_NE(r.xMotivo().find("Element 'xNome': too short"), std::string::npos) << r.xMotivo();

    // Clearing the schema check leaves only the signature check to refuse, and that refusal is
    // answered 297 with nothing stored.
    authority.setSchemaCheck([](const std::string&) { return std::string(); });
    authority.setSignatureCheck([](const std::string&) { return std::string("digest mismatch"); });
    r = authorize(config());
    EXPECT_EQ(r.cStat(), 297);
    EXPECT_TRUE(r.nfeProc.empty());
}

TEST_F(WebServiceTest, TheAuthorisedNoteIsStoredAsNfeProcWithTheNoteAsSignedAndItsProtocol) {
    // The nfeProc opens with the layout namespace and version, and the note and protNFe follow it
    // with nothing between them.
    fiscal::AuthorizationResult r = authorize(config());
    ASSERT_FALSE(r.nfeProc.empty());
    // The note goes in byte for byte, so its signature still holds.
    EXPECT_NE(r.nfeProc.find("<nfeProc xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\">" +
                             kNoteElement + "<protNFe"),
              std::string::npos)
        << r.nfeProc;

    // XML_PARSE_NONET stops the parser from fetching anything over the network. Each element child
    // is recorded as namespace and name, so the root must hold exactly NFe then protNFe, both in
    // the layout namespace.
    xmlDoc* doc = xmlReadMemory(r.nfeProc.data(), static_cast<int>(r.nfeProc.size()), "p.xml", nullptr,
                                XML_PARSE_NONET);
    ASSERT_NE(doc, nullptr);
    xmlNode* root = xmlDocGetRootElement(doc);
    std::vector<std::string> children;
    for (xmlNode* c = root->children; c; c = c->next) {
        if (c->type == XML_ELEMENT_NODE)
            children.push_back(std::string(reinterpret_cast<const char*>(c->ns->href)) + " " +
                               reinterpret_cast<const char*>(c->name));
    }
    xmlFreeDoc(doc);
    EXPECT_EQ(children, (std::vector<std::string>{"http://www.portalfiscal.inf.br/nfe NFe",
                                                  "http://www.portalfiscal.inf.br/nfe protNFe"}));
    // The protocol's digVal is the DigestValue of the note's signature.
    EXPECT_NE(r.nfeProc.find("<digVal>q1w2e3r4t5y6u7i8o9p0a1s2d3c=</digVal>"), std::string::npos);

    fiscal::Protocol someoneElses = *r.protocol;
    someoneElses.chNFe = "35241212345678000195650010000000431123456782";
    // buildNfeProc refuses a protocol whose chNFe is not the note's key.
    EXPECT_THROW(fiscal::buildNfeProc(kServiceNote, someoneElses), fiscal::WebServiceError);
}

// Wraps a reply in a SOAP 1.2 envelope and the NFeAutorizacao4 result element.
std::string soap(const std::string& inner) {
    return "<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\"><s:Body>"
           "<nfeResultMsg xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/NFeAutorizacao4\">" +
           inner + "</nfeResultMsg></s:Body></s:Envelope>";
}

// An authorisation reply in the layout namespace, with tpAmb 2, around the given fields.
std::string ret(const std::string& inner) {
    return "<retEnviNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><tpAmb>2</tpAmb>"
           "<verAplic>X</verAplic>" +
           inner + "</retEnviNFe>";
}

// A protocol of kServiceNote with cStat 100, whose digVal matches the note's DigestValue.
const std::string kProt =
    "<protNFe versao=\"4.00\"><infProt><tpAmb>2</tpAmb><verAplic>X</verAplic><chNFe>" + kServiceKey +
    "</chNFe><dhRecbto>2024-12-01T10:00:00-03:00</dhRecbto><nProt>135240000000001</nProt>"
    "<digVal>q1w2e3r4t5y6u7i8o9p0a1s2d3c=</digVal><cStat>100</cStat><xMotivo>Autorizado</xMotivo></infProt>"
    "</protNFe>";

TEST(AuthorityReply, AReplyThatIsNotTheExpectedAnswerIsAnError) {
    // The batch code 104 and the fields after it. With kProt appended, the reply reads as 100, the
    // note's code rather than the batch's.
    const std::string head =
        "<cStat>104</cStat><xMotivo>Lote processado</xMotivo><cUF>35</cUF>"
        "<dhRecbto>2024-12-01T10:00:00-03:00</dhRecbto>";
    ASSERT_EQ(fiscal::readAuthorizationReply(soap(ret(head + kProt))).cStat(), 100);  // the well-formed one

    struct Case {
        const char* name;
        std::string reply;
    };
    std::string shortKey = kProt;
    // Drops the key's first digit, leaving 43.
    shortKey.replace(shortKey.find(kServiceKey), kServiceKey.size(), kServiceKey.substr(1));
    std::string noStatus = head;
    // Removes the leading cStat element, leaving xMotivo first.
    noStatus.erase(0, std::string("<cStat>104</cStat>").size());
    // "cut short" keeps 300 characters. "a document type" drops the first 21 characters, the XML
    // declaration, because a declaration may only come first, and puts a DOCTYPE with an entity in
    // front.
    const std::vector<Case> cases = {
        {"empty", ""},
        {"not XML", "Service Unavailable"},
        {"HTML", "<html><body>ok</body></html>"},
        {"SOAP 1.1", "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>" +
                         ret(head + kProt) + "</s:Body></s:Envelope>"},
        {"another answer",
         soap("<retConsStatServ xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\">"
              "<cStat>107</cStat><xMotivo>ok</xMotivo></retConsStatServ>")},
        {"outside the layout's namespace",
         soap("<retEnviNFe versao=\"4.00\">" + head + kProt + "</retEnviNFe>")},
        {"no cStat", soap(ret(noStatus + kProt))},
        {"a cStat that is no code", soap(ret("<cStat>1O4</cStat><xMotivo>x</xMotivo>" + kProt))},
        {"processed without protocol", soap(ret(head))},
        {"received without receipt", soap(ret("<cStat>103</cStat><xMotivo>Lote recebido</xMotivo>"))},
        {"a key of 43 digits", soap(ret(head + shortKey))},
        {"cut short", soap(ret(head + kProt)).substr(0, 300)},
        {"a document type", "<!DOCTYPE x [<!ENTITY a \"b\">]>" + soap(ret(head + kProt)).substr(21)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(fiscal::readAuthorizationReply(c.reply), fiscal::WebServiceError);
    }

    // A SOAP 1.2 fault; its reason text must appear in the error message.
    const std::string faultReply =
        "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\"><s:Body><s:Fault><s:Code><s:Value>"
        "s:Receiver</s:Value></s:Code><s:Reason><s:Text xml:lang=\"pt\">Servidor ocupado</s:Text></s:Reason>"
        "</s:Fault></s:Body></s:Envelope>";
    try {
        fiscal::readAuthorizationReply(faultReply);
        FAIL() << "a fault is no answer";
    } catch (const fiscal::WebServiceError& e) {
        EXPECT_NE(std::string(e.what()).find("Servidor ocupado"), std::string::npos) << e.what();
    }
}

// A field is its own text, read once, in every reply: a cStat made of pieces around an element
// does not read as 100, and a second cStat is not ignored.
TEST(AuthorityReply, AFieldIsItsOwnTextReadOnce) {
    const std::string head = "<cUF>35</cUF><dhRecbto>2024-12-01T10:00:00-03:00</dhRecbto>";
    // Replaces the 18 characters of "<cStat>100</cStat>" in kProt with the given text.
    const auto protocolWith = [](const std::string& status) {
        std::string p = kProt;
        return p.replace(p.find("<cStat>100</cStat>"), 18, status);
    };
    // These three wrap the same kind of inner fields in the receipt, situation and status replies,
    // each in the layout namespace with tpAmb 2.
    const auto receipt = [](const std::string& inner) {
        return "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\"><s:Body><retConsReciNFe "
               "xmlns=\"http://www.portalfiscal.inf.br/nfe\" "
               "versao=\"4.00\"><tpAmb>2</tpAmb><verAplic>X</verAplic>"
               "<nRec>351000000000001</nRec>" +
               inner + "</retConsReciNFe></s:Body></s:Envelope>";
    };
    const auto situation = [](const std::string& inner) {
        return "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\"><s:Body><retConsSitNFe "
               "xmlns=\"http://www.portalfiscal.inf.br/nfe\" "
               "versao=\"4.00\"><tpAmb>2</tpAmb><verAplic>X</verAplic>" +
               inner + "</retConsSitNFe></s:Body></s:Envelope>";
    };
    const auto status = [](const std::string& inner) {
        return "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\"><s:Body><retConsStatServ "
               "xmlns=\"http://www.portalfiscal.inf.br/nfe\" "
               "versao=\"4.00\"><tpAmb>2</tpAmb><verAplic>X</verAplic>" +
               inner +
               "<dhRecbto>2024-12-01T10:00:00-03:00</dhRecbto></retConsStatServ></s:Body></s:Envelope>";
    };
    const std::string key = "<chNFe>" + kServiceKey + "</chNFe>";
    const std::string batch = "<cStat>104</cStat><xMotivo>Lote processado</xMotivo>" + head;
    // The well-formed ones first.
    ASSERT_EQ(fiscal::readAuthorizationReply(soap(ret(batch + kProt))).cStat(), 100);
    ASSERT_EQ(fiscal::readReceiptReply(receipt(batch + kProt)).cStat(), 100);
    ASSERT_EQ(fiscal::readProtocolQueryReply(
                  situation("<cStat>100</cStat><xMotivo>x</xMotivo>" + head + key + kProt))
                  .protocol->cStat,
              100);
    ASSERT_EQ(fiscal::readStatusReply(status("<cStat>107</cStat><xMotivo>x</xMotivo>")).cStat, 107);

    struct Case {
        const char* name;
        std::function<void()> read;
    };
    // Each case splits a field's text with an element or a comment, or repeats the field.
    const std::vector<Case> cases = {
        {"the note's code in pieces",
         [&] {
             fiscal::readAuthorizationReply(soap(ret(batch + protocolWith("<cStat>1<x>0</x>0</cStat>"))));
         }},
        {"two codes of the note",
         [&] {
             fiscal::readAuthorizationReply(
                 soap(ret(batch + protocolWith("<cStat>225</cStat><cStat>100</cStat>"))));
         }},
        {"the batch's code in pieces",
         [&] {
             fiscal::readAuthorizationReply(
                 soap(ret("<cStat>1<!---->04</cStat><xMotivo>x</xMotivo>" + head + kProt)));
         }},
        {"two protocols", [&] { fiscal::readAuthorizationReply(soap(ret(batch + kProt + kProt))); }},
        {"the receipt's note code in pieces",
         [&] { fiscal::readReceiptReply(receipt(batch + protocolWith("<cStat>1<x>0</x>0</cStat>"))); }},
        {"two situations",
         [&] {
             fiscal::readProtocolQueryReply(
                 situation("<cStat>217</cStat><cStat>100</cStat><xMotivo>x</xMotivo>" + head + key + kProt));
         }},
        {"a key in pieces",
         [&] {
             fiscal::readProtocolQueryReply(situation("<cStat>100</cStat><xMotivo>x</xMotivo>" + head +
                                                      "<chNFe>" + kServiceKey.substr(0, 20) + "<b/>" +
                                                      kServiceKey.substr(20) + "</chNFe>"));
         }},
        {"the status in pieces",
         [&] { fiscal::readStatusReply(status("<cStat>10<i>7</i></cStat><xMotivo>x</xMotivo>")); }},
        {"two status codes",
         [&] {
             fiscal::readStatusReply(status("<cStat>108</cStat><cStat>107</cStat><xMotivo>x</xMotivo>"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(c.read(), fiscal::WebServiceError);
    }
}

TEST(AuthorityStatus, DeniedAndLateCodesAreHandledAsTheLayoutMeansThem) {
    // 150 reads as 100, and 301, 302 and 303 read as 110; every other code listed maps to itself.
    const std::vector<std::pair<int, int>> table = {{100, 100}, {150, 100}, {110, 110},
                                                    {301, 110}, {302, 110}, {303, 110},
                                                    {108, 108}, {225, 225}, {304, 304}};
    for (auto [code, handled] : table)
        EXPECT_EQ(fiscal::statusAsHandled(code), handled) << code;
}

TEST(AuthorityAddresses, EveryStateHasEveryServiceInBothEnvironmentsForBothModels) {
    EXPECT_EQ(fiscal::serviceUrl("SP", 55, 1, fiscal::Service::Authorization),
              "https://nfe.fazenda.sp.gov.br/ws/nfeautorizacao4.asmx");
    // The NF-e and the NFC-e of one state can have different authorisers.
    EXPECT_EQ(fiscal::authoriserOf("MA", 55), "SVAN");
    EXPECT_EQ(fiscal::authoriserOf("MA", 65), "SVRS");
    EXPECT_EQ(fiscal::authoriserOf("SC", 55), "SVRS");
    EXPECT_EQ(fiscal::authoriserOf("PR", 65), "PR");
    EXPECT_EQ(fiscal::ufOfCode(43), "RS");
    int states = 0;
    // Codes 11 to 53 are probed and exactly 27 name a state. Each combination of model,
    // environment and service must give an https address.
    for (int cUF = 11; cUF <= 53; ++cUF) {
        const std::string uf = fiscal::ufOfCode(cUF);
        if (uf.empty()) continue;
        ++states;
        for (int model : {55, 65}) {
            for (int tpAmb : {1, 2}) {
                for (auto s : {fiscal::Service::Authorization, fiscal::Service::AuthorizationResult,
                               fiscal::Service::Status}) {
                    const std::string url = fiscal::serviceUrl(uf, model, tpAmb, s);
                    EXPECT_EQ(url.rfind("https://", 0), 0u)
                        << uf << " " << model << " " << tpAmb << " " << url;
                }
            }
        }
    }
    EXPECT_EQ(states, 27);
    // An unknown state or tpAmb 3 raises WebServiceError.
    EXPECT_THROW(fiscal::serviceUrl("XX", 55, 1, fiscal::Service::Status), fiscal::WebServiceError);
    EXPECT_THROW(fiscal::serviceUrl("SP", 55, 3, fiscal::Service::Status), fiscal::WebServiceError);

    fiscal::AuthorityConfig c;
    c.uf = "RS";
    c.model = 65;
    c.tpAmb = 2;
    // With no baseUrl, the client takes the table's address for its state, model and environment.
    EXPECT_EQ(fiscal::AuthorityClient(c).urlOf(fiscal::Service::Status),
              "https://nfce-homologacao.sefazrs.rs.gov.br/ws/NfeStatusServico/NfeStatusServico4.asmx");
    // With a baseUrl, the service name is appended after a slash, so the base needs no trailing
    // slash and no table entry.
    c.baseUrl = "https://127.0.0.1:9/ws";
    EXPECT_EQ(fiscal::AuthorityClient(c).urlOf(fiscal::Service::Status),
              "https://127.0.0.1:9/ws/NFeStatusServico4");
}

// An NF-e in SVC contingency (tpEmis 6 or 7) goes to its state's own contingency authoriser by
// the published table, whichever of the two forms it names; every other form, and every NFC-e, to
// its state's authoriser.
TEST(AuthorityAddresses, SvcContingencyGoesToTheStatesOwnContingencyAuthoriser) {
    const std::vector<std::pair<std::string, std::string>> states = {
        {"SP", "SVC-AN"}, {"MG", "SVC-AN"}, {"RS", "SVC-AN"}, {"SC", "SVC-AN"},
        {"RJ", "SVC-AN"}, {"CE", "SVC-AN"}, {"PA", "SVC-AN"}, {"DF", "SVC-AN"},
        {"AM", "SVC-RS"}, {"BA", "SVC-RS"}, {"GO", "SVC-RS"}, {"MA", "SVC-RS"},
        {"MS", "SVC-RS"}, {"MT", "SVC-RS"}, {"PE", "SVC-RS"}, {"PR", "SVC-RS"}};
    // Both SVC forms, 6 and 7, go to the same contingency authoriser. Model 65 and every other
    // form get an empty name.
    for (const auto& [uf, who] : states) {
        for (int tpEmis : {6, 7}) {
            EXPECT_EQ(fiscal::contingencyAuthoriser(uf, tpEmis, 55), who) << uf << " " << tpEmis;
            EXPECT_EQ(fiscal::contingencyAuthoriser(uf, tpEmis, 65), "") << uf << " " << tpEmis;
        }
        for (int tpEmis : {1, 5, 9})
            EXPECT_EQ(fiscal::contingencyAuthoriser(uf, tpEmis, 55), "") << uf;
    }
    // Every state, not only those listed above, must have one of the two.
    for (int cUF = 11; cUF <= 53; ++cUF) {
        const std::string uf = fiscal::ufOfCode(cUF);
        if (uf.empty()) continue;
        const std::string who = fiscal::contingencyAuthoriser(uf, 6, 55);
        EXPECT_TRUE(who == "SVC-AN" || who == "SVC-RS") << uf << " has no contingency authoriser";
    }
    EXPECT_EQ(fiscal::contingencyAuthoriser("XX", 6, 55), "");

    fiscal::AuthorityConfig c;
    c.uf = "SP";
    c.model = 55;
    c.tpAmb = 1;
    const std::string own = fiscal::AuthorityClient(c).urlOf(fiscal::Service::Authorization);
    // Naming the contingency authoriser in the config changes the address urlOf gives for the same
    // state, model and environment.
    c.authoriser = fiscal::contingencyAuthoriser("SP", 7, 55);
    EXPECT_EQ(fiscal::AuthorityClient(c).urlOf(fiscal::Service::Authorization),
              "https://www.sefazvirtual.fazenda.gov.br/NFeAutorizacao4/NFeAutorizacao4.asmx");
    EXPECT_NE(fiscal::AuthorityClient(c).urlOf(fiscal::Service::Authorization), own);
    // The fifth argument chooses the authoriser instead of the state's own.
    EXPECT_EQ(fiscal::serviceUrl("BA", 55, 2, fiscal::Service::Status, "SVC-RS"),
              "https://nfe-homologacao.svrs.rs.gov.br/ws/NfeStatusServico/NfeStatusServico4.asmx");
}

// What the published lists say where they differed from the table: BA and CE authorise the NFC-e
// at SVRS, and SVC-AN answers at sefazvirtual.fazenda.gov.br in both environments.
TEST(AuthorityAddresses, TheTableFollowsThePublishedLists) {
    EXPECT_EQ(fiscal::authoriserOf("BA", 65), "SVRS");
    EXPECT_EQ(fiscal::authoriserOf("CE", 65), "SVRS");
    EXPECT_EQ(fiscal::authoriserOf("BA", 55), "BA");
    EXPECT_EQ(fiscal::serviceUrl("CE", 65, 1, fiscal::Service::Authorization),
              "https://nfce.svrs.rs.gov.br/ws/NfeAutorizacao/NFeAutorizacao4.asmx");
    for (int tpAmb : {1, 2}) {
        for (auto s : {fiscal::Service::Authorization, fiscal::Service::AuthorizationResult,
                       fiscal::Service::Status}) {
            const std::string url = fiscal::serviceUrl("SP", 55, tpAmb, s, "SVC-AN");
            EXPECT_NE(url.find("sefazvirtual.fazenda.gov.br/"), std::string::npos) << url;
            // SVC-AN and SVAN must give the same address for every service and environment.
            EXPECT_EQ(url, fiscal::serviceUrl("MA", 55, tpAmb, s)) << "SVC-AN and SVAN are one service";
        }
    }
}

// Every authoriser and environment of the built-in table names the protocol query
// (NFeConsultaProtocolo4) besides the services called today, each over HTTPS, and every state has
// its contingency authoriser.
TEST(AuthorityAddresses, EveryAuthoriserHasTheProtocolQueryInBothEnvironments) {
    // Reads the built-in table from the fiscal data folder.
    std::ifstream in(std::string(::pdv::test::caminho::dadosFiscais) + "/webservices.json");
    ASSERT_TRUE(in) << "data/fiscal/webservices.json";
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const pdv::platform::json::Object table = pdv::platform::json::parseObject(text);
    int authorisers = 0;
    // addresses maps each authoriser to environment "1" or "2", and then each service name to its
    // address. The ASSERTs end the test at the first missing entry.
    for (const auto& [who, byEnvironment] : table["addresses"].asObject()) {
        ++authorisers;
        for (const char* env : {"1", "2"}) {
            const pdv::platform::json::Value* services = byEnvironment.asObject().find(env);
            ASSERT_TRUE(services) << who << " " << env;
            for (const char* service :
                 {"NFeAutorizacao4", "NFeRetAutorizacao4", "NFeStatusServico4", "NFeConsultaProtocolo4"}) {
                const pdv::platform::json::Value* url = services->asObject().find(service);
                ASSERT_TRUE(url) << who << " " << env << " " << service;
                EXPECT_EQ(url->asString().rfind("https://", 0), 0u) << who << " " << env << " " << service;
            }
        }
    }
    EXPECT_GE(authorisers, 20);
    // There must be one contingency entry for each of the 27 states.
    EXPECT_EQ(table["contingency"].asObject().size(), 27u);
}

}  // namespace
