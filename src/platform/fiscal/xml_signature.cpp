#include "platform/fiscal/xml_signature.h"

#include "platform/fiscal/note_document.h"
#include "platform/fiscal/xml_tree.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/valid.h>
#include <libxml/xmlsave.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <xmlsec/app.h>
#include <xmlsec/base64.h>
#include <xmlsec/crypto.h>
#include <xmlsec/errors.h>
#include <xmlsec/keysmngr.h>
#include <xmlsec/openssl/evp.h>
#include <xmlsec/openssl/x509.h>
#include <xmlsec/templates.h>
#include <xmlsec/xmldsig.h>
#include <xmlsec/xmlsec.h>
#include <xmlsec/xmltree.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <optional>

namespace pdv::platform::fiscal {

namespace {

using namespace xml;

// xmlsec reports through one process-wide callback; each thread keeps its own first message.
thread_local std::string tlsXmlSecError;

void collectXmlSecError(const char* /*file*/, int /*line*/, const char* func, const char* errorObject,
                        const char* errorSubject, int reason, const char* msg) {
    if (!tlsXmlSecError.empty()) return;
    const char* reasonText = xmlSecErrorsGetMsg(static_cast<xmlSecSize>(0));
    for (xmlSecSize i = 0; xmlSecErrorsGetCode(i) != 0; ++i)
        if (xmlSecErrorsGetCode(i) == reason) reasonText = xmlSecErrorsGetMsg(i);
    tlsXmlSecError = std::string(reasonText ? reasonText : "erro") + (msg ? std::string(": ") + msg : "") +
                     " (" + (func ? func : "") + (errorObject ? std::string(" ") + errorObject : "") +
                     (errorSubject ? std::string(" ") + errorSubject : "") + ")";
}

struct KeyFree {
    void operator()(xmlSecKey* k) const { xmlSecKeyDestroy(k); }
};
struct DsigFree {
    void operator()(xmlSecDSigCtx* c) const { xmlSecDSigCtxDestroy(c); }
};
struct MngrFree {
    void operator()(xmlSecKeysMngr* m) const { xmlSecKeysMngrDestroy(m); }
};

Doc parseNote(const std::string& xmlText) {
    try {
        return parse(xmlText);
    } catch (const XmlError& e) {
        throw SignatureError(e.what());
    }
}

struct Note {
    xmlNode* nfe = nullptr;
    xmlNode* infNFe = nullptr;
    std::string id;
};

// Finds NFe/infNFe and registers infNFe's Id attribute as the document's ID, so "#NFe..." resolves.
Note locate(xmlDoc* doc) {
    Note note;
    note.nfe = findNfe(xmlDocGetRootElement(doc));
    if (!note.nfe) throw SignatureError("XML sem o grupo NFe");
    note.infNFe = child(note.nfe, "infNFe", kNfeNs);
    if (!note.infNFe) throw SignatureError("XML sem o grupo infNFe");
    xmlAttr* attr = xmlHasProp(note.infNFe, BAD_CAST "Id");
    xmlChar* value = attr ? xmlNodeListGetString(doc, attr->children, 1) : nullptr;
    if (value) {
        note.id = reinterpret_cast<const char*>(value);
        xmlFree(value);
    }
    if (note.id.empty()) throw SignatureError("infNFe sem o atributo Id");
    if (!xmlGetID(doc, BAD_CAST note.id.c_str()) && !xmlAddID(nullptr, doc, BAD_CAST note.id.c_str(), attr))
        throw SignatureError("Id da infNFe repetido ou inválido");
    return note;
}

std::string takeXmlSecError(const char* fallback) {
    std::string error = tlsXmlSecError.empty() ? fallback : tlsXmlSecError;
    tlsXmlSecError.clear();
    return error;
}

// The signer's key for one signature: the certificate's own key and certificate, parsed when the
// certificate was loaded, each taken with a reference of its own (never parsed again per note).
std::unique_ptr<xmlSecKey, KeyFree> signingKey(const Certificate& cert) {
    EVP_PKEY* privateKey = cert.privateKey();
    X509* x509 = cert.x509();
    if (!privateKey || !x509) throw SignatureError("Falha ao carregar a chave do certificado: sem chave");
    std::unique_ptr<xmlSecKey, KeyFree> key(xmlSecKeyCreate());
    if (!key) throw SignatureError("Falha ao carregar a chave do certificado: " + takeXmlSecError("chave"));
    EVP_PKEY_up_ref(privateKey);
    xmlSecKeyData* value = xmlSecOpenSSLEvpKeyAdopt(privateKey);
    if (!value) EVP_PKEY_free(privateKey);
    if (!value || xmlSecKeySetValue(key.get(), value) < 0) {
        if (value) xmlSecKeyDataDestroy(value);
        throw SignatureError("Falha ao carregar a chave do certificado: " + takeXmlSecError("chave"));
    }
    xmlSecKeyData* certificates = xmlSecKeyEnsureData(key.get(), xmlSecOpenSSLKeyDataX509Id);
    X509_up_ref(x509);
    if (!certificates || xmlSecOpenSSLKeyDataX509AdoptCert(certificates, x509) < 0) {
        X509_free(x509);
        throw SignatureError("Falha ao carregar o certificado da chave: " + takeXmlSecError("certificado"));
    }
    return key;
}

}  // namespace

void initXmlSecurity() {
    static std::once_flag once;
    static std::string failure;
    std::call_once(once, [] {
        loadOpenSslProviders();
        xml::initLibxml();
        // The authority rejects line breaks between tags and inside Base64 values.
        xmlSecSetDefaultLineFeed(BAD_CAST "");
        xmlSecBase64SetDefaultLineSize(1 << 24);
        if (xmlSecInit() < 0) {
            failure = "xmlSecInit";
        } else if (xmlSecCheckVersion() != 1) {
            failure = "versão da biblioteca xmlsec";
        } else if (xmlSecCryptoAppInit(nullptr) < 0) {
            failure = "xmlSecCryptoAppInit";
        } else if (xmlSecCryptoInit() < 0) {
            failure = "xmlSecCryptoInit";
        }
        xmlSecErrorsSetCallback(collectXmlSecError);
    });
    if (!failure.empty()) throw SignatureError("Falha ao iniciar a assinatura digital (" + failure + ")");
}

std::string signNote(const std::string& xmlText, const Certificate& cert) {
    std::optional<NoteDocument> doc;
    try {
        doc.emplace(xmlText);
    } catch (const XmlError& e) {
        throw SignatureError(e.what());
    }
    doc->sign(cert);
    try {
        return doc->text();
    } catch (const XmlError& e) {
        throw SignatureError(e.what());
    }
}

void NoteDocument::sign(const Certificate& cert) {
    initXmlSecurity();
    tlsXmlSecError.clear();
    Note note = locate(doc_);

    if (xmlNode* old = child(note.nfe, "Signature", kDsigNs)) {
        xmlUnlinkNode(old);
        xmlFreeNode(old);
    }
    xmlNode* signature =
        xmlSecTmplSignatureCreate(doc_, xmlSecTransformInclC14NId, xmlSecTransformRsaSha1Id, nullptr);
    if (!signature) throw SignatureError("falha ao montar a assinatura: " + takeXmlSecError("modelo"));
    // Last child of NFe: after infNFe and, in an NFC-e, after infNFeSupl.
    xmlAddChild(note.nfe, signature);
    std::string uri = "#" + note.id;
    xmlNode* reference = xmlSecTmplSignatureAddReference(signature, xmlSecTransformSha1Id, nullptr,
                                                         BAD_CAST uri.c_str(), nullptr);
    xmlNode* keyInfo = xmlSecTmplSignatureEnsureKeyInfo(signature, nullptr);
    xmlNode* x509Data = keyInfo ? xmlSecTmplKeyInfoAddX509Data(keyInfo) : nullptr;
    if (!reference || !xmlSecTmplReferenceAddTransform(reference, xmlSecTransformEnvelopedId) ||
        !xmlSecTmplReferenceAddTransform(reference, xmlSecTransformInclC14NId) || !x509Data ||
        !xmlSecTmplX509DataAddCertificate(x509Data))
        throw SignatureError("falha ao montar a assinatura: " + takeXmlSecError("modelo"));

    std::unique_ptr<xmlSecDSigCtx, DsigFree> ctx(xmlSecDSigCtxCreate(nullptr));
    if (!ctx) throw SignatureError("falha ao criar o contexto da assinatura");
    ctx->signKey = signingKey(cert).release();  // the context frees it
    if (xmlSecDSigCtxSign(ctx.get(), signature) < 0)
        throw SignatureError("Falha ao assinar a nota: " + takeXmlSecError("assinatura"));
}

SignatureCheck verifyNote(const std::string& xmlText, const std::string& trustedCaPem) {
    SignatureCheck result;
    try {
        initXmlSecurity();
        tlsXmlSecError.clear();
        Doc doc = parseNote(xmlText);
        Note note = locate(doc.get());
        xmlNode* signature = child(note.nfe, "Signature", kDsigNs);
        if (!signature) throw SignatureError("Nota sem assinatura");
        xmlNode* signedInfo = child(signature, "SignedInfo", kDsigNs);
        int references = 0;
        std::string uri;
        for (xmlNode* c = signedInfo ? signedInfo->children : nullptr; c; c = c->next) {
            if (!is(c, "Reference", kDsigNs)) continue;
            ++references;
            xmlChar* value = xmlGetProp(c, BAD_CAST "URI");
            uri = value ? reinterpret_cast<const char*>(value) : "";
            xmlFree(value);
        }
        if (references != 1 || uri != "#" + note.id)
            throw SignatureError("A assinatura não se refere à infNFe " + note.id);

        std::unique_ptr<xmlSecKeysMngr, MngrFree> manager(xmlSecKeysMngrCreate());
        if (!manager || xmlSecCryptoAppDefaultKeysMngrInit(manager.get()) < 0)
            throw SignatureError("falha ao criar o gerenciador de chaves");
        if (!trustedCaPem.empty() &&
            xmlSecCryptoAppKeysMngrCertLoadMemory(manager.get(),
                                                  reinterpret_cast<const xmlSecByte*>(trustedCaPem.data()),
                                                  static_cast<xmlSecSize>(trustedCaPem.size()),
                                                  xmlSecKeyDataFormatPem, xmlSecKeyDataTypeTrusted) < 0)
            throw SignatureError("Falha ao carregar a autoridade certificadora: " + takeXmlSecError("CA"));
        std::unique_ptr<xmlSecDSigCtx, DsigFree> ctx(xmlSecDSigCtxCreate(manager.get()));
        if (!ctx) throw SignatureError("falha ao criar o contexto da assinatura");
        if (trustedCaPem.empty())
            ctx->keyInfoReadCtx.flags |= XMLSEC_KEYINFO_FLAGS_X509DATA_DONT_VERIFY_CERTS;
        ctx->enabledReferenceUris = xmlSecTransformUriTypeSameDocument;
        // The key comes from the certificate, never from a bare key value.
        if (xmlSecPtrListAdd(&ctx->keyInfoReadCtx.enabledKeyData, BAD_CAST xmlSecKeyDataX509Id) < 0)
            throw SignatureError("falha ao restringir a chave ao certificado");
        if (xmlSecDSigCtxVerify(ctx.get(), signature) < 0)
            throw SignatureError("Assinatura não verificada: " + takeXmlSecError("erro do verificador"));
        if (ctx->status != xmlSecDSigStatusSucceeded)
            throw SignatureError("Assinatura inválida: " +
                                 takeXmlSecError("o resumo ou a assinatura não confere"));
        result.ok = true;
    } catch (const std::exception& e) {
        result.error = e.what();
    }
    tlsXmlSecError.clear();
    return result;
}

std::string signatureDigestValue(const std::string& xmlText) {
    try {
        return NoteDocument(xmlText).digestValue();
    } catch (const XmlError& e) {
        throw SignatureError(e.what());
    }
}

std::string NoteDocument::digestValue() const {
    xmlNode* nfe = findNfe(xmlDocGetRootElement(doc_));
    xmlNode* reference =
        child(child(child(nfe, "Signature", kDsigNs), "SignedInfo", kDsigNs), "Reference", kDsigNs);
    return xml::text(child(reference, "DigestValue", kDsigNs));
}

}  // namespace pdv::platform::fiscal
