// The shop's digital certificate (PKCS #12, e-CNPJ A1): loaded with its password through
// OpenSSL, its subject's CNPJ, its validity, its key and certificate as PEM text for the
// web-service client, and the same key and certificate as OpenSSL holds them, read once when the
// file is loaded, for the signature of every note. The password is never kept nor logged.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

// OpenSSL's own types (EVP_PKEY, X509), declared here so the header needs none of its headers.
struct evp_pkey_st;
struct x509_st;

namespace pdv::platform::fiscal {

// Every failure to use a certificate; the message is the one shown to the operator.
class CertificateError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};
// The password does not open the file.
class WrongCertificatePasswordError : public CertificateError {
  public:
    WrongCertificatePasswordError();
};
// The file is missing, unreadable, or not a PKCS #12 with a key and its certificate.
class UnreadableCertificateError : public CertificateError {
  public:
    explicit UnreadableCertificateError(const std::string& detail);
};
// The certificate's validity has ended (or not yet begun).
class ExpiredCertificateError : public CertificateError {
  public:
    ExpiredCertificateError();
};

class Certificate {
  public:
    // An instant of the certificate's validity.
    using TimePoint = std::chrono::system_clock::time_point;

    // Reads a PKCS #12 file; older files (RC2, 3DES) open too. Throws
    // WrongCertificatePasswordError or UnreadableCertificateError. An expired certificate
    // loads (the set-up goes on and tells the operator); requireValid() refuses it.
    //
    // The last few certificates opened are kept in memory, each under a SHA-256 digest of the
    // file's bytes and the password (never the password itself): the same bytes opened again
    // with the same password give the certificate already loaded, its key parsed once, without
    // the file's key derivation again. Other bytes (a new certificate sent by the back office,
    // under the same name or another) or another password open the file anew; a failure is
    // never kept.
    static Certificate loadPkcs12(const std::filesystem::path& file, const std::string& password);
    static Certificate fromPkcs12(const std::string& bytes, const std::string& password);

    // Throws ExpiredCertificateError when the shop clock's instant (or `now`) is outside the
    // validity.
    void requireValid() const;
    void requireValid(TimePoint now) const;
    bool expired() const;
    bool expired(TimePoint now) const;

    // The company's CNPJ (14 digits) from the ICP-Brasil field (OID 2.16.76.1.3.3) when the
    // certificate has it, otherwise from the common name's "NAME:CNPJ" form; empty when neither.
    const std::string& cnpj() const { return cnpj_; }
    // The subject in one line ("CN=...,O=...").
    const std::string& subject() const { return subject_; }
    TimePoint notBefore() const { return notBefore_; }
    TimePoint notAfter() const { return notAfter_; }

    // PEM texts: the signer's certificate alone, and its private key (unencrypted: a secret,
    // kept in memory only).
    const std::string& certificatePem() const { return certificatePem_; }
    const std::string& privateKeyPem() const { return privateKeyPem_; }
    // The certificate's DER bytes in Base64 on one line, as KeyInfo carries it.
    const std::string& certificateBase64() const { return certificateBase64_; }

    // The private key and the signer's certificate parsed once, when the file was loaded, and
    // shared by every copy of this certificate (read-only: a signer takes its own reference with
    // EVP_PKEY_up_ref / X509_up_ref). A certificate loaded from another file has its own; the
    // key lives in memory only and is wiped by OpenSSL when the last copy goes.
    evp_pkey_st* privateKey() const;
    x509_st* x509() const;

  private:
    struct Parsed;
    Certificate() = default;
    static Certificate parsePkcs12(const std::string& bytes, const std::string& password);
    std::string cnpj_, subject_, certificatePem_, privateKeyPem_, certificateBase64_;
    std::shared_ptr<const Parsed> parsed_;
    TimePoint notBefore_{}, notAfter_{};
};

// Loads OpenSSL's "default" and "legacy" providers once per process (the legacy one opens
// PKCS #12 files made with RC2 or 3DES). Safe from any thread.
void loadOpenSslProviders();

}  // namespace pdv::platform::fiscal
