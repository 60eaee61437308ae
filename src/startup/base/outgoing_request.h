// Every request this program sends is put together here: REST calls to the back office, file
// downloads (pictures, the company logo, support files, report templates) and the self-update.
//
// One place decides, for each kind of call, the time-outs, whether redirects are followed and
// which fixed headers go out; every call trusts the extra CA file of conf.ini
// ([backoffice] ca_arquivo) besides the system's CAs, and TLS peers are always verified. Header
// names and values lose CR and LF here, and nowhere else. The base addresses come from hosts.h.
//
// Also here: the one way a text from outside becomes a URL path segment, and the one way a URL is
// written to a log or shown.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/http/http.h"

namespace pdv::startup {

enum class CallKind {
    Rest,           // a call to the back office's API (TRequisicao)
    FileDownload,   // a file fetched into a folder (BaixarArquivo)
    ProgramUpdate,  // the new program file of the self-update
};

// REST calls: connect, then wait as long as bytes keep arriving (the transport's usual read
// time-out ends a call when nothing at all arrives for this long).
inline constexpr long kRestConnectTimeoutMs = 10000;
inline constexpr long kRestIdleTimeoutMs = 90000;
// File downloads: 15 s to connect; then a transfer is cut only when it stalls, nothing arriving
// for the stall limit. One that keeps arriving is never cut, however long it takes.
inline constexpr long kFileDownloadConnectTimeoutMs = 15000;
inline constexpr long kFileDownloadStallMs = 15000;
// The self-update: connect like a file download, then wait as long as bytes keep arriving.
inline constexpr long kProgramUpdateConnectTimeoutMs = 15000;
inline constexpr long kProgramUpdateIdleTimeoutMs = 90000;

// What a transfer in flight still gets when its thread's stop flag rises (StopRequestsOnFlag).
inline constexpr long kStopGraceMs = 3000;

// The User-Agent of file downloads and the self-update.
std::string userAgent();

// One outgoing request being put together.
//
// Headers go out in this order: the bearer line when there is one, the fixed headers of the
// kind ("Accept: */*"; downloads and the self-update add the User-Agent), then the added headers
// in the order they were added.
class OutgoingRequest {
  public:
    // The method is sent upper-cased.
    OutgoingRequest(CallKind kind, std::string_view method, std::string url);

    // "Authorization: Bearer <token>"; nothing for a blank token.
    OutgoingRequest& bearer(std::string_view token);
    OutgoingRequest& header(std::string_view name, std::string_view value);
    OutgoingRequest& body(std::string body);
    // Told how the reply comes along (bytes received, bytes announced or 0).
    OutgoingRequest& progress(std::function<void(int64_t received, int64_t total)> progress);

    const std::string& url() const { return url_; }

    platform::http::Request build() const;

  private:
    CallKind kind_;
    std::string method_;
    std::string url_;
    std::string bearer_;
    platform::http::Headers headers_;
    std::string body_;
    std::function<void(int64_t, int64_t)> progress_;
};

// While an object of this class lives on a thread, every request built on that thread (by
// OutgoingRequest, so every call to the back office) obeys the flag: a request built after the
// flag rose sends nothing, and a transfer in flight when it rises gets kStopGraceMs more to end
// (so an answer on its way, an accepted upload for one, is not lost), then is cut within about a
// second, whatever the network does. A request cut fails as a transport failure does. The
// synchronisation threads hold one over their stop flag for their whole run. The innermost object
// counts; the flag must outlive the requests built under it. A caller whose answer is of no use
// once it stops (a poll) gives a shorter grace, 0 to cut at once.
class StopRequestsOnFlag {
  public:
    explicit StopRequestsOnFlag(const std::atomic<bool>& flag, long graceMs = kStopGraceMs);
    ~StopRequestsOnFlag();
    StopRequestsOnFlag(const StopRequestsOnFlag&) = delete;
    StopRequestsOnFlag& operator=(const StopRequestsOnFlag&) = delete;

  private:
    const std::atomic<bool>* previous_;
    long previousGraceMs_;
};

// One wait shared by calls made one after the other, on any threads: they all give up once
// nothing has arrived on any of them for idleMs, counted from this object's making and moved on by
// every byte that arrives. Its deadline is that moment; a call made after it sends nothing. So
// calls that each wait for nothing do not add their waits up: a back office that never answers
// holds them, together, for idleMs.
class SharedIdleDeadline {
  public:
    using Clock = std::chrono::steady_clock;
    explicit SharedIdleDeadline(long idleMs);
    SharedIdleDeadline(const SharedIdleDeadline&) = delete;
    SharedIdleDeadline& operator=(const SharedIdleDeadline&) = delete;

    long idleMs() const { return idleMs_; }
    Clock::time_point deadline() const;
    bool passed() const { return Clock::now() >= deadline(); }
    // Something arrived now: the deadline moves to now + idleMs.
    void arrived();

  private:
    long idleMs_;
    std::atomic<Clock::rep> last_;
};

// While an object of this class lives on a thread, every request built on that thread gives up
// when nothing arrives for idleMs (rounded to whole seconds, at least one), connecting included,
// and has no limit on the whole transfer: a download that keeps arriving goes on. Made over a
// SharedIdleDeadline, the requests also obey that deadline (none is sent once it passed, a call
// in flight gives up when it passes, connecting takes no longer than what is left of it) and move
// it on as their bytes arrive. The login window's set-up runs its calls under one shared deadline,
// so a back office that takes the connection and never answers holds the login for the
// configured seconds, not that many times over. The innermost object counts.
class GiveUpWhenIdle {
  public:
    explicit GiveUpWhenIdle(long idleMs);
    explicit GiveUpWhenIdle(SharedIdleDeadline& shared);
    ~GiveUpWhenIdle();
    GiveUpWhenIdle(const GiveUpWhenIdle&) = delete;
    GiveUpWhenIdle& operator=(const GiveUpWhenIdle&) = delete;

  private:
    long previousMs_;
    SharedIdleDeadline* previousShared_;
};

// A text from an operator or a download as one URL path segment: every byte but the unreserved
// ones (letters, digits, "-", ".", "_", "~") is percent-encoded, and "." and ".." are encoded
// whole, so the text can neither add a segment nor climb out of its place.
std::string encodePathSegment(std::string_view text);

// The URL as it may be logged or shown: a user-info password is hidden, and every piece of the
// path and query (between "/", "?", "&", "=", ";" and "#") that looks like a token keeps only its
// first four characters. Also takes a bare path.
std::string maskUrlForLog(std::string_view url);

}  // namespace pdv::startup
