// The shop clock: the instant a test sets, read at the company's offset whatever the machine's zone.
#include "platform/format/shop_clock.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <optional>

namespace {

using namespace pdv::platform::format;

QDateTime at(int y, int mo, int d, int h, int mi, int offsetHours) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::OffsetFromUTC, offsetHours * 3600);
}

class ShopClockTest : public ::testing::Test {
  protected:
    void TearDown() override {
        seams::clock.clear();
        setShopOffsetReader(nullptr);
    }
    void setOffset(const char* text, int hours) {
        setShopOffsetReader([=]() -> std::optional<ShopOffset> { return ShopOffset{text, hours * 3600}; });
    }
};

TEST_F(ShopClockTest, NowAndTodayAreTheInstantAtTheCompanysOffset) {
    struct Case {
        QDateTime instant;
        const char* offset;
        int hours;
        QDate today;
        QTime time;
    };
    const Case cases[] = {
        // 23:30 in São Paulo is already the next day in UTC.
        {at(2026, 12, 15, 23, 30, -3), "-03:00", -3, QDate(2026, 12, 15), QTime(23, 30)},
        // The same instant in Manaus, an hour earlier.
        {at(2026, 12, 15, 23, 30, -3), "-04:00", -4, QDate(2026, 12, 15), QTime(22, 30)},
        // 00:30 at Noronha is still 21:30 the day before at -05:00.
        {at(2027, 1, 1, 0, 30, -2), "-05:00", -5, QDate(2026, 12, 31), QTime(21, 30)},
        // An instant given in UTC, a leap day at the shop.
        {at(2028, 3, 1, 2, 59, 0), "-03:00", -3, QDate(2028, 2, 29), QTime(23, 59)},
    };
    for (const Case& c : cases) {
        seams::clock.fill([&] { return c.instant; });
        setOffset(c.offset, c.hours);
        EXPECT_EQ(instant(), c.instant) << c.offset;
        EXPECT_EQ(instant().timeSpec(), Qt::UTC);
        EXPECT_EQ(shopToday(), c.today) << c.offset;
        EXPECT_EQ(shopNow().time(), c.time) << c.offset;
        EXPECT_EQ(shopNow(), c.instant) << "the same moment, read at another offset";
    }
}

TEST_F(ShopClockTest, TheBackOfficeReadsAtItsOwnOffset) {
    seams::clock.fill([] { return at(2026, 12, 16, 1, 30, 0); });
    setOffset("-04:00", -4);
    EXPECT_EQ(atBackOffice(instant()).date(), QDate(2026, 12, 15));
    EXPECT_EQ(atBackOffice(instant()).time(), QTime(22, 30));
    EXPECT_EQ(shopNow().time(), QTime(21, 30));
}

TEST_F(ShopClockTest, TheOffsetIsReadOnceAndKeptUntilForgotten) {
    int reads = 0;
    std::optional<ShopOffset> answer;  // nothing: the tables are not there yet
    setShopOffsetReader([&] {
        ++reads;
        return answer;
    });
    EXPECT_EQ(shopOffset().text, std::string(kDefaultShopOffset));
    EXPECT_EQ(shopOffset().seconds, -3 * 3600);
    EXPECT_EQ(reads, 2) << "an offset that could not be read is asked again";

    answer = ShopOffset{"-04:00", -4 * 3600};
    EXPECT_EQ(shopOffset().text, "-04:00");
    answer = ShopOffset{"-05:00", -5 * 3600};
    EXPECT_EQ(shopOffset().text, "-04:00") << "kept";
    EXPECT_EQ(reads, 3);

    forgetShopOffset();
    EXPECT_EQ(shopOffset().text, "-05:00");
    EXPECT_EQ(reads, 4);

    setShopOffsetReader(nullptr);
    EXPECT_EQ(shopOffset().text, std::string(kDefaultShopOffset)) << "no reader, no company: the default";
}

TEST_F(ShopClockTest, AReaderThatReadsTheClockGetsTheDefaultOffset) {
    // The reader's own failures are logged with a time: that read must not ask the reader again.
    int reads = 0;
    setShopOffsetReader([&]() -> std::optional<ShopOffset> {
        ++reads;
        EXPECT_EQ(shopOffset().text, std::string(kDefaultShopOffset));
        shopNow();
        return ShopOffset{"-02:00", -2 * 3600};
    });
    EXPECT_EQ(shopOffset().text, "-02:00");
    EXPECT_EQ(reads, 1);
}

TEST_F(ShopClockTest, AnAnswerReadWhileTheOffsetWasForgottenIsNotKept) {
    int reads = 0;
    setShopOffsetReader([&]() -> std::optional<ShopOffset> {
        // The company's data changes while this read runs.
        if (++reads == 1) forgetShopOffset();
        return ShopOffset{reads == 1 ? "-02:00" : "-04:00", (reads == 1 ? -2 : -4) * 3600};
    });
    EXPECT_EQ(shopOffset().text, "-02:00");
    EXPECT_EQ(shopOffset().text, "-04:00");
    EXPECT_EQ(shopOffset().text, "-04:00");
    EXPECT_EQ(reads, 2);
}

}  // namespace
