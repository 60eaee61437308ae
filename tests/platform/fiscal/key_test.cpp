#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/fiscal/datetime.h"
#include "platform/fiscal/decimal.h"
#include "platform/fiscal/key.h"
#include "platform/fiscal/nota.h"

namespace f = pdv::platform::fiscal;

namespace {

// The check digit written out from the layout's rule, independently of the code under test:
// weights 2..9 from the rightmost digit, repeating; remainder 0 or 1 gives 0, else 11 - r.
int manualCheckDigit(const std::string& digits43, int* weightedSum = nullptr) {
    int sum = 0;
    for (int i = 0; i < 43; ++i) {
        const int fromRight = 42 - i;
        sum += (digits43[static_cast<std::size_t>(i)] - '0') * (2 + fromRight % 8);
    }
    if (weightedSum) *weightedSum = sum;
    return sum % 11 < 2 ? 0 : 11 - sum % 11;
}

}  // namespace

TEST(AccessKey, CheckDigitOfTheLayoutsExample) {
    // The layout manual's worked example: weighted sum 644, remainder 6, check digit 5.
    const std::string example = "5206043300991100250655012000000780026730161";
    int sum = 0;
    EXPECT_EQ(manualCheckDigit(example, &sum), 5);
    EXPECT_EQ(sum, 644);
    EXPECT_EQ(f::keyCheckDigit(example), 5);
}

TEST(AccessKey, RemaindersZeroAndOneGiveZero) {
    // Search a few keys whose remainder is 0 and 1: both must give 0, never 11 or 10.
    std::set<int> remainders;
    for (int n = 0; n < 200 && remainders.size() < 2; ++n) {
        std::string digits = "3526121122233300018165001000000" + std::to_string(100 + n) + "140302010";
        digits.resize(43, '0');
        int sum = 0;
        manualCheckDigit(digits, &sum);
        if (sum % 11 > 1) continue;
        remainders.insert(sum % 11);
        EXPECT_EQ(f::keyCheckDigit(digits), 0) << digits;
    }
    EXPECT_EQ(remainders.size(), 2u);
}

TEST(AccessKey, BuiltFromTheNotesFieldsInTheLayoutsOrder) {
    f::InfNFe inf;
    inf.ide.cUF = 52;
    inf.ide.dhEmi = "2026-04-30T10:00:00-03:00";
    inf.emit.CNPJ = "33.009.911/0025-06";
    inf.ide.mod = 55;
    inf.ide.serie = 12;
    inf.ide.nNF = 780;
    inf.ide.tpEmis = 1;
    inf.ide.cNF = 2673016;
    const std::string withoutDigit =
        "52"
        "2604"
        "33009911002506"
        "55"
        "012"
        "000000780"
        "1"
        "02673016";
    const std::string key = f::fillKey(inf);
    EXPECT_EQ(key, withoutDigit + std::to_string(manualCheckDigit(withoutDigit)));
    EXPECT_EQ(inf.Id, "NFe" + key);
    EXPECT_EQ(inf.ide.cDV, key.back() - '0');

    // An issuer with a CPF only: zeros in front to 14 digits.
    inf.emit.CNPJ.clear();
    inf.emit.CPF = "123.456.789-09";
    EXPECT_EQ(f::accessKey(inf).substr(6, 14), "00012345678909");
}

TEST(AccessKey, PartsThatDoNotFitAreRefused) {
    f::InfNFe inf;
    inf.ide.cUF = 35;
    inf.ide.dhEmi = "2026-12-14T10:00:00-03:00";
    inf.emit.CNPJ = "11222333000181";
    inf.ide.nNF = 1;
    EXPECT_NO_THROW(f::accessKey(inf));
    for (auto change : std::vector<void (*)(f::InfNFe&)>{
             [](f::InfNFe& i) { i.ide.nNF = 1000000000; },
             [](f::InfNFe& i) { i.ide.serie = 1000; },
             [](f::InfNFe& i) { i.ide.cNF = 100000000; },
             [](f::InfNFe& i) { i.ide.dhEmi = ""; },
             [](f::InfNFe& i) { i.emit.CNPJ = ""; },
         }) {
        f::InfNFe bad = inf;
        change(bad);
        EXPECT_THROW(f::accessKey(bad), std::invalid_argument);
    }
    EXPECT_THROW(f::keyCheckDigit("123"), std::invalid_argument);
}

TEST(AccessKey, CnfIsNeverTheNoteNumberNorARefusedForm) {
    // A source that first offers exactly what must be refused, then an acceptable value.
    const std::vector<std::uint32_t> offers = {1234, 100001234, 11111111, 12345678, 0, 56789012, 31415926};
    std::size_t next = 0;
    const int cnf = f::drawCNF(1234, [&] { return offers.at(next++); });
    EXPECT_EQ(cnf, 31415926);
    EXPECT_EQ(next, offers.size());

    // From the system's random source: eight digits, never nNF (a one-digit nNF is the likely
    // collision of a weak draw that keeps small values).
    for (int i = 0; i < 2000; ++i) {
        const int drawn = f::drawCNF(7);
        ASSERT_GE(drawn, 0);
        ASSERT_LT(drawn, 100000000);
        ASSERT_NE(drawn, 7);
    }
}

TEST(Decimal, WritesExactlyTheAskedDecimalsRoundingHalvesToEven) {
    struct Case {
        const char* value;
        int decimals;
        const char* text;
    };
    for (const Case& c : std::vector<Case>{
             {"3", 2, "3.00"},
             {"0.1", 10, "0.1000000000"},
             {"3.3333333333", 10, "3.3333333333"},
             {"1.005", 2, "1.00"},
             {"1.015", 2, "1.02"},
             {"2.675", 2, "2.68"},  // binary floating point would give 2.67
             {"-0.125", 2, "-0.12"},
             {"1234567890123.45", 2, "1234567890123.45"},
             {"0.00004", 4, "0.0000"},
             {"99999999999", 10, "99999999999.0000000000"},  // the layout's largest unit value
         }) {
        EXPECT_EQ(f::Decimal::parse(c.value).text(c.decimals), c.text) << c.value;
    }
    EXPECT_EQ(f::Decimal::parse("1.5").text(2, 10), "1.50");
    EXPECT_EQ(f::Decimal::parse("4.3333333333").text(2, 10), "4.3333333333");
    EXPECT_EQ(f::Decimal::fixed4(33333).text(2), "3.33");
    EXPECT_EQ(f::Decimal::fromDouble(10.0 / 3.0, 10).text(10), "3.3333333333");
    EXPECT_EQ((f::Decimal::parse("0.1") + f::Decimal::parse("0.2")).text(10), "0.3000000000");
    EXPECT_EQ(f::Decimal::parse("3.34") - f::Decimal::parse("3.33"), f::Decimal::parse("0.01"));
    EXPECT_LT(f::Decimal::parse("0.99"), f::Decimal::whole(1));
    for (const char* bad : {"", "-", "1,5", "1.2.3", "abc", "0.12345678901", " 1"})
        EXPECT_THROW(f::Decimal::parse(bad), std::invalid_argument) << bad;
    EXPECT_THROW(f::Decimal::parse("99999999999999999999"), std::overflow_error);
}

TEST(LayoutDates, MomentInTheCompanysOffset) {
    using namespace std::chrono;
    // 2026-01-01 02:30:05 UTC is still the last day of 2025 at -03:00.
    const sys_seconds moment = sys_days(year(2026) / January / 1) + hours(2) + minutes(30) + seconds(5);
    EXPECT_EQ(f::layoutDateTime(moment, "-03:00"), "2025-12-31T23:30:05-03:00");
    EXPECT_EQ(f::layoutDateTime(moment, "-3"), "2025-12-31T23:30:05-03:00");
    EXPECT_EQ(f::layoutDateTime(moment, "+01:00"), "2026-01-01T03:30:05+01:00");
    EXPECT_EQ(f::layoutDateTime(moment, "-02:30"), "2026-01-01T00:00:05-02:30");
    EXPECT_EQ(f::layoutDate(sys_days(year(2027) / February / 3)), "2027-02-03");
    for (const char* bad : {"", "03:00", "-0300", "-03:0", "+15:00", "-xx"})
        EXPECT_THROW(f::layoutDateTime(moment, bad), std::invalid_argument) << bad;
}
