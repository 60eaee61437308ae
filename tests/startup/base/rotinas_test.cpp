/*
 * Checks the startup base routines: SQL number text, percentages, text cleanup and masks,
 * time-zone offsets and date parsing, splitting a scanned entry into quantity and code, CPF/CNPJ
 * and GTIN checks, money in words, and the file helpers for logs, conf.ini, zip extraction and
 * downloads. Date tests pin the shop clock with a RelogioFixo guard. Validators that speak through
 * dialogs run under ScopedDialogs, so each test checks both the return or SilentAbort and the
 * exact texts shown. File tests go through the ArquivosTest fixture, whose temporary home is where
 * every path they read or write resolves.
 */
#include "startup/base/rotinas.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <QRegularExpression>
#include <QString>

#include <cmath>
#include <stdexcept>

#include <thread>

#include "platform/dialogs/dialogs.h"
#include "platform/format/shop_clock.h"
#include "startup/backoffice/backoffice.h"
#include "startup/base/minizip_library.h"
#include "startup/base/version.h"
#include "startup/database/quv_conexao.h"
#include "startup/database/tabelas_terminal.h"
#include "support/backoffice/sample_back_office.h"
#include "support/missing_library.h"
#include "support/relogio.h"
#include "support/scripted_dialogs.h"
#include "support/temp_home.h"

using namespace pdv::startup;
using pdv::platform::dialogs::SilentAbort;

namespace {

TEST(FloatParaSql, SeteDecimaisComPontoELimites) {
    struct Caso {
        double valor;
        const char* texto;
    } casos[] = {
        {1.5, "1.5000000"},
        {-2, "-2.0000000"},
        {0, "0.0000000"},
        {0.1 + 0.2, "0.3000000"},
        {1234567.891, "1234567.8910000"},
        {500000000, "500000000.0000000"},
        {500000000.01, "0"},
        {600000000, "0"},
        {-99999999, "-99999999.0000000"},
        {-100000000, "0"},
        {0.00000005, "0.0000001"},
    };
    for (const auto& c : casos)
        EXPECT_EQ(FloatParaSql(c.valor), c.texto) << c.valor;
}

// Percentual gives the second value as a share of the first (50 of 200 is 25), and a zero base
// yields 0 rather than a division fault. ValorPercentual takes a percent of a value (12.5% of 80
// is 10). Truncar cuts toward zero, and a value too large for the integer yields 0.
TEST(Numeros, PercentuaisETextos) {
    EXPECT_DOUBLE_EQ(Percentual(200, 50), 25);
    EXPECT_DOUBLE_EQ(Percentual(0, 50), 0);
    EXPECT_DOUBLE_EQ(ValorPercentual(80, 12.5), 10);
    EXPECT_EQ(Truncar(-2.9), -2);
    EXPECT_EQ(Truncar(1e300), 0);
    EXPECT_EQ(InteiroParaTexto(-42), "-42");
    EXPECT_EQ(BoolParaTexto(true), "true");
}

// Codes 1 to 5 pick a fixed batch limit, and every other code, including 0, 6 and negatives, falls
// back to 75.
TEST(Numeros, QuantidadeRegistros) {
    std::pair<int, int> casos[] = {{1, 150},    {2, 300}, {3, 600}, {4, 900},
                                   {5, 999999}, {0, 75},  {6, 75},  {-1, 75}};
    for (auto [codigo, limite] : casos)
        EXPECT_EQ(QuantidadeRegistros(codigo), limite) << codigo;
}

// SubstituirTexto matches without regard to case, accented capitals included, so "açÃo" finds both
// "Ação" and "AÇÃO". RemoverMascara drops the dots, slash, dash, quotes and comma but keeps the
// space. The GUID must be upper-case hex in braces.
TEST(Textos, LimpezaEMascaras) {
    EXPECT_EQ(Aparar("\t  abc \r\n"), "abc");
    EXPECT_EQ(SubstituirTexto("Ação e AÇÃO", "açÃo", "x"), "x e x");
    EXPECT_EQ(RemoverMascara("12.345.678/0001-90 \"a,b\""), "12345678000190 ab");
    EXPECT_EQ(ApenasDigitos(" a1b2 3"), "123");
    EXPECT_EQ(SomenteNumeros("(11) 9999-0000"), "1199990000");
    EXPECT_EQ(FormatarCnpj("12345678000190"), "12.345.678/0001-90");
    EXPECT_EQ(Md5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_TRUE(QString::fromStdString(NovoGuid())
                    .contains(QRegularExpression(
                        "^\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}$")));
}

// The mask follows the digit count left after punctuation is stripped. Eight digits give a plain
// number; nine set the leading digit apart; ten and eleven add the area code in parentheses. With
// twelve digits the prefix decides: a leading 0 stays in front, and a leading 55 is written with
// no spaces around the parentheses. Lengths with no mask, such as three digits or none, come back
// unchanged.
TEST(Textos, MascaraTelefone) {
    std::pair<const char*, const char*> casos[] = {
        {"12345678", "1234-5678"},
        {"912345678", "9 1234-5678"},
        {"1132345678", "(11) 3234-5678"},
        {"11912345678", "(11) 9 1234-5678"},
        {"(11) 91234-5678", "(11) 9 1234-5678"},
        {"011912345678", "0(11) 9 1234-5678"},
        {"551132345678", "55(11)3234-5678"},
        {"5511912345678", "55(11)9 1234-5678"},
        {"123", "123"},
        {"", ""},
    };
    for (auto [entrada, saida] : casos)
        EXPECT_EQ(MascaraTelefone(entrada), saida) << entrada;
}

TEST(Datas, FusoIsoETextos) {
    // A text that is no date reads as the shop's now: the clock held a second before its midnight.
    const QDate hoje(2025, 4, 15);
    pdv::test::RelogioFixo relogio(pdv::test::horaLoja(hoje, QTime(23, 59, 59)));
    // Only the signed hour part counts: "-03:30" gives -3, an unsigned "05:00" is positive, and
    // text with no hour gives 0.
    EXPECT_EQ(HorasFuso("-03:00"), -3);
    EXPECT_EQ(HorasFuso("-04:00"), -4);
    EXPECT_EQ(HorasFuso("05:00"), 5);
    EXPECT_EQ(HorasFuso("+05:00"), 5);
    EXPECT_EQ(HorasFuso("-03:30"), -3);
    EXPECT_EQ(HorasFuso("xx"), 0);

    // With no offset argument, 12:00Z becomes 09:00, that is, -03:00 here. When the offset is
    // given and the text already carries it, the time stays 12:00.
    QDateTime local = DataIsoLocal("2024-01-01T12:00:00Z");
    EXPECT_EQ(local.date(), QDate(2024, 1, 1));
    EXPECT_EQ(local.time(), QTime(9, 0));
    EXPECT_EQ(DataIsoLocal("2024-01-01T12:00:00-03:00", "-03:00").time(), QTime(12, 0));
    // IsoParaDataHora keeps the text's own offset, so 12:00 at -03:00 is 15:00 in UTC.
    EXPECT_EQ(IsoParaDataHora("2024-01-01T12:00:00-03:00").toUTC().time(), QTime(15, 0));
    EXPECT_THROW(DataIso("01/01/2024"), InvalidConversion);

    EXPECT_EQ(TextoParaData("2025-04-15T10:00:00").date(), QDate(2025, 4, 15));
    // A date that does not exist in the calendar is read as the fixed clock's day, not rejected.
    EXPECT_EQ(TextoParaData("2025-02-30").date(), hoje);
    EXPECT_TRUE(QString::fromStdString(AgoraIso())
                    .contains(QRegularExpression("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z$")));
}

TEST(Datas, AsDoBackOfficeEstaoNoFusoDele) {
    // Whatever offset the text carries, the back office's local time is at -03:00.
    EXPECT_EQ(DataBackOffice("2026-12-16T01:30:00Z").date(), QDate(2026, 12, 15));
    EXPECT_EQ(DataBackOffice("2026-12-16T01:30:00Z").time(), QTime(22, 30));
    EXPECT_EQ(DataBackOffice("2026-12-15T22:30:00-04:00").time(), QTime(23, 30));
    EXPECT_THROW(DataBackOffice("15/12/2026"), InvalidConversion);
    // Its day begins at its midnight, which it is sent in UTC.
    EXPECT_EQ(InicioDiaBackOffice(QDate(2026, 12, 13)), "2026-12-13 03:00");
    EXPECT_EQ(InicioDiaBackOffice(QDate(2028, 2, 29)), "2028-02-29 03:00");
    // The year's last minute at -04:00 is 00:59 of the next year at -03:00, so AgoraBackOffice
    // crosses both the day and the year.
    pdv::test::RelogioFixo relogio(pdv::test::horaLoja(QDate(2026, 12, 31), QTime(23, 59), -4));
    EXPECT_EQ(AgoraBackOffice().date(), QDate(2027, 1, 1));
    EXPECT_EQ(AgoraBackOffice().time(), QTime(0, 59));
}

TEST(Datas, DataDoDia) {
    pdv::test::ScopedDialogs dialogs;
    const QDate ref(2025, 4, 15);
    // The number names a day in the reference's month. "31" in a 30-day month comes back as the
    // reference date itself without a dialog, while "29" in a leap February is accepted.
    EXPECT_EQ(DataDoDia("10", ref), QDate(2025, 4, 10));
    EXPECT_EQ(DataDoDia("31", ref), ref);
    EXPECT_EQ(DataDoDia("29", QDate(2024, 2, 3)), QDate(2024, 2, 29));
    for (const char* invalido : {"0", "x", "32"}) {
        EXPECT_THROW(DataDoDia(invalido, ref), SilentAbort) << invalido;
    }
    // Each of the three invalid inputs shows the same dialog once before its SilentAbort.
    EXPECT_EQ(dialogs->texts(), std::vector<std::string>(3, "Dia Invalido"));
}

// A number before '*', 'X' or 'x' is the quantity, with a comma as decimal mark. An empty quantity
// means 1, and an empty code is allowed. The text is upper-cased. A dot decimal, an exponent or a
// sign leaves the whole entry as the code with quantity 1. Codes are cut to 20 characters. A
// quantity money cannot hold gives 0 and keeps the code. With no layout, porValor always ends
// false.
TEST(Entradas, QuantidadeECodigo) {
    struct Caso {
        const char* entrada;
        const char* texto;
        double quantidade;
    } casos[] = {
        {"3*7891234567895", "7891234567895", 3},
        {"2,5X123", "123", 2.5},
        {"2,5x123", "123", 2.5},
        {"*123", "123", 1},
        {"2X", "", 2},
        {"ABX12", "ABX12", 1},
        {"1.5*99", "1.5*99", 1},
        {"1e5*99", "1E5*99", 1},  // no exponent makes a quantity
        {"2E1X99", "2E1X99", 1},
        {"-2*99", "-2*99", 1},
        {"7891234567895", "7891234567895", 1},
        {"2*123456789012345678901234", "12345678901234567890", 2},
        {"1000000000000000*16", "16", 0},  // more than money holds: no quantity
    };
    for (const auto& c : casos) {
        std::string texto = c.entrada;
        double q = 0;
        bool porValor = true;
        splitQuantityAndCode(texto, q, porValor, "");
        EXPECT_EQ(texto, c.texto) << c.entrada;
        EXPECT_DOUBLE_EQ(q, c.quantidade) << c.entrada;
        EXPECT_FALSE(porValor) << c.entrada;
    }
}

// In the layout, the leading '2' is the prefix to match, C the product code, T a total with two
// decimals (12345 is 123.45, porValor true), P a weight with three decimals (01500 is 1.5,
// porValor false), and D the check digit. The blanks around the first layout are trimmed away.
TEST(Entradas, EtiquetaDeBalanca) {
    std::string texto = "2001234123456";
    double q = 0;
    bool porValor = false;
    splitQuantityAndCode(texto, q, porValor, " 2CCCCCCTTTTTD ");
    EXPECT_EQ(texto, "001234");
    EXPECT_DOUBLE_EQ(q, 123.45);
    EXPECT_TRUE(porValor);

    // "2|01234|0|01500|9" splits into prefix, five code digits, the literal 0, five weight digits
    // and the check digit.
    const std::string peso = "2CCCCC0PPPPPD";
    texto = "2012340015009";
    splitQuantityAndCode(texto, q, porValor, peso);
    EXPECT_EQ(texto, "01234");
    EXPECT_DOUBLE_EQ(q, 1.5);
    EXPECT_FALSE(porValor);

    // A quantity was typed: the label is not decoded.
    texto = "3*2012340015009";
    splitQuantityAndCode(texto, q, porValor, peso);
    EXPECT_EQ(texto, "2012340015009");
    EXPECT_DOUBLE_EQ(q, 3);

    // Another prefix: not a label of this layout.
    texto = "7891234567895";
    splitQuantityAndCode(texto, q, porValor, peso);
    EXPECT_EQ(texto, "7891234567895");

    // No layout: labels are not decoded.
    texto = "2001234012345";
    // A layout of blanks alone decodes nothing, and the quantity resets to 1.
    splitQuantityAndCode(texto, q, porValor, "  ");
    EXPECT_EQ(texto, "2001234012345");
    EXPECT_DOUBLE_EQ(q, 1);
}

TEST(Documentos, CpfCnpj) {
    pdv::test::ScopedDialogs dialogs;
    // The second argument only decides whether a wrong length is announced. Bad check digits, or a
    // CPF of one repeated digit, show "CPF inválido" or "CNPJ inválido" either way.
    EXPECT_TRUE(ValidarCpfCnpj("529.982.247-25", true));
    EXPECT_TRUE(ValidarCpfCnpj("11.222.333/0001-81", true));
    EXPECT_TRUE(dialogs->texts().empty());

    EXPECT_FALSE(ValidarCpfCnpj("529.982.247-24", false));
    EXPECT_FALSE(ValidarCpfCnpj("111.111.111-11", false));
    EXPECT_FALSE(ValidarCpfCnpj("11.222.333/0001-82", false));
    EXPECT_EQ(dialogs->texts(), (std::vector<std::string>{"CPF inválido", "CPF inválido", "CNPJ inválido"}));

    dialogs->clear();
    EXPECT_FALSE(ValidarCpfCnpj("123456789012", false));
    EXPECT_TRUE(dialogs->texts().empty());
    EXPECT_FALSE(ValidarCpfCnpj("123456789012", true));
    EXPECT_EQ(dialogs->texts(), std::vector<std::string>{"Documento Invalido"});

    dialogs->clear();
    EXPECT_NO_THROW(ValidacaoDocumento("52998224725"));
    // ValidacaoDocumento turns the same checks into a SilentAbort after the dialog, and a length
    // that is neither CPF nor CNPJ gets the generic text.
    EXPECT_THROW(ValidacaoDocumento("123"), SilentAbort);
    EXPECT_THROW(ValidacaoDocumento("52998224724"), SilentAbort);
    EXPECT_EQ(dialogs->texts(), (std::vector<std::string>{"Documento Invalido", "CPF inválido"}));
}

TEST(Documentos, Gtin) {
    pdv::test::ScopedDialogs dialogs;
    // GTIN-13, GTIN-8, GTIN-12 and GTIN-14 with correct check digits all pass.
    for (const char* valido : {"7891234567895", "96385074", "036000291452", "17891234567892"}) {
        EXPECT_TRUE(ValidarGtin(valido, true, -1)) << valido;
    }
    // With reporting off, a bad digit or bad length returns false silently. With it on, the call
    // shows a dialog and throws. An item number of 0 or more is appended as "(item:N)", and -1
    // omits it.
    EXPECT_FALSE(ValidarGtin("7891234567896", false, 3));
    EXPECT_FALSE(ValidarGtin("123", false, 3));
    EXPECT_TRUE(dialogs->texts().empty());
    EXPECT_THROW(ValidarGtin("7891234567896", true, 3), SilentAbort);
    EXPECT_THROW(ValidarGtin("7891234567896", true, -1), SilentAbort);
    auto textos = dialogs->texts();
    ASSERT_EQ(textos.size(), 2u);
    EXPECT_EQ(textos[0], "GTIN inválido: dígito verificador não confere (item:3)");
    EXPECT_EQ(textos[1], "GTIN inválido: dígito verificador não confere");
}

// The words follow Portuguese rules: singular "real" and "centavo", "cem" alone but "cento e"
// before more, "e" between groups, "de reais" after whole millions, and "menos" before negatives.
TEST(Extenso, ValoresEmPalavras) {
    std::pair<double, const char*> casos[] = {
        {0, "zero reais"},
        {1, "um real"},
        {0.01, "um centavo"},
        {0.5, "cinquenta centavos"},
        {2.05, "dois reais e cinco centavos"},
        {100, "cem reais"},
        {101, "cento e um reais"},
        {120.5, "cento e vinte reais e cinquenta centavos"},
        {1000, "mil reais"},
        {1500, "mil e quinhentos reais"},
        {1234.56, "mil duzentos e trinta e quatro reais e cinquenta e seis centavos"},
        {2001, "dois mil e um reais"},
        {1000000, "um milhão de reais"},
        {1200000, "um milhão e duzentos mil reais"},
        {2500000.1, "dois milhões e quinhentos mil reais e dez centavos"},
        {19.99, "dezenove reais e noventa e nove centavos"},
        // The cents the printed figure shows, though the double lies just under the half.
        {1.005, "um real e um centavo"},
        {0.285, "vinte e nove centavos"},
        {-2.05, "menos dois reais e cinco centavos"},
    };
    for (auto [valor, texto] : casos)
        EXPECT_EQ(ValorExtenso(valor), texto) << valor;
    // A value money cannot hold is refused, never written as "zero reais".
    for (double fora : {std::nan(""), HUGE_VAL, 1e300})
        EXPECT_THROW(ValorExtenso(fora), std::range_error) << fora;
}

// Each test gets its own temporary home; home_.read and home_.write resolve paths inside it.
class ArquivosTest : public ::testing::Test {
  protected:
    pdv::test::TempHome home_;
};

TEST_F(ArquivosTest, GravarLogAcrescentaLinhasDeVariasThreads) {
    // The version given here is stamped on every log line until it is reset at the end of the
    // test.
    setLogVersion("9.9.9");
    GravarLog("primeira");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 100; ++i)
                GravarLog("t" + std::to_string(t) + " linha " + std::to_string(i), "log_teste");
        });
    }
    for (auto& th : threads)
        th.join();
    std::string log = home_.read("log.txt");
    EXPECT_TRUE(QString::fromStdString(log).contains(QRegularExpression(
        "^\\d\\d-\\d\\d-\\d{4} \\d\\d:\\d\\d:\\d\\d \\| versão : 9\\.9\\.9 => primeira\\n$")))
        << log;
    std::string outro = home_.read("log_teste.txt");
    // Four threads times 100 lines must give exactly 400 newlines and 400 well-formed lines, so no
    // write was cut into or lost.
    EXPECT_EQ(std::count(outro.begin(), outro.end(), '\n'), 400);
    EXPECT_EQ(QString::fromStdString(outro).count(QRegularExpression(" => t\\d linha \\d+\\n")), 400);
    // Restored so that later tests log the real version.
    setLogVersion(kVersaoLog);
    // The logs carry the version the windows show, without its stage.
    EXPECT_EQ(std::string(kVersaoTela).rfind(std::string(kVersaoLog) + " (", 0), 0u) << kVersaoTela;
}

TEST_F(ArquivosTest, ConfLeEGravaMantendoOResto) {
    // The existing file has a comment, capitalised names and a section in lower case. The writes
    // below must leave all of them as they are.
    home_.write("conf.ini", "; comentário\n[Geral]\nTeste=false\n\n[posprinter]\nporta=COM1\n");
    EXPECT_EQ(LerConf(setting("geral", "teste")), "false");  // names read ignoring case
    EXPECT_EQ(LerConf(setting("logo", "fileName")), "");     // missing: the key's default
    // A key that is absent from the file still reads its built-in default.
    EXPECT_EQ(LerConf(setting("backoffice", "pdv")), "https://pdv.tobrik.example/");
    // An existing key is rewritten in place under its section as spelled in the file, and a new
    // section is appended at the end.
    GravarConf(setting("PosPrinter", "Porta"), "TCP:127.0.0.1:9100");
    GravarConf(setting("logo", "fileName"), "logo.png");
    EXPECT_EQ(LerConf(setting("PosPrinter", "Porta")), "TCP:127.0.0.1:9100");
    std::string conf = home_.read("conf.ini");
    EXPECT_EQ(conf.rfind("; comentário\n[Geral]\nTeste=false\n\n[posprinter]\n", 0), 0u) << conf;
    EXPECT_NE(conf.find("[logo]\nfileName=logo.png"), std::string::npos) << conf;
}

TEST_F(ArquivosTest, FusoHorarioEPais) {
    pdv::test::ScopedDialogs dialogs;
    // Before any company data exists, and even with the tables empty, the offset falls back to
    // -03:00.
    DataModuleCreate();
    EXPECT_EQ(FusoHorario(), "-03:00");  // before the first import
    TConexao c;
    c.ExecutaSQL(
        "create table empresa (id integer, parametros_geral_id integer);"
        "create table parametros_geral (id integer, time_zone_id integer);"
        "create table time_zone (id integer, utc text);"
        "create table ibge_pais (codigo_pais integer, pais text);"
        "insert into ibge_pais values (1058, 'BRASIL');"
        "insert into ibge_pais values (2496, 'JAPÃO');",
        "t");
    EXPECT_EQ(FusoHorario(), "-03:00");
    // The offset is reached through empresa, then its parametros_geral, then that row's time_zone.
    c.ExecutaSQL(
        "insert into empresa values (1, 7); insert into parametros_geral values (7, 3);"
        "insert into time_zone values (3, '-04:00');",
        "t");
    EXPECT_EQ(FusoHorario(), "-03:00") << "read once and kept until the company's data changes";
    // Forgetting the cached offset makes the next call read the tables again.
    pdv::platform::format::forgetShopOffset();
    EXPECT_EQ(FusoHorario(), "-04:00");
    // The shop's "now" and "today" follow it: 01:30 in UTC is still the day before in Manaus.
    {
        pdv::test::RelogioFixo relogio(pdv::test::horaLoja(QDate(2026, 12, 16), QTime(1, 30), 0));
        EXPECT_EQ(HojeLoja(), QDate(2026, 12, 15));
        // At -04:00, 01:30Z is 21:30 of the day before. AgoraIso stays in UTC.
        EXPECT_EQ(Agora().time(), QTime(21, 30));
        EXPECT_EQ(AgoraIso(), "2026-12-16T01:30:00.000Z");
        EXPECT_EQ(TextoParaData("nada").date(), QDate(2026, 12, 15));
    }
    // A new database forgets the offset of the old one.
    DataModuleCreate();
    EXPECT_EQ(FusoHorario(), "-04:00");
    c.ExecutaSQL("update time_zone set utc = '-05:00'", "t");
    DataModuleCreate();
    EXPECT_EQ(FusoHorario(), "-05:00");

    // Country names match without regard to case, accented letters included. A name that matches
    // no row shows a dialog and throws.
    EXPECT_EQ(ValidaPais("Brasil"), 1058);
    EXPECT_EQ(ValidaPais("japão"), 2496);
    EXPECT_THROW(ValidaPais("Brasil' or '1'='1"), SilentAbort);
    EXPECT_EQ(dialogs->texts(), std::vector<std::string>{"Pais informado invalido"});
    // Releases the data module so that the next test starts with a new one.
    Tdm::destroy();
}

// Writes each (name, content) pair as a deflated entry. The ASSERTs end only this helper, not the
// calling test.
void escreverZip(const std::filesystem::path& arquivo,
                 const std::vector<std::pair<std::string, std::string>>& entradas) {
    zipFile z = zipOpen64(arquivo.string().c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(z, nullptr);
    for (const auto& [nome, conteudo] : entradas) {
        zip_fileinfo info{};
        ASSERT_EQ(zipOpenNewFileInZip(z, nome.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                      Z_DEFAULT_COMPRESSION),
                  ZIP_OK);
        zipWriteInFileInZip(z, conteudo.data(), static_cast<unsigned>(conteudo.size()));
        zipCloseFileInZip(z);
    }
    zipClose(z, nullptr);
}

TEST_F(ArquivosTest, DescompactarMantemPastasERecusaSaidas) {
    escreverZip(home_ / "bom.zip", {{"schemas/NFe/nfe_v4.00.xsd", "<xsd/>"}, {"leia.txt", "ok"}});
    // Entry folders are recreated under the destination.
    Descompactar(home_ / "bom.zip", home_ / "saida");
    EXPECT_EQ(home_.read("saida/schemas/NFe/nfe_v4.00.xsd"), "<xsd/>");
    EXPECT_EQ(home_.read("saida/leia.txt"), "ok");

    // The absolute entry names a file in this test's own folder, where the check below can look.
    const std::string absoluta = (home_.root() / "fora.txt").string();
    for (const std::string& ruim : {std::string("../fora.txt"), absoluta, std::string("a/../../fora.txt"),
                                    std::string("C:\\fora.txt"), std::string("..\\fora.txt")}) {
        // Removed first, so that each pass writes its archive from no file at all.
        std::filesystem::remove(home_ / "ruim.zip");
        escreverZip(home_ / "ruim.zip", {{ruim, "x"}});
        // Parent steps, an absolute path, a drive letter and a backslash parent all make
        // Descompactar throw.
        EXPECT_THROW(Descompactar(home_ / "ruim.zip", home_ / "saida2"), std::runtime_error) << ruim;
    }
    // None of them landed anywhere in the test's folders: the home and the two around it.
    for (const auto& e : std::filesystem::recursive_directory_iterator(home_.root()))
        EXPECT_EQ(e.path().filename().string().find("fora.txt"), std::string::npos) << e.path();
    home_.write("quebrado.zip", "isto não é zip");
    // A file that is not a zip fails in the same way instead of extracting nothing.
    EXPECT_THROW(Descompactar(home_ / "quebrado.zip", home_ / "saida3"), std::runtime_error);
}

// Without minizip nothing is extracted and the failure names the library.
TEST_F(ArquivosTest, DescompactarSemMinizipDizPorque) {
    escreverZip(home_ / "bom.zip", {{"leia.txt", "ok"}});
    {
        // While this guard lives, minizip cannot be loaded. The error must contain the library's
        // soname, and no output folder may be created.
        pdv::test::MissingLibrary ausente(minizipLibrary());
        try {
            Descompactar(home_ / "bom.zip", home_ / "saida");
            ADD_FAILURE() << "extraído sem minizip";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(ausente.soname()), std::string::npos) << e.what();
        }
        EXPECT_FALSE(std::filesystem::exists(home_ / "saida"));
    }
    // Once the guard is gone, the same call extracts normally.
    Descompactar(home_ / "bom.zip", home_ / "saida");
    EXPECT_EQ(home_.read("saida/leia.txt"), "ok");
}

TEST_F(ArquivosTest, BaixarArquivo) {
    // A local server that serves files/, records each request and can drop a connection on
    // request.
    pdv::test::SampleBackOffice backoffice;
    backoffice.start();
    std::string erro;
    const std::string pasta = (home_ / "baixados").string();

    ASSERT_TRUE(BaixarArquivo(backoffice.baseUrl() + "files/leia-me.txt", "leia.txt", pasta, erro)) << erro;
    EXPECT_TRUE(erro.empty());
    EXPECT_FALSE(home_.read("baixados/leia.txt").empty());
    auto pedidos = backoffice.requests();
    ASSERT_FALSE(pedidos.empty());
    bool userAgent = false;
    for (const auto& [nome, valor] : pedidos.back().headers) {
        // The last request must carry this exact User-Agent value.
        if (nome == "User-Agent") userAgent = valor == "TobrikPDV/1.0";
    }
    EXPECT_TRUE(userAgent);

    const std::string antes = home_.read("baixados/leia.txt");
    const std::string url404 = backoffice.baseUrl() + "files/nao-existe.txt";
    // A 404 returns false with the status and URL in erro, and the earlier file stays byte for
    // byte.
    EXPECT_FALSE(BaixarArquivo(url404, "leia.txt", pasta, erro));
    EXPECT_EQ(erro, "HTTP 404 ao baixar " + url404);
    EXPECT_EQ(home_.read("baixados/leia.txt"), antes);  // a failed download changes nothing

    // The next connection is closed without a reply; the download fails and again leaves the file
    // untouched.
    backoffice.dropNext();
    EXPECT_FALSE(BaixarArquivo(backoffice.baseUrl() + "files/leia-me.txt", "leia.txt", pasta, erro));
    EXPECT_EQ(home_.read("baixados/leia.txt"), antes);

    // Port 1 on loopback refuses the connection, and the message begins with the method's failure
    // text and the URL.
    EXPECT_FALSE(BaixarArquivo("http://127.0.0.1:1/x", "y.txt", pasta, erro));
    EXPECT_EQ(erro.rfind("Falha HTTPMethod em http://127.0.0.1:1/x (código ", 0), 0u) << erro;

    // The folder is taken trimmed: blanks alone are no folder and ask nothing; blanks around a
    // folder's name are not part of it. A folder with blanks would be relative to the process's
    // folder: the test works from its home, so nothing can land outside it.
    struct NaPasta {
        // Changes the working directory for the rest of the test and restores it when the test
        // ends.
        std::filesystem::path antes = std::filesystem::current_path();
        explicit NaPasta(const std::filesystem::path& p) { std::filesystem::current_path(p); }
        ~NaPasta() { std::filesystem::current_path(antes); }
    } naHome(home_.dir());
    const std::size_t pedidosAntes = backoffice.requests().size();
    for (const std::string& vazia : {std::string(), std::string("   "), std::string(" \t ")}) {
        EXPECT_FALSE(BaixarArquivo(backoffice.baseUrl() + "files/leia-me.txt", "leia.txt", vazia, erro));
        EXPECT_EQ(erro, "Diretório de destino não informado.") << "[" << vazia << "]";
    }
    // No request was sent for any blank folder.
    EXPECT_EQ(backoffice.requests().size(), pedidosAntes);
    // The name and the folder are both trimmed, so the file lands in "dl/leia.txt" inside the
    // home.
    ASSERT_TRUE(BaixarArquivo(backoffice.baseUrl() + "files/leia-me.txt", " leia.txt ", " dl ", erro))
        << erro;
    EXPECT_EQ(home_.read("dl/leia.txt"), antes);
    for (const auto& e : std::filesystem::directory_iterator(home_.dir()))
        EXPECT_EQ(e.path().filename().string().find(' '), std::string::npos) << e.path();
    // A name of ".." is refused. "../../fora.txt" succeeds, but only its last part is used, so the
    // file lands inside the target folder.
    EXPECT_FALSE(BaixarArquivo(backoffice.baseUrl() + "files/leia-me.txt", "..", pasta, erro));
    EXPECT_TRUE(BaixarArquivo(backoffice.baseUrl() + "files/leia-me.txt", "../../fora.txt", pasta, erro));
    EXPECT_TRUE(std::filesystem::exists(home_ / "baixados/fora.txt"));
}

}  // namespace
