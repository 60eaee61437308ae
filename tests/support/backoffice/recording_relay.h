// A TCP relay that records the HTTP requests passing through it and can answer some of them itself.
//
// cpp-httplib keeps request headers in a sorted map, so the order a client sent them in is lost by
// the time a handler runs. The back office therefore listens through this relay: it accepts on the
// public port, opens one connection to the internal server for each client connection, and reads
// every request head and body as the bytes go by. A request is in the record before its last byte
// is passed on, so before the server can answer it.
//
// Faults are played here too, not in the server: a request the relay answers itself never reaches
// the server, so the server never sees half a request, and its connection stays in step.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pdv::test {

struct RecordedRequest {
    std::string method;
    std::string path;                                          // the request target as sent, query included
    std::vector<std::pair<std::string, std::string>> headers;  // in the order they arrived, values trimmed
    std::string body;                                          // chunked bodies are recorded decoded
    std::uint64_t connection = 0;  // sequence number of the client connection it came on (from 1)
};

// Splits one client's byte stream into requests. Knows nothing about sockets; tests can feed it.
class RequestStreamParser {
  public:
    struct Listener {
        virtual ~Listener() = default;
        // A request head is complete. Return false to hold back this request's bytes (head and
        // body) instead of passing them on.
        virtual bool head(RecordedRequest request) = 0;
        // A piece of the current request's body (chunked framing removed).
        virtual void body(std::string_view bytes) = 0;
        // The current request is complete. Called after its body pieces, before later bytes.
        virtual void end() = 0;
        // Raw bytes to pass on to the server, in stream order.
        virtual void forward(std::string_view bytes) = 0;
    };

    explicit RequestStreamParser(Listener& listener) : listener_(listener) {}
    void feed(std::string_view bytes);
    // True after bytes that could not be read as HTTP/1.1; everything later is passed on unread.
    bool lost() const { return state_ == State::Lost; }

  private:
    enum class State { Head, Fixed, ChunkSize, ChunkData, ChunkDataEnd, Trailer, Lost };
    void finishHead(const std::string& head);
    void endRequest();
    void lose();
    bool takeLine(std::string_view& bytes);

    Listener& listener_;
    State state_ = State::Head;
    bool forwarding_ = true;
    bool inRequest_ = false;
    std::string buffer_;
    std::string line_;
    std::uint64_t remaining_ = 0;
};

// What the relay does with one request, decided when its head is complete.
struct Interception {
    std::chrono::milliseconds delay{0};  // wait before passing it on (or answering it)
    std::string reply;                   // raw bytes to answer with instead of the server; empty = pass on
    bool closeAfterReply = false;        // close the connection once the reply is written
};

class RecordingRelay {
  public:
    using Interceptor = std::function<Interception(const RecordedRequest& head)>;

    RecordingRelay();
    ~RecordingRelay();
    RecordingRelay(const RecordingRelay&) = delete;
    RecordingRelay& operator=(const RecordingRelay&) = delete;

    // Consulted for every request head; set it before run().
    void setInterceptor(Interceptor interceptor);

    // Binds 127.0.0.1:port (0 = a free port) and starts listening; throws std::runtime_error on
    // failure. Connections wait in the backlog until run() is called.
    int bind(int port);
    // Starts relaying every connection to 127.0.0.1:upstreamPort.
    void run(int upstreamPort);
    // Closes the listener and every relayed connection, and waits for their threads.
    void stop();
    int port() const;

    std::vector<RecordedRequest> requests() const;
    void clearRequests();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace pdv::test
