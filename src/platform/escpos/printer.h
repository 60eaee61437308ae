// The receipt printer: the tag translation of escpos.h sent through one of the ports of ports.h.
//
// A printer is made for one use: open, print (tagged text, the stored logo, raw bytes), close.
// Nothing keeps the port open between uses. Every failure raises PortError (or std::exception
// for a logo file that cannot be read); nothing waits longer than the port's time-out.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "platform/escpos/escpos.h"
#include "platform/escpos/logo.h"
#include "platform/escpos/ports.h"

namespace pdv::platform::escpos {

struct PrinterConfig {
    Settings settings;
    std::string port;     // see ports.h; empty = no printer
    PortOptions options;  // time-out, serial settings, CUPS job name
    std::string logFile;  // when set, every send is appended to this file
};

class PosPrinter {
  public:
    explicit PosPrinter(PrinterConfig config);
    ~PosPrinter();  // closes the port, ignoring errors
    PosPrinter(const PosPrinter&) = delete;
    PosPrinter& operator=(const PosPrinter&) = delete;

    const PrinterConfig& config() const { return config_; }

    // Opens the port and puts the printer into a known state (initCommands). A network port
    // confirms each piece of work by the real-time status when the model answers it
    // (answersRealTimeStatus), by a graceful close otherwise (see ports.h).
    void open();
    // Flushes and closes; a closed printer stays closed.
    void close();
    bool isOpen() const;

    // Translates the tagged text and sends it, copies times, as one piece of work (one CUPS job
    // together with whatever was sent since the last one).
    void print(std::string_view taggedText, int copies = 1);
    // Prints the logo stored in the printer (the </logo> tag alone).
    void printLogo();
    // Stores the picture as the printer's logo under the configured key codes.
    void storeLogo(const MonoImage& image);
    // Sends bytes as they are.
    void send(std::string_view bytes);
    // Ends the current piece of work (see Port::flush).
    void flush();

  private:
    void log(std::string_view bytes);

    PrinterConfig config_;
    std::unique_ptr<Port> port_;
};

}  // namespace pdv::platform::escpos
