// gzip bodies: the client never decodes replies by itself, callers decide with these.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace pdv::platform::http {

// True when data starts with the gzip magic bytes 1f 8b.
bool isGzip(std::string_view data);

// The most a body decoded in memory may grow to: far above any REST reply. Larger bodies are
// streamed into a file (gunzipFile).
inline constexpr std::size_t kMaxGunzipInMemory = 64 * 1024 * 1024;

// Decodes a gzip stream of one or more members. Empty input, data that is not gzip, a truncated
// stream, a bad checksum or trailing bytes that are not another member give nothing; so does a
// stream that decodes to more than limit bytes (all members together), which stops decoding
// there and sets *tooLarge when given (cleared otherwise).
std::optional<std::string> gunzip(std::string_view data, std::size_t limit = kMaxGunzipInMemory,
                                  bool* tooLarge = nullptr);

// Decodes a gzip file of one or more members into target, streaming (memory does not grow with
// the file). target is written to a temporary file (mode 0600) renamed over it only when the
// whole stream decoded; otherwise it is left as it was and false comes back with the reason.
bool gunzipFile(const std::filesystem::path& source, const std::filesystem::path& target, std::string& error);

}  // namespace pdv::platform::http
