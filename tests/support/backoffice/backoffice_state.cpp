#include "support/backoffice/backoffice_state.h"

#include <fcntl.h>
#include <openssl/rand.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "platform/text/ascii.h"

namespace pdv::test {

namespace fs = std::filesystem;
namespace json = platform::json;
namespace text = platform::text;

namespace {

constexpr const char* kStateFileName = "state.json";

int64_t wholeOrZero(const json::Value* v) {
    if (!v || v->isNull()) return 0;
    try {
        return v->asInteger();
    } catch (const json::ConversionError&) {
        return 0;
    }
}

std::runtime_error systemError(const std::string& what, const fs::path& file) {
    return std::runtime_error(what + " " + file.string() + ": " + std::strerror(errno));
}

// Replaces file with text: a new file beside it, written and flushed to the disk, then renamed
// over it, so the file is always whole.
void replaceFile(const fs::path& file, const std::string& text) {
    const fs::path temporary = file.parent_path() / (file.filename().string() + ".tmp");
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) throw systemError("cannot write", temporary);
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const std::runtime_error error = systemError("cannot write", temporary);
            ::close(fd);
            ::unlink(temporary.c_str());
            throw error;
        }
        written += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        const std::runtime_error error = systemError("cannot write", temporary);
        ::unlink(temporary.c_str());
        throw error;
    }
    if (::rename(temporary.c_str(), file.c_str()) != 0) {
        const std::runtime_error error = systemError("cannot replace", file);
        ::unlink(temporary.c_str());
        throw error;
    }
    // The rename itself reaches the disk with the folder.
    if (const int dir = ::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

}  // namespace

std::string randomHex(std::size_t bytes) {
    std::string raw(bytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(raw.data()), static_cast<int>(bytes)) != 1)
        throw std::runtime_error("no random bytes");
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes * 2);
    for (unsigned char c : raw) {
        out += digits[c >> 4];
        out += digits[c & 0x0F];
    }
    return out;
}

void BackOfficeState::setChannelToken(std::string token) {
    std::lock_guard lock(mutex_);
    channelToken_ = std::move(token);
}

std::string BackOfficeState::channelToken() const {
    std::lock_guard lock(mutex_);
    return channelToken_;
}

void BackOfficeState::setSigningKey(std::string key) {
    std::lock_guard lock(mutex_);
    signingKey_ = std::move(key);
}

std::string BackOfficeState::signingKey() const {
    std::lock_guard lock(mutex_);
    return signingKey_;
}

void BackOfficeState::setAnnouncedVersion(std::string version) {
    std::lock_guard lock(mutex_);
    version_ = std::move(version);
}

std::string BackOfficeState::announcedVersion() const {
    std::lock_guard lock(mutex_);
    return version_;
}

void BackOfficeState::setClockSkew(std::chrono::seconds skew) {
    std::lock_guard lock(mutex_);
    clockSkew_ = skew;
}

std::chrono::seconds BackOfficeState::clockSkew() const {
    std::lock_guard lock(mutex_);
    return clockSkew_;
}

void BackOfficeState::firstImportFromShop(int64_t extraProducts, uint64_t seed) {
    std::lock_guard lock(mutex_);
    firstImport_ = {};
    firstImport_.extraProducts = extraProducts;
    firstImport_.seed = seed;
}

void BackOfficeState::firstImportFromGzipFile(std::filesystem::path file) {
    std::lock_guard lock(mutex_);
    firstImport_ = {};
    firstImport_.mode = FirstImportSetting::Mode::GzipFile;
    firstImport_.gzipFile = std::move(file);
}

void BackOfficeState::firstImportNoContent() {
    std::lock_guard lock(mutex_);
    firstImport_ = {};
    firstImport_.mode = FirstImportSetting::Mode::NoContent;
}

void BackOfficeState::firstImportScript(std::string script) {
    std::lock_guard lock(mutex_);
    firstImport_ = {};
    firstImport_.mode = FirstImportSetting::Mode::Script;
    firstImport_.script = std::move(script);
}

FirstImportSetting BackOfficeState::firstImport() const {
    std::lock_guard lock(mutex_);
    return firstImport_;
}

void BackOfficeState::setUpdateFile(std::string name, std::string bytes) {
    std::lock_guard lock(mutex_);
    updateFiles_.insert_or_assign(std::move(name), std::move(bytes));
}

void BackOfficeState::clearUpdateFiles() {
    std::lock_guard lock(mutex_);
    updateFiles_.clear();
}

std::optional<std::string> BackOfficeState::updateFile(std::string_view name) const {
    std::lock_guard lock(mutex_);
    auto it = updateFiles_.find(name);
    if (it == updateFiles_.end()) return std::nullopt;
    return it->second;
}

RegisteredTerminal BackOfficeState::addTerminal(int64_t company, std::string apelido) {
    RegisteredTerminal terminal;
    terminal.token = randomHex(16);
    terminal.company = company;
    terminal.apelido = std::move(apelido);
    std::lock_guard lock(mutex_);
    terminal.id = ++lastTerminalId_;
    terminals_.push_back(terminal);
    return terminal;
}

std::optional<RegisteredTerminal> BackOfficeState::terminal(std::string_view token) const {
    std::lock_guard lock(mutex_);
    for (const RegisteredTerminal& t : terminals_) {
        if (platform::json::equalsIgnoreCase(t.token, token)) return t;
    }
    return std::nullopt;
}

std::vector<RegisteredTerminal> BackOfficeState::terminals() const {
    std::lock_guard lock(mutex_);
    return terminals_;
}

std::string BackOfficeState::issueBearer(std::string_view terminal) {
    std::string token = randomHex(32);
    std::lock_guard lock(mutex_);
    bearers_.push_back(token);
    bearerSet_.insert(token);
    if (!terminal.empty()) bearerTerminals_.emplace(token, std::string(terminal));
    return token;
}

std::string BackOfficeState::terminalOfBearer(std::string_view bearer) const {
    std::lock_guard lock(mutex_);
    const auto it = bearerTerminals_.find(bearer);
    return it == bearerTerminals_.end() ? std::string() : it->second;
}

bool BackOfficeState::bearerValid(std::string_view token) const {
    std::lock_guard lock(mutex_);
    return bearerSet_.find(token) != bearerSet_.end();
}

std::vector<std::string> BackOfficeState::bearerTokens() const {
    std::lock_guard lock(mutex_);
    return bearers_;
}

bool BackOfficeState::recordConfirmation(std::string_view token) {
    std::lock_guard lock(mutex_);
    for (RegisteredTerminal& t : terminals_) {
        if (platform::json::equalsIgnoreCase(t.token, token)) {
            ++t.confirmations;
            ++confirmations_;
            return true;
        }
    }
    return false;
}

int BackOfficeState::confirmations() const {
    std::lock_guard lock(mutex_);
    return confirmations_;
}

json::Object BackOfficeState::storeRegister(std::string_view terminal, const json::Object& row,
                                            bool* closedNow) {
    json::Object kept;
    for (const auto& [name, value] : row) {
        if (!value.isObject() && !value.isArray() && !json::equalsIgnoreCase(name, "update"))
            kept.put(name, value);
    }
    const int64_t id = wholeOrZero(kept.find("id"));
    const int64_t key = wholeOrZero(kept.find("hibrido_id"));
    std::lock_guard lock(mutex_);
    const auto closed = [](const json::Object& r) { return text::trimBlanks(r["status"].asString()) == "F"; };
    StoredRegister* found = nullptr;
    for (StoredRegister& r : registers_) {
        const bool sameTerminal = json::equalsIgnoreCase(r.terminal, terminal);
        if (id > 0
                ? r.id == id
                : sameTerminal && key > 0 && wholeOrZero(r.row.find("hibrido_id")) == key && !closed(r.row)) {
            found = &r;
            break;
        }
    }
    if (closedNow) *closedNow = closed(kept) && !(found && closed(found->row));
    if (!found) {
        StoredRegister& added = registers_.emplace_back();
        added.terminal = std::string(terminal);
        added.id = id > 0 ? id : lastRegisterId_ + 1;
        lastRegisterId_ = std::max(lastRegisterId_, added.id);
        found = &added;
    }
    kept.set("id", found->id);
    found->row = kept;
    return kept;
}

std::vector<StoredRegister> BackOfficeState::registers() const {
    std::lock_guard lock(mutex_);
    return registers_;
}

bool BackOfficeState::closeRegister(int64_t id, const json::Object& closing, const std::string& moment) {
    std::lock_guard lock(mutex_);
    for (StoredRegister& r : registers_) {
        if (r.id != id) continue;
        r.row.set("status", "F");
        r.row.set("data_fechamento", moment);
        for (const char* campo : {"saldo_fechamento", "saldo_fechamentocredito", "saldo_fechamentodebito",
                                  "saldo_fechamentovale", "inf_caixa"})
            if (const json::Value* v = closing.find(campo); v && !v->isObject() && !v->isArray())
                r.row.set(campo, *v);
        return true;
    }
    return false;
}

void BackOfficeState::setLog(std::function<void(const std::string&)> log) {
    std::lock_guard lock(mutex_);
    log_ = std::move(log);
}

void BackOfficeState::log(const std::string& line) const {
    std::function<void(const std::string&)> log;
    {
        std::lock_guard lock(mutex_);
        log = log_;
    }
    if (log) log(line);
}

void BackOfficeState::logDocument(std::string_view route, std::string_view kind, std::string_view id,
                                  std::string_view documento, std::string_view total,
                                  std::string_view apelido) const {
    const auto shown = [](std::string_view v) { return std::string(v.empty() ? "-" : v); };
    log(std::string(route) + ": " + shown(kind) + " id=" + shown(id) + " documento=" + shown(documento) +
        " total=" + shown(total) + " terminal=" + shown(apelido));
}

std::string BackOfficeState::apelidoOf(int64_t terminalId) const {
    std::lock_guard lock(mutex_);
    for (const RegisteredTerminal& t : terminals_)
        if (t.id == terminalId) return t.apelido;
    return {};
}

std::string BackOfficeState::apelidoOf(std::string_view token) const {
    const std::optional<RegisteredTerminal> t = terminal(token);
    return t ? t->apelido : std::string();
}

void BackOfficeState::addKeptPart(std::string name, std::function<json::Value()> save,
                                  std::function<void(const json::Value&)> restore) {
    std::lock_guard saving(saveMutex_);
    std::erase_if(parts_, [&](const KeptPart& p) { return p.name == name; });
    parts_.push_back({std::move(name), std::move(save), std::move(restore)});
}

std::string BackOfficeState::keptText() const {
    json::Object kept;
    {
        std::lock_guard lock(mutex_);
        json::Array terminals;
        for (const RegisteredTerminal& t : terminals_) {
            json::Object& item = terminals.addObject();
            item.put("token", t.token);
            item.put("id", t.id);
            item.put("company", t.company);
            item.put("apelido", t.apelido);
            item.put("confirmations", t.confirmations);
        }
        kept.put("terminals", std::move(terminals));
        kept.put("lastTerminalId", lastTerminalId_);
        kept.put("confirmations", confirmations_);
        json::Array bearers;
        for (const std::string& b : bearers_)
            bearers.add(b);
        kept.put("bearers", std::move(bearers));
        json::Object bearerTerminals;
        for (const auto& [bearer, terminal] : bearerTerminals_)
            bearerTerminals.put(bearer, terminal);
        kept.put("bearerTerminals", std::move(bearerTerminals));
        json::Array registers;
        for (const StoredRegister& r : registers_) {
            json::Object& item = registers.addObject();
            item.put("terminal", r.terminal);
            item.put("id", r.id);
            item.put("row", r.row);
        }
        kept.put("registers", std::move(registers));
        kept.put("lastRegisterId", lastRegisterId_);
    }
    // The parts lock their own state: never under mutex_.
    for (const KeptPart& part : parts_)
        kept.put(part.name, part.save());
    return kept.toJson();
}

void BackOfficeState::restore(const json::Object& kept) {
    std::vector<RegisteredTerminal> terminals;
    for (const json::Value& v : kept["terminals"].asArray()) {
        const json::Object& item = v.asObject();
        RegisteredTerminal& t = terminals.emplace_back();
        t.token = item["token"].asString();
        t.id = item["id"].asInteger();
        t.company = item["company"].asInteger();
        t.apelido = item["apelido"].asString();
        t.confirmations = static_cast<int>(item["confirmations"].asInteger());
    }
    std::vector<std::string> bearers;
    for (const json::Value& v : kept["bearers"].asArray())
        bearers.push_back(v.asString());
    std::map<std::string, std::string, std::less<>> bearerTerminals;
    if (const json::Value* v = kept.find("bearerTerminals"); v && v->isObject())
        for (const auto& [bearer, terminal] : v->asObject())
            if (terminal.isString()) bearerTerminals.emplace(bearer, terminal.asString());
    std::vector<StoredRegister> registers;
    for (const json::Value& v : kept["registers"].asArray()) {
        const json::Object& item = v.asObject();
        StoredRegister& r = registers.emplace_back();
        r.terminal = item["terminal"].asString();
        r.id = item["id"].asInteger();
        r.row = item["row"].asObject();
    }
    {
        std::lock_guard lock(mutex_);
        terminals_ = std::move(terminals);
        lastTerminalId_ = kept["lastTerminalId"].asInteger();
        confirmations_ = static_cast<int>(kept["confirmations"].asInteger());
        bearers_ = std::move(bearers);
        bearerSet_ = std::set<std::string, std::less<>>(bearers_.begin(), bearers_.end());
        bearerTerminals_ = std::move(bearerTerminals);
        registers_ = std::move(registers);
        lastRegisterId_ = kept["lastRegisterId"].asInteger();
    }
    for (const KeptPart& part : parts_) {
        if (const json::Value* v = kept.find(part.name)) part.restore(*v);
    }
}

void BackOfficeState::keepIn(const fs::path& folder) {
    std::lock_guard saving(saveMutex_);
    const fs::path file = folder / kStateFileName;
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) throw std::runtime_error("cannot make the folder " + folder.string() + ": " + ec.message());
    if (fs::exists(file, ec)) {
        std::ifstream in(file, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!in.good() && !in.eof()) throw systemError("cannot read", file);
        try {
            restore(json::parseObject(text));
        } catch (const std::exception& e) {
            throw std::runtime_error("cannot read the state file " + file.string() + ": " + e.what());
        }
        savedText_ = keptText();
    }
    stateFile_ = file;
}

void BackOfficeState::save() {
    std::lock_guard saving(saveMutex_);
    if (stateFile_.empty()) return;
    std::string text = keptText();
    if (text == savedText_) return;
    replaceFile(stateFile_, text);
    savedText_ = std::move(text);
}

fs::path BackOfficeState::stateFile() const {
    std::lock_guard saving(saveMutex_);
    return stateFile_;
}

void BackOfficeState::setPixPollsWithoutCode(int polls) {
    std::lock_guard lock(mutex_);
    pixPollsWithoutCode_ = polls;
}

void BackOfficeState::setPixGenerateStatus(int status) {
    std::lock_guard lock(mutex_);
    pixGenerateStatus_ = status;
}

int BackOfficeState::pixGenerateStatus() const {
    std::lock_guard lock(mutex_);
    return pixGenerateStatus_;
}

int64_t BackOfficeState::recordPixCharge(json::Object body) {
    std::lock_guard lock(mutex_);
    pixCharges_.push_back(std::move(body));
    pixPolls_.push_back(0);
    return static_cast<int64_t>(pixCharges_.size());
}

std::vector<json::Object> BackOfficeState::pixCharges() const {
    std::lock_guard lock(mutex_);
    return pixCharges_;
}

std::optional<bool> BackOfficeState::pollPixCharge(int64_t charge) {
    std::lock_guard lock(mutex_);
    if (charge < 1 || charge > static_cast<int64_t>(pixPolls_.size())) return std::nullopt;
    return ++pixPolls_[static_cast<std::size_t>(charge - 1)] > pixPollsWithoutCode_;
}

}  // namespace pdv::test
