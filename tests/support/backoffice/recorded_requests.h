// Looking through the requests the sample back office recorded.
#pragma once

#include <string>
#include <vector>

#include "support/backoffice/recording_relay.h"

namespace pdv::test {

// The value of the request's first header of that name, "<ausente>" when it has none.
inline std::string headerOf(const RecordedRequest& request, const std::string& name) {
    for (const auto& [n, v] : request.headers) {
        if (n == name) return v;
    }
    return "<ausente>";
}

// The requests whose path contains text.
inline std::vector<RecordedRequest> withPathContaining(const std::vector<RecordedRequest>& requests,
                                                       const std::string& text) {
    std::vector<RecordedRequest> out;
    for (const auto& r : requests) {
        if (r.path.find(text) != std::string::npos) out.push_back(r);
    }
    return out;
}

// The requests whose path starts with prefix and, when one is given, whose method is method.
inline std::vector<RecordedRequest> withPathStarting(const std::vector<RecordedRequest>& requests,
                                                     const std::string& prefix,
                                                     const std::string& method = {}) {
    std::vector<RecordedRequest> out;
    for (const auto& r : requests) {
        if (r.path.rfind(prefix, 0) == 0 && (method.empty() || r.method == method)) out.push_back(r);
    }
    return out;
}

}  // namespace pdv::test
