/*
 * Relays loopback TCP connections to an upstream port, one thread per client connection, while
 * splitting each client's byte stream into HTTP/1.1 requests. RequestStreamParser buffers a head
 * up to its blank line, then follows Content-Length or chunked framing, and reports head, body
 * pieces and end to a Listener, with raw bytes forwarded unless the listener held that request
 * back. RelayedConnection is that listener: it records each request into the relay's shared list
 * under recordMutex, asks the interceptor what to do, and either forwards bytes upstream or writes
 * the interceptor's reply once the request ends. RecordingRelay needs bind() before run(). stop()
 * writes an eventfd that every poll in the relay also watches, then shuts the open sockets down
 * and joins every thread.
 */
#include "support/backoffice/recording_relay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <list>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

namespace pdv::test {

namespace {

// A head still without its terminating blank line once the buffer passes 1 MiB makes the stream
// lost.
constexpr std::size_t kMaxHead = 1 << 20;
// A chunk-size or trailer line still unfinished past 64 KiB makes the stream lost.
constexpr std::size_t kMaxLine = 64 * 1024;

// ASCII-only case folding; the size check comes first so std::equal never reads past b.
// "Content-LENGTH" equals "content-length".
bool equalsIgnoreCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lower = [](char c) {
                   return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
               };
               return lower(x) == lower(y);
           });
}

// Plain sliding-window search: "gzip, Chunked" contains "chunked".
bool containsIgnoreCase(std::string_view text, std::string_view word) {
    if (word.size() > text.size()) return false;
    for (std::size_t i = 0; i + word.size() <= text.size(); ++i) {
        if (equalsIgnoreCase(text.substr(i, word.size()), word)) return true;
    }
    return false;
}

// Strips spaces and tabs at both ends, and CR at the end only, where a CRLF line leaves it.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// send may write only part of the buffer, so it loops until every byte is out. MSG_NOSIGNAL turns
// a write to a closed peer into an error return instead of SIGPIPE; any error other than EINTR
// gives false.
bool sendAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Disables Nagle's algorithm so small relayed writes leave at once; the result is ignored.
void setNoDelay(int fd) {
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

int connectLoopback(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    while (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        if (errno == EINTR) continue;
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

// ---- RequestStreamParser -----------------------------------------------------------------------

bool RequestStreamParser::takeLine(std::string_view& bytes) {
    // Collects a line in line_ across feed calls. True once a LF is seen: line_ then holds the
    // line without LF or trailing CR, and bytes resume after the LF. When false, all bytes went
    // into line_. The caller clears line_ after using it.
    auto lf = bytes.find('\n');
    if (lf == std::string_view::npos) {
        line_.append(bytes);
        bytes.remove_prefix(bytes.size());
        return false;
    }
    line_.append(bytes.substr(0, lf));
    bytes.remove_prefix(lf + 1);
    if (!line_.empty() && line_.back() == '\r') line_.pop_back();
    return true;
}

void RequestStreamParser::lose() {
    // From here on the stream is passed on as it is; the server will answer what it makes of it.
    state_ = State::Lost;
    // Forced back on, and buffer_ is sent below, so nothing already held is dropped once framing
    // is given up.
    forwarding_ = true;
    inRequest_ = false;
    if (!buffer_.empty()) listener_.forward(buffer_);
    buffer_.clear();
    line_.clear();
}

// The callers flush the request's last raw bytes before calling this. Resetting forwarding_ first
// would send a held-back request's tail upstream.
void RequestStreamParser::endRequest() {
    inRequest_ = false;
    listener_.end();
    forwarding_ = true;
    state_ = State::Head;
}

// pending marks where this call's raw bytes not yet passed on begin. flush forwards [pending,
// upTo) only while forwarding_ is true, but always moves pending, so the bytes of a held-back
// request are dropped. Head bytes instead go through buffer_ and reach the server as a whole via
// finishHead or lose.
void RequestStreamParser::feed(std::string_view bytes) {
    // Raw bytes that the body states consumed and that are not yet passed on (or held back).
    const char* pending = bytes.data();
    auto flush = [&](const char* upTo) {
        if (upTo > pending && forwarding_) {
            listener_.forward(std::string_view(pending, static_cast<std::size_t>(upTo - pending)));
        }
        pending = upTo;
    };
    while (!bytes.empty()) {
        switch (state_) {
            // The bytes are consumed here; the flush after the loop forwards them, since lose()
            // left forwarding_ true.
            case State::Lost:
                bytes.remove_prefix(bytes.size());
                break;
            case State::Head: {
                // Only before a head starts. The skipped CR/LF bytes are dropped, not forwarded,
                // because pending moves past them.
                if (buffer_.empty()) {
                    // Blank lines between requests are allowed and ignored.
                    while (!bytes.empty() && (bytes.front() == '\r' || bytes.front() == '\n'))
                        bytes.remove_prefix(1);
                    pending = bytes.data();
                    if (bytes.empty()) break;
                }
                // Restarts the search 3 bytes back so a terminator split across feeds is found:
                // with the buffer ending "\r\n\r" and the new bytes starting "\n", the search from
                // size-3 finds "\r\n\r\n".
                std::size_t from = buffer_.size() >= 3 ? buffer_.size() - 3 : 0;
                std::size_t before = buffer_.size();
                buffer_.append(bytes);
                std::size_t end = std::string::npos;
                if (auto p = buffer_.find("\r\n\r\n", from); p != std::string::npos) end = p + 4;
                // Takes whichever terminator ends first, so heads using bare LF are accepted too.
                if (auto p = buffer_.find("\n\n", from); p != std::string::npos) end = std::min(end, p + 2);
                if (end == std::string::npos) {
                    bytes.remove_prefix(bytes.size());
                    // This call's bytes now sit in buffer_, so the final flush must not send them
                    // a second time.
                    pending = bytes.data();  // held in buffer_
                    if (buffer_.size() > kMaxHead) lose();
                    break;
                }
                // end - before is how many of this call's bytes belong to the head; for example,
                // before=10 and end=25 take 15 bytes, and the rest stays in bytes for the body
                // states.
                bytes.remove_prefix(end - before);
                pending = bytes.data();
                // Cuts off bytes past the head, which are still in bytes. The swap leaves buffer_
                // empty, so a lose() inside finishHead forwards only what finishHead puts back.
                buffer_.resize(end);
                std::string head;
                head.swap(buffer_);
                finishHead(head);
                break;
            }
            case State::Fixed:
            case State::ChunkData: {
                // remaining_ can exceed any buffer, so n is capped by the bytes at hand. body()
                // runs even for held-back requests, so their bodies are still recorded.
                auto n = static_cast<std::size_t>(std::min<std::uint64_t>(remaining_, bytes.size()));
                if (n > 0) listener_.body(bytes.substr(0, n));
                bytes.remove_prefix(n);
                remaining_ -= n;
                if (remaining_ == 0) {
                    if (state_ == State::Fixed) {
                        // Flushed before endRequest so the body's last bytes follow this request's
                        // forwarding_ decision.
                        flush(bytes.data());
                        endRequest();
                    } else {
                        // Chunk data must be followed by an empty line (its CRLF) before the next
                        // size line.
                        state_ = State::ChunkDataEnd;
                    }
                }
                break;
            }
            case State::ChunkSize: {
                // No full line yet: the consumed raw bytes are flushed under the current decision
                // before lose() switches forwarding_ on.
                if (!takeLine(bytes)) {
                    if (line_.size() > kMaxLine) {
                        flush(bytes.data());
                        lose();
                    }
                    break;
                }
                // Chunk extensions after ';' are ignored. At most 15 hex digits keep the value
                // within 60 bits, so it cannot overflow: "1A;x=y" gives 26.
                std::string_view size = trim(std::string_view(line_).substr(0, line_.find(';')));
                std::uint64_t value = 0;
                bool ok = !size.empty() && size.size() <= 15;
                for (char c : size) {
                    int digit = (c >= '0' && c <= '9')   ? c - '0'
                                : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                                : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                                         : -1;
                    if (digit < 0) ok = false;
                    value = value * 16 + static_cast<std::uint64_t>(std::max(digit, 0));
                }
                line_.clear();
                if (!ok) {
                    flush(bytes.data());
                    lose();
                    break;
                }
                remaining_ = value;
                // A zero size is the last chunk; trailer lines follow until an empty one.
                state_ = value == 0 ? State::Trailer : State::ChunkData;
                break;
            }
            case State::ChunkDataEnd:
                if (!takeLine(bytes)) break;
                // Anything but an empty line after chunk data breaks the framing.
                if (!line_.empty()) {
                    flush(bytes.data());
                    lose();
                    break;
                }
                state_ = State::ChunkSize;
                break;
            case State::Trailer:
                if (!takeLine(bytes)) {
                    if (line_.size() > kMaxLine) {
                        flush(bytes.data());
                        lose();
                    }
                    break;
                }
                // Trailer fields are consumed but not recorded; the empty line ends the request.
                if (line_.empty()) {
                    flush(bytes.data());
                    endRequest();
                }
                line_.clear();
                break;
        }
    }
    // Forwards whatever raw body or lost-stream bytes this call left; after a Head-state step
    // pending already sits at the end.
    flush(bytes.data());
}

// Splits the head on LF and strips a trailing CR from each line; the trailing empty lines come
// from the terminator and are dropped below.
void RequestStreamParser::finishHead(const std::string& text) {
    std::string_view head = text;
    std::vector<std::string_view> lines;
    while (!head.empty()) {
        auto lf = head.find('\n');
        std::string_view line = head.substr(0, lf);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        head.remove_prefix(lf == std::string_view::npos ? head.size() : lf + 1);
    }
    while (!lines.empty() && lines.back().empty())
        lines.pop_back();

    RecordedRequest request;
    // The method ends at the first space and the target runs to the last, so "GET /a HTTP/1.1"
    // gives "/a". Fewer than two spaces, or no lines at all, make the stream lost with the head
    // forwarded unread.
    std::string_view first = lines.empty() ? std::string_view() : lines.front();
    auto sp1 = first.find(' ');
    auto sp2 = first.rfind(' ');
    if (sp1 == std::string_view::npos || sp2 == sp1) {
        buffer_ = text;
        lose();
        return;
    }
    request.method = std::string(first.substr(0, sp1));
    request.path = std::string(trim(first.substr(sp1 + 1, sp2 - sp1 - 1)));
    for (std::size_t i = 1; i < lines.size(); ++i) {
        std::string_view line = lines[i];
        if (line.empty()) continue;
        // A line starting with space or tab continues the previous header, joined with one space.
        // With no header yet, it falls through to the colon test below.
        if ((line.front() == ' ' || line.front() == '\t') && !request.headers.empty()) {
            std::string& value = request.headers.back().second;
            if (std::string_view more = trim(line); !more.empty()) {
                if (!value.empty()) value += ' ';
                value += more;
            }
            continue;
        }
        auto colon = line.find(':');
        // Lines without a colon are skipped. Names keep their spelling and order; values are
        // trimmed.
        if (colon == std::string_view::npos) continue;
        request.headers.emplace_back(std::string(line.substr(0, colon)),
                                     std::string(trim(line.substr(colon + 1))));
    }

    bool chunked = false;
    bool hasLength = false;
    bool badLength = false;
    std::uint64_t length = 0;
    // Chunked wins over Content-Length. With several Content-Length headers the last value is
    // used, but a bad one anywhere keeps badLength set. At most 18 digits keeps length below
    // 10^18, within uint64.
    for (const auto& [name, value] : request.headers) {
        if (equalsIgnoreCase(name, "Transfer-Encoding") && containsIgnoreCase(value, "chunked"))
            chunked = true;
        if (equalsIgnoreCase(name, "Content-Length")) {
            hasLength = true;
            length = 0;
            if (value.empty() || value.size() > 18) badLength = true;
            for (char c : value) {
                if (c < '0' || c > '9') {
                    badLength = true;
                    break;
                }
                length = length * 10 + static_cast<std::uint64_t>(c - '0');
            }
        }
    }

    // head() decides forwarding_ for the head here and for the body bytes the framing states pass
    // on afterwards.
    inRequest_ = true;
    forwarding_ = listener_.head(std::move(request));
    if (forwarding_) listener_.forward(text);
    if (chunked) {
        state_ = State::ChunkSize;
    } else if (hasLength && badLength) {
        // The server will refuse it; what follows cannot be framed.
        if (!forwarding_) {
            // The stream is lost, so even a held-back head must reach the server, ahead of the
            // bytes lose() lets through.
            forwarding_ = true;
            listener_.forward(text);
        }
        lose();
    } else if (hasLength && length > 0) {
        remaining_ = length;
        state_ = State::Fixed;
    } else {
        endRequest();
    }
}

// ---- RecordingRelay ----------------------------------------------------------------------------

struct RecordingRelay::Impl {
    // -1 until bind(), and again after stop().
    int listenFd = -1;
    // eventfd that stop() writes; every poll in the relay includes it.
    int wakeFd = -1;
    int port = 0;
    int upstreamPort = 0;
    Interceptor interceptor;
    std::thread acceptThread;

    struct Connection {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::mutex mutex;  // connections, openFds
    std::list<Connection> connections;
    std::set<int> openFds;
    // Pre-incremented in acceptLoop, so the first connection gets 1.
    std::uint64_t lastConnection = 0;

    // Guards records and the bodies appended to recorded requests, since requests() may copy one
    // while its connection still writes it.
    mutable std::mutex recordMutex;
    // Shared pointers let a connection keep appending to its current request after clearRequests()
    // removes it from the list.
    std::vector<std::shared_ptr<RecordedRequest>> records;

    void acceptLoop();
    void relay(int client, int upstream, std::uint64_t id);

    // Waits for the given time; false when the relay is stopping.
    bool sleepFor(std::chrono::milliseconds delay) const {
        // Recomputes what is left after each wakeup. Each poll is capped at 60 s to fit poll's int
        // timeout. A readable wakeFd returns false; a timeout loops until no time is left. Other
        // poll errors count as having waited.
        auto deadline = std::chrono::steady_clock::now() + delay;
        for (;;) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return true;
            pollfd wake{wakeFd, POLLIN, 0};
            int rc = ::poll(&wake, 1, static_cast<int>(std::min<long long>(left.count(), 60'000)));
            if (rc > 0) return false;
            if (rc < 0 && errno != EINTR) return true;
        }
    }

    // Leaves openFds first, under the mutex, so stop() cannot shut down a descriptor number the
    // system has reused.
    void closeFd(int fd) {
        std::lock_guard lock(mutex);
        openFds.erase(fd);
        ::close(fd);
    }
};

namespace {

// One client connection: records its requests, passes them on or plays the interceptor's answer.
class RelayedConnection : public RequestStreamParser::Listener {
  public:
    // Holds references into Impl. Impl outlives every connection because stop() joins their
    // threads before it is destroyed.
    RelayedConnection(RecordingRelay::Interceptor& interceptor, std::mutex& recordMutex,
                      std::vector<std::shared_ptr<RecordedRequest>>& records,
                      std::function<bool(std::chrono::milliseconds)> sleepFor, int client, int upstream,
                      std::uint64_t id)
        : interceptor_(interceptor),
          recordMutex_(recordMutex),
          records_(records),
          sleepFor_(std::move(sleepFor)),
          client_(client),
          upstream_(upstream),
          id_(id) {}

    bool finished() const { return finished_; }

    // The request is recorded before the interceptor runs and before any of its bytes are
    // forwarded. A delay that stop() interrupts sets finished_, so nothing more is sent. Returning
    // false holds the request's bytes back.
    bool head(RecordedRequest request) override {
        request.connection = id_;
        current_ = std::make_shared<RecordedRequest>(std::move(request));
        {
            std::lock_guard lock(recordMutex_);
            records_.push_back(current_);
        }
        Interception what = interceptor_ ? interceptor_(*current_) : Interception{};
        if (what.delay.count() > 0 && !sleepFor_(what.delay)) finished_ = true;
        if (what.reply.empty()) return true;
        // Answered here, once the whole request has arrived. Clients of the back office do not
        // pipeline, so this answer cannot overtake one the server still owes.
        pending_ = std::move(what);
        intercepting_ = true;
        return false;
    }

    // Takes the lock because requests() may be copying this same object.
    void body(std::string_view bytes) override {
        std::lock_guard lock(recordMutex_);
        current_->body.append(bytes);
    }

    // The held-back request is complete, so its reply goes to the client now. If sending fails or
    // closeAfterReply is set, finished_ ends the relay loop, which closes both sockets.
    void end() override {
        current_.reset();
        if (!intercepting_) return;
        intercepting_ = false;
        if (!finished_ && !sendAll(client_, pending_.reply.data(), pending_.reply.size())) finished_ = true;
        if (pending_.closeAfterReply) finished_ = true;
        pending_ = {};
    }

    // After a failed send, finished_ stops all later forwarding and ends the relay loop.
    void forward(std::string_view bytes) override {
        if (finished_) return;
        if (!sendAll(upstream_, bytes.data(), bytes.size())) finished_ = true;
    }

  private:
    RecordingRelay::Interceptor& interceptor_;
    std::mutex& recordMutex_;
    std::vector<std::shared_ptr<RecordedRequest>>& records_;
    std::function<bool(std::chrono::milliseconds)> sleepFor_;
    int client_;
    int upstream_;
    std::uint64_t id_;
    std::shared_ptr<RecordedRequest> current_;
    Interception pending_;
    bool intercepting_ = false;
    bool finished_ = false;
};

}  // namespace

RecordingRelay::RecordingRelay() : impl_(std::make_unique<Impl>()) {}

// stop() joins every thread before impl_ is freed; each of them holds a raw pointer to it.
RecordingRelay::~RecordingRelay() {
    stop();
}

void RecordingRelay::setInterceptor(Interceptor interceptor) {
    impl_->interceptor = std::move(interceptor);
}

// Throws logic_error if already bound. Port 0 makes the system choose one, read back with
// getsockname. The listen backlog of 128 queues connections until run(). The eventfd is created
// here so stop() can wake every poll.
int RecordingRelay::bind(int port) {
    if (impl_->listenFd >= 0) throw std::logic_error("relay already bound");
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 128) != 0) {
        int err = errno;
        ::close(fd);
        throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(port) + ": " +
                                 std::strerror(err));
    }
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    int wake = ::eventfd(0, EFD_CLOEXEC);
    if (wake < 0) {
        int err = errno;
        ::close(fd);
        throw std::runtime_error(std::string("eventfd: ") + std::strerror(err));
    }
    impl_->listenFd = fd;
    impl_->wakeFd = wake;
    impl_->port = ntohs(addr.sin_port);
    return impl_->port;
}

// The accept thread captures the raw Impl pointer, which the destructor keeps valid by calling
// stop() first.
void RecordingRelay::run(int upstreamPort) {
    if (impl_->listenFd < 0) throw std::logic_error("relay not bound");
    if (impl_->acceptThread.joinable()) throw std::logic_error("relay already running");
    impl_->upstreamPort = upstreamPort;
    impl_->acceptThread = std::thread([impl = impl_.get()] { impl->acceptLoop(); });
}

// Joins the accept thread first so no connection is added after the list is swapped out. Threads
// are joined outside the mutex because relay's closeFd takes it. A second call finds wakeFd at -1
// and no threads, so it does nothing.
void RecordingRelay::stop() {
    Impl& d = *impl_;
    if (d.wakeFd >= 0) {
        // An eventfd stays readable once written: every thread polling it wakes and leaves.
        std::uint64_t one = 1;
        [[maybe_unused]] auto n = ::write(d.wakeFd, &one, sizeof one);
    }
    if (d.acceptThread.joinable()) d.acceptThread.join();
    std::list<Impl::Connection> connections;
    {
        std::lock_guard lock(d.mutex);
        // Also frees threads blocked in a send to a peer that does not read.
        for (int fd : d.openFds)
            ::shutdown(fd, SHUT_RDWR);
        connections.swap(d.connections);
    }
    for (auto& c : connections)
        c.thread.join();
    if (d.listenFd >= 0) ::close(d.listenFd);
    if (d.wakeFd >= 0) ::close(d.wakeFd);
    d.listenFd = -1;
    d.wakeFd = -1;
}

int RecordingRelay::port() const {
    return impl_->port;
}

// Deep copies under the lock; requests still in progress appear with the body received so far.
std::vector<RecordedRequest> RecordingRelay::requests() const {
    std::lock_guard lock(impl_->recordMutex);
    std::vector<RecordedRequest> out;
    out.reserve(impl_->records.size());
    for (const auto& r : impl_->records)
        out.push_back(*r);
    return out;
}

void RecordingRelay::clearRequests() {
    std::lock_guard lock(impl_->recordMutex);
    impl_->records.clear();
}

// The wake event is checked before accepting, so queued connections are left unaccepted once
// stop() runs. If the upstream connect fails, the client is closed at once. Finished threads are
// joined here, under the mutex, each time a connection is accepted.
void RecordingRelay::Impl::acceptLoop() {
    for (;;) {
        pollfd fds[2] = {{listenFd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[1].revents) return;
        if (!(fds[0].revents & POLLIN)) continue;
        int client = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        int upstream = connectLoopback(upstreamPort);
        if (upstream < 0) {
            ::close(client);
            continue;
        }
        setNoDelay(client);
        setNoDelay(upstream);

        std::lock_guard lock(mutex);
        for (auto it = connections.begin(); it != connections.end();) {
            if (it->done->load()) {
                it->thread.join();
                it = connections.erase(it);
            } else {
                ++it;
            }
        }
        // Registered before the thread starts, so stop() can shut these sockets down; relay
        // removes them through closeFd.
        openFds.insert(client);
        openFds.insert(upstream);
        auto done = std::make_shared<std::atomic<bool>>(false);
        std::uint64_t id = ++lastConnection;
        connections.push_back({std::thread([this, client, upstream, id, done] {
                                   relay(client, upstream, id);
                                   done->store(true);
                               }),
                               done});
    }
}

// One 64 KiB buffer serves both directions. Client bytes go through the parser; server bytes go to
// the client unparsed.
void RecordingRelay::Impl::relay(int client, int upstream, std::uint64_t id) {
    RelayedConnection connection(
        interceptor, recordMutex, records, [this](std::chrono::milliseconds d) { return sleepFor(d); },
        client, upstream, id);
    RequestStreamParser parser(connection);

    std::vector<char> buffer(64 * 1024);
    bool clientOpen = true;
    while (!connection.finished()) {
        // poll ignores a negative descriptor, so after the client's EOF only upstream and wake are
        // watched.
        pollfd fds[3] = {{clientOpen ? client : -1, POLLIN, 0}, {upstream, POLLIN, 0}, {wakeFd, POLLIN, 0}};
        if (::poll(fds, 3, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[2].revents) break;
        if (fds[0].revents) {
            ssize_t n = ::recv(client, buffer.data(), buffer.size(), 0);
            if (n > 0) {
                parser.feed(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
            } else if (n == 0) {
                // The client finished sending; let the server answer what it has.
                ::shutdown(upstream, SHUT_WR);
                clientOpen = false;
            } else if (errno != EINTR) {
                break;
            }
        }
        // Skipped once the connection is finished, for example right after an interceptor reply
        // with closeAfterReply.
        if (fds[1].revents && !connection.finished()) {
            ssize_t n = ::recv(upstream, buffer.data(), buffer.size(), 0);
            if (n > 0) {
                if (!sendAll(client, buffer.data(), static_cast<std::size_t>(n))) break;
            } else if (n == 0 || errno != EINTR) {
                break;  // the server closed: so does the connection the client sees
            }
        }
    }
    ::shutdown(client, SHUT_WR);
    closeFd(upstream);
    closeFd(client);
}

}  // namespace pdv::test
