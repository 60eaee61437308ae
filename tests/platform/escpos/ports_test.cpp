// Every port against a real endpoint: a file, a device file, a TCP printer on 127.0.0.1, a
// pseudo-terminal for a serial printer, and CUPS (an IPP server on 127.0.0.1 that libcups talks
// to, and the machine's own CUPS server when one answers). Stalled and dropped endpoints end in
// PortError within the time-out.
#include <cups/cups.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "platform/escpos/cups_library.h"
#include "platform/escpos/endpoints.h"
#include "platform/escpos/printer.h"
#include "support/core_application.h"
#include "support/files.h"
#include "support/missing_library.h"
#include "support/temp_folder.h"

using namespace pdv::platform::escpos;
using namespace std::chrono_literals;

namespace {

using pdv::test::readFile;
using pdv::test::TempFolder;

PrinterConfig config(const std::string& port) {
    PrinterConfig c;
    c.port = port;
    c.settings.columns = 20;
    c.options.timeout = 400ms;
    return c;
}

const char* kText = "</zera>\r\n</ce><n>Teste ação</n>\r\n</linha_simples>\r\n</corte_total>\r\n";

// What a printer receives for kText: the start-up bytes, then the receipt.
std::string expected(const PrinterConfig& c, int copies = 1) {
    std::string out = initCommands(c.settings);
    for (int i = 0; i < copies; ++i)
        out += translate(kText, c.settings);
    return out;
}

// Prints kText and closes the printer.
void printOnce(const PrinterConfig& c, int copies = 1) {
    PosPrinter p(c);
    p.open();
    p.print(kText, copies);
    p.close();
}

}  // namespace

TEST(PortNames, HowEachNameIsUnderstood) {
    struct Case {
        const char* name;
        PortKind kind;
        const char* path;
        const char* host;
        int port;
    };
    const Case cases[] = {
        {"TCP:192.168.0.50:9100", PortKind::Tcp, "", "192.168.0.50", 9100},
        {"tcp:impressora.loja", PortKind::Tcp, "", "impressora.loja", 9100},
        {"TCP:[::1]:9101", PortKind::Tcp, "", "::1", 9101},
        {"RAW:Recibos", PortKind::Cups, "Recibos", "", 0},
        {"\\\\localhost\\Epson", PortKind::Cups, "Epson", "", 0},
        {"\\\\servidor\\Caixa", PortKind::Cups, "Caixa", "servidor", 0},
        {"COM1", PortKind::Serial, "/dev/ttyS0", "", 0},
        {"com12", PortKind::Serial, "/dev/ttyS11", "", 0},
        {"/dev/ttyUSB0", PortKind::Serial, "/dev/ttyUSB0", "", 0},
        {"/dev/pts/7", PortKind::Serial, "/dev/pts/7", "", 0},
        {"LPT1", PortKind::Device, "/dev/lp0", "", 0},
        {"USB:/dev/usb/lp0", PortKind::Device, "/dev/usb/lp0", "", 0},
        {"/dev/usb/lp1", PortKind::Device, "/dev/usb/lp1", "", 0},
        {" /srv/caixa/ecf.txt ", PortKind::File, "/srv/caixa/ecf.txt", "", 0},  // only parsed
        {"c:\\temp\\ecf.txt", PortKind::File, "c:\\temp\\ecf.txt", "", 0},
        {"COM0", PortKind::File, "COM0", "", 0},
    };
    for (const Case& c : cases) {
        const PortTarget t = resolvePort(c.name);
        EXPECT_EQ(t.kind, c.kind) << c.name;
        EXPECT_EQ(t.path, c.path) << c.name;
        EXPECT_EQ(t.host, c.host) << c.name;
        EXPECT_EQ(t.port, c.port) << c.name;
    }
    for (const char* bad :
         {"", "   ", "TCP:", "TCP:host:0", "TCP:host:99999", "TCP:host:x", "RAW:", "TCP:[::1"})
        EXPECT_THROW(resolvePort(bad), PortError) << bad;
}

TEST(FilePort, WritesAndAppends) {
    TempFolder dir;
    const auto file = dir / "recibo.prn";
    const PrinterConfig c = config(file.string());
    printOnce(c, 2);
    EXPECT_EQ(readFile(file), expected(c, 2));
    printOnce(c);
    EXPECT_EQ(readFile(file), expected(c, 2) + expected(c));
    // Receipts carry customer data: only the owner reads the file.
    EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    PrinterConfig logged = c;
    logged.logFile = (dir / "log.txt").string();
    printOnce(logged);
    const std::string log = readFile(dir / "log.txt");
    EXPECT_NE(log.find(" - TX -> [1B]@"), std::string::npos) << log;
    EXPECT_NE(log.find("Teste a"), std::string::npos);

    EXPECT_THROW(printOnce(config((dir / "sem/pasta/recibo.prn").string())), PortError);
}

TEST(DevicePort, WritesToAnExistingDeviceAndNeverCreatesOne) {
    TempFolder dir;
    const auto fifo = dir / "lp0";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string got;
    std::thread reader([&] {
        std::ifstream in(fifo, std::ios::binary);
        got.assign(std::istreambuf_iterator<char>(in), {});
    });
    // The reader has to be there before a non-blocking open of a FIFO succeeds.
    PrinterConfig c = config("USB:" + fifo.string());
    bool opened = false;
    for (int i = 0; i < 200 && !opened; ++i) {
        try {
            printOnce(c);
            opened = true;
        } catch (const PortError&) {
            std::this_thread::sleep_for(10ms);
        }
    }
    reader.join();
    ASSERT_TRUE(opened);
    EXPECT_EQ(got, expected(c));

    EXPECT_THROW(printOnce(config("USB:" + (dir / "lp9").string())), PortError);
    EXPECT_FALSE(std::filesystem::exists(dir / "lp9"));
}

TEST(DevicePort, AStalledDeviceTimesOut) {
    TempFolder dir;
    const auto fifo = dir / "lp0";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int keep = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);  // open, never read
    ASSERT_GE(keep, 0);
    PosPrinter p(config("USB:" + fifo.string()));
    p.open();
    EXPECT_THROW(p.print(std::string(1 << 20, 'x')), PortError);
    ::close(keep);
}

TEST(TcpPort, BytesArriveAtTheListener) {
    // An ESC/POS model: each print ends with the real-time status request, which the printer
    // answers once it has read everything before it.
    pdv::test::TcpPrinter printer;
    const PrinterConfig c = config(printer.portName());
    printOnce(c);
    EXPECT_EQ(printer.received(), expected(c) + std::string(kRealTimeStatusQuery));

    // A model without that request: each print is a connection of its own, closed gracefully.
    pdv::test::TcpPrinter plain;
    PrinterConfig t = config(plain.portName());
    t.settings.model = static_cast<int>(Model::Texto);
    PosPrinter p(t);
    p.open();
    p.print(kText);
    p.print(kText);
    p.close();
    EXPECT_EQ(plain.received(2), expected(t, 2));
}

// A receipt counts as printed only when the printer took it: by its status where the model
// answers one, by a graceful close otherwise. Anything else fails within the time-out.
TEST(TcpPort, APrintCountsOnlyWhenThePrinterTookIt) {
    struct Case {
        const char* what;
        std::optional<std::string> status;  // replies to DLE EOT 1, 2, 4; nullopt: no answer
        const char* error;                  // part of the failure; nullptr: printed
    };
    const Case cases[] = {
        {"ready", std::string(pdv::test::TcpPrinter::kReady), nullptr},
        {"paper near its end", std::string("\x12\x12\x1E"), nullptr},
        {"cover open", std::string("\x1A\x16\x12"), "tampa aberta"},
        {"out of paper", std::string("\x1A\x32\x7E"), "sem papel"},
        {"in error", std::string("\x1A\x52\x12"), "erro"},
        {"offline", std::string("\x1A\x12\x12"), "fora de linha"},
        {"silent", std::nullopt, "não respondeu"},
    };
    for (const Case& k : cases) {
        pdv::test::TcpPrinter printer;
        printer.answerStatus(k.status);
        const PrinterConfig c = config(printer.portName());
        if (!k.error) {
            EXPECT_NO_THROW(printOnce(c)) << k.what;
            continue;
        }
        try {
            printOnce(c);
            ADD_FAILURE() << k.what << ": printed";
        } catch (const PortError& e) {
            EXPECT_NE(std::string(e.what()).find(k.error), std::string::npos) << k.what << ": " << e.what();
        }
    }
}

// Printers that take the connection and never read, or drop it in the middle of a receipt, are
// reported, whether the receipt fits in the network buffers or not, for models that answer the
// status and for those that do not. A stalled one is given up for its short time-out (400 ms):
// the print ends in the time-out's own words, whatever the step it reached.
TEST(TcpPort, RefusedStalledAndDroppedConnectionsFail) {
    int closedPort = 0;
    {
        pdv::test::TcpPrinter gone;
        closedPort = gone.port();
    }
    EXPECT_THROW(printOnce(config("TCP:127.0.0.1:" + std::to_string(closedPort))), PortError);

    for (int model : {static_cast<int>(Model::EscPosEpson), static_cast<int>(Model::Texto)}) {
        for (size_t size : {size_t{200}, size_t{64} << 20}) {
            pdv::test::TcpPrinter stalled(pdv::test::TcpPrinter::Mode::Stall);
            PrinterConfig c = config(stalled.portName());
            c.settings.model = model;
            PosPrinter p(c);
            p.open();
            try {
                p.print(std::string(size, 'x'));
                ADD_FAILURE() << "printed on a stalled printer: " << model << " " << size;
            } catch (const PortError& e) {
                const std::string why = e.what();
                EXPECT_TRUE(why.find("tempo esgotado") != std::string::npos ||
                            why.find("não respondeu") != std::string::npos ||
                            why.find("não leu todo o trabalho") != std::string::npos)
                    << model << " " << size << ": " << why;
            }
        }

        pdv::test::TcpPrinter dropping(pdv::test::TcpPrinter::Mode::Reset, 10);
        PrinterConfig c = config(dropping.portName());
        c.settings.model = model;
        PosPrinter q(c);
        q.open();
        EXPECT_THROW(q.print(kText), PortError) << model;
    }
}

TEST(SerialPort, BytesArriveAtThePseudoTerminal) {
    pdv::test::coreApplication();  // Qt SerialPort wants one
    pdv::test::PtyPrinter printer;
    PrinterConfig c = config(printer.device());
    c.options.serial.setParamsString(
        "BAUD=115200 DATA=8 PARITY=N STOP=1 SEND_BYTES_COUNT=7 SEND_BYTES_INTERVAL=1");
    printOnce(c);
    const std::string want = expected(c);
    EXPECT_EQ(printer.received(want.size()), want);
}

TEST(SerialPort, AStalledPortTimesOutAndAMissingOneFails) {
    pdv::test::coreApplication();          // Qt SerialPort wants one
    pdv::test::PtyPrinter printer(false);  // nobody reads the other side
    PosPrinter p(config(printer.device()));
    p.open();
    EXPECT_THROW(p.print(std::string(1 << 20, 'x')), PortError);
    EXPECT_THROW(printOnce(config("/dev/ttyPDV-inexistente")), PortError);
}

// libcups sends the job to an IPP server on 127.0.0.1, which keeps it.
class CupsPortTest : public ::testing::Test {
  protected:
    void SetUp() override {
        server_ = std::make_unique<pdv::test::IppServer>(std::vector<std::string>{"Recibos"});
        const std::string address = "127.0.0.1:" + std::to_string(server_->port());
        cupsSetServer(address.c_str());
    }
    void TearDown() override { cupsSetServer(nullptr); }
    std::unique_ptr<pdv::test::IppServer> server_;
};

TEST_F(CupsPortTest, ARawJobCarriesTheBytes) {
    PrinterConfig c = config("RAW:Recibos");
    c.options.jobName = "Venda";
    printOnce(c);
    const auto jobs = server_->jobs();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].queue, "Recibos");
    EXPECT_EQ(jobs[0].name, "Venda");
    EXPECT_EQ(jobs[0].format, "application/vnd.cups-raw");
    EXPECT_EQ(jobs[0].data, expected(c));

    // Each print is a job of its own: the operator sees the paper before the next question.
    PosPrinter p(c);
    p.open();
    p.print("<n>um</n>");
    p.print("<n>dois</n>");
    p.close();
    const auto two = server_->jobs();
    ASSERT_EQ(two.size(), 3u);
    EXPECT_EQ(two[1].data, initCommands(c.settings) + translate("<n>um</n>", c.settings));
    EXPECT_EQ(two[2].data, translate("<n>dois</n>", c.settings));

    // The shared-printer form reaches the same queue.
    printOnce(config("\\\\localhost\\Recibos"));
    EXPECT_EQ(server_->jobs().size(), 4u);
}

// A job whose document cannot start is cancelled, not left waiting in the queue.
TEST_F(CupsPortTest, AJobWhoseDocumentFailsIsCancelled) {
    server_->refuseDocuments();
    EXPECT_THROW(printOnce(config("RAW:Recibos")), PortError);
    const auto jobs = server_->jobs();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_TRUE(jobs[0].cancelled);
}

TEST_F(CupsPortTest, AnUnknownQueueFailsAndTheSearchListsTheKnownOnes) {
    EXPECT_THROW(printOnce(config("RAW:Outra")), PortError);
    const auto ports = listPorts();
    EXPECT_NE(std::find(ports.begin(), ports.end(), "RAW:Recibos"), ports.end());
}

// Without libcups a queue fails naming it, and the port list and the server check go on without
// CUPS; once it is back, the queue prints.
TEST_F(CupsPortTest, AMissingLibcupsIsAFailureThatNamesIt) {
    {
        pdv::test::MissingLibrary missing(cupsLibrary());
        try {
            printOnce(config("RAW:Recibos"));
            ADD_FAILURE() << "printed without libcups";
        } catch (const PortError& e) {
            EXPECT_NE(std::string(e.what()).find(missing.soname()), std::string::npos) << e.what();
        }
        const auto ports = listPorts();
        EXPECT_EQ(std::find(ports.begin(), ports.end(), "RAW:Recibos"), ports.end());
        EXPECT_FALSE(cupsServerAnswers(300ms));
        EXPECT_TRUE(server_->jobs().empty());
    }
    printOnce(config("RAW:Recibos"));
    EXPECT_EQ(server_->jobs().size(), 1u);
}

TEST(CupsPort, NoServerFailsWithinTheTimeOut) {
    int closedPort = 0;
    {
        pdv::test::TcpPrinter gone;
        closedPort = gone.port();
    }
    const std::string address = "127.0.0.1:" + std::to_string(closedPort);
    cupsSetServer(address.c_str());
    EXPECT_FALSE(cupsServerAnswers(300ms));
    EXPECT_THROW(printOnce(config("RAW:Recibos")), PortError);
    cupsSetServer(nullptr);
}

// The machine's own CUPS server, when it runs one. A raw queue to print to is named by
// PDV_TEST_CUPS_QUEUE (for example one made with: lpadmin -p pdv-raw -E -v file:/dev/null -m raw).
TEST(CupsPort, TheMachinesOwnServer) {
    cupsSetServer(nullptr);
    if (!cupsServerAnswers(1000ms))
        GTEST_SKIP() << "no CUPS server answers at " << cupsServerName()
                     << "; the raw-queue port is covered by the IPP server on 127.0.0.1 above";
    const auto ports = listPorts();
    const char* queue = std::getenv("PDV_TEST_CUPS_QUEUE");
    if (!queue || !*queue) GTEST_SKIP() << "PDV_TEST_CUPS_QUEUE names no raw queue to print to";
    EXPECT_NE(std::find(ports.begin(), ports.end(), std::string("RAW:") + queue), ports.end());
    EXPECT_NO_THROW(printOnce(config(std::string("RAW:") + queue)));
}
