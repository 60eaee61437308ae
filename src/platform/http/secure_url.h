// Which addresses may carry what TLS protects.
#pragma once

#include <string_view>

namespace pdv::platform::http {

// Whether a URL keeps what it carries from the network: https to any host, or plain http to this
// machine only (the host 127.0.0.1, ::1 or localhost). Another scheme, plain http to any other host
// and a text that is not an absolute URL are not. Throws loader::LibraryUnavailable when libcurl,
// which reads the URL, cannot be loaded.
bool isSecureOrLoopback(std::string_view url);

}  // namespace pdv::platform::http
