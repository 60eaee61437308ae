// A small synchronous HTTP client over libcurl, usable from any thread.
//
// It sends what the caller asks and nothing else: the request line, the Host line, then exactly the
// caller's headers in the caller's order. curl's own defaults ("Accept: */*", "Expect:
// 100-continue", a form Content-Type for a body) are suppressed unless the caller gives them; a
// Content-Length line follows the caller's headers when there is a body (and for POST, PUT and
// PATCH even when the body is empty). HTTP/1.1 only, no proxy, only http and https URLs, no
// transparent decoding of the reply (see gzip.h). TLS peers are always verified.
//
// Each thread keeps one curl handle for all its requests, so a thread that talks to one host many
// times keeps the connection alive. A worker thread frees its handle with releaseThreadHandle()
// before it reports finished (see there). Nothing in this layer writes to a log: requests carry
// secrets.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pdv::platform::http {

using Headers = std::vector<std::pair<std::string, std::string>>;

struct Request {
    std::string method = "GET";  // sent as given; must be an HTTP token
    std::string url;
    Headers headers;  // sent in this order; an empty value is sent as "Name:"
    std::string body;
    long connectTimeoutMs = 10000;
    long timeoutMs = 0;      // whole exchange; 0 = none
    long idleTimeoutMs = 0;  // give up when nothing arrives for this long; 0 = never
    std::string caFile;      // extra CA bundle trusted besides the system's
    // A client certificate and its private key, both PEM text held in memory (never a file).
    std::string clientCertificatePem;
    std::string clientKeyPem;
    bool followRedirects = false;
    // Asked from before the connection is made and all through the exchange, about once a second
    // even while nothing arrives (bytes received, bytes announced or 0). Returning false stops the
    // transfer, which then fails (CURLE_ABORTED_BY_CALLBACK); false at the first call sends
    // nothing.
    std::function<bool(int64_t received, int64_t total)> progress;
};

struct Response {
    long status = 0;  // 0 when no reply came
    std::string body;
    Headers headers;    // of the final reply, in the order they came, values trimmed
    std::string error;  // empty on success
    int curlCode = 0;   // CURLcode of the transfer; 0 also when the request was refused before sending

    // A reply came back whole (whatever its status).
    bool transportOk() const { return error.empty() && curlCode == 0 && status != 0; }
    bool isSuccess() const { return transportOk() && status >= 200 && status <= 299; }

    // Value of the first header of that name (ASCII case ignored), empty when absent.
    std::string header(std::string_view name) const;
};

// Sends the request and waits for the whole reply. Never throws for network or HTTP failures: a
// transport failure gives status 0, curlCode and a readable error; a request whose method, header
// name or header value is malformed (CR, LF or NUL in it) is refused with an error and nothing is
// sent.
Response perform(const Request& request);

// Like perform(), but streams the reply body into a temporary file in target's folder and renames it
// over target only when the reply came whole with a 2xx status. Otherwise target is left as it was
// and the temporary file is removed. The Response's body stays empty for a 2xx reply; any other
// reply keeps its body (up to 64 KiB) in memory, so the caller can show the back office's message.
Response download(const Request& request, const std::filesystem::path& target);

// Frees the calling thread's curl handle (and the connections it keeps) now; the thread's next
// request makes a new one. Without this call the handle goes when the thread ends, among the
// thread's last clean-ups, and those may run after the one waiting for the thread went on
// (QThread::wait() returns before them): at program exit that clean-up would race with the TLS
// library's own. So every worker thread that used this client calls it before it reports
// finished.
void releaseThreadHandle();

// curl handles alive in the process, every thread's together.
int liveHandles();

}  // namespace pdv::platform::http
