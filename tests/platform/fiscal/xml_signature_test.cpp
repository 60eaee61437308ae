/*
 * Tests the signing path for fiscal notes: signNote wraps infNFe in an enveloped XML signature,
 * verifyNote checks it (optionally against a trusted CA), and withNfceSupplement or NoteDocument
 * adds the NFC-e group without breaking it. One certificate set is generated and loaded once per
 * suite, and every test shares it. The signed text is checked with small string helpers, against
 * the signature schema, with the xmlsec1 command line when installed, under concurrent threads,
 * after the certificate file is replaced, and with the xmlsec library taken away.
 */
#include "platform/fiscal/xml_signature.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlschemas.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>
#include <vector>

#include "platform/fiscal/note_document.h"
#include "platform/fiscal/qrcode_nfce.h"
#include "platform/fiscal/xmlsec_library.h"
#include "support/caminhos.h"
#include "support/fiscal_cert.h"
#include "support/missing_library.h"
#include "support/temp_folder.h"

namespace fiscal = pdv::platform::fiscal;
using fiscal::Certificate;

namespace {

// Appended to "NFe" to form the infNFe Id, so the Reference URI of a correct signature is "#NFe"
// followed by this key.
const std::string kKey = "35261212345678000195650010000000011000000019";
// The escaped ampersand in xNome and the absence of a declaration or whitespace let the tests
// demand that signing leaves these bytes exactly as written.
const std::string kNote =
    "<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infNFe versao=\"4.00\" Id=\"NFe" + kKey +
    "\"><ide><cUF>35</cUF><natOp>VENDA</natOp></ide><emit><xNome>A &amp; B</xNome></emit>"
    "<total><ICMSTot><vNF>10.00</vNF></ICMSTot></total></infNFe></NFe>";

// Finds the first `open`, then the first `close` after it, and returns the text between them. When
// either is absent it returns an empty string, so a missing element fails a comparison instead of
// throwing. Example: between("<a>x</a>", "<a>", "</a>") gives "x".
std::string between(const std::string& text, const std::string& open, const std::string& close) {
    auto start = text.find(open);
    if (start == std::string::npos) return {};
    start += open.size();
    auto end = text.find(close, start);
    return end == std::string::npos ? std::string() : text.substr(start, end - start);
}

// The search resumes one character after each hit, so overlapping matches count: count("aaa",
// "aa") is 2.
size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// Only the first occurrence is replaced. When `from` is absent, a nonfatal failure naming it is
// recorded and the text comes back unchanged, so a mistyped tamper cannot pass silently as a
// tampered note.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// The static pointers are built in SetUpTestSuite because certificate generation is costly. They
// are deleted in reverse order, so the loaded certificate goes before the files and folder it came
// from.
class SignatureTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        folder_ = new pdv::test::TempFolder("pdv-sign");
        certs_ = new pdv::test::FiscalCertificates(pdv::test::makeFiscalCertificates(folder_->path()));
        cert_ = new Certificate(Certificate::loadPkcs12(certs_->pfx, certs_->password));
    }
    static void TearDownTestSuite() {
        delete cert_;
        delete certs_;
        delete folder_;
    }
    static inline pdv::test::TempFolder* folder_ = nullptr;
    static inline pdv::test::FiscalCertificates* certs_ = nullptr;
    static inline Certificate* cert_ = nullptr;
};

TEST_F(SignatureTest, SignsInfNFeInTheLayoutsFormAndVerifies) {
    std::string signed_ = fiscal::signNote(kNote, *cert_);

    // infNFe untouched, Signature the last child of NFe, nothing added between the tags.
    EXPECT_EQ(signed_.rfind(kNote.substr(0, kNote.size() - 6), 0), 0u) << signed_;
    // 18 is the length of "</Signature></NFe>" (12 + 6), so Signature must be the last child of
    // NFe.
    EXPECT_EQ(signed_.substr(signed_.size() - 18), "</Signature></NFe>");
    EXPECT_EQ(signed_.find_first_of("\r\n"), std::string::npos) << "line breaks: the authority rejects them";
    EXPECT_NE(signed_.find("</infNFe><Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignedInfo>"),
              std::string::npos);
    EXPECT_NE(
        signed_.find("<CanonicalizationMethod Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/>"
                     "<SignatureMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#rsa-sha1\"/>"
                     "<Reference URI=\"#NFe" +
                     kKey +
                     "\"><Transforms>"
                     "<Transform Algorithm=\"http://www.w3.org/2000/09/xmldsig#enveloped-signature\"/>"
                     "<Transform Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/></Transforms>"
                     "<DigestMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#sha1\"/><DigestValue>"),
        std::string::npos)
        << signed_;
    // Exactly one certificate is embedded, the signer's own, with no chain.
    EXPECT_EQ(count(signed_, "<X509Certificate>"), 1u);
    EXPECT_EQ(between(signed_, "<X509Certificate>", "</X509Certificate>"), cert_->certificateBase64());
    EXPECT_EQ(between(signed_, "<KeyInfo>", "</KeyInfo>"),
              "<X509Data><X509Certificate>" + cert_->certificateBase64() + "</X509Certificate></X509Data>");
    // A SHA-1 digest is 20 bytes, and base64 of 20 bytes is ceil(20/3)*4 = 28 characters.
    EXPECT_EQ(fiscal::signatureDigestValue(signed_).size(), 28u);

    fiscal::SignatureCheck check = fiscal::verifyNote(signed_);
    EXPECT_TRUE(check.ok) << check.error;
    // The second call also passes the generated CA's PEM text, so the embedded certificate must
    // chain to it.
    check = fiscal::verifyNote(signed_, certs_->caPemText);
    EXPECT_TRUE(check.ok) << check.error;
    // The same note signed again keeps one signature; the declaration stays when it was there.
    std::string declared = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + kNote;
    // Signing an already signed note must replace the old Signature rather than add a second one.
    std::string twice = fiscal::signNote(fiscal::signNote(declared, *cert_), *cert_);
    EXPECT_EQ(count(twice, "<Signature "), 1u);
    EXPECT_EQ(twice.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?><NFe", 0), 0u) << twice.substr(0, 80);
    EXPECT_TRUE(fiscal::verifyNote(twice).ok);
}

TEST_F(SignatureTest, SignatureValidatesAgainstTheLayoutsSignatureSchema) {
    std::string signed_ = fiscal::signNote(kNote, *cert_);
    const std::string xsd = std::string(::pdv::test::caminho::schemas) + "/xmldsig-core-schema_v1.01.xsd";
    xmlSchemaParserCtxt* parser = xmlSchemaNewParserCtxt(xsd.c_str());
    xmlSchema* schema = xmlSchemaParse(parser);
    ASSERT_NE(schema, nullptr) << xsd;
    xmlSchemaValidCtxt* valid = xmlSchemaNewValidCtxt(schema);
    // The empty handler keeps the expected validation errors of the refused case out of the test
    // output.
    xmlSchemaSetValidStructuredErrors(
        valid, [](void*, xmlErrorPtr) {}, nullptr);
    auto validate = [&](const std::string& text) {
        xmlDoc* doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), "n.xml", nullptr, 0);
        // Walks the root's children to reach Signature, because the schema is applied to that
        // element alone, not to the whole note.
        xmlNode* signature = xmlDocGetRootElement(doc)->children;
        while (signature && !xmlStrEqual(signature->name, BAD_CAST "Signature"))
            signature = signature->next;
        // -1 marks a missing Signature. That differs from 0, which xmlSchemaValidateOneElement
        // returns for a valid element.
        int result = signature ? xmlSchemaValidateOneElement(valid, signature) : -1;
        xmlFreeDoc(doc);
        return result;
    };
    EXPECT_EQ(validate(signed_), 0);
    // The schema does tell a wrong form: a third transform is refused.
    EXPECT_NE(validate(replaced(signed_, "</Transforms>",
                                "<Transform Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/>"
                                "</Transforms>")),
              0);
    // Freed in reverse order of creation, since the validation context refers to the schema.
    xmlSchemaFreeValidCtxt(valid);
    xmlSchemaFree(schema);
    xmlSchemaFreeParserCtxt(parser);
}

TEST_F(SignatureTest, TheXmlsecCommandLineVerifiesTheSignedNote) {
    // `command -v` exits nonzero when the tool is absent, so the test is skipped rather than
    // failed.
    if (std::system("command -v xmlsec1 >/dev/null 2>&1") != 0) GTEST_SKIP() << "xmlsec1 is not installed";
    auto file = folder_->path() / "nota.xml";
    std::ofstream(file) << fiscal::signNote(kNote, *cert_);
    auto tampered = folder_->path() / "alterada.xml";
    // The first "10.00" in the signed text is vNF inside infNFe, so the digest no longer matches.
    std::ofstream(tampered) << replaced(fiscal::signNote(kNote, *cert_), "10.00", "1.00");
    auto run = [&](const std::filesystem::path& note) {
        // --id-attr declares Id on infNFe in the note's namespace as an ID attribute, which the
        // "#NFe..." reference needs to resolve. Output goes to a log file in the temp folder so a
        // failure can be inspected.
        std::string command = "xmlsec1 --verify --trusted-pem '" + certs_->caPem.string() +
                              "' --id-attr:Id http://www.portalfiscal.inf.br/nfe:infNFe '" + note.string() +
                              "' >'" + (folder_->path() / "xmlsec1.log").string() + "' 2>&1";
        return std::system(command.c_str());
    };
    EXPECT_EQ(run(file), 0);
    EXPECT_NE(run(tampered), 0);
}

TEST_F(SignatureTest, AChangedOrMisdirectedNoteFailsVerification) {
    std::string signed_ = fiscal::signNote(kNote, *cert_);
    pdv::test::TempFolder otherFolder("pdv-sign-other");
    pdv::test::FiscalCertificates other = pdv::test::makeFiscalCertificates(otherFolder.path());
    struct Case {
        const char* what;
        std::string xml;
        std::string trustedCa;
    };
    const std::string value = between(signed_, "<SignatureValue>", "</SignatureValue>");
    std::string flipped = value;
    // Character 10 always changes: an 'A' becomes 'B', anything else becomes 'A'.
    flipped[10] = flipped[10] == 'A' ? 'B' : 'A';
    // Each case must fail with a nonempty error. The "another Id" case points the reference at a
    // new Id on ide, so the digest is computed over different content. The "another CA" case
    // leaves the note untouched and trusts only the other set's CA.
    const Case cases[] = {
        {"a value inside infNFe", replaced(signed_, "<vNF>10.00</vNF>", "<vNF>1.00</vNF>"), {}},
        {"an element added to infNFe", replaced(signed_, "</ide>", "</ide><x/>"), {}},
        {"the signature value", replaced(signed_, value, flipped), {}},
        {"a reference to another Id",
         replaced(replaced(signed_, "URI=\"#NFe", "URI=\"#X"), "<ide>", "<ide Id=\"X" + kKey + "\">"),
         {}},
        {"a certificate from another CA", signed_, other.caPemText},
        {"no signature", kNote, {}},
        {"not XML", "<NFe", {}},
    };
    for (const Case& c : cases) {
        // Labels any failure inside this iteration with the case's description.
        SCOPED_TRACE(c.what);
        fiscal::SignatureCheck check = fiscal::verifyNote(c.xml, c.trustedCa);
        EXPECT_FALSE(check.ok);
        EXPECT_FALSE(check.error.empty());
    }
    // Another company's certificate in KeyInfo with this company's signature value does not pass.
    Certificate otherCert = Certificate::loadPkcs12(other.pfx, other.password);
    // The signature value was made with the first key, so it cannot check against the public key
    // of the swapped-in certificate.
    EXPECT_FALSE(
        fiscal::verifyNote(replaced(signed_, cert_->certificateBase64(), otherCert.certificateBase64())).ok);
}

TEST_F(SignatureTest, AnNfceSupplementGoesBetweenInfNFeAndSignatureAndKeepsItValid) {
    std::string signed_ = fiscal::signNote(kNote, *cert_);
    fiscal::InfNFeSupl supl{"https://qr.example/nfce?p=" + kKey + "|2|2|1|" + std::string(40, 'A'),
                            "www.example.gov.br/nfce/consulta"};
    std::string withSupl = fiscal::withNfceSupplement(signed_, supl);
    // The group must sit after infNFe and before Signature. The reference covers only infNFe, so
    // verification still passes.
    EXPECT_NE(withSupl.find("</infNFe><infNFeSupl><qrCode>" + supl.qrCode + "</qrCode><urlChave>" +
                            supl.urlChave + "</urlChave></infNFeSupl><Signature"),
              std::string::npos)
        << withSupl;
    fiscal::SignatureCheck check = fiscal::verifyNote(withSupl);
    EXPECT_TRUE(check.ok) << check.error;
    // Signing a note that already has the group keeps Signature last.
    std::string resigned = fiscal::signNote(fiscal::withNfceSupplement(kNote, supl), *cert_);
    EXPECT_NE(resigned.find("</infNFeSupl><Signature"), std::string::npos);
    // Adding the group again to a note that has it keeps a single group.
    EXPECT_EQ(count(fiscal::withNfceSupplement(withSupl, supl), "<infNFeSupl>"), 1u);
}

TEST_F(SignatureTest, OneTreeWritesTheTextTheStepsWriteOneByOne) {
    // The filling signs, reads the digest and adds the NFC-e group on one tree and writes it once;
    // each step on a text of its own writes the same bytes (the signature is deterministic).
    const fiscal::InfNFeSupl supl{"https://qr.example/nfce?p=" + kKey + "|2|2|1|" + std::string(40, 'A'),
                                  "www.example.gov.br/nfce/consulta"};
    // Runs with and without an XML declaration, since both forms must come out byte for byte the
    // same through either path.
    for (const std::string& note : {kNote, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + kNote}) {
        fiscal::NoteDocument doc(note);
        doc.sign(*cert_);
        const std::string digest = doc.digestValue();
        doc.addNfceSupplement(supl);
        const std::string signed_ = fiscal::signNote(note, *cert_);
        EXPECT_EQ(digest, fiscal::signatureDigestValue(signed_));
        EXPECT_EQ(doc.text(), fiscal::withNfceSupplement(signed_, supl));
        EXPECT_TRUE(fiscal::verifyNote(doc.text()).ok);
    }
}

TEST_F(SignatureTest, ThreadsSignAndVerifyAtOnce) {
    // The first use starts the libraries: several threads race for it here.
    std::vector<std::string> results(4);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < results.size(); ++i)
        threads.emplace_back([&, i] {
            for (int round = 0; round < 5; ++round) {
                // Gives each round a distinct vNF: thread 2 in round 3 writes "2.30".
                std::string note =
                    replaced(kNote, "10.00", std::to_string(i) + "." + std::to_string(round) + "0");
                fiscal::SignatureCheck check = fiscal::verifyNote(fiscal::signNote(note, *cert_));
                if (!check.ok) results[i] = check.error;
            }
        });
    for (auto& t : threads)
        t.join();
    for (const std::string& error : results)
        EXPECT_EQ(error, "");
}

TEST_F(SignatureTest, EachCertificateSignsWithItsOwnKeyAfterTheFileIsReplaced) {
    // The back office sends a new certificate under the same file name: what is loaded from the
    // file afterwards signs with the new key and names the new certificate, while a certificate
    // loaded before keeps signing with its own, even after the one it was copied from is gone.
    pdv::test::TempFolder folder("pdv-sign-swap");
    const std::filesystem::path file = folder / "certificado.pfx";
    std::filesystem::copy_file(certs_->pfx, file);
    std::optional<Certificate> loaded(Certificate::loadPkcs12(file, certs_->password));
    // The copy is taken and the optional then reset, so `before` must keep working after the
    // certificate it was copied from is destroyed.
    const Certificate before = *loaded;
    loaded.reset();
    {
        // The inner scope closes the stream, so the new PKCS#12 is fully written before it is
        // loaded again under the same password.
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << pdv::test::makeCompanyPfx("EMPRESA NOVA LTDA", "11222333000181", certs_->password);
    }
    const Certificate after = Certificate::loadPkcs12(file, certs_->password);
    // A fatal assert, because if the two certificates matched, the loop below could not tell their
    // keys apart.
    ASSERT_NE(after.certificateBase64(), before.certificateBase64());
    // Alternating twice catches any key or certificate left over from the previous signing.
    for (const Certificate* cert : {&before, &after, &before, &after}) {
        const std::string signed_ = fiscal::signNote(kNote, *cert);
        EXPECT_EQ(between(signed_, "<X509Certificate>", "</X509Certificate>"), cert->certificateBase64());
        const fiscal::SignatureCheck check = fiscal::verifyNote(signed_);
        EXPECT_TRUE(check.ok) << check.error;
    }
}

TEST_F(SignatureTest, ANoteWithoutAnIdentifiedInfNFeIsNotSigned) {
    // Three inputs: infNFe without an Id, an Id without the note's namespace, and an unclosed
    // document. Each must raise SignatureError instead of returning text.
    for (const std::string& bad :
         {std::string("<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infNFe/></NFe>"),
          std::string("<NFe><infNFe Id=\"NFe1\"/></NFe>"), std::string("<NFe>")}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(fiscal::signNote(bad, *cert_), fiscal::SignatureError);
    }
}

// Without xmlsec a note is neither signed nor verified, and the failure names the library; once it
// is back, both work again.
TEST_F(SignatureTest, AMissingXmlsecIsAFailureThatNamesIt) {
    // Signed while the library is available, so there is a note to verify after it is taken away.
    const std::string signed_ = fiscal::signNote(kNote, *cert_);
    {
        // For this scope the xmlsec library is unavailable. Signing must throw and verifying must
        // fail, both naming the library's soname.
        pdv::test::MissingLibrary missing(fiscal::xmlSecLibrary());
        try {
            fiscal::signNote(kNote, *cert_);
            ADD_FAILURE() << "signed without xmlsec";
        } catch (const fiscal::SignatureError& e) {
            EXPECT_NE(std::string(e.what()).find(missing.soname()), std::string::npos) << e.what();
        }
        const fiscal::SignatureCheck check = fiscal::verifyNote(signed_);
        EXPECT_FALSE(check.ok);
        EXPECT_NE(check.error.find(missing.soname()), std::string::npos) << check.error;
    }
    // After the scope ends the library is back, and signing and verifying must work again in the
    // same process.
    EXPECT_TRUE(fiscal::verifyNote(fiscal::signNote(kNote, *cert_)).ok);
}

}  // namespace
