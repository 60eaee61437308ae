#include "platform/fiscal/certificate.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "platform/format/shop_clock.h"
#include "support/fiscal_cert.h"
#include "support/relogio.h"
#include "support/temp_folder.h"

namespace fiscal = pdv::platform::fiscal;
using fiscal::Certificate;

namespace {

// Key generation is the slow part: one set of files for the whole program.
class CertificateTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        folder_ = new pdv::test::TempFolder("pdv-cert");
        certs_ = new pdv::test::FiscalCertificates(pdv::test::makeFiscalCertificates(folder_->path()));
    }
    static void TearDownTestSuite() {
        delete certs_;
        delete folder_;
    }
    static inline pdv::test::TempFolder* folder_ = nullptr;
    static inline pdv::test::FiscalCertificates* certs_ = nullptr;
};

TEST_F(CertificateTest, OpensTheFileAndTellsItsCompanyValidityAndPemTexts) {
    Certificate cert = Certificate::loadPkcs12(certs_->pfx, certs_->password);
    EXPECT_EQ(cert.cnpj(), "12345678000195");
    EXPECT_NE(cert.subject().find("CN=EMPRESA TESTE LTDA:12345678000195"), std::string::npos)
        << cert.subject();
    const auto now = Certificate::TimePoint(std::chrono::milliseconds(pdv::platform::format::instantMsecs()));
    EXPECT_LT(cert.notBefore(), now);
    EXPECT_GT(cert.notAfter(), now + std::chrono::hours(24 * 300));
    EXPECT_FALSE(cert.expired());
    EXPECT_NO_THROW(cert.requireValid());
    EXPECT_EQ(cert.certificatePem().rfind("-----BEGIN CERTIFICATE-----", 0), 0u);
    EXPECT_EQ(cert.certificatePem().find("BEGIN CERTIFICATE", 30), std::string::npos) << "the signer's only";
    EXPECT_NE(cert.privateKeyPem().find("-----BEGIN PRIVATE KEY-----"), std::string::npos);
    EXPECT_EQ(cert.certificateBase64().find_first_of("\r\n="), cert.certificateBase64().find('='));
}

TEST_F(CertificateTest, OlderEncryptionOpensAndTheCnpjComesFromTheCommonNameWithoutTheIcpField) {
    Certificate legacy = Certificate::loadPkcs12(certs_->legacyPfx, certs_->password);
    EXPECT_EQ(legacy.cnpj(), "12345678000195");
    Certificate cnOnly = Certificate::loadPkcs12(certs_->noIcpPfx, certs_->password);
    EXPECT_EQ(cnOnly.cnpj(), "12345678000195");
}

TEST_F(CertificateTest, WrongPasswordIsToldApartFromAnUnreadableFile) {
    for (const auto& file : {certs_->pfx, certs_->legacyPfx}) {
        try {
            Certificate::loadPkcs12(file, "senha-errada");
            ADD_FAILURE() << file << " opened with a wrong password";
        } catch (const fiscal::WrongCertificatePasswordError& e) {
            EXPECT_STREQ(e.what(), "Senha do certificado invalida");
        }
        EXPECT_THROW(Certificate::loadPkcs12(file, ""), fiscal::WrongCertificatePasswordError);
    }

    std::ofstream(folder_->path() / "lixo.pfx") << "isto nao e um certificado";
    std::ifstream original(certs_->pfx, std::ios::binary);
    std::string truncated((std::istreambuf_iterator<char>(original)), std::istreambuf_iterator<char>());
    truncated.resize(truncated.size() / 2);
    std::ofstream(folder_->path() / "cortado.pfx", std::ios::binary) << truncated;
    for (const char* name : {"nao-existe.pfx", "lixo.pfx", "cortado.pfx"}) {
        SCOPED_TRACE(name);
        try {
            Certificate::loadPkcs12(folder_->path() / name, certs_->password);
            ADD_FAILURE() << "opened";
        } catch (const fiscal::UnreadableCertificateError& e) {
            EXPECT_NE(std::string(e.what()).find("certificado"), std::string::npos) << e.what();
            EXPECT_EQ(std::string(e.what()).find(certs_->password), std::string::npos) << "no password in it";
        }
    }
}

TEST_F(CertificateTest, TheSameFileAndPasswordGiveTheKeyLoadedBeforeAndANewFileLoadsAnew) {
    pdv::test::TempFolder folder("pdv-cert-cache");
    const std::filesystem::path file = folder / "certificado.pfx";
    std::filesystem::copy_file(certs_->pfx, file);
    const Certificate first = Certificate::loadPkcs12(file, certs_->password);
    const Certificate again = Certificate::loadPkcs12(file, certs_->password);
    EXPECT_EQ(again.privateKey(), first.privateKey());
    EXPECT_EQ(again.certificateBase64(), first.certificateBase64());
    // Another password is checked against the file, never answered from what was loaded.
    EXPECT_THROW(Certificate::loadPkcs12(file, certs_->password + "x"),
                 fiscal::WrongCertificatePasswordError);

    // The back office sends a new certificate under the same name.
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << pdv::test::makeCompanyPfx("EMPRESA NOVA LTDA", "11222333000181", certs_->password);
    }
    const Certificate replaced = Certificate::loadPkcs12(file, certs_->password);
    EXPECT_EQ(replaced.cnpj(), "11222333000181");
    EXPECT_NE(replaced.privateKey(), first.privateKey());
    EXPECT_NE(replaced.certificateBase64(), first.certificateBase64());
    EXPECT_EQ(first.cnpj(), "12345678000195");
}

// The validity is read on the shop clock, wherever the machine's stands: a day past its end and a
// day before its start it has expired, a day after its start it has not.
TEST_F(CertificateTest, TheValidityIsReadOnTheShopClock) {
    const Certificate cert = Certificate::loadPkcs12(certs_->pfx, certs_->password);
    const auto instante = [](Certificate::TimePoint t, int dias) {
        return QDateTime::fromSecsSinceEpoch(std::chrono::system_clock::to_time_t(t), Qt::UTC).addDays(dias);
    };
    {
        const pdv::test::RelogioFixo relogio(instante(cert.notAfter(), 1));
        EXPECT_TRUE(cert.expired());
        EXPECT_THROW(cert.requireValid(), fiscal::ExpiredCertificateError);
    }
    {
        const pdv::test::RelogioFixo relogio(instante(cert.notBefore(), -1));
        EXPECT_TRUE(cert.expired());
    }
    const pdv::test::RelogioFixo relogio(instante(cert.notBefore(), 1));
    EXPECT_FALSE(cert.expired());
    EXPECT_NO_THROW(cert.requireValid());
}

TEST_F(CertificateTest, AnExpiredCertificateLoadsButIsRefusedWithTheOperatorsMessage) {
    Certificate cert = Certificate::loadPkcs12(certs_->expiredPfx, certs_->password);
    EXPECT_TRUE(cert.expired());
    try {
        cert.requireValid();
        ADD_FAILURE() << "an expired certificate passed";
    } catch (const fiscal::ExpiredCertificateError& e) {
        EXPECT_STREQ(e.what(), "Certificado Vencido");
    }
    Certificate valid = Certificate::loadPkcs12(certs_->pfx, certs_->password);
    EXPECT_TRUE(valid.expired(valid.notAfter() + std::chrono::seconds(1)));
    EXPECT_TRUE(valid.expired(valid.notBefore() - std::chrono::seconds(1)));
    EXPECT_FALSE(valid.expired(valid.notAfter()));
}

}  // namespace
