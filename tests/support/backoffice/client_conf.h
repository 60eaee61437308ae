// conf.ini for a terminal that talks to a sample back office.
#pragma once

#include <string>

namespace pdv::test {

// The [backoffice] section with every host the terminal uses pointing at url.
inline std::string clientConf(const std::string& url) {
    return "[backoffice]\napi_producao=" + url + "\napi_v1_producao=" + url + "\napi_desenvolvimento=" + url +
           "\napi_v1_desenvolvimento=" + url + "\npdv=" + url + "\narquivos=" + url + "\nresolvedor=" + url +
           "\n";
}

}  // namespace pdv::test
