/*
 * Receipt text helpers that count UTF-8 characters instead of bytes. tamanhoCaractere decides how
 * many bytes one character takes, and the padding, cutting and wrapping functions all step through
 * text with it, so a malformed byte is one column everywhere. PadSpace and QuebraComValores first
 * turn separators or joining blanks into single marker bytes, count and wrap the marked text, and
 * then turn the markers back into fill or blanks. EspalharComValor uses both to put a value at the
 * right edge of wrapped text. The remaining functions format numbers and dates, keep digits and
 * read Windows-1252 input.
 */
#include "printing/texto_impressao.h"

#include "platform/escpos/escpos.h"

#include <algorithm>

#include "platform/format/format.h"
#include "platform/text/ascii.h"
#include "platform/text/utf8.h"
#include "platform/text/wrap.h"

namespace pdv::printing {

namespace fmt = platform::format;

using platform::text::appendUtf8;

namespace {

// Bytes of the UTF-8 character that starts at s[i]: its sequence length when the sequence is
// well formed, 1 otherwise (a stray byte counts as one character).
std::size_t tamanhoCaractere(std::string_view s, std::size_t i) {
    const auto b = static_cast<unsigned char>(s[i]);
    std::size_t n = 1;
    // Only lead bytes that can start a well-formed sequence pick a length: 0xC0, 0xC1 and
    // 0xF5..0xFF fall through as one byte, like ASCII and stray continuation bytes.
    if (b >= 0xC2 && b <= 0xDF)
        n = 2;
    else if (b >= 0xE0 && b <= 0xEF)
        n = 3;
    else if (b >= 0xF0 && b <= 0xF4)
        n = 4;
    // A sequence cut short by the end of the text counts as one byte, so the caller's index never
    // passes s.size().
    if (n == 1 || i + n > s.size()) return 1;
    // Each following byte must be a continuation byte (10xxxxxx). Otherwise only the lead byte is
    // consumed and the next call starts at the byte after it. For example, C3 A9 ("é") gives 2,
    // while C3 41 gives 1 and then "A".
    for (std::size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 1;
    return n;
}

// The characters of a text as byte slices.
std::vector<std::string_view> caracteres(std::string_view s) {
    std::vector<std::string_view> out;
    // Each slice takes at least one byte, so the byte count is an upper bound on the number of
    // slices.
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t n = tamanhoCaractere(s, i);
        out.push_back(s.substr(i, n));
        i += n;
    }
    return out;
}

// The first n characters.
std::string_view primeiros(std::string_view s, int n) {
    if (n <= 0) return {};
    std::size_t i = 0;
    // The loop stops after n characters or at the end of the text, so a shorter text is returned
    // whole.
    for (int c = 0; c < n && i < s.size(); ++c)
        i += tamanhoCaractere(s, i);
    return s.substr(0, i);
}

// The first n bytes, moved back to the start of a character that would be split.
std::string_view primeirosBytes(std::string_view s, int n) {
    if (n <= 0) return {};
    if (static_cast<std::size_t>(n) >= s.size()) return s;
    std::size_t fim = 0;
    while (fim < s.size()) {
        const std::size_t t = tamanhoCaractere(s, fim);
        // This keeps only characters that end within n bytes. For 61 C3 A9 ("aé") with n = 2, "a"
        // fits (fim = 1), but "é" would end at byte 3, so the result is "a".
        if (fim + t > static_cast<std::size_t>(n)) break;
        fim += t;
    }
    return s.substr(0, fim);
}

// Windows-1252 0x80..0x9F; 0 where the code page leaves the byte undefined.
constexpr char16_t kCp1252Alto[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

constexpr char kSeparadorInterno = '\xFF';  // never part of UTF-8 text

}  // namespace

int TamanhoBytes(std::string_view texto) {
    return static_cast<int>(texto.size());
}

int TamanhoCaracteres(std::string_view texto) {
    int n = 0;
    for (std::size_t i = 0; i < texto.size(); i += tamanhoCaractere(texto, i))
        ++n;
    return n;
}

std::string PadLeft(std::string_view texto, int n, char preencher) {
    const int tam = TamanhoCaracteres(texto);
    // A text as long as n or longer is cut to its first n characters. A width of 0 or below also
    // lands here and gives "". For example, PadLeft("12", 5, '0') gives "00012".
    if (tam >= n) return std::string(primeiros(texto, n));
    return std::string(static_cast<std::size_t>(n - tam), preencher) + std::string(texto);
}

std::string PadRight(std::string_view texto, int n, char preencher) {
    const int tam = TamanhoCaracteres(texto);
    if (tam >= n) return std::string(primeiros(texto, n));
    return std::string(texto) + std::string(static_cast<std::size_t>(n - tam), preencher);
}

std::string PadCenter(std::string_view texto, int n, char preencher) {
    const int tam = TamanhoCaracteres(texto);
    if (tam >= n) return std::string(primeiros(texto, n));
    // The front fill rounds down, so the odd extra column goes behind. A 3-character text at n = 8
    // gets 2 fill characters in front and 3 behind.
    const int frente = (n - tam) / 2;
    return PadRight(std::string(static_cast<std::size_t>(frente), preencher) + std::string(texto), n,
                    preencher);
}

std::string PadSpace(std::string_view texto, int n, std::string_view separador, char preencher, bool aparar) {
    // The cut is by bytes, so a text with multibyte characters may end up with fewer than n
    // characters before the padding below.
    std::string t(primeirosBytes(texto, n));
    if (separador.empty()) return PadRight(t, n, preencher);

    // Every separator becomes one marker byte, so the steps below count and replace it as one.
    const auto marcar = [&separador](const std::string& s, int& k) {
        std::string m;
        m.reserve(s.size());
        k = 0;
        for (std::size_t i = 0; i < s.size();) {
            // Near the end, compare clamps the length it reads, so a partial separator in the last
            // bytes does not match.
            if (s.compare(i, separador.size(), separador) == 0) {
                m += kSeparadorInterno;
                i += separador.size();
                ++k;
            } else {
                m += s[i++];
            }
        }
        return m;
    };
    // A separator equal to the fill character is marked before trimming, so blanks used as
    // separators at the ends survive; any other separator is looked for in the trimmed text.
    const bool separaPeloPreenchimento = separador.size() == 1 && separador[0] == preencher;
    int k = 0;
    std::string marcado = marcar(t, k);
    // No separator was found, so the text is just padded on the right.
    if (k == 0) return PadRight(t, n, preencher);
    if (aparar) {
        if (separaPeloPreenchimento) {
            marcado = std::string(platform::text::trimBlanks(marcado));
            // The markers are counted again on the trimmed text so k matches what the loop below
            // will meet.
            k = static_cast<int>(std::count(marcado.begin(), marcado.end(), kSeparadorInterno));
        } else {
            // The unmarked text is trimmed and then marked again, so k counts only the separators
            // that survive the trim.
            marcado = marcar(std::string(platform::text::trimBlanks(t)), k);
        }
        if (k == 0) return PadRight(marcado, n, preencher);
    }

    // Each marker is counted as one character, so subtracting k leaves L, the characters of the
    // parts. resto never goes below 0, so parts that already fill n get no fill at all. For
    // example, "Total|9,90" at n = 16 gives L = 9, k = 1 and 7 blanks between the parts.
    const int resto = std::max(0, n - (TamanhoCaracteres(marcado) - k));
    const int cada = resto / k;
    const int extras = resto - cada * k;
    std::string out;
    int visto = 0;
    for (char c : marcado) {
        if (c != kSeparadorInterno) {
            out += c;
            continue;
        }
        ++visto;
        // Only the last `extras` separators get one more fill character. With k = 2 and resto = 5,
        // cada = 2 and extras = 1, so the first separator becomes 2 fill characters and the second
        // becomes 3.
        const int largura = cada + (visto > k - extras ? 1 : 0);
        out.append(static_cast<std::size_t>(largura), preencher);
    }
    return out;
}

std::string QuebraLinhas(std::string_view texto, int colunas, char quebra) {
    if (colunas < 1) return std::string(texto);

    // Work on characters, with CR LF taken as one LF.
    std::vector<std::string_view> t;
    {
        auto todos = caracteres(texto);
        t.reserve(todos.size());
        for (std::size_t i = 0; i < todos.size(); ++i) {
            // The CR of a CR LF pair is dropped; a lone CR stays in the text as an ordinary
            // character.
            if (todos[i] == "\r" && i + 1 < todos.size() && todos[i + 1] == "\n") continue;
            t.push_back(todos[i]);
        }
    }
    // A one-byte view of the parameter, compared against whole character slices, so it can only
    // match a single-byte character. It is used only during the synchronous wrapLines call below.
    const std::string_view brk(&quebra, 1);
    std::string out;
    // wrapLines decides where pieces end. The callbacks tell it which characters are break
    // characters and which are line feeds, and where to write each character. Every line end it
    // asks for is written as CR LF.
    platform::text::wrapLines(
        t.size(), static_cast<std::size_t>(colunas), [&](std::size_t i) { return t[i] == brk; },
        [&](std::size_t i) { return t[i] == "\n"; }, [&](std::size_t i) { out += t[i]; },
        [&] { out += "\r\n"; });
    return out;
}

std::string QuebraComValores(std::string_view texto, int n) {
    // Escaped and literal texts hold no control character: this one stands for a joining blank.
    constexpr char kJunta = '\x01';
    std::string t(texto);
    // The blank after each "R$" becomes the marker, and the search resumes past it. "R$ 10,00"
    // becomes "R$\x0110,00", which QuebraLinhas sees as one word.
    for (std::size_t p = t.find("R$ "); p != std::string::npos; p = t.find("R$ ", p + 3))
        t[p + 2] = kJunta;
    // The blank in front of each "%" is marked the same way, so "10 %" is never split across
    // lines.
    for (std::size_t p = t.find(" %"); p != std::string::npos; p = t.find(" %", p + 2))
        t[p] = kJunta;
    std::string linhas = QuebraLinhas(t, n);
    // After wrapping, the markers turn back into blanks in place, so column counts do not change.
    std::replace(linhas.begin(), linhas.end(), kJunta, ' ');
    return linhas;
}

std::string EspalharComValor(std::string_view texto, int n) {
    const std::string t(platform::text::trimBlanks(texto));
    const std::size_t p = t.rfind('|');
    // With no separator, or a trimmed text that fits in n bytes, the text is simply spread by
    // PadSpace.
    if (p == std::string::npos || TamanhoBytes(t) <= n) return PadSpace(t, n, "|");
    // The value is everything after the last "|", trimmed. Any earlier "|" characters belong to
    // the text before it.
    std::string valor(platform::text::trimBlanks(std::string_view(t).substr(p + 1)));
    const std::string kCrLf = "\r\n";
    std::string antes = t.substr(0, p);
    std::replace(antes.begin(), antes.end(), '|', ' ');
    std::string linhas = QuebraComValores(platform::text::trimBlanks(antes), n);
    const std::size_t fim = linhas.rfind(kCrLf);
    // Without any CR LF the whole wrapped text is the last line, so inicio is 0.
    const std::size_t inicio = fim == std::string::npos ? 0 : fim + kCrLf.size();
    std::string ultima(platform::text::trimBlanks(std::string_view(linhas).substr(inicio)));
    // linhas keeps the earlier lines together with their CR LF, ready to be joined with what
    // follows.
    linhas.resize(inicio);
    // The value joins the last line when the line, one blank and the value fit in n bytes. For
    // example, at n = 20, "Frete" (5), a blank and "R$ 12,50" (8) make 14, which fits.
    if (!ultima.empty() && TamanhoBytes(ultima) + 1 + TamanhoBytes(valor) <= n)
        return linhas + PadSpace(ultima + "|" + valor, n, "|");
    // The currency is never parted from its figure.
    constexpr std::string_view kMoeda = "R$";
    if (ultima == kMoeda || ultima.ends_with(" " + std::string(kMoeda))) {
        ultima = std::string(
            platform::text::trimBlanks(std::string_view(ultima).substr(0, ultima.size() - kMoeda.size())));
        valor = std::string(kMoeda) + " " + valor;
    }
    if (!ultima.empty()) linhas += ultima + kCrLf;
    // The value is right-aligned at n. A value longer than n keeps its full length instead of
    // being cut.
    return linhas + PadLeft(valor, std::max(n, TamanhoCaracteres(valor)));
}

std::string FormatFloatBr(double valor, std::string_view mascara) {
    // An empty mask falls back to two decimals with thousands grouping.
    return fmt::formatFloat(mascara.empty() ? std::string_view("#,##0.00") : mascara, valor);
}

std::string FormatarInteiro(int64_t valor, std::string_view mascara) {
    // Only the "0"s count. Any other mask character is ignored and never printed.
    const std::size_t digitos = static_cast<std::size_t>(std::count(mascara.begin(), mascara.end(), '0'));
    const bool negativo = valor < 0;
    // Magnitude without overflow for INT64_MIN.
    const uint64_t mag = negativo ? uint64_t(0) - static_cast<uint64_t>(valor) : static_cast<uint64_t>(valor);
    std::string d = std::to_string(mag);
    // The zero padding goes between the sign and the digits. For example, FormatarInteiro(-42,
    // "000") gives "-042".
    if (d.size() < digitos) d.insert(0, digitos - d.size(), '0');
    return negativo ? "-" + d : d;
}

std::string FormatDateTimeBr(const QDateTime& data, std::string_view formato) {
    // An empty format falls back to day, month, year and time.
    return fmt::formatDateTime(formato.empty() ? std::string_view("DD/MM/YYYY hh:nn:ss") : formato, data);
}

std::string OnlyNumber(std::string_view texto) {
    std::string out;
    for (char c : texto)
        if (c >= '0' && c <= '9') out += c;
    return out;
}

std::string ACBrStr(std::string_view texto) {
    std::string out;
    // Bytes of 0x80 and above expand to two or three UTF-8 bytes, hence the extra quarter
    // reserved.
    out.reserve(texto.size() + texto.size() / 4);
    for (char ch : texto) {
        const auto b = static_cast<unsigned char>(ch);
        char32_t c = b;
        // Only defined slots of 0x80..0x9F go through the table. Every other byte is taken as the
        // same code point: 0xE9 becomes U+00E9, written as two bytes.
        if (b >= 0x80 && b <= 0x9F && kCp1252Alto[b - 0x80] != 0) c = kCp1252Alto[b - 0x80];
        appendUtf8(out, c);
    }
    return out;
}

std::string EscaparTexto(std::string_view texto) {
    // This is a direct pass-through to the printer layer's escaping.
    return platform::escpos::escapeText(texto);
}

std::string Linhas::texto() const {
    std::string out;
    for (const auto& l : linhas_) {
        out += l;
        out += "\r\n";
    }
    return out;
}

}  // namespace pdv::printing
