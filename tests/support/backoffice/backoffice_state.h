// What the sample back office knows and what a test can tell it: its settings (channel token,
// signing key, announced version, what the first import sends, the self-update file) and what it
// has done (registered terminals, issued bearer tokens, confirmed imports, registers). Every member
// may be called from any thread while the server runs. What it has done can be kept in a folder
// across restarts (keepIn); the settings are given again at every start.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json/json.h"

namespace pdv::test {

// A terminal registered with the back office.
struct RegisteredTerminal {
    std::string token;  // 32 hexadecimal digits in upper case, as issued
    int64_t id = 0;
    int64_t company = 0;  // empresa id
    std::string apelido;
    int confirmations = 0;  // first imports it confirmed
};

// A cash register (financeiro_caixa) a terminal uploaded, as the back office keeps it.
struct StoredRegister {
    std::string terminal;        // the terminal's token
    int64_t id = 0;              // the back office's id
    platform::json::Object row;  // the row as last uploaded, under that id
};

// What download-first answers.
struct FirstImportSetting {
    enum class Mode {
        Shop,       // the sample shop's script, gzip-compressed while it is sent
        GzipFile,   // a file already gzip-compressed, sent as it is
        NoContent,  // 204 without a body
        Script,     // a given script text, gzip-compressed
    };
    Mode mode = Mode::Shop;
    int64_t extraProducts = 0;  // Shop: generated products added to the sample ones
    uint64_t seed = 1;          // Shop: seed of the generated products
    std::filesystem::path gzipFile;
    std::string script;
};

class BackOfficeState {
  public:
    // The client's default settings.
    static constexpr std::string_view kDefaultChannelToken = "5f2b8c1e9a7d4e3f8b6c0a1d2e4f6a8b";
    static constexpr std::string_view kDefaultSigningKey = "3c9e7a52-1b4d-4f8e-9a6c-2d7e5b8f1a40";
    static constexpr std::string_view kDefaultVersion = "1.25.08.01";
    static constexpr std::chrono::seconds kDefaultClockSkew{10 * 60};

    // ---- settings ----
    void setChannelToken(std::string token);
    std::string channelToken() const;
    void setSigningKey(std::string key);
    std::string signingKey() const;
    void setAnnouncedVersion(std::string version);
    std::string announcedVersion() const;
    // How far a signed request's data-auth minute may be from the server's clock (minute).
    void setClockSkew(std::chrono::seconds skew);
    std::chrono::seconds clockSkew() const;

    void firstImportFromShop(int64_t extraProducts = 0, uint64_t seed = 1);
    void firstImportFromGzipFile(std::filesystem::path file);
    void firstImportNoContent();
    void firstImportScript(std::string script);
    FirstImportSetting firstImport() const;

    // Files served at atualizacao/<name>; any other name gets 404.
    void setUpdateFile(std::string name, std::string bytes);
    void clearUpdateFiles();
    std::optional<std::string> updateFile(std::string_view name) const;

    // ---- terminals ----
    // Registers a terminal as the registration route does: a new random token and the next id.
    RegisteredTerminal addTerminal(int64_t company, std::string apelido);
    // The terminal with that token, ASCII case ignored.
    std::optional<RegisteredTerminal> terminal(std::string_view token) const;
    std::vector<RegisteredTerminal> terminals() const;  // in registration order

    // ---- bearer tokens ----
    // A new access token, for the terminal of that token when a terminal asked for it.
    std::string issueBearer(std::string_view terminal = {});
    bool bearerValid(std::string_view token) const;
    // The token of the terminal an access token was issued to; "" when it was issued to none.
    std::string terminalOfBearer(std::string_view bearer) const;
    std::vector<std::string> bearerTokens() const;  // in issue order

    // ---- first-import confirmations ----
    // Counts a confirmation for that terminal; false when there is no such terminal.
    bool recordConfirmation(std::string_view token);
    int confirmations() const;  // of every terminal

    // ---- registers ----
    // Takes a register row a terminal uploaded and returns it as the back office now keeps it,
    // under its id: the register of the row's id when it has one, otherwise the terminal's open
    // register of the same hibrido_id, otherwise a new register with the next id. Members that
    // are not plain values are left out. closedNow, when given, tells whether this row closed the
    // register ("F" where it was open, or new).
    platform::json::Object storeRegister(std::string_view terminal, const platform::json::Object& row,
                                         bool* closedNow = nullptr);
    std::vector<StoredRegister> registers() const;  // in the order they were first uploaded
    // A register's closing taken by the close route: its row is closed ("F") with the amounts
    // informed (saldo_fechamento..., inf_caixa) and the moment given. False for an unknown id.
    bool closeRegister(int64_t id, const platform::json::Object& closing, const std::string& moment);

    // ---- PIX charges (pix_routes.cpp; not kept across restarts) ----
    // The polls of a charge's QR code answered without the code before it comes (0: the first
    // poll gets it).
    void setPixPollsWithoutCode(int polls);
    // The status pix-generate2 answers with the new charge's id; 200 unless set.
    void setPixGenerateStatus(int status);
    int pixGenerateStatus() const;
    // Keeps a charge request's body; the new charge's id (1, 2, ...).
    int64_t recordPixCharge(platform::json::Object body);
    std::vector<platform::json::Object> pixCharges() const;  // the bodies, in arrival order
    // Counts one poll of that charge: nothing when there is no such charge, else whether this
    // poll carries the QR code.
    std::optional<bool> pollPixCharge(int64_t charge);

    // ---- log ----
    // Where the lines of what the back office took go (the pdv_backoffice program: its standard
    // output). Empty: nowhere.
    void setLog(std::function<void(const std::string&)> log);
    void log(const std::string& line) const;
    // Logs the line of a document a route took (a closing, a settlement, an order sent back...), as
    // the upload route logs its entries: "<route>: <kind> id=<id> documento=<number> total=<total>
    // terminal=<nickname>", "-" for what the document does not carry.
    void logDocument(std::string_view route, std::string_view kind, std::string_view id,
                     std::string_view documento, std::string_view total, std::string_view apelido) const;
    // The nickname of the registered terminal of that id, or of that token; "" when there is none.
    std::string apelidoOf(int64_t terminalId) const;
    std::string apelidoOf(std::string_view token) const;

    // ---- kept across restarts ----
    // Another part of the back office whose state goes into the same file, under name. Add it
    // before keepIn().
    void addKeptPart(std::string name, std::function<platform::json::Value()> save,
                     std::function<void(const platform::json::Value&)> restore);
    // Reads the state file of folder (made when missing) into this state and its parts when the
    // file is there, and keeps it there from now on (save()). Throws std::runtime_error naming the
    // file when it cannot be read or the folder cannot be made.
    void keepIn(const std::filesystem::path& folder);
    // Writes the state file when anything kept changed since it was last read or written; nothing
    // without keepIn(). The file is replaced whole (a temporary file, then a rename), readable by
    // its owner only: it holds the tokens. Throws std::runtime_error when it cannot be written.
    void save();
    std::filesystem::path stateFile() const;  // empty without keepIn()

  private:
    struct KeptPart {
        std::string name;
        std::function<platform::json::Value()> save;
        std::function<void(const platform::json::Value&)> restore;
    };
    std::string keptText() const;  // what the state file holds, as JSON text
    void restore(const platform::json::Object& kept);

    mutable std::mutex mutex_;
    std::string channelToken_{kDefaultChannelToken};
    std::string signingKey_{kDefaultSigningKey};
    std::string version_{kDefaultVersion};
    std::chrono::seconds clockSkew_{kDefaultClockSkew};
    FirstImportSetting firstImport_;
    std::map<std::string, std::string, std::less<>> updateFiles_;
    std::vector<RegisteredTerminal> terminals_;
    int64_t lastTerminalId_ = 0;
    std::vector<std::string> bearers_;
    std::set<std::string, std::less<>> bearerSet_;
    std::map<std::string, std::string, std::less<>> bearerTerminals_;  // access token -> terminal token
    int confirmations_ = 0;
    std::vector<StoredRegister> registers_;
    // The back office numbers registers in a sequence of its own, far from the terminals' local
    // keys, so that taking one for the other shows.
    int64_t lastRegisterId_ = 5000;

    int pixPollsWithoutCode_ = 0;
    int pixGenerateStatus_ = 200;
    std::vector<platform::json::Object> pixCharges_;
    std::vector<int> pixPolls_;  // per charge, in id order

    std::function<void(const std::string&)> log_;

    // Taken before mutex_ when both are needed.
    mutable std::mutex saveMutex_;
    std::vector<KeptPart> parts_;
    std::filesystem::path stateFile_;
    std::string savedText_;
};

// Random bytes as hexadecimal digits (2 per byte), upper case.
std::string randomHex(std::size_t bytes);

}  // namespace pdv::test
