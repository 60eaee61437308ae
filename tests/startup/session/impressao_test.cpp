// The session's printing routines against real ports: a file and a TCP printer on 127.0.0.1
// (one that reads, one that drops the connection mid-receipt, one that never reads).
#include <gtest/gtest.h>

#include <QDateTime>

#include <fstream>
#include <iterator>

#include "platform/db/query.h"
#include "platform/escpos/endpoints.h"
#include "platform/escpos/escpos.h"
#include "startup/base/rotinas.h"
#include "startup/database/quv_conexao.h"
#include "startup/database/tabelas_terminal.h"
#include "startup/session/configuracao.h"
#include "startup/session/tobrik_pdv_sessao.h"
#include "startup/session/tobrik_pdv_sessao_impressao.h"
#include "support/relogio.h"
#include "support/scripted_dialogs.h"
#include "support/temp_home.h"

using namespace pdv::startup;
namespace escpos = pdv::platform::escpos;
namespace json = pdv::platform::json;
using namespace std::chrono_literals;

namespace {

// Fixture for the printing tests. SetUp shortens the port timeout, creates the data module, a
// fresh quv_pdv table and the session. TearDown empties both seams, releases the session and puts
// the timeout back at 5000 ms, in the reverse order of SetUp.
class ImpressaoTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // At 400 ms, the stalled, dropped and unreachable printers below fail quickly. The value
        // must be set before the session builds its ports.
        escpos::setDefaultPortTimeout(400ms);
        DataModuleCreate();
        TConexao c;
        // The table is dropped first so each test starts with no terminal row. Footer inserts the
        // one row RodapeImpressao reads.
        ASSERT_TRUE(
            c.ExecutaSQL("drop table if exists quv_pdv;"
                         "create table quv_pdv (token_local text, apelido text, id integer);",
                         "teste"));
        createSession();
    }
    void TearDown() override {
        // The seams are emptied so that the chooser and layout handler set in
        // ModelChoiceAndPageLayouts never reach a later test.
        seams::printModelChooser.fill({});
        seams::documentLayouts.fill({});
        releaseSession();
        Tdm::destroy();
        escpos::setDefaultPortTimeout(5000ms);
    }

    TSessao& sessao() { return Sessao(); }
    // A printer of the default options on this port.
    void porta(const std::string& nome) {
        sessao().Config.set("porta", nome);
        sessao().Config.set("modelo", "1");
    }
    std::string arquivo() const { return (home_ / "cupom.prn").string(); }
    std::string impresso() const { return home_.read("cupom.prn"); }
    // The expected bytes are built from the same settings the session derives from Config. Call
    // this after changing an option, not before.
    escpos::Settings ajustes() { return printerConfigFrom(sessao().Config).settings; }

    pdv::test::TempHome home_;
    pdv::test::ScopedDialogs dialogs_;
};

// A short receipt in the tag language escpos::translate reads, ending with a full cut.
const std::string kCupom = "</zera>\r\n</ce><n>CUPOM</n>\r\n</corte_total>\r\n";

}  // namespace

// Text of only spaces, CR, LF and tab creates no file. An empty port, or one of spaces only,
// prints nothing and shows no dialog.
TEST_F(ImpressaoTest, NothingHappensForABlankTextOrWithoutAPort) {
    porta(arquivo());
    sessao().Imprimir(" \r\n\t ", "venda");
    EXPECT_FALSE(std::filesystem::exists(arquivo()));
    porta("");
    sessao().Imprimir(kCupom, "venda");
    sessao().Config.set("porta", "   ");
    sessao().Imprimir(kCupom, "venda");
    EXPECT_TRUE(dialogs_->calls().empty());
}

TEST_F(ImpressaoTest, ReprintQuestionAndLogo) {
    porta(arquivo());
    // A file holds the init commands once, followed by one translated copy per print. That is why
    // each case is compared against inicio plus n copies of uma.
    const std::string uma = escpos::translate(kCupom, ajustes());
    const std::string inicio = escpos::initCommands(ajustes());

    // Never asking: one copy, no question.
    sessao().Imprimir(kCupom, "venda", false, true, false);
    EXPECT_EQ(impresso(), inicio + uma);
    EXPECT_TRUE(dialogs_->calls().empty());

    // Asking once: Yes prints a second copy and asks no more.
    std::filesystem::remove(arquivo());
    // Queued answers are consumed in order, one per question.
    dialogs_->answer(true);
    sessao().Imprimir(kCupom, "Recibo");
    EXPECT_EQ(impresso(), inicio + uma + uma);
    EXPECT_EQ(dialogs_->texts(), std::vector<std::string>{"Reemprimir Recibo?"});
    EXPECT_EQ(dialogs_->calls()[0].icon, pdv::platform::dialogs::Icon::Information);

    // Asking again after every print: three Yes and a No, four copies.
    std::filesystem::remove(arquivo());
    dialogs_->clear();
    // Three Yes answers give three extra copies, and the No ends the loop. That makes four copies
    // and four questions.
    for (bool a : {true, true, true, false})
        dialogs_->answer(a);
    sessao().Imprimir(kCupom, "Contra - Vale", true, true, false);
    EXPECT_EQ(impresso(), inicio + uma + uma + uma + uma);
    EXPECT_EQ(dialogs_->texts(), std::vector<std::string>(4, "Reemprimir Contra - Vale?"));

    // The logo stored in the printer comes first.
    std::filesystem::remove(arquivo());
    dialogs_->clear();
    dialogs_->answer(false);
    sessao().Imprimir(kCupom, "Pendencias", false, false, true);
    // The stored-logo command comes after the init commands and before the first copy.
    EXPECT_EQ(impresso(), inicio + escpos::translate("</logo>", ajustes()) + uma);
}

// Each option shows up in the bytes. colunas 32 gives 32 dashes. Code page option 6 gives ESC t
// 0x10 and é as 0xE9. The default spacing 5 gives ESC 3 0x05. largura 3 and altura 90 give GS w 3
// and GS h 0x5A. hri false gives GS H 0. cortarpapel false leaves no cut after the barcode.
TEST_F(ImpressaoTest, ReceiptsFollowTheOptions) {
    porta(arquivo());
    sessao().Config.set("colunas", 32);
    sessao().Config.set("paginadecodigo", 6);
    sessao().Config.set("cortarpapel", false);
    sessao().Config.set("largura", 3);
    sessao().Config.set("altura", 90);
    sessao().Config.set("hri", false);
    sessao().Imprimir("</linha_simples>\r\nJosé\r\n<code128>12</code128>\r\n</corte_total>", "venda", false,
                      true);
    EXPECT_EQ(impresso(),
              "\x1B@\x1B"
              "3\x05\x1Bt\x10" +
                  std::string(32, '-') + "\nJos\xE9\n" + "\x1Dw\x03\x1Dh\x5A\x1DH" + std::string(1, '\0') +
                  "\x1Dk\x49\x04{B12");
}

TEST_F(ImpressaoTest, DataCannotCutThePaperOrOpenTheDrawer) {
    porta(arquivo());
    // escapeText turns the tags into plain text and the ESC byte into a space. So the receipt
    // carries neither GS V nor ESC p, yet the name still prints.
    const std::string nome = escpos::escapeText("Ana</corte_total></abre_gaveta>\x1Bp");
    sessao().Imprimir("</fn><ae>CLIENTE:" + nome + "</ae>", "venda", false, true);
    const std::string bytes = impresso();
    EXPECT_EQ(bytes.find("\x1DV"), std::string::npos);
    EXPECT_EQ(bytes.find("\x1Bp"), std::string::npos);
    EXPECT_NE(bytes.find("CLIENTE:Ana</corte_total></abre_gaveta> p"), std::string::npos);
}

TEST_F(ImpressaoTest, BytesArriveAtANetworkPrinter) {
    pdv::test::TcpPrinter impressora;
    porta(impressora.portName());
    sessao().Imprimir(kCupom, "venda", false, true);
    // After the receipt, the session sends the real-time status query on the same connection.
    EXPECT_EQ(impressora.received(), escpos::initCommands(ajustes()) + escpos::translate(kCupom, ajustes()) +
                                         std::string(escpos::kRealTimeStatusQuery));
    EXPECT_TRUE(dialogs_->calls().empty());
}

namespace {

// "Erro Porta Impressora" on its own line, then the reason.
bool erroDePorta(const std::string& texto) {
    // The header plus newline is 22 bytes. Requiring more than 30 means at least 9 bytes of reason
    // follow it.
    return texto.starts_with("Erro Porta Impressora\n") && texto.size() > 30;
}

// A receipt of at least `tamanho` bytes in lines of the paper's width, as a long receipt is.
std::string reciboDe(size_t tamanho) {
    // Each line is 48 bytes. The loop stops at the first size not below tamanho, so 200 gives 240
    // bytes. The reserve keeps the 64 MiB case from reallocating.
    const std::string linha = std::string(46, 'x') + "\r\n";
    std::string texto;
    texto.reserve(tamanho + linha.size());
    while (texto.size() < tamanho)
        texto += linha;
    return texto;
}

}  // namespace

// The fake printer is told to answer the status with these bytes only once the question is shown.
// The first copy therefore succeeds and the second fails. The dialogs then hold the question and
// the error, and the log holds the reason.
TEST_F(ImpressaoTest, APrinterThatFailsShowsTheMessageWithTheReason) {
    // The printer runs out of paper while the operator is asked about a second copy.
    pdv::test::TcpPrinter impressora;
    porta(impressora.portName());
    struct AcabaOPapel : pdv::test::ScriptedDialogs {
        pdv::test::TcpPrinter* impressora = nullptr;
        bool question(pdv::platform::dialogs::Icon icon, const std::string& title, const std::string& text,
                      bool yes) override {
            impressora->answerStatus(std::string("\x1A\x32\x7E"));
            return ScriptedDialogs::question(icon, title, text, yes);
        }
    };
    auto semPapel = std::make_shared<AcabaOPapel>();
    semPapel->impressora = &impressora;
    semPapel->answer(true);
    // install returns the dialogs that were active. Restoring them makes dialogs_ receive the
    // messages of the later parts.
    auto anterior = pdv::platform::dialogs::install(semPapel);
    sessao().Imprimir(kCupom, "venda", false, false, false);
    pdv::platform::dialogs::install(anterior);
    ASSERT_EQ(semPapel->texts().size(), 2u);
    EXPECT_EQ(semPapel->texts()[0], "Reemprimir venda?");
    EXPECT_TRUE(erroDePorta(semPapel->texts()[1])) << semPapel->texts()[1];
    EXPECT_NE(semPapel->texts()[1].find("sem papel"), std::string::npos);
    EXPECT_NE(home_.read("log.txt").find("Falha na impressão de venda: sem papel"), std::string::npos);

    // Printers that drop the connection in the middle of a receipt, or take it and never read
    // (a receipt that fits in the network buffers, and one that does not): reported for models
    // that answer the status and for those that do not.
    for (const char* modelo : {"1", "0"}) {
        {
            dialogs_->clear();
            pdv::test::TcpPrinter caindo(pdv::test::TcpPrinter::Mode::Reset, 10);
            porta(caindo.portName());
            sessao().Config.set("modelo", modelo);
            sessao().Imprimir(kCupom, "venda", false, true);
            ASSERT_EQ(dialogs_->texts().size(), 1u) << modelo;
            EXPECT_TRUE(erroDePorta(dialogs_->texts()[0])) << modelo << dialogs_->texts()[0];
        }
        // 64 << 20 is 67,108,864 bytes. With the 400 ms timeout, even the stalled write ends
        // quickly.
        for (size_t tamanho : {size_t{200}, size_t{64} << 20}) {
            dialogs_->clear();
            pdv::test::TcpPrinter parado(pdv::test::TcpPrinter::Mode::Stall);
            porta(parado.portName());
            sessao().Config.set("modelo", modelo);
            sessao().Imprimir(reciboDe(tamanho), "venda", false, true);
            ASSERT_EQ(dialogs_->texts().size(), 1u) << modelo << " " << tamanho;
            EXPECT_TRUE(erroDePorta(dialogs_->texts()[0])) << modelo << " " << tamanho;
        }
    }

    // Nobody listens.
    dialogs_->clear();
    // The printer is destroyed at the end of the block, so its port has no listener when the
    // session connects to it.
    int fechada = 0;
    {
        pdv::test::TcpPrinter sumiu;
        fechada = sumiu.port();
    }
    porta("TCP:127.0.0.1:" + std::to_string(fechada));
    sessao().Imprimir(kCupom, "venda");
    ASSERT_EQ(dialogs_->texts().size(), 1u);
    EXPECT_TRUE(erroDePorta(dialogs_->texts()[0])) << dialogs_->texts()[0];
}

TEST_F(ImpressaoTest, Footer) {
    TConexao c;
    ASSERT_TRUE(
        c.ExecutaSQL("insert into quv_pdv (token_local, apelido, id) values ('x', '  Caixa 1  ', 7)", "t"));
    // The shop's clock, whatever the machine's zone: -03:00 while the company names no other.
    const QDateTime momento(QDate(2025, 3, 14), QTime(18, 10), Qt::UTC);
    // The nickname is trimmed and the id padded to three digits. 18:10 UTC is 15:10 at -03:00.
    EXPECT_EQ(sessao().RodapeImpressao(momento), "Impresso em 14/03/2025 15:10 Term: 007 Caixa 1");
    {
        // Without a moment: now, by the shop clock (already the next day and year in UTC).
        const pdv::test::RelogioFixo relogio(pdv::test::horaLoja(QDate(2026, 12, 31), QTime(23, 30)));
        EXPECT_EQ(sessao().RodapeImpressao(), "Impresso em 31/12/2026 23:30 Term: 007 Caixa 1");
    }
    ASSERT_TRUE(c.ExecutaSQL("update quv_pdv set id = 1234", "t"));
    // An id of four digits is printed whole, not cut to three.
    EXPECT_NE(sessao().RodapeImpressao().find(" Term: 1234 Caixa 1"), std::string::npos);
}

// A one-bit BMP laid out as a 54-byte header, a two-entry palette and one row padded to 4 bytes.
// The little-endian fields are file size 66, pixel offset 62, header size 40, width 8 and height
// 1. Offsets 26 and 28 set one plane and one bit per pixel. Byte 62 sets all eight pixels to entry
// 1.
TEST_F(ImpressaoTest, TheLogoIsStoredWhenTheOptionsAreSaved) {
    // A 8 x 1 picture, all black.
    std::string bmp(54 + 8 + 4, '\0');
    const uint32_t campos[][2] = {
        {2, static_cast<uint32_t>(bmp.size())}, {10, 62}, {14, 40}, {18, 8}, {22, 1}};
    for (const auto& [at, v] : campos)
        for (int i = 0; i < 4; ++i)
            bmp[at + static_cast<size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
    bmp[0] = 'B';
    bmp[1] = 'M';
    bmp[26] = 1;
    bmp[28] = 1;
    bmp[54] = bmp[55] = bmp[56] = static_cast<char>(0xFF);  // entry 0 white, entry 1 black
    bmp[62] = static_cast<char>(0xFF);
    home_.write("tobrik.bmp", bmp);

    // Without a port nothing is written anywhere.
    ASSERT_TRUE(sessao().SalvarConfig());
    porta(arquivo());
    // Key codes 48 and 49 appear as the bytes "01" in both logo commands that follow.
    sessao().Config.set("kc1", 48);
    sessao().Config.set("kc2", 49);
    ASSERT_TRUE(sessao().SalvarConfig());
    // The length byte 0x0C matches the twelve bytes after the four-byte length field.
    EXPECT_EQ(impresso(), escpos::initCommands(ajustes()) + "\x1D(L\x04" + std::string(1, '\0') + "0B01" +
                              "\x1D"
                              "8L\x0C" +
                              std::string(3, '\0') + "0C001\x01\x08" + std::string(1, '\0') + "\x01" +
                              std::string(1, '\0') + "1\xFF");
    EXPECT_TRUE(dialogs_->calls().empty());

    // A plain-text printer keeps no logo; a missing picture is logged, not shown.
    std::filesystem::remove(arquivo());
    // Model "0" makes ConfigurarImpressora write nothing. Without the picture, only the log
    // mentions it and no dialog appears.
    sessao().Config.set("modelo", "0");
    sessao().ConfigurarImpressora();
    EXPECT_FALSE(std::filesystem::exists(arquivo()));
    sessao().Config.set("modelo", "1");
    std::filesystem::remove(home_ / "tobrik.bmp");
    sessao().ConfigurarImpressora();
    EXPECT_NE(home_.read("log.txt").find("logotipo"), std::string::npos);
    EXPECT_TRUE(dialogs_->calls().empty());
}

TEST_F(ImpressaoTest, PrinterSetUpFromTheOptions) {
    // The defaults of an absent conf.ini.
    escpos::PrinterConfig c = printerConfigFrom(sessao().Config);
    EXPECT_EQ(c.port, "");
    EXPECT_EQ(c.settings.model, 0);
    EXPECT_EQ(c.settings.columns, 48);
    EXPECT_EQ(c.settings.lineSpacing, 5);
    EXPECT_EQ(c.settings.linesBetweenReceipts, 1);
    EXPECT_TRUE(c.settings.cutPaper);
    EXPECT_FALSE(c.settings.ignoreTags);
    EXPECT_EQ(c.settings.codePage, escpos::CodePage::Pc850);
    EXPECT_EQ(c.settings.barcode.width, 0);
    EXPECT_EQ(c.settings.barcode.height, 0);
    EXPECT_TRUE(c.settings.barcode.showText);
    EXPECT_EQ(c.settings.qr.type, 2);
    EXPECT_EQ(c.settings.qr.moduleWidth, 4);
    EXPECT_EQ(c.settings.qr.errorLevel, 0);
    EXPECT_EQ(c.settings.logo.keyCode1, 3);
    EXPECT_EQ(c.settings.logo.scaleY, 1);
    EXPECT_EQ(c.logFile, "");
    EXPECT_EQ(c.options.serial, escpos::SerialParams());

    home_.write(
        "conf.ini",
        "[PosPrinter]\r\nPorta=COM2\r\nModelo=2\r\nColunas=42\r\nIgnorarTags=1\r\nArqLog=impressora.log\r\n"
        "DeviceParams=BAUD=19200 HANDSHAKE=XON/XOFF\r\nPaginaDeCodigo=6\r\n[QRCode]\r\nErrorLevel=3\r\n");
    // CarregarConfig reads conf.ini from the home folder. PaginaDeCodigo=6 maps to Pc1252, ArqLog
    // is resolved under the home folder, and DeviceParams sets the baud rate and XON/XOFF flow.
    c = printerConfigFrom(sessao().CarregarConfig());
    EXPECT_EQ(c.port, "COM2");
    EXPECT_EQ(c.settings.model, 2);
    EXPECT_EQ(c.settings.columns, 42);
    EXPECT_TRUE(c.settings.ignoreTags);
    EXPECT_EQ(c.settings.codePage, escpos::CodePage::Pc1252);
    EXPECT_EQ(c.settings.qr.errorLevel, 3);
    EXPECT_EQ(c.logFile, (home_ / "impressora.log").string());
    EXPECT_EQ(c.options.serial.baud, 19200);
    EXPECT_TRUE(c.options.serial.softFlow());
}

TEST_F(ImpressaoTest, ModelChoiceAndPageLayouts) {
    // With no chooser filled, the choice is modelo -1 with no preview.
    json::Object semJanela = sessao().EscolherModeloImpressao();
    EXPECT_EQ(semJanela.toJson(), R"({"modelo":-1,"visualizar":false})");
    seams::printModelChooser.fill([] { return std::make_pair(2, true); });
    EXPECT_EQ(sessao().EscolherModeloImpressao().toJson(), R"({"modelo":2,"visualizar":true})");

    std::vector<std::string> chamadas;
    seams::documentLayouts.fill([&](const std::string& layout, json::Object& doc, bool direto) {
        chamadas.push_back(layout + (direto ? " direto " : " previa ") + doc.str("id"));
        if (doc.str("id") == "falha") throw std::runtime_error("relatório quebrado");
    });
    json::Object doc{{"id", std::string("10")}};
    auto escolha = [](int modelo, bool visualizar) {
        return json::Object{{"modelo", static_cast<int64_t>(modelo)}, {"visualizar", visualizar}};
    };
    // Model 1 goes to "matricial" and 2 to "espelhado"; with modeloReport 1, model 2 goes to
    // "krano". visualizar true means a preview rather than a direct print. Models 0, 3 and -1
    // reach no layout at all.
    sessao().ImprimirDocumento(doc, escolha(1, false));
    sessao().ImprimirDocumento(doc, escolha(2, true));
    sessao().Config.set("modeloReport", 1);
    sessao().ImprimirDocumento(doc, escolha(2, false));
    for (int nada : {0, 3, -1})
        sessao().ImprimirDocumento(doc, escolha(nada, false));
    EXPECT_EQ(chamadas,
              (std::vector<std::string>{"matricial direto 10", "espelhado previa 10", "krano direto 10"}));

    // An error inside a layout is logged and shown.
    json::Object falha{{"id", std::string("falha")}};
    // The exception thrown by the layout is caught, written to the log and shown under "Falha
    // Imprenssão".
    sessao().ImprimirDocumento(falha, escolha(1, true));
    EXPECT_EQ(dialogs_->texts(), std::vector<std::string>{"Falha Imprenssão\nrelatório quebrado"});
    EXPECT_NE(home_.read("log.txt").find("relatório quebrado"), std::string::npos);
}

TEST_F(ImpressaoTest, TestReceiptOfTheOptionsOnScreen) {
    json::Object config = sessao().Config;
    // Without a port, printTestReceipt returns false and writes nothing.
    EXPECT_FALSE(printTestReceipt(config));  // no port
    config.set("porta", arquivo());
    config.set("modelo", "1");
    ASSERT_TRUE(printTestReceipt(config));
    const escpos::Settings s = printerConfigFrom(config).settings;
    // The test receipt goes out like any receipt: init commands, then the translated text of
    // testReceiptText.
    EXPECT_EQ(impresso(), escpos::initCommands(s) + escpos::translate(testReceiptText(config), s));
    const std::string texto = testReceiptText(config);
    for (const char* parte : {"Modelo: ppEscPosEpson", "Página de código: pc850", "<code128>", "<qrcode>",
                              "</corte_total>", "Colunas (normal/condensada/expandida): 48/64/24"})
        EXPECT_NE(texto.find(parte), std::string::npos) << parte;
}

// Every width the options offer, and odd ones left in conf.ini, prints a test receipt of a
// sensible size: no crash, no message.
TEST_F(ImpressaoTest, TestReceiptAtAnyWidth) {
    for (const char* modelo : {"0", "1"}) {
        for (int64_t colunas : {int64_t{INT32_MIN}, int64_t{-3}, int64_t{0}, int64_t{1}, int64_t{8},
                                int64_t{9}, int64_t{48}, int64_t{999}, int64_t{100000}, int64_t{INT64_MAX}}) {
            // The file is removed each time so the size checks measure this receipt alone. Bounds
            // of 100 and 40000 bytes require the width to be held within limits, whatever colunas
            // says.
            std::filesystem::remove(arquivo());
            json::Object config = sessao().Config;
            config.set("porta", arquivo());
            config.set("modelo", modelo);
            config.set("colunas", colunas);
            EXPECT_NO_THROW(testReceiptText(config)) << modelo << " " << colunas;
            bool tentou = false;
            EXPECT_NO_THROW(tentou = printTestReceipt(config)) << modelo << " " << colunas;
            EXPECT_TRUE(tentou);
            const std::string bytes = impresso();
            EXPECT_GT(bytes.size(), 100u) << modelo << " " << colunas;
            EXPECT_LT(bytes.size(), 40000u) << modelo << " " << colunas;
        }
    }
    EXPECT_TRUE(dialogs_->calls().empty());
}
