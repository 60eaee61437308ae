// Printer ports: where the bytes of a receipt go.
//
// A port is named by the text kept in conf.ini (PosPrinter / Porta). The names, on this system:
//
//   TCP:host:port        a network printer (raw TCP, port 9100 when omitted); "[::1]" for IPv6
//   RAW:queue            a CUPS queue, sent as a raw job to the default CUPS server
//   \\host\queue         a shared printer: the CUPS queue of that name, on the default server for
//                        "localhost", "127.0.0.1" or ".", otherwise on that host's CUPS server
//   COMn                 serial port n: /dev/ttyS(n-1) (COM1 is /dev/ttyS0)
//   /dev/tty..., /dev/pts/..., /dev/rfcomm...
//                        a serial device by its path (USB serial adapters are /dev/ttyUSBn or
//                        /dev/ttyACMn)
//   LPTn                 parallel port n: /dev/lp(n-1)
//   USB:path             a USB printer's device file, e.g. USB:/dev/usb/lp0
//   /dev/...             any other device file, written as it is (never created)
//   anything else        a file, created when missing and appended to
//
// Nothing waits forever: connecting, every write and every confirmation give up after the port's
// time-out without progress, raising PortError. On a network port the time-out bounds a whole
// piece of work, from its first write to its confirmation: it runs from the printer's last
// progress, and neither a further write nor the confirmation starts it anew.
//
// A network printer has taken a piece of work (Port::flush) only when it says so: a printer that
// answers the ESC/POS real-time status (PortOptions::realTimeStatus) is asked for it after the
// work, and its reply, which comes once it has read everything before the request, must show it
// ready (not offline, cover closed, paper present, no error); any other printer gets a connection
// per piece of work, closed gracefully (the sending side is shut down, the printer must read
// everything and close its side). A reset, a missing reply or a printer that stops reading fails.
// A CUPS job whose document fails is cancelled.
#pragma once

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/escpos/serial_params.h"

namespace pdv::platform::escpos {

class PortError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

enum class PortKind { Tcp, Cups, Serial, Device, File };

struct PortTarget {
    PortKind kind = PortKind::File;
    std::string path;  // Serial, Device, File: the path; Cups: the queue
    std::string host;  // Tcp: the host; Cups: the server (empty = the default server)
    int port = 0;      // Tcp: the TCP port
};

// How a port name is understood (see the list above). Raises PortError for an empty name or a
// malformed TCP address.
PortTarget resolvePort(std::string_view name);

// The process-wide default time-out of new ports (5 s); tests shorten it.
std::chrono::milliseconds defaultPortTimeout();
void setDefaultPortTimeout(std::chrono::milliseconds timeout);

// The ESC/POS real-time status requests a network port sends after a piece of work: DLE EOT 1
// (printer), 2 (offline cause) and 4 (paper sensor).
inline constexpr std::string_view kRealTimeStatusQuery = "\x10\x04\x01\x10\x04\x02\x10\x04\x04";

struct PortOptions {
    std::chrono::milliseconds timeout = defaultPortTimeout();  // connecting; a write without progress
    SerialParams serial;                                       // serial ports only
    std::string jobName = "PDV";                               // CUPS jobs only
    bool realTimeStatus = false;  // TCP only: the printer answers kRealTimeStatusQuery
};

class Port {
  public:
    virtual ~Port() = default;
    virtual void open() = 0;
    // Sends everything or raises PortError (a CUPS port keeps the bytes until flush).
    virtual void write(std::string_view bytes) = 0;
    // Hands what was written over as one piece of work and raises PortError unless the printer
    // took it: a CUPS port sends its job here; a network port confirms the work with the printer
    // (see above); the other ports send as they write and do nothing.
    virtual void flush() {}
    // Flushes and closes; raises PortError when that fails. Closing a closed port does nothing.
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
};

std::unique_ptr<Port> makePort(std::string_view name, const PortOptions& options);

// The ports present on this machine, in this order: serial ports (COMn for /dev/ttySn-1, other
// serial devices by path), USB printers ("USB:/dev/usb/lpN"), CUPS queues ("RAW:name", when a
// CUPS server answers within a second).
std::vector<std::string> listPorts();

// The CUPS server libcups uses (CUPS_SERVER, client.conf or the local socket), for messages.
// Raises PortError when libcups cannot be loaded.
std::string cupsServerName();
// True when that server answers a connection within the time-out; false also without libcups.
bool cupsServerAnswers(std::chrono::milliseconds timeout);

}  // namespace pdv::platform::escpos
