/*
 * Opens PKCS #12 certificates with OpenSSL. fromPkcs12 first looks in a small most-recently-used
 * list keyed by a SHA-256 of the file's length, bytes and password. On a miss, parsePkcs12 checks
 * the password against the MAC, extracts the key and certificate, and checks that they match. It
 * then copies out the validity, CNPJ, subject, PEM texts and Base64 DER. The parsed key and
 * certificate go into one Parsed shared by every copy, and each parse first makes sure the OpenSSL
 * providers are loaded once per process.
 */
#include "platform/fiscal/certificate.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/provider.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <array>
#include <cctype>
#include <cstdint>
#include <ctime>
#include <fstream>
#include <iterator>
#include <list>
#include <mutex>
#include <sstream>

#include "platform/format/shop_clock.h"

namespace pdv::platform::fiscal {

WrongCertificatePasswordError::WrongCertificatePasswordError()
    : CertificateError("Senha do certificado invalida") {}

UnreadableCertificateError::UnreadableCertificateError(const std::string& detail)
    : CertificateError("Não foi possível ler o certificado digital: " + detail) {}

ExpiredCertificateError::ExpiredCertificateError() : CertificateError("Certificado Vencido") {}

namespace {

// Loading any provider by hand stops OpenSSL from loading "default" by itself, so both; "legacy"
// is missing on some systems, and older files then fail to open with their own message. They
// stay loaded for the whole run.
struct ProvedoresOpenSsl {
    // Members initialize in declaration order, so default loads before legacy, and the destructor
    // unloads them in reverse.
    OSSL_PROVIDER* padrao = OSSL_PROVIDER_load(nullptr, "default");
    OSSL_PROVIDER* legado = OSSL_PROVIDER_load(nullptr, "legacy");
    ProvedoresOpenSsl() {
        // A failed legacy load leaves errors queued on this thread; clearing them keeps
        // openSslError from reporting them for a later, unrelated failure.
        if (!legado) ERR_clear_error();
    }
    ~ProvedoresOpenSsl() {
        if (legado) OSSL_PROVIDER_unload(legado);
        if (padrao) OSSL_PROVIDER_unload(padrao);
    }
    ProvedoresOpenSsl(const ProvedoresOpenSsl&) = delete;
    ProvedoresOpenSsl& operator=(const ProvedoresOpenSsl&) = delete;
};

}  // namespace

void loadOpenSslProviders() {
    // A function-local static: it is constructed once even when threads race, and destroyed at
    // exit.
    static const ProvedoresOpenSsl provedores;
}

namespace {

// These deleters let unique_ptr free each OpenSSL object with its own free function on every path,
// throws included.
struct BioFree {
    void operator()(BIO* b) const { BIO_free(b); }
};
struct P12Free {
    void operator()(PKCS12* p) const { PKCS12_free(p); }
};
struct KeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CertFree {
    void operator()(X509* x) const { X509_free(x); }
};
struct CertStackFree {
    void operator()(STACK_OF(X509) * s) const { sk_X509_pop_free(s, X509_free); }
};
struct NamesFree {
    void operator()(GENERAL_NAMES* n) const { GENERAL_NAMES_free(n); }
};
struct ObjFree {
    void operator()(ASN1_OBJECT* o) const { ASN1_OBJECT_free(o); }
};

// Reports the oldest queued error and drops the rest; with nothing queued it gives formato
// desconhecido.
std::string openSslError() {
    unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0) return "formato desconhecido";
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    return text;
}

std::string bioText(BIO* bio) {
    char* data = nullptr;
    // BIO_get_mem_data points into the BIO's own buffer; the string copies it before the BIO is
    // freed.
    long size = BIO_get_mem_data(bio, &data);
    return size > 0 ? std::string(data, static_cast<size_t>(size)) : std::string();
}

std::string digitsOf(const unsigned char* data, int size) {
    // Keeps digits only: 12.345.678/0001-95 gives 12345678000195.
    std::string out;
    for (int i = 0; i < size; ++i)
        if (std::isdigit(data[i])) out += static_cast<char>(data[i]);
    return out;
}

// ICP-Brasil puts the company's CNPJ in an otherName of the subject's alternative names under
// OID 2.16.76.1.3.3 (some issuers also in the subject itself).
std::string cnpjFromIcpField(X509* cert) {
    // With no_name set to 1 the text is read only as a dotted number; a null object means no CNPJ
    // can be looked for.
    std::unique_ptr<ASN1_OBJECT, ObjFree> oid(OBJ_txt2obj("2.16.76.1.3.3", 1));
    if (!oid) return {};
    std::unique_ptr<GENERAL_NAMES, NamesFree> names(
        static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(cert, NID_subject_alt_name, nullptr, nullptr)));
    if (names) {
        for (int i = 0; i < sk_GENERAL_NAME_num(names.get()); ++i) {
            const GENERAL_NAME* name = sk_GENERAL_NAME_value(names.get(), i);
            if (name->type != GEN_OTHERNAME || OBJ_cmp(name->d.otherName->type_id, oid.get()) != 0) continue;
            const ASN1_TYPE* value = name->d.otherName->value;
            // BOOLEAN, OBJECT and NULL values live in other members of the ASN1_TYPE union than
            // asn1_string, so they are skipped rather than read as a string.
            if (!value || value->type == V_ASN1_BOOLEAN || value->type == V_ASN1_OBJECT ||
                value->type == V_ASN1_NULL || !value->value.asn1_string)
                continue;
            std::string digits = digitsOf(value->value.asn1_string->data, value->value.asn1_string->length);
            // Only exactly 14 digits counts; any other count goes on to the next name.
            if (digits.size() == 14) return digits;
        }
    }
    X509_NAME* subject = X509_get_subject_name(cert);
    // Only the first subject entry under the OID is looked at.
    int index = X509_NAME_get_index_by_OBJ(subject, oid.get(), -1);
    if (index >= 0) {
        const ASN1_STRING* data = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, index));
        std::string digits = digitsOf(ASN1_STRING_get0_data(data), ASN1_STRING_length(data));
        if (digits.size() == 14) return digits;
    }
    return {};
}

// e-CNPJ common names read "COMPANY NAME:12345678000195".
std::string cnpjFromCommonName(X509* cert) {
    X509_NAME* subject = X509_get_subject_name(cert);
    // Each search starts after the previous index, so every common name is tried in order.
    for (int index = X509_NAME_get_index_by_NID(subject, NID_commonName, -1); index >= 0;
         index = X509_NAME_get_index_by_NID(subject, NID_commonName, index)) {
        unsigned char* utf8 = nullptr;
        int size = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, index)));
        // An entry that does not convert to UTF-8 is skipped.
        if (size < 0) continue;
        std::string cn(reinterpret_cast<char*>(utf8), static_cast<size_t>(size));
        OPENSSL_free(utf8);
        // The last colon is taken, so a name holding colons still works: A:B:12345678000195 gives
        // the digits.
        auto colon = cn.rfind(':');
        if (colon == std::string::npos) continue;
        std::string tail = cn.substr(colon + 1);
        std::string digits =
            digitsOf(reinterpret_cast<const unsigned char*>(tail.data()), static_cast<int>(tail.size()));
        // The tail must be digits only: 12.345.678/0001-95 has 14 digits in 18 characters and is
        // refused.
        if (digits.size() == 14 && digits.size() == tail.size()) return digits;
    }
    return {};
}

std::chrono::system_clock::time_point timeOf(const ASN1_TIME* time) {
    std::tm tm{};
    if (!ASN1_TIME_to_tm(time, &tm)) throw UnreadableCertificateError("validade ilegível");
    // ASN1_TIME_to_tm fills the tm in UTC, so timegm, not the local-time mktime, turns it into an
    // instant.
    return std::chrono::system_clock::from_time_t(timegm(&tm));
}

}  // namespace

struct Certificate::Parsed {
    std::unique_ptr<EVP_PKEY, KeyFree> key;
    std::unique_ptr<X509, CertFree> cert;
};

EVP_PKEY* Certificate::privateKey() const {
    // Null when parsed_ is empty, as for a default-constructed Certificate.
    return parsed_ ? parsed_->key.get() : nullptr;
}

X509* Certificate::x509() const {
    return parsed_ ? parsed_->cert.get() : nullptr;
}

Certificate Certificate::loadPkcs12(const std::filesystem::path& file, const std::string& password) {
    std::ifstream in(file, std::ios::binary);
    // Only the file name goes into the message, not the whole path.
    if (!in) throw UnreadableCertificateError("arquivo " + file.filename().string() + " não encontrado");
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // bad() tells a read failure apart from the end of file at which the read stops.
    if (in.bad()) throw UnreadableCertificateError("falha ao ler " + file.filename().string());
    return fromPkcs12(bytes, password);
}

namespace {

using Digest = std::array<unsigned char, 32>;

// SHA-256 of the file's length, its bytes and the password.
Digest digestOf(const std::string& bytes, const std::string& password) {
    Digest digest{};
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // The length comes first so the boundary between bytes and password is fixed: file AB with
    // password C and file A with password BC hash apart.
    const std::uint64_t size = bytes.size();
    unsigned int length = 0;
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1 ||
        EVP_DigestUpdate(ctx.get(), &size, sizeof size) != 1 ||
        EVP_DigestUpdate(ctx.get(), bytes.data(), bytes.size()) != 1 ||
        EVP_DigestUpdate(ctx.get(), password.data(), password.size()) != 1 ||
        EVP_DigestFinal_ex(ctx.get(), digest.data(), &length) != 1 || length != digest.size())
        throw UnreadableCertificateError(openSslError());
    return digest;
}

// The most entries fromPkcs12's list keeps; a fifth pushes out the least recently used.
constexpr std::size_t kCertificatesKept = 4;

}  // namespace

Certificate Certificate::fromPkcs12(const std::string& bytes, const std::string& password) {
    // OpenSSL and its providers start before the kept certificates, so they are still there when
    // the kept keys are freed at exit.
    loadOpenSslProviders();
    // The most recently used first.
    static std::mutex mutex;
    static std::list<std::pair<Digest, Certificate>> kept;
    const Digest digest = digestOf(bytes, password);
    {
        std::lock_guard lock(mutex);
        for (auto it = kept.begin(); it != kept.end(); ++it)
            if (it->first == digest) {
                // splice moves the hit to the front without copying, and the returned copy shares
                // its parsed key and certificate.
                kept.splice(kept.begin(), kept, it);
                return kept.front().second;
            }
    }
    // Parsing runs outside the lock, so a slow key derivation does not hold up lookups in other
    // threads; a throw here leaves the list untouched.
    Certificate loaded = parsePkcs12(bytes, password);
    std::lock_guard lock(mutex);
    kept.emplace_front(digest, loaded);
    // Dropping the back drops the least recently used entry.
    if (kept.size() > kCertificatesKept) kept.pop_back();
    return loaded;
}

Certificate Certificate::parsePkcs12(const std::string& bytes, const std::string& password) {
    loadOpenSslProviders();
    // Starts with an empty queue so that openSslError reports this parse's own error.
    ERR_clear_error();
    // The memory BIO reads bytes in place, and bytes outlives it here.
    std::unique_ptr<BIO, BioFree> in(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
    std::unique_ptr<PKCS12, P12Free> p12(in ? d2i_PKCS12_bio(in.get(), nullptr) : nullptr);
    if (!p12)
        throw UnreadableCertificateError("o arquivo não é um certificado PKCS #12 (" + openSslError() + ")");

    // An empty password may have been written as no password at all; OpenSSL tells them apart.
    const char* pass = password.c_str();
    // With a MAC, a nonempty wrong password throws. An empty password that fails is tried again as
    // no password, and if that verifies, pass becomes null for PKCS12_parse.
    if (PKCS12_mac_present(p12.get())) {
        if (!PKCS12_verify_mac(p12.get(), pass, static_cast<int>(password.size()))) {
            if (!password.empty() || !PKCS12_verify_mac(p12.get(), nullptr, 0)) {
                ERR_clear_error();
                throw WrongCertificatePasswordError();
            }
            pass = nullptr;
        }
    }
    EVP_PKEY* rawKey = nullptr;
    X509* rawCert = nullptr;
    STACK_OF(X509)* rawChain = nullptr;
    bool parsed = PKCS12_parse(p12.get(), pass, &rawKey, &rawCert, &rawChain) == 1;
    // Ownership is taken at once, so whatever PKCS12_parse returned is freed on every throw below.
    std::unique_ptr<EVP_PKEY, KeyFree> key(rawKey);
    std::unique_ptr<X509, CertFree> cert(rawCert);
    std::unique_ptr<STACK_OF(X509), CertStackFree> chain(rawChain);
    if (!parsed) {
        if (!PKCS12_mac_present(p12.get())) {  // no MAC: a wrong password shows up only here
            // ERR_peek_last_error reads the newest error without removing it; a PKCS12 or EVP
            // error there is taken as a wrong password, and anything else as an unreadable file.
            unsigned long code = ERR_peek_last_error();
            if (ERR_GET_LIB(code) == ERR_LIB_PKCS12 || ERR_GET_LIB(code) == ERR_LIB_EVP) {
                ERR_clear_error();
                throw WrongCertificatePasswordError();
            }
        }
        throw UnreadableCertificateError(openSslError());
    }
    if (!key || !cert) throw UnreadableCertificateError("o arquivo não traz a chave e o certificado");
    if (X509_check_private_key(cert.get(), key.get()) != 1)
        throw UnreadableCertificateError("a chave não corresponde ao certificado (" + openSslError() + ")");

    Certificate c;
    c.notBefore_ = timeOf(X509_get0_notBefore(cert.get()));
    c.notAfter_ = timeOf(X509_get0_notAfter(cert.get()));
    c.cnpj_ = cnpjFromIcpField(cert.get());
    if (c.cnpj_.empty()) c.cnpj_ = cnpjFromCommonName(cert.get());

    std::unique_ptr<BIO, BioFree> out(BIO_new(BIO_s_mem()));
    // ESC_MSB is cleared so bytes above 0x7F are written as they are rather than escaped, which
    // keeps UTF-8 names, accented ones included, readable.
    X509_NAME_print_ex(out.get(), X509_get_subject_name(cert.get()), 0,
                       XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB);
    c.subject_ = bioText(out.get());

    out.reset(BIO_new(BIO_s_mem()));
    if (!PEM_write_bio_X509(out.get(), cert.get())) throw UnreadableCertificateError(openSslError());
    c.certificatePem_ = bioText(out.get());
    out.reset(BIO_new(BIO_s_mem()));
    if (!PEM_write_bio_PrivateKey(out.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr))
        throw UnreadableCertificateError(openSslError());
    c.privateKeyPem_ = bioText(out.get());

    // A null output pointer asks only for the size.
    int derSize = i2d_X509(cert.get(), nullptr);
    if (derSize <= 0) throw UnreadableCertificateError(openSslError());
    std::string der(static_cast<size_t>(derSize), '\0');
    auto* p = reinterpret_cast<unsigned char*>(der.data());
    // This call writes the bytes and moves p past them.
    i2d_X509(cert.get(), &p);
    // Four characters per three bytes, rounded up, plus one for the NUL that EVP_EncodeBlock adds:
    // 1000 bytes need 4*334+1 = 1337.
    std::string b64(static_cast<size_t>(4 * ((derSize + 2) / 3)) + 1, '\0');
    int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(b64.data()),
                                  reinterpret_cast<const unsigned char*>(der.data()), derSize);
    // written counts no NUL, and the block has no line breaks, so one line remains.
    b64.resize(static_cast<size_t>(written));
    c.certificateBase64_ = b64;
    // The key and certificate move into Parsed only after every check and copy has passed.
    c.parsed_ = std::make_shared<const Parsed>(Parsed{std::move(key), std::move(cert)});
    return c;
}

bool Certificate::expired(TimePoint now) const {
    // Both bounds count as valid; only an instant strictly outside them is expired.
    return now < notBefore_ || now > notAfter_;
}

bool Certificate::expired() const {
    // The shop clock's milliseconds are taken as counted from system_clock's epoch.
    return expired(TimePoint(std::chrono::milliseconds(platform::format::instantMsecs())));
}

void Certificate::requireValid(TimePoint now) const {
    if (expired(now)) throw ExpiredCertificateError();
}

void Certificate::requireValid() const {
    if (expired()) throw ExpiredCertificateError();
}

}  // namespace pdv::platform::fiscal
