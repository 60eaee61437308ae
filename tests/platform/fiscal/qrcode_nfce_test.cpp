/*
 * Checks the NFC-e QR code builder by recomputing its SHA-1 here over the same pipe-joined fields
 * plus the CSC, and by matching the result against the layout's online and offline patterns. The
 * CSC id is normalised before it is written, and malformed input raises QrCodeError. For every
 * state and both environments, ufOfCode and nfceAddresses must give usable addresses, and
 * nfceSupplement must combine them with the QR parameter. A table pins the exact addresses for a
 * set of states and environments.
 */
#include "platform/fiscal/qrcode_nfce.h"

#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <cstdio>
#include <regex>
#include <string>
#include <vector>

namespace fiscal = pdv::platform::fiscal;

namespace {

// Returns the SHA-1 of the text as 40 upper-case hex digits. Each snprintf has room for three
// characters, two digits and a terminator, so the last step leaves the buffer terminated for the
// conversion to std::string.
std::string sha1Hex(const std::string& text) {
    unsigned char digest[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
    char hex[2 * SHA_DIGEST_LENGTH + 1];
    for (int i = 0; i < SHA_DIGEST_LENGTH; ++i)
        std::snprintf(hex + 2 * i, 3, "%02X", digest[i]);
    return hex;
}

// The layout's own patterns for qrCode (leiauteNFe_v4.00.xsd, QR code version 2).
const std::regex kOnlinePattern(
    R"(((HTTPS?|https?)://.*\?p=([0-9]{34}(1|3|4)[0-9]{9})\|[2]\|[1-2]\|(0|[1-9]{1}([0-9]{1,5})?)\|[A-Fa-f0-9]{40}))");
// In the online pattern the 35th key digit must be 1, 3 or 4, and the id is 0 or a number of up to
// six digits with no leading zero. The offline pattern needs 9 there and places three fields
// between the environment and the id: a day from 01 to 31, the total with no decimals or two, and
// 56 hex digits of digest.
const std::regex kOfflinePattern(
    R"(((HTTPS?|https?)://.*\?p=([0-9]{34}9[0-9]{9})\|[2]\|[1-2]\|([0]{1}[1-9]{1}|[1-2]{1}[0-9]{1}|[3]{1}[0-1]{1})\|(0|0\.[0-9]{2}|[1-9]{1}[0-9]{0,12}(\.[0-9]{2})?)\|[A-Fa-f0-9]{56}\|(0|[1-9]{1}([0-9]{1,5})?)\|[A-Fa-f0-9]{40}))");

// The manual's example note: an NFC-e of state 28 (SE), production, CSC id 000001.
const std::string kQrKey = "28170800156225000131650110000151341562040824";
// The test at 274 checks that this text never appears in the QR code; it only feeds the hash.
const std::string kCsc = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

TEST(NfceQrCode, OnlineFormOnTheManualsExample) {
    fiscal::QrCodeData data;
    data.chave = kQrKey;
    data.tpAmb = 1;
    data.tpEmis = 1;
    data.idCSC = "000001";
    data.csc = kCsc;
    const std::string url = "http://www.nfce.se.gov.br/nfce/qrcode";
    std::string qr = fiscal::nfceQrCode(url, data);
    // Expected text: the key, 2, tpAmb 1 and id "000001" written as "1", then the SHA-1 of those
    // same pipe-joined fields with the CSC appended directly, with no pipe before it.
    EXPECT_EQ(qr, url + "?p=" + kQrKey + "|2|1|1|" + sha1Hex(kQrKey + "|2|1|1" + kCsc));
    EXPECT_TRUE(std::regex_match(qr, kOnlinePattern)) << qr;
    EXPECT_EQ(qr.find(kCsc), std::string::npos) << "the CSC itself never goes out";
}

TEST(NfceQrCode, OfflineFormCarriesDayTotalAndDigest) {
    fiscal::QrCodeData data;
    data.chave = "28170800156225000131650110000151349562040824";  // tpEmis 9 in the key
    data.tpAmb = 2;
    data.tpEmis = 9;
    data.idCSC = "000012";
    data.csc = kCsc;
    data.dhEmi = "2017-08-07T10:15:30-03:00";
    data.vNF = "50.00";
    data.digestValue = "I73MKBnFjlEVbLxGjpcQ9Qm7tZY=";
    std::string digHex;
    // Each byte of the digest's base64 text, not of the decoded digest, becomes two lower-case hex
    // digits, so its 28 characters give the 56 that the offline pattern wants.
    for (unsigned char c : data.digestValue) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", c);
        digHex += two;
    }
    ASSERT_EQ(digHex.size(), 56u);
    // In order: the key, 2, tpAmb 2, the two-digit day of dhEmi, vNF as given, the digest hex and
    // id "000012" written as 12. The hash covers these fields plus the CSC.
    const std::string fields = data.chave + "|2|2|07|50.00|" + digHex + "|12";
    std::string qr = fiscal::nfceQrCode("https://qr.example/nfce", data);
    EXPECT_EQ(qr, "https://qr.example/nfce?p=" + fields + "|" + sha1Hex(fields + kCsc));
    EXPECT_TRUE(std::regex_match(qr, kOfflinePattern)) << qr;
}

TEST(NfceQrCode, CscIdIsWrittenWithoutLeadingZerosAndBadFieldsAreRefused) {
    fiscal::QrCodeData data;
    data.chave = kQrKey;
    data.csc = kCsc;
    // Leading zeros and surrounding blanks are dropped and "000000" keeps a single 0. tpAmb is
    // left at its default, which comes out as 2 in every expected text.
    const std::pair<const char*, const char*> ids[] = {
        {"000001", "1"}, {"1", "1"}, {"000000", "0"}, {"0", "0"}, {"123456", "123456"}, {" 010 ", "10"}};
    for (const auto& [given, written] : ids) {
        data.idCSC = given;
        EXPECT_EQ(fiscal::nfceQrCodeParameter(data),
                  kQrKey + "|2|2|" + written + "|" + sha1Hex(kQrKey + "|2|2|" + written + kCsc))
            << given;
    }
    // Each refused case starts from complete offline data, tpEmis 9 with dhEmi, vNF and digest,
    // and changes one field, so the throw can come only from that field.
    auto refused = [&](auto change) {
        fiscal::QrCodeData bad = data;
        bad.idCSC = "1";
        bad.tpEmis = 9;
        bad.dhEmi = "2017-08-07T10:15:30-03:00";
        bad.vNF = "1.00";
        bad.digestValue = "I73MKBnFjlEVbLxGjpcQ9Qm7tZY=";
        change(bad);
        EXPECT_THROW(fiscal::nfceQrCodeParameter(bad), fiscal::QrCodeError);
    };
    refused([](fiscal::QrCodeData& d) { d.idCSC = "abc"; });
    refused([](fiscal::QrCodeData& d) { d.idCSC = "1234567"; });
    refused([](fiscal::QrCodeData& d) { d.idCSC = ""; });
    refused([](fiscal::QrCodeData& d) { d.csc = ""; });
    refused([](fiscal::QrCodeData& d) { d.chave.pop_back(); });
    refused([](fiscal::QrCodeData& d) { d.tpAmb = 3; });
    refused([](fiscal::QrCodeData& d) { d.digestValue.clear(); });
    refused([](fiscal::QrCodeData& d) { d.dhEmi = "2017-08"; });
    refused([](fiscal::QrCodeData& d) { d.vNF.clear(); });
}

TEST(NfceQrCode, EveryStateHasBothEnvironmentsAndTheSupplementUsesThem) {
    int states = 0;
    // Codes 10 to 59 are probed. ufOfCode gives an empty string for a code that names no state,
    // and exactly 27 codes must name one.
    for (int code = 10; code < 60; ++code) {
        std::string uf = fiscal::ufOfCode(code);
        if (uf.empty()) continue;
        ++states;
        for (int amb : {1, 2}) {
            SCOPED_TRACE(uf + " " + std::to_string(amb));
            fiscal::NfceAddresses a = fiscal::nfceAddresses(uf, amb);
            EXPECT_TRUE(a.qrCode.rfind("http://", 0) == 0 || a.qrCode.rfind("https://", 0) == 0) << a.qrCode;
            EXPECT_GE(a.urlChave.size(), 21u) << "the layout's minimum";
            EXPECT_LE(a.urlChave.size(), 85u) << "the layout's maximum";
        }
    }
    EXPECT_EQ(states, 27);
    EXPECT_EQ(fiscal::ufOfCode(35), "SP");
    // An unknown UF and tpAmb 3 both raise QrCodeError rather than returning an empty address.
    EXPECT_THROW(fiscal::nfceAddresses("XX", 1), fiscal::QrCodeError);
    EXPECT_THROW(fiscal::nfceAddresses("SP", 3), fiscal::QrCodeError);

    fiscal::QrCodeData data;
    data.chave = kQrKey;
    data.tpAmb = 2;
    data.idCSC = "1";
    data.csc = kCsc;
    // The lower-case "se" gives the same addresses as "SE". The supplement's qrCode is the state's
    // QR address followed by "?p=" and the same parameter that nfceQrCodeParameter builds.
    fiscal::InfNFeSupl supl = fiscal::nfceSupplement("se", data);
    fiscal::NfceAddresses se = fiscal::nfceAddresses("SE", 2);
    EXPECT_EQ(supl.qrCode, se.qrCode + "?p=" + fiscal::nfceQrCodeParameter(data));
    EXPECT_EQ(supl.urlChave, se.urlChave);
}

// The addresses that differed from the states' published lists (sources in data/fiscal/README.md):
// the authority rejects a QR code (395) or urlChave (878) whose text is not the published one.
TEST(NfceQrCode, AddressesFollowThePublishedLists) {
    // Each row pins one state and environment to its exact qrCode and urlChave text, with or
    // without a scheme as the list has it.
    struct Caso {
        const char* uf;
        int tpAmb;
        const char* qrCode;
        const char* urlChave;
    };
    const std::vector<Caso> casos = {
        {"RJ", 2, "http://www4.fazenda.rj.gov.br/consultaNFCe/QRCode", "www.fazenda.rj.gov.br/nfce/consulta"},
        {"MG", 2, "https://hportalsped.fazenda.mg.gov.br/portalnfce/sistema/qrcode.xhtml",
         "https://hportalsped.fazenda.mg.gov.br/portalnfce"},
        {"DF", 2, "http://dec.fazenda.df.gov.br/ConsultarNFCe.aspx", "www.fazenda.df.gov.br/nfce/consulta"},
        {"TO", 2, "http://homologacao.sefaz.to.gov.br/nfce/qrcode",
         "http://homologacao.sefaz.to.gov.br/nfce/consulta.jsf"},
        {"SP", 1, "https://www.nfce.fazenda.sp.gov.br/qrcode",
         "https://www.nfce.fazenda.sp.gov.br/NFCeConsultaPublica"},
        {"SP", 2, "https://www.homologacao.nfce.fazenda.sp.gov.br/qrcode",
         "https://www.homologacao.nfce.fazenda.sp.gov.br/NFCeConsultaPublica"},
        {"AC", 2, "http://www.hml.sefaznet.ac.gov.br/nfce/qrcode", "www.sefaznet.ac.gov.br/nfce/consulta"},
        {"GO", 2, "https://nfewebhomolog.sefaz.go.gov.br/nfeweb/sites/nfce/danfeNFCe",
         "www.nfce.go.gov.br/post/ver/214413/consulta-nfc-e-homologacao"},
        {"MS", 1, "http://www.dfe.ms.gov.br/nfce/qrcode", "http://www.dfe.ms.gov.br/nfce/consulta"},
        {"MT", 1, "http://www.sefaz.mt.gov.br/nfce/consultanfce",
         "http://www.sefaz.mt.gov.br/nfce/consultanfce"},
        {"MT", 2, "http://homologacao.sefaz.mt.gov.br/nfce/consultanfce",
         "http://homologacao.sefaz.mt.gov.br/nfce/consultanfce"},
    };
    // SCOPED_TRACE names the row, so a mismatch reports which state and environment failed.
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::string(c.uf) + " " + std::to_string(c.tpAmb));
        const fiscal::NfceAddresses a = fiscal::nfceAddresses(c.uf, c.tpAmb);
        EXPECT_EQ(a.qrCode, c.qrCode);
        EXPECT_EQ(a.urlChave, c.urlChave);
    }
}

}  // namespace
