// Text helpers every receipt builder relies on: padding and wrapping in UTF-8 characters, pt-BR
// number masks and dates, digits only, the Windows-1252 reader, and the escaping of data that goes
// into tagged receipt text.
//
// Receipt text is a list of lines in the receipt printer's tag language ("</ce>", "<n>", ...);
// builders join the lines with CR LF (see Linhas).
#pragma once

#include <QDateTime>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pdv::printing {

// ---------------------------------------------------------------------------------------------
// Padding. Lengths count UTF-8 characters (a byte that is not valid UTF-8 counts as one); fill is
// one ASCII character. A width of 0 or below gives "".

// Fill in front up to n characters; a text of n characters or more keeps its first n.
std::string PadLeft(std::string_view texto, int n, char preencher = ' ');
// Fill behind up to n characters; a longer text keeps its first n.
std::string PadRight(std::string_view texto, int n, char preencher = ' ');
// (n - length) / 2 fill characters in front (rounded down), then filled behind up to n; a longer
// text keeps its first n.
std::string PadCenter(std::string_view texto, int n, char preencher = ' ');
// Spreads the parts of a text, split by the separator, over n characters: the text is cut to n
// bytes (never inside a character); when the separator is the fill character each fill character
// becomes a separator; without separators the result is PadRight(texto, n, preencher); with
// aparar, blanks and control characters at both ends go; then each separator becomes
// (n - L) / k fill characters (L the characters left, k the separators) and the last
// (n - L) mod k separators one more.
std::string PadSpace(std::string_view texto, int n, std::string_view separador, char preencher = ' ',
                     bool aparar = true);

// Wraps a text at `colunas` characters, preferring to break at the break character, and returns
// it with CR LF line ends. CR LF in the text counts as one line break; a text is returned unchanged
// when colunas is below 1. Each piece ends at the break character that ends its last word (a break
// character right after a full piece stays on it), or is cut hard when the piece has none; break
// characters and line breaks at the start of the next piece are skipped, each skipped line break
// kept as an empty line.
std::string QuebraLinhas(std::string_view texto, int colunas, char quebra = ' ');

// Text broken into lines of n characters at its blanks by the receipts' rule (QuebraLinhas), an
// amount never broken: the blank between "R$" and its figure and the blank before a "%" do not
// end a line.
std::string QuebraComValores(std::string_view texto, int n);

// PadSpace over n characters with "|" as the separator. When the text does not fit (PadSpace would
// cut it to n bytes), nothing of it is cut: the text before the last separator is broken into lines
// of n characters before its amounts, by the receipts' rule (QuebraComValores, its separators read
// as blanks), and the part after the last separator (the value) goes at the right edge of the last
// of those lines when it fits there with a blank before it, else on a line of its own, where an
// "R$" that ended the text goes with it.
std::string EspalharComValor(std::string_view texto, int n);

// ---------------------------------------------------------------------------------------------
// Numbers and dates

// The value through a number mask: "0" a digit always shown, "#" a digit shown when significant,
// "." the decimal separator (printed ","), a "," anywhere groups thousands with "."; other
// characters print as they are; rounded to the mask's places, the integer part never cut. An
// empty mask means two decimals with thousands grouping.
std::string FormatFloatBr(double valor, std::string_view mascara = {});
// An integer through a mask of "0"s ("000", "000000000"): at least as many digits as the mask,
// more when the value needs them. Exact for every 64-bit value (no detour through a double).
std::string FormatarInteiro(int64_t valor, std::string_view mascara);
// The date with "/" and ":" as separators; an empty format means "DD/MM/YYYY hh:nn:ss".
std::string FormatDateTimeBr(const QDateTime& data, std::string_view formato = {});

// The characters "0" to "9" of the text, in order.
std::string OnlyNumber(std::string_view texto);
// The text read as Windows-1252 and returned as UTF-8 (bytes 0x81, 0x8D, 0x8F, 0x90 and 0x9D,
// undefined there, become U+0081 ... as in ISO-8859-1).
std::string ACBrStr(std::string_view texto);

// ---------------------------------------------------------------------------------------------
// Data inside tagged text

// Data from outside (names, notes, codes, anything read from a document or a setting) made unable
// to act as a tag or a printer command: "<" becomes U+2039 ("‹", which the receipt printer's
// translator prints as "<"), so no tag can begin inside it, and control characters (CR and LF
// included) become a blank. One character for one, so column widths are kept. Builders pass every
// data value through this before padding it. It is the printer layer's escapeText().
std::string EscaparTexto(std::string_view texto);

// ---------------------------------------------------------------------------------------------
// Lines of a receipt

class Linhas {
  public:
    void add(std::string linha) { linhas_.push_back(std::move(linha)); }
    void add(std::initializer_list<std::string_view> linhas) {
        for (auto l : linhas)
            linhas_.emplace_back(l);
    }
    // Every line followed by CR LF, the last one included; "" without lines.
    std::string texto() const;
    const std::vector<std::string>& linhas() const { return linhas_; }

  private:
    std::vector<std::string> linhas_;
};

// Length in bytes and in UTF-8 characters.
int TamanhoBytes(std::string_view texto);
int TamanhoCaracteres(std::string_view texto);

}  // namespace pdv::printing
