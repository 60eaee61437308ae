#include "platform/fiscal/xmlsec_api.h"

namespace pdv::platform::fiscal {

namespace {

// The functions of libxmlsec1 itself are found through libxmlsec1-openssl, which needs it.
void resolve(XmlSecApi& api, const loader::Symbols& symbol) {
    symbol(api.init, "xmlSecInit");
    symbol(api.checkVersionExt, "xmlSecCheckVersionExt");
    symbol(api.appInit, "xmlSecOpenSSLAppInit");
    symbol(api.cryptoInit, "xmlSecOpenSSLInit");
    symbol(api.setDefaultLineFeed, "xmlSecSetDefaultLineFeed");
    symbol(api.base64SetDefaultLineSize, "xmlSecBase64SetDefaultLineSize");
    symbol(api.errorsSetCallback, "xmlSecErrorsSetCallback");
    symbol(api.errorsGetCode, "xmlSecErrorsGetCode");
    symbol(api.errorsGetMsg, "xmlSecErrorsGetMsg");
    symbol(api.keyCreate, "xmlSecKeyCreate");
    symbol(api.keyDestroy, "xmlSecKeyDestroy");
    symbol(api.keySetValue, "xmlSecKeySetValue");
    symbol(api.keyEnsureData, "xmlSecKeyEnsureData");
    symbol(api.keyDataDestroy, "xmlSecKeyDataDestroy");
    symbol(api.evpKeyAdopt, "xmlSecOpenSSLEvpKeyAdopt");
    symbol(api.x509AdoptCert, "xmlSecOpenSSLKeyDataX509AdoptCert");
    symbol(api.keyDataX509Id, "xmlSecOpenSSLKeyDataX509GetKlass");
    symbol(api.transformInclC14NId, "xmlSecTransformInclC14NGetKlass");
    symbol(api.transformEnvelopedId, "xmlSecTransformEnvelopedGetKlass");
    symbol(api.transformRsaSha1Id, "xmlSecOpenSSLTransformRsaSha1GetKlass");
    symbol(api.transformSha1Id, "xmlSecOpenSSLTransformSha1GetKlass");
    symbol(api.tmplSignatureCreate, "xmlSecTmplSignatureCreate");
    symbol(api.tmplSignatureAddReference, "xmlSecTmplSignatureAddReference");
    symbol(api.tmplSignatureEnsureKeyInfo, "xmlSecTmplSignatureEnsureKeyInfo");
    symbol(api.tmplKeyInfoAddX509Data, "xmlSecTmplKeyInfoAddX509Data");
    symbol(api.tmplReferenceAddTransform, "xmlSecTmplReferenceAddTransform");
    symbol(api.tmplX509DataAddCertificate, "xmlSecTmplX509DataAddCertificate");
    symbol(api.dsigCtxCreate, "xmlSecDSigCtxCreate");
    symbol(api.dsigCtxDestroy, "xmlSecDSigCtxDestroy");
    symbol(api.dsigCtxSign, "xmlSecDSigCtxSign");
    symbol(api.dsigCtxVerify, "xmlSecDSigCtxVerify");
    symbol(api.keysMngrCreate, "xmlSecKeysMngrCreate");
    symbol(api.keysMngrDestroy, "xmlSecKeysMngrDestroy");
    symbol(api.appDefaultKeysMngrInit, "xmlSecOpenSSLAppDefaultKeysMngrInit");
    symbol(api.appKeysMngrCertLoadMemory, "xmlSecOpenSSLAppKeysMngrCertLoadMemory");
    symbol(api.ptrListAdd, "xmlSecPtrListAdd");
}

}  // namespace

loader::LazyLibrary<XmlSecApi>& xmlSecLibrary() {
    static loader::LazyLibrary<XmlSecApi> library("libxmlsec1-openssl.so.1", resolve);
    return library;
}

}  // namespace pdv::platform::fiscal
