#include "support/backoffice/backoffice_state.h"

#include <openssl/rand.h>

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "platform/text/ascii.h"

namespace pdv::test {

namespace json = platform::json;
namespace text = platform::text;

namespace {

int64_t wholeOrZero(const json::Value* v) {
    if (!v || v->isNull()) return 0;
    try {
        return v->asInteger();
    } catch (const json::ConversionError&) {
        return 0;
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

std::string BackOfficeState::issueBearer() {
    std::string token = randomHex(32);
    std::lock_guard lock(mutex_);
    bearers_.push_back(token);
    bearerSet_.insert(token);
    return token;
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

json::Object BackOfficeState::storeRegister(std::string_view terminal, const json::Object& row) {
    json::Object kept;
    for (const auto& [name, value] : row) {
        if (!value.isObject() && !value.isArray() && !json::equalsIgnoreCase(name, "update"))
            kept.put(name, value);
    }
    const int64_t id = wholeOrZero(kept.find("id"));
    const int64_t key = wholeOrZero(kept.find("hibrido_id"));
    std::lock_guard lock(mutex_);
    StoredRegister* found = nullptr;
    for (StoredRegister& r : registers_) {
        const bool sameTerminal = json::equalsIgnoreCase(r.terminal, terminal);
        if (id > 0 ? r.id == id
                   : sameTerminal && key > 0 && wholeOrZero(r.row.find("hibrido_id")) == key &&
                         text::trimBlanks(std::as_const(r.row)["status"].asString()) != "F") {
            found = &r;
            break;
        }
    }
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

}  // namespace pdv::test
