// An HTTPS server on 127.0.0.1 whose certificate comes from a private CA made for the test.
#pragma once

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "support/escuta_local.h"

namespace pdv::test {

namespace tls_detail {

// Deleters let Key and Cert free the OpenSSL objects through unique_ptr, so keys and certificates
// made before a later step throws are still released.
struct KeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CertFree {
    void operator()(X509* x) const { X509_free(x); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;

// Builds one X.509 v3 extension from a text in OpenSSL's configuration syntax and appends it to
// cert. The context names the issuer and the subject so that values such as "hash" can be worked
// out from the keys. X509_add_ext keeps its own copy, which is why the local extension is freed
// right after.
inline void addExtension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext) throw std::runtime_error("cannot make a certificate extension");
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

// issuer == nullptr: self-signed CA.
inline Cert makeCertificate(EVP_PKEY* key, const char* commonName, X509* issuer, EVP_PKEY* issuerKey,
                            long serial) {
    Cert cert(X509_new());
    X509* x = cert.get();
    // Version field 2 means X.509 v3, which the extensions below need.
    X509_set_version(x, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x), serial);
    // The certificate is valid from one hour ago to one day ahead, so a small clock difference
    // does not make it not yet valid.
    X509_gmtime_adj(X509_getm_notBefore(x), -3600);
    X509_gmtime_adj(X509_getm_notAfter(x), 24 * 3600);
    X509_set_pubkey(x, key);
    X509_NAME* name = X509_get_subject_name(x);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName),
                               -1, -1, 0);
    // A self-signed CA names itself as issuer. A leaf takes the issuer's subject, which is what
    // chains it to the CA.
    X509_set_issuer_name(x, issuer ? X509_get_subject_name(issuer) : name);
    X509* signer = issuer ? issuer : x;
    if (!issuer) {
        // CA branch: CA:TRUE with keyCertSign lets this certificate sign the leaf.
        addExtension(x, signer, NID_basic_constraints, "critical,CA:TRUE");
        addExtension(x, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
        addExtension(x, signer, NID_subject_key_identifier, "hash");
    } else {
        addExtension(x, signer, NID_basic_constraints, "CA:FALSE");
        addExtension(x, signer, NID_key_usage, "critical,digitalSignature,keyEncipherment");
        addExtension(x, signer, NID_ext_key_usage, "serverAuth");
        addExtension(x, signer, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
    }
    // The leaf is signed with the CA's key; the CA is signed with its own.
    if (X509_sign(x, issuer ? issuerKey : key, EVP_sha256()) == 0) throw std::runtime_error("cannot sign");
    return cert;
}

// Either cert or key may be null and is then left out. Mode "w" replaces an existing file.
inline void writePem(const std::filesystem::path& file, X509* cert, EVP_PKEY* key) {
    FILE* f = std::fopen(file.c_str(), "w");
    if (!f) throw std::runtime_error("cannot write " + file.string());
    if (cert) PEM_write_X509(f, cert);
    if (key) PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(f);
}

}  // namespace tls_detail

class TlsServer {
  public:
    // routes adds the test's own handlers beside "/ping" before the server starts.
    using Routes = std::function<void(httplib::SSLServer&)>;

    // Order matters here. Keys and certificates are made and written first because SSLServer loads
    // them from the files. Routes are registered before the port is bound and the listening thread
    // starts. Any failure throws before a thread exists.
    explicit TlsServer(const std::filesystem::path& folder, const Routes& routes = {})
        : caFile_(folder / "ca.pem") {
        using namespace tls_detail;
        Key caKey(EVP_EC_gen("P-256"));
        Key serverKey(EVP_EC_gen("P-256"));
        if (!caKey || !serverKey) throw std::runtime_error("cannot make keys");
        Cert ca = makeCertificate(caKey.get(), "pdv test CA", nullptr, nullptr, 1);
        Cert leaf = makeCertificate(serverKey.get(), "127.0.0.1", ca.get(), caKey.get(), 2);
        writePem(caFile_, ca.get(), nullptr);
        writePem(folder / "server.pem", leaf.get(), nullptr);
        writePem(folder / "server.key", nullptr, serverKey.get());

        server_ = std::make_unique<httplib::SSLServer>((folder / "server.pem").c_str(),
                                                       (folder / "server.key").c_str());
        if (!server_->is_valid()) throw std::runtime_error("TLS server did not load its certificate");
        server_->Get("/ping", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("pong", "text/plain");
        });
        if (routes) routes(*server_);
        // Binds to a free port on the loopback address only; a negative result is a failure.
        port_ = server_->bind_to_any_port("127.0.0.1");
        if (port_ < 0) throw std::runtime_error("TLS server cannot bind");
        thread_ = escutarEmFundo(*server_, "the TLS server");
    }
    // stop() comes before join() so the thread's listening loop returns; joining first would
    // block.
    ~TlsServer() {
        server_->stop();
        thread_.join();
    }

    std::string baseUrl() const { return "https://127.0.0.1:" + std::to_string(port_) + "/"; }
    const std::filesystem::path& caFile() const { return caFile_; }

  private:
    std::filesystem::path caFile_;
    std::unique_ptr<httplib::SSLServer> server_;
    std::thread thread_;
    int port_ = 0;
};

}  // namespace pdv::test
