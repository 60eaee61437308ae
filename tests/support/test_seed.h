// The seed of a test that draws at random: PDV_TEST_SEED when it is set (to replay a failure),
// else a fresh one. Printed either way, with the line that replays it.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>

#include "platform/text/numbers.h"

namespace pdv::test {

inline unsigned testSeed() {
    const char* given = std::getenv("PDV_TEST_SEED");
    const auto read = given ? platform::text::parseWhole<unsigned>(given) : std::nullopt;
    if (given && *given && !read)
        std::fprintf(stderr, "PDV_TEST_SEED=%s is not a whole number: ignored\n", given);
    const unsigned seed = read ? *read : std::random_device{}();
    std::printf("semente %u (PDV_TEST_SEED=%u repete esta rodada)\n", seed, seed);
    std::fflush(stdout);
    return seed;
}

}  // namespace pdv::test
