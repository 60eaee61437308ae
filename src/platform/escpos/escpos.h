// The receipt printer's tag language and its translation to printer bytes.
//
// Receipts are composed as tagged text: lines separated by CR LF (or LF) in which tags such as
// "<n>" (bold) or "</corte_total>" (cut) stand for printer commands. translate() turns such a text
// into the bytes of one printer model; the full table of tags and bytes is in escpos.cpp.
//
// Tag names are matched without regard to ASCII case ("</N>" closes "<n>"). A text between "<"
// and ">" that is not a known tag is printed as it stands. Text taken from outside (customer
// names, notes, codes) must go through escapeText() before it is put into a receipt, so no data
// field can open the drawer, cut the paper or change the layout.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pdv::platform::escpos {

// Printer models, in the order the options window lists them (the index is what conf.ini keeps).
enum class Model : int {
    Texto = 0,
    EscPosEpson = 1,
    EscBematech = 2,
    EscDaruma = 3,
    EscVox = 4,
    EscDiebold = 5,
    EscEpsonP2 = 6,
    CustomPos = 7,
    EscPosStar = 8,
    EscZJiang = 9,
    EscGPrinter = 10,
    EscDatecs = 11,
    EscSunmi = 12,
    Externo = 13,
};
// "ppTexto", "ppEscPosEpson", ... in index order.
std::span<const std::string_view> modelNames();

// The command families the models speak. Models that only speak standard ESC/POS share EscPos.
enum class Dialect {
    Text,      // plain text: no command bytes at all
    EscPos,    // ESC/POS as the Epson TM printers define it
    Bematech,  // ESC/Bema
    Daruma,    // Daruma's own command set
    Star,      // Star Line Mode
};
// The dialect of a model index; an index outside the list speaks EscPos.
Dialect dialectOf(int model);

// True when the model answers the ESC/POS real-time status requests (DLE EOT): the models of the
// EscPos dialect (ppExterno, whose commands are not known, and indexes outside the list do not).
bool answersRealTimeStatus(int model);

// Code pages, in the order the options window lists them (the index is what conf.ini keeps).
enum class CodePage : int { None = 0, Pc437 = 1, Pc850 = 2, Pc852 = 3, Pc860 = 4, Utf8 = 5, Pc1252 = 6 };
// "pcNone", "pc437", ... in index order.
std::span<const std::string_view> codePageNames();
// The code page of an index; an index outside the list is None.
CodePage codePageOf(int index);

struct BarcodeSettings {
    int width = 0;         // module width; 0 keeps the printer's own
    int height = 0;        // height in dots; 0 keeps the printer's own
    bool showText = true;  // print the human-readable digits below the bars
};

struct QrSettings {
    int type = 2;         // QR model 1 or 2
    int moduleWidth = 4;  // dots per module
    int errorLevel = 0;   // 0 L, 1 M, 2 Q, 3 H
};

// The logo kept in the printer's memory, found by its two key codes and printed at a scale.
struct LogoSettings {
    int keyCode1 = 32;
    int keyCode2 = 32;
    int scaleX = 1;
    int scaleY = 1;
};

struct DrawerSettings {
    int number = 1;     // 1 or 2
    int onTime = 50;    // pulse on-time, in units of 2 ms
    int offTime = 200;  // pulse off-time, in units of 2 ms
};

struct Settings {
    int model = static_cast<int>(Model::EscPosEpson);
    int columns = 48;              // characters per line of the normal font
    int lineSpacing = 0;           // dots between line starts; 0 keeps the printer's default
    int linesBetweenReceipts = 0;  // empty lines fed by </pular_linhas>
    bool cutPaper = true;          // off: the cut tags cut nothing
    bool ignoreTags = false;       // drop the tags instead of translating them
    CodePage codePage = CodePage::Pc850;
    BarcodeSettings barcode;
    QrSettings qr;
    LogoSettings logo;
    DrawerSettings drawer;
};

// The widest line the options offer, in characters of the normal font.
inline constexpr int kMaxColumns = 999;

// Characters per line of each font. The normal font has the configured columns brought into
// 1..kMaxColumns (a stored width outside that range takes the nearest limit). Condensed (and the
// small font B) fits four characters where the normal font fits three; expanded text is twice as
// wide.
int columnsNormal(const Settings& settings);
int columnsCondensed(const Settings& settings);
int columnsExpanded(const Settings& settings);

// The bytes that put the printer into a known state before a print: reset, line spacing and
// code page (nothing for plain text).
std::string initCommands(const Settings& settings);

// The printer bytes of a tagged text (see the table in escpos.cpp). Every line of the text ends
// with a line feed, except lines made only of tags that printed no text (so "</zera>" alone feeds
// nothing and "</lf>" alone feeds exactly one empty line).
std::string translate(std::string_view taggedText, const Settings& settings);

// The text of a tagged text without its tags, as it would be printed with tags ignored.
std::string stripTags(std::string_view taggedText);

// Every tag of the language, as translate() reads it (lower case, with its brackets; any case is
// read), in the order of its table. A tag with content names its opening tag.
std::vector<std::string_view> tagNames();

// The tagged text with no line wider than the paper, as translate() counts characters (condensed
// and font B by their columns, expanded twice), every printed character kept. A line that would
// print wider is changed by the first of these that makes it fit: the blanks at both ends of its
// text dropped; its expanded characters printed in the normal width; all of them condensed. When
// even that does not fit, the line is broken into condensed lines at its blanks, by the receipts'
// rule (platform/text/wrap.h: a word longer than the paper is cut), the blanks at the ends of
// each line dropped. The tags keep their places, and the lines after a changed one print in the
// font it left as written. Lines in page mode and lines that carry a bar code, a QR code or a
// page-mode command are left as they are.
std::string fitToPaper(std::string_view taggedText, const Settings& settings);

// Outside text made safe to put into tagged text: "<" becomes U+2039 ("‹", one character, which
// the translator prints as "<"), so no tag can begin inside it; control characters (CR and LF
// included) become blanks. The character count stays the same, so column layout is kept.
std::string escapeText(std::string_view text);

// UTF-8 text in a code page, through iconv. A character the code page lacks becomes "?", one per
// character, so columns stay aligned; bytes that are not UTF-8 also become "?". None and Utf8
// leave the text as it is.
std::string toCodePage(std::string_view utf8, CodePage codePage);

// Page mode. True when the model can print side-by-side regions ("<mp>" ... "</mp>").
bool supportsPageMode(int model);
// The tagged text that opens a page-mode region: direction (0 left to right, top down), position
// and size in dots, and the region's line spacing. The region's content follows it.
std::string pageRegion(int left, int top, int width, int height, int lineSpacing, int direction = 0);
// Height estimates in dots for laying out page-mode regions: a number of text lines at the
// configured spacing, and a QR code of the given data at the configured module width and error
// level.
int estimateLinesHeight(int lines, const Settings& settings);
int estimateQrHeight(std::string_view data, const Settings& settings);

// The character the escape puts in place of "<" (U+2039 in UTF-8).
inline constexpr std::string_view kEscapedLessThan = "\xE2\x80\xB9";

}  // namespace pdv::platform::escpos
