#include "platform/format/format.h"
#include "platform/format/money.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "support/relogio.h"

namespace {

using namespace pdv::platform::format;

struct MaskCase {
    const char* mask;
    double value;
    const char* expected;
};

TEST(FormatFloat, MaskTable) {
    const MaskCase cases[] = {
        // digits always shown and shown when significant
        {"#0.0000000", 1.5, "1,5000000"},
        {"#0.0000000", 0, "0,0000000"},
        {"#0.0000000", -3.14159265, "-3,1415927"},
        {"000", 5, "005"},
        {"000", 4.5, "005"},
        {"000", -7, "-007"},
        {"000", 1234, "1234"},  // the integer part is never cut
        {"#.##", 0, ""},
        {"#.##", 0.5, ",5"},
        {"#.##", 3, "3"},
        {"#.##", 1234.567, "1234,57"},
        {"0.##", 2.1, "2,1"},
        {"0", 123456789.5, "123456790"},
        // thousands
        {"#,##0.00", 1234567.891, "1.234.567,89"},
        {"#,##0.00", 123456789.5, "123.456.789,50"},
        {"#,##0.00", -1234.5, "-1.234,50"},
        {"#,##0.00", 0, "0,00"},
        {"#,##0.00", 0.5, "0,50"},
        {"#,##0.00", 999.995, "1.000,00"},
        {"#,##0.00", 1e15, "1.000.000.000.000.000,00"},
        {"#,##0.00,", 1234.5, "1.234,50"},
        {"#,#######", 1234567, "1.234.567"},
        {"#,#######", 0, ""},
        {"% #0.00,", 12.345, "% 12,35"},
        {"% #0.00,", 1234.5, "% 1.234,50"},
        {"R$ #,##0.00", 1500, "R$ 1.500,00"},
        {"R$ #,##0.00", -2.5, "-R$ 2,50"},
        // rounding on the 15-digit decimal text, half away from zero
        {"0.00", 1.005, "1,01"},
        {"0.00", 2.675, "2,68"},
        {"0.00", 0.125, "0,13"},
        {"0.00", -0.125, "-0,13"},
        {"0.00", 1.0049999, "1,00"},
        {"0", -0.5, "-1"},
        {"0", 0.49, "0"},
        {"0", 2.5, "3"},
        // a value that rounds to zero has no minus sign
        {"0.00", -0.001, "0,00"},
        {"0", -0.4, "0"},
        {"0.00", -0.005, "-0,01"},
        // sections
        {"#,##0.00;(#,##0.00)", -1234.5, "(1.234,50)"},
        {"#,##0.00;(#,##0.00)", 1234.5, "1.234,50"},
        {"#,##0.00;;Zero", 0, "Zero"},
        {"#,##0.00;;Zero", 0.001, "Zero"},
        {"#,##0.00;;Zero", -5, "-5,00"},
        {"0.00;(0.00);zero", -0.001, "zero"},
        {"0.00;(0.00)", -0.001, "0,00"},
        {"0.00;", -1, "-1,00"},
        // literal text and other characters
        {"0.00 'kg;#0'", 2, "2,00 kg;#0"},
        {"\"R$\" 0", 5, "R$ 5"},
        {"(00) 0000-0000", 1132345678, "(11) 3234-5678"},
        {"0.0.0", 1.25, "1,25"},  // only the first "." is the decimal point
        // scientific
        {"0.00E+00", 1234.5, "1,23E+03"},
        {"0.00E+00", 0.000123, "1,23E-04"},
        {"0.00E-00", 1234.5, "1,23E03"},
        {"0.000E+00", 0, "0,000E+00"},
        {"#.###E-0", 1234, "1,234E3"},
        {"#.###E-0", 0.5, "5E-1"},
        {"#.###E-0", 0, "0E0"},
        {"00.0e+0", 98765, "98,8e+3"},
        {"0.00E+00", -1234.5, "-1,23E+03"},
        {"0E", 5, "5E"},  // "E" without a sign is just a letter
        // no mask: general format
        {"", 1.5, "1,5"},
    };
    for (const MaskCase& c : cases) {
        EXPECT_EQ(formatFloat(c.mask, c.value), c.expected) << "mask \"" << c.mask << "\" value " << c.value;
    }
}

TEST(FormatFloat, SeparatorsAndSpecialValues) {
    EXPECT_EQ(formatFloat("#,##0.00", 1234567.5, NumberFormat{'.', ','}), "1,234,567.50");
    EXPECT_EQ(formatFloat("#,##0.00", 1234567.5, NumberFormat{',', '\0'}), "1234567,50");
    EXPECT_EQ(formatFloat("0.00", std::nan("")), "NAN");
    EXPECT_EQ(formatFloat("0.00", std::numeric_limits<double>::infinity()), "INF");
    EXPECT_EQ(formatFloat("0.00", -std::numeric_limits<double>::infinity()), "-INF");
}

// An amount of money keeps every digit it holds, to the edges of money; where a double's 15 digits
// hold it too, the text is formatFloat's.
TEST(FormatMoney, EveryDigitOfTheAmount) {
    const struct {
        const char* mask;
        Centesimos4 value;
        const char* expected;
    } cases[] = {
        {"R$ #,##0.00,", 1000000000000814500, "R$ 100.000.000.000.081,45"},
        {"#,##0.00", 100000000000302'8000, "100.000.000.000.302,80"},
        {"#,##0.00", 10000000000030'7100, "10.000.000.000.030,71"},
        {"#,##0.00", std::numeric_limits<Centesimos4>::max(), "922.337.203.685.477,58"},
        {"#,##0.00", std::numeric_limits<Centesimos4>::min(), "-922.337.203.685.477,58"},
        {"#,##0.0000", std::numeric_limits<Centesimos4>::min(), "-922.337.203.685.477,5808"},
        {"0.00", 50, "0,01"},  // half away from zero
        {"0.00", -50, "-0,01"},
        {"0.00", -49, "0,00"},  // nothing left: no sign
        {"0.00;(0.00);'zero'", -12345, "(1,23)"},
        {"0.00;(0.00);'zero'", 0, "zero"},
        {"0.00;(0.00);'zero'", 40, "zero"},
        {"#,##0.##", 12000, "1,2"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatMoney(c.mask, c.value), c.expected) << c.mask << " " << c.value;

    std::mt19937_64 gerador(20260715);
    std::uniform_int_distribution<Centesimos4> quinzeDigitos(-999999999999999, 999999999999999);
    for (int i = 0; i < 2000; ++i) {
        const Centesimos4 v = quinzeDigitos(gerador);
        for (const char* mask : {"R$ #,##0.00,", "0.000", "#,##0.00##"})
            ASSERT_EQ(formatMoney(mask, v), formatFloat(mask, deFixo(v))) << mask << " " << v;
    }
}

// roundHalfAway gives, bit for bit, the number formatFloat's text for that many places reads back
// as: at every places count, with few places and many (where no power of ten is exact), near halves
// and far from them, tiny and huge values.
TEST(RoundHalfAway, TheNumberTheMaskedTextReadsBackAs) {
    const auto porEscrito = [](double v, int casas) {
        const std::string mascara =
            casas == 0 ? "0" : "0." + std::string(static_cast<std::size_t>(casas), '0');
        return parseFloat(formatFloat(mascara, v), ',').value_or(v);
    };
    std::vector<double> valores = {1.005,
                                   2.675,
                                   0.125,
                                   -0.125,
                                   0.5,
                                   1.5,
                                   -2.5,
                                   99.995,
                                   1e15,
                                   1e22,
                                   1.5e23,
                                   123456789.123456789,
                                   -0.0049,
                                   4.35,
                                   0.1 + 0.2,
                                   1e-300,
                                   5e-324,
                                   std::numeric_limits<double>::max(),
                                   -std::numeric_limits<double>::max()};
    std::mt19937_64 gerador(20261215);
    for (int i = 0; i < 20000; ++i) {
        // Halves at a random count of places, nudged a few units in the last place either way, and
        // values spread over every magnitude.
        const int casas = static_cast<int>(gerador() % 9);
        const double meio = (static_cast<double>(gerador() % 2000000) + 0.5) / std::pow(10.0, casas);
        valores.push_back(std::nextafter(meio, (i % 3 == 0) ? 0.0 : 1e300));
        valores.push_back(meio);
        valores.push_back(std::bit_cast<double>((gerador() & ~(uint64_t{0x7ff} << 52)) |
                                                (uint64_t{900 + gerador() % 250} << 52)));
    }
    for (double v : valores)
        for (int casas : {0, 1, 2, 3, 4, 7, 8, 12, 16, 23, 30}) {
            const double esperado = porEscrito(v, casas);
            const double obtido = roundHalfAway(v, casas);
            ASSERT_EQ(std::bit_cast<uint64_t>(obtido), std::bit_cast<uint64_t>(esperado))
                << v << " a " << casas << " casas: " << obtido << " contra " << esperado;
        }
    EXPECT_EQ(std::bit_cast<uint64_t>(roundHalfAway(-0.0, 2)), uint64_t{0});
    EXPECT_EQ(std::bit_cast<uint64_t>(roundHalfAway(-0.004, 2)), uint64_t{0});
    EXPECT_TRUE(std::isnan(roundHalfAway(std::nan(""), 2)));
    EXPECT_EQ(roundHalfAway(-std::numeric_limits<double>::infinity(), 2),
              -std::numeric_limits<double>::infinity());
}

TEST(FloatToStr, GeneralFormat) {
    const std::pair<double, const char*> cases[] = {
        {1.5, "1,5"},
        {0.0001, "0,0001"},
        {0.00001, "0,00001"},
        {0.000001, "1E-6"},
        {1.5e-7, "1,5E-7"},
        {123, "123"},
        {0, "0"},
        {-0.0, "0"},
        {-2.5, "-2,5"},
        {0.1 + 0.2, "0,3"},
        {1.0 / 3, "0,333333333333333"},
        {2.0 / 3, "0,666666666666667"},
        {123456789012345, "123456789012345"},
        {1e15, "1E15"},
        {1e20, "1E20"},
        {-1.25e20, "-1,25E20"},
        {1234.5678, "1234,5678"},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(floatToStr(value), expected) << value;
    EXPECT_EQ(floatToStr(1.5, NumberFormat{'.', ','}), "1.5");
}

TEST(ParseNumbers, Float) {
    const std::pair<const char*, double> good[] = {
        {"1,5", 1.5},      {" -2,25 ", -2.25}, {"+3", 3},  {",5", 0.5},   {"5,", 5},      {"1e3", 1000},
        {"1,5E-2", 0.015}, {"-0", -0.0},       {"007", 7}, {"1e-999", 0}, {"\t42\t", 42},
    };
    for (const auto& [text, value] : good) {
        const auto v = parseFloat(text);
        ASSERT_TRUE(v.has_value()) << text;
        EXPECT_DOUBLE_EQ(*v, value) << text;
    }
    const char* bad[] = {"",   "  ",  "abc",     "1,2,3", "1e",  "--1", "+-1",  "1 2", ",",
                         "e5", "1.5", "1.234,5", "1e999", "inf", "nan", "0x10", "1,5x"};
    for (const char* text : bad)
        EXPECT_FALSE(parseFloat(text).has_value()) << text;

    EXPECT_DOUBLE_EQ(parseFloat("1.5", '.').value(), 1.5);
    EXPECT_FALSE(parseFloat("1,5", '.').has_value());
    EXPECT_DOUBLE_EQ(parseFloatOr("x", 7.5), 7.5);
    EXPECT_DOUBLE_EQ(parseFloatOr("2,5", 7.5), 2.5);
}

// Money and quantities as an operator types them: the pt-BR way and the plain way, never an
// exponent or any other number form; read as the value a person means, at money's four places.
TEST(ParseNumbers, Amount) {
    const std::pair<const char*, double> good[] = {
        {"30,00", 30},
        {"30.00", 30},
        {"1.234,56", 1234.56},
        {"1234.56", 1234.56},
        {"1234,56", 1234.56},
        {" -2,5 ", -2.5},
        {"+3", 3},
        {"1.5", 1.5},  // a single "." before one or two digits is the decimal point
        {"1.50", 1.5},
        {"1.234", 1234},  // before three, it groups thousands
        {"1.234.567", 1234567},
        {"1.234.567,8", 1234567.8},
        {"12.345,678", 12345.678},
        {",5", 0.5},
        {".5", 0.5},
        {"5,", 5},
        {"007", 7},
        {"0,0001", 0.0001},
    };
    for (const auto& [text, value] : good) {
        EXPECT_TRUE(formaDeValor(text)) << text;
        const auto v = valorDigitado(text);
        ASSERT_TRUE(v.has_value()) << text;
        EXPECT_EQ(*v, paraFixo(value)) << text;
    }
    const std::string huge = "1" + std::string(400, '0');
    const char* bad[] = {
        "",         "  ",     "abc",      "1e5",     "1E5",      "1,5e2", "1e-2",      "2.5E+3",   "inf",
        "-inf",     "INF",    "nan",      "NaN",     "infinity", "0x10",  "0X1A",      "0b101",    "1,2,3",
        "1.234.56", "1.2345", "1,234.56", "12.34,5", "1.",       ".123",  "1.234,5.6", "--1",      "+-1",
        "1 2",      "R$ 10",  "10%",      ",",       ".",        "-",     "1'000",     "\xd9\xa1",
    };
    for (const char* text : bad) {
        EXPECT_FALSE(formaDeValor(text)) << text;
        EXPECT_FALSE(valorDigitado(text, Vazio::Recusado).has_value()) << text;
    }
    // An amount, however large, that money cannot hold.
    EXPECT_TRUE(formaDeValor(huge));
    EXPECT_FALSE(valorDigitado(huge).has_value());
}

// The one reader of a typed amount: its forms held as money (four places, halves away
// from zero), nothing for what money cannot hold, an empty text 0 or refused as asked.
TEST(ValorDigitado, DinheiroOuRecusa) {
    const std::pair<const char*, std::optional<Centesimos4>> casos[] = {
        {"1.234,56", 12345600},
        {"50,00", 500000},
        {" 30.00 ", 300000},
        {"-5", -50000},
        {"0,00005", 1},
        {"-0,00005", -1},
        {"922337203685477", 9223372036854770000},
        {"922337203685478", std::nullopt},
        {"1000000000000000", std::nullopt},
        {"abc", std::nullopt},
        {"1e5", std::nullopt},
        {"", 0},
        {"   ", 0},
    };
    for (const auto& [texto, valor] : casos)
        EXPECT_EQ(valorDigitado(texto), valor) << texto;
    EXPECT_EQ(valorDigitado(" ", Vazio::Recusado), std::nullopt);
    EXPECT_EQ(valorDigitado("0", Vazio::Recusado), std::optional<Centesimos4>(0));
}

TEST(FormatDateTime, Tokens) {
    const QDateTime dt = pdv::test::horaLoja(QDate(2024, 3, 5), QTime(7, 8, 9, 45));
    const std::pair<const char*, const char*> cases[] = {
        {"dd/mm/yyyy", "05/03/2024"},
        {"dd-mm-yyyy hh:nn:ss", "05-03-2024 07:08:09"},
        {"yyyy-mm-dd hh:nn:ss.zzz", "2024-03-05 07:08:09.045"},
        {"dd/mm/yyyy hh:mm", "05/03/2024 07:08"},
        {"yyyy-mm-dd'T'hh:nn:ss", "2024-03-05T07:08:09"},
        {"d/m/yy h:n:s z", "5/3/24 7:8:9 45"},
        {"DD/MM/YYYY HH:MM", "05/03/2024 07:08"},
        {"hh'h'mm", "07h08"},
        {"mm/yyyy hh", "03/2024 07"},
        {"hh:nn mm", "07:08 03"},  // the latest letter token was "n"
        {"ddd, d mmm", "ter, 5 mar"},
        {"dddd, d \"de\" mmmm \"de\" yyyy", "terça-feira, 5 de março de 2024"},
        {"ddddd", "05/03/2024"},
        {"dddddd", "terça-feira, 5 de março de 2024"},
        {"[dd] x", "[05] x"},
    };
    for (const auto& [fmt, expected] : cases)
        EXPECT_EQ(formatDateTime(fmt, dt), expected) << fmt;

    EXPECT_EQ(formatDateTime("dddd mmmm", pdv::test::horaLoja(QDate(2023, 12, 31), QTime(0, 0))),
              "domingo dezembro");
    EXPECT_EQ(formatDateTime("ddd mmm", pdv::test::horaLoja(QDate(2022, 1, 1), QTime(0, 0))), "sáb jan");
    EXPECT_EQ(formatDateTime("dd/mm/yyyy hh:nn", QDate(2024, 12, 25)), "25/12/2024 00:00");
    EXPECT_EQ(formatDateTime("dd/mm/yyyy", QDateTime()), "");
    EXPECT_EQ(formatDateTime("dd/mm/yyyy", QDate()), "");
}

TEST(ParseDates, DayMonthYear) {
    EXPECT_EQ(parseDate("05/03/2024"), QDate(2024, 3, 5));
    EXPECT_EQ(parseDate("5/3/2024"), QDate(2024, 3, 5));
    EXPECT_EQ(parseDate(" 29/02/2024 "), QDate(2024, 2, 29));
    for (const char* text :
         {"31/04/2024", "29/02/2023", "32/01/2024", "00/01/2024", "01/13/2024", "05/03/24", "05-03-2024",
          "05/03/2024x", "005/03/2024", "05/03/20245", "", "05/03/2024 10:00"}) {
        EXPECT_FALSE(parseDate(text).has_value()) << text;
    }

    const auto dt = parseDateTime("05/03/2024 14:30");
    ASSERT_TRUE(dt.has_value());
    // The wall time as written, held in UTC: the machine's zone plays no part.
    EXPECT_EQ(*dt, QDateTime(QDate(2024, 3, 5), QTime(14, 30), Qt::UTC));
    EXPECT_EQ(dt->timeSpec(), Qt::UTC);
    EXPECT_EQ(parseDateTime("5/3/2024  7:05:09"), QDateTime(QDate(2024, 3, 5), QTime(7, 5, 9), Qt::UTC));
    for (const char* text : {"05/03/2024 24:00", "05/03/2024 14:60", "05/03/2024 14:30:60", "05/03/2024",
                             "05/03/2024 14:30:", "05/03/202414:30", "05/03/2024 14:3", "31/04/2024 10:00"}) {
        EXPECT_FALSE(parseDateTime(text).has_value()) << text;
    }
}

TEST(ParseDates, Iso8601) {
    const std::pair<const char*, const char*> good[] = {
        {"2024-03-05", "2024-03-05T00:00:00.000Z"},
        {"2024-03-05T14:30", "2024-03-05T14:30:00.000Z"},
        {"2024-03-05T14:30:15.123Z", "2024-03-05T14:30:15.123Z"},
        {"2024-03-05T14:30:15-03:00", "2024-03-05T17:30:15.000Z"},
        {"2024-03-05T23:30:00-0300", "2024-03-06T02:30:00.000Z"},
        {"2024-03-05T01:00:00+05:30", "2024-03-04T19:30:00.000Z"},
        {"2024-03-05T14:30:15.5", "2024-03-05T14:30:15.500Z"},
        {"2024-03-05T14:30:15.123456Z", "2024-03-05T14:30:15.123Z"},
        {"2024-03-05T14:30Z", "2024-03-05T14:30:00.000Z"},
    };
    for (const auto& [text, expected] : good) {
        const auto v = parseIso8601(text);
        ASSERT_TRUE(v.has_value()) << text;
        EXPECT_EQ(v->timeSpec(), Qt::UTC) << text;
        EXPECT_EQ(toIso8601Utc(*v), expected) << text;
    }
    for (const char* text :
         {"", "2024-02-30", "2024-3-5", "2024-03-05 14:30", "2024-03-05T25:00", "2024-03-05T14:30Z+",
          "2024-03-05T14:30:15.", "2024-03-05T14:30+3:00", "05/03/2024", "2024-03-05T14",
          "2024-03-05T14:30:15+03:00x", "2024-03-05T14:30:15+24:00", " 2024-03-05"}) {
        EXPECT_FALSE(parseIso8601(text).has_value()) << text;
    }
}

TEST(ParseDates, ToIso8601Utc) {
    EXPECT_EQ(toIso8601Utc(QDateTime(QDate(2024, 3, 5), QTime(21, 0, 0, 7), Qt::OffsetFromUTC, -3 * 3600)),
              "2024-03-06T00:00:00.007Z");
    EXPECT_EQ(toIso8601Utc(QDateTime()), "");
    const QDateTime loja = pdv::test::horaLoja(QDate(2024, 7, 1), QTime(12, 0));
    EXPECT_EQ(parseIso8601(toIso8601Utc(loja)), loja);
}

// The one conversion of money to fixed point: the nearest 1/10000, halves away from zero on both
// signs; a value that cannot be held is refused, never wrapped.
TEST(Dinheiro, ParaFixoArredondaEVerifica) {
    const std::pair<double, Centesimos4> casos[] = {
        {0.0, 0},
        {1.0, 10000},
        {30.13, 301300},
        {0.00005, 1},
        {-0.00005, -1},
        {0.00004, 0},
        {1.23456789, 12346},
        {-19.99, -199900},
        {0.1 + 0.2, 3000},
        {2.675, 26750},
        {123456789.1234, 1234567891234},
        // Beyond what a double holds whole number by whole number once x 10000: the figure the
        // value stands for, every place of it.
        {99999999999999.0, 999999999999990000},
        {100000000000081.45, 1000000000000814500},
        {-99999999999999.98, -999999999999999800},
        {922337203685477.5, 9223372036854775000},
    };
    for (const auto& [valor, fixo] : casos) {
        EXPECT_EQ(paraFixo(valor), fixo) << valor;
        EXPECT_DOUBLE_EQ(deFixo(paraFixo(valor)), static_cast<double>(fixo) / 10000) << valor;
    }
    for (double fora :
         {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
          -std::numeric_limits<double>::infinity(), 1e15, -1e15, 922337203685477.625, -922337203685477.625})
        EXPECT_THROW(paraFixo(fora), std::range_error) << fora;
}

// Halves to even where a caller's rule says so (the typed tables); both refuse what an int64 cannot
// hold.
TEST(Dinheiro, ParaFixoSeCouberArredondaAsMetadesComoPedido) {
    struct Caso {
        double valor;
        Centesimos4 longe, par;
    };
    for (const Caso& c : {Caso{0.00125, 13, 12}, Caso{0.00135, 14, 14}, Caso{-0.00125, -13, -12},
                          Caso{1.23456, 12346, 12346}, Caso{0.00005, 1, 0}}) {
        EXPECT_EQ(paraFixoSeCouber(c.valor, Metades::LongeDoZero), c.longe) << c.valor;
        EXPECT_EQ(paraFixoSeCouber(c.valor, Metades::Par), c.par) << c.valor;
    }
    for (double fora : {std::numeric_limits<double>::quiet_NaN(), 1e15, -1e15})
        EXPECT_EQ(paraFixoSeCouber(fora, Metades::Par), std::nullopt) << fora;
}

// An account of money steps: each step's result while every step held; once one leaves money,
// that step and every later one give 0, whatever kind it is, and the account says it does not fit.
TEST(Dinheiro, UmaContaQueSaiDoDinheiroDaZeroDaliEmDiante) {
    constexpr Centesimos4 maior = std::numeric_limits<Centesimos4>::max();
    constexpr Centesimos4 menor = std::numeric_limits<Centesimos4>::min();
    ContaEmDinheiro certa;
    EXPECT_EQ(certa.mais(10000, 25000), 35000);
    EXPECT_EQ(certa.menos(10000, 25000), -15000);
    EXPECT_EQ(certa.fixo(1.23456), 12346);
    EXPECT_EQ(certa.guardar(7), 7);
    EXPECT_EQ(certa.mais(maior - 1, 1), maior);
    EXPECT_TRUE(certa.cabe());

    const std::pair<const char*, std::function<Centesimos4(ContaEmDinheiro&)>> falhas[] = {
        {"soma", [&](ContaEmDinheiro& c) { return c.mais(maior, 1); }},
        {"diferença", [&](ContaEmDinheiro& c) { return c.menos(menor, 1); }},
        {"conversão", [](ContaEmDinheiro& c) { return c.fixo(1e15); }},
        {"não número", [](ContaEmDinheiro& c) { return c.fixo(std::numeric_limits<double>::quiet_NaN()); }},
        {"guardado", [](ContaEmDinheiro& c) { return c.guardar(std::nullopt); }},
    };
    for (const auto& [nome, falha] : falhas) {
        SCOPED_TRACE(nome);
        ContaEmDinheiro conta;
        EXPECT_EQ(conta.mais(10000, 20000), 30000);
        EXPECT_EQ(falha(conta), 0);
        EXPECT_FALSE(conta.cabe());
        EXPECT_EQ(conta.mais(10000, 20000), 0);
        EXPECT_EQ(conta.menos(10000, 20000), 0);
        EXPECT_EQ(conta.fixo(2.5), 0);
        EXPECT_EQ(conta.guardar(40000), 0);
        EXPECT_FALSE(conta.cabe());
    }
}

}  // namespace
