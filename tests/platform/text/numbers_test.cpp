/*
 * Checks that parseWhole returns a value only for a whole decimal number with an optional single
 * sign and surrounding whitespace, and an empty optional for anything else, including a value that
 * does not fit the type asked for.
 */
#include "platform/text/numbers.h"

#include <gtest/gtest.h>

#include <cstdint>

using pdv::platform::text::parseWhole;

TEST(ParseWhole, WholeNumbersOnly) {
    EXPECT_EQ(parseWhole("42"), 42);
    EXPECT_EQ(parseWhole(" -17 "), -17);
    EXPECT_EQ(parseWhole("+5"), 5);
    EXPECT_EQ(parseWhole("\t007\r\n"), 7);
    // The default result type reaches the full signed 64-bit range, while one past INT64_MAX is in
    // the rejected list below.
    EXPECT_EQ(parseWhole("9223372036854775807"), INT64_MAX);
    EXPECT_EQ(parseWhole("-9223372036854775808"), INT64_MIN);
    for (const char* text : {"", " ", "9223372036854775808", "1.0", "7.9", "1,5", "12a", "- 1", "+-1", "1 2",
                             "0x1", "1e3", "1.000"}) {
        EXPECT_FALSE(parseWhole(text).has_value()) << text;
    }
}

TEST(ParseWhole, FitsTheTypeAsked) {
    EXPECT_EQ(parseWhole<int>("2147483647"), 2147483647);
    EXPECT_FALSE(parseWhole<int>("2147483648").has_value());
    EXPECT_FALSE(parseWhole<unsigned>("-1").has_value());
}
