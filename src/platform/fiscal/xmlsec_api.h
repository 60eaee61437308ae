// The table of xmlsec's functions behind xmlsec_library.h, for the files that call them: it needs
// xmlsec's headers and their definitions (pkg-config's cflags of xmlsec1-openssl).
//
// xmlsec's headers name the back end's functions through macros (xmlSecTransformRsaSha1Id is
// xmlSecOpenSSLTransformRsaSha1GetKlass() with this build's XMLSEC_CRYPTO_OPENSSL); the table holds
// the functions those macros stand for.
#pragma once

#include "platform/fiscal/xmlsec_library.h"

#include <xmlsec/app.h>
#include <xmlsec/base64.h>
#include <xmlsec/errors.h>
#include <xmlsec/keysmngr.h>
#include <xmlsec/openssl/app.h>
#include <xmlsec/openssl/crypto.h>
#include <xmlsec/openssl/evp.h>
#include <xmlsec/openssl/x509.h>
#include <xmlsec/templates.h>
#include <xmlsec/transforms.h>
#include <xmlsec/xmldsig.h>
#include <xmlsec/xmlsec.h>
#include <xmlsec/xmltree.h>

namespace pdv::platform::fiscal {

struct XmlSecApi {
    decltype(&::xmlSecInit) init;
    decltype(&::xmlSecCheckVersionExt) checkVersionExt;
    decltype(&::xmlSecOpenSSLAppInit) appInit;
    decltype(&::xmlSecOpenSSLInit) cryptoInit;
    decltype(&::xmlSecSetDefaultLineFeed) setDefaultLineFeed;
    decltype(&::xmlSecBase64SetDefaultLineSize) base64SetDefaultLineSize;
    decltype(&::xmlSecErrorsSetCallback) errorsSetCallback;
    decltype(&::xmlSecErrorsGetCode) errorsGetCode;
    decltype(&::xmlSecErrorsGetMsg) errorsGetMsg;
    decltype(&::xmlSecKeyCreate) keyCreate;
    decltype(&::xmlSecKeyDestroy) keyDestroy;
    decltype(&::xmlSecKeySetValue) keySetValue;
    decltype(&::xmlSecKeyEnsureData) keyEnsureData;
    decltype(&::xmlSecKeyDataDestroy) keyDataDestroy;
    decltype(&::xmlSecOpenSSLEvpKeyAdopt) evpKeyAdopt;
    decltype(&::xmlSecOpenSSLKeyDataX509AdoptCert) x509AdoptCert;
    decltype(&::xmlSecOpenSSLKeyDataX509GetKlass) keyDataX509Id;
    decltype(&::xmlSecTransformInclC14NGetKlass) transformInclC14NId;
    decltype(&::xmlSecTransformEnvelopedGetKlass) transformEnvelopedId;
    decltype(&::xmlSecOpenSSLTransformRsaSha1GetKlass) transformRsaSha1Id;
    decltype(&::xmlSecOpenSSLTransformSha1GetKlass) transformSha1Id;
    decltype(&::xmlSecTmplSignatureCreate) tmplSignatureCreate;
    decltype(&::xmlSecTmplSignatureAddReference) tmplSignatureAddReference;
    decltype(&::xmlSecTmplSignatureEnsureKeyInfo) tmplSignatureEnsureKeyInfo;
    decltype(&::xmlSecTmplKeyInfoAddX509Data) tmplKeyInfoAddX509Data;
    decltype(&::xmlSecTmplReferenceAddTransform) tmplReferenceAddTransform;
    decltype(&::xmlSecTmplX509DataAddCertificate) tmplX509DataAddCertificate;
    decltype(&::xmlSecDSigCtxCreate) dsigCtxCreate;
    decltype(&::xmlSecDSigCtxDestroy) dsigCtxDestroy;
    decltype(&::xmlSecDSigCtxSign) dsigCtxSign;
    decltype(&::xmlSecDSigCtxVerify) dsigCtxVerify;
    decltype(&::xmlSecKeysMngrCreate) keysMngrCreate;
    decltype(&::xmlSecKeysMngrDestroy) keysMngrDestroy;
    decltype(&::xmlSecOpenSSLAppDefaultKeysMngrInit) appDefaultKeysMngrInit;
    decltype(&::xmlSecOpenSSLAppKeysMngrCertLoadMemory) appKeysMngrCertLoadMemory;
    decltype(&::xmlSecPtrListAdd) ptrListAdd;
};

}  // namespace pdv::platform::fiscal
