// Display masks by kind of number, the reading of typed amounts and the two-step rounding every
// stored amount goes through; the screen-cursor seam.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/format/format.h"
#include "startup/base/screen_cursor.h"
#include "startup/database/quv_conexao.h"
#include "startup/database/tabelas_terminal.h"
#include "startup/session/tobrik_pdv_sessao.h"
#include "startup/session/untCasasDecimais.h"
#include "support/core_application.h"
#include "support/temp_home.h"

using namespace pdv::startup;

namespace {

class CasasDecimaisTest : public ::testing::Test {
  protected:
    void SetUp() override {
        DataModuleCreate();
        ASSERT_TRUE(TConexao().ExecutaSQL(
            "create table empresa (id integer, parametros_venda_id integer, parametros_geral_id integer);"
            "create table parametros_venda (id integer, casadecimal_totalizador integer,"
            " casadecimal_unitario integer, casadecimal_quantidade integer);"
            "create table parametros_geral (id integer, moeda_padrao_id integer);"
            "create table moeda (id integer, simbolo text);"
            "insert into empresa values (1, 2, 1);"
            "insert into parametros_venda values (1, 5, 5, 5), (2, 2, 2, 3);"
            "insert into parametros_geral values (1, 1);"
            "insert into moeda values (1, ' R$ ');",
            "teste"));
        createSession();
    }
    void TearDown() override {
        releaseSession();
        Tdm::destroy();
    }
    pdv::test::TempHome home_;
};

TEST_F(CasasDecimaisTest, MascaraPorTipo) {
    struct Caso {
        int casas;
        const char* tipo;
        bool simbolo;
        bool milhar;
        const char* mascara;
    } casos[] = {
        {2, "T", false, false, "0.00"},  // configured for totals: 2
        {4, "U", false, false, "0.00##"},
        {3, "X", false, false, "0.00#"},      // any other kind: 2 fixed places
        {3, "t", false, false, "0.00#"},      // kinds are case-sensitive
        {9, "Q", false, false, "0.000####"},  // 7 places in all
        {7, "Q", false, false, "0.000####"},
        {1, "T", false, true, "0.0,"},
        {2, "Q", false, false, "0.00"},  // never more fixed places than asked
        {0, "T", false, false, "0."},
        {7, "U", true, true, "R$ 0.00#####,"},
        {2, "T", true, false, "R$ 0.00"},
    };
    for (const auto& c : casos)
        EXPECT_EQ(MascaraDecimal(c.casas, c.tipo, c.simbolo, c.milhar), c.mascara) << c.casas << c.tipo;
    // The masks format as the grids show them.
    namespace fmt = pdv::platform::format;
    EXPECT_EQ(fmt::formatFloat(MascaraDecimal(7, "U", true, true), 1234.5), "R$ 1.234,50");
    EXPECT_EQ(fmt::formatFloat(MascaraDecimal(7, "Q", false, false), 2.1234567), "2,1234567");
    EXPECT_EQ(fmt::formatFloat(MascaraDecimal(7, "Q", false, false), 2), "2,000");
}

// Step 1 takes 15 significant digits and rounds half away from zero to places + 1 decimals;
// step 2 divides by 10^-places and rounds ties to even. Expected values are the doubles nearest
// the decimals written here.
TEST_F(CasasDecimaisTest, ArredondamentoEmDoisPassos) {
    struct Caso {
        int casas;
        double valor;
        double esperado;
    } casos[] = {
        // Cases of the rule.
        {2, 0.125, 0.12},
        {2, 2.5, 2.5},
        {0, 2.5, 2},
        {2, 1.0051, 1.00},  // cut to 1.005 first
        {2, 0.135, 0.14},
        // Halves at 2 places: the tie goes to the even digit when the quotient is exactly .5.
        {2, 0.145, 0.14},  // 0.145 / 0.01 = 14.499999999999998
        {2, 0.155, 0.16},
        {2, 0.165, 0.16},
        {2, 0.175, 0.18},
        {2, 0.185, 0.18},
        {2, 1.005, 1.00},
        {2, 2.675, 2.68},
        {2, 12345.675, 12345.68},
        {2, 99.995, 100},
        {2, -0.125, -0.12},
        {2, -0.135, -0.14},
        // Dividing by 0.01 is not multiplying by 100: these differ.
        {2, 0.235, 0.23},  // 0.235 / 0.01 = 23.499999999999996, 0.235 * 100 = 23.5
        {2, 0.295, 0.29},
        {2, 0.545, 0.54},  // 54.5 (ties to even), where * 100 gives 54.50000000000001
        // The first step decides before the second: one extra decimal, half away from zero.
        {2, 0.1250001, 0.12},
        {2, 0.1349999, 0.14},
        {2, 0.1249999, 0.12},
        // Results are the doubles nearest the decimals (57 * 0.01 would be 0.5700000000000001).
        {2, 0.57, 0.57},
        {1, 0.3, 0.3},
        {3, 2.0015, 2.002},
        // Halves at 4 places.
        {4, 1.23455, 1.2346},
        {4, 1.23465, 1.2346},
        {4, 0.00025, 0.0002},
        {4, 0.00015, 0.0001},  // 1.4999999999999998
        {4, 0.00155, 0.0015},
        {4, 2.00005, 2.0000},
        {4, -1.23455, -1.2346},
        // Halves at 7 places (the first step keeps 8 decimals).
        {7, 0.00000005, 0},
        {7, 0.00000015, 0.0000002},
        {7, 0.00000025, 0.0000002},
        {7, 0.00000065, 0.0000007},  // 6.500000000000001 after the division
        {7, 1.23456785, 1.2345678},
        {7, 1.23456795, 1.2345680},
        {7, 9.99999995, 10},
        {7, -0.00000015, -0.0000002},
        // More places than 7: the first step still stops at 8 decimals.
        {9, 1.2345678951, 1.2345679},
        {0, 3.5, 4},
        {0, -2.5, -2},
        {0, 0.5, 0},
    };
    for (const auto& c : casos)
        EXPECT_EQ(ArredondarDecimal(c.casas, "T", c.valor), c.esperado) << c.casas << " casas, " << c.valor;

    // The kind does not change the result.
    for (const char* tipo : {"U", "Q", "X", ""})
        EXPECT_EQ(ArredondarDecimal(2, tipo, 0.125), 0.12) << tipo;
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(ArredondarDecimal(2, "T", inf), inf);
    EXPECT_TRUE(std::isnan(ArredondarDecimal(2, "T", std::nan(""))));
}

// Two places without a kind: one step, ties to even on value / 0.01, the nearest double to the
// result; where the two-step rounding first cuts 1.0051 to 1.005 and gives 1.00, this gives 1.01.
TEST_F(CasasDecimaisTest, DuasCasasNumPasso) {
    const double maior = std::numeric_limits<double>::max();
    const std::pair<double, double> casos[] = {
        {1.0051, 1.01}, {0.125, 0.12},   {0.135, 0.14},      {0.005, 0},     {0.015, 0.02},    {1.005, 1.00},
        {0.57, 0.57},   {-2.345, -2.35}, {85.5 * 0.1, 8.55}, {maior, maior}, {-1e307, -1e307},
    };
    for (const auto& [valor, esperado] : casos)
        EXPECT_EQ(ArredondarDuasCasas(valor), esperado) << valor;
    EXPECT_TRUE(std::isnan(ArredondarDuasCasas(std::nan(""))));
}

// An amount of money rounded: where a double holds its digits (below 100 billion), what
// ArredondarDecimal gives for the value it stands for; an amount already at the places asked is
// kept to the cent up to what money holds, where the double would land between cents.
TEST_F(CasasDecimaisTest, FixoArredondadoComoOValorQueRepresenta) {
    using pdv::platform::format::Centesimos4;
    using pdv::platform::format::deFixo;
    using pdv::platform::format::paraFixo;
    std::mt19937_64 gerador(20261216);
    std::uniform_int_distribution<Centesimos4> ate(-999999999999999LL, 999999999999999LL);
    for (int i = 0; i < 200000; ++i) {
        // A third at whole cents, a third at a half of the third place or beside it.
        Centesimos4 valor = ate(gerador);
        if (i % 3 == 1) valor = valor / 100 * 100;
        if (i % 3 == 2) valor = valor / 10 * 10 + 5 + static_cast<Centesimos4>(gerador() % 3) - 1;
        const int casas = static_cast<int>(gerador() % 6);
        ASSERT_EQ(ArredondarFixo(casas, "T", valor), paraFixo(ArredondarDecimal(casas, "T", deFixo(valor))))
            << casas << " casas, " << valor;
    }
    const Centesimos4 limite = 999999999999990000;  // 99.999.999.999.999,00
    const Centesimos4 maior = std::numeric_limits<Centesimos4>::max() / 100 * 100;
    for (const Centesimos4 valor : {limite, limite + 100, -(limite + 100), maior, -maior}) {
        EXPECT_EQ(ArredondarFixo(2, "T", valor), valor) << valor;
        EXPECT_EQ(ArredondarFixo(4, "T", valor + 1), valor + 1) << valor;
    }
    EXPECT_EQ(ArredondarFixo(0, "T", limite), limite);
}

// A value at its cents as money: rounded as ArredondarDecimal rounds it, then scaled without a
// double's loss, to the cent near what money holds; nothing for what money cannot hold.
TEST_F(CasasDecimaisTest, FixoEmCentavos) {
    using pdv::platform::format::Centesimos4;
    const std::pair<double, std::optional<Centesimos4>> casos[] = {
        {99999999999999.0, 999999999999990000},
        {-99999999999999.0, -999999999999990000},
        {900000000000000.0, 9000000000000000000},
        {0.125, 1200},
        {0.135, 1400},
        {-2.345, -23500},
        {19.99 * 3, 599700},
        {1234.5678, 12345700},
        {0, 0},
        {922337203685478.0, std::nullopt},
        {1e20, std::nullopt},
        {std::nan(""), std::nullopt},
        {std::numeric_limits<double>::infinity(), std::nullopt},
    };
    for (const auto& [valor, esperado] : casos)
        EXPECT_EQ(FixoEmCentavos(valor), esperado) << valor;
}

// A value that must be money: what FixoEmCentavos gives, and a refusal where it gives nothing.
TEST_F(CasasDecimaisTest, EmCentavos) {
    for (double valor : {0.0, 2.995, -2.995, 0.105, 99999999999999.0, 123456.785})
        EXPECT_EQ(EmCentavos(valor), FixoEmCentavos(valor).value()) << valor;
    for (double valor :
         {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 1e15})
        EXPECT_THROW(EmCentavos(valor), std::range_error) << valor;
}

// The places are those a mask can show, 0 to 7; a finite value never comes back infinite.
TEST_F(CasasDecimaisTest, CasasExtremasEValoresEnormes) {
    constexpr int kMax = std::numeric_limits<int>::max();
    constexpr int kMin = std::numeric_limits<int>::min();
    struct Caso {
        int casas;
        double valor;
        double esperado;
    } casos[] = {
        {kMax, 1.23456785, 1.2345678},  // as 7 places
        {1000, 0.00000015, 0.0000002},
        {8, 1.23456785, 1.2345678},
        {-1, 1234.5, 1234},  // as 0 places
        {-400, 2.5, 2},
        {kMin, 3.5, 4},
    };
    for (const auto& c : casos)
        EXPECT_EQ(ArredondarDecimal(c.casas, "T", c.valor), c.esperado) << c.casas << " casas, " << c.valor;

    const double maior = std::numeric_limits<double>::max();
    for (int casas : {0, 2, 7, kMax, kMin}) {
        for (double valor : {1e300, -1e300, 1.5e302, maior, -maior}) {
            const double r = ArredondarDecimal(casas, "T", valor);
            EXPECT_TRUE(std::isfinite(r)) << casas << " casas, " << valor;
            EXPECT_DOUBLE_EQ(r, valor) << casas << " casas";
        }
    }
}

// The rounding as first written: step 1 through the text formatFloat writes with one decimal more
// than the places, read back by parseFloat; step 2 as ArredondarDecimal does it.
double pelaEscrita(int casas, double valor) {
    if (!std::isfinite(valor)) return valor;
    casas = std::clamp(casas, 0, 7);
    const std::string mascara = "0." + std::string(static_cast<std::size_t>(casas + 1), '0');
    const double cortado =
        pdv::platform::format::parseFloat(pdv::platform::format::formatFloat(mascara, valor), ',')
            .value_or(valor);
    double potencia = 1;
    for (int i = 0; i < casas; ++i)
        potencia *= 10;
    const double escalado = cortado / (1.0 / potencia);
    if (!std::isfinite(escalado)) return cortado;
    return std::nearbyint(escalado) / potencia;
}

// The same double, bit for bit: the sign of a zero counts.
::testing::AssertionResult mesmoArredondamento(int casas, double valor) {
    const double esperado = pelaEscrita(casas, valor);
    const double obtido = ArredondarDecimal(casas, "T", valor);
    if (std::bit_cast<uint64_t>(esperado) == std::bit_cast<uint64_t>(obtido))
        return ::testing::AssertionSuccess();
    char texto[160];
    std::snprintf(texto, sizeof texto, "%d casas, %.17g: pela escrita %.17g, obtido %.17g", casas, valor,
                  esperado, obtido);
    return ::testing::AssertionFailure() << texto;
}

// Step 1 reads the value's digits without writing and reading a text: for every value it gives
// exactly what the text gave, zeros' signs included.
TEST_F(CasasDecimaisTest, PrimeiroPassoIgualAoDaEscrita) {
    const double maior = std::numeric_limits<double>::max();
    const double menor = std::numeric_limits<double>::denorm_min();
    std::vector<double> valores = {
        0.0,
        -0.0,
        menor,
        -menor,
        std::numeric_limits<double>::min(),
        maior,
        -maior,
        0.125,
        0.135,
        0.145,
        1.005,
        1.0051,
        2.675,
        1.015,
        1.025,
        0.045,
        8.345,
        12345.675,
        99.995,
        999999.995,
        0.0005,
        0.00049999999,
        0.0015,
        0.00025,
        1.23455,
        1.23465,
        2.00005,
        0.00000005,
        0.00000015,
        0.000000049999,
        9.99999995,
        1.23456785,
        0.4999999999999999,
        0.5,
        2.5,
        3.5,
        1e15,
        1e15 + 0.5,
        999999999999999.5,
        4503599627370495.5,
        9007199254740993.0,
        1e16,
        123456789012345.678,
        1e21,
        1e22,
        9.999999999999999e22,
        1e23,
        1.5e302,
        1e300,
        1e-5,
        1e-9,
        1e-300,
        0.1 + 0.2,
        85.5 * 0.1,
        1.1 * 1.1,
        19.99 * 3,
        0.07 * 100,
    };
    // Halves at 1 to 8 decimals, and the doubles just below and above each.
    for (double unidade = 0.1; unidade > 1e-9; unidade /= 10)
        for (double n : {0.0, 1.0, 2.0, 7.0, 12.0, 99.0, 12344.0}) {
            const double meio = (n + 0.5) * unidade;
            valores.insert(valores.end(), {meio, std::nextafter(meio, 0.0), std::nextafter(meio, 1e300)});
        }
    const std::size_t positivos = valores.size();
    for (std::size_t i = 0; i < positivos; ++i)
        valores.push_back(-valores[i]);
    for (int casas : {0, 1, 2, 3, 4, 5, 6, 7, 8, -1})
        for (double valor : valores)
            EXPECT_TRUE(mesmoArredondamento(casas, valor));

    // Random values: prices and quantities of a few decimals and their neighbours, halves, plain
    // fractions and any finite bit pattern. PDV_AMOSTRAS_ARREDONDAMENTO raises the count.
    const char* pedidas = std::getenv("PDV_AMOSTRAS_ARREDONDAMENTO");
    const long amostras = pedidas ? std::atol(pedidas) : 200000;
    std::mt19937_64 gerador(20261215);
    std::uniform_int_distribution<int64_t> inteiros(0, 10000000000000LL);
    std::uniform_int_distribution<int> decimais(0, 9);
    std::uniform_real_distribution<double> fracao(0, 1000000);
    long diferentes = 0;
    for (long i = 0; i < amostras && diferentes < 20; ++i) {
        double valor = 0;
        switch (i % 4) {
            case 0: {
                valor =
                    static_cast<double>(inteiros(gerador) % 1000000000) / std::pow(10.0, decimais(gerador));
                const int vizinho = static_cast<int>(gerador() % 3);
                if (vizinho == 1) valor = std::nextafter(valor, 0.0);
                if (vizinho == 2) valor = std::nextafter(valor, 1e300);
                break;
            }
            case 1:
                valor = (static_cast<double>(inteiros(gerador) % 100000000) + 0.5) /
                        std::pow(10.0, decimais(gerador));
                break;
            case 2:
                valor = fracao(gerador);
                break;
            default:
                do {
                    valor = std::bit_cast<double>(gerador());
                } while (!std::isfinite(valor));
        }
        if (gerador() % 2) valor = -valor;
        const int casas = static_cast<int>(gerador() % 8);
        if (!mesmoArredondamento(casas, valor)) {
            ++diferentes;
            ADD_FAILURE() << mesmoArredondamento(casas, valor).message();
        }
    }
}

TEST(CursorDeTela, AmpulhetaEnquantoEspera) {
    pdv::test::coreApplication();  // this thread is the application's
    std::vector<int16_t> cursores;
    setScreenCursor(kCursorHourglass);  // nothing installed: nothing happens
    seams::screenCursor.fill([&](int16_t c) { cursores.push_back(c); });
    {
        BusyCursor espera;
        EXPECT_EQ(cursores, std::vector<int16_t>{-11});
    }
    try {
        BusyCursor espera;
        throw std::runtime_error("falha do pedido");
    } catch (const std::runtime_error&) {
    }
    seams::screenCursor.fill({});
    EXPECT_EQ(cursores, (std::vector<int16_t>{-11, 0, -11, 0}));
}

// The hourglass nests: the first wait shows it, the last one's end takes it away; a wait on
// another thread never touches it.
TEST(CursorDeTela, AmpulhetaAninhadaEFundoSemCursor) {
    pdv::test::coreApplication();
    std::vector<int16_t> cursores;
    seams::screenCursor.fill([&](int16_t c) { cursores.push_back(c); });
    {
        BusyCursor conclusao;
        {
            BusyCursor chamada;
            BusyCursor outra;
        }
        EXPECT_EQ(cursores, std::vector<int16_t>{-11});
        std::thread([] {
            BusyCursor fundo;
            setScreenCursor(kCursorDefault);
        }).join();
        EXPECT_EQ(cursores, std::vector<int16_t>{-11});
    }
    std::thread([] { BusyCursor fundo; }).join();
    seams::screenCursor.fill({});
    EXPECT_EQ(cursores, (std::vector<int16_t>{-11, 0}));
}

}  // namespace
