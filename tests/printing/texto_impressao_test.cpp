#include "printing/texto_impressao.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QTime>

#include <climits>
#include <string>

#include "support/relogio.h"

namespace {

using namespace pdv::printing;

struct PadCaso {
    std::string texto;
    int n;
    char preencher;
    std::string esquerda, direita, centro;
};

TEST(PadTest, PadsOrCutsInUtf8Characters) {
    const PadCaso casos[] = {
        {"abc", 5, ' ', "  abc", "abc  ", " abc "},
        {"ab", 7, ' ', "     ab", "ab     ", "  ab   "},
        {"abcdef", 3, ' ', "abc", "abc", "abc"},  // the end is lost, also when right-aligned
        {"ação", 6, '.', "..ação", "ação..", ".ação."},
        {"Conceição", 5, ' ', "Conce", "Conce", "Conce"},
        {"ç", 4, '*', "***ç", "ç***", "*ç**"},
        {"abc", 3, ' ', "abc", "abc", "abc"},
        {"x", 0, ' ', "", "", ""},
        {"x", -3, ' ', "", "", ""},
        {"", 2, '-', "--", "--", "--"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.texto + " / " + std::to_string(c.n));
        EXPECT_EQ(PadLeft(c.texto, c.n, c.preencher), c.esquerda);
        EXPECT_EQ(PadRight(c.texto, c.n, c.preencher), c.direita);
        EXPECT_EQ(PadCenter(c.texto, c.n, c.preencher), c.centro);
    }
    // A byte that is not UTF-8 counts as one character and is kept whole.
    EXPECT_EQ(PadLeft("a\xFF", 3), " a\xFF");
}

TEST(PadSpaceTest, SpreadsThePartsOverTheWidth) {
    struct Caso {
        std::string texto;
        int n;
        std::string separador;
        char preencher;
        bool aparar;
        std::string esperado;
    } casos[] = {
        {"A|B|C", 11, "|", ' ', true, "A    B    C"},
        {"A|B|C", 10, "|", ' ', true, "A   B    C"},  // the remainder goes to the last separators
        {"A|B|C|D", 9, "|", '.', true, "A.B..C..D"},
        {"abc", 6, "|", ' ', true, "abc   "},  // no separator: padded behind
        {"abc", 6, "", '-', true, "abc---"},
        {"Total R$ 10,00", 20, " ", ' ', true, "Total    R$    10,00"},  // the fill character separates
        {"  A|B  ", 7, "|", ' ', true, "A     B"},
        {"  A|B", 8, "|", ' ', false, "  A    B"},
        {"Ação|Preço", 14, "|", ' ', true, "Ação     Preço"},
        {"ÁÁÁ|B", 4, "|", ' ', true, "ÁÁ  "},  // cut to 4 bytes first: the separator is lost
        {"AÁ|B", 2, "|", ' ', true, "A "},     // never inside a character
        // A blank separator that is not the fill character is trimmed away at the ends first.
        {" A B ", 9, " ", '.', true, "A.......B"},
        {" A B ", 9, " ", '.', false, "..A..B..."},
        {"  A  ", 5, " ", '.', true, "A...."},  // no separator left after trimming
        {"", 5, "|", '-', true, "-----"},
        {"", 3, "", ' ', true, "   "},
        {"A|BCDEFGH", 5, "|", ' ', true, "A BCD"},  // longer than the width: cut first
        {"abcdefgh", 4, "|", ' ', true, "abcd"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.texto + " / " + std::to_string(c.n));
        EXPECT_EQ(PadSpace(c.texto, c.n, c.separador, c.preencher, c.aparar), c.esperado);
    }
}

TEST(QuebraLinhasTest, WrapsAtBreakCharactersWithCrLf) {
    struct Caso {
        std::string texto;
        int colunas;
        std::string esperado;
    } casos[] = {
        // The break character right after a full piece stays on it.
        {"abc def ghi", 7, "abc def \r\nghi"},
        // Back to the last break character of the piece.
        {"uma frase longa", 5, "uma \r\nfrase \r\nlonga"},
        // No break character in the piece: hard cut.
        {"abcdefghij", 4, "abcd\r\nefgh\r\nij"},
        // Break characters at the start of the next piece are skipped.
        {"ab   cd", 2, "ab \r\ncd"},
        // Line breaks of the text end a piece; CR LF counts as one.
        {"ab\r\ncdef", 10, "ab\r\ncdef"},
        {"ab\ncdef", 10, "ab\r\ncdef"},
        {"ab\r\n\r\ncd", 10, "ab\r\n\r\ncd"},
        // Accented letters are one column each.
        {"ação é boa", 4, "ação \r\né \r\nboa"},
        {"curto", 48, "curto"},
        {"", 10, ""},
        // Below one column the text comes back unchanged.
        {"a b\r\nc", 0, "a b\r\nc"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.texto + " / " + std::to_string(c.colunas));
        EXPECT_EQ(QuebraLinhas(c.texto, c.colunas), c.esperado);
    }
    EXPECT_EQ(QuebraLinhas("a-b-c-d", 3, '-'), "a-b-\r\nc-d");
}

TEST(FormatFloatBrTest, FollowsTheMaskRules) {
    struct Caso {
        double valor;
        std::string mascara;
        std::string esperado;
    } casos[] = {
        {1234.5, "#,##0.00,", "1.234,50"},
        {1234.5, "", "1.234,50"},  // empty mask: two decimals, grouped
        {0.5, "", "0,50"},
        {1234567.891, "R$ #,##0.00,", "R$ 1.234.567,89"},  // the symbol prints as it is
        {0, "R$ #,##0.00,", "R$ 0,00"},
        {-5, "R$ #,##0.00,", "-R$ 5,00"},
        {1234, "000", "1234"},  // the integer part is never cut
        {7, "000", "007"},
        {5, "#0.00%,", "5,00%"},
        {12.5, "#0.00%,", "12,50%"},
        {2, "0.000####", "2,000"},
        {1.23456789, "0.000####", "1,2345679"},
        {12.9, "R$ 0.00#####,", "R$ 12,90"},
        {1.005, "0.00", "1,01"},
        {1234.6, "#,##0.", "1.235"},  // no places: no decimal separator
        {1234567, "#,#######", "1.234.567"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.mascara);
        EXPECT_EQ(FormatFloatBr(c.valor, c.mascara), c.esperado);
    }
}

TEST(FormatarInteiroTest, PadsToTheMaskAndKeepsEveryDigit) {
    EXPECT_EQ(FormatarInteiro(5, "000000000000"), "000000000005");
    EXPECT_EQ(FormatarInteiro(1234, "000"), "1234");
    EXPECT_EQ(FormatarInteiro(0, "000000"), "000000");
    EXPECT_EQ(FormatarInteiro(-7, "000"), "-007");
    EXPECT_EQ(FormatarInteiro(9007199254740993LL, "000000000000"), "9007199254740993");  // beyond a double
    EXPECT_EQ(FormatarInteiro(LLONG_MIN, "000"), "-9223372036854775808");
}

TEST(FormatDateTimeBrTest, UsesSlashAndColon) {
    const QDateTime d = pdv::test::horaLoja(QDate(2025, 3, 4), QTime(9, 5, 7));
    EXPECT_EQ(FormatDateTimeBr(d), "04/03/2025 09:05:07");
    EXPECT_EQ(FormatDateTimeBr(d, "dd/mm/yyyy hh:mm"), "04/03/2025 09:05");
    EXPECT_EQ(FormatDateTimeBr(d, "dd/mm/yyyy"), "04/03/2025");
    EXPECT_EQ(FormatDateTimeBr(QDateTime()), "");
}

TEST(OnlyNumberTest, KeepsDigitsInOrder) {
    EXPECT_EQ(OnlyNumber("(19) 3234-5678 r.2"),
              "1932345678"
              "2");
    EXPECT_EQ(OnlyNumber("11.222.333/0001-81"), "11222333000181");
    EXPECT_EQ(OnlyNumber("sem dígitos"), "");
}

TEST(ACBrStrTest, ReadsWindows1252) {
    EXPECT_EQ(ACBrStr("Pre\xE7o \xE0 vista"), "Preço à vista");
    EXPECT_EQ(ACBrStr("\x80 5"), "€ 5");
    EXPECT_EQ(ACBrStr("\x93x\x94"), "“x”");
    EXPECT_EQ(ACBrStr("\x81"), "\xC2\x81");  // undefined in the code page: kept as its code point
    EXPECT_EQ(ACBrStr("plain"), "plain");
}

TEST(EscaparTextoTest, NeutralisesTagsAndControlBytesOneForOne) {
    EXPECT_EQ(EscaparTexto("<n>Ana</n>"), "\u2039n>Ana\u2039/n>");
    EXPECT_EQ(EscaparTexto("</corte_total>"), "\u2039/corte_total>");
    EXPECT_EQ(TamanhoCaracteres(EscaparTexto("a<b<c")), 5);
    // ESC p (drawer pulse), GS V (cut), NUL, DEL, CR and LF become blanks.
    EXPECT_EQ(EscaparTexto(std::string("a\x1Bp\0\x1DV\x7F", 7)), "a p  V ");
    EXPECT_EQ(EscaparTexto("linha1\r\nlinha2"), "linha1  linha2");
    EXPECT_EQ(EscaparTexto("Conceição & Cia > 2"), "Conceição & Cia > 2");
}

TEST(LinhasTest, EndsEveryLineWithCrLf) {
    Linhas l;
    EXPECT_EQ(l.texto(), "");
    l.add("</zera>");
    l.add("");
    l.add({"a", "b"});
    EXPECT_EQ(l.texto(), "</zera>\r\n\r\na\r\nb\r\n");
}

}  // namespace
