// The shop clock is the one reader of the wall clock: no other source, the program's or a test's,
// reads the date, the time or the machine's zone, so every "now" and "today" is the shop's and a
// test sets it (support/relogio.h). The guard reads every .cpp, .h and .sql file of src/ and tests/
// line by line for the forms below; a statement whose parentheses stay open over lines is read
// whole, however long. Excepted by name:
// the shop clock's own unit, its own tests, the test support that sets the clock and the machine's
// zone, and this file (its table plants every form).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <istream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/caminhos.h"
#include "support/fonte.h"

namespace {

namespace fs = std::filesystem;

// One way of reading the clock or the zone: its name, pieces of text (lower case) one of which any
// line holding it holds, which spares the expression most lines, and the expression.
struct Forma {
    std::string nome;
    std::vector<std::string> pistas;
    std::regex padrao;
};

using pdv::test::fonte::kArgumento;

const std::vector<Forma>& formas() {
    const auto c = std::regex::ECMAScript;
    const auto ci = std::regex::ECMAScript | std::regex::icase;
    static const std::vector<Forma> lista = {
        // Qt's clocks.
        {"QDate::currentDate", {"currentdate"}, std::regex(R"(\bQDate::currentDate\b)", c)},
        {"QDateTime::current...", {"qdatetime::current"}, std::regex(R"(\bQDateTime::current\w*)", c)},
        {"QTime::currentTime", {"currenttime"}, std::regex(R"(\bQTime::currentTime\b)", c)},
        // The C++ library's and the C library's clocks.
        {"<clock>::now",
         {"_clock"},
         std::regex(R"(\b(?:system|high_resolution|utc|tai|gps|file)_clock\s*::\s*now\b)", c)},
        // A wall clock under another name (an alias, a typedef, a template's default), whose now()
        // the form above does not see: the clock itself, not a type of its (::time_point).
        {"<clock> alias",
         {"_clock"},
         std::regex(
             R"((?:\b\w+\s*=\s*(?:typename\s+)?|\btypedef\s+)(?:::\s*)?(?:std\s*::\s*)?(?:chrono\s*::\s*)?(?:system|high_resolution|utc|tai|gps|file)_clock\b(?!\s*::))",
             c)},
        // time(...) as the C library's: qualified (::time, std::time) or given nothing to fill, a
        // null pointer (with or without a suffix) or an address; a member named time (d.time(),
        // p->time, Foo::time) is not it.
        {"time()",
         {"time"},
         std::regex(
             R"((?:^|[^\w:])(?:std\s*)?::\s*time\s*\(|(?:^|[^\w.>:])time\s*\(\s*(?:NULL|nullptr|0[uUlL]*|&\s*[\w.>-]+)\s*\))",
             c)},
        {"gettimeofday", {"gettimeofday"}, std::regex(R"(\bgettimeofday\b)", c)},
        {"clock_gettime(CLOCK_REALTIME)", {"clock_realtime"}, std::regex(R"(\bCLOCK_REALTIME)", c)},
        {"timespec_get", {"timespec_get"}, std::regex(R"(\btimespec_get\b)", c)},
        // The machine's zone. SQLite's 'localtime' is the machine's zone too.
        {"localtime", {"localtime"}, std::regex(R"(\blocaltime(?:_r|_s)?\b)", ci)},
        {"mktime", {"mktime"}, std::regex(R"(\b(?:mktime|timelocal)\b)", c)},
        {"toLocalTime", {"tolocaltime"}, std::regex(R"(\btoLocalTime\b)", c)},
        {"Qt::LocalTime", {"localtime"}, std::regex(R"(\b(?:Qt|QTimeZone)\s*::\s*LocalTime\b)", c)},
        {"systemTimeZone", {"systemtimezone"}, std::regex(R"(\bsystemTimeZone(?:Id)?\b)", c)},
        // A QDateTime made without a time spec is in the machine's zone: a date and a time alone,
        // a day's start or end without a zone, milliseconds or seconds since the epoch alone.
        {"QDateTime(date, time)",
         {"qdatetime"},
         std::regex(R"(\bQDateTime(?:\s+\w+)?\s*[({]()" + kArgumento + "),(" + kArgumento + R"()[)}])", c)},
        {"startOfDay()", {"ofday"}, std::regex(R"(\b(?:startOfDay|endOfDay)\s*\(\s*\))", c)},
        {"fromMSecsSinceEpoch(ms)",
         {"secssinceepoch"},
         std::regex(R"(\bfromM?SecsSinceEpoch\s*\()" + kArgumento + R"(\))", c)},
        // SQLite's clock: a date function of 'now' (either quote, any case, a format first for
        // strftime), a date function given no time at all (it reads 'now'; a member's date() or
        // time() is not it), and the current_* keywords.
        {"SQLite 'now'",
         {"now"},
         std::regex(
             R"(\b(?:date|time|datetime|julianday|unixepoch|strftime|timediff)\s*\(\s*(?:\\?'[^']*'\s*,\s*|\\?"[^"]*"\s*,\s*)?\\?['"]now\\?['"])",
             ci)},
        {"SQLite date()",
         {"date", "time", "julianday", "unixepoch"},
         std::regex(R"((?:^|[^\w.>:])(?:date|time|datetime|julianday|unixepoch)\s*\(\s*\))", ci)},
        {"SQLite strftime(fmt)",
         {"strftime"},
         std::regex(R"((?:^|[^\w.>:])strftime\s*\()" + kArgumento + R"(\))", ci)},
        {"SQLite current_timestamp", {"current_"}, std::regex(R"(\bcurrent_(?:timestamp|date|time)\b)", ci)},
    };
    return lista;
}

std::string minusculas(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char ch) { return std::tolower(ch); });
    return s;
}

// A parameter as a function declares it ("const QDate& dia", "std::string_view fuso = {}"), not a
// value handed to a constructor.
bool declaraParametro(const std::string& argumento) {
    static const std::regex parametro(R"(^\s*(?:const\s+)?[\w:<>]+(?:\s*[&*]+\s*|\s+)\w+\s*(?:=[\s\S]*)?$)");
    return std::regex_match(argumento, parametro);
}

// The names of the forms a piece of source holds. "QDateTime name(two parameters)" is a function's
// declaration, not a value.
std::vector<std::string> leiturasDoRelogio(const std::string& texto) {
    std::vector<std::string> achadas;
    const std::string baixo = minusculas(texto);
    for (const Forma& f : formas()) {
        if (std::none_of(f.pistas.begin(), f.pistas.end(),
                         [&](const std::string& p) { return baixo.find(p) != std::string::npos; }))
            continue;
        for (auto it = std::sregex_iterator(texto.begin(), texto.end(), f.padrao);
             it != std::sregex_iterator(); ++it) {
            if (f.nome == "QDateTime(date, time)" &&
                (declaraParametro((*it)[1].str()) || declaraParametro((*it)[2].str())))
                continue;
            achadas.push_back(f.nome);
            break;
        }
    }
    return achadas;
}

// Every form read in a source, as "name:line: form": each statement (support/fonte.h) under the
// number of its first line.
std::vector<std::string> leiturasDoArquivo(std::istream& in, const std::string& nome) {
    std::vector<std::string> achados;
    for (const pdv::test::fonte::Instrucao& i : pdv::test::fonte::instrucoes(in))
        for (const std::string& forma : leiturasDoRelogio(i.texto))
            achados.push_back(nome + ":" + std::to_string(i.linha) + ": " + forma);
    return achados;
}

// Each form planted once, as code would write it; the lines that look alike and read no clock.
TEST(ShopClock, TheGuardKnowsEveryForm) {
    struct Caso {
        const char* linha;
        const char* forma;  // nullptr: nothing to find
    };
    const Caso casos[] = {
        {"const QDate d = QDate::currentDate();", "QDate::currentDate"},
        {"auto t = QDateTime::currentDateTimeUtc();", "QDateTime::current..."},
        {"qint64 ms = QDateTime::currentMSecsSinceEpoch();", "QDateTime::current..."},
        {"if (QTime::currentTime().hour() > 18) {", "QTime::currentTime"},
        {"auto a = std::chrono::system_clock::now();", "<clock>::now"},
        {"auto a = std::chrono::high_resolution_clock::now();", "<clock>::now"},
        {"using C = std::chrono::system_clock; auto t = C::now();", "<clock> alias"},
        {"typedef std::chrono::system_clock Relogio;", "<clock> alias"},
        {"template <class Clock = std::chrono::system_clock> struct Prazo;", "<clock> alias"},
        {"std::time_t t = std::time(nullptr);", "time()"},
        {"long t = time(NULL);", "time()"},
        {"srand(::time(0));", "time()"},
        {"time(&agora);", "time()"},
        {"std::srand(time(0L));", "time()"},
        {"const auto t = time(0UL);", "time()"},
        {"gettimeofday(&tv, nullptr);", "gettimeofday"},
        {"clock_gettime(CLOCK_REALTIME, &ts);", "clock_gettime(CLOCK_REALTIME)"},
        {"timespec_get(&ts, TIME_UTC);", "timespec_get"},
        {"localtime_r(&t, &tm);", "localtime"},
        {"std::time_t t = mktime(&tm);", "mktime"},
        {"return momento.toLocalTime();", "toLocalTime"},
        {"QDateTime d(dia, hora, Qt::LocalTime);", "Qt::LocalTime"},
        {"const QTimeZone z = QTimeZone::systemTimeZone();", "systemTimeZone"},
        {"s.agora = QDateTime(QDate(2025, 3, 14), QTime(15, 0));", "QDateTime(date, time)"},
        {"const QDateTime inicio(dia, QTime(0, 0));", "QDateTime(date, time)"},
        {"QDateTime fim{QDate(x.year(), 12, 31), QTime(23, 59)};", "QDateTime(date, time)"},
        {"const QDateTime meiaNoite = dia.startOfDay();", "startOfDay()"},
        {"QDate d = QDateTime::fromMSecsSinceEpoch(ms).date();", "fromMSecsSinceEpoch(ms)"},
        {"auto d = QDateTime::fromSecsSinceEpoch(segundos(a, b)).date();", "fromMSecsSinceEpoch(ms)"},
        {"\"insert into t (quando) values (datetime('now', 'localtime'))\"", "SQLite 'now'"},
        {R"x("select date(\"now\")")x", "SQLite 'now'"},
        {"\"where dia < DATETIME('NOW')\"", "SQLite 'now'"},
        {"\"select strftime('%Y', 'Now')\"", "SQLite 'now'"},
        {"create table t (quando text default (date(\"now\")));", "SQLite 'now'"},
        {"\"select date()\"", "SQLite date()"},
        {"\"insert into t (quando) values (datetime ( ))\"", "SQLite date()"},
        {"\"where unixepoch() - criado > 60\"", "SQLite date()"},
        {"\"select julianday() - julianday(emissao)\"", "SQLite date()"},
        {"update t set hora = TIME();", "SQLite date()"},
        {"\"select strftime('%Y-%m-%d %H:%M')\"", "SQLite strftime(fmt)"},
        {"\"select STRFTIME(?)\"", "SQLite strftime(fmt)"},
        {"update t set alterado = CURRENT_TIMESTAMP;", "SQLite current_timestamp"},
        {"insert into t values (current_date);", "SQLite current_timestamp"},
        // Look-alikes that read no clock.
        {"const QTime hora = momento.time();", nullptr},
        {"int time = 0; p->time(); r.time = QTime(9, 0);", nullptr},
        {"QTime QDateTime::time() const;", nullptr},
        {"QDateTime(d, t, Qt::OffsetFromUTC, s)", nullptr},
        {"return QDateTime(date, time, Qt::UTC);", nullptr},
        {"QDateTime utcDateTime(const QDate& date, const QTime& time);", nullptr},
        {"QDateTime ConverterData(const std::string& iso);", nullptr},
        {"QDateTime DataIsoLocal(std::string_view texto, std::string_view fuso = {});", nullptr},
        {"const QDateTime copia(outra);", nullptr},
        {"QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).date()", nullptr},
        {"auto t = std::chrono::steady_clock::now();", nullptr},
        {"std::strftime(buf, sizeof buf, \"%Y\", &tm);", nullptr},
        {"using TimePoint = std::chrono::system_clock::time_point;", nullptr},
        {"using Clock = std::chrono::steady_clock; Clock::now();", nullptr},
        {"QDate QDateTime::date() const; const QDate d = momento.date(); p->date();", nullptr},
        {"\"select date(emissao), strftime('%Y', emissao), unixepoch(criado) from t\"", nullptr},
        {"// \"now\" and \"today\" come from the shop clock", nullptr},
        {"platform::format::shopNow(); startup::AgoraIso();", nullptr},
    };
    std::set<std::string> plantadas;
    for (const Caso& k : casos) {
        const std::vector<std::string> achadas = leiturasDoRelogio(k.linha);
        if (k.forma) {
            EXPECT_TRUE(std::find(achadas.begin(), achadas.end(), k.forma) != achadas.end())
                << k.linha << " should read as " << k.forma;
            plantadas.insert(k.forma);
        } else {
            EXPECT_TRUE(achadas.empty()) << k.linha << " read as " << achadas.front();
        }
    }
    // Every form the guard knows is planted at least once above.
    for (const Forma& f : formas())
        EXPECT_TRUE(plantadas.count(f.nome)) << f.nome << " has no planted case";

    // A statement is read whole however many lines it takes, under its first line; parentheses in
    // comments and literals hold nothing open, so the lines after them are read on their own.
    std::istringstream fonte(
        "const QDateTime limite(\n"
        "    QDate(\n"
        "        2026,\n"
        "        12,\n"
        "        31\n"
        "    ),\n"
        "    QTime(\n"
        "        23,\n"
        "        59,\n"
        "        59\n"
        "    )\n"
        ");\n"
        "// a note (on the next lines\n"
        "const char* abre = \"(\"; const char a = '('; /* ( */ int n = 1'000;\n"
        "const QDate hoje = QDate::currentDate();\n");
    EXPECT_EQ(leiturasDoArquivo(fonte, "f.cpp"),
              (std::vector<std::string>{"f.cpp:1: QDateTime(date, time)", "f.cpp:15: QDate::currentDate"}));
}

TEST(ShopClock, IsTheOnlyReaderOfTheWallClock) {
    const fs::path fontes = pdv::test::caminho::fontes;
    const fs::path testes = pdv::test::caminho::testes;
    const fs::path raiz = fontes.parent_path();
    // The shop clock's own unit, its tests, the support that sets it and the machine's zone
    // (RelogioFixo, FusoDaMaquina), and this guard.
    const std::set<fs::path> excecoes = {
        "src/platform/format/shop_clock.cpp",
        "tests/platform/format/shop_clock_test.cpp",
        "tests/support/relogio.h",
        "tests/app/shop_clock_guard_test.cpp",
    };
    for (const fs::path& e : excecoes)
        ASSERT_TRUE(fs::exists(raiz / e)) << "an exception names a file that is gone: " << e;
    std::string achados;
    std::size_t lidos = 0;
    for (const fs::path& pasta : {fontes, testes}) {
        for (const fs::path& arquivo : pdv::test::fonte::arquivos(pasta, {".cpp", ".h", ".sql"})) {
            ++lidos;
            const fs::path nome = fs::relative(arquivo, raiz);
            if (excecoes.count(nome)) continue;
            std::ifstream in(arquivo);
            for (const std::string& achado : leiturasDoArquivo(in, nome.string()))
                achados += achado + "\n";
        }
    }
    EXPECT_GT(lidos, 500u) << "the source trees were not found at " << fontes << " and " << testes;
    EXPECT_TRUE(achados.empty()) << "the wall clock or the machine's zone read outside the shop clock:\n"
                                 << achados;
}

}  // namespace
