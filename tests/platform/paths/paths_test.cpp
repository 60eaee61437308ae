/*
 * Checks how the paths module picks the application folder and the working folder, and how it cuts
 * an untrusted name down to one safe base name. ScopedPdvHome sets or clears PDV_HOME for one
 * scope and restores the earlier value when it is destroyed. TempHome sets both folders for its
 * own lifetime. The base-name table passes each name to both safeBaseName and safeChild: an empty
 * base must give an empty child, and any other child must sit directly inside the given folder.
 */
#include "platform/paths/paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "support/caminhos.h"
#include "support/temp_home.h"

namespace fs = std::filesystem;
namespace paths = pdv::platform::paths;

namespace {

// Sets PDV_HOME (or removes it) for the life of the object and puts the old value back.
class ScopedPdvHome {
  public:
    explicit ScopedPdvHome(const char* value) {
        // The old value is copied before setenv or unsetenv runs, because the pointer getenv
        // returned may stop being valid once the environment changes.
        if (const char* old = std::getenv("PDV_HOME")) old_ = old;
        if (value)
            ::setenv("PDV_HOME", value, 1);
        else
            ::unsetenv("PDV_HOME");
    }
    ~ScopedPdvHome() {
        if (old_)
            ::setenv("PDV_HOME", old_->c_str(), 1);
        else
            ::unsetenv("PDV_HOME");
    }

  private:
    // Empty when PDV_HOME was unset at construction, so the destructor removes the variable
    // instead of setting it to an empty string.
    std::optional<std::string> old_;
};

TEST(PathsTest, ApplicationFolder) {
    const fs::path programDir = ::pdv::test::caminho::pastaDoPrograma;
    {
        ScopedPdvHome none(nullptr);
        // fs::equivalent compares the folders on disk, so two spellings of the same folder still
        // match.
        EXPECT_TRUE(fs::equivalent(paths::applicationFolder(), programDir)) << paths::applicationFolder();
    }
    {
        // An empty PDV_HOME counts as unset and falls back to the program's own folder.
        ScopedPdvHome empty("");
        EXPECT_TRUE(fs::equivalent(paths::applicationFolder(), programDir)) << paths::applicationFolder();
    }
    pdv::test::TempHome home;  // sets both folders
    const fs::path other = home / "home";
    // PDV_HOME points to a different folder than the one TempHome set, so the two results can tell
    // which source won.
    ScopedPdvHome set(other.c_str());
    EXPECT_EQ(paths::applicationFolder(), home.dir()) << "a folder set by the program wins over PDV_HOME";
    // Clearing the program's folder with an empty path lets PDV_HOME decide again.
    paths::setApplicationFolder({});
    EXPECT_EQ(paths::applicationFolder(), other);
}

TEST(PathsTest, WorkingFolder) {
    EXPECT_EQ(paths::workingFolder(), fs::current_path());
    {
        pdv::test::TempHome home;
        EXPECT_EQ(paths::workingFolder(), home.dir());
    }
    // Leaving the TempHome scope puts back the empty working folder, which means the process's
    // current directory.
    EXPECT_EQ(paths::workingFolder(), fs::current_path()) << "an empty folder restores the default";
}

TEST(PathsTest, SafeBaseName) {
    using namespace std::string_view_literals;
    struct Case {
        std::string_view name;
        const char* base;  // "" when nothing safe is left
    };
    const Case cases[] = {
        {"foto.jpg", "foto.jpg"},
        {"ação preço.png", "ação preço.png"},
        {"  logo.bmp\t", "logo.bmp"},
        {"../x", "x"},
        {"../../etc/passwd", "passwd"},
        {"a/b", "b"},
        {"/etc/passwd", "passwd"},
        {"C:\\Windows\\system.ini", "system.ini"},
        {"..\\..\\x.dll", "x.dll"},
        {"a\\b/c", "c"},
        {"\\\\", ""},
        {"\\\\server\\share\\", ""},
        {"a/", ""},
        {"/", ""},
        {"a/..", ""},
        {"..", ""},
        {".", ""},
        {" .. ", ""},
        {"", ""},
        {"   ", ""},
        {"...", "..."},  // an ordinary name on this system: it stays in its folder
        {".hidden", ".hidden"},
        {"a\0b"sv, ""},
        {"x.jpg\0/../../evil"sv, ""},
        {"a\nb", ""},
        {"a\rb", ""},
        {"\x1b[2J", ""},
    };
    const fs::path folder = "/pasta/imagens";
    // The string_view keeps embedded NUL bytes. For "x.jpg\0/../../evil" the check sees every
    // byte, and the empty expected base means the whole name is refused, not trimmed to "x.jpg".
    for (const Case& c : cases) {
        const std::string shown = "\"" + std::string(c.name) + "\"";
        const fs::path base = paths::safeBaseName(c.name);
        EXPECT_EQ(base.string(), c.base) << shown;
        const fs::path child = paths::safeChild(folder, c.name);
        if (base.empty()) {
            EXPECT_TRUE(child.empty()) << shown;
        } else {
            EXPECT_EQ(child, folder / c.base) << shown;
            // lexically_normal resolves any "." or ".." left in the child, so a parent equal to
            // the folder shows the name could not climb out of it.
            EXPECT_EQ(child.lexically_normal().parent_path(), folder) << shown;
        }
    }
}

}  // namespace
