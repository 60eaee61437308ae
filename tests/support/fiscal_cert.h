// Test certificates for the fiscal layer, made with OpenSSL in the test: a CA and an e-CNPJ-like
// certificate (RSA 2048) whose subject carries a company CNPJ, stored as PKCS #12 files with a
// password: one with today's encryption (AES), one with the older RC2/3DES encryption, one
// expired; and a self-signed one for a company (makeCompanyPfx, the sample back office's). The older file is
// made in a library context of its own, so a test that opens it proves the code under test loaded OpenSSL's
// legacy provider itself.
#pragma once

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/provider.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/format/shop_clock.h"

namespace pdv::test {

struct FiscalCertificates {
    std::string cnpj;
    std::string password;
    std::filesystem::path caPem;  // the CA's certificate (PEM)
    std::string caPemText;
    std::filesystem::path pfx;         // valid, AES-256 (OpenSSL 3's default)
    std::filesystem::path legacyPfx;   // valid, 3DES key and RC2-40 certificates
    std::filesystem::path expiredPfx;  // ended yesterday
    std::filesystem::path noIcpPfx;    // valid, CNPJ only in the common name ("NAME:CNPJ")
};

namespace fiscal_cert_detail {

struct KeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CertFree {
    void operator()(X509* x) const { X509_free(x); }
};
struct P12Free {
    void operator()(PKCS12* p) const { PKCS12_free(p); }
};
struct CtxFree {
    void operator()(OSSL_LIB_CTX* c) const { OSSL_LIB_CTX_free(c); }
};
struct ProviderUnload {
    void operator()(OSSL_PROVIDER* p) const { OSSL_PROVIDER_unload(p); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;

inline void extension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext) throw std::runtime_error(std::string("cannot make extension ") + value);
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

inline void addName(X509_NAME* name, const char* field, const std::string& value) {
    X509_NAME_add_entry_by_txt(name, field, MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>(value.c_str()), -1, -1, 0);
}

// The validity from `fromDays` before to `toDays` after now, where now is both the shop clock's
// instant and the machine's time: the program checks a certificate on the shop clock, which a test
// may set far from the machine's, while a TLS handshake checks it on the machine's. Either bound is
// the farther of the two.
inline void setValidity(X509* x, long fromDays, long toDays) {
    time_t loja = static_cast<time_t>(platform::format::instant().toSecsSinceEpoch());
    ASN1_TIME* maquina = X509_gmtime_adj(nullptr, 0);
    if (!maquina) throw std::runtime_error("cannot read a certificate time");
    const bool lojaAntes = ASN1_TIME_cmp_time_t(maquina, loja) > 0;
    ASN1_TIME_free(maquina);
    X509_time_adj_ex(X509_getm_notBefore(x), static_cast<int>(fromDays), 0, lojaAntes ? &loja : nullptr);
    X509_time_adj_ex(X509_getm_notAfter(x), static_cast<int>(toDays), 0, lojaAntes ? nullptr : &loja);
}

// issuer == nullptr: the self-signed CA, or with selfSignedLeaf a company's own self-signed
// certificate. Validity in days from now (setValidity).
inline Cert certificate(EVP_PKEY* key, const std::string& commonName, X509* issuer, EVP_PKEY* issuerKey,
                        long serial, long fromDays, long toDays, const std::string& icpCnpj,
                        bool selfSignedLeaf = false) {
    const bool ca = !issuer && !selfSignedLeaf;
    Cert cert(X509_new());
    X509* x = cert.get();
    X509_set_version(x, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x), serial);
    setValidity(x, fromDays, toDays);
    X509_set_pubkey(x, key);
    X509_NAME* name = X509_get_subject_name(x);
    addName(name, "C", "BR");
    addName(name, "O", "ICP-Brasil");
    if (!ca) addName(name, "OU", "Certificado PJ A1");
    addName(name, "CN", commonName);
    X509_set_issuer_name(x, issuer ? X509_get_subject_name(issuer) : name);
    X509* signer = issuer ? issuer : x;
    if (ca) {
        extension(x, signer, NID_basic_constraints, "critical,CA:TRUE");
        extension(x, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
        extension(x, signer, NID_subject_key_identifier, "hash");
    } else {
        extension(x, signer, NID_basic_constraints, "CA:FALSE");
        extension(x, signer, NID_key_usage, "critical,digitalSignature,nonRepudiation,keyEncipherment");
        extension(x, signer, NID_ext_key_usage, "clientAuth,emailProtection");
        if (issuer) extension(x, signer, NID_authority_key_identifier, "keyid");
        if (!icpCnpj.empty())
            extension(x, signer, NID_subject_alt_name, ("otherName:2.16.76.1.3.3;UTF8:" + icpCnpj).c_str());
    }
    if (X509_sign(x, issuer ? issuerKey : key, EVP_sha256()) == 0) throw std::runtime_error("cannot sign");
    return cert;
}

inline void writeFile(const std::filesystem::path& file, const std::string& bytes) {
    FILE* f = std::fopen(file.c_str(), "wb");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size())
        throw std::runtime_error("cannot write " + file.string());
    std::fclose(f);
}

inline std::string pfxBytes(const std::string& password, EVP_PKEY* key, X509* cert, int keyNid, int certNid,
                            OSSL_LIB_CTX* libctx) {
    std::unique_ptr<PKCS12, P12Free> p12(PKCS12_create_ex(password.c_str(), "certificado", key, cert, nullptr,
                                                          keyNid, certNid, 0, 0, 0, libctx, nullptr));
    if (!p12) throw std::runtime_error("cannot make PKCS #12");
    unsigned char* der = nullptr;
    int size = i2d_PKCS12(p12.get(), &der);
    if (size <= 0) throw std::runtime_error("cannot encode PKCS #12");
    std::string bytes(reinterpret_cast<char*>(der), static_cast<size_t>(size));
    OPENSSL_free(der);
    return bytes;
}

inline void writePfx(const std::filesystem::path& file, const std::string& password, EVP_PKEY* key,
                     X509* cert, int keyNid, int certNid, OSSL_LIB_CTX* libctx) {
    writeFile(file, pfxBytes(password, key, cert, keyNid, certNid, libctx));
}

}  // namespace fiscal_cert_detail

inline FiscalCertificates makeFiscalCertificates(const std::filesystem::path& folder,
                                                 const std::string& cnpj = "12345678000195",
                                                 const std::string& password = "senha-do-teste") {
    using namespace fiscal_cert_detail;
    FiscalCertificates out;
    out.cnpj = cnpj;
    out.password = password;
    out.caPem = folder / "fiscal-ca.pem";
    out.pfx = folder / "empresa.pfx";
    out.legacyPfx = folder / "empresa-legado.pfx";
    out.expiredPfx = folder / "empresa-vencido.pfx";
    out.noIcpPfx = folder / "empresa-cn.pfx";

    Key caKey(EVP_RSA_gen(2048));
    Key key(EVP_RSA_gen(2048));
    if (!caKey || !key) throw std::runtime_error("cannot make RSA keys");
    Cert ca = certificate(caKey.get(), "AC Teste do PDV", nullptr, nullptr, 1, -30, 3650, {});
    std::string name = "EMPRESA TESTE LTDA:" + cnpj;
    Cert valid = certificate(key.get(), name, ca.get(), caKey.get(), 2, -1, 365, cnpj);
    Cert expired = certificate(key.get(), name, ca.get(), caKey.get(), 3, -400, -1, cnpj);
    Cert cnOnly = certificate(key.get(), name, ca.get(), caKey.get(), 4, -1, 365, {});

    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, ca.get());
    char* data = nullptr;
    long size = BIO_get_mem_data(bio, &data);
    out.caPemText.assign(data, static_cast<size_t>(size));
    BIO_free(bio);
    fiscal_cert_detail::writeFile(out.caPem, out.caPemText);

    writePfx(out.pfx, password, key.get(), valid.get(), NID_aes_256_cbc, NID_aes_256_cbc, nullptr);
    writePfx(out.expiredPfx, password, key.get(), expired.get(), NID_aes_256_cbc, NID_aes_256_cbc, nullptr);
    writePfx(out.noIcpPfx, password, key.get(), cnOnly.get(), NID_aes_256_cbc, NID_aes_256_cbc, nullptr);

    // RC2 lives in the legacy provider: load it in a context of this helper's own only.
    // The providers are unloaded before their context is freed (declared after it, so they go
    // first).
    std::unique_ptr<OSSL_LIB_CTX, CtxFree> legacy(OSSL_LIB_CTX_new());
    if (!legacy) throw std::runtime_error("OpenSSL context");
    std::unique_ptr<OSSL_PROVIDER, ProviderUnload> padrao(OSSL_PROVIDER_load(legacy.get(), "default"));
    std::unique_ptr<OSSL_PROVIDER, ProviderUnload> legado(OSSL_PROVIDER_load(legacy.get(), "legacy"));
    if (!padrao || !legado) throw std::runtime_error("OpenSSL's legacy provider is not installed");
    writePfx(out.legacyPfx, password, key.get(), valid.get(), NID_pbe_WithSHA1And3_Key_TripleDES_CBC,
             NID_pbe_WithSHA1And40BitRC2_CBC, legacy.get());
    return out;
}

// A self-signed e-CNPJ-like certificate for one company (RSA 2048, the CNPJ in the ICP-Brasil field
// and in the common name "NAME:CNPJ", valid from yesterday for `days` days, setValidity), as the bytes of a
// PKCS #12 file (AES-256) opened by password. Good for signing notes a test authority accepts; no
// real authority trusts it.
inline std::string makeCompanyPfx(const std::string& companyName, const std::string& cnpj,
                                  const std::string& password, long days = 3650) {
    using namespace fiscal_cert_detail;
    Key key(EVP_RSA_gen(2048));
    if (!key) throw std::runtime_error("cannot make an RSA key");
    Cert cert = certificate(key.get(), companyName + ":" + cnpj, nullptr, nullptr, 1, -1, days, cnpj, true);
    return pfxBytes(password, key.get(), cert.get(), NID_aes_256_cbc, NID_aes_256_cbc, nullptr);
}

}  // namespace pdv::test
