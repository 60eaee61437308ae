/*
 * Exercises IniFile against files written byte for byte. Loading a missing file reads as empty,
 * and only save creates it. Lookups of sections and keys ignore case and surrounding spaces and
 * take the first occurrence. Saving leaves every untouched byte, BOM, line ending and comment as
 * it was, and edits change only a value's text or append new keys at the end of a section's first
 * occurrence. Names and values that would read back differently are refused, and saving keeps
 * permissions and names the path when it fails. The fixture's edited helper runs the write, load,
 * edit, save and read cycle that most cases use.
 */
#include "platform/ini/ini.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;
using pdv::platform::ini::IniFile;

namespace {

class IniTest : public ::testing::Test {
  protected:
    void put(const std::string& content) const { pdv::test::writeFile(path_, content); }
    std::string get() const { return pdv::test::readFile(path_); }
    // Loads the given text, applies the edit, saves, and returns the file as written.
    template <typename Edit>
    std::string edited(const std::string& content, Edit edit) const {
        put(content);
        IniFile ini(path_);
        edit(ini);
        ini.save();
        return get();
    }

    pdv::test::TempFolder folder_;
    // Members are initialized in declaration order, so folder_ exists before dir_ refers to its
    // path, and path_ is built from dir_. Reordering these fields would read a folder not yet
    // built.
    const fs::path& dir_ = folder_.path();
    const fs::path path_ = dir_ / "conf.ini";
};

TEST_F(IniTest, MissingFileIsEmptyAndSaveCreatesIt) {
    IniFile ini(path_);
    EXPECT_TRUE(ini.sections().empty());
    EXPECT_EQ(ini.readString("geral", "teste", "x"), "x");
    EXPECT_EQ(ini.readInteger("geral", "teste", 7), 7);
    // Reading defaults leaves the disk alone: the file is still absent.
    EXPECT_FALSE(fs::exists(path_));

    ini.writeString("PosPrinter", "Modelo", "1");
    ini.writeBool("PosPrinter", "Ativo", true);
    ini.writeInteger("venda", "Copias", -2);
    ini.save();
    // A new file gets its sections in the order they were first written, writeBool stores true as
    // 1, and lines end with \n.
    EXPECT_EQ(get(), "[PosPrinter]\nModelo=1\nAtivo=1\n[venda]\nCopias=-2\n");
    EXPECT_EQ(IniFile(path_).readInteger("VENDA", "copias", 0), -2);
}

TEST_F(IniTest, ReadingRules) {
    // One file covers the reading rules: a BOM, CRLF endings, ; and # comments, a line without =,
    // a key before any section, padded names and values, a value holding =, an empty value, a
    // padded header and a second [geral] in another case.
    put("\xEF\xBB\xBF"
        "orphan=before any section\r\n"
        "[Geral]\r\n"
        "; comment=1\r\n"
        "# other=2\r\n"
        "just some text\r\n"
        "  Teste  =   1  \r\n"
        "Nome=\"quoted\"\r\n"
        "Url=http://host/a=b\r\n"
        "Vazio=\r\n"
        "[ Form ]\r\n"
        "Modo=0\r\n"
        "[geral]\r\n"
        "teste=2\r\n"
        "Extra=3");
    IniFile ini(path_);
    // Key names are trimmed, so "  Teste  " answers "teste", and its value wins over the second
    // [geral]'s teste=2.
    EXPECT_EQ(ini.readString("GERAL", "teste"), "1");  // first occurrence wins
    // Quotes are part of the value. The line is split at its first =, which keeps the rest of the
    // URL whole.
    EXPECT_EQ(ini.readString("geral", "nome"), "\"quoted\"");
    EXPECT_EQ(ini.readString("geral", "url"), "http://host/a=b");
    EXPECT_TRUE(ini.valueExists("geral", "vazio"));
    EXPECT_EQ(ini.readString("geral", "vazio", "d"), "");
    EXPECT_EQ(ini.readString("geral", "extra"), "3");  // from the second [geral]
    EXPECT_EQ(ini.readString("form", "modo"), "0");
    EXPECT_EQ(ini.readString(" form ", " modo "), "0");
    EXPECT_FALSE(ini.valueExists("geral", "comment"));
    EXPECT_FALSE(ini.valueExists("geral", "other"));
    // The key before any section is not reachable through a section named by the empty string.
    EXPECT_FALSE(ini.valueExists("", "orphan"));
    // Each section appears once, under its first spelling. Keys gather from every occurrence in
    // file order, with the second [geral]'s duplicate teste left out.
    EXPECT_EQ(ini.sections(), (std::vector<std::string>{"Geral", "Form"}));
    EXPECT_EQ(ini.keys("geral"), (std::vector<std::string>{"Teste", "Nome", "Url", "Vazio", "Extra"}));
    EXPECT_TRUE(ini.keys("missing").empty());
}

TEST_F(IniTest, IntegersAndBooleans) {
    struct Case {
        const char* value;
        int asInt;    // default 99
        bool asBool;  // default true
    };
    // Only a decimal integer with an optional sign and leading zeros, inside the int range, reads
    // as a number; every other text gives the default 99. readBool follows the integer: zero is
    // false and any other accepted integer is true. Every case here that is not an accepted
    // integer reads as the default true.
    const Case cases[] = {
        {"0", 0, false},
        {"1", 1, true},
        {"-5", -5, true},
        {"+7", 7, true},
        {"007", 7, true},
        {"", 99, true},
        {"abc", 99, true},
        {"1.5", 99, true},
        {"12abc", 99, true},
        {"0x10", 99, true},
        {"- 1", 99, true},
        {"true", 99, true},
        {"2147483647", 2147483647, true},
        {"2147483648", 99, true},
        {"000", 0, false},
        {"-0", 0, false},
        {"99999999999999999999", 99, true},
    };
    // All cases go into one section as k0, k1 and so on, so index i ties each key to its case.
    std::string content = "[s]\n";
    for (std::size_t i = 0; i < std::size(cases); ++i)
        content += "k" + std::to_string(i) + "=" + cases[i].value + "\n";
    put(content);
    IniFile ini(path_);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const std::string key = "k" + std::to_string(i);
        EXPECT_EQ(ini.readInteger("s", key, 99), cases[i].asInt) << cases[i].value;
        EXPECT_EQ(ini.readBool("s", key, true), cases[i].asBool) << cases[i].value;
    }
    EXPECT_FALSE(ini.readBool("s", "k5", false)) << "empty value gives the default";
    EXPECT_FALSE(ini.readBool("s", "missing", false));
}

// Each file holds something a rewrite could lose: a BOM, blank and odd lines, no final newline, a
// repeated section, mixed endings, only blanks, or a lone CR inside a value.
TEST_F(IniTest, SavingUnchangedKeepsEveryByte) {
    const std::string files[] = {
        "\xEF\xBB\xBF[a]\r\nx=1\r\n\r\n; note\r\nodd line\r\n[b]\r\ny = 2 \r\n",
        "top=1\n[a]\nx=1\n\n\n[a]\ny=2",  // no final newline, duplicate section
        "[a]\r\nx=1\n[b]\ny=2\r\n",       // mixed endings
        "\n\n   \n",
        "[a]\ny=1\rstill y\n",  // lone CR is not a line break
    };
    for (const std::string& f : files) {
        EXPECT_EQ(edited(f, [](IniFile&) {}), f);
        // Writing the value a key already has changes nothing either.
        EXPECT_EQ(edited(f,
                         [](IniFile& ini) {
                             // Only files whose section a has x run the write, and it goes through
                             // other spellings of both names.
                             if (ini.valueExists("a", "x"))
                                 ini.writeString("A", "X", ini.readString("a", "x"));
                         }),
                  f);
    }
}

TEST_F(IniTest, WritingChangesOnlyThatKey) {
    // The spelling and spacing before the value stay; only the value text changes.
    EXPECT_EQ(edited("; head\n[Sat]\n  Caminho = C:\\sat  \nOutro=1\n",
                     [](IniFile& ini) { ini.writeString("sat", "caminho", "/opt/sat"); }),
              "; head\n[Sat]\n  Caminho = /opt/sat\nOutro=1\n");
    // An empty value is filled in place without moving the next key.
    EXPECT_EQ(edited("[a]\nx=\ny=1\n", [](IniFile& ini) { ini.writeString("a", "x", "v"); }),
              "[a]\nx=v\ny=1\n");
    // Writing an empty value keeps the spacing around =, leaving "x = " with nothing after it.
    EXPECT_EQ(edited("[a]\nx = 5\n", [](IniFile& ini) { ini.writeString("a", "x", ""); }), "[a]\nx = \n");
    // Duplicate section: the key is updated where it already is.
    EXPECT_EQ(edited("[a]\nx=1\n[b]\n[A]\ny=2\n", [](IniFile& ini) { ini.writeInteger("a", "y", 3); }),
              "[a]\nx=1\n[b]\n[A]\ny=3\n");
}

TEST_F(IniTest, NewKeysAndSections) {
    // Appended at the end of the first occurrence of the section, before its trailing blank lines.
    EXPECT_EQ(
        edited("[a]\nx=1\n\n\n[b]\ny=2\n[a]\nz=3\n", [](IniFile& ini) { ini.writeString("A", "New", "n"); }),
        "[a]\nx=1\nNew=n\n\n\n[b]\ny=2\n[a]\nz=3\n");
    // Comments and odd lines at the end of a section stay above the new key.
    EXPECT_EQ(edited("[a]\nx=1\n;x=0\n[b]\n", [](IniFile& ini) { ini.writeString("a", "y", "2"); }),
              "[a]\nx=1\n;x=0\ny=2\n[b]\n");
    // A new key goes right after the header when the section holds only a blank line.
    EXPECT_EQ(edited("[a]\n\n[b]\n", [](IniFile& ini) { ini.writeString("a", "y", "2"); }),
              "[a]\ny=2\n\n[b]\n");
    // Missing section at the end of the file; a last line without ending gets the file's ending.
    EXPECT_EQ(edited("[a]\r\nx=1", [](IniFile& ini) { ini.writeString("Logo", "Arquivo", "logo.bmp"); }),
              "[a]\r\nx=1\r\n[Logo]\r\nArquivo=logo.bmp\r\n");
    // The same line-ending rule holds when the key goes into an existing section at the end of the
    // file.
    EXPECT_EQ(edited("[a]\r\nx=1", [](IniFile& ini) { ini.writeString("a", "y", "2"); }),
              "[a]\r\nx=1\r\ny=2\r\n");
    // A key before any section does not stand for a key of a section.
    EXPECT_EQ(edited("x=1\n", [](IniFile& ini) { ini.writeString("a", "x", "2"); }), "x=1\n[a]\nx=2\n");
    // BOM kept.
    EXPECT_EQ(edited("\xEF\xBB\xBF[a]\n", [](IniFile& ini) { ini.writeString("a", "k", "v"); }),
              "\xEF\xBB\xBF[a]\nk=v\n");
}

// Each throw leaves the data as it was: x still reads 1, and save writes the original text. A CR
// or LF in a value or section name, an = in a key, or a blank key would each change how the file
// reads back.
TEST_F(IniTest, ValuesThatWouldBreakTheFileAreRefused) {
    put("[a]\nx=1\n");
    IniFile ini(path_);
    EXPECT_THROW(ini.writeString("a", "x", "1\r\n[evil]"), std::invalid_argument);
    EXPECT_THROW(ini.writeString("a", "y", "line\nbreak"), std::invalid_argument);
    EXPECT_THROW(ini.writeString("a", "k=v", "1"), std::invalid_argument);
    EXPECT_THROW(ini.writeString("a\n[b]", "k", "1"), std::invalid_argument);
    EXPECT_THROW(ini.writeString("a", " ", "1"), std::invalid_argument);
    EXPECT_EQ(ini.readString("a", "x"), "1");
    ini.save();
    EXPECT_EQ(get(), "[a]\nx=1\n");
}

TEST_F(IniTest, KeysThatWouldReadBackAsCommentsOrSectionsAreRefused) {
    put("[a]\nx=1\n");
    IniFile ini(path_);
    // A key whose first non-blank character is #, ; or [ would read back as a comment or a header.
    // Every write kind therefore refuses it, whatever the value.
    for (const char* key : {"#x", ";x", "[x", "[x]", " #x", "\t;x", "[b]=", "#"}) {
        SCOPED_TRACE(key);
        EXPECT_THROW(ini.writeString("a", key, "y]"), std::invalid_argument);
        EXPECT_THROW(ini.writeInteger("a", key, 1), std::invalid_argument);
        EXPECT_THROW(ini.writeBool("a", key, true), std::invalid_argument);
    }
    ini.save();
    EXPECT_EQ(get(), "[a]\nx=1\n");

    // Those characters further in are plain parts of the name and read back.
    for (const char* key : {"x#1", "x;1", "x[1]"})
        ini.writeString("a", key, key);
    ini.save();
    IniFile reread(path_);
    // New keys are appended after x in the order written.
    EXPECT_EQ(reread.keys("a"), (std::vector<std::string>{"x", "x#1", "x;1", "x[1]"}));
    for (const char* key : {"x#1", "x;1", "x[1]"})
        EXPECT_EQ(reread.readString("a", key), key);
    EXPECT_EQ(reread.sections(), std::vector<std::string>{"a"});
}

TEST_F(IniTest, EraseSectionAndDeleteKey) {
    const std::string f = "top=1\n[a]\nx=1\n; c\n[B]\nx=2\ny=3\n[b]\nx=4\n[c]\n";
    // eraseSection removes every occurrence of the section, in any case, with all their lines. ";
    // c" above [B] stays because it sits in section a.
    EXPECT_EQ(edited(f, [](IniFile& ini) { ini.eraseSection("b"); }), "top=1\n[a]\nx=1\n; c\n[c]\n");
    // deleteKey removes the key from every occurrence of the section and keeps the headers.
    EXPECT_EQ(edited(f, [](IniFile& ini) { ini.deleteKey("b", "X"); }),
              "top=1\n[a]\nx=1\n; c\n[B]\ny=3\n[b]\n[c]\n");
    // An absent section makes deleteKey change nothing.
    EXPECT_EQ(edited(f, [](IniFile& ini) { ini.deleteKey("zz", "x"); }), f);

    put(f);
    IniFile ini(path_);
    ini.eraseSection("a");
    EXPECT_FALSE(ini.sectionExists("A"));
    EXPECT_TRUE(ini.sectionExists("c"));  // a header with no keys still exists
    ini.deleteKey("b", "x");
    EXPECT_FALSE(ini.valueExists("b", "x"));
    EXPECT_EQ(ini.keys("b"), std::vector<std::string>{"y"});
}

// The mode is set to 0640 before the edit. After save it must still be 0640, and the folder must
// hold only conf.ini, so no temporary file is left beside it.
TEST_F(IniTest, SaveIsAtomicAndKeepsPermissions) {
    put("[a]\nx=1\n");
    ::chmod(path_.c_str(), 0640);
    IniFile ini(path_);
    ini.writeString("a", "x", "2");
    ini.save();
    EXPECT_EQ(get(), "[a]\nx=2\n");
    struct stat st {};
    ASSERT_EQ(::stat(path_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    // Only conf.ini is left in the folder: no temporary file.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

// A save into a folder that does not exist throws a runtime_error whose message contains the full
// path. Loading a folder as the file throws at construction.
TEST_F(IniTest, SaveErrorsNameThePath) {
    const fs::path bad = dir_ / "missing-folder" / "conf.ini";
    IniFile ini(bad);
    ini.writeString("a", "x", "1");
    try {
        ini.save();
        FAIL() << "save into a missing folder must fail";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find(bad.string()), std::string::npos) << e.what();
    }
    EXPECT_THROW(IniFile{dir_}, std::runtime_error);  // a folder is not an INI file
}

}  // namespace
