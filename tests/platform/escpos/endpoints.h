// Real endpoints for printer-port tests: a TCP printer on 127.0.0.1, a pseudo-terminal standing
// for a serial printer, and a minimal IPP server that libcups can send raw jobs to.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/escuta_local.h"

namespace pdv::test {

// A network printer: accepts connections one after the other and keeps every byte received.
// Reading, it answers the real-time status requests DLE EOT 1, 2 and 4 (10 04 n) as an ESC/POS
// printer does, with the bytes given by answerStatus (by default a ready printer with paper), and
// closes a connection once the sender closed its side. Stalled, it accepts and never reads; with
// resetAfter set, it reads that many bytes of the first connection and then drops it with a reset.
class TcpPrinter {
  public:
    enum class Mode { Read, Stall, Reset };

    // A ready printer's replies to DLE EOT 1 (printer), 2 (offline cause) and 4 (paper sensor).
    static constexpr const char* kReady = "\x12\x12\x12";

    explicit TcpPrinter(Mode mode = Mode::Read, size_t resetAfter = 0)
        : mode_(mode), resetAfter_(resetAfter) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 4) != 0)
            throw std::runtime_error("listen");
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { run(); });
    }
    ~TcpPrinter() {
        stop_ = true;
        thread_.join();
        ::close(fd_);
    }

    // The replies to DLE EOT 1, 2 and 4, in that order; nullopt: the printer never answers.
    void answerStatus(std::optional<std::string> replies) {
        std::lock_guard lock(mutex_);
        status_ = std::move(replies);
    }

    int port() const { return port_; }
    std::string portName() const { return "TCP:127.0.0.1:" + std::to_string(port_); }

    // Waits until n connections have ended (or 10 s) and returns everything received.
    std::string received(int connections = 1) {
        std::unique_lock lock(mutex_);
        cv_.wait_for(lock, std::chrono::seconds(10), [&] { return ended_ >= connections; });
        return data_;
    }
    // Waits until the reset of the first connection was sent.
    void waitReset() {
        std::unique_lock lock(mutex_);
        cv_.wait_for(lock, std::chrono::seconds(10), [&] { return resetDone_; });
    }

  private:
    void run() {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) continue;
            if (mode_ == Mode::Stall) {
                while (!stop_)
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                ::close(c);
                return;
            }
            serve(c);
        }
    }

    void serve(int c) {
        size_t got = 0;
        bool reset = false;
        char buf[65536];
        while (!stop_) {
            pollfd q{c, POLLIN, 0};
            if (::poll(&q, 1, 50) <= 0) continue;
            size_t want = sizeof buf;
            if (mode_ == Mode::Reset && !resetDone_) want = std::min(want, resetAfter_ - got);
            const ssize_t n = ::recv(c, buf, want, 0);
            if (n <= 0) break;
            got += static_cast<size_t>(n);
            std::string replies;
            {
                std::lock_guard lock(mutex_);
                data_.append(buf, static_cast<size_t>(n));
                if (mode_ == Mode::Read) replies = statusReplies();
            }
            if (!replies.empty()) ::send(c, replies.data(), replies.size(), MSG_NOSIGNAL);
            if (mode_ == Mode::Reset && !resetDone_ && got >= resetAfter_) {
                linger l{1, 0};
                ::setsockopt(c, SOL_SOCKET, SO_LINGER, &l, sizeof l);
                ::close(c);
                reset = true;
                break;
            }
        }
        if (!reset) ::close(c);
        std::lock_guard lock(mutex_);
        if (reset) resetDone_ = true;
        ++ended_;
        cv_.notify_all();
    }

    // The replies to the status requests that arrived since the last call (mutex_ held).
    std::string statusReplies() {
        std::string out;
        for (; scanned_ + 3 <= data_.size(); ++scanned_) {
            if (data_[scanned_] != '\x10' || data_[scanned_ + 1] != '\x04') continue;
            const int n = data_[scanned_ + 2];
            const int which = n == 1 ? 0 : n == 2 ? 1 : n == 4 ? 2 : -1;
            if (which >= 0 && status_) out.push_back((*status_)[static_cast<size_t>(which)]);
        }
        return out;
    }

    Mode mode_;
    size_t resetAfter_;
    std::optional<std::string> status_ = std::string(kReady);
    size_t scanned_ = 0;
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::string data_;
    int ended_ = 0;
    bool resetDone_ = false;
};

// A serial printer: the slave side of a pseudo-terminal is the port; the master side is read here.
class PtyPrinter {
  public:
    explicit PtyPrinter(bool reading = true) {
        char name[256] = {};
        if (::openpty(&master_, &slave_, name, nullptr, nullptr) != 0) throw std::runtime_error("openpty");
        termios t{};
        ::tcgetattr(slave_, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(slave_, TCSANOW, &t);
        name_ = name;
        if (reading) thread_ = std::thread([this] { run(); });
    }
    ~PtyPrinter() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        ::close(slave_);
        ::close(master_);
    }
    const std::string& device() const { return name_; }

    // Waits until at least n bytes arrived (or 10 s) and returns them.
    std::string received(size_t n) {
        std::unique_lock lock(mutex_);
        cv_.wait_for(lock, std::chrono::seconds(10), [&] { return data_.size() >= n; });
        return data_;
    }

  private:
    void run() {
        char buf[4096];
        while (!stop_) {
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            const ssize_t n = ::read(master_, buf, sizeof buf);
            if (n <= 0) continue;
            std::lock_guard lock(mutex_);
            data_.append(buf, static_cast<size_t>(n));
            cv_.notify_all();
        }
    }

    int master_ = -1;
    int slave_ = -1;
    std::string name_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::string data_;
};

// The part of IPP that libcups uses to send a raw job and to list queues: Create-Job,
// Send-Document, Cancel-Job, CUPS-Get-Printers and CUPS-Get-Default, answered for the queues it
// knows. Told to refuse documents, it refuses every Send-Document before its data (the document
// cannot start).
class IppServer {
  public:
    struct Job {
        std::string queue;
        std::string name;
        std::string format;
        std::string data;
        bool cancelled = false;
    };

    explicit IppServer(std::vector<std::string> queues) : queues_(std::move(queues)) {
        server_.Post(R"(/.*)",
                     [this](const httplib::Request& req, httplib::Response& res) { handle(req, res); });
        // A document's data comes chunked after its request; a job's creation comes whole.
        server_.set_expect_100_continue_handler([this](const httplib::Request& req, httplib::Response&) {
            const bool document = req.get_header_value("Transfer-Encoding") == "chunked";
            return document && refuseDocuments_ ? 500 : 100;
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = escutarEmFundo(server_, "the IPP server");
    }
    ~IppServer() {
        server_.stop();
        thread_.join();
    }
    int port() const { return port_; }
    void refuseDocuments() { refuseDocuments_ = true; }
    std::vector<Job> jobs() {
        std::lock_guard lock(mutex_);
        return jobs_;
    }

  private:
    struct Attr {
        int tag;
        std::string name;
        std::string value;
    };

    static uint16_t u16(const std::string& s, size_t at) {
        return static_cast<uint16_t>((static_cast<unsigned char>(s[at]) << 8) |
                                     static_cast<unsigned char>(s[at + 1]));
    }

    static void put16(std::string& out, size_t v) {
        out.push_back(static_cast<char>((v >> 8) & 0xFF));
        out.push_back(static_cast<char>(v & 0xFF));
    }
    static void attr(std::string& out, int tag, const std::string& name, const std::string& value) {
        out.push_back(static_cast<char>(tag));
        put16(out, name.size());
        out += name;
        put16(out, value.size());
        out += value;
    }
    static std::string int32(int v) {
        std::string s(4, '\0');
        for (int i = 0; i < 4; ++i)
            s[static_cast<size_t>(i)] = static_cast<char>((v >> (24 - 8 * i)) & 0xFF);
        return s;
    }

    static void printer(std::string& groups, const std::string& q) {
        groups.push_back(0x04);
        attr(groups, 0x42, "printer-name", q);
        attr(groups, 0x45, "printer-uri-supported", "ipp://127.0.0.1/printers/" + q);
        attr(groups, 0x23, "printer-state", int32(3));
        attr(groups, 0x21, "printer-type", int32(0));
        attr(groups, 0x49, "document-format-supported", "application/vnd.cups-raw");
    }

    void handle(const httplib::Request& req, httplib::Response& res) {
        const std::string& body = req.body;
        if (body.size() < 9) {
            res.status = 400;
            return;
        }
        const int op = u16(body, 2);
        const std::string requestId = body.substr(4, 4);
        std::vector<Attr> attrs;
        size_t at = 8;
        while (at < body.size()) {
            const int tag = static_cast<unsigned char>(body[at++]);
            if (tag == 0x03) break;
            if (tag < 0x10) continue;
            const size_t nameLen = u16(body, at);
            const std::string name = body.substr(at + 2, nameLen);
            at += 2 + nameLen;
            const size_t valueLen = u16(body, at);
            attrs.push_back({tag, name, body.substr(at + 2, valueLen)});
            at += 2 + valueLen;
        }
        auto value = [&](const std::string& name) {
            for (const Attr& a : attrs)
                if (a.name == name) return a.value;
            return std::string();
        };
        const std::string uri = value("printer-uri");
        const std::string queue = uri.substr(uri.rfind('/') + 1);
        const bool known = std::find(queues_.begin(), queues_.end(), queue) != queues_.end();

        int status = 0x0000;
        std::string groups;
        if (op == 0x0005) {  // Create-Job
            if (!known) {
                status = 0x0406;
            } else {
                std::lock_guard lock(mutex_);
                jobs_.push_back({queue, value("job-name"), {}, {}});
                groups.push_back(0x02);
                attr(groups, 0x21, "job-id", int32(static_cast<int>(jobs_.size())));
                attr(groups, 0x45, "job-uri", "ipp://127.0.0.1/jobs/" + std::to_string(jobs_.size()));
                attr(groups, 0x23, "job-state", int32(3));
            }
        } else if (op == 0x0006) {  // Send-Document
            std::lock_guard lock(mutex_);
            if (jobs_.empty()) {
                status = 0x0400;
            } else {
                jobs_.back().format = value("document-format");
                jobs_.back().data = body.substr(at);
            }
        } else if (op == 0x0008) {  // Cancel-Job
            const std::string id = value("job-id");
            const size_t n = id.size() == 4 ? static_cast<size_t>(u16(id, 2)) : 0;
            std::lock_guard lock(mutex_);
            if (n < 1 || n > jobs_.size()) {
                status = 0x0406;
            } else {
                jobs_[n - 1].cancelled = true;
            }
        } else if (op == 0x4002) {  // CUPS-Get-Printers
            for (const std::string& q : queues_)
                printer(groups, q);
        } else if (op == 0x000B && known) {  // Get-Printer-Attributes
            printer(groups, queue);
        } else {
            status = 0x0406;  // not found: no default destination and nothing else
        }
        std::string out;
        out += body.substr(0, 2);
        put16(out, static_cast<size_t>(status));
        out += requestId;
        out.push_back(0x01);
        attr(out, 0x47, "attributes-charset", "utf-8");
        attr(out, 0x48, "attributes-natural-language", "en");
        out += groups;
        out.push_back(0x03);
        res.set_content(out, "application/ipp");
    }

    std::vector<std::string> queues_;
    std::atomic<bool> refuseDocuments_{false};
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::vector<Job> jobs_;
};

}  // namespace pdv::test
