/*
 * Turns a port name from the configuration into a Port and implements the four kinds behind it: a
 * descriptor writer for device files and plain files, a raw TCP connection that confirms each
 * piece of work with the printer, a Qt serial port, and a CUPS queue fed one raw job per flush.
 * makePort calls resolvePort and builds the matching class; callers then call open, write, flush
 * and close in that order. Every kind gives up after its time-out without progress, and each new
 * PortOptions takes its time-out from the process-wide default kept here. listPorts offers serial
 * ports, USB printer files and CUPS queues under the same names resolvePort accepts.
 */
#include "platform/escpos/ports.h"

#include <fcntl.h>
#include <linux/sockios.h>
#include <netdb.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QSerialPort>
#include <QSerialPortInfo>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <regex>

#include "platform/escpos/cups_library.h"
#include "platform/text/ascii.h"

namespace pdv::platform::escpos {

namespace {

// Atomic so that setDefaultPortTimeout and defaultPortTimeout may run on different threads;
// PortOptions reads it once, when it is built, so ports already made keep their time-out.
std::atomic<int64_t> defaultTimeoutMs{5000};

using Clock = std::chrono::steady_clock;

// Reads errno, so it must be called straight after the call that failed, before anything else can
// change errno.
std::string systemError(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

// Compares ASCII letters without regard to case: "tcp:x" starts with "TCP:". A string shorter than
// the prefix never matches.
bool startsWithIgnoringCase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (text::lowerAscii(s[i]) != text::lowerAscii(prefix[i])) return false;
    return true;
}

// "n" of a name such as "COM3" when the rest is a number from 1 to 256.
int numberAfter(std::string_view name, std::string_view prefix) {
    // The bare prefix ("COM") gives 0; since 0 is never a valid number, it also means "no match".
    if (!startsWithIgnoringCase(name, prefix) || name.size() == prefix.size()) return 0;
    const std::string_view digits = name.substr(prefix.size());
    int n = 0;
    // The whole rest must be digits in range: "COM3" gives 3 and "com12" gives 12; "COM3x" fails
    // the end check, and "COM0", "COM-1" and "COM257" fail the range, all giving 0.
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    if (ec != std::errc() || end != digits.data() + digits.size() || n < 1 || n > 256) return 0;
    return n;
}

// Clamped at 0 so that a deadline already past makes poll return at once; a negative time-out
// would make poll wait forever.
int remainingMs(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::max<int64_t>(left, 0));
}

// Waits until fd can take more bytes; false on time-out.
bool waitWritable(int fd, Clock::time_point deadline) {
    // After a signal, poll starts again with the time left until the same deadline, so
    // interruptions never lengthen the wait. POLLERR or POLLHUP also count as ready; the caller's
    // next write then reports the error.
    for (;;) {
        pollfd p{fd, POLLOUT, 0};
        const int r = ::poll(&p, 1, remainingMs(deadline));
        if (r > 0) return true;
        if (r == 0) return false;
        if (errno != EINTR) return false;
    }
}

// ---------------------------------------------------------------------------------------------
// Files and device files

class FdPort : public Port {
  public:
    // createFile is true for a plain file (created when missing and appended to) and false for a
    // device file, which must already exist.
    FdPort(std::string path, bool createFile, std::chrono::milliseconds timeout)
        : path_(std::move(path)), create_(createFile), timeout_(timeout) {}
    ~FdPort() override {
        if (fd_ >= 0) ::close(fd_);
    }

    // Opening an open port does nothing.
    void open() override {
        if (fd_ >= 0) return;
        // O_NONBLOCK makes a full device return EAGAIN instead of blocking, so the time-out can
        // apply; O_NOCTTY keeps a terminal device from becoming the process's controlling
        // terminal.
        int flags = O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
        // Mode 0600 matters only when O_CREAT creates the file; O_APPEND makes each receipt go
        // after the earlier ones.
        if (create_) flags |= O_CREAT | O_APPEND;
        fd_ = ::open(path_.c_str(), flags, 0600);
        if (fd_ < 0) throw PortError(systemError("não foi possível abrir " + path_));
    }

    void write(std::string_view bytes) override {
        if (fd_ < 0) throw PortError("porta fechada: " + path_);
        size_t done = 0;
        // The deadline measures time without progress: it is set again after every accepted piece,
        // so a slow device that keeps taking bytes never times out, while one that takes nothing
        // for timeout_ does.
        auto deadline = Clock::now() + timeout_;
        while (done < bytes.size()) {
            const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
            if (n > 0) {
                done += static_cast<size_t>(n);
                deadline = Clock::now() + timeout_;
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            // The device is full: wait for room until the deadline, then try the same bytes again.
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                if (!waitWritable(fd_, deadline)) throw PortError("tempo esgotado escrevendo em " + path_);
                continue;
            }
            throw PortError(systemError("falha escrevendo em " + path_));
        }
    }

    void close() override {
        if (fd_ < 0) return;
        // fd_ is cleared before closing, so the port counts as closed even when close fails and a
        // second close does nothing. EINTR is not reported as a failure.
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0 && errno != EINTR) throw PortError(systemError("falha fechando " + path_));
    }

    bool isOpen() const override { return fd_ >= 0; }

  private:
    std::string path_;
    bool create_;
    std::chrono::milliseconds timeout_;
    int fd_ = -1;
};

// ---------------------------------------------------------------------------------------------
// Network printers

// The slice in which a wait for the printer looks again at how much it has read.
constexpr int kSliceMs = 50;

// Bytes sent and not yet acknowledged by the printer (our FIN counts as one); -1 when unknown.
int unacknowledged(int fd) {
    // SIOCOUTQ is the Linux ioctl for the socket's output queue; on TCP this is the sent bytes not
    // yet acknowledged.
    int n = 0;
    return ::ioctl(fd, SIOCOUTQ, &n) == 0 ? n : -1;
}

// A reply to DLE EOT n: bits 1 and 4 set, bits 0 and 7 clear, whatever n asked for.
bool isStatusByte(unsigned char b) {
    // The mask 0x93 keeps bits 0, 1, 4 and 7, and 0x12 requires 1 and 4 set: 0x12 and 0x16 pass,
    // 0x13 and 0x92 fail. Other bytes the printer sends are then skipped.
    return (b & 0x93) == 0x12;
}

// The printer's trouble from its replies to DLE EOT 1, 2 and 4; empty when it is ready.
std::string statusTrouble(const unsigned char (&r)[3]) {
    // r[0], r[1] and r[2] are the replies to DLE EOT 1, 2 and 4, in the order kRealTimeStatusQuery
    // asks. Example: r[1] = 0x36 has bits 0x04 and 0x20 set, giving "tampa aberta, sem papel".
    std::string out;
    auto add = [&out](const char* what) { out += (out.empty() ? "" : ", ") + std::string(what); };
    if (r[1] & 0x04) add("tampa aberta");
    if ((r[1] & 0x20) || (r[2] & 0x60)) add("sem papel");
    if (r[1] & 0x40) add("erro na impressora");
    // Offline from r[0] is reported only when none of the specific causes was found.
    if (out.empty() && (r[0] & 0x08)) add("impressora fora de linha");
    return out;
}

// A raw TCP printer; how it confirms a piece of work is told in ports.h. After a graceful close
// the next write opens a new connection.
class TcpPort : public Port {
  public:
    // status_ chooses how flush confirms the work: by the status reply, or by a graceful close.
    TcpPort(std::string host, int port, const PortOptions& options)
        : host_(std::move(host)), port_(port), timeout_(options.timeout), status_(options.realTimeStatus) {}
    // Closes the socket outright, with no flush or confirmation.
    ~TcpPort() override { drop(); }

    // Connects at once, so that a bad address or an unreachable printer fails at open; open_ is
    // set only after success.
    void open() override {
        if (open_) return;
        connect();
        open_ = true;
    }

    void write(std::string_view bytes) override {
        if (!open_) throw PortError("porta fechada");
        // fd_ is -1 while open_ is true after closeGracefully, or after a failed flush dropped the
        // connection.
        if (fd_ < 0) connect();  // the last piece of work ended its connection
        // A piece of work has one deadline, from its first write to its confirmation: pushed on
        // only while the printer takes bytes, never given anew by a write or a step of it.
        if (!pending_) renew();
        pending_ = true;
        send(bytes);
    }

    // pending_ is cleared first, so a failed confirmation is not tried again; any failure drops
    // the connection, leaving the port open so the next write reconnects.
    void flush() override {
        if (!open_ || !pending_) return;
        pending_ = false;
        try {
            if (status_) {
                confirmByStatus();
            } else {
                closeGracefully();
            }
        } catch (...) {
            drop();
            throw;
        }
    }

    void close() override {
        if (!open_) return;
        open_ = false;
        try {
            flush();
        } catch (...) {
            drop();
            throw;
        }
        // Discard errors are ignored because the port is closing anyway; shutdown then sends the
        // FIN before the descriptor is closed.
        if (fd_ >= 0) {
            try {
                discardInput();  // unread bytes would make the close a reset
            } catch (const PortError&) {
            }
            ::shutdown(fd_, SHUT_WR);
        }
        drop();
    }

    bool isOpen() const override { return open_; }

  private:
    std::string where() const { return host_ + ":" + std::to_string(port_); }

    // Closes without shutdown; calling it twice does nothing.
    void drop() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

    // Tries, in order, each address getaddrinfo gives (IPv4 and IPv6 alike, with AF_UNSPEC) and
    // raises with the error from the last one tried.
    void connect() {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* list = nullptr;
        const std::string service = std::to_string(port_);
        const int rc = ::getaddrinfo(host_.c_str(), service.c_str(), &hints, &list);
        if (rc != 0) throw PortError("endereço inválido " + host_ + ": " + ::gai_strerror(rc));
        // Frees the address list on every exit, both the returns inside the loop and the throw.
        std::unique_ptr<addrinfo, void (*)(addrinfo*)> guard(list, ::freeaddrinfo);
        std::string error = "sem endereço";
        // One deadline for all addresses, so the time-out bounds the whole connection; once it has
        // passed, each remaining address gets a zero wait.
        const auto deadline = Clock::now() + timeout_;
        for (addrinfo* a = list; a; a = a->ai_next) {
            const int fd =
                ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
            if (fd < 0) {
                error = systemError("socket");
                continue;
            }
            if (::connect(fd, a->ai_addr, a->ai_addrlen) == 0) {
                fd_ = fd;
                return;
            }
            if (errno != EINPROGRESS) {
                error = systemError("conexão recusada");
                ::close(fd);
                continue;
            }
            // Writability means the attempt ended either way; SO_ERROR tells whether it succeeded.
            if (!waitWritable(fd, deadline)) {
                error = "tempo esgotado na conexão";
                ::close(fd);
                continue;
            }
            int soError = 0;
            socklen_t len = sizeof soError;
            ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len);
            if (soError == 0) {
                fd_ = fd;
                return;
            }
            error = std::string("falha na conexão: ") + std::strerror(soError);
            ::close(fd);
        }
        throw PortError(error + " (" + where() + ")");
    }

    void renew() { deadline_ = Clock::now() + timeout_; }

    // MSG_NOSIGNAL makes a printer that closed its side give EPIPE, raised as a PortError, instead
    // of SIGPIPE ending the process. Each accepted chunk renews deadline_, so the wait only counts
    // time since the printer last took bytes.
    void send(std::string_view bytes) {
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n > 0) {
                done += static_cast<size_t>(n);
                renew();
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                if (!waitWritable(fd_, deadline_)) throw PortError("tempo esgotado enviando para " + where());
                continue;
            }
            throw PortError(systemError("falha enviando para " + where()));
        }
    }

    // Reads what has arrived, without waiting: the count (0 once the printer closed its side), or
    // -1 when nothing has; raises on a reset.
    ssize_t receive(unsigned char* buf, size_t size) {
        // MSG_DONTWAIT keeps the read from blocking; an interrupted read is treated as nothing
        // having arrived.
        const ssize_t n = ::recv(fd_, buf, size, MSG_DONTWAIT);
        if (n >= 0) return n;
        if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) return -1;
        throw PortError(systemError("conexão interrompida pela impressora (" + where() + ")"));
    }

    // Reads what the printer sent unasked (it is of no use here); raises on a reset.
    void discardInput() {
        unsigned char buf[512];
        // Stops at 0 (the printer closed its side) as well as at -1 (nothing left to read).
        while (receive(buf, sizeof buf) > 0) {
        }
    }

    // Waits up to one slice for something to read; true when there is something (or an error to
    // collect with recv).
    bool waitReadable(Clock::time_point deadline) {
        pollfd p{fd_, POLLIN, 0};
        // Capped at one slice so the callers can check acknowledgement progress every 50 ms while
        // nothing arrives; an interrupted poll and a time-out both give false.
        const int r = ::poll(&p, 1, std::min(remainingMs(deadline), kSliceMs));
        if (r < 0 && errno != EINTR) throw PortError(systemError("falha aguardando " + where()));
        return r > 0;
    }

    // Pushes the deadline on while the printer keeps reading what was sent.
    void noteProgress(int& left) {
        // left only goes down, and an unknown count (-1) never renews. Example: left 900, now 400,
        // so left becomes 400 and the deadline moves; a second check at 400 renews nothing.
        const int now = unacknowledged(fd_);
        if (now >= 0 && now < left) {
            left = now;
            renew();
        }
    }

    void confirmByStatus() {
        discardInput();  // earlier bytes never count as the reply
        send(kRealTimeStatusQuery);
        unsigned char replies[3] = {};
        size_t got = 0;
        // Taken after the query was sent, so it counts the query bytes too and the printer reading
        // them is progress.
        int left = unacknowledged(fd_);
        while (got < 3) {
            if (waitReadable(deadline_)) {
                unsigned char buf[64];
                const ssize_t n = receive(buf, sizeof buf);
                // 0 means the printer closed its side. When nothing has arrived, receive gives -1
                // and the loop below does not run.
                if (n == 0)
                    throw PortError("a impressora encerrou a conexão sem responder (" + where() + ")");
                // The first three status bytes, in order of arrival, are taken as the replies to
                // DLE EOT 1, 2 and 4; other bytes are skipped.
                for (ssize_t i = 0; i < n && got < 3; ++i)
                    if (isStatusByte(buf[i])) replies[got++] = buf[i];
            }
            noteProgress(left);
            // Checked after noteProgress, so a printer still reading the work gets a renewed
            // deadline before the limit is tested.
            if (got < 3 && Clock::now() >= deadline_)
                throw PortError("a impressora não respondeu ao pedido de estado (" + where() + ")");
        }
        const std::string trouble = statusTrouble(replies);
        if (!trouble.empty()) throw PortError(trouble + " (" + where() + ")");
    }

    void closeGracefully() {
        // Sends our FIN; the printer must then read everything and close its side.
        if (::shutdown(fd_, SHUT_WR) != 0)
            throw PortError(systemError("conexão interrompida pela impressora (" + where() + ")"));
        int left = unacknowledged(fd_);
        bool closedByPrinter = false;
        for (;;) {
            // Done only when the printer has closed its side and nothing we sent is left
            // unacknowledged.
            if (closedByPrinter && unacknowledged(fd_) == 0) break;
            if (closedByPrinter) {
                ::poll(nullptr, 0, std::min(remainingMs(deadline_), kSliceMs));
            } else if (waitReadable(deadline_)) {
                unsigned char buf[512];  // what the printer sends back is of no use here
                closedByPrinter = receive(buf, sizeof buf) == 0;
            }
            noteProgress(left);
            if (Clock::now() >= deadline_)
                throw PortError("a impressora não leu todo o trabalho (" + where() + ")");
        }
        // fd_ becomes -1, so the next write opens a new connection.
        drop();
    }

    std::string host_;
    int port_;
    std::chrono::milliseconds timeout_;
    bool status_;
    int fd_ = -1;
    bool open_ = false;
    bool pending_ = false;          // written since the last piece of work was confirmed
    Clock::time_point deadline_{};  // of the piece of work under way (renew)
};

// ---------------------------------------------------------------------------------------------
// Serial ports

class SerialPort : public Port {
  public:
    SerialPort(std::string path, const PortOptions& options) : path_(std::move(path)), options_(options) {}

    void open() override {
        if (port_ && port_->isOpen()) return;
        // A new QSerialPort on each open; when opening fails it is reset at once, so isOpen stays
        // false and a later open tries again.
        port_ = std::make_unique<QSerialPort>();
        port_->setPortName(QString::fromStdString(path_));
        const SerialParams& p = options_.serial;
        if (!port_->open(QIODevice::ReadWrite)) {
            const std::string erro = port_->errorString().toStdString();
            port_.reset();
            throw PortError("não foi possível abrir " + path_ + ": " + erro);
        }
        // Each setter is called before "&& ok", so a failed setting does not skip the settings
        // after it.
        bool ok = port_->setBaudRate(p.baud);
        // Clamped to 5..8, the numeric values of QSerialPort::Data5 to Data8.
        ok = port_->setDataBits(static_cast<QSerialPort::DataBits>(std::clamp(p.dataBits, 5, 8))) && ok;
        static constexpr QSerialPort::Parity parities[] = {QSerialPort::NoParity, QSerialPort::OddParity,
                                                           QSerialPort::EvenParity, QSerialPort::MarkParity,
                                                           QSerialPort::SpaceParity};
        // Indexed by the numeric value of p.parity, so this table must stay in that enum's order;
        // stops below likewise follows p.stopBits.
        ok = port_->setParity(parities[static_cast<int>(p.parity)]) && ok;
        static constexpr QSerialPort::StopBits stops[] = {QSerialPort::OneStop, QSerialPort::OneAndHalfStop,
                                                          QSerialPort::TwoStop};
        ok = port_->setStopBits(stops[static_cast<int>(p.stopBits)]) && ok;
        // Qt has no DTR/DSR flow control: that handshake runs without flow control.
        QSerialPort::FlowControl flow = QSerialPort::NoFlowControl;
        if (p.handShake() == HandShake::RtsCts) flow = QSerialPort::HardwareControl;
        if (p.handShake() == HandShake::XonXoff) flow = QSerialPort::SoftwareControl;
        ok = port_->setFlowControl(flow) && ok;
        // A refused setting discards the port, and its destructor closes the device.
        if (!ok) {
            const std::string erro = port_->errorString().toStdString();
            port_.reset();
            throw PortError("parâmetros recusados por " + path_ + ": " + erro);
        }
    }

    void write(std::string_view bytes) override {
        if (!port_ || !port_->isOpen()) throw PortError("porta fechada: " + path_);
        // With sendBytesCount above 0 the bytes go in chunks of that size, with sendBytesInterval
        // ms between chunks: 10 bytes in chunks of 4 go as 4, 4 and 2, with two pauses. Otherwise
        // they go as one chunk.
        const size_t piece = options_.serial.sendBytesCount > 0
                                 ? static_cast<size_t>(options_.serial.sendBytesCount)
                                 : bytes.size();
        for (size_t done = 0; done < bytes.size(); done += piece) {
            if (done > 0 && options_.serial.sendBytesInterval > 0)
                QThread::msleep(static_cast<unsigned long>(options_.serial.sendBytesInterval));
            const std::string_view chunk = bytes.substr(done, piece);
            if (port_->write(chunk.data(), static_cast<qint64>(chunk.size())) !=
                static_cast<qint64>(chunk.size()))
                throw PortError("falha escrevendo em " + path_ + ": " + port_->errorString().toStdString());
            // Draining each chunk before the next pause makes the interval count from when the
            // chunk left, not from when it was queued.
            drain();
        }
    }

    void close() override {
        if (!port_) return;
        port_->close();
        port_.reset();
    }

    bool isOpen() const override { return port_ && port_->isOpen(); }

  private:
    // Waits until the bytes left the program, giving up after the time-out without progress.
    void drain() {
        const int timeout = static_cast<int>(options_.timeout.count());
        while (port_->bytesToWrite() > 0) {
            const qint64 before = port_->bytesToWrite();
            // Fails only when a wait gave false and the queue did not shrink; a false return with
            // progress loops again, so a slow port can go on past one time-out in total.
            if (!port_->waitForBytesWritten(timeout) && port_->bytesToWrite() >= before) {
                const std::string erro =
                    port_->error() == QSerialPort::TimeoutError || port_->error() == QSerialPort::NoError
                        ? std::string("tempo esgotado")
                        : port_->errorString().toStdString();
                throw PortError(erro + " escrevendo em " + path_);
            }
        }
    }

    std::string path_;
    PortOptions options_;
    std::unique_ptr<QSerialPort> port_;
};

// ---------------------------------------------------------------------------------------------
// CUPS queues

int cupsTimeout(http_t*, void*) {
    return 0;  // give up at the first time-out
}

// libcups, or a PortError naming it when it cannot be loaded.
const CupsApi& cupsOrPortError() {
    try {
        return cups();
    } catch (const loader::LibraryUnavailable& e) {
        throw PortError(e.what());
    }
}

// Raises PortError when libcups cannot be loaded; nullptr when the server does not answer.
http_t* connectCups(const std::string& server, std::chrono::milliseconds timeout) {
    const CupsApi& api = cupsOrPortError();
    // An empty server means the one libcups is configured for.
    const std::string host = server.empty() ? std::string(api.server()) : server;
    http_t* http = api.httpConnect2(host.c_str(), api.ippPort(), nullptr, AF_UNSPEC, api.encryption(), 1,
                                    static_cast<int>(timeout.count()), nullptr);
    // libcups takes the time-out in seconds, at least 1: 500 ms gives 1.0 and 5000 ms gives 5.0.
    if (http) api.httpSetTimeout(http, std::max(1.0, timeout.count() / 1000.0), cupsTimeout, nullptr);
    return http;
}

// One CUPS job per flush: the job is created at open (so a queue that does not exist fails
// there) or at the first write after a flush, and sent as a raw document at flush.
class CupsPort : public Port {
  public:
    CupsPort(std::string queue, std::string server, const PortOptions& options)
        : queue_(std::move(queue)), server_(std::move(server)), options_(options) {}
    // Cancels a job that was created but never sent, so it does not remain in the queue.
    ~CupsPort() override {
        if (!http_) return;
        if (job_ > 0) cups_->cancelJob2(http_, queue_.c_str(), job_, 0);
        cups_->httpClose(http_);
    }

    void open() override {
        if (http_) return;
        // Kept so the later calls, closing and the destructor use the table this connection was
        // made with.
        cups_ = &cupsOrPortError();
        http_ = connectCups(server_, options_.timeout);
        if (!http_)
            throw PortError("servidor CUPS não responde (" + (server_.empty() ? cupsServerName() : server_) +
                            ")");
        // A queue that refuses the job leaves the port closed: the connection is closed and http_
        // cleared.
        try {
            createJob();
        } catch (...) {
            cups_->httpClose(http_);
            http_ = nullptr;
            throw;
        }
    }

    void write(std::string_view bytes) override {
        if (!http_) throw PortError("porta fechada: " + queue_);
        // After a flush job_ is 0, so the first write of the next piece of work creates its job.
        if (job_ <= 0) createJob();
        buffer_.append(bytes);
    }

    void flush() override {
        // An empty buffer sends nothing, and the job already created waits for the next write.
        if (!http_ || job_ <= 0 || buffer_.empty()) return;
        const int job = job_;
        // job_ and buffer_ are cleared before sending, so a failure still leaves the port ready to
        // create a new job on the next write; the clear gives the moved-from string a known state.
        job_ = 0;
        const std::string data = std::move(buffer_);
        buffer_.clear();
        // One raw document, marked as the last one of the job; the && chain stops at the first
        // step that fails.
        const bool sent = cups_->startDocument(http_, queue_.c_str(), job, options_.jobName.c_str(),
                                               CUPS_FORMAT_RAW, 1) == HTTP_STATUS_CONTINUE &&
                          cups_->writeRequestData(http_, data.data(), data.size()) == HTTP_STATUS_CONTINUE &&
                          cups_->finishDocument(http_, queue_.c_str()) == IPP_STATUS_OK;
        if (sent) return;
        std::string error = "fila CUPS " + queue_ + ": " + cups_->lastErrorString();
        if (!cancel(job)) error += " (o trabalho " + std::to_string(job) + " ficou na fila)";
        throw PortError(error);
    }

    void close() override {
        if (!http_) return;
        // Closes the connection on every way out, including when flush raises.
        std::unique_ptr<http_t, void (*)(http_t*)> guard(http_, cups_->httpClose);
        try {
            flush();
        } catch (...) {
            // Cleared so isOpen reports closed and the destructor does not close the connection
            // the guard already closed.
            http_ = nullptr;
            throw;
        }
        if (job_ > 0) cups_->cancelJob2(http_, queue_.c_str(), job_, 0);  // created, nothing written
        job_ = 0;
        http_ = nullptr;
    }

    bool isOpen() const override { return http_ != nullptr; }

  private:
    // Cancels a job whose document failed, on a connection of its own: the failed document may
    // have left this one in the middle of a request.
    bool cancel(int job) {
        http_t* http = connectCups(server_, options_.timeout);
        if (!http) return false;
        const bool cancelled = cups_->cancelJob2(http, queue_.c_str(), job, 0) != 0;
        cups_->httpClose(http);
        return cancelled;
    }

    void createJob() {
        // The job is created with no options; a result of 0 or below is stored as 0, meaning no
        // job.
        job_ = cups_->createJob(http_, queue_.c_str(), options_.jobName.c_str(), 0, nullptr);
        if (job_ <= 0) {
            job_ = 0;
            throw PortError("fila CUPS " + queue_ + " recusou o trabalho: " + cups_->lastErrorString());
        }
    }

    std::string queue_;
    std::string server_;
    PortOptions options_;
    // The table the connection was made with: closing and cancelling never load anything.
    const CupsApi* cups_ = nullptr;
    http_t* http_ = nullptr;
    int job_ = 0;
    std::string buffer_;
};

}  // namespace

// Prefixes are tried in a fixed order: TCP:, RAW:, \\, COMn, LPTn, USB:, then device paths, and
// anything else is a file.
PortTarget resolvePort(std::string_view raw) {
    const std::string_view name = text::trimBlanks(raw);
    if (name.empty()) throw PortError("porta da impressora não informada");
    PortTarget t;
    if (startsWithIgnoringCase(name, "TCP:")) {
        std::string_view rest = name.substr(4);
        std::string host;
        std::string_view portText;
        // Brackets hold an IPv6 host: "TCP:[::1]:9101" gives host ::1 and port 9101, "TCP:[::1]"
        // keeps 9100, and "TCP:[::1]x" is refused.
        if (!rest.empty() && rest.front() == '[') {
            const size_t close = rest.find(']');
            if (close == std::string_view::npos)
                throw PortError("endereço TCP inválido: " + std::string(name));
            host = std::string(rest.substr(1, close - 1));
            rest = rest.substr(close + 1);
            if (!rest.empty() && rest.front() == ':')
                portText = rest.substr(1);
            else if (!rest.empty())
                throw PortError("endereço TCP inválido: " + std::string(name));
        } else {
            const size_t colon = rest.rfind(':');
            host = std::string(colon == std::string_view::npos ? rest : rest.substr(0, colon));
            if (colon != std::string_view::npos) portText = rest.substr(colon + 1);
        }
        int port = 9100;
        if (!portText.empty()) {
            auto [end, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
            if (ec != std::errc() || end != portText.data() + portText.size() || port < 1 || port > 65535)
                throw PortError("porta TCP inválida: " + std::string(name));
        }
        // An address with no host, such as "TCP::9100", is refused.
        if (host.empty()) throw PortError("endereço TCP inválido: " + std::string(name));
        t.kind = PortKind::Tcp;
        t.host = host;
        t.port = port;
        return t;
    }
    if (startsWithIgnoringCase(name, "RAW:")) {
        t.kind = PortKind::Cups;
        t.path = std::string(name.substr(4));
        if (t.path.empty()) throw PortError("fila CUPS não informada");
        return t;
    }
    if (name.size() > 2 && name[0] == '\\' && name[1] == '\\') {
        const std::string_view rest = name.substr(2);
        const size_t slash = rest.find('\\');
        // A host with no queue, "\\srv" or "\\srv\", is refused.
        if (slash == std::string_view::npos || slash + 1 >= rest.size())
            throw PortError("impressora compartilhada inválida: " + std::string(name));
        // The host is compared in lower case but kept as written: "\\LOCALHOST\caixa" uses the
        // default server, while "\\Srv\caixa" names server Srv.
        const std::string host = text::toLowerAscii(rest.substr(0, slash));
        t.kind = PortKind::Cups;
        t.path = std::string(rest.substr(slash + 1));
        if (host != "localhost" && host != "127.0.0.1" && host != ".")
            t.host = std::string(rest.substr(0, slash));
        return t;
    }
    // COM3 gives /dev/ttyS2; LPT1 below gives /dev/lp0.
    if (int n = numberAfter(name, "COM")) {
        t.kind = PortKind::Serial;
        t.path = "/dev/ttyS" + std::to_string(n - 1);
        return t;
    }
    if (int n = numberAfter(name, "LPT")) {
        t.kind = PortKind::Device;
        t.path = "/dev/lp" + std::to_string(n - 1);
        return t;
    }
    if (startsWithIgnoringCase(name, "USB:")) {
        t.kind = PortKind::Device;
        t.path = std::string(name.substr(4));
        if (t.path.empty()) throw PortError("dispositivo USB não informado");
        return t;
    }
    const std::string path(name);
    // Unlike the prefixes above, these paths are compared with case; serial paths are tested
    // before the general /dev/ rule.
    if (path.starts_with("/dev/tty") || path.starts_with("/dev/pts/") || path.starts_with("/dev/rfcomm")) {
        t.kind = PortKind::Serial;
    } else if (path.starts_with("/dev/")) {
        t.kind = PortKind::Device;
    } else {
        t.kind = PortKind::File;
    }
    t.path = path;
    return t;
}

// Only builds the port; nothing is opened or connected until open.
std::unique_ptr<Port> makePort(std::string_view name, const PortOptions& options) {
    const PortTarget t = resolvePort(name);
    switch (t.kind) {
        case PortKind::Tcp:
            return std::make_unique<TcpPort>(t.host, t.port, options);
        case PortKind::Cups:
            return std::make_unique<CupsPort>(t.path, t.host, options);
        case PortKind::Serial:
            return std::make_unique<SerialPort>(t.path, options);
        case PortKind::Device:
            return std::make_unique<FdPort>(t.path, false, options.timeout);
        case PortKind::File:
            return std::make_unique<FdPort>(t.path, true, options.timeout);
    }
    throw PortError("porta desconhecida");
}

std::vector<std::string> listPorts() {
    std::vector<std::string> ports;
    std::vector<std::string> serial;
    static const std::regex ttyS(R"(/dev/ttyS(\d+))");
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        const std::string location = info.systemLocation().toStdString();
        std::smatch m;
        // ttyS0 to ttyS63 are offered as COM1 to COM64, which resolvePort turns back into the same
        // paths.
        if (std::regex_match(location, m, ttyS) && std::stoi(m[1]) < 64) {
            serial.push_back("COM" + std::to_string(std::stoi(m[1]) + 1));
        } else {
            serial.push_back(location);
        }
    }
    // Sorted as text, so "COM10" comes before "COM2".
    std::sort(serial.begin(), serial.end());
    ports.insert(ports.end(), serial.begin(), serial.end());

    std::vector<std::string> usb;
    std::error_code ec;
    // The error_code form makes a missing /dev/usb give no entries instead of raising; the order
    // of entries is unspecified, hence the sort.
    for (const auto& entry : std::filesystem::directory_iterator("/dev/usb", ec)) {
        const std::string file = entry.path().filename().string();
        if (file.starts_with("lp")) usb.push_back("USB:" + entry.path().string());
    }
    std::sort(usb.begin(), usb.end());
    ports.insert(ports.end(), usb.begin(), usb.end());

    // Without libcups there are no CUPS queues to offer, as when its server does not answer.
    http_t* http = nullptr;
    try {
        http = connectCups({}, std::chrono::milliseconds(1000));
    } catch (const PortError&) {
    }
    if (http) {
        cups_dest_t* dests = nullptr;
        const int n = cups().getDests2(http, &dests);
        for (int i = 0; i < n; ++i)
            if (!dests[i].instance) ports.push_back(std::string("RAW:") + dests[i].name);
        cups().freeDests(n, dests);
        cups().httpClose(http);
    }
    return ports;
}

std::string cupsServerName() {
    return cupsOrPortError().server();
}

bool cupsServerAnswers(std::chrono::milliseconds timeout) {
    http_t* http = nullptr;
    try {
        http = connectCups({}, timeout);
    } catch (const PortError&) {  // libcups cannot be loaded
    }
    if (!http) return false;
    // connectCups succeeded, so libcups is loaded and cups() cannot fail here.
    cups().httpClose(http);
    return true;
}

std::chrono::milliseconds defaultPortTimeout() {
    return std::chrono::milliseconds(defaultTimeoutMs.load());
}

// Affects only the PortOptions built afterwards.
void setDefaultPortTimeout(std::chrono::milliseconds timeout) {
    defaultTimeoutMs.store(timeout.count());
}

}  // namespace pdv::platform::escpos
