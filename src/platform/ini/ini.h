// Windows-style INI files, as conf.ini uses them.
//
// The file is held as its lines, so saving changes only the keys that were written: order,
// comments, odd lines, blank lines, spelling of names and line endings stay byte for byte.
//  - "[name]" opens a section; "key=value" is a key (split at the first "="); names and values
//    are trimmed of blanks; quotes are kept as they are.
//  - Section and key names are compared without ASCII case.
//  - Lines starting with ";" or "#", blank lines, lines without "=" and keys before the first
//    section are ignored on read and kept on write.
//  - A section that appears more than once reads as one: the first occurrence of a key wins.
//    Writing updates the key where it is, else appends it to the first occurrence.
//  - A UTF-8 BOM is skipped on read and kept on write; CRLF and LF are both read, each line keeps
//    its own ending and new lines take the ending of the file's first line (LF for a new file).
//
// Not thread-safe: callers serialise access.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace pdv::platform::ini {

class IniFile {
  public:
    // Loads the file when it exists; a missing file is an empty INI. A file that exists but
    // cannot be read raises std::runtime_error (saving over it would lose its contents).
    explicit IniFile(std::filesystem::path path);

    const std::filesystem::path& path() const { return path_; }

    std::string readString(std::string_view section, std::string_view key,
                           std::string_view defaultValue = {}) const;
    // The value as a decimal integer (optional sign); defaultValue when it is not one or does not
    // fit in an int.
    int readInteger(std::string_view section, std::string_view key, int defaultValue) const;
    // The value read as a decimal integer, non-zero being true; defaultValue when it is not one.
    bool readBool(std::string_view section, std::string_view key, bool defaultValue) const;

    // Writes change the lines in memory; save() puts them on disk. A value holding CR or LF, an
    // empty name, a name holding CR or LF, a key name holding "=" or beginning with "#", ";" or
    // "[" (it would read back as a comment or a section) raise std::invalid_argument.
    void writeString(std::string_view section, std::string_view key, std::string_view value);
    void writeInteger(std::string_view section, std::string_view key, std::int64_t value);
    void writeBool(std::string_view section, std::string_view key, bool value);  // "1" / "0"

    // True when a "[section]" header is present, even with no keys under it.
    bool sectionExists(std::string_view section) const;
    bool valueExists(std::string_view section, std::string_view key) const;
    // Section names in file order, each once, spelled as at their first occurrence.
    std::vector<std::string> sections() const;
    // Key names of a section (all its occurrences) in file order, each once.
    std::vector<std::string> keys(std::string_view section) const;

    // Removes every occurrence of the section, its header and all its lines.
    void eraseSection(std::string_view section);
    // Removes every line holding the key in any occurrence of the section.
    void deleteKey(std::string_view section, std::string_view key);

    // Writes the whole file atomically (a temporary file in the same folder, then a rename),
    // creating it when missing. An existing file keeps its permission bits; a new one is
    // readable by its owner only. Raises std::runtime_error naming the path and the reason.
    void save() const;

  private:
    enum class Kind { Other, Section, Key };
    struct Line {
        Kind kind = Kind::Other;
        std::string text;   // the line as in the file, without its ending
        std::string eol;    // "\r\n", "\n", or "" for a last line without one
        std::string name;   // section or key name, trimmed
        std::string value;  // key value, trimmed
    };

    void parse(std::string_view content);
    static Line parseLine(std::string_view text, std::string_view eol);
    // Index of the first line holding the key in any occurrence of the section, or npos.
    std::size_t findKey(std::string_view section, std::string_view key) const;
    std::size_t findSection(std::string_view section) const;
    void insertLine(std::size_t at, Line line);

    std::filesystem::path path_;
    std::vector<Line> lines_;
    std::string eol_ = "\n";
    bool bom_ = false;
};

}  // namespace pdv::platform::ini
