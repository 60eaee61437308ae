/*
 * Sends ESC/POS bytes to a receipt printer through a Port. open builds the port, with real-time
 * status chosen by the model, and sends the init commands. print, printLogo and storeLogo build
 * bytes and pass them to send, which logs them and then writes them. flush ends a piece of work,
 * and both send and flush raise PortError while no port is held.
 */
#include "platform/escpos/printer.h"

#include <fstream>
#include <mutex>

#include "platform/format/shop_clock.h"

namespace pdv::platform::escpos {

namespace {

std::mutex logMutex;

// Bytes as a log line: printable ASCII as it is, everything else as [hh].
std::string readable(std::string_view bytes) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (char ch : bytes) {
        const unsigned char c = static_cast<unsigned char>(ch);
        // '[' is escaped too, so a bracket in the log always starts a hex byte: ESC @ logs as
        // [1B]@.
        if (c >= 0x20 && c < 0x7F && c != '[') {
            out.push_back(ch);
        } else {
            out += {'[', hex[c >> 4], hex[c & 15], ']'};
        }
    }
    return out;
}

}  // namespace

PosPrinter::PosPrinter(PrinterConfig config) : config_(std::move(config)) {}

// Exceptions are swallowed because one escaping a destructor would end the program.
PosPrinter::~PosPrinter() {
    try {
        close();
    } catch (...) {
    }
}

void PosPrinter::open() {
    if (isOpen()) return;
    PortOptions options = config_.options;
    options.realTimeStatus = answersRealTimeStatus(config_.settings.model);
    auto port = makePort(config_.port, options);
    port->open();
    // port_ is set only after open succeeds, so a failed open leaves the printer closed; send
    // needs port_, hence it is set before the init commands go out.
    port_ = std::move(port);
    send(initCommands(config_.settings));
}

void PosPrinter::close() {
    if (!port_) return;
    // port_ is emptied first, so even a throwing close leaves the printer closed.
    auto port = std::move(port_);
    port->close();
}

bool PosPrinter::isOpen() const {
    return port_ && port_->isOpen();
}

void PosPrinter::print(std::string_view taggedText, int copies) {
    const std::string bytes = translate(taggedText, config_.settings);
    // The text is translated once; a copies value of 0 or less sends nothing but still flushes.
    for (int i = 0; i < copies; ++i)
        send(bytes);
    flush();
}

void PosPrinter::printLogo() {
    send(translate("</logo>", config_.settings));
}

void PosPrinter::storeLogo(const MonoImage& image) {
    send(storeLogoCommands(image, config_.settings));
    flush();
}

void PosPrinter::flush() {
    if (!port_) throw PortError("impressora não está ativa");
    port_->flush();
}

void PosPrinter::send(std::string_view bytes) {
    if (!port_) throw PortError("impressora não está ativa");
    log(bytes);
    port_->write(bytes);
}

void PosPrinter::log(std::string_view bytes) {
    if (config_.logFile.empty() || bytes.empty()) return;
    const std::string stamp = format::shopNow().toString("dd/MM/yyyy HH:mm:ss").toStdString();
    std::lock_guard lock(logMutex);
    std::ofstream out(config_.logFile, std::ios::app | std::ios::binary);
    out << stamp << " - TX -> " << readable(bytes) << "\n";
}

}  // namespace pdv::platform::escpos
