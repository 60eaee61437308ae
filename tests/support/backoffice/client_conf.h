// conf.ini for a terminal that talks to a sample back office.
#pragma once

#include <string>

namespace pdv::test {

// The [backoffice] section with every host the terminal uses pointing at url, and the [fiscal]
// section with the tax authority's services at the back office's sefaz/ (so no test reaches a real
// authority) followed by the lines of `fiscal`, e.g. "empresas_homologacao=1\n".
inline std::string clientConf(const std::string& url, const std::string& fiscal = {}) {
    const std::string raiz = url.ends_with('/') ? url : url + "/";
    return "[backoffice]\napi_producao=" + url + "\napi_v1_producao=" + url + "\napi_desenvolvimento=" + url +
           "\napi_v1_desenvolvimento=" + url + "\npdv=" + url + "\narquivos=" + url + "\nresolvedor=" + url +
           "\n[fiscal]\nsefaz_url_base=" + raiz + "sefaz/\n" + fiscal;
}

}  // namespace pdv::test
