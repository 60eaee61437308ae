/*
 * Sends HTTP requests through libcurl, which is loaded lazily, reusing one easy handle per thread.
 * perform and download both go through run. run checks the request, loads curl, resets the
 * thread's handle and sets every option in configure. It then performs the transfer and clears the
 * options that point into its stack. onHeader gathers headers into an Exchange. The body goes to
 * memory through onBody or, for download, to a uniquely named temporary file through onFileBody;
 * that file is flushed and renamed over the target only on success.
 */
#include "platform/http/http.h"
#include "platform/http/curl_library.h"
#include "platform/text/ascii.h"

#include <fcntl.h>
#include <unistd.h>
#include <algorithm>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <random>
#include <system_error>

namespace pdv::platform::http {

namespace fs = std::filesystem;

namespace {

// ---- curl handles ------------------------------------------------------------------------------

void globalInit(const CurlApi& api) {
    // call_once runs curl_global_init a single time, before the first easy handle is made, even
    // when several threads send their first request at once.
    static std::once_flag once;
    std::call_once(once, [&api] { api.global_init(CURL_GLOBAL_DEFAULT); });
}

// Easy handles made and not yet freed, across all threads; liveHandles reports it.
std::atomic<int> handlesAlive{0};

// One easy handle per thread. curl_easy_reset() clears the options between calls but keeps the
// handle's connection and DNS caches, so keep-alive connections survive from call to call. The
// handle is freed through the table it was made with, so the thread's end never loads anything.
class ThreadHandle {
  public:
    ~ThreadHandle() { release(); }

    // Returns the thread's handle reset to defaults, or makes one on first use. It is null when
    // easy_init fails, and the next call tries again.
    CURL* acquire(const CurlApi& api) {
        globalInit(api);
        if (curl_) {
            api_->easy_reset(curl_);
        } else {
            curl_ = api.easy_init();
            if (curl_) {
                api_ = &api;
                ++handlesAlive;
            }
        }
        return curl_;
    }

    // Does nothing without a handle, so an explicit release followed by the destructor frees the
    // handle only once.
    void release() {
        if (!curl_) return;
        api_->easy_cleanup(curl_);
        curl_ = nullptr;
        --handlesAlive;
    }

  private:
    CURL* curl_ = nullptr;
    const CurlApi* api_ = nullptr;
};

thread_local ThreadHandle threadHandle;

// Owns a curl_slist and frees it when run returns, after run has already cleared the option that
// pointed at it.
class HeaderList {
  public:
    explicit HeaderList(const CurlApi& api) : api_(api) {}
    HeaderList(const HeaderList&) = delete;
    HeaderList& operator=(const HeaderList&) = delete;
    ~HeaderList() {
        if (list_) api_.slist_free_all(list_);
    }

    // When an append fails, list_ keeps the previous list, so the destructor still frees what was
    // built.
    bool add(const std::string& line) {
        curl_slist* next = api_.slist_append(list_, line.c_str());
        if (!next) return false;
        list_ = next;
        return true;
    }
    curl_slist* get() const { return list_; }

  private:
    const CurlApi& api_;
    curl_slist* list_ = nullptr;
};

// ---- checks ------------------------------------------------------------------------------------

bool isTokenChar(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    // The '\0' test matters because strchr finds the string's terminator, so a NUL would otherwise
    // pass as a token character.
    return std::strchr("!#$%&'*+-.^_`|~", c) != nullptr && c != '\0';
}

bool isToken(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s) {
        if (!isTokenChar(c)) return false;
    }
    return true;
}

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

bool hasHeader(const Headers& headers, std::string_view name) {
    for (const auto& [n, v] : headers) {
        if (equalsIgnoreCase(n, name)) return true;
    }
    return false;
}

// Empty when the request can be sent; otherwise why not. Texts name the header, never its value.
std::string checkRequest(const Request& request) {
    // The method must be a non-empty token, so it cannot bring blanks or control characters into
    // the request line.
    if (!isToken(request.method)) return "invalid HTTP method";
    if (request.url.empty()) return "empty URL";
    for (char c : request.url) {
        if (c == '\r' || c == '\n' || c == '\0') return "URL holds a line break or NUL";
    }
    for (const auto& [name, value] : request.headers) {
        if (name.find_first_of("\r\n", 0) != std::string::npos || name.find('\0') != std::string::npos) {
            return "header name holds a line break or NUL";
        }
        if (!isToken(name)) return "invalid header name \"" + name + "\"";
        for (char c : value) {
            if (c == '\r' || c == '\n' || c == '\0') {
                return "value of header \"" + name + "\" holds a line break or NUL";
            }
        }
    }
    return {};
}

std::string_view trim(std::string_view s) {
    return text::trimBlanks(s);
}

// ---- one exchange ------------------------------------------------------------------------------

struct Exchange {
    const CurlApi* api = nullptr;
    CURL* curl = nullptr;
    Headers headers;
    std::string body;
    // Download mode: body goes to this descriptor, only for 2xx replies.
    int fd = -1;
    // errno of the write that failed in onFileBody, so run can name the cause instead of curl's
    // generic write error.
    int writeErrno = 0;
};

// curl calls this once per header line, line ending included. Returning n tells curl the line was
// taken; another count would abort the transfer.
size_t onHeader(char* data, size_t size, size_t count, void* user) {
    auto* ex = static_cast<Exchange*>(user);
    const size_t n = size * count;
    std::string_view line(data, n);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.remove_suffix(1);
    if (line.empty()) return n;
    // A new status line starts a new header block (100 Continue, followed redirects).
    if (line.substr(0, 5) == "HTTP/") {
        ex->headers.clear();
        return n;
    }
    // A line starting with a blank or tab continues the previous header, and its trimmed text is
    // joined with one space. Example: "X: a" followed by " b" gives "a b".
    if ((line.front() == ' ' || line.front() == '\t') && !ex->headers.empty()) {
        std::string& value = ex->headers.back().second;
        std::string_view more = trim(line);
        if (!more.empty()) {
            if (!value.empty()) value += ' ';
            value += more;
        }
        return n;
    }
    auto colon = line.find(':');
    // A line without a colon is skipped rather than failing the transfer.
    if (colon == std::string_view::npos) return n;
    ex->headers.emplace_back(std::string(trim(line.substr(0, colon))),
                             std::string(trim(line.substr(colon + 1))));
    return n;
}

// Chunks are appended with no cap, so perform holds the whole reply in memory.
size_t onBody(char* data, size_t size, size_t count, void* user) {
    auto* ex = static_cast<Exchange*>(user);
    const size_t n = size * count;
    ex->body.append(data, n);
    return n;
}

size_t onFileBody(char* data, size_t size, size_t count, void* user) {
    auto* ex = static_cast<Exchange*>(user);
    const size_t n = size * count;
    long status = 0;
    // The status is read for each chunk, and only a 2xx reply reaches the file.
    ex->api->easy_getinfo(ex->curl, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200 || status > 299) {
        // An error page is not the file; keep its start for the caller's message.
        constexpr size_t kErrorBodyLimit = 64 * 1024;
        // Example: once 64 KiB are kept, later error bytes are dropped, but n is still returned so
        // the transfer ends normally.
        if (ex->body.size() < kErrorBodyLimit)
            ex->body.append(data, std::min(n, kErrorBodyLimit - ex->body.size()));
        return n;
    }
    size_t done = 0;
    while (done < n) {
        ssize_t w = ::write(ex->fd, data + done, n - done);
        if (w < 0) {
            if (errno == EINTR) continue;
            ex->writeErrno = errno;
            return 0;  // aborts the transfer with CURLE_WRITE_ERROR
        }
        done += static_cast<size_t>(w);
    }
    return n;
}

int onProgress(void* user, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t, curl_off_t) {
    const auto* request = static_cast<const Request*>(user);
    // A false answer from the caller makes curl abort with CURLE_ABORTED_BY_CALLBACK, which run
    // reports as stopped by the caller.
    return request->progress(static_cast<int64_t>(dlNow), static_cast<int64_t>(dlTotal)) ? 0 : 1;
}

// Sets every option of one request. Returns an error text, empty when all went in.
std::string configure(const CurlApi& api, CURL* curl, const Request& request, HeaderList& list, Exchange& ex,
                      char* errorBuffer, bool toFile) {
    for (const auto& [name, value] : request.headers) {
        // "Name:" would tell curl to drop the header; "Name;" sends it with an empty value.
        if (!list.add(value.empty() ? name + ";" : name + ": " + value)) return "out of memory";
    }
    // Suppress what curl would add by itself when the caller did not say.
    for (const char* name : {"Accept", "Expect", "Content-Type"}) {
        // Example: with no Accept header given, the list gets "Accept:", which makes curl send no
        // Accept header at all.
        if (!hasHeader(request.headers, name) && !list.add(std::string(name) + ":")) return "out of memory";
    }

    CURLcode rc = CURLE_OK;
    // Keeps the first failing code only, so every option is still tried while the message names
    // the earliest failure.
    auto set = [&rc](CURLcode r) {
        if (rc == CURLE_OK) rc = r;
    };
    set(api.easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer));
    set(api.easy_setopt(curl, CURLOPT_URL, request.url.c_str()));
    set(api.easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https"));
    set(api.easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https"));
    set(api.easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1)));
    set(api.easy_setopt(curl, CURLOPT_PROXY, ""));  // no proxy from the environment
    set(api.easy_setopt(curl, CURLOPT_NOSIGNAL, 1L));
    set(api.easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS,
                        request.connectTimeoutMs > 0 ? request.connectTimeoutMs : 0L));
    // Zero or a negative value leaves the whole transfer without a time limit.
    if (request.timeoutMs > 0) set(api.easy_setopt(curl, CURLOPT_TIMEOUT_MS, request.timeoutMs));
    // An idle limit: fewer than 1 byte per second for the given seconds aborts the transfer.
    // Example: 2500 ms gives 2 s, and 500 ms is raised to the 1 s floor.
    if (request.idleTimeoutMs > 0) {
        set(api.easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L));
        set(api.easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, std::max(1L, request.idleTimeoutMs / 1000)));
    }
    if (request.progress) {
        set(api.easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, onProgress));
        set(api.easy_setopt(curl, CURLOPT_XFERINFODATA, &request));
        set(api.easy_setopt(curl, CURLOPT_NOPROGRESS, 0L));
    } else {
        set(api.easy_setopt(curl, CURLOPT_NOPROGRESS, 1L));
    }
    set(api.easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L));
    set(api.easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L));
    // CAINFO names the extra bundle; the system's CA folder (curl's default CAPATH) stays trusted.
    if (!request.caFile.empty()) set(api.easy_setopt(curl, CURLOPT_CAINFO, request.caFile.c_str()));
    if (!request.clientCertificatePem.empty() || !request.clientKeyPem.empty()) {
        // CURL_BLOB_COPY: curl keeps its own copy, nothing points into the request afterwards.
        curl_blob cert{const_cast<char*>(request.clientCertificatePem.data()),
                       request.clientCertificatePem.size(), CURL_BLOB_COPY};
        curl_blob key{const_cast<char*>(request.clientKeyPem.data()), request.clientKeyPem.size(),
                      CURL_BLOB_COPY};
        set(api.easy_setopt(curl, CURLOPT_SSLCERT_BLOB, &cert));
        set(api.easy_setopt(curl, CURLOPT_SSLCERTTYPE, "PEM"));
        set(api.easy_setopt(curl, CURLOPT_SSLKEY_BLOB, &key));
        set(api.easy_setopt(curl, CURLOPT_SSLKEYTYPE, "PEM"));
    }
    set(api.easy_setopt(curl, CURLOPT_FOLLOWLOCATION, request.followRedirects ? 1L : 0L));
    set(api.easy_setopt(curl, CURLOPT_MAXREDIRS, 10L));
    set(api.easy_setopt(curl, CURLOPT_HTTP_CONTENT_DECODING, 0L));
    set(api.easy_setopt(curl, CURLOPT_HTTPHEADER, list.get()));

    const std::string& method = request.method;
    const bool bodyMethod = method == "POST" || method == "PUT" || method == "PATCH";
    // A body, or POST, PUT or PATCH even without one, takes curl's POST path, and CUSTOMREQUEST
    // then writes the real method. Example: DELETE with a body is sent as a POST transfer named
    // DELETE.
    if (method == "HEAD") {
        set(api.easy_setopt(curl, CURLOPT_NOBODY, 1L));
    } else if (!request.body.empty() || bodyMethod) {
        set(api.easy_setopt(curl, CURLOPT_POST, 1L));
        set(api.easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size())));
        set(api.easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data()));
        if (method != "POST") set(api.easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str()));
    } else {
        set(api.easy_setopt(curl, CURLOPT_HTTPGET, 1L));
        if (method != "GET") set(api.easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str()));
    }

    set(api.easy_setopt(curl, CURLOPT_HEADERFUNCTION, onHeader));
    set(api.easy_setopt(curl, CURLOPT_HEADERDATA, &ex));
    set(api.easy_setopt(curl, CURLOPT_WRITEFUNCTION, toFile ? onFileBody : onBody));
    set(api.easy_setopt(curl, CURLOPT_WRITEDATA, &ex));

    if (rc != CURLE_OK) return std::string("cannot set up the request: ") + api.easy_strerror(rc);
    return {};
}

Response run(const Request& request, Exchange& ex, bool toFile) {
    Response response;
    if (std::string why = checkRequest(request); !why.empty()) {
        response.error = "request refused: " + why;
        return response;
    }
    // A missing libcurl becomes the reply's error instead of an exception, like every other
    // failure in this function.
    const CurlApi* loaded = nullptr;
    try {
        loaded = &http::curl();
    } catch (const loader::LibraryUnavailable& e) {
        response.error = e.what();
        return response;
    }
    const CurlApi& api = *loaded;
    CURL* curl = threadHandle.acquire(api);
    if (!curl) {
        response.error = "cannot start an HTTP client";
        return response;
    }
    ex.api = &api;
    ex.curl = curl;
    HeaderList list(api);
    // Zeroed first, so an empty first byte means curl left no detail and easy_strerror's text is
    // used instead.
    char errorBuffer[CURL_ERROR_SIZE] = {};
    if (std::string why = configure(api, curl, request, list, ex, errorBuffer, toFile); !why.empty()) {
        response.error = std::move(why);
        return response;
    }

    CURLcode rc = api.easy_perform(curl);
    // The handle outlives this call: drop pointers into our stack before anything else happens.
    api.easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
    api.easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);

    if (rc != CURLE_OK) {
        response.curlCode = static_cast<int>(rc);
        if (rc == CURLE_WRITE_ERROR && ex.writeErrno != 0) {
            response.error = std::string("cannot write the downloaded file: ") + std::strerror(ex.writeErrno);
        } else if (rc == CURLE_ABORTED_BY_CALLBACK) {
            response.error = "transfer stopped by the caller";
        } else {
            response.error = errorBuffer[0] ? std::string(errorBuffer) : std::string(api.easy_strerror(rc));
        }
        return response;  // status 0, no body, no headers
    }
    // A non-2xx status is not an error here: error stays empty and the caller reads status.
    api.easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
    response.headers = std::move(ex.headers);
    response.body = std::move(ex.body);
    if (response.status == 0) response.error = "no HTTP reply";
    return response;
}

fs::path temporaryFileFor(const fs::path& target) {
    // The counter separates names within the process, the pid separates processes, and the random
    // part covers a reused pid. The random generator is seeded once per thread. Example: target
    // /d/a.bin gives /d/.a.bin.1234-0-56789.part.
    static std::atomic<unsigned> counter{0};
    thread_local std::mt19937_64 random{std::random_device{}()};
    std::string name = "." + target.filename().string() + "." + std::to_string(::getpid()) + "-" +
                       std::to_string(counter.fetch_add(1)) + "-" + std::to_string(random() % 1000000) +
                       ".part";
    return target.parent_path() / name;
}

}  // namespace

// Returns the first header whose name matches, ignoring ASCII case; an absent header and an empty
// one both give an empty string.
std::string Response::header(std::string_view name) const {
    for (const auto& [n, v] : headers) {
        if (equalsIgnoreCase(n, name)) return v;
    }
    return {};
}

// Frees the calling thread's handle now instead of at thread exit.
void releaseThreadHandle() {
    threadHandle.release();
}

int liveHandles() {
    return handlesAlive;
}

Response perform(const Request& request) {
    Exchange ex;
    return run(request, ex, false);
}

Response download(const Request& request, const fs::path& target) {
    Response response;
    // A path such as "dir/" has no file name from which to build the temporary name.
    if (target.filename().empty()) {
        response.error = "download target has no file name";
        return response;
    }
    // Checked here as well as in run, so a refused request creates no temporary file.
    if (std::string why = checkRequest(request); !why.empty()) {
        response.error = "request refused: " + why;
        return response;
    }
    const fs::path temp = temporaryFileFor(target);
    Exchange ex;
    // O_EXCL refuses a file that already exists, so two downloads never write into the same
    // temporary file.
    ex.fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (ex.fd < 0) {
        response.error = "cannot create " + temp.string() + ": " + std::strerror(errno);
        return response;
    }

    response = run(request, ex, true);

    // An error status or a failed transfer leaves the target as it was.
    bool keep = response.isSuccess();
    if (keep && ::fsync(ex.fd) != 0) {
        response.error = "cannot write " + temp.string() + ": " + std::strerror(errno);
        keep = false;
    }
    // close runs on every path; its failure only matters when the file was still going to be kept.
    if (::close(ex.fd) != 0 && keep) {
        response.error = "cannot write " + temp.string() + ": " + std::strerror(errno);
        keep = false;
    }
    std::error_code ec;
    if (keep) {
        fs::rename(temp, target, ec);
        // A failed rename only sets the error. keep stays true, so the temporary file is removed
        // below and the body is still cleared.
        if (ec) response.error = "cannot replace " + target.string() + ": " + ec.message();
    }
    if (!keep || ec) fs::remove(temp, ec);
    // On success the 2xx body went to the file. Otherwise whatever run gathered stays, such as the
    // start of an error page.
    if (keep) response.body.clear();
    return response;
}

}  // namespace pdv::platform::http
