#include "platform/ini/ini.h"
#include "platform/text/ascii.h"
#include "platform/text/numbers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <limits>
#include <stdexcept>
#include <system_error>

namespace pdv::platform::ini {

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

bool isBlank(char c) {
    return static_cast<unsigned char>(c) <= ' ';
}

std::string_view trim(std::string_view s) {
    return text::trimBlanks(s);
}

char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

bool hasLineBreak(std::string_view s) {
    return s.find_first_of("\r\n") != std::string_view::npos;
}

std::string_view checkedSection(std::string_view section) {
    section = trim(section);
    if (section.empty()) throw std::invalid_argument("INI: nome de seção vazio");
    if (hasLineBreak(section)) throw std::invalid_argument("INI: nome de seção com quebra de linha");
    return section;
}

std::string_view checkedKey(std::string_view key) {
    key = trim(key);
    if (key.empty()) throw std::invalid_argument("INI: nome de chave vazio");
    if (hasLineBreak(key)) throw std::invalid_argument("INI: nome de chave com quebra de linha");
    if (key.find('=') != std::string_view::npos) throw std::invalid_argument("INI: nome de chave com \"=\"");
    // Read back, such a line would be a comment or a section header.
    if (key.front() == '#' || key.front() == ';' || key.front() == '[') {
        throw std::invalid_argument("INI: nome de chave começando com \"" + std::string(1, key.front()) +
                                    "\"");
    }
    return key;
}

std::string errnoText(int err) {
    return std::generic_category().message(err);
}

[[noreturn]] void writeFailed(const std::filesystem::path& path, const std::string& reason) {
    throw std::runtime_error("não foi possível gravar o arquivo \"" + path.string() + "\": " + reason);
}

}  // namespace

IniFile::IniFile(std::filesystem::path path) : path_(std::move(path)) {
    std::error_code ec;
    const auto st = std::filesystem::status(path_, ec);
    if (st.type() == std::filesystem::file_type::not_found) return;
    if (ec) {
        throw std::runtime_error("não foi possível ler o arquivo \"" + path_.string() +
                                 "\": " + ec.message());
    }
    if (std::filesystem::is_directory(st)) {
        throw std::runtime_error("não foi possível ler o arquivo \"" + path_.string() + "\": é uma pasta");
    }
    std::ifstream in(path_, std::ios::binary);
    if (!in) {
        throw std::runtime_error("não foi possível ler o arquivo \"" + path_.string() +
                                 "\": " + errnoText(errno));
    }
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        throw std::runtime_error("não foi possível ler o arquivo \"" + path_.string() +
                                 "\": erro de leitura");
    }
    parse(content);
}

void IniFile::parse(std::string_view content) {
    if (content.substr(0, kBom.size()) == kBom) {
        bom_ = true;
        content.remove_prefix(kBom.size());
    }
    while (!content.empty()) {
        const std::size_t nl = content.find('\n');
        std::string_view text = content.substr(0, nl);
        std::string_view eol;
        if (nl == std::string_view::npos) {
            content = {};
        } else {
            eol = "\n";
            if (!text.empty() && text.back() == '\r') {
                text.remove_suffix(1);
                eol = "\r\n";
            }
            content.remove_prefix(nl + 1);
        }
        if (lines_.empty() && !eol.empty()) eol_ = std::string(eol);
        lines_.push_back(parseLine(text, eol));
    }
}

IniFile::Line IniFile::parseLine(std::string_view text, std::string_view eol) {
    Line line;
    line.text = std::string(text);
    line.eol = std::string(eol);
    const std::string_view t = trim(text);
    if (t.empty() || t.front() == ';' || t.front() == '#') return line;
    if (t.size() >= 2 && t.front() == '[' && t.back() == ']') {
        line.kind = Kind::Section;
        line.name = std::string(trim(t.substr(1, t.size() - 2)));
        return line;
    }
    const std::size_t eq = text.find('=');
    if (eq == std::string_view::npos) return line;
    const std::string_view name = trim(text.substr(0, eq));
    if (name.empty()) return line;
    line.kind = Kind::Key;
    line.name = std::string(name);
    line.value = std::string(trim(text.substr(eq + 1)));
    return line;
}

std::size_t IniFile::findKey(std::string_view section, std::string_view key) const {
    bool inSection = false;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const Line& l = lines_[i];
        if (l.kind == Kind::Section) {
            inSection = sameName(l.name, section);
        } else if (inSection && l.kind == Kind::Key && sameName(l.name, key)) {
            return i;
        }
    }
    return std::string::npos;
}

std::size_t IniFile::findSection(std::string_view section) const {
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        if (lines_[i].kind == Kind::Section && sameName(lines_[i].name, section)) return i;
    }
    return std::string::npos;
}

void IniFile::insertLine(std::size_t at, Line line) {
    if (at > 0 && lines_[at - 1].eol.empty()) lines_[at - 1].eol = eol_;
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), std::move(line));
}

std::string IniFile::readString(std::string_view section, std::string_view key,
                                std::string_view defaultValue) const {
    const std::size_t i = findKey(trim(section), trim(key));
    return i == std::string::npos ? std::string(defaultValue) : lines_[i].value;
}

int IniFile::readInteger(std::string_view section, std::string_view key, int defaultValue) const {
    const std::size_t i = findKey(trim(section), trim(key));
    if (i == std::string::npos) return defaultValue;
    return text::parseWhole<int>(lines_[i].value).value_or(defaultValue);
}

bool IniFile::readBool(std::string_view section, std::string_view key, bool defaultValue) const {
    const std::size_t i = findKey(trim(section), trim(key));
    if (i == std::string::npos) return defaultValue;
    std::string_view v = lines_[i].value;
    // Any decimal integer, however long, counts: only whether it is zero matters.
    if (!v.empty() && (v.front() == '+' || v.front() == '-')) v.remove_prefix(1);
    if (v.empty() || !std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return defaultValue;
    }
    return v.find_first_not_of('0') != std::string_view::npos;
}

void IniFile::writeString(std::string_view section, std::string_view key, std::string_view value) {
    section = checkedSection(section);
    key = checkedKey(key);
    if (hasLineBreak(value)) {
        throw std::invalid_argument("INI: o valor de [" + std::string(section) + "] " + std::string(key) +
                                    " tem quebra de linha");
    }

    const std::size_t at = findKey(section, key);
    if (at != std::string::npos) {
        Line& l = lines_[at];
        if (l.value == value) return;
        // Keep everything up to the old value ("  Key = "), replace the rest.
        std::size_t start = l.text.find('=') + 1;
        std::size_t p = start;
        while (p < l.text.size() && isBlank(l.text[p]))
            ++p;
        if (p < l.text.size()) start = p;
        l.text.resize(start);
        l.text.append(value);
        l.value = std::string(trim(value));
        return;
    }

    Line line;
    line.kind = Kind::Key;
    line.name = std::string(key);
    line.value = std::string(trim(value));
    line.text.reserve(key.size() + 1 + value.size());
    line.text.append(key).append("=").append(value);
    line.eol = eol_;

    const std::size_t header = findSection(section);
    if (header == std::string::npos) {
        Line head;
        head.kind = Kind::Section;
        head.name = std::string(section);
        head.text = "[" + head.name + "]";
        head.eol = eol_;
        insertLine(lines_.size(), std::move(head));
        insertLine(lines_.size(), std::move(line));
        return;
    }
    std::size_t end = header + 1;
    while (end < lines_.size() && lines_[end].kind != Kind::Section)
        ++end;
    while (end > header + 1 && lines_[end - 1].kind == Kind::Other && trim(lines_[end - 1].text).empty())
        --end;
    insertLine(end, std::move(line));
}

void IniFile::writeInteger(std::string_view section, std::string_view key, std::int64_t value) {
    char buf[24];
    const auto res = std::to_chars(buf, buf + sizeof buf, value);
    writeString(section, key, std::string_view(buf, static_cast<std::size_t>(res.ptr - buf)));
}

void IniFile::writeBool(std::string_view section, std::string_view key, bool value) {
    writeString(section, key, value ? "1" : "0");
}

bool IniFile::sectionExists(std::string_view section) const {
    return findSection(trim(section)) != std::string::npos;
}

bool IniFile::valueExists(std::string_view section, std::string_view key) const {
    return findKey(trim(section), trim(key)) != std::string::npos;
}

std::vector<std::string> IniFile::sections() const {
    std::vector<std::string> out;
    for (const Line& l : lines_) {
        if (l.kind != Kind::Section) continue;
        const bool seen =
            std::any_of(out.begin(), out.end(), [&](const std::string& s) { return sameName(s, l.name); });
        if (!seen) out.push_back(l.name);
    }
    return out;
}

std::vector<std::string> IniFile::keys(std::string_view section) const {
    section = trim(section);
    std::vector<std::string> out;
    bool inSection = false;
    for (const Line& l : lines_) {
        if (l.kind == Kind::Section) {
            inSection = sameName(l.name, section);
        } else if (inSection && l.kind == Kind::Key) {
            const bool seen = std::any_of(out.begin(), out.end(),
                                          [&](const std::string& k) { return sameName(k, l.name); });
            if (!seen) out.push_back(l.name);
        }
    }
    return out;
}

void IniFile::eraseSection(std::string_view section) {
    section = trim(section);
    bool inSection = false;
    std::erase_if(lines_, [&](const Line& l) {
        if (l.kind == Kind::Section) inSection = sameName(l.name, section);
        return inSection;
    });
}

void IniFile::deleteKey(std::string_view section, std::string_view key) {
    section = trim(section);
    key = trim(key);
    bool inSection = false;
    std::erase_if(lines_, [&](const Line& l) {
        if (l.kind == Kind::Section) {
            inSection = sameName(l.name, section);
            return false;
        }
        return inSection && l.kind == Kind::Key && sameName(l.name, key);
    });
}

void IniFile::save() const {
    std::string content;
    std::size_t size = bom_ ? kBom.size() : 0;
    for (const Line& l : lines_)
        size += l.text.size() + l.eol.size();
    content.reserve(size);
    if (bom_) content.append(kBom);
    for (const Line& l : lines_)
        content.append(l.text).append(l.eol);

    const std::filesystem::path folder = path_.parent_path();
    std::string tmpl = (folder / ("." + path_.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkstemp(tmpl.data());
    if (fd < 0) writeFailed(path_, "arquivo temporário: " + errnoText(errno));

    auto fail = [&](const std::string& what) {
        const int err = errno;
        ::close(fd);
        ::unlink(tmpl.c_str());
        writeFailed(path_, what + errnoText(err));
    };

    struct stat old {};
    if (::stat(path_.c_str(), &old) == 0 && ::fchmod(fd, old.st_mode & 07777) != 0) fail("permissões: ");

    const char* p = content.data();
    std::size_t left = content.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail("");
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0) fail("");
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(tmpl.c_str());
        writeFailed(path_, errnoText(err));
    }
    if (::rename(tmpl.c_str(), path_.c_str()) != 0) {
        const int err = errno;
        ::unlink(tmpl.c_str());
        writeFailed(path_, errnoText(err));
    }
    // Make the rename itself durable; a failure here leaves a complete file either way.
    const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

}  // namespace pdv::platform::ini
