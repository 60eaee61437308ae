#include "platform/http/secure_url.h"

#include "platform/http/curl_library.h"

#include <memory>
#include <string>

namespace pdv::platform::http {

bool isSecureOrLoopback(std::string_view url) {
    // A NUL would end the text curl reads before the end of ours.
    if (url.find('\0') != std::string_view::npos) return false;
    const CurlApi& api = curl();
    struct UrlFree {
        const CurlApi& api;
        void operator()(CURLU* u) const { api.url_cleanup(u); }
    };
    std::unique_ptr<CURLU, UrlFree> handle(api.url(), UrlFree{api});
    if (!handle || api.url_set(handle.get(), CURLUPART_URL, std::string(url).c_str(), 0) != CURLUE_OK)
        return false;
    auto part = [&](CURLUPart which) {
        char* text = nullptr;
        std::string out;
        if (api.url_get(handle.get(), which, &text, 0) == CURLUE_OK && text) out = text;
        api.free(text);
        for (char& c : out)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return out;
    };
    const std::string scheme = part(CURLUPART_SCHEME);
    if (scheme == "https") return !part(CURLUPART_HOST).empty();
    if (scheme != "http") return false;
    const std::string host = part(CURLUPART_HOST);
    return host == "127.0.0.1" || host == "[::1]" || host == "localhost";
}

}  // namespace pdv::platform::http
