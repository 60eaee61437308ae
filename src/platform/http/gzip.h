// gzip bodies: the client never decodes replies by itself, callers decide with these.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace pdv::platform::http {

// True when data starts with the gzip magic bytes 1f 8b.
bool isGzip(std::string_view data);

// Decodes a gzip stream of one or more members. Empty input, data that is not gzip, a truncated
// stream, a bad checksum or trailing bytes that are not another member give nothing.
std::optional<std::string> gunzip(std::string_view data);

// Decodes a gzip file of one or more members into target, streaming (memory does not grow with
// the file). target is written to a temporary file (mode 0600) renamed over it only when the
// whole stream decoded; otherwise it is left as it was and false comes back with the reason.
bool gunzipFile(const std::filesystem::path& source, const std::filesystem::path& target, std::string& error);

}  // namespace pdv::platform::http
