#include "platform/loader/loader.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace pdv::platform::loader {
namespace {

// zlib stands in for any library: every system has it.
struct ZlibApi {
    decltype(&::zlibVersion) version;
    decltype(&::crc32) crc;
};

void resolveZlib(ZlibApi& api, const Symbols& symbol) {
    symbol(api.version, "zlibVersion");
    symbol(api.crc, "crc32");
}

struct BrokenApi {
    decltype(&::zlibVersion) version;
    decltype(&::zlibVersion) missing;
};

void resolveBroken(BrokenApi& api, const Symbols& symbol) {
    symbol(api.version, "zlibVersion");
    symbol(api.missing, "pdvFuncaoQueNaoExiste");
}

std::string failure(const std::function<void()>& load) {
    try {
        load();
    } catch (const LibraryUnavailable& e) {
        return e.what();
    }
    return "no error";
}

// A missing library and a missing function are each said with the library's name (and the
// function's); neither is kept, so the next call after a mend loads the library.
TEST(LazyLibrary, WhatIsMissingIsSaidAndNotKept) {
    LazyLibrary<ZlibApi> zlib("libpdv-teste-ausente.so.1", resolveZlib);
    const std::string absent = failure([&] { zlib.get(); });
    EXPECT_NE(absent.find("libpdv-teste-ausente.so.1"), std::string::npos) << absent;

    LazyLibrary<BrokenApi> broken("libz.so.1", resolveBroken);
    const std::string noFunction = failure([&] { broken.get(); });
    EXPECT_NE(noFunction.find("libz.so.1"), std::string::npos) << noFunction;
    EXPECT_NE(noFunction.find("pdvFuncaoQueNaoExiste"), std::string::npos) << noFunction;

    zlib.useSonameForTests("libz.so.1");
    EXPECT_STREQ(zlib.get().version(), ZLIB_VERSION);
}

// Threads that ask at once get one table, and its functions are the library's.
TEST(LazyLibrary, ThreadsThatAskAtOnceShareOneTable) {
    LazyLibrary<ZlibApi> zlib("libz.so.1", resolveZlib);
    std::vector<const ZlibApi*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&, i] { seen[i] = &zlib.get(); });
    for (auto& t : threads)
        t.join();
    for (const ZlibApi* api : seen)
        EXPECT_EQ(api, seen[0]);
    const char text[] = "pdv";
    EXPECT_EQ(seen[0]->crc(0, reinterpret_cast<const Bytef*>(text), 3),
              crc32(0, reinterpret_cast<const Bytef*>(text), 3));
}

}  // namespace
}  // namespace pdv::platform::loader
