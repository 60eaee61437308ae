// parseFile: a document read from a file piece by piece, with the containers the handler asks
// for handed over whole.
#include "platform/json/json_stream.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace pdv::platform::json {
namespace {

// Writes down every event; takes whole the containers at takeAt.
class Recorder : public StreamHandler {
  public:
    explicit Recorder(std::size_t takeAt) : takeAt_(takeAt) {}
    bool open(std::size_t depth, const std::string& name, Type type) override {
        const bool take = depth == takeAt_;
        events.push_back("open " + std::to_string(depth) + " " + name + (type == Type::Object ? " {" : " [") +
                         (take ? " whole" : ""));
        return take;
    }
    void close(std::size_t depth) override { events.push_back("close " + std::to_string(depth)); }
    void value(std::size_t depth, const std::string& name, Value&& v) override {
        events.push_back("value " + std::to_string(depth) + " " + name + " " + v.toJson());
    }
    std::vector<std::string> events;

  private:
    std::size_t takeAt_;
};

class JsonStream : public ::testing::Test {
  protected:
    std::filesystem::path write(const std::string& text) {
        const auto path = folder_ / "doc.json";
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    test::TempFolder folder_{"pdv-json-stream"};
};

TEST_F(JsonStream, ReportsThePiecesAndHandsOverWholeContainersWithTheDomRules) {
    const std::string text =
        R"({"n": 9223372036854775808, "t": "a\/b", "rows": [{"id": 1, "A": 2, "a": [1.5, null]}, 7, []],)"
        R"( "e": {}})";
    Recorder r(2);
    parseFile(write(text), r);
    const std::vector<std::string> esperado = {
        "open 0  {",
        "value 1 n 9.223372036854776e+18",  // beyond int64: a double, as parse() makes it
        R"(value 1 t "a\/b")",
        "open 1 rows [",
        "open 2  { whole",
        R"(value 2  {"id":1,"A":2,"a":[1.5,null]})",
        "value 2  7",
        "open 2  [ whole",
        "value 2  []",
        "close 1",
        "open 1 e {",
        "close 1",
        "close 0",
    };
    EXPECT_EQ(r.events, esperado);

    // A large text in a buffer boundary's way reads the same as from memory.
    std::string big = R"([")" + std::string(200000, 'x') + R"(", 1])";
    Recorder whole(0);
    parseFile(write(big), whole);
    ASSERT_EQ(whole.events.size(), 2u);
    EXPECT_EQ(whole.events[1], "value 0  " + parse(big).toJson());
}

TEST_F(JsonStream, MalformedTextNamesItsOffsetInTheFile) {
    struct Caso {
        std::string text;
        std::size_t position;
    };
    const Caso casos[] = {
        {std::string(70000, ' ') + R"({"a": [1, 2,, 3]})", 70000 + 12},
        {R"({"a": 1} x)", 9},
        {R"({"a": )", 6},
        {std::string(600, '['), 512},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.text.substr(0, 40));
        Recorder r(99);
        try {
            parseFile(write(c.text), r);
            ADD_FAILURE() << "no error";
        } catch (const ParseError& e) {
            EXPECT_EQ(e.position(), c.position) << e.what();
            EXPECT_EQ(std::string(e.what()).rfind("JSON inválido: ", 0), 0u);
        }
    }
    Recorder r(0);
    EXPECT_THROW(parseFile(folder_ / "nenhum.json", r), std::runtime_error);
}

// A file is read by the rule a text is: a NUL byte anywhere, and anything but white space after
// the value, are malformed, at the same offset parse() names (also past the reader's first buffer).
TEST_F(JsonStream, RefusesWhatParseRefuses) {
    using namespace std::string_literals;
    const std::string texts[] = {
        "{\"a\":1}\0"s,
        "{\"a\":1}\0{\"b\":2}"s,
        "{\"a\":1} \n\0xyz"s,
        "[1]\0]"s,
        "\0{}"s,
        "[\"a\0b\"]"s,
        "{\"a\":1} x"s,
        "{\"a\":1}]"s,
        "[" + std::string(70000, ' ') + "1]\0tail"s,
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(::testing::PrintToString(text.substr(0, 20)));
        std::size_t expected = 0;
        try {
            parse(text);
            ADD_FAILURE() << "parse accepted it";
        } catch (const ParseError& e) {
            expected = e.position();
        }
        Recorder r(99);
        try {
            parseFile(write(text), r);
            ADD_FAILURE() << "parseFile accepted it";
        } catch (const ParseError& e) {
            EXPECT_EQ(e.position(), expected) << e.what();
            EXPECT_EQ(std::string(e.what()).rfind("JSON inválido: ", 0), 0u);
        }
    }
}

// The file is read through a buffer of 64 KB: a token the buffer's end cuts (a text with escapes
// and UTF-8, a number, a literal) reads as it does whole, and a refusal names the same offset.
TEST_F(JsonStream, TokensCutByTheBufferReadAsWhole) {
    struct Whole : StreamHandler {
        bool open(std::size_t, const std::string&, Type) override { return true; }
        void close(std::size_t) override {}
        void value(std::size_t, const std::string&, Value&& v) override { taken = std::move(v); }
        Value taken;
    };
    const std::size_t buffer = 65536;
    const std::string doc =
        "{\"nome\":\"A\xc3\xa7\\u00e3o \\\"x\\\" \\ud83d\\ude00 \xf0\x9f\x98\x80\",\"n\":-12.5e-3,"
        "\"i\":18446744073709551615,\"t\":[true,false,null],\"u\":-12345678901}";
    const Value expected = parse(doc);
    for (std::size_t cut = 1; cut < doc.size(); ++cut) {
        SCOPED_TRACE(cut);
        Whole w;
        parseFile(write(std::string(buffer - cut, ' ') + doc), w);
        EXPECT_EQ(w.taken, expected);
    }
    const std::string bad[] = {
        R"(["\ud83d\u0041"])", "[1.5e999]", "[\"\xe2\x82x\"]", "[tru]", "[-]", "[12\"]", "[\"ab"};
    for (const std::string& b : bad) {
        for (std::size_t cut = 1; cut <= b.size(); ++cut) {
            SCOPED_TRACE(b + " cut " + std::to_string(cut));
            const std::string text = std::string(buffer - cut, ' ') + b;
            std::size_t offset = 0;
            try {
                parse(text);
                ADD_FAILURE() << "parse accepted it";
            } catch (const ParseError& e) {
                offset = e.position();
            }
            Whole w;
            try {
                parseFile(write(text), w);
                ADD_FAILURE() << "parseFile accepted it";
            } catch (const ParseError& e) {
                EXPECT_EQ(e.position(), offset);
            }
        }
    }
}

}  // namespace
}  // namespace pdv::platform::json
