/*
 * Checks the gzip helpers that the HTTP layer relies on: isGzip looks only at the two leading
 * magic bytes, and gunzip inflates one or more concatenated members into a single text or returns
 * nothing for anything malformed. Every input is built with the test helper gzipOf. An optional
 * size bound stops inflation early, and a flag tells the caller whether that bound, rather than
 * bad data, caused the refusal.
 */
#include "platform/http/gzip.h"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>

#include "support/gzip.h"

namespace pdv::platform::http {
namespace {

using pdv::test::gzipOf;

// The fixed seed makes every run produce the same bytes, so a failure repeats. About one byte in
// seven is fully random and the rest come from 'a' to 'd', so the text compresses well without
// being trivial.
std::string noise(std::size_t size) {
    std::mt19937 random(42);
    std::string s(size, '\0');
    for (char& c : s)
        c = static_cast<char>(random() % 7 == 0 ? random() : 'a' + random() % 4);
    return s;
}

TEST(Gzip, RoundTrips) {
    // The cases are the empty text, a short JSON with non-ASCII bytes, a lone NUL byte and 3 MiB
    // of noise.
    for (const std::string& text : {std::string(), std::string("{\"msg\":\"ol\xc3\xa1\"}"),
                                    std::string(1, '\0'), noise(3 * 1024 * 1024)}) {
        std::string packed = gzipOf(text);
        EXPECT_TRUE(isGzip(packed));
        auto unpacked = gunzip(packed);
        ASSERT_TRUE(unpacked.has_value()) << text.size();
        EXPECT_EQ(*unpacked, text);
    }
}

TEST(Gzip, ConcatenatedMembersDecodeAsOneText) {
    // The empty middle member adds nothing, and the other two are joined in order.
    EXPECT_EQ(gunzip(gzipOf("INSERT 1;\n") + gzipOf("") + gzipOf("INSERT 2;\n")), "INSERT 1;\nINSERT 2;\n");
}

TEST(Gzip, CorruptOrForeignDataGivesNothing) {
    const std::string good = gzipOf(noise(10000));
    std::string flippedData = good;
    // XOR with 0x55 alters a byte in the middle of the compressed data.
    flippedData[good.size() / 2] = static_cast<char>(flippedData[good.size() / 2] ^ 0x55);
    std::string badCrc = good;
    // The gzip trailer's last eight bytes hold a CRC-32 and then the length, so size - 6 falls
    // inside the CRC and size - 1 inside the length.
    badCrc[good.size() - 6] = static_cast<char>(badCrc[good.size() - 6] ^ 0x01);
    std::string badLength = good;
    badLength[good.size() - 1] = static_cast<char>(badLength[good.size() - 1] ^ 0x01);

    const std::vector<std::pair<std::string, std::string>> cases = {
        {"empty", ""},
        {"magic only", "\x1f\x8b"},
        {"plain JSON", "{\"msg\":\"ok\"}"},
        {"truncated", good.substr(0, good.size() / 2)},
        {"trailer cut", good.substr(0, good.size() - 4)},
        {"flipped data", flippedData},
        {"bad CRC", badCrc},
        {"bad length", badLength},
        {"trailing garbage", good + "garbage"},
        {"raw deflate", good.substr(10)},
    };
    for (const auto& [name, data] : cases)
        EXPECT_FALSE(gunzip(data).has_value()) << name;
}

TEST(Gzip, DecodingInMemoryStopsAtItsBound) {
    const std::string text = noise(100000);
    const std::string packed = gzipOf(text);
    bool tooLarge = true;
    // A bound equal to the inflated size is accepted, and one byte less is refused with the flag
    // set.
    EXPECT_EQ(gunzip(packed, text.size(), &tooLarge), text);  // exactly the bound
    EXPECT_FALSE(tooLarge);
    EXPECT_FALSE(gunzip(packed, text.size() - 1, &tooLarge).has_value());
    EXPECT_TRUE(tooLarge);
    // The bound counts every member together.
    EXPECT_FALSE(gunzip(gzipOf("abc") + gzipOf("def"), 5, &tooLarge).has_value());
    EXPECT_TRUE(tooLarge);
    // A stream that is not gzip is not called too large.
    EXPECT_FALSE(gunzip("{}", 5, &tooLarge).has_value());
    EXPECT_FALSE(tooLarge);

    // The default bound: half a megabyte of zeros that would inflate to far more.
    const std::string bomb = gzipOf(std::string(kMaxGunzipInMemory + 1, '\0'), Z_BEST_COMPRESSION);
    EXPECT_LT(bomb.size(), 512u * 1024);
    EXPECT_FALSE(gunzip(bomb, kMaxGunzipInMemory, &tooLarge).has_value());
    EXPECT_TRUE(tooLarge);
    // The call with no bound refuses the bomb too, so the default bound is below its inflated
    // size.
    EXPECT_FALSE(gunzip(bomb).has_value());
}

TEST(Gzip, MagicBytes) {
    EXPECT_TRUE(isGzip("\x1f\x8b"));
    EXPECT_TRUE(isGzip(gzipOf("x")));
    EXPECT_FALSE(isGzip(""));
    EXPECT_FALSE(isGzip("\x1f"));
    // The same two bytes in the wrong order are not gzip.
    EXPECT_FALSE(isGzip("\x8b\x1f"));
    EXPECT_FALSE(isGzip("{}"));
}

}  // namespace
}  // namespace pdv::platform::http
