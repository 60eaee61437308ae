// The shop clock is the program's one reader of the wall clock: no other source reads the date,
// the time or the machine's zone, so every "now" and "today" is the shop's.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/caminhos.h"

namespace {

namespace fs = std::filesystem;

TEST(ShopClock, IsTheOnlyReaderOfTheWallClock) {
    const fs::path fontes = pdv::test::caminho::fontes;
    const fs::path relogio = fontes / "platform" / "format" / "shop_clock.cpp";
    ASSERT_TRUE(fs::exists(relogio)) << relogio;
    const std::vector<std::string> leitores = {
        "QDate::currentDate",
        "QDateTime::currentDateTime",
        "QDateTime::currentMSecsSinceEpoch",
        "QDateTime::currentSecsSinceEpoch",
        "QTime::currentTime",
        "system_clock::now",
        "localtime",
        "std::time(",
        "time(nullptr)",
        "gettimeofday",
        "clock_gettime(CLOCK_REALTIME",
        // The machine's time zone.
        "toLocalTime",
        "Qt::LocalTime",
        "systemTimeZone",
        // SQLite's clock is the machine's too.
        "'now'",
        "current_timestamp",
        "CURRENT_TIMESTAMP",
        "current_date",
        "CURRENT_DATE",
    };
    std::string achados;
    int lidos = 0;
    for (const auto& entrada : fs::recursive_directory_iterator(fontes)) {
        if (!entrada.is_regular_file()) continue;
        const std::string ext = entrada.path().extension().string();
        if (ext != ".cpp" && ext != ".h") continue;
        ++lidos;
        if (fs::equivalent(entrada.path(), relogio)) continue;
        std::ifstream in(entrada.path());
        std::string linha;
        for (int n = 1; std::getline(in, linha); ++n) {
            for (const std::string& leitor : leitores)
                if (linha.find(leitor) != std::string::npos)
                    achados += fs::relative(entrada.path(), fontes).string() + ":" + std::to_string(n) +
                               ": " + leitor + "\n";
        }
    }
    EXPECT_GT(lidos, 100) << "the source tree was not found at " << fontes;
    EXPECT_TRUE(achados.empty()) << "the wall clock read outside the shop clock:\n" << achados;
}

}  // namespace
