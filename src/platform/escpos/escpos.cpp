// Tag language -> printer bytes.
//
// THE TAG TABLE
//
// Notation: ESC = 1B, GS = 1D, FS = 1C, RS = 1E, LF = 0A, FF = 0C, SI = 0F, DC2 = 12, BEL = 07,
// SUB = 1A (hex); other bytes are decimal numbers or 'characters'. n, m, w, h, ... come from the
// settings or from the tag's content. Tags are matched without regard to ASCII case.
//
// Tag                       ESC/POS (EscPos dialect)                    Notes
// ------------------------  ------------------------------------------  --------------------------
// </zera>                   ESC @, then line spacing and code page      resets the attributes
//                           (see initCommands below)                    and the alignment too
// </ae>  <ae>               ESC a 0                                     align left
// </ce>  <ce>               ESC a 1                                     centre
// </ad>  <ad>               ESC a 2                                     align right
//                           (alignment lasts until changed; the printer applies it to whole lines)
// <n>  </n>                 ESC E 1 / ESC E 0                           bold
// <s>  </s>                 ESC - 1 / ESC - 0                           underline
// <e>  </e>                 GS ! n, n = 16 * wide + tall                expanded (double width)
// <a>  </a>                 GS ! n, n = 16 * wide + tall                double height
// <c>  </c>                 ESC M 1 / ESC M 0 (font B)                  condensed
// <in> </in>                GS B 1 / GS B 0                             inverse (white on black)
// </fa>                     ESC M 0                                     font A
// </fb>                     ESC M 1                                     font B (same width as
//                                                                       condensed)
// </fn>                     ESC E 0, ESC - 0, GS ! 0, ESC M 0, GS B 0   normal font: every
//                                                                       character attribute off
// </lf>                     LF                                          one empty line
// </linha_simples>          '-' x columns of the current font           a rule across the paper
// </linha_dupla>            '=' x columns of the current font
// </pular_linhas>           LF x linesBetweenReceipts
// </corte_total> </corte>   GS V 65 0                                   feed to the cutter, full
//                                                                       cut; nothing when paper
// </corte_parcial>          GS V 66 0                                   cutting is off
// </abre_gaveta>            ESC p m t1 t2, m = drawer number - 1,       drawer pulse
//                           t1 = on-time, t2 = off-time
// </logo>                   GS ( L 6 0 48 69 kc1 kc2 x y                the logo stored in the
//                                                                       printer (key codes, scale)
// <barra_largura>w</...>    (sets the bar-code module width)            no bytes
// <barra_altura>h</...>     (sets the bar-code height)                  no bytes
// <barra_mostrar>0|1</...>  (sets whether the digits are printed)       no bytes
// <code128>data</code128>   [GS w w] [GS h h] GS H (2 | 0)               Code 128, code set B;
//                           GS k 73 len '{' 'B' data                    "{" in data is doubled;
//                                                                       w/h sent when above 0
// <qrcode_tipo>m</...>      (sets the QR model, 1 or 2)                 no bytes
// <qrcode_largura>s</...>   (sets the QR module width)                  no bytes
// <qrcode_error>e</...>     (sets the QR error level, 0 L .. 3 H)       no bytes
// <qrcode>data</qrcode>     GS ( k 4 0 49 65 (48 + m) 0                 model
//                           GS ( k 3 0 49 67 s                          module width
//                           GS ( k 3 0 49 69 (48 + e)                   error level
//                           GS ( k pL pH 49 80 48 data                  store (pL pH = len + 3)
//                           GS ( k 3 0 49 81 48                         print
// <mp>                      ESC L                                       enter page mode
// <mp_direcao>d</...>       (sets the region's direction)               no bytes
// <mp_esquerda>x</...>      (sets the region's left, dots)              no bytes
// <mp_topo>y</...>          (sets the region's top, dots)               no bytes
// <mp_largura>w</...>       (sets the region's width, dots)             no bytes
// <mp_altura>h</...>        (sets the region's height, dots)            no bytes
// <mp_espaco>n</...>        (sets the region's line spacing)            no bytes
// </mp_configurar>          ESC T d, ESC W xL xH yL yH wL wH hL hH,      opens the region; its
//                           [ESC 3 n when n > 0]                        content follows
// </mp_imprimir>            ESC FF                                      print the page, stay in
//                                                                       page mode
// </mp>                     FF                                          print the page, back to
//                                                                       standard mode
// line end                  LF                                          not after a line made
//                                                                       only of tags that printed
//                                                                       no text
//
// initCommands: ESC @; ESC 3 n when the line spacing n is above 0, else ESC 2; ESC t c for the
// code page (437 -> 0, 850 -> 2, 860 -> 3, 852 -> 18, 1252 -> 16; nothing for None and UTF-8).
//
// Dialects (only what differs from the ESC/POS column):
//
// Text (model ppTexto): no command bytes at all. Centred and right-aligned lines are padded with
//   blanks to the current font's columns; bar codes and QR codes print their content as text;
//   rules and feeds as above; cut, drawer, logo and page mode print nothing.
// Bematech (ESC/Bema): bold ESC E / ESC F; expanded ESC W 1 / ESC W 0 and double height
//   ESC d 1 / ESC d 0 (both sent on every size change); condensed and font B ESC SI (on) and
//   ESC H (back to the normal font); inverse: none; </fn> = ESC F, ESC - 0, ESC W 0, ESC d 0,
//   ESC H; full cut ESC w, partial cut ESC m; drawer ESC v t1; code page ESC t c with 850 -> 2,
//   437 -> 3, 860 -> 4, UTF-8 -> 8 (852 and 1252: none); no page mode.
// Daruma: bold ESC E / ESC F; expanded ESC W 1/0 and double height ESC w 1/0; condensed and
//   font B SI / DC2; alignment ESC j 0|1|2; inverse: none; </fn> = ESC F, ESC - 0, ESC W 0,
//   ESC w 0, DC2; both cuts ESC m; drawer ESC p; Code 128 ESC b 5 w h hri data NUL (w 2..5,
//   default 2; h 50..200, default 50; hri 0|1); QR ESC 129 lenL lenH s e data (len = data + 2,
//   e = 'L' 'M' 'Q' 'H'); no code-page command; no logo; no page mode.
// Star (Star Line Mode): alignment ESC GS a 0|1|2; bold ESC E / ESC F; expanded ESC W 1/0 and
//   double height ESC h 1/0; condensed and font B ESC RS F 1 / ESC RS F 0; inverse ESC 4 / ESC 5;
//   </fn> = ESC F, ESC - 0, ESC W 0, ESC h 0, ESC RS F 0, ESC 5; full cut ESC d 2, partial
//   ESC d 3 (both after feeding to the cutter); drawer BEL (drawer 1) or SUB (drawer 2); logo
//   ESC FS p kc1 m (m = 0 normal, 1 wide, 2 tall, 3 both); Code 128 ESC b '6' hri w h data RS
//   (hri '1' none, '2' below; w '1'..'3', default '2'; h 1..255, default 50); QR ESC GS y S 0 m,
//   ESC GS y S 1 e, ESC GS y S 2 s, ESC GS y D 1 0 lenL lenH data, ESC GS y P; code page
//   ESC GS t c with 437 -> 1, 850 -> 4 (858), 852 -> 5, 860 -> 6, 1252 -> 32; line spacing
//   ESC 3 n only when above 0; no page mode.
// Every other model speaks the ESC/POS column.
//
// Text between tags: control characters are dropped (a TAB becomes a blank), the escaped "<"
// (U+2039) is printed as "<", and the text is converted to the code page. Content tags whose
// closing tag is missing take the rest of the line. With tags ignored, every tag above is dropped
// (setting tags with their values); bar-code and QR content is printed as text.
#include "platform/escpos/escpos.h"
#include "platform/text/numbers.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <vector>

#include "platform/text/ascii.h"
#include "platform/text/utf8.h"
#include "platform/text/wrap.h"

namespace pdv::platform::escpos {

namespace {

constexpr int ESC = 0x1B, GS = 0x1D, FS = 0x1C, RS = 0x1E, LF = 0x0A, FF = 0x0C, SI = 0x0F, DC2 = 0x12,
              BEL = 0x07, SUB = 0x1A;

constexpr std::array<std::string_view, 14> kModelNames = {
    "ppTexto",       "ppEscPosEpson", "ppEscBematech", "ppEscDaruma",  "ppEscVox",
    "ppEscDiebold",  "ppEscEpsonP2",  "ppCustomPos",   "ppEscPosStar", "ppEscZJiang",
    "ppEscGPrinter", "ppEscDatecs",   "ppEscSunmi",    "ppExterno"};

constexpr std::array<std::string_view, 7> kCodePageNames = {"pcNone", "pc437",  "pc850", "pc852",
                                                            "pc860",  "pcUTF8", "pc1252"};

std::string bytes(std::initializer_list<int> list) {
    std::string out;
    out.reserve(list.size());
    for (int b : list)
        out.push_back(static_cast<char>(static_cast<unsigned char>(b)));
    return out;
}

unsigned char byteOf(int value) {
    return static_cast<unsigned char>(std::clamp(value, 0, 255));
}

enum class Align { Left, Center, Right };

struct Region {
    int direction = 0;
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    int spacing = 0;
};

// One dialect's commands. The base class is ESC/POS.
class Commands {
  public:
    virtual ~Commands() = default;
    virtual bool plainText() const { return false; }
    virtual bool pageMode() const { return true; }

    virtual std::string init() const { return bytes({ESC, '@'}); }
    virtual std::string lineSpacing(int n) const {
        return n > 0 ? bytes({ESC, '3', byteOf(n)}) : bytes({ESC, '2'});
    }
    virtual std::string codePage(CodePage cp) const {
        switch (cp) {
            case CodePage::Pc437:
                return bytes({ESC, 't', 0});
            case CodePage::Pc850:
                return bytes({ESC, 't', 2});
            case CodePage::Pc860:
                return bytes({ESC, 't', 3});
            case CodePage::Pc852:
                return bytes({ESC, 't', 18});
            case CodePage::Pc1252:
                return bytes({ESC, 't', 16});
            default:
                return {};
        }
    }
    virtual std::string align(Align a) const { return bytes({ESC, 'a', static_cast<int>(a)}); }
    virtual std::string bold(bool on) const { return bytes({ESC, 'E', on ? 1 : 0}); }
    virtual std::string underline(bool on) const { return bytes({ESC, '-', on ? 1 : 0}); }
    virtual std::string size(bool wide, bool tall) const {
        return bytes({GS, '!', (wide ? 0x10 : 0) | (tall ? 0x01 : 0)});
    }
    virtual std::string smallFont(bool on) const { return bytes({ESC, 'M', on ? 1 : 0}); }
    virtual std::string inverse(bool on) const { return bytes({GS, 'B', on ? 1 : 0}); }
    virtual std::string normalFont() const {
        return bytes({ESC, 'E', 0, ESC, '-', 0, GS, '!', 0, ESC, 'M', 0, GS, 'B', 0});
    }
    virtual std::string cut(bool partial) const { return bytes({GS, 'V', partial ? 66 : 65, 0}); }
    virtual std::string drawer(const DrawerSettings& d) const {
        return bytes({ESC, 'p', d.number == 2 ? 1 : 0, byteOf(d.onTime), byteOf(d.offTime)});
    }
    virtual std::string logo(const LogoSettings& l) const {
        return bytes({GS, '(', 'L', 6, 0, 48, 69, byteOf(l.keyCode1), byteOf(l.keyCode2), byteOf(l.scaleX),
                      byteOf(l.scaleY)});
    }
    virtual std::string code128(std::string_view data, const BarcodeSettings& b) const {
        std::string body = "{B";
        for (char c : data) {
            body.push_back(c);
            if (c == '{') body.push_back('{');
        }
        if (body.size() > 255) body.resize(255);
        std::string out;
        if (b.width > 0) out += bytes({GS, 'w', byteOf(b.width)});
        if (b.height > 0) out += bytes({GS, 'h', byteOf(b.height)});
        out += bytes({GS, 'H', b.showText ? 2 : 0});
        out += bytes({GS, 'k', 73, static_cast<int>(body.size())});
        return out + body;
    }
    virtual std::string qrcode(std::string_view data, const QrSettings& q) const {
        const size_t n = std::min<size_t>(data.size(), 7089) + 3;
        std::string out;
        out += bytes({GS, '(', 'k', 4, 0, 49, 65, q.type == 1 ? 49 : 50, 0});
        out += bytes({GS, '(', 'k', 3, 0, 49, 67, byteOf(q.moduleWidth)});
        out += bytes({GS, '(', 'k', 3, 0, 49, 69, 48 + std::clamp(q.errorLevel, 0, 3)});
        out += bytes({GS, '(', 'k', static_cast<int>(n & 0xFF), static_cast<int>(n >> 8), 49, 80, 48});
        out.append(data.substr(0, n - 3));
        out += bytes({GS, '(', 'k', 3, 0, 49, 81, 48});
        return out;
    }
    virtual std::string pageStart() const { return bytes({ESC, 'L'}); }
    virtual std::string pageArea(const Region& r) const {
        auto lo = [](int v) { return std::clamp(v, 0, 65535) & 0xFF; };
        auto hi = [](int v) { return std::clamp(v, 0, 65535) >> 8; };
        std::string out = bytes({ESC, 'T', std::clamp(r.direction, 0, 3)});
        out += bytes({ESC, 'W', lo(r.left), hi(r.left), lo(r.top), hi(r.top), lo(r.width), hi(r.width),
                      lo(r.height), hi(r.height)});
        if (r.spacing > 0) out += bytes({ESC, '3', byteOf(r.spacing)});
        return out;
    }
    virtual std::string pagePrint() const { return bytes({ESC, FF}); }
    virtual std::string pageEnd() const { return bytes({FF}); }
};

class TextCommands : public Commands {
  public:
    bool plainText() const override { return true; }
    bool pageMode() const override { return false; }
    std::string init() const override { return {}; }
    std::string lineSpacing(int) const override { return {}; }
    std::string codePage(CodePage) const override { return {}; }
    std::string align(Align) const override { return {}; }
    std::string bold(bool) const override { return {}; }
    std::string underline(bool) const override { return {}; }
    std::string size(bool, bool) const override { return {}; }
    std::string smallFont(bool) const override { return {}; }
    std::string inverse(bool) const override { return {}; }
    std::string normalFont() const override { return {}; }
    std::string cut(bool) const override { return {}; }
    std::string drawer(const DrawerSettings&) const override { return {}; }
    std::string logo(const LogoSettings&) const override { return {}; }
    // Bar codes and QR codes print their content as text (see the translator).
    std::string code128(std::string_view, const BarcodeSettings&) const override { return {}; }
    std::string qrcode(std::string_view, const QrSettings&) const override { return {}; }
    std::string pageStart() const override { return {}; }
    std::string pageArea(const Region&) const override { return {}; }
    std::string pagePrint() const override { return {}; }
    std::string pageEnd() const override { return {}; }
};

class BematechCommands : public Commands {
  public:
    bool pageMode() const override { return false; }
    std::string codePage(CodePage cp) const override {
        switch (cp) {
            case CodePage::Pc850:
                return bytes({ESC, 't', 2});
            case CodePage::Pc437:
                return bytes({ESC, 't', 3});
            case CodePage::Pc860:
                return bytes({ESC, 't', 4});
            case CodePage::Utf8:
                return bytes({ESC, 't', 8});
            default:
                return {};
        }
    }
    std::string bold(bool on) const override { return bytes({ESC, on ? 'E' : 'F'}); }
    std::string size(bool wide, bool tall) const override {
        return bytes({ESC, 'W', wide ? 1 : 0, ESC, 'd', tall ? 1 : 0});
    }
    std::string smallFont(bool on) const override { return on ? bytes({ESC, SI}) : bytes({ESC, 'H'}); }
    std::string inverse(bool) const override { return {}; }
    std::string normalFont() const override {
        return bytes({ESC, 'F', ESC, '-', 0, ESC, 'W', 0, ESC, 'd', 0, ESC, 'H'});
    }
    std::string cut(bool partial) const override { return bytes({ESC, partial ? 'm' : 'w'}); }
    std::string drawer(const DrawerSettings& d) const override { return bytes({ESC, 'v', byteOf(d.onTime)}); }
    std::string pageStart() const override { return {}; }
    std::string pageArea(const Region&) const override { return {}; }
    std::string pagePrint() const override { return {}; }
    std::string pageEnd() const override { return {}; }
};

class DarumaCommands : public Commands {
  public:
    bool pageMode() const override { return false; }
    std::string codePage(CodePage) const override { return {}; }
    std::string align(Align a) const override { return bytes({ESC, 'j', static_cast<int>(a)}); }
    std::string bold(bool on) const override { return bytes({ESC, on ? 'E' : 'F'}); }
    std::string size(bool wide, bool tall) const override {
        return bytes({ESC, 'W', wide ? 1 : 0, ESC, 'w', tall ? 1 : 0});
    }
    std::string smallFont(bool on) const override { return bytes({on ? SI : DC2}); }
    std::string inverse(bool) const override { return {}; }
    std::string normalFont() const override {
        return bytes({ESC, 'F', ESC, '-', 0, ESC, 'W', 0, ESC, 'w', 0, DC2});
    }
    std::string cut(bool) const override { return bytes({ESC, 'm'}); }
    std::string drawer(const DrawerSettings&) const override { return bytes({ESC, 'p'}); }
    std::string logo(const LogoSettings&) const override { return {}; }
    std::string code128(std::string_view data, const BarcodeSettings& b) const override {
        const int width = b.width > 0 ? std::clamp(b.width, 2, 5) : 2;
        const int height = b.height > 0 ? std::clamp(b.height, 50, 200) : 50;
        std::string out = bytes({ESC, 'b', 5, width, height, b.showText ? 1 : 0});
        out.append(data.substr(0, 255));
        out.push_back('\0');
        return out;
    }
    std::string qrcode(std::string_view data, const QrSettings& q) const override {
        static constexpr char levels[] = {'L', 'M', 'Q', 'H'};
        data = data.substr(0, 4000);
        const size_t n = data.size() + 2;
        std::string out = bytes({ESC, 0x81, static_cast<int>(n & 0xFF), static_cast<int>(n >> 8),
                                 byteOf(q.moduleWidth), levels[std::clamp(q.errorLevel, 0, 3)]});
        out.append(data);
        return out;
    }
    std::string pageStart() const override { return {}; }
    std::string pageArea(const Region&) const override { return {}; }
    std::string pagePrint() const override { return {}; }
    std::string pageEnd() const override { return {}; }
};

class StarCommands : public Commands {
  public:
    bool pageMode() const override { return false; }
    std::string lineSpacing(int n) const override {
        return n > 0 ? bytes({ESC, '3', byteOf(n)}) : std::string();
    }
    std::string codePage(CodePage cp) const override {
        switch (cp) {
            case CodePage::Pc437:
                return bytes({ESC, GS, 't', 1});
            case CodePage::Pc850:
                return bytes({ESC, GS, 't', 4});
            case CodePage::Pc852:
                return bytes({ESC, GS, 't', 5});
            case CodePage::Pc860:
                return bytes({ESC, GS, 't', 6});
            case CodePage::Pc1252:
                return bytes({ESC, GS, 't', 32});
            default:
                return {};
        }
    }
    std::string align(Align a) const override { return bytes({ESC, GS, 'a', static_cast<int>(a)}); }
    std::string bold(bool on) const override { return bytes({ESC, on ? 'E' : 'F'}); }
    std::string size(bool wide, bool tall) const override {
        return bytes({ESC, 'W', wide ? 1 : 0, ESC, 'h', tall ? 1 : 0});
    }
    std::string smallFont(bool on) const override { return bytes({ESC, RS, 'F', on ? 1 : 0}); }
    std::string inverse(bool on) const override { return bytes({ESC, on ? '4' : '5'}); }
    std::string normalFont() const override {
        return bytes({ESC, 'F', ESC, '-', 0, ESC, 'W', 0, ESC, 'h', 0, ESC, RS, 'F', 0, ESC, '5'});
    }
    std::string cut(bool partial) const override { return bytes({ESC, 'd', partial ? 3 : 2}); }
    std::string drawer(const DrawerSettings& d) const override { return bytes({d.number == 2 ? SUB : BEL}); }
    std::string logo(const LogoSettings& l) const override {
        const int m = (l.scaleX > 1 ? 1 : 0) | (l.scaleY > 1 ? 2 : 0);
        return bytes({ESC, FS, 'p', byteOf(l.keyCode1), m});
    }
    std::string code128(std::string_view data, const BarcodeSettings& b) const override {
        const int width = b.width > 0 ? std::clamp(b.width, 1, 3) : 2;
        const int height = b.height > 0 ? std::clamp(b.height, 1, 255) : 50;
        std::string out = bytes({ESC, 'b', '6', b.showText ? '2' : '1', '0' + width, height});
        out.append(data.substr(0, 255));
        out.push_back(static_cast<char>(RS));
        return out;
    }
    std::string qrcode(std::string_view data, const QrSettings& q) const override {
        data = data.substr(0, 7089);
        const size_t n = data.size();
        std::string out;
        out += bytes({ESC, GS, 'y', 'S', '0', q.type == 1 ? 1 : 2});
        out += bytes({ESC, GS, 'y', 'S', '1', std::clamp(q.errorLevel, 0, 3)});
        out += bytes({ESC, GS, 'y', 'S', '2', byteOf(q.moduleWidth)});
        out += bytes({ESC, GS, 'y', 'D', '1', 0, static_cast<int>(n & 0xFF), static_cast<int>(n >> 8)});
        out.append(data);
        out += bytes({ESC, GS, 'y', 'P'});
        return out;
    }
    std::string pageStart() const override { return {}; }
    std::string pageArea(const Region&) const override { return {}; }
    std::string pagePrint() const override { return {}; }
    std::string pageEnd() const override { return {}; }
};

const Commands& commandsOf(int model) {
    static const Commands escpos;
    static const TextCommands text;
    static const BematechCommands bematech;
    static const DarumaCommands daruma;
    static const StarCommands star;
    switch (dialectOf(model)) {
        case Dialect::Text:
            return text;
        case Dialect::Bematech:
            return bematech;
        case Dialect::Daruma:
            return daruma;
        case Dialect::Star:
            return star;
        default:
            return escpos;
    }
}

// ---------------------------------------------------------------------------------------------
// Tags

enum class Tag {
    Zera,
    AlignLeft,
    AlignCenter,
    AlignRight,
    BoldOn,
    BoldOff,
    UnderlineOn,
    UnderlineOff,
    WideOn,
    WideOff,
    TallOn,
    TallOff,
    CondensedOn,
    CondensedOff,
    InverseOn,
    InverseOff,
    FontA,
    FontB,
    FontNormal,
    LineFeed,
    SingleRule,
    DoubleRule,
    SkipLines,
    CutFull,
    CutPartial,
    Drawer,
    Logo,
    PageStart,
    PageConfigure,
    PagePrint,
    PageEnd,
    // Tags with content, up to their closing tag.
    Code128,
    QrCode,
    QrType,
    QrWidth,
    QrError,
    BarWidth,
    BarHeight,
    BarShow,
    PageDirection,
    PageLeft,
    PageTop,
    PageWidth,
    PageHeight,
    PageSpacing,
};

struct TagName {
    std::string_view text;  // lower case, with its brackets
    Tag tag;
    std::string_view closing;  // content tags: their closing tag
};

constexpr TagName kTags[] = {
    {"</zera>", Tag::Zera, {}},
    {"</ae>", Tag::AlignLeft, {}},
    {"<ae>", Tag::AlignLeft, {}},
    {"</ce>", Tag::AlignCenter, {}},
    {"<ce>", Tag::AlignCenter, {}},
    {"</ad>", Tag::AlignRight, {}},
    {"<ad>", Tag::AlignRight, {}},
    {"<n>", Tag::BoldOn, {}},
    {"</n>", Tag::BoldOff, {}},
    {"<s>", Tag::UnderlineOn, {}},
    {"</s>", Tag::UnderlineOff, {}},
    {"<e>", Tag::WideOn, {}},
    {"</e>", Tag::WideOff, {}},
    {"<a>", Tag::TallOn, {}},
    {"</a>", Tag::TallOff, {}},
    {"<c>", Tag::CondensedOn, {}},
    {"</c>", Tag::CondensedOff, {}},
    {"<in>", Tag::InverseOn, {}},
    {"</in>", Tag::InverseOff, {}},
    {"</fa>", Tag::FontA, {}},
    {"</fb>", Tag::FontB, {}},
    {"</fn>", Tag::FontNormal, {}},
    {"</lf>", Tag::LineFeed, {}},
    {"</linha_simples>", Tag::SingleRule, {}},
    {"</linha_dupla>", Tag::DoubleRule, {}},
    {"</pular_linhas>", Tag::SkipLines, {}},
    {"</corte_total>", Tag::CutFull, {}},
    {"</corte>", Tag::CutFull, {}},
    {"</corte_parcial>", Tag::CutPartial, {}},
    {"</abre_gaveta>", Tag::Drawer, {}},
    {"</logo>", Tag::Logo, {}},
    {"<mp>", Tag::PageStart, {}},
    {"</mp_configurar>", Tag::PageConfigure, {}},
    {"</mp_imprimir>", Tag::PagePrint, {}},
    {"</mp>", Tag::PageEnd, {}},
    {"<code128>", Tag::Code128, "</code128>"},
    {"<qrcode>", Tag::QrCode, "</qrcode>"},
    {"<qrcode_tipo>", Tag::QrType, "</qrcode_tipo>"},
    {"<qrcode_largura>", Tag::QrWidth, "</qrcode_largura>"},
    {"<qrcode_error>", Tag::QrError, "</qrcode_error>"},
    {"<barra_largura>", Tag::BarWidth, "</barra_largura>"},
    {"<barra_altura>", Tag::BarHeight, "</barra_altura>"},
    {"<barra_mostrar>", Tag::BarShow, "</barra_mostrar>"},
    {"<mp_direcao>", Tag::PageDirection, "</mp_direcao>"},
    {"<mp_esquerda>", Tag::PageLeft, "</mp_esquerda>"},
    {"<mp_topo>", Tag::PageTop, "</mp_topo>"},
    {"<mp_largura>", Tag::PageWidth, "</mp_largura>"},
    {"<mp_altura>", Tag::PageHeight, "</mp_altura>"},
    {"<mp_espaco>", Tag::PageSpacing, "</mp_espaco>"},
};

bool equalsIgnoringCase(std::string_view a, std::string_view lower) {
    if (a.size() != lower.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (text::lowerAscii(a[i]) != lower[i]) return false;
    return true;
}

size_t findIgnoringCase(std::string_view haystack, std::string_view lower, size_t from) {
    if (lower.size() > haystack.size()) return std::string_view::npos;
    for (size_t i = from; i + lower.size() <= haystack.size(); ++i)
        if (equalsIgnoringCase(haystack.substr(i, lower.size()), lower)) return i;
    return std::string_view::npos;
}

struct ParsedTag {
    Tag tag;
    std::string_view content;  // content tags only
    size_t end;                // position just after the tag (and its closing tag)
};

// The tag that begins at line[pos] ('<'), if any.
std::optional<ParsedTag> parseTag(std::string_view line, size_t pos) {
    const size_t gt = line.find('>', pos + 1);
    if (gt == std::string_view::npos) return std::nullopt;
    const std::string_view candidate = line.substr(pos, gt - pos + 1);
    for (const TagName& t : kTags) {
        if (!equalsIgnoringCase(candidate, t.text)) continue;
        if (t.closing.empty()) return ParsedTag{t.tag, {}, gt + 1};
        const size_t close = findIgnoringCase(line, t.closing, gt + 1);
        if (close == std::string_view::npos) return ParsedTag{t.tag, line.substr(gt + 1), line.size()};
        return ParsedTag{t.tag, line.substr(gt + 1, close - gt - 1), close + t.closing.size()};
    }
    return std::nullopt;
}

int readInteger(std::string_view s, int fallback) {
    return text::parseWhole<int>(s).value_or(fallback);
}

// Text as printed: control characters dropped (TAB as a blank), the escaped "<" restored.
std::string printableText(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c == '\t') {
            out.push_back(' ');
        } else if (c < 0x20 || c == 0x7F) {
            continue;
        } else if (s.substr(i, kEscapedLessThan.size()) == kEscapedLessThan) {
            out.push_back('<');
            i += kEscapedLessThan.size() - 1;
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    return out;
}

// Code 128 (code set B) holds ASCII only: every other character becomes "?".
std::string asciiOnly(std::string_view s) {
    std::string out;
    for (char c : s) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x80) {
            out.push_back(c);
        } else if ((u & 0xC0) != 0x80) {
            out.push_back('?');
        }
    }
    return out;
}

struct State {
    bool bold = false;
    bool underline = false;
    bool wide = false;
    bool tall = false;
    bool condensed = false;
    bool fontB = false;
    bool inverse = false;
    Align align = Align::Left;
    Region region;
    QrSettings qr;
    BarcodeSettings barcode;

    void resetAttributes() { bold = underline = wide = tall = condensed = fontB = inverse = false; }
};

// Columns of the current font. Plain text has one font: the normal one.
int currentColumns(const State& st, const Settings& s) {
    if (dialectOf(s.model) == Dialect::Text) return columnsNormal(s);
    int cols = (st.condensed || st.fontB) ? columnsCondensed(s) : columnsNormal(s);
    if (st.wide) cols /= 2;
    return std::max(cols, 1);
}

class Translator {
  public:
    Translator(const Settings& s) : s_(s), cmd_(commandsOf(s.model)) {
        st_.qr = s.qr;
        st_.barcode = s.barcode;
        st_.region.spacing = s.lineSpacing;
    }

    std::string run(std::string_view text) {
        std::string out;
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            const bool last = end == std::string_view::npos;
            if (last) end = text.size();
            std::string_view line = text.substr(start, end - start);
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            out += translateLine(line);
            start = end + 1;
        }
        return out;
    }

  private:
    std::string translateLine(std::string_view line) {
        line_.clear();
        lineChars_ = 0;
        sawTag_ = false;
        printed_ = false;
        alignOfText_.reset();
        size_t pos = 0;
        size_t textStart = 0;
        while (pos < line.size()) {
            if (line[pos] == '<') {
                if (auto t = parseTag(line, pos)) {
                    emitText(line.substr(textStart, pos - textStart));
                    sawTag_ = true;
                    apply(*t);
                    pos = t->end;
                    textStart = pos;
                    continue;
                }
            }
            ++pos;
        }
        emitText(line.substr(textStart));
        std::string result;
        if (cmd_.plainText() && lineChars_ > 0) {
            const Align a = alignOfText_.value_or(st_.align);
            const int width = currentColumns(st_, s_);
            const int gap = width - static_cast<int>(lineChars_);
            if (gap > 0 && a != Align::Left) result.append(a == Align::Center ? gap / 2 : gap, ' ');
        }
        result += line_;
        if (!sawTag_ || printed_) result.push_back(static_cast<char>(LF));
        return result;
    }

    void emitText(std::string_view raw) {
        if (raw.empty()) return;
        const std::string text = printableText(raw);
        if (text.empty()) return;
        if (!alignOfText_) alignOfText_ = st_.align;
        lineChars_ += platform::text::utf8Length(text);
        line_ += toCodePage(text, s_.codePage);
        printed_ = true;
    }

    void command(const std::string& bytes) { line_ += bytes; }

    // What each tag does (kHandlers): with tags ignored, only a bar or QR code's content prints,
    // as text.
    void apply(const ParsedTag& t) {
        if (s_.ignoreTags) {
            if (t.tag == Tag::Code128 || t.tag == Tag::QrCode) emitText(t.content);
            return;
        }
        const TagHandler& h = kHandlers[static_cast<size_t>(t.tag)];
        h.apply(*this, t.content);
    }

    // A plain-text printer prints a bar or QR code's content as text: true when it did.
    bool codeAsText(std::string_view content) {
        if (!cmd_.plainText()) return false;
        emitText(content);
        return true;
    }

    // A rule across the line in the current font.
    void rule(char c) { emitText(std::string(static_cast<size_t>(currentColumns(st_, s_)), c)); }

    void setAlign(Align a) {
        st_.align = a;
        command(cmd_.align(a));
    }

    // One tag's work: the translator and the tag's content (tags with content only).
    struct TagHandler {
        Tag tag;
        void (*apply)(Translator& t, std::string_view content);
    };
    static const TagHandler kHandlers[];
    friend constexpr bool handlersInTagOrder();

    const Settings& s_;
    const Commands& cmd_;
    State st_;
    std::string line_;
    size_t lineChars_ = 0;
    bool sawTag_ = false;
    bool printed_ = false;
    std::optional<Align> alignOfText_;
};

// The handlers in the order of Tag, one a tag (checked below).
constexpr Translator::TagHandler Translator::kHandlers[] = {
    {Tag::Zera,
     [](Translator& t, std::string_view) {
         t.command(initCommands(t.s_));
         t.st_.resetAttributes();
         t.st_.align = Align::Left;
     }},
    {Tag::AlignLeft, [](Translator& t, std::string_view) { t.setAlign(Align::Left); }},
    {Tag::AlignCenter, [](Translator& t, std::string_view) { t.setAlign(Align::Center); }},
    {Tag::AlignRight, [](Translator& t, std::string_view) { t.setAlign(Align::Right); }},
    {Tag::BoldOn, [](Translator& t, std::string_view) { t.command(t.cmd_.bold(t.st_.bold = true)); }},
    {Tag::BoldOff, [](Translator& t, std::string_view) { t.command(t.cmd_.bold(t.st_.bold = false)); }},
    {Tag::UnderlineOn, [](Translator& t, std::string_view) { t.command(t.cmd_.underline(t.st_.underline = true)); }},
    {Tag::UnderlineOff,
     [](Translator& t, std::string_view) { t.command(t.cmd_.underline(t.st_.underline = false)); }},
    {Tag::WideOn, [](Translator& t, std::string_view) { t.command(t.cmd_.size(t.st_.wide = true, t.st_.tall)); }},
    {Tag::WideOff, [](Translator& t, std::string_view) { t.command(t.cmd_.size(t.st_.wide = false, t.st_.tall)); }},
    {Tag::TallOn, [](Translator& t, std::string_view) { t.command(t.cmd_.size(t.st_.wide, t.st_.tall = true)); }},
    {Tag::TallOff, [](Translator& t, std::string_view) { t.command(t.cmd_.size(t.st_.wide, t.st_.tall = false)); }},
    {Tag::CondensedOn,
     [](Translator& t, std::string_view) { t.command(t.cmd_.smallFont(t.st_.condensed = true)); }},
    {Tag::CondensedOff,
     [](Translator& t, std::string_view) { t.command(t.cmd_.smallFont(t.st_.condensed = false)); }},
    {Tag::InverseOn, [](Translator& t, std::string_view) { t.command(t.cmd_.inverse(t.st_.inverse = true)); }},
    {Tag::InverseOff, [](Translator& t, std::string_view) { t.command(t.cmd_.inverse(t.st_.inverse = false)); }},
    {Tag::FontA, [](Translator& t, std::string_view) { t.command(t.cmd_.smallFont(t.st_.fontB = false)); }},
    {Tag::FontB, [](Translator& t, std::string_view) { t.command(t.cmd_.smallFont(t.st_.fontB = true)); }},
    {Tag::FontNormal,
     [](Translator& t, std::string_view) {
         t.st_.resetAttributes();
         t.command(t.cmd_.normalFont());
     }},
    {Tag::LineFeed, [](Translator& t, std::string_view) { t.command(std::string(1, static_cast<char>(LF))); }},
    {Tag::SingleRule, [](Translator& t, std::string_view) { t.rule('-'); }},
    {Tag::DoubleRule, [](Translator& t, std::string_view) { t.rule('='); }},
    {Tag::SkipLines,
     [](Translator& t, std::string_view) {
         t.command(std::string(static_cast<size_t>(std::max(t.s_.linesBetweenReceipts, 0)), static_cast<char>(LF)));
     }},
    {Tag::CutFull, [](Translator& t, std::string_view) {
         if (t.s_.cutPaper) t.command(t.cmd_.cut(false));
     }},
    {Tag::CutPartial, [](Translator& t, std::string_view) {
         if (t.s_.cutPaper) t.command(t.cmd_.cut(true));
     }},
    {Tag::Drawer, [](Translator& t, std::string_view) { t.command(t.cmd_.drawer(t.s_.drawer)); }},
    {Tag::Logo, [](Translator& t, std::string_view) { t.command(t.cmd_.logo(t.s_.logo)); }},
    {Tag::PageStart, [](Translator& t, std::string_view) { t.command(t.cmd_.pageStart()); }},
    {Tag::PageConfigure, [](Translator& t, std::string_view) { t.command(t.cmd_.pageArea(t.st_.region)); }},
    {Tag::PagePrint, [](Translator& t, std::string_view) { t.command(t.cmd_.pagePrint()); }},
    {Tag::PageEnd, [](Translator& t, std::string_view) { t.command(t.cmd_.pageEnd()); }},
    {Tag::Code128,
     [](Translator& t, std::string_view c) {
         if (!t.codeAsText(c)) t.command(t.cmd_.code128(asciiOnly(printableText(c)), t.st_.barcode));
     }},
    {Tag::QrCode,
     [](Translator& t, std::string_view c) {
         if (!t.codeAsText(c)) t.command(t.cmd_.qrcode(printableText(c), t.st_.qr));
     }},
    {Tag::QrType, [](Translator& t, std::string_view c) { t.st_.qr.type = readInteger(c, t.st_.qr.type); }},
    {Tag::QrWidth,
     [](Translator& t, std::string_view c) { t.st_.qr.moduleWidth = readInteger(c, t.st_.qr.moduleWidth); }},
    {Tag::QrError,
     [](Translator& t, std::string_view c) { t.st_.qr.errorLevel = readInteger(c, t.st_.qr.errorLevel); }},
    {Tag::BarWidth,
     [](Translator& t, std::string_view c) { t.st_.barcode.width = readInteger(c, t.st_.barcode.width); }},
    {Tag::BarHeight,
     [](Translator& t, std::string_view c) { t.st_.barcode.height = readInteger(c, t.st_.barcode.height); }},
    {Tag::BarShow,
     [](Translator& t, std::string_view c) {
         t.st_.barcode.showText = readInteger(c, t.st_.barcode.showText ? 1 : 0) != 0;
     }},
    {Tag::PageDirection, [](Translator& t, std::string_view c) { t.st_.region.direction = readInteger(c, 0); }},
    {Tag::PageLeft, [](Translator& t, std::string_view c) { t.st_.region.left = readInteger(c, 0); }},
    {Tag::PageTop, [](Translator& t, std::string_view c) { t.st_.region.top = readInteger(c, 0); }},
    {Tag::PageWidth, [](Translator& t, std::string_view c) { t.st_.region.width = readInteger(c, 0); }},
    {Tag::PageHeight, [](Translator& t, std::string_view c) { t.st_.region.height = readInteger(c, 0); }},
    {Tag::PageSpacing, [](Translator& t, std::string_view c) { t.st_.region.spacing = readInteger(c, 0); }},
};

// Each handler stands at its tag's place, and every tag the table of names reads has one.
constexpr bool handlersInTagOrder() {
    for (size_t i = 0; i < std::size(Translator::kHandlers); ++i)
        if (Translator::kHandlers[i].tag != static_cast<Tag>(i)) return false;
    for (const TagName& t : kTags)
        if (static_cast<size_t>(t.tag) >= std::size(Translator::kHandlers)) return false;
    return true;
}
static_assert(handlersInTagOrder(), "one handler a tag, in the order of Tag");

// Byte-mode capacity of QR versions 1 to 40 at the levels L, M, Q and H.
constexpr int kQrCapacity[40][4] = {
    {17, 14, 11, 7},          {32, 26, 20, 14},         {53, 42, 32, 24},         {78, 62, 46, 34},
    {106, 84, 60, 44},        {134, 106, 74, 58},       {154, 122, 86, 64},       {192, 152, 108, 84},
    {230, 180, 130, 98},      {271, 213, 151, 119},     {321, 251, 177, 137},     {367, 287, 203, 155},
    {425, 331, 241, 177},     {458, 362, 258, 194},     {520, 412, 292, 220},     {586, 450, 322, 250},
    {644, 504, 364, 280},     {718, 560, 394, 310},     {792, 624, 442, 338},     {858, 666, 482, 382},
    {929, 711, 509, 403},     {1003, 779, 565, 439},    {1091, 857, 611, 461},    {1171, 911, 661, 511},
    {1273, 997, 715, 535},    {1367, 1059, 751, 593},   {1465, 1125, 805, 625},   {1528, 1190, 868, 658},
    {1628, 1264, 908, 698},   {1732, 1370, 982, 742},   {1840, 1452, 1030, 790},  {1952, 1538, 1112, 842},
    {2068, 1628, 1168, 898},  {2188, 1722, 1228, 958},  {2303, 1809, 1283, 983},  {2431, 1911, 1351, 1051},
    {2563, 1989, 1423, 1093}, {2699, 2099, 1499, 1139}, {2809, 2213, 1579, 1219}, {2953, 2331, 1663, 1273},
};

const char* iconvName(CodePage cp) {
    switch (cp) {
        case CodePage::Pc437:
            return "IBM437";
        case CodePage::Pc850:
            return "IBM850";
        case CodePage::Pc852:
            return "IBM852";
        case CodePage::Pc860:
            return "IBM860";
        case CodePage::Pc1252:
            return "CP1252";
        default:
            return nullptr;
    }
}

// Length of the UTF-8 sequence that starts with this byte; 0 for a byte that cannot start one.
size_t utf8SequenceLength(unsigned char c) {
    if (c < 0x80) return 1;
    if (c >= 0xC2 && c <= 0xDF) return 2;
    if (c >= 0xE0 && c <= 0xEF) return 3;
    if (c >= 0xF0 && c <= 0xF4) return 4;
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Fitting lines to the paper

// What sets the width of the characters that follow, as the translator counts it.
struct Font {
    bool wide = false;
    bool condensed = false;
    bool fontB = false;
    bool page = false;  // inside a page-mode region: the region's width rules, not the paper's

    bool small() const { return condensed || fontB; }
};

void track(Tag tag, Font& f) {
    switch (tag) {
        case Tag::Zera:
        case Tag::FontNormal:
            f.wide = f.condensed = f.fontB = false;
            break;
        case Tag::WideOn:
        case Tag::WideOff:
            f.wide = tag == Tag::WideOn;
            break;
        case Tag::CondensedOn:
        case Tag::CondensedOff:
            f.condensed = tag == Tag::CondensedOn;
            break;
        case Tag::FontA:
        case Tag::FontB:
            f.fontB = tag == Tag::FontB;
            break;
        case Tag::PageStart:
            f.page = true;
            break;
        case Tag::PageEnd:
            f.page = false;
            break;
        default:
            break;
    }
}

// Characters per line of a font: the translator's rule.
int columnsOf(bool wide, bool small, const Settings& s) {
    State st;
    st.wide = wide;
    st.condensed = small;
    return currentColumns(st, s);
}

// A line cut into its tags and its characters (one UTF-8 sequence, or one stray byte, each).
struct Piece {
    std::string_view text;
    std::optional<Tag> tag;
    Font font;               // characters: the font they print in, as written
    bool printed = false;    // characters: the translator prints them (control characters it drops)
    bool blank = false;      // characters: a blank or a TAB
    bool opensPage = false;  // tags: bar codes, QR codes and page-mode commands
};

std::vector<Piece> cutLine(std::string_view line, Font& font) {
    std::vector<Piece> out;
    size_t pos = 0;
    while (pos < line.size()) {
        if (line[pos] == '<') {
            if (auto t = parseTag(line, pos)) {
                Piece p;
                p.text = line.substr(pos, t->end - pos);
                p.tag = t->tag;
                p.opensPage = t->tag >= Tag::Code128 || t->tag == Tag::PageStart ||
                              t->tag == Tag::PageConfigure || t->tag == Tag::PagePrint ||
                              t->tag == Tag::PageEnd;
                track(t->tag, font);
                out.push_back(p);
                pos = t->end;
                continue;
            }
        }
        const unsigned char c = static_cast<unsigned char>(line[pos]);
        size_t len = utf8SequenceLength(c);
        if (len == 0 || pos + len > line.size()) len = 1;
        Piece p;
        p.text = line.substr(pos, len);
        p.font = font;
        p.printed = !((c < 0x20 && c != '\t') || c == 0x7F);
        p.blank = c == ' ' || c == '\t';
        out.push_back(p);
        pos += len;
    }
    return out;
}

struct FitOptions {
    bool trim = false;    // blanks at both ends of the line's text dropped
    bool normal = false;  // expanded characters printed in the normal width
    bool small = false;   // every character condensed
};

class LineFitter {
  public:
    LineFitter(std::vector<Piece> pieces, Font start, Font end, const Settings& s)
        : pieces_(std::move(pieces)), start_(start), end_(end), s_(s) {
        for (size_t i = 0; i < pieces_.size(); ++i) {
            if (pieces_[i].tag || !pieces_[i].printed || pieces_[i].blank) continue;
            if (first_ == npos) first_ = i;
            last_ = i;
        }
    }

    bool fits(const FitOptions& o) const {
        double width = 0;
        for (size_t i = 0; i < pieces_.size(); ++i) {
            if (!counts(i, o)) continue;
            const Font& f = pieces_[i].font;
            width += 1.0 / columnsOf(f.wide && !o.normal, f.small() || o.small, s_);
        }
        return width <= 1.0 + 1e-9;
    }

    // The line with the options applied; lineEnd goes between the lines of a broken one.
    std::string render(const FitOptions& o, std::string_view lineEnd, bool wrap) const {
        std::vector<bool> keep(pieces_.size(), false);
        std::vector<bool> breakBefore(pieces_.size(), false);
        for (size_t i = 0; i < pieces_.size(); ++i)
            keep[i] = !pieces_[i].tag && counts(i, o);
        if (wrap) breakAtBlanks(keep, breakBefore);

        std::string out;
        Font actual = start_;
        for (size_t i = 0; i < pieces_.size(); ++i) {
            const Piece& p = pieces_[i];
            if (p.tag) {
                if (o.normal && *p.tag == Tag::WideOn) continue;
                out.append(p.text);
                track(*p.tag, actual);
                continue;
            }
            if (!keep[i]) continue;
            if (breakBefore[i]) out.append(lineEnd);
            if (o.normal && actual.wide) {
                out += "</e>";
                actual.wide = false;
            }
            if (o.small && !actual.small()) {
                out += "<c>";
                actual.condensed = true;
            }
            out.append(p.text);
        }
        // The lines after this one go on in the font the line left as written.
        if (end_.wide != actual.wide) out += end_.wide ? "<e>" : "</e>";
        if (end_.condensed != actual.condensed) {
            out += end_.condensed ? "<c>" : "</c>";
            if (!end_.condensed && end_.fontB) out += "</fb>";  // ending condensed ends font B too
        }
        return out;
    }

  private:
    static constexpr size_t npos = static_cast<size_t>(-1);

    // A printed character that takes room on paper under the options.
    bool counts(size_t i, const FitOptions& o) const {
        const Piece& p = pieces_[i];
        if (p.tag || !p.printed) return false;
        if (!o.trim) return true;
        return first_ != npos && i >= first_ && i <= last_;
    }

    // Condensed lines, broken at blanks by the receipts' rule; blanks at the ends of each line go.
    void breakAtBlanks(std::vector<bool>& keep, std::vector<bool>& breakBefore) const {
        std::vector<size_t> chars;
        for (size_t i = 0; i < pieces_.size(); ++i)
            if (keep[i]) chars.push_back(i);
        std::vector<std::vector<size_t>> lines(1);
        text::wrapLines(
            chars.size(), static_cast<size_t>(columnsOf(false, true, s_)),
            [&](size_t k) { return pieces_[chars[k]].blank; }, [](size_t) { return false; },
            [&](size_t k) { lines.back().push_back(chars[k]); }, [&] { lines.emplace_back(); });
        std::fill(keep.begin(), keep.end(), false);
        bool first = true;
        for (auto& l : lines) {
            while (!l.empty() && pieces_[l.back()].blank)
                l.pop_back();
            while (!l.empty() && pieces_[l.front()].blank)
                l.erase(l.begin());
            if (l.empty()) continue;
            if (!first) breakBefore[l.front()] = true;
            first = false;
            for (size_t i : l)
                keep[i] = true;
        }
    }

    std::vector<Piece> pieces_;
    Font start_;
    Font end_;
    const Settings& s_;
    size_t first_ = npos;  // the first and last printed character that is not a blank
    size_t last_ = npos;
};

// One line fitted; font goes from the line's start to its end as written.
std::string fitLine(std::string_view line, std::string_view lineEnd, Font& font, const Settings& s) {
    const Font start = font;
    std::vector<Piece> pieces = cutLine(line, font);
    // Page-mode regions and lines that carry codes are laid out by whoever wrote them.
    if (start.page || font.page ||
        std::any_of(pieces.begin(), pieces.end(), [](const Piece& p) { return p.opensPage; }))
        return std::string(line);
    const LineFitter fitter(std::move(pieces), start, font, s);
    if (fitter.fits({})) return std::string(line);
    for (const FitOptions o :
         {FitOptions{true, false, false}, FitOptions{true, true, false}, FitOptions{true, true, true}})
        if (fitter.fits(o)) return fitter.render(o, lineEnd, false);
    return fitter.render({true, true, true}, lineEnd, true);
}

}  // namespace

std::span<const std::string_view> modelNames() {
    return kModelNames;
}

Dialect dialectOf(int model) {
    switch (static_cast<Model>(model)) {
        case Model::Texto:
            return Dialect::Text;
        case Model::EscBematech:
            return Dialect::Bematech;
        case Model::EscDaruma:
            return Dialect::Daruma;
        case Model::EscPosStar:
            return Dialect::Star;
        default:
            return Dialect::EscPos;
    }
}

bool answersRealTimeStatus(int model) {
    return model >= 0 && model < static_cast<int>(Model::Externo) && dialectOf(model) == Dialect::EscPos;
}

std::span<const std::string_view> codePageNames() {
    return kCodePageNames;
}

CodePage codePageOf(int index) {
    return (index >= 0 && index < static_cast<int>(kCodePageNames.size())) ? static_cast<CodePage>(index)
                                                                           : CodePage::None;
}

int columnsNormal(const Settings& s) {
    return std::clamp(s.columns, 1, kMaxColumns);
}

int columnsCondensed(const Settings& s) {
    return std::max(columnsNormal(s) * 4 / 3, 1);
}

int columnsExpanded(const Settings& s) {
    return std::max(columnsNormal(s) / 2, 1);
}

std::string initCommands(const Settings& s) {
    const Commands& c = commandsOf(s.model);
    return c.init() + c.lineSpacing(s.lineSpacing) + c.codePage(s.codePage);
}

std::string translate(std::string_view taggedText, const Settings& settings) {
    return Translator(settings).run(taggedText);
}

std::string fitToPaper(std::string_view taggedText, const Settings& settings) {
    // With tags ignored every character prints in the normal font, as on a plain-text printer.
    Settings measure = settings;
    if (settings.ignoreTags) measure.model = static_cast<int>(Model::Texto);
    std::string out;
    out.reserve(taggedText.size() + taggedText.size() / 8);
    Font font;
    size_t start = 0;
    while (start < taggedText.size()) {
        size_t end = taggedText.find('\n', start);
        const bool last = end == std::string_view::npos;
        if (last) end = taggedText.size();
        std::string_view line = taggedText.substr(start, end - start);
        const bool cr = !line.empty() && line.back() == '\r';
        if (cr) line.remove_suffix(1);
        const std::string_view lineEnd = cr ? "\r\n" : "\n";
        out += fitLine(line, lineEnd, font, measure);
        if (!last) out.append(lineEnd);
        start = end + 1;
    }
    return out;
}

std::vector<std::string_view> tagNames() {
    std::vector<std::string_view> names;
    for (const TagName& t : kTags)
        names.push_back(t.text);
    return names;
}

std::string stripTags(std::string_view taggedText) {
    Settings s;
    s.model = static_cast<int>(Model::Texto);
    s.ignoreTags = true;
    s.codePage = CodePage::Utf8;
    return Translator(s).run(taggedText);
}

std::string escapeText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c == '<') {
            out.append(kEscapedLessThan);
        } else if (c < 0x20 || c == 0x7F) {
            out.push_back(' ');
        } else {
            out.push_back(ch);
        }
    }
    return out;
}

std::string toCodePage(std::string_view utf8, CodePage codePage) {
    const char* name = iconvName(codePage);
    if (!name) return std::string(utf8);
    iconv_t cd = iconv_open(name, "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(utf8);
    std::unique_ptr<void, int (*)(iconv_t)> guard(cd, iconv_close);
    std::string out;
    out.reserve(utf8.size());
    size_t i = 0;
    while (i < utf8.size()) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            ++i;
            continue;
        }
        size_t len = utf8SequenceLength(c);
        bool valid = len > 0 && i + len <= utf8.size();
        for (size_t k = 1; valid && k < len; ++k)
            valid = (static_cast<unsigned char>(utf8[i + k]) & 0xC0) == 0x80;
        if (!valid) {
            out.push_back('?');
            ++i;
            continue;
        }
        char in[4];
        std::copy_n(utf8.data() + i, len, in);
        char converted[8];
        char* inPtr = in;
        size_t inLeft = len;
        char* outPtr = converted;
        size_t outLeft = sizeof converted;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1) || inLeft != 0) {
            out.push_back('?');
        } else {
            out.append(converted, static_cast<size_t>(outPtr - converted));
        }
        i += len;
    }
    return out;
}

bool supportsPageMode(int model) {
    return commandsOf(model).pageMode();
}

std::string pageRegion(int left, int top, int width, int height, int lineSpacing, int direction) {
    return "<mp_direcao>" + std::to_string(direction) + "</mp_direcao><mp_esquerda>" + std::to_string(left) +
           "</mp_esquerda><mp_topo>" + std::to_string(top) + "</mp_topo><mp_largura>" +
           std::to_string(width) + "</mp_largura><mp_altura>" + std::to_string(height) +
           "</mp_altura><mp_espaco>" + std::to_string(lineSpacing) + "</mp_espaco></mp_configurar>";
}

int estimateLinesHeight(int lines, const Settings& s) {
    const int lineHeight = s.lineSpacing > 0 ? std::max(s.lineSpacing, 24) : 30;
    return std::max(lines, 0) * lineHeight;
}

int estimateQrHeight(std::string_view data, const Settings& s) {
    const int level = std::clamp(s.qr.errorLevel, 0, 3);
    int version = 40;
    for (int v = 0; v < 40; ++v) {
        if (static_cast<int>(data.size()) <= kQrCapacity[v][level]) {
            version = v + 1;
            break;
        }
    }
    const int modules = 17 + 4 * version;
    return modules * std::max(s.qr.moduleWidth, 1);
}

}  // namespace pdv::platform::escpos
