#include "platform/fiscal/xml_signature.h"

#include "platform/fiscal/note_document.h"
#include "platform/fiscal/xml_tree.h"
#include "platform/fiscal/xmlsec_api.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/valid.h>
#include <libxml/xmlsave.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>

namespace pdv::platform::fiscal {

namespace {

using namespace xml;

// xmlsec reports through one process-wide callback; each thread keeps its own first message.
thread_local std::string tlsXmlSecError;
// The table xmlsec was started with: the callback and the deleters of xmlsec's objects, which exist
// only once it was, call through it.
std::atomic<const XmlSecApi*> startedApi{nullptr};

void collectXmlSecError(const char* /*file*/, int /*line*/, const char* func, const char* errorObject,
                        const char* errorSubject, int reason, const char* msg) {
    if (!tlsXmlSecError.empty()) return;
    const XmlSecApi& api = *startedApi.load();
    const char* reasonText = api.errorsGetMsg(static_cast<xmlSecSize>(0));
    for (xmlSecSize i = 0; api.errorsGetCode(i) != 0; ++i)
        if (api.errorsGetCode(i) == reason) reasonText = api.errorsGetMsg(i);
    tlsXmlSecError = std::string(reasonText ? reasonText : "erro") + (msg ? std::string(": ") + msg : "") +
                     " (" + (func ? func : "") + (errorObject ? std::string(" ") + errorObject : "") +
                     (errorSubject ? std::string(" ") + errorSubject : "") + ")";
}

struct KeyFree {
    void operator()(xmlSecKey* k) const { startedApi.load()->keyDestroy(k); }
};
struct DsigFree {
    void operator()(xmlSecDSigCtx* c) const { startedApi.load()->dsigCtxDestroy(c); }
};
struct MngrFree {
    void operator()(xmlSecKeysMngr* m) const { startedApi.load()->keysMngrDestroy(m); }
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
std::unique_ptr<xmlSecKey, KeyFree> signingKey(const XmlSecApi& api, const Certificate& cert) {
    EVP_PKEY* privateKey = cert.privateKey();
    X509* x509 = cert.x509();
    if (!privateKey || !x509) throw SignatureError("Falha ao carregar a chave do certificado: sem chave");
    std::unique_ptr<xmlSecKey, KeyFree> key(api.keyCreate());
    if (!key) throw SignatureError("Falha ao carregar a chave do certificado: " + takeXmlSecError("chave"));
    EVP_PKEY_up_ref(privateKey);
    xmlSecKeyData* value = api.evpKeyAdopt(privateKey);
    if (!value) EVP_PKEY_free(privateKey);
    if (!value || api.keySetValue(key.get(), value) < 0) {
        if (value) api.keyDataDestroy(value);
        throw SignatureError("Falha ao carregar a chave do certificado: " + takeXmlSecError("chave"));
    }
    xmlSecKeyData* certificates = api.keyEnsureData(key.get(), api.keyDataX509Id());
    X509_up_ref(x509);
    if (!certificates || api.x509AdoptCert(certificates, x509) < 0) {
        X509_free(x509);
        throw SignatureError("Falha ao carregar o certificado da chave: " + takeXmlSecError("certificado"));
    }
    return key;
}

// xmlsec, started once; a SignatureError naming the library when it cannot be loaded.
const XmlSecApi& xmlSecurity() {
    const XmlSecApi* loaded = nullptr;
    try {
        loaded = &xmlSecLibrary().get();
    } catch (const loader::LibraryUnavailable& e) {
        throw SignatureError(std::string("Falha ao iniciar a assinatura digital: ") + e.what());
    }
    const XmlSecApi& api = *loaded;
    static std::once_flag once;
    static std::string failure;
    std::call_once(once, [&api] {
        loadOpenSslProviders();
        xml::initLibxml();
        // The authority rejects line breaks between tags and inside Base64 values.
        api.setDefaultLineFeed(BAD_CAST "");
        api.base64SetDefaultLineSize(1 << 24);
        if (api.init() < 0) {
            failure = "xmlSecInit";
        } else if (api.checkVersionExt(XMLSEC_VERSION_MAJOR, XMLSEC_VERSION_MINOR, XMLSEC_VERSION_SUBMINOR,
                                       xmlSecCheckVersionABICompatible) != 1) {
            failure = "versão da biblioteca xmlsec";
        } else if (api.appInit(nullptr) < 0) {
            failure = "xmlSecCryptoAppInit";
        } else if (api.cryptoInit() < 0) {
            failure = "xmlSecCryptoInit";
        }
        startedApi.store(&api);
        api.errorsSetCallback(collectXmlSecError);
    });
    if (!failure.empty()) throw SignatureError("Falha ao iniciar a assinatura digital (" + failure + ")");
    return api;
}

}  // namespace

void initXmlSecurity() {
    xmlSecurity();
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
    const XmlSecApi& api = xmlSecurity();
    tlsXmlSecError.clear();
    Note note = locate(doc_);

    if (xmlNode* old = child(note.nfe, "Signature", kDsigNs)) {
        xmlUnlinkNode(old);
        xmlFreeNode(old);
    }
    xmlNode* signature =
        api.tmplSignatureCreate(doc_, api.transformInclC14NId(), api.transformRsaSha1Id(), nullptr);
    if (!signature) throw SignatureError("falha ao montar a assinatura: " + takeXmlSecError("modelo"));
    // Last child of NFe: after infNFe and, in an NFC-e, after infNFeSupl.
    xmlAddChild(note.nfe, signature);
    std::string uri = "#" + note.id;
    xmlNode* reference = api.tmplSignatureAddReference(signature, api.transformSha1Id(), nullptr,
                                                       BAD_CAST uri.c_str(), nullptr);
    xmlNode* keyInfo = api.tmplSignatureEnsureKeyInfo(signature, nullptr);
    xmlNode* x509Data = keyInfo ? api.tmplKeyInfoAddX509Data(keyInfo) : nullptr;
    if (!reference || !api.tmplReferenceAddTransform(reference, api.transformEnvelopedId()) ||
        !api.tmplReferenceAddTransform(reference, api.transformInclC14NId()) || !x509Data ||
        !api.tmplX509DataAddCertificate(x509Data))
        throw SignatureError("falha ao montar a assinatura: " + takeXmlSecError("modelo"));

    std::unique_ptr<xmlSecDSigCtx, DsigFree> ctx(api.dsigCtxCreate(nullptr));
    if (!ctx) throw SignatureError("falha ao criar o contexto da assinatura");
    ctx->signKey = signingKey(api, cert).release();  // the context frees it
    if (api.dsigCtxSign(ctx.get(), signature) < 0)
        throw SignatureError("Falha ao assinar a nota: " + takeXmlSecError("assinatura"));
}

SignatureCheck verifyNote(const std::string& xmlText, const std::string& trustedCaPem) {
    SignatureCheck result;
    try {
        const XmlSecApi& api = xmlSecurity();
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

        std::unique_ptr<xmlSecKeysMngr, MngrFree> manager(api.keysMngrCreate());
        if (!manager || api.appDefaultKeysMngrInit(manager.get()) < 0)
            throw SignatureError("falha ao criar o gerenciador de chaves");
        if (!trustedCaPem.empty() &&
            api.appKeysMngrCertLoadMemory(manager.get(),
                                          reinterpret_cast<const xmlSecByte*>(trustedCaPem.data()),
                                          static_cast<xmlSecSize>(trustedCaPem.size()),
                                          xmlSecKeyDataFormatPem, xmlSecKeyDataTypeTrusted) < 0)
            throw SignatureError("Falha ao carregar a autoridade certificadora: " + takeXmlSecError("CA"));
        std::unique_ptr<xmlSecDSigCtx, DsigFree> ctx(api.dsigCtxCreate(manager.get()));
        if (!ctx) throw SignatureError("falha ao criar o contexto da assinatura");
        if (trustedCaPem.empty())
            ctx->keyInfoReadCtx.flags |= XMLSEC_KEYINFO_FLAGS_X509DATA_DONT_VERIFY_CERTS;
        ctx->enabledReferenceUris = xmlSecTransformUriTypeSameDocument;
        // The key comes from the certificate, never from a bare key value.
        if (api.ptrListAdd(&ctx->keyInfoReadCtx.enabledKeyData, BAD_CAST api.keyDataX509Id()) < 0)
            throw SignatureError("falha ao restringir a chave ao certificado");
        if (api.dsigCtxVerify(ctx.get(), signature) < 0)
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
