// gzip bodies: the client never decodes replies by itself, callers decide with these.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pdv::platform::http {

// True when data starts with the gzip magic bytes 1f 8b.
bool isGzip(std::string_view data);

// Decodes a gzip stream of one or more members. Empty input, data that is not gzip, a truncated
// stream, a bad checksum or trailing bytes that are not another member give nothing.
std::optional<std::string> gunzip(std::string_view data);

}  // namespace pdv::platform::http
