// xmlsec1 with its OpenSSL back end (libxmlsec1-openssl, which brings libxmlsec1 and libxslt),
// opened on first use (platform/loader): the table of every xmlsec function the note's signature
// calls is in xmlsec_api.h. Only xml_signature.cpp calls xmlsec; it reports a missing library as a
// SignatureError.
#pragma once

#include "platform/loader/loader.h"

namespace pdv::platform::fiscal {

struct XmlSecApi;

// The process's xmlsec (libxmlsec1-openssl.so.1); tests point it at another soname.
loader::LazyLibrary<XmlSecApi>& xmlSecLibrary();

}  // namespace pdv::platform::fiscal
