// The tag language's bytes, tag by tag and as whole receipts per dialect and code page; escaping;
// code pages; serial settings text; the stored logo.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "platform/escpos/escpos.h"
#include "platform/escpos/logo.h"
#include "platform/escpos/qr_size.h"
#include "platform/escpos/qrencode_library.h"
#include "platform/escpos/serial_params.h"
#include "support/missing_library.h"

using namespace pdv::platform::escpos;
using namespace std::string_literals;

namespace {

// Builds a byte string from ints, each cast through unsigned char so only its low eight bits are
// kept; this lets expected bytes mix command prefixes, small numbers such as 200 and character
// literals in one list.
std::string b(std::initializer_list<int> list) {
    std::string out;
    for (int v : list)
        out.push_back(static_cast<char>(static_cast<unsigned char>(v)));
    return out;
}

constexpr int ESC = 0x1B, GS = 0x1D, LF = 0x0A;
const std::string kLF = "\n";

// Printable form of bytes for failure messages: [hh] for what is not printable ASCII.
std::string show(const std::string& s) {
    // Each byte outside 0x20..0x7E becomes four characters from its two nibbles, e.g. ESC 0x1B
    // gives c >> 4 = 1 and c & 15 = 11, so "[1B]".
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        if (c >= 0x20 && c < 0x7F) {
            out.push_back(static_cast<char>(c));
        } else {
            out += {'[', hex[c >> 4], hex[c & 15], ']'};
        }
    }
    return out;
}

// Compares the printable forms, so a mismatch in gtest's output shows control bytes as [hh] rather
// than raw characters.
#define EXPECT_BYTES(actual, expected) EXPECT_EQ(show(actual), show(expected))

// Only model, width and feed count are set; the expectations below show what the other defaults
// give: ESC 2 for line spacing, ESC t 2 for the code page, drawer bytes 0, 50, 200, logo keys 32,
// 32, QR type 2, width 4, level 0.
Settings epson() {
    Settings s;
    s.model = static_cast<int>(Model::EscPosEpson);
    s.columns = 48;
    s.linesBetweenReceipts = 3;
    return s;
}

}  // namespace

TEST(EscPosTags, EachTagOfTheTable) {
    struct Case {
        const char* tagged;
        std::string bytes;
    };
    // Width of a rule in the normal font at 48 columns.
    const std::string rule48(48, '-');
    // Notable rows: closing an alignment re-sends the same alignment; expanded 0x10 and tall 0x01
    // combine into one GS ! value 0x11, and closing only the expanded one leaves 0x01; </fn>
    // resets bold, underline, size, font and inverse together; a condensed rule has 64 dashes and
    // an expanded one 24; </pular_linhas> feeds three lines, the linesBetweenReceipts of epson();
    // code128 data is prefixed "{B" with each '{' doubled, so "12{3" sends 7 bytes "{B12{{3"; an
    // unknown tag or a lone '<' stays as text; a tab becomes a blank and ESC and 0x01 are dropped.
    const Case cases[] = {
        {"</zera>", b({ESC, '@', ESC, '2', ESC, 't', 2})},
        {"</ae>x", b({ESC, 'a', 0}) + "x" + kLF},
        {"<ae>x</ae>", b({ESC, 'a', 0}) + "x" + b({ESC, 'a', 0}) + kLF},
        {"</ce>x", b({ESC, 'a', 1}) + "x" + kLF},
        {"<CE>x", b({ESC, 'a', 1}) + "x" + kLF},
        {"<ad>x</ad>", b({ESC, 'a', 2}) + "x" + b({ESC, 'a', 2}) + kLF},
        {"<n>x</N>", b({ESC, 'E', 1}) + "x" + b({ESC, 'E', 0}) + kLF},
        {"<s>x</s>", b({ESC, '-', 1}) + "x" + b({ESC, '-', 0}) + kLF},
        {"<e>x</E>", b({GS, '!', 0x10}) + "x" + b({GS, '!', 0}) + kLF},
        {"<a>x</a>", b({GS, '!', 0x01}) + "x" + b({GS, '!', 0}) + kLF},
        {"<e><a>x</e></a>", b({GS, '!', 0x10, GS, '!', 0x11}) + "x" + b({GS, '!', 0x01, GS, '!', 0}) + kLF},
        {"<c>x</c>", b({ESC, 'M', 1}) + "x" + b({ESC, 'M', 0}) + kLF},
        {"<in>x</IN>", b({GS, 'B', 1}) + "x" + b({GS, 'B', 0}) + kLF},
        {"</fa>x", b({ESC, 'M', 0}) + "x" + kLF},
        {"</FB>x", b({ESC, 'M', 1}) + "x" + kLF},
        {"<n><e>a</fn>x", b({ESC, 'E', 1, GS, '!', 0x10}) + "a" +
                              b({ESC, 'E', 0, ESC, '-', 0, GS, '!', 0, ESC, 'M', 0, GS, 'B', 0}) + "x" + kLF},
        {"</lf>", kLF},
        {"</linha_simples>", rule48 + kLF},
        {"<c></linha_simples>", b({ESC, 'M', 1}) + std::string(64, '-') + kLF},
        {"<e></linha_dupla>", b({GS, '!', 0x10}) + std::string(24, '=') + kLF},
        {"</pular_linhas>", "\n\n\n"},
        {"</corte_total>", b({GS, 'V', 65, 0})},
        {"</corte>", b({GS, 'V', 65, 0})},
        {"</corte_parcial>", b({GS, 'V', 66, 0})},
        {"</abre_gaveta>", b({ESC, 'p', 0, 50, 200})},
        {"</logo>", b({GS, '(', 'L', 6, 0, 48, 69, 32, 32, 1, 1})},
        {"<code128>12{3</code128>", b({GS, 'H', 2, GS, 'k', 73, 7}) + "{B12{{3"},
        {"<barra_largura>3</barra_largura><barra_altura>80</barra_altura><barra_mostrar>0</barra_mostrar>"
         "<code128>9</code128>",
         b({GS, 'w', 3, GS, 'h', 80, GS, 'H', 0, GS, 'k', 73, 3}) + "{B9"},
        {"<qrcode_tipo>1</qrcode_tipo><qrcode_error>2</qrcode_error><qrcode_largura>6</qrcode_largura>"
         "<qrcode>abc</qrcode>",
         b({GS, '(', 'k', 4, 0, 49, 65, 49, 0,  GS,  '(', 'k', 3, 0,  49, 67, 6,
            GS, '(', 'k', 3, 0, 49, 69, 50, GS, '(', 'k', 6,   0, 49, 80, 48}) +
             "abc" + b({GS, '(', 'k', 3, 0, 49, 81, 48})},
        {"</mp_imprimir>", b({ESC, 0x0C})},
        {"<zz>x", "<zz>x" + kLF},
        {"a < b <n>", "a < b " + b({ESC, 'E', 1}) + kLF},
        {"", ""},
        {"\r\n", kLF},
        {"x\r\ny\r\n", "x\ny\n"},
        {"a\tb\x1Bp\x01", "a bp\n"},
    };
    // The tagged text is streamed after a failure so the failing row can be told apart.
    for (const Case& c : cases)
        EXPECT_BYTES(translate(c.tagged, epson()), c.bytes) << c.tagged;
}

// Every tag the translator reads, taken from its table, with the bytes it gives on an ESC/POS
// printer: a tag added to the table without a case here fails.
TEST(EscPosTags, EveryTagOfTheTableHasItsBytes) {
    // tag names the table entry the row covers; tagged is the input that shows its effect, paired
    // with a tag whose output makes that effect visible, such as a rule whose length reveals the
    // active font.
    struct Case {
        std::string_view tag;
        const char* tagged;
        std::string bytes;
    };
    // Rule widths for the normal, expanded and condensed fonts at 48 columns: 48 / 2 = 24 and 48 *
    // 4 / 3 = 64.
    const std::string rule48(48, '-'), rule24(24, '-'), rule64(64, '-');
    // Start of the page-mode region command: direction byte, then ESC W, to be followed by eight
    // parameter bytes.
    const std::string region = b({ESC, 'T', 0, ESC, 'W'});
    // The store command's length byte counts the three bytes 49, 80, 48 plus the data, so one-byte
    // data "a" gives 4, "ab" 5, "abc" 6.
    const std::string qrTail =
        b({GS, '(', 'k', 4, 0, 49, 80, 48}) + "a" + b({GS, '(', 'k', 3, 0, 49, 81, 48});
    // Model is sent as 48 + type, module width as is, error level as 48 + level; the plain
    // <qrcode> row shows the defaults 50, 4, 48.
    auto qr = [&](int type, int width, int level) {
        return b({GS, '(', 'k', 4,     0,  49,  65,  48 + type, 0, GS, '(', 'k',       3,
                  0,  49,  67,  width, GS, '(', 'k', 3,         0, 49, 69,  48 + level}) +
               qrTail;
    };
    // Rows that test a closing tag open it first so the closing bytes follow; </zera> after <e> is
    // checked by the rule going back to 48 dashes. In the code128 row the two-byte é counts as one
    // '?', giving length 6 for "{B1{{?". The page-mode sizes go out low byte first: 300 = 1 * 256
    // + 44 gives 44, 1 and 400 gives 144, 1; a line spacing adds ESC 3 after the region.
    const Case cases[] = {
        {"</zera>", "<e></zera></linha_simples>",
         b({GS, '!', 0x10, ESC, '@', ESC, '2', ESC, 't', 2}) + rule48 + kLF},
        {"</ae>", "</ce></ae>x", b({ESC, 'a', 1, ESC, 'a', 0}) + "x" + kLF},
        {"<ae>", "<ae>x", b({ESC, 'a', 0}) + "x" + kLF},
        {"</ce>", "</ce>x", b({ESC, 'a', 1}) + "x" + kLF},
        {"<ce>", "<ce>x", b({ESC, 'a', 1}) + "x" + kLF},
        {"</ad>", "</ad>x", b({ESC, 'a', 2}) + "x" + kLF},
        {"<ad>", "<ad>x", b({ESC, 'a', 2}) + "x" + kLF},
        {"<n>", "<n>x", b({ESC, 'E', 1}) + "x" + kLF},
        {"</n>", "</n>x", b({ESC, 'E', 0}) + "x" + kLF},
        {"<s>", "<s>x", b({ESC, '-', 1}) + "x" + kLF},
        {"</s>", "</s>x", b({ESC, '-', 0}) + "x" + kLF},
        {"<e>", "<e></linha_simples>", b({GS, '!', 0x10}) + rule24 + kLF},
        {"</e>", "<e></e></linha_simples>", b({GS, '!', 0x10, GS, '!', 0}) + rule48 + kLF},
        {"<a>", "<a>x", b({GS, '!', 0x01}) + "x" + kLF},
        {"</a>", "</a>x", b({GS, '!', 0}) + "x" + kLF},
        {"<c>", "<c></linha_simples>", b({ESC, 'M', 1}) + rule64 + kLF},
        {"</c>", "<c></c></linha_simples>", b({ESC, 'M', 1, ESC, 'M', 0}) + rule48 + kLF},
        {"<in>", "<in>x", b({GS, 'B', 1}) + "x" + kLF},
        {"</in>", "</in>x", b({GS, 'B', 0}) + "x" + kLF},
        {"</fa>", "</fb></fa></linha_simples>", b({ESC, 'M', 1, ESC, 'M', 0}) + rule48 + kLF},
        {"</fb>", "</fb></linha_simples>", b({ESC, 'M', 1}) + rule64 + kLF},
        {"</fn>", "<e><c></fn></linha_simples>",
         b({GS, '!', 0x10, ESC, 'M', 1, ESC, 'E', 0, ESC, '-', 0, GS, '!', 0, ESC, 'M', 0, GS, 'B', 0}) +
             rule48 + kLF},
        {"</lf>", "</lf>", kLF},
        {"</linha_simples>", "</linha_simples>", rule48 + kLF},
        {"</linha_dupla>", "</linha_dupla>", std::string(48, '=') + kLF},
        {"</pular_linhas>", "</pular_linhas>", "\n\n\n"},
        {"</corte_total>", "</corte_total>", b({GS, 'V', 65, 0})},
        {"</corte>", "</corte>", b({GS, 'V', 65, 0})},
        {"</corte_parcial>", "</corte_parcial>", b({GS, 'V', 66, 0})},
        {"</abre_gaveta>", "</abre_gaveta>", b({ESC, 'p', 0, 50, 200})},
        {"</logo>", "</logo>", b({GS, '(', 'L', 6, 0, 48, 69, 32, 32, 1, 1})},
        {"<mp>", "<mp>x", b({ESC, 'L'}) + "x" + kLF},
        {"</mp_configurar>", "</mp_configurar>", region + b({0, 0, 0, 0, 0, 0, 0, 0})},
        {"</mp_imprimir>", "</mp_imprimir>", b({ESC, 0x0C})},
        {"</mp>", "</mp>", b({0x0C})},
        {"<code128>", "<code128>1{\xC3\xA9</code128>", b({GS, 'H', 2, GS, 'k', 73, 6}) + "{B1{{?"},
        {"<qrcode>", "<qrcode>ab</qrcode>",
         b({GS, '(', 'k', 4, 0, 49, 65, 50, 0,  GS,  '(', 'k', 3, 0,  49, 67, 4,
            GS, '(', 'k', 3, 0, 49, 69, 48, GS, '(', 'k', 5,   0, 49, 80, 48}) +
             "ab" + b({GS, '(', 'k', 3, 0, 49, 81, 48})},
        {"<qrcode_tipo>", "<qrcode_tipo>1</qrcode_tipo><qrcode>a</qrcode>", qr(1, 4, 0)},
        {"<qrcode_largura>", "<qrcode_largura>6</qrcode_largura><qrcode>a</qrcode>", qr(2, 6, 0)},
        {"<qrcode_error>", "<qrcode_error>3</qrcode_error><qrcode>a</qrcode>", qr(2, 4, 3)},
        {"<barra_largura>", "<barra_largura>3</barra_largura><code128>9</code128>",
         b({GS, 'w', 3, GS, 'H', 2, GS, 'k', 73, 3}) + "{B9"},
        {"<barra_altura>", "<barra_altura>80</barra_altura><code128>9</code128>",
         b({GS, 'h', 80, GS, 'H', 2, GS, 'k', 73, 3}) + "{B9"},
        {"<barra_mostrar>", "<barra_mostrar>0</barra_mostrar><code128>9</code128>",
         b({GS, 'H', 0, GS, 'k', 73, 3}) + "{B9"},
        {"<mp_direcao>", "<mp_direcao>1</mp_direcao></mp_configurar>",
         b({ESC, 'T', 1, ESC, 'W', 0, 0, 0, 0, 0, 0, 0, 0})},
        {"<mp_esquerda>", "<mp_esquerda>10</mp_esquerda></mp_configurar>",
         region + b({10, 0, 0, 0, 0, 0, 0, 0})},
        {"<mp_topo>", "<mp_topo>20</mp_topo></mp_configurar>", region + b({0, 0, 20, 0, 0, 0, 0, 0})},
        {"<mp_largura>", "<mp_largura>300</mp_largura></mp_configurar>",
         region + b({0, 0, 0, 0, 44, 1, 0, 0})},
        {"<mp_altura>", "<mp_altura>400</mp_altura></mp_configurar>", region + b({0, 0, 0, 0, 0, 0, 144, 1})},
        {"<mp_espaco>", "<mp_espaco>30</mp_espaco></mp_configurar>",
         region + b({0, 0, 0, 0, 0, 0, 0, 0, ESC, '3', 30})},
    };
    // Walks the translator's own list of tag names, so a listed tag with no row here fails with
    // its name.
    for (const std::string_view tag : tagNames()) {
        const Case* c =
            std::find_if(std::begin(cases), std::end(cases), [&](const Case& k) { return k.tag == tag; });
        if (c == std::end(cases)) {
            ADD_FAILURE() << "no case for " << tag;
            continue;
        }
        EXPECT_BYTES(translate(c->tagged, epson()), c->bytes) << c->tagged;
    }
    // Equal sizes also fail a row whose tag is no longer in the list, since the loop above only
    // looks rows up by tag.
    EXPECT_EQ(tagNames().size(), std::size(cases));
}

// Each settings group shows up in its command: barcode width and height add GS w and GS h, QR type
// 2 and level 3 give 50 and 51, the logo's four values replace 32, 32, 1, 1, a line spacing of 40
// turns ESC 2 into ESC 3 40, and Pc1252 selects table 16.
TEST(EscPosTags, SettingsReachTheirTags) {
    Settings s = epson();
    s.barcode = {2, 100, true};
    s.qr = {2, 8, 3};
    s.logo = {48, 49, 2, 1};
    s.drawer = {2, 60, 120};
    s.lineSpacing = 40;
    s.codePage = CodePage::Pc1252;
    EXPECT_BYTES(translate("<code128>1</code128>", s),
                 b({GS, 'w', 2, GS, 'h', 100, GS, 'H', 2, GS, 'k', 73, 3}) + "{B1");
    // Only the first 25 bytes, the three setup commands of 9 + 8 + 8 bytes, are compared; the data
    // part was covered above.
    EXPECT_BYTES(translate("<qrcode>z</qrcode>", s).substr(0, 25),
                 b({GS, '(', 'k', 4, 0,  49,  65,  50, 0, GS, '(', 'k', 3,
                    0,  49,  67,  8, GS, '(', 'k', 3,  0, 49, 69,  51}));
    EXPECT_BYTES(translate("</logo>", s), b({GS, '(', 'L', 6, 0, 48, 69, 48, 49, 2, 1}));
    // A first drawer value of 2 goes out as byte 1, where the default sends 0.
    EXPECT_BYTES(translate("</abre_gaveta>", s), b({ESC, 'p', 1, 60, 120}));
    EXPECT_BYTES(translate("</zera>", s), b({ESC, '@', ESC, '3', 40, ESC, 't', 16}));
    // initCommands gives the same bytes as the </zera> tag for these settings.
    EXPECT_BYTES(initCommands(s), b({ESC, '@', ESC, '3', 40, ESC, 't', 16}));

    // With cutting turned off the cut tags emit nothing, yet a line with text before a cut tag
    // still gets its line feed.
    s.cutPaper = false;
    EXPECT_EQ(translate("</corte_total>", s), "");
    EXPECT_EQ(translate("x</corte_parcial>", s), "x\n");
}

TEST(EscPosTags, PageModeRegions) {
    // pageRegion's five numbers become the region bytes low byte first: 270 = 256 + 14 gives 14,
    // 1; 0 gives 0, 0; 325 gives 69, 1; 300 gives 44, 1; then ESC 3 24 for the spacing.
    const std::string text = "<mp>" + pageRegion(270, 0, 325, 300, 24) + "x</mp>";
    EXPECT_BYTES(translate(text, epson()),
                 b({ESC, 'L', ESC, 'T', 0, ESC, 'W', 14, 1, 0, 0, 69, 1, 44, 1, ESC, '3', 24}) + "x" +
                     b({0x0C}) + kLF);
    EXPECT_TRUE(supportsPageMode(static_cast<int>(Model::EscPosEpson)));
    EXPECT_FALSE(supportsPageMode(static_cast<int>(Model::Texto)));
    EXPECT_FALSE(supportsPageMode(static_cast<int>(Model::EscBematech)));
    EXPECT_FALSE(supportsPageMode(static_cast<int>(Model::EscPosStar)));
    // Without page mode the region text prints nothing and the content flows as lines.
    Settings star = epson();
    star.model = static_cast<int>(Model::EscPosStar);
    // For a dialect without page mode, <mp>, the region and </mp> add nothing, and only the text
    // line remains.
    EXPECT_EQ(translate(text, star), "x\n");
}

TEST(EscPosTags, HeightEstimates) {
    Settings s = epson();
    // Default spacing gives 30 dots per line, 10 lines giving 300; with a spacing of 40 it is 400.
    EXPECT_EQ(estimateLinesHeight(10, s), 300);
    s.lineSpacing = 40;
    EXPECT_EQ(estimateLinesHeight(10, s), 400);
    s.lineSpacing = 5;  // never less than the character height
    // A spacing of 5 is raised to 24 dots per line, so 2 lines give 48.
    EXPECT_EQ(estimateLinesHeight(2, s), 48);
    s.qr = {2, 4, 0};
    // Height is modules times module width 4; a version v symbol is 17 + 4v modules wide, 21 for
    // version 1, 25 for version 2, 57 for version 10, and 18 bytes no longer fit version 1 at
    // level 0.
    EXPECT_EQ(estimateQrHeight(std::string(17, 'a'), s), 21 * 4);  // version 1
    EXPECT_EQ(estimateQrHeight(std::string(18, 'a'), s), 25 * 4);  // version 2
    s.qr.errorLevel = 3;
    EXPECT_EQ(estimateQrHeight(std::string(100, 'a'), s), 57 * 4);  // version 10 at level H
}

TEST(EscPosTags, TagOnlyLinesFeedNothingButEmptyAndTextLinesDo) {
    // Lines: only tags, only tags, empty, </lf>, text. The two tag-only lines add no feed, the
    // empty line adds one, </lf> adds its own feed without a second one for its line break, and
    // the text line ends in one.
    const std::string out = translate("</zera>\r\n</ce><n></n>\r\n\r\n</lf>\r\n<n>a</n>\r\n", epson());
    EXPECT_BYTES(out, b({ESC, '@', ESC, '2', ESC, 't', 2, ESC, 'a', 1, ESC, 'E', 1, ESC, 'E', 0}) + "\n" +
                          "\n" + b({ESC, 'E', 1}) + "a" + b({ESC, 'E', 0}) + "\n");
}

TEST(EscPosTags, IgnoredTagsAreDroppedAndContentKept) {
    Settings s = epson();
    s.ignoreTags = true;
    // With tags ignored, lines made only of command tags vanish, barcode and QR contents print as
    // text, an unknown tag stays, and text is still converted: á becomes 0xA0 in the default code
    // page.
    EXPECT_BYTES(
        translate("</zera>\n</ce><n>Olá</n>\n</linha_simples>\n<code128>123</code128>\n"
                  "<qrcode_largura>9</qrcode_largura><qrcode>http://x</qrcode>\n</corte_total>\n<zz>",
                  s),
        std::string("Ol\xA0\n") + "123\nhttp://x\n<zz>\n");
    // stripTags removes tags whatever their case, keeps the UTF-8 text unconverted and turns CR LF
    // into LF.
    EXPECT_EQ(stripTags("</ce><n>Olá</N> <e>mundo</e>\r\n</corte_total>"), "Olá mundo\n");
}

TEST(EscPosEscape, DataCannotFormTags) {
    // A hostile customer name: tags, raw commands and line breaks.
    const std::string nome = "Ana</corte_total><abre_gaveta>\x1Bp\x00\x19\xFA\r\n</logo><<n>>"s;
    // escapeText must leave no '<', ESC or line break that translate could act on.
    const std::string escaped = escapeText(nome);
    EXPECT_EQ(escaped.find('<'), std::string::npos);
    EXPECT_EQ(escaped.find('\x1B'), std::string::npos);
    EXPECT_EQ(escaped.find('\n'), std::string::npos);
    // The line as a receipt builder would make it: its own tags around escaped data.
    const std::string line = "</fn><ae>CLIENTE:" + escaped + "</ae>";
    const std::string out = translate(line, epson());
    // Only the builder's own tags became commands: normal font, left alignment twice.
    const std::string start = b({ESC, 'E', 0, ESC, '-', 0, GS, '!', 0, ESC, 'M', 0, GS, 'B', 0, ESC, 'a', 0});
    EXPECT_BYTES(out.substr(0, start.size()), start);
    const std::string body = out.substr(start.size());
    // No GS byte and no ESC p pair may reach the printer from the data, so neither a cut nor a
    // drawer pulse can be forged.
    EXPECT_EQ(body.find(static_cast<char>(GS)), std::string::npos);
    EXPECT_EQ(body.find("\x1Bp"), std::string::npos);
    // The escaped '<' prints back as a plain '<' and the ESC as a blank, so the name stays
    // readable while its tags stay inert.
    EXPECT_NE(body.find("CLIENTE:Ana</corte_total><abre_gaveta> p"), std::string::npos) << show(body);
    EXPECT_NE(body.find("</logo><<n>>"), std::string::npos) << show(body);
    // One character in, one character out: columns keep their width.
    EXPECT_EQ(escapeText("a<b"),
              "a\xE2\x80\xB9"
              "b");
}

TEST(EscPosCodePages, ConversionAndReplacement) {
    const std::string text = "çãéÉ€ñ";
    // Characters a code page lacks become '?': ã is missing from 437 and 852, € from every DOS
    // page, ñ from 852; Pc1252 has them all, and Utf8 and None pass the text through.
    EXPECT_EQ(toCodePage(text, CodePage::Pc437), "\x87?\x82\x90?\xA4");
    EXPECT_EQ(toCodePage(text, CodePage::Pc850), "\x87\xC6\x82\x90?\xA4");
    EXPECT_EQ(toCodePage(text, CodePage::Pc852), "\x87?\x82\x90??");
    EXPECT_EQ(toCodePage(text, CodePage::Pc860), "\x87\x84\x82\x90?\xA4");
    EXPECT_EQ(toCodePage(text, CodePage::Pc1252), "\xE7\xE3\xE9\xC9\x80\xF1");
    EXPECT_EQ(toCodePage(text, CodePage::Utf8), text);
    EXPECT_EQ(toCodePage(text, CodePage::None), text);
    // Bytes that are not UTF-8 become one "?" each.
    EXPECT_EQ(toCodePage("a\xE9z\xC3", CodePage::Pc850), "a?z?");
    EXPECT_EQ(codePageOf(2), CodePage::Pc850);
    // An index beyond the known pages gives None.
    EXPECT_EQ(codePageOf(9), CodePage::None);
    EXPECT_EQ(codePageNames()[6], "pc1252");
    EXPECT_EQ(modelNames().size(), 14u);
    EXPECT_EQ(modelNames()[8], "ppEscPosStar");
}

// One short receipt, the same text, in every dialect.
namespace {

// One receipt using every kind of tag: fonts, alignment, a rule, inverse, barcode, QR, logo,
// drawer, feed and cut.
const char* kReceipt =
    "</zera>\r\n"
    "</ce><e><n>Ação</N></e>\r\n"
    "<c></ce>Rua 1</c>\r\n"
    "</linha_simples>\r\n"
    "</fn><ae>José</ae>\r\n"
    "<ad><in>1,00</in></ad>\r\n"
    "<code128>0012</code128>\r\n"
    "<qrcode>q</qrcode>\r\n"
    "</logo>\r\n"
    "</abre_gaveta>\r\n"
    "</pular_linhas>\r\n"
    "</corte_total>\r\n";

// Twelve columns keep rules and centring short enough to write out in full; Pc850 makes ç, ã and é
// single bytes.
Settings small(Model model) {
    Settings s;
    s.model = static_cast<int>(model);
    s.columns = 12;
    s.linesBetweenReceipts = 2;
    s.codePage = CodePage::Pc850;
    s.barcode = {2, 60, true};
    return s;
}

}  // namespace

TEST(EscPosReceipts, EscPosDialect) {
    // Every model in the list must give byte-for-byte the same output as plain ESC/POS; the
    // streamed model number names a failing one.
    for (Model m :
         {Model::EscPosEpson, Model::EscVox, Model::EscDiebold, Model::EscEpsonP2, Model::CustomPos,
          Model::EscZJiang, Model::EscGPrinter, Model::EscDatecs, Model::EscSunmi, Model::Externo}) {
        EXPECT_BYTES(translate(kReceipt, small(m)),
                     b({ESC, '@', ESC, '2', ESC, 't', 2}) +                                   //
                         b({ESC, 'a', 1, GS, '!', 0x10, ESC, 'E', 1}) + "A\x87\xC6o" +        //
                         b({ESC, 'E', 0, GS, '!', 0}) + "\n" +                                //
                         b({ESC, 'M', 1, ESC, 'a', 1}) + "Rua 1" + b({ESC, 'M', 0}) + "\n" +  //
                         std::string(12, '-') + "\n" +                                        //
                         b({ESC, 'E', 0, ESC, '-', 0, GS, '!', 0, ESC, 'M', 0, GS, 'B', 0, ESC, 'a', 0}) +
                         "Jos\x82" + b({ESC, 'a', 0}) + "\n" +  //
                         b({ESC, 'a', 2, GS, 'B', 1}) + "1,00" + b({GS, 'B', 0, ESC, 'a', 2}) + "\n" +
                         b({GS, 'w', 2, GS, 'h', 60, GS, 'H', 2, GS, 'k', 73, 6}) + "{B0012" +  //
                         b({GS, '(', 'k', 4, 0, 49, 65, 50, 0,  GS,  '(', 'k', 3, 0,  49, 67, 4,
                            GS, '(', 'k', 3, 0, 49, 69, 48, GS, '(', 'k', 4,   0, 49, 80, 48}) +
                         "q" + b({GS, '(', 'k', 3, 0, 49, 81, 48}) +      //
                         b({GS, '(', 'L', 6, 0, 48, 69, 32, 32, 1, 1}) +  //
                         b({ESC, 'p', 0, 50, 200}) + "\n\n" + b({GS, 'V', 65, 0}))
            << static_cast<int>(m);
    }
}

TEST(EscPosReceipts, TextDialect) {
    // Plain text keeps alignment by padding: (12 - 4) / 2 = 4 blanks before "Ação", (12 - 5) / 2 =
    // 3 before "Rua 1", 8 before right-aligned "1,00". The right alignment of that line stays in
    // force, so the barcode digits and "q" are also right-aligned, while logo, drawer and cut
    // print nothing.
    EXPECT_EQ(translate(kReceipt, small(Model::Texto)),
              "    A\x87\xC6o\n"  // centred in 12 columns: plain text has one font
              "   Rua 1\n"
              "------------\n"
              "Jos\x82\n"
              "        1,00\n"
              "        0012\n"
              "           q\n"
              "\n\n");
}

TEST(EscPosReceipts, BematechDialect) {
    // Bematech differs in fonts, drawer and cut: ESC W with ESC d for size, ESC E and ESC F for
    // bold, ESC 0x0F and ESC H for condensed, no inverse bytes, ESC v 50 for the drawer and ESC w
    // to cut; barcode, QR and logo stay as in ESC/POS.
    EXPECT_BYTES(translate(kReceipt, small(Model::EscBematech)),
                 b({ESC, '@', ESC, '2', ESC, 't', 2}) +                                     //
                     b({ESC, 'a', 1, ESC, 'W', 1, ESC, 'd', 0, ESC, 'E'}) + "A\x87\xC6o" +  //
                     b({ESC, 'F', ESC, 'W', 0, ESC, 'd', 0}) + "\n" +                       //
                     b({ESC, 0x0F, ESC, 'a', 1}) + "Rua 1" + b({ESC, 'H'}) + "\n" +         //
                     std::string(12, '-') + "\n" +                                          //
                     b({ESC, 'F', ESC, '-', 0, ESC, 'W', 0, ESC, 'd', 0, ESC, 'H', ESC, 'a', 0}) + "Jos\x82" +
                     b({ESC, 'a', 0}) + "\n" +                                              //
                     b({ESC, 'a', 2}) + "1,00" + b({ESC, 'a', 2}) + "\n" +                  //
                     b({GS, 'w', 2, GS, 'h', 60, GS, 'H', 2, GS, 'k', 73, 6}) + "{B0012" +  //
                     b({GS, '(', 'k', 4, 0, 49, 65, 50, 0,  GS,  '(', 'k', 3, 0,  49, 67, 4,
                        GS, '(', 'k', 3, 0, 49, 69, 48, GS, '(', 'k', 4,   0, 49, 80, 48}) +
                     "q" + b({GS, '(', 'k', 3, 0, 49, 81, 48}) +      //
                     b({GS, '(', 'L', 6, 0, 48, 69, 32, 32, 1, 1}) +  //
                     b({ESC, 'v', 50}) + "\n\n" + b({ESC, 'w'}));
}

TEST(EscPosReceipts, DarumaDialect) {
    // Daruma sends no code page choice, aligns with ESC j, switches condensed with 0x0F and 0x12,
    // ends the barcode data with a 0 byte, sends its own QR command, nothing for the logo, and ESC
    // p and ESC m for drawer and cut.
    EXPECT_BYTES(translate(kReceipt, small(Model::EscDaruma)),
                 b({ESC, '@', ESC, '2'}) +                                                  //
                     b({ESC, 'j', 1, ESC, 'W', 1, ESC, 'w', 0, ESC, 'E'}) + "A\x87\xC6o" +  //
                     b({ESC, 'F', ESC, 'W', 0, ESC, 'w', 0}) + "\n" +                       //
                     b({0x0F, ESC, 'j', 1}) + "Rua 1" + b({0x12}) + "\n" +                  //
                     std::string(12, '-') + "\n" +                                          //
                     b({ESC, 'F', ESC, '-', 0, ESC, 'W', 0, ESC, 'w', 0, 0x12, ESC, 'j', 0}) + "Jos\x82" +
                     b({ESC, 'j', 0}) + "\n" +                              //
                     b({ESC, 'j', 2}) + "1,00" + b({ESC, 'j', 2}) + "\n" +  //
                     b({ESC, 'b', 5, 2, 60, 1}) + "0012" + b({0}) +         //
                     b({ESC, 0x81, 3, 0, 4, 'L'}) + "q" +                   //
                     b({ESC, 'p'}) + "\n\n" + b({ESC, 'm'}));
}

TEST(EscPosReceipts, StarDialect) {
    // Star selects its table with ESC GS t 4, aligns with ESC GS a, uses ESC 4 and ESC 5 for
    // inverse, ends barcode data with 0x1E, builds the QR from ESC GS y commands, pulses the
    // drawer with 0x07 and cuts with ESC d 2; its </fn> also sends ESC 5.
    EXPECT_BYTES(translate(kReceipt, small(Model::EscPosStar)),
                 b({ESC, '@', ESC, GS, 't', 4}) +                                               //
                     b({ESC, GS, 'a', 1, ESC, 'W', 1, ESC, 'h', 0, ESC, 'E'}) + "A\x87\xC6o" +  //
                     b({ESC, 'F', ESC, 'W', 0, ESC, 'h', 0}) + "\n" +                           //
                     b({ESC, 0x1E, 'F', 1, ESC, GS, 'a', 1}) + "Rua 1" + b({ESC, 0x1E, 'F', 0}) + "\n" +
                     std::string(12, '-') + "\n" +  //
                     b({ESC, 'F',  ESC, '-', 0,   ESC, 'W', 0,  ESC, 'h', 0,
                        ESC, 0x1E, 'F', 0,   ESC, '5', ESC, GS, 'a', 0}) +
                     "Jos\x82" + b({ESC, GS, 'a', 0}) + "\n" +  //
                     b({ESC, GS, 'a', 2, ESC, '4'}) + "1,00" + b({ESC, '5', ESC, GS, 'a', 2}) + "\n" +
                     b({ESC, 'b', '6', '2', '2', 60}) + "0012" + b({0x1E}) +  //
                     b({ESC, GS,  'y', 'S', '0', 2,   ESC, GS,  'y', 'S', '1', 0, ESC,
                        GS,  'y', 'S', '2', 4,   ESC, GS,  'y', 'D', '1', 0,   1, 0}) +
                     "q" + b({ESC, GS, 'y', 'P'}) +  //
                     b({ESC, 0x1C, 'p', 32, 0}) + b({0x07}) + "\n\n" + b({ESC, 'd', 2}));
}

TEST(EscPosReceipts, EveryCodePage) {
    struct Case {
        CodePage cp;
        std::string select;
        std::string acao;
        std::string jose;
    };
    // None and Utf8 send no table command and keep the UTF-8 bytes; the rest select their table by
    // number and convert.
    const Case cases[] = {
        {CodePage::None, "", "Ação", "José"},
        {CodePage::Pc437, b({ESC, 't', 0}), "A\x87?o", "Jos\x82"},
        {CodePage::Pc850, b({ESC, 't', 2}), "A\x87\xC6o", "Jos\x82"},
        {CodePage::Pc852, b({ESC, 't', 18}), "A\x87?o", "Jos\x82"},
        {CodePage::Pc860, b({ESC, 't', 3}), "A\x87\x84o", "Jos\x82"},
        {CodePage::Utf8, "", "Ação", "José"},
        {CodePage::Pc1252, b({ESC, 't', 16}), "A\xE7\xE3o", "Jos\xE9"},
    };
    for (const Case& c : cases) {
        Settings s = small(Model::EscPosEpson);
        s.codePage = c.cp;
        // The trailing '‹' comes out as '<' under every page, including None and Utf8, so escaped
        // text prints its angle bracket as typed.
        const std::string out = translate("</zera>\r\n<n>Ação</n>\r\nJosé‹\r\n", s);
        EXPECT_BYTES(out, b({ESC, '@', ESC, '2'}) + c.select + b({ESC, 'E', 1}) + c.acao + b({ESC, 'E', 0}) +
                              "\n" + c.jose + "<\n")
            << static_cast<int>(c.cp);
    }
}

TEST(EscPosColumns, FontsAndDialects) {
    Settings s;
    s.columns = 48;
    // Condensed is normal * 4 / 3 and expanded normal / 2: 48 gives 64 and 24, 42 gives 56 and 21.
    EXPECT_EQ(columnsNormal(s), 48);
    EXPECT_EQ(columnsCondensed(s), 64);
    EXPECT_EQ(columnsExpanded(s), 24);
    s.columns = 42;
    EXPECT_EQ(columnsCondensed(s), 56);
    EXPECT_EQ(columnsExpanded(s), 21);
    s.columns = 0;  // never below one column
    EXPECT_EQ(columnsNormal(s), 1);
    // Models map to dialects by number; 13 and the unknown 99 both fall back to ESC/POS.
    EXPECT_EQ(dialectOf(0), Dialect::Text);
    EXPECT_EQ(dialectOf(2), Dialect::Bematech);
    EXPECT_EQ(dialectOf(3), Dialect::Daruma);
    EXPECT_EQ(dialectOf(8), Dialect::Star);
    EXPECT_EQ(dialectOf(13), Dialect::EscPos);
    EXPECT_EQ(dialectOf(99), Dialect::EscPos);
}

// Any stored width, however odd, gives a line the paper can hold: from one column up to the
// widest the options offer, so rules and centring never make a negative or huge run of blanks.
TEST(EscPosColumns, OddWidthsStayWithinTheOptionsRange) {
    struct Case {
        int columns;
        int normal, condensed, expanded;
    };
    // Normal is held to 1..999; condensed and expanded derive from it and are held to at least 1:
    // 8 gives 8 * 4 / 3 = 10 and 4, 999 gives 1332 and 499, and 1 gives 1 for all three though 1 /
    // 2 is 0.
    const Case cases[] = {
        {INT32_MIN, 1, 1, 1}, {-5, 1, 1, 1},         {0, 1, 1, 1},           {1, 1, 1, 1},
        {8, 8, 10, 4},        {999, 999, 1332, 499}, {1000, 999, 1332, 499}, {INT32_MAX, 999, 1332, 499},
    };
    for (const Case& c : cases) {
        Settings s;
        s.columns = c.columns;
        EXPECT_EQ(columnsNormal(s), c.normal) << c.columns;
        EXPECT_EQ(columnsCondensed(s), c.condensed) << c.columns;
        EXPECT_EQ(columnsExpanded(s), c.expanded) << c.columns;
        // Model 0 is plain text, which has one font, so its condensed rule uses the normal width;
        // the other dialects use the condensed width.
        for (int model : {0, 1, 2, 3, 8}) {
            s.model = model;
            const std::string rule = translate("<c></linha_simples></c>", s);
            EXPECT_EQ(std::count(rule.begin(), rule.end(), '-'), model == 0 ? c.normal : c.condensed)
                << c.columns << " " << model;
            const std::string centred = translate("</ce>x", s);
            // Centring one character may add at most eight bytes beyond a normal line, room for
            // the alignment command and line feed, so a huge stored width can't produce a huge run
            // of blanks.
            EXPECT_LE(centred.size(), static_cast<size_t>(c.normal) + 8) << c.columns << " " << model;
        }
    }
}

// A line wider than the paper is fitted by the first remedy that works, its words kept; the rest
// of the receipt goes on in the font it left.
TEST(EscPosFit, WiderLinesFitTheirWordsKept) {
    struct Case {
        const char* name;
        int columns;
        std::string in;
        std::string out;
    };
    // Remedies in order: trim blanks around expanded text, print expanded as normal, switch normal
    // to condensed, then break at blanks or cut a word longer than the line. With 20 columns an
    // expanded line holds 10, so the 11 letters print normal and <e> is moved after them for the
    // lines that follow. At 24 columns condensed holds 32, and the 31-character first part breaks
    // before "BRANCA". At 12 columns condensed holds 16, so the long word is cut after P.
    const Case cases[] = {
        {"fits: untouched", 42, "</fn><ae>CLIENTE:(2)Francisca Silva Costa</ae>",
         "</fn><ae>CLIENTE:(2)Francisca Silva Costa</ae>"},
        {"the blanks around an expanded text go", 42, "<in><e></ce>    SEM VALOR FISCAL    </e></in>",
         "<in><e></ce>SEM VALOR FISCAL</e></in>"},
        {"expanded printed normal", 32, "</ce><e><n>Loja Exemplo Centro</N></e>",
         "</ce><n>Loja Exemplo Centro</N></e>"},
        {"normal condensed", 32, "</ce><n>*** V A L E - P R E S E N T E ***</N>",
         "</ce><n><c>*** V A L E - P R E S E N T E ***</N></c>"},
        {"an expanded line that stays open goes on expanded", 20, "<e>ABCDEFGHIJK", "ABCDEFGHIJK<e>"},
        {"broken condensed at blanks", 24,
         "<c><ae>001 000115 LAMPADA LED BULBO 5W BRANCA QUENTE 3000K </ae></c>",
         "<c><ae>001 000115 LAMPADA LED BULBO 5W\r\nBRANCA QUENTE 3000K</ae></c>"},
        {"a word longer than the paper is cut", 12, "</fb>ABCDEFGHIJKLMNOPQRSTU V",
         "</fb>ABCDEFGHIJKLMNOP\r\nQRSTU V"},
        {"a bar code line is left alone", 8, "</ce><code128>003000001587</code128>",
         "</ce><code128>003000001587</code128>"},
    };
    for (const Case& c : cases) {
        Settings s;
        s.columns = c.columns;
        // Each row ends in CR LF, and any inserted break uses CR LF too.
        const std::string in = c.in + "\r\n";
        EXPECT_EQ(fitToPaper(in, s), c.out + "\r\n") << c.name;
    }

    // The font a fitted line leaves is the one it left as written: the next line prints condensed.
    Settings s;
    s.columns = 10;
    // At 10 columns condensed holds 13, so the line breaks after M, with the plain LF the input
    // uses, and the text after it stays inside the still-open <c>.
    EXPECT_EQ(fitToPaper("<c>X\nABCDEFGHIJKLMNOP</c><c>\nY", s), "<c>X\nABCDEFGHIJKLM\nNOP</c><c>\nY");
    // Page-mode regions keep their own layout; tags ignored, the text wraps in the one font there is.
    EXPECT_EQ(fitToPaper("<mp>\nABCDEFGHIJKLMNOPQRSTUVWXYZ\n</mp>", s),
              "<mp>\nABCDEFGHIJKLMNOPQRSTUVWXYZ\n</mp>");
    s.ignoreTags = true;
    // With tags ignored the width counts only the text in the normal font: 12 characters exceed
    // 10, so the line breaks at its blank.
    EXPECT_EQ(fitToPaper("<c>ABCDE FGHIJK</c>", s), "<c>ABCDE\nFGHIJK</c>");
}

TEST(SerialParamsText, RoundTripAndFlowRules) {
    SerialParams p;
    EXPECT_EQ(p.paramsString(),
              "BAUD=9600 DATA=8 PARITY=N STOP=1 HANDSHAKE=NENHUM SEND_BYTES_COUNT=0 SEND_BYTES_INTERVAL=0");
    // Keys and values are read case-insensitively, "1,5" means one and a half stop bits, the
    // unknown OUTRA is skipped, and the later BAUD=abc, not a number, leaves 115200 in place.
    p.setParamsString(
        "baud=115200 DATA=7 parity=e STOP=1,5 handshake=rts/cts send_bytes_count=64 "
        "SEND_BYTES_INTERVAL=10 OUTRA=1 BAUD=abc");
    EXPECT_EQ(p.baud, 115200);
    EXPECT_EQ(p.dataBits, 7);
    EXPECT_EQ(p.parity, Parity::Even);
    EXPECT_EQ(p.stopBits, StopBits::OneAndHalf);
    EXPECT_EQ(p.handShake(), HandShake::RtsCts);
    EXPECT_TRUE(p.hardFlow());
    EXPECT_FALSE(p.softFlow());
    EXPECT_EQ(p.sendBytesCount, 64);
    EXPECT_EQ(p.sendBytesInterval, 10);
    SerialParams q;
    // Writing and re-reading the text must give equal settings.
    q.setParamsString(p.paramsString());
    EXPECT_EQ(q, p);

    // Flow flags and handshake keep each other consistent.
    p.setHandShake(HandShake::XonXoff);
    EXPECT_TRUE(p.softFlow());
    EXPECT_FALSE(p.hardFlow());
    p.setHandShake(HandShake::DtrDsr);
    EXPECT_FALSE(p.softFlow() || p.hardFlow());
    // Turning hard flow on selects RTS/CTS; turning soft flow off changes nothing unless the
    // handshake is XON/XOFF; turning hard flow off from RTS/CTS gives none.
    p.setHardFlow(true);
    EXPECT_EQ(p.handShake(), HandShake::RtsCts);
    p.setSoftFlow(false);  // not its own handshake: left alone
    EXPECT_EQ(p.handShake(), HandShake::RtsCts);
    p.setHardFlow(false);
    EXPECT_EQ(p.handShake(), HandShake::None);
}

namespace {

// A BMP of the given bit depth: 10 x 3, top row black from x = 2 to 7, the rest white.
std::string bmp(int bits) {
    const int w = 10, h = 3;
    // Rows are padded to four bytes: 10 pixels at 1 bit give 4 bytes, at 24 bits (240 + 31) / 32 *
    // 4 = 32, at 32 bits 40.
    const int stride = ((w * bits + 31) / 32) * 4;
    const int palette = bits <= 8 ? (1 << bits) * 4 : 0;
    // Pixel data starts after the 14-byte file header, the 40-byte info header and a palette of 4
    // bytes per entry, so 62 for 1 bit and 1078 for 8.
    const int offset = 54 + palette;
    std::string d(static_cast<size_t>(offset + stride * h), '\0');
    // Writes a 32-bit value little-endian, as the BMP headers store it.
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            d[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    d[0] = 'B';
    d[1] = 'M';
    put32(2, static_cast<uint32_t>(d.size()));
    put32(10, static_cast<uint32_t>(offset));
    put32(14, 40);
    put32(18, w);
    put32(22, h);  // bottom-up
    // Header fields: planes at byte 26, bit count at 28; compression at 30 stays 0.
    d[26] = 1;
    d[28] = static_cast<char>(bits);
    if (bits <= 8) {
        // Entry 0 white, entry 1 black, the rest white.
        for (int i = 0; i < (1 << bits); ++i) {
            const char v = i == 1 ? 0 : static_cast<char>(0xFF);
            d[54 + i * 4] = d[55 + i * 4] = d[56 + i * 4] = v;
        }
    }
    for (int y = 0; y < h; ++y) {
        const int row = h - 1 - y;  // file row of picture row y
        for (int x = 0; x < w; ++x) {
            const bool black = y == 0 && x >= 2 && x <= 7;
            const size_t at = static_cast<size_t>(offset + row * stride);
            // True-colour pixels get 3 bytes of 0 or 0xFF; at 32 bits the fourth byte stays 0.
            if (bits >= 24) {
                const char v = black ? 0 : static_cast<char>(0xFF);
                for (int k = 0; k < 3; ++k)
                    d[at + static_cast<size_t>(x * (bits / 8) + k)] = v;
            } else if (black) {
                const size_t bit = static_cast<size_t>(x * bits);
                // Pixels pack from the high bit: at 4 bits x = 2 has bit 8, byte 1, shift 8 - 4 -
                // 0 = 4, so index 1 lands in the high nibble.
                d[at + bit / 8] = static_cast<char>(d[at + bit / 8] | (1 << (8 - bits - bit % 8)));
            }
        }
    }
    return d;
}

}  // namespace

TEST(EscPosLogo, BmpDepthsAndStoreCommand) {
    for (int bits : {1, 4, 8, 24, 32}) {
        const MonoImage img = decodeBmp(bmp(bits));
        ASSERT_EQ(img.width, 10) << bits;
        ASSERT_EQ(img.height, 3);
        // Decoded rows hold 2 bytes each, high bit first: top row x = 2..7 black gives 0b00111111
        // = 0x3F, then 0x00 for x = 8, 9, and the two white rows give zeros, whatever the input
        // depth.
        EXPECT_EQ(img.rows, (std::vector<uint8_t>{0x3F, 0x00, 0, 0, 0, 0})) << bits;
    }
    EXPECT_THROW(decodeBmp("GIF89a"), std::runtime_error);
    std::string compressed = bmp(8);
    // Byte 30 is the compression field; 1 asks for RLE8, which the decoder rejects.
    compressed[30] = 1;  // RLE8
    EXPECT_THROW(decodeBmp(compressed), std::runtime_error);
    // 70 bytes hold the 54-byte header but not three 32-byte rows, so truncated data is rejected.
    EXPECT_THROW(decodeBmp(bmp(24).substr(0, 70)), std::runtime_error);

    Settings s = epson();
    s.logo.keyCode1 = 3;
    s.logo.keyCode2 = 4;
    const MonoImage img = decodeBmp(bmp(1));
    // The define command's length 17 = 11 header bytes + 6 image bytes; the header carries keys 3
    // and 4, width 10, 0 and height 3, 0 low byte first.
    EXPECT_BYTES(storeLogoCommands(img, s),
                 b({GS, '(', 'L', 4, 0, 48, 66, 3, 4}) +
                     b({GS, '8', 'L', 17, 0, 0, 0, 48, 67, 48, 3, 4, 1, 10, 0, 3, 0, 49}) +
                     b({0x3F, 0, 0, 0, 0, 0}));
    s.model = static_cast<int>(Model::EscBematech);
    // Storing a logo is refused for the Bematech dialect.
    EXPECT_THROW(storeLogoCommands(img, s), std::runtime_error);
}

// Without libqrencode the size of a receipt's QR code cannot be told: the failure names the library.
TEST(EscPosQrSize, AMissingLibqrencodeIsAFailureThatNamesIt) {
    const std::string qr = "https://exemplo.com.br/nfce?p=1";
    {
        // The library is unavailable only while this object lives; the inner block ends that scope
        // before the last check.
        pdv::test::MissingLibrary missing(qrencodeLibrary());
        try {
            // Reaching the next line means no exception was thrown, which is itself a failure.
            qrModuleCount(qr, 0);
            ADD_FAILURE() << "sized without libqrencode";
        } catch (const std::exception& e) {
            EXPECT_NE(std::string(e.what()).find(missing.soname()), std::string::npos) << e.what();
        }
    }
    // Back outside the scope, the same text must size normally, so a failure above was caused by
    // the missing library.
    EXPECT_GT(qrModuleCount(qr, 0), 0);
}
