/*
 * Turns an OutgoingRequest into a platform::http::Request. Time-outs and fixed headers come from
 * the call kind, and then the limits the building thread has in force tighten them.
 * StopRequestsOnFlag and GiveUpWhenIdle only swap thread-local values and put back the ones they
 * found, so they nest and must end in reverse order. build reads those values once and copies them
 * into a progress callback that enforces them during the transfer.
 */
#include "startup/base/outgoing_request.h"

#include <algorithm>
#include <chrono>
#include <optional>

#include "platform/text/ascii.h"
#include "startup/base/hosts.h"

namespace pdv::startup {

namespace http = platform::http;

namespace {

// The stop flag the calling thread's requests obey (StopRequestsOnFlag); none when null.
thread_local const std::atomic<bool>* threadStop = nullptr;
// The grace given by the innermost StopRequestsOnFlag; read only while threadStop is set.
thread_local long threadStopGraceMs = kStopGraceMs;
// The calling thread's wait for a reply that does not come (GiveUpWhenIdle); 0 when none.
thread_local long threadIdleLimitMs = 0;
// The wait the calling thread's requests share with others (GiveUpWhenIdle); none when null.
thread_local SharedIdleDeadline* threadShared = nullptr;

// A header never carries a line break into the request.
std::string withoutLineBreaks(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c != '\r' && c != '\n') out += c;
    }
    return out;
}

// Only ASCII a to z change; any other byte, UTF-8 included, passes through unchanged, so "get"
// becomes "GET".
std::string upperAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

// A piece counts as a token when it has at least 20 characters, all ASCII letters, digits, "-" or
// "_": a 32-character hex key does, and "produtos" or a long text with a dot does not.
bool looksLikeToken(std::string_view piece) {
    if (piece.size() < 20) return false;
    for (char c : piece) {
        const bool letterOrDigit = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (!letterOrDigit && c != '-' && c != '_') return false;
    }
    return true;
}

}  // namespace

std::string userAgent() {
    return "TobrikPDV/1.0";
}

OutgoingRequest::OutgoingRequest(CallKind kind, std::string_view method, std::string url)
    : kind_(kind), method_(upperAscii(method)), url_(std::move(url)) {}

// Blanks around the token are trimmed first; a later call replaces the earlier value, and a blank
// token clears it.
OutgoingRequest& OutgoingRequest::bearer(std::string_view token) {
    const std::string_view trimmed = platform::text::trimBlanks(token);
    bearer_ = trimmed.empty() ? std::string() : "Bearer " + withoutLineBreaks(trimmed);
    return *this;
}

OutgoingRequest& OutgoingRequest::header(std::string_view name, std::string_view value) {
    headers_.emplace_back(withoutLineBreaks(name), withoutLineBreaks(value));
    return *this;
}

OutgoingRequest& OutgoingRequest::body(std::string body) {
    body_ = std::move(body);
    return *this;
}

OutgoingRequest& OutgoingRequest::progress(std::function<void(int64_t, int64_t)> progress) {
    progress_ = std::move(progress);
    return *this;
}

StopRequestsOnFlag::StopRequestsOnFlag(const std::atomic<bool>& flag, long graceMs)
    : previous_(threadStop), previousGraceMs_(threadStopGraceMs) {
    threadStop = &flag;
    threadStopGraceMs = graceMs;
}

StopRequestsOnFlag::~StopRequestsOnFlag() {
    threadStop = previous_;
    threadStopGraceMs = previousGraceMs_;
}

// The last arrival is kept as the clock's raw tick count so it fits in an atomic; it starts at
// construction, and an idleMs below 1 becomes 1.
SharedIdleDeadline::SharedIdleDeadline(long idleMs)
    : idleMs_(std::max(idleMs, 1L)), last_(Clock::now().time_since_epoch().count()) {}

SharedIdleDeadline::Clock::time_point SharedIdleDeadline::deadline() const {
    return Clock::time_point(Clock::duration(last_.load())) + std::chrono::milliseconds(idleMs_);
}

void SharedIdleDeadline::arrived() {
    last_ = Clock::now().time_since_epoch().count();
}

// Clears the shared deadline as well, so a plain limit set inside a shared one is not bound by the
// outer deadline until it ends.
GiveUpWhenIdle::GiveUpWhenIdle(long idleMs) : previousMs_(threadIdleLimitMs), previousShared_(threadShared) {
    threadIdleLimitMs = std::max(idleMs, 1L);
    threadShared = nullptr;
}

GiveUpWhenIdle::GiveUpWhenIdle(SharedIdleDeadline& shared)
    : previousMs_(threadIdleLimitMs), previousShared_(threadShared) {
    threadIdleLimitMs = shared.idleMs();
    threadShared = &shared;
}

GiveUpWhenIdle::~GiveUpWhenIdle() {
    threadIdleLimitMs = previousMs_;
    threadShared = previousShared_;
}

// Order matters: kind defaults first, then the thread's idle limit overrides them, then the shared
// deadline can only shorten connecting, and added headers go after the fixed ones.
http::Request OutgoingRequest::build() const {
    http::Request r;
    r.method = method_;
    r.url = url_;
    r.body = body_;
    r.caFile = backofficeSettings().caArquivo;
    if (!bearer_.empty()) r.headers.emplace_back("Authorization", bearer_);
    r.headers.emplace_back("Accept", "*/*");
    switch (kind_) {
        case CallKind::Rest:
            r.connectTimeoutMs = kRestConnectTimeoutMs;
            r.idleTimeoutMs = kRestIdleTimeoutMs;
            break;
        case CallKind::FileDownload:
            r.headers.emplace_back("User-Agent", userAgent());
            r.connectTimeoutMs = kFileDownloadConnectTimeoutMs;
            r.idleTimeoutMs = kFileDownloadStallMs;
            r.followRedirects = true;
            break;
        case CallKind::ProgramUpdate:
            r.headers.emplace_back("User-Agent", userAgent());
            r.connectTimeoutMs = kProgramUpdateConnectTimeoutMs;
            r.idleTimeoutMs = kProgramUpdateIdleTimeoutMs;
            r.followRedirects = true;
            break;
    }
    // Example: a Rest call under GiveUpWhenIdle(5000) connects within min(10000, 5000) = 5000 ms
    // and is ended by 5000 ms of silence; timeoutMs 0 leaves the whole transfer unbounded.
    if (threadIdleLimitMs > 0) {
        // Nothing arriving for the limit ends the call, connecting included; one that keeps
        // arriving goes on as long as it takes.
        r.connectTimeoutMs = std::min(r.connectTimeoutMs, threadIdleLimitMs);
        r.idleTimeoutMs = threadIdleLimitMs;
        r.timeoutMs = 0;
    }
    if (threadShared) {
        // Connecting takes no longer than what is left of the shared wait.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              threadShared->deadline() - SharedIdleDeadline::Clock::now())
                              .count();
        // left is negative once the deadline has passed. The lower bound of 1 ms keeps the
        // time-out positive, and the upper bound keeps the kind's own limit; 2500 ms left against
        // 10000 gives 2500.
        r.connectTimeoutMs = std::clamp(static_cast<long>(left), 1L, r.connectTimeoutMs);
    }
    r.headers.insert(r.headers.end(), headers_.begin(), headers_.end());
    if (threadStop || progress_ || threadShared) {
        using Clock = std::chrono::steady_clock;
        // Built after the stop: nothing goes out. Otherwise the grace counts from the first time
        // the transfer sees the flag raised.
        const bool stoppedAlready = threadStop && threadStop->load();
        // Everything is captured by value at build time, so the callback keeps its scope's limits
        // on whatever thread it runs and after that scope ends; returning false has the transport
        // stop the transfer.
        r.progress = [stop = threadStop, grace = threadStopGraceMs, progress = progress_, stoppedAlready,
                      shared = threadShared, seen = int64_t{0},
                      cutAt = std::optional<Clock::time_point>()](int64_t received, int64_t total) mutable {
            if (stop && stop->load()) {
                if (stoppedAlready) return false;
                const Clock::time_point now = Clock::now();
                // The grace starts at the first callback that sees the flag raised: with 3000 ms,
                // callbacks keep returning true until 3000 ms after that moment.
                if (!cutAt) cutAt = now + std::chrono::milliseconds(grace);
                if (now >= *cutAt) return false;
            }
            if (shared) {
                // Bytes that arrive move the shared wait on; once it is over (before this call
                // began, or while it waited) the call gives up.
                if (received > seen) {
                    seen = received;
                    shared->arrived();
                }
                if (shared->passed()) return false;
            }
            if (progress) progress(received, total);
            return true;
        };
    }
    return r;
}

// Example: "a b/c" gives "a%20b%2Fc", ".." gives "%2E%2E", and "a..b" keeps its dots because only
// a whole "." or ".." is encoded.
std::string encodePathSegment(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    const bool onlyDots = text == "." || text == "..";
    std::string out;
    out.reserve(text.size() * 3);
    for (char c : text) {
        const auto b = static_cast<unsigned char>(c);
        const bool unreserved = (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') ||
                                b == '-' || b == '_' || b == '~' || (b == '.' && !onlyDots);
        if (unreserved) {
            out += c;
        } else {
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 0x0F];
        }
    }
    return out;
}

std::string maskUrlForLog(std::string_view url) {
    std::string out;
    out.reserve(url.size());
    std::size_t from = 0;
    // The scheme and host stay; a password in the user-info never shows.
    if (const std::size_t scheme = url.find("://"); scheme != std::string_view::npos) {
        const std::size_t host = scheme + 3;
        std::size_t end = url.find_first_of("/?#", host);
        if (end == std::string_view::npos) end = url.size();
        const std::string_view authority = url.substr(host, end - host);
        out.append(url.substr(0, host));
        // The last '@' ends the user-info, and the first ':' before it starts the password.
        if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
            const std::string_view user = authority.substr(0, at);
            const std::size_t colon = user.find(':');
            out.append(user.substr(0, colon));
            if (colon != std::string_view::npos) out += ":****";
            out.append(authority.substr(at));
        } else {
            out.append(authority);
        }
        from = end;
    }
    // The "<=" lets an empty piece after a trailing delimiter be handled; each delimiter is copied
    // back as it was.
    while (from <= url.size()) {
        std::size_t end = url.find_first_of("/?&=;#", from);
        if (end == std::string_view::npos) end = url.size();
        const std::string_view piece = url.substr(from, end - from);
        if (looksLikeToken(piece)) {
            out.append(piece.substr(0, 4));
            out += "****";
        } else {
            out.append(piece);
        }
        if (end == url.size()) break;
        out += url[end];
        from = end + 1;
    }
    return out;
}

}  // namespace pdv::startup
