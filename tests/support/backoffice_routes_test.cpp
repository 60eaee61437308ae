// The sample back office's own routes, spoken to over real sockets with the program's HTTP client.
// Signatures are computed here with OpenSSL, independently of the server's code.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <unistd.h>

#include <QString>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "platform/http/gzip.h"
#include "platform/http/http.h"
#include "platform/json/json.h"
#include "support/backoffice/backoffice_clock.h"
#include "support/backoffice/conditional_routes.h"
#include "support/backoffice/devolucao_routes.h"
#include "support/backoffice/download_routes.h"
#include "support/backoffice/person_routes.h"
#include "support/backoffice/prevenda_routes.h"
#include "support/backoffice/sample_back_office.h"
#include "support/backoffice/upload_routes.h"
#include "support/files.h"
#include "support/temp_folder.h"

namespace pdv::test {
namespace {

namespace fs = std::filesystem;
namespace http = pdv::platform::http;
namespace json = pdv::platform::json;

// The output size is 4 characters for each started group of 3 input bytes, padding included: a
// 32-byte HMAC digest gives 4 × 11 = 44 characters.
std::string base64(std::string_view bytes) {
    std::string out(4 * ((bytes.size() + 2) / 3), '\0');
    int n =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                        reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    // Trims the string to the count EVP_EncodeBlock reports having written.
    out.resize(static_cast<std::size_t>(n));
    return out;
}

// Computes HMAC-SHA256 of the stamp text under the key and base64-encodes it. This is the value
// the signed routes expect in wb-signature, next to the same stamp in data-auth.
std::string signature(std::string_view key, std::string_view dataAuth) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
         reinterpret_cast<const unsigned char*>(dataAuth.data()), dataAuth.size(), digest, &size);
    return base64(std::string_view(reinterpret_cast<const char*>(digest), size));
}

// The back office's time "yyyy-mm-dd hh:mm", minutesFromNow away from now.
std::string dataAuth(int minutesFromNow = 0) {
    // Takes the time from agoraBackOffice rather than the machine's clock, so the stamp agrees
    // with the server's own clock. A minutesFromNow of -30 moves it 1800 seconds back.
    return pdv::test::agoraBackOffice()
        .addSecs(minutesFromNow * 60)
        .toString("yyyy-MM-dd hh:mm")
        .toStdString();
}

// Both headers are built from one stamp. Signing one stamp and sending another is a refusal case
// of its own below.
http::Headers signedHeaders(std::string_view key = BackOfficeState::kDefaultSigningKey,
                            int minutesFromNow = 0) {
    const std::string stamp = dataAuth(minutesFromNow);
    return {{"wb-signature", signature(key, stamp)}, {"data-auth", stamp}};
}

// Builds HTTP Basic credentials: the scheme name followed by the base64 of "user:password".
std::string basic(std::string_view user, std::string_view password) {
    return "Basic " + base64(std::string(user) + ":" + std::string(password));
}

// Terminal tokens are issued in upper case. The tests pass lower-case copies to show that the
// routes find the terminal either way.
std::string lower(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Every refusal these tests check carries its text in the reply's msg member. A body that is not a
// JSON object makes parseObject throw.
std::string msgOf(const http::Response& response) {
    return json::parseObject(response.body)["msg"].asString();
}

// Operators of the sample shop (table usuarios) and their password; the inactive one has no
// back-office account.
constexpr std::string_view kOperator = "operador@loja.exemplo";
// The inactive operator uses the same password, so its refusals come from its inactivity alone.
constexpr std::string_view kOperatorPassword = "1234";
constexpr std::string_view kInactiveOperator = "inativo@loja.exemplo";

// Each test gets a freshly started sample back office. single and several point into its shop's
// account list and are chosen in SetUp.
class BackOfficeRoutesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        backOffice.start();
        for (const SampleAccount& account : backOffice.shop().accounts()) {
            // The first account with exactly one company registers directly; the first with more
            // than one is asked to choose a company.
            if (account.companies.size() == 1 && !single) single = &account;
            if (account.companies.size() > 1 && !several) several = &account;
        }
        // An ASSERT in SetUp ends the test before its body runs when the sample shop lacks either
        // kind of account.
        ASSERT_TRUE(single) << "the sample shop needs an account with one company";
        ASSERT_TRUE(several) << "the sample shop needs an account with several companies";
    }

    // path is relative to the server's base URL, and every call waits up to 60000 ms.
    http::Response call(const std::string& method, const std::string& path, http::Headers headers,
                        std::string body = {}) {
        http::Request request;
        request.method = method;
        request.url = backOffice.baseUrl() + path;
        request.headers = std::move(headers);
        request.body = std::move(body);
        request.timeoutMs = 60000;
        return http::perform(request);
    }

    // extra is appended after the credentials and channel token, for example the empresa-id header
    // that picks a company.
    http::Response registration(const SampleAccount& account, http::Headers extra = {},
                                std::string body = R"({"origem":"D","apelido":"Caixa 1"})") {
        http::Headers headers = {{"Authorization", basic(account.email, account.password)},
                                 {"canal-token", std::string(BackOfficeState::kDefaultChannelToken)}};
        headers.insert(headers.end(), extra.begin(), extra.end());
        return call("POST", "general/pdv/", std::move(headers), std::move(body));
    }

    // Sends the three headers auth/token reads: the credentials, the terminal's token and the
    // channel token. The channel defaults to the valid one.
    http::Response tokenRequest(std::string_view user, std::string_view password, const std::string& terminal,
                                std::string_view channel = BackOfficeState::kDefaultChannelToken) {
        return call("GET", "auth/token/",
                    {{"Authorization", basic(user, password)},
                     {"pdv-token", terminal},
                     {"canal-token", std::string(channel)}});
    }

    // Built with the lower-case token, so every first-import call also exercises the
    // case-insensitive terminal lookup.
    std::string downloadPath(const RegisteredTerminal& terminal) const {
        return "general/pdv/" + lower(terminal.token) + "/download-first/";
    }

    SampleBackOffice backOffice;
    const SampleAccount* single = nullptr;
    const SampleAccount* several = nullptr;
};

// ---- registration ------------------------------------------------------------------------------

TEST_F(BackOfficeRoutesTest, RegistersATerminalForAnAccountWithOneCompany) {
    http::Response response = registration(*single);
    ASSERT_EQ(response.status, 200) << response.body;
    json::Object reply = json::parseObject(response.body);
    const std::string token = reply["token_pdv"].asString();
    // A terminal token is 32 characters, each a digit or an upper-case letter from A to F.
    EXPECT_EQ(token.size(), 32u);
    EXPECT_TRUE(std::all_of(token.begin(), token.end(), [](char c) {
        return std::isxdigit(c) && !std::islower(c);
    })) << token;

    auto terminals = backOffice.state().terminals();
    ASSERT_EQ(terminals.size(), 1u);
    EXPECT_EQ(terminals[0].token, token);
    // The reply's id is the terminal's id in the state, and the terminal takes the account's only
    // company.
    EXPECT_EQ(terminals[0].id, reply["id"].asInteger());
    EXPECT_EQ(terminals[0].company, single->companies.front());
    EXPECT_EQ(terminals[0].apelido, "Caixa 1");

    // A second terminal gets its own token and id.
    json::Object second = json::parseObject(registration(*single).body);
    // Registering again with the same account and nickname creates a second terminal rather than
    // returning the first.
    EXPECT_NE(second["token_pdv"].asString(), token);
    EXPECT_NE(second["id"].asInteger(), reply["id"].asInteger());
}

TEST_F(BackOfficeRoutesTest, AnAccountWithSeveralCompaniesGetsTheListThenChoosesOne) {
    http::Response list = registration(*several);
    // Status 202 answers with the list of the account's companies and registers nothing yet.
    ASSERT_EQ(list.status, 202) << list.body;
    json::Array companies = json::parseArray(list.body);
    ASSERT_EQ(companies.size(), several->companies.size());
    // The list keeps the account's company order. razao comes from the company row's empresa, and
    // empresa comes from its fantasia.
    for (std::size_t i = 0; i < companies.size(); ++i) {
        json::Object& company = companies[i].asObject();
        EXPECT_EQ(company["empresa_id"].asInteger(), several->companies[i]);
        for (const json::Value& row : backOffice.shop().companies()) {
            if (row.asObject()["id"].asInteger() != several->companies[i]) continue;
            EXPECT_EQ(company["razao"].asString(), row.asObject()["empresa"].asString());
            EXPECT_EQ(company["empresa"].asString(), row.asObject()["fantasia"].asString());
        }
        EXPECT_FALSE(company["razao"].asString().empty());
    }
    EXPECT_TRUE(backOffice.state().terminals().empty());

    // Sending a company the account owns in empresa-id registers the terminal under that company.
    const int64_t chosen = several->companies.back();
    http::Response registered = registration(*several, {{"empresa-id", std::to_string(chosen)}});
    ASSERT_EQ(registered.status, 200) << registered.body;
    ASSERT_EQ(backOffice.state().terminals().size(), 1u);
    EXPECT_EQ(backOffice.state().terminals()[0].company, chosen);

    // Finds the smallest positive id the account does not own: with companies 1 and 2 it ends at
    // 3.
    int64_t foreign = 1;
    while (std::find(several->companies.begin(), several->companies.end(), foreign) !=
           several->companies.end())
        ++foreign;
    // A company of another account and a header that is not a number are both refused with 400,
    // and neither registers anything.
    for (const std::string& id : {std::to_string(foreign), std::string("doze")}) {
        http::Response refused = registration(*several, {{"empresa-id", id}});
        EXPECT_EQ(refused.status, 400) << id;
        EXPECT_FALSE(msgOf(refused).empty()) << id;
    }
    EXPECT_EQ(backOffice.state().terminals().size(), 1u);
}

TEST_F(BackOfficeRoutesTest, RegistrationRefusals) {
    const std::string channel(BackOfficeState::kDefaultChannelToken);
    const std::string body = R"({"origem":"D","apelido":"Caixa 1"})";
    // An empty msg means any non-empty message is accepted; otherwise the exact text is required.
    struct Case {
        const char* what;
        http::Headers headers;
        std::string body;
        long status;
        std::string msg;
    };
    // Credentials are checked against accounts only, so the inactive operator is refused like a
    // wrong password. A missing or wrong channel gives 403, and a body without a nickname or that
    // is not an object gives 400.
    const std::vector<Case> cases = {
        {"wrong password",
         {{"Authorization", basic(single->email, single->password + "x")}, {"canal-token", channel}},
         body,
         401,
         "Usuário ou senha inválidos"},
        {"operator, not an account",
         {{"Authorization", basic(kInactiveOperator, kOperatorPassword)}, {"canal-token", channel}},
         body,
         401,
         "Usuário ou senha inválidos"},
        {"no credentials", {{"canal-token", channel}}, body, 401, "Usuário ou senha inválidos"},
        {"wrong channel",
         {{"Authorization", basic(single->email, single->password)}, {"canal-token", channel + "0"}},
         body,
         403,
         "Canal não autorizado"},
        {"no channel",
         {{"Authorization", basic(single->email, single->password)}},
         body,
         403,
         "Canal não autorizado"},
        {"no nickname",
         {{"Authorization", basic(single->email, single->password)}, {"canal-token", channel}},
         R"({"origem":"D"})",
         400,
         ""},
        {"not an object",
         {{"Authorization", basic(single->email, single->password)}, {"canal-token", channel}},
         "[]",
         400,
         ""},
    };
    for (const Case& c : cases) {
        http::Response response = call("POST", "general/pdv/", c.headers, c.body);
        EXPECT_EQ(response.status, c.status) << c.what;
        if (c.msg.empty()) {
            EXPECT_FALSE(msgOf(response).empty()) << c.what;
        } else {
            EXPECT_EQ(msgOf(response), c.msg) << c.what;
        }
    }
    // No refused attempt leaves a terminal behind.
    EXPECT_TRUE(backOffice.state().terminals().empty());

    // After the channel token changes, the default token that registration() sends becomes a wrong
    // channel.
    backOffice.state().setChannelToken("0123456789abcdef0123456789abcdef");
    EXPECT_EQ(registration(*single).status, 403);
}

// ---- token and version -------------------------------------------------------------------------

TEST_F(BackOfficeRoutesTest, TokenForAnOperatorOrAnAccountOnARegisteredTerminal) {
    // addTerminal registers straight in the state, bypassing the registration route.
    const RegisteredTerminal terminal = backOffice.state().addTerminal(single->companies.front(), "Caixa");

    // A login with a leading blank and upper-case letters is still accepted, and the lower-case
    // terminal token is still found.
    http::Response byOperator =
        tokenRequest(" OPERADOR@loja.exemplo", kOperatorPassword, lower(terminal.token));
    ASSERT_EQ(byOperator.status, 200) << byOperator.body;
    const std::string bearer = json::parseObject(byOperator.body)["jwt_token"].asString();
    EXPECT_FALSE(bearer.empty());
    // The bearer returned is one the state now accepts.
    EXPECT_TRUE(backOffice.state().bearerValid(bearer));

    http::Response byAccount = tokenRequest(single->email, single->password, terminal.token);
    ASSERT_EQ(byAccount.status, 200) << byAccount.body;
    // Each token request issues a bearer of its own, and an account's login works as well as an
    // operator's.
    EXPECT_NE(json::parseObject(byAccount.body)["jwt_token"].asString(), bearer);
    EXPECT_EQ(backOffice.state().bearerTokens().size(), 2u);

    struct Case {
        const char* what;
        std::string_view user, password;
        std::string terminal;
        std::string_view channel;
    };
    // A trailing blank in the password is refused, unlike the blank before the user name. An empty
    // or unknown terminal token and a wrong channel also give 401.
    const std::vector<Case> refused = {
        {"wrong password", kOperator, "12345", terminal.token, BackOfficeState::kDefaultChannelToken},
        {"password with a blank", kOperator, "1234 ", terminal.token, BackOfficeState::kDefaultChannelToken},
        {"inactive operator", kInactiveOperator, kOperatorPassword, terminal.token,
         BackOfficeState::kDefaultChannelToken},
        {"unknown terminal", kOperator, kOperatorPassword, std::string(32, 'A'),
         BackOfficeState::kDefaultChannelToken},
        {"no terminal", kOperator, kOperatorPassword, "", BackOfficeState::kDefaultChannelToken},
        {"wrong channel", kOperator, kOperatorPassword, terminal.token, "x"},
    };
    for (const Case& c : refused) {
        http::Response response = tokenRequest(c.user, c.password, c.terminal, c.channel);
        EXPECT_EQ(response.status, 401) << c.what;
        EXPECT_FALSE(msgOf(response).empty()) << c.what;
    }
    // Refusals issue no bearer, so the count stays at the two issued above.
    EXPECT_EQ(backOffice.state().bearerTokens().size(), 2u);
    EXPECT_FALSE(backOffice.state().bearerValid(""));
}

TEST_F(BackOfficeRoutesTest, VersionAnnouncedToThePdvApp) {
    http::Response version = call("GET", "general/pdv/app/version/", {{"app", "pdv"}});
    ASSERT_EQ(version.status, 200);
    // Without setAnnouncedVersion the route announces this default, and it is the whole body.
    EXPECT_EQ(version.body, R"({"versao":"1.25.08.01"})");

    backOffice.state().setAnnouncedVersion("1.26.01.02");
    EXPECT_EQ(json::parseObject(call("GET", "general/pdv/app/version/", {{"app", "pdv"}}).body)["versao"]
                  .asString(),
              "1.26.01.02");
    // Only app pdv is answered; another app or a missing app header gives 400.
    EXPECT_EQ(call("GET", "general/pdv/app/version/", {{"app", "web"}}).status, 400);
    EXPECT_EQ(call("GET", "general/pdv/app/version/", {}).status, 400);
}

// ---- signed routes -----------------------------------------------------------------------------

TEST_F(BackOfficeRoutesTest, TableStructureForAGoodSignature) {
    http::Response full = call("GET", "general/pdv/table/full-ddl/", signedHeaders());
    ASSERT_EQ(full.status, 200) << full.body;
    // The full structure is the shop's ddl array, compared whole.
    EXPECT_EQ(json::parseArray(full.body), backOffice.shop().ddl());

    const json::Array& tables = backOffice.shop().ddl();
    ASSERT_FALSE(tables.empty());
    // Each ddl entry names its table in item; the first entry's table is used as the table header.
    const std::string table = tables[0].asObject()["item"].asString();
    http::Headers headers = {{"table", table}};
    for (auto& header : signedHeaders())
        headers.push_back(header);
    http::Response single = call("GET", "general/pdv/table/single-ddl/", headers);
    ASSERT_EQ(single.status, 200) << single.body;
    EXPECT_EQ(json::parseArray(single.body), *backOffice.shop().columns(table));

    // headers[0] is the table header, placed before the signed ones.
    headers[0].second = "nao_existe";
    http::Response missing = call("GET", "general/pdv/table/single-ddl/", headers);
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(msgOf(missing), "Tabela não encontrada");
}

TEST_F(BackOfficeRoutesTest, SignedRoutesRefuseABadSignatureOrAStaleStamp) {
    const RegisteredTerminal terminal = backOffice.state().addTerminal(single->companies.front(), "Caixa");
    const std::string now = dataAuth();
    const std::string key(BackOfficeState::kDefaultSigningKey);
    // Covers every way a signature can fail: a key the server does not hold, a signature over the
    // previous minute's stamp, stamps 30 minutes off either way, and a stamp with seconds that is
    // signed consistently but not in yyyy-MM-dd hh:mm form. It also covers missing headers.
    const std::vector<std::pair<const char*, http::Headers>> refused = {
        {"other key", signedHeaders("3c9e7a52-1b4d-4f8e-9a6c-2d7e5b8f1a41")},
        {"signature of another stamp", {{"wb-signature", signature(key, dataAuth(-1))}, {"data-auth", now}}},
        {"30 minutes old", signedHeaders(key, -30)},
        {"30 minutes ahead", signedHeaders(key, 30)},
        {"seconds in the stamp", {{"wb-signature", signature(key, now + ":00")}, {"data-auth", now + ":00"}}},
        {"no signature", {{"data-auth", now}}},
        {"nothing", {}},
    };
    // The same checks hold on the first-import download and its confirmation as on the table
    // route.
    const std::vector<std::pair<std::string, std::string>> routes = {
        {"GET", "general/pdv/table/full-ddl/"},
        {"GET", downloadPath(terminal)},
        {"PUT", "general/pdv/" + lower(terminal.token) + "/confirm-download-first/"},
    };
    for (const auto& [method, path] : routes) {
        for (const auto& [what, headers] : refused) {
            http::Response response = call(method, path, headers);
            EXPECT_EQ(response.status, 401) << path << ": " << what;
            EXPECT_EQ(msgOf(response), "Assinatura inválida") << path << ": " << what;
        }
    }
    // A refused confirmation is not counted.
    EXPECT_EQ(backOffice.state().confirmations(), 0);

    // Both settings move the check.
    backOffice.state().setClockSkew(std::chrono::hours(1));
    EXPECT_EQ(call("GET", "general/pdv/table/full-ddl/", signedHeaders(key, -30)).status, 200);
    // After setSigningKey, a signature made with the default key is refused and only the new key's
    // is accepted.
    backOffice.state().setSigningKey("outra-chave");
    EXPECT_EQ(call("GET", "general/pdv/table/full-ddl/", signedHeaders(key)).status, 401);
    EXPECT_EQ(call("GET", "general/pdv/table/full-ddl/", signedHeaders("outra-chave")).status, 200);
}

// ---- first import ------------------------------------------------------------------------------

TEST_F(BackOfficeRoutesTest, FirstImportStreamsTheShopScriptGzipped) {
    const RegisteredTerminal terminal = backOffice.state().addTerminal(single->companies.front(), "Caixa");
    http::Response response = call("GET", downloadPath(terminal), signedHeaders());
    ASSERT_EQ(response.status, 200) << response.body;
    // The script travels gzip-compressed, announced by Content-Encoding, and gunzip restores it.
    EXPECT_EQ(response.header("Content-Encoding"), "gzip");
    auto script = http::gunzip(response.body);
    ASSERT_TRUE(script);
    // Leading blanks are skipped before checking that the script begins with an insert statement,
    // in any letter case.
    const std::size_t first = script->find_first_not_of(" \t\r\n");
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(lower(script->substr(first, 7)), "insert ") << script->substr(0, 200);

    // Generated products make it longer; the stream still decodes whole.
    backOffice.state().firstImportFromShop(5000);
    http::Response grown = call("GET", downloadPath(terminal), signedHeaders());
    ASSERT_EQ(grown.status, 200);
    auto grownScript = http::gunzip(grown.body);
    ASSERT_TRUE(grownScript);
    // The grown script must be more than 20 bytes longer per generated product, over 100000 bytes
    // beyond the plain script, and must still decode whole.
    EXPECT_GT(grownScript->size(), script->size() + 5000 * 20);

    // An unknown token gives 404 even with a valid signature.
    http::Response unknown =
        call("GET", "general/pdv/" + std::string(32, 'a') + "/download-first/", signedHeaders());
    EXPECT_EQ(unknown.status, 404);
}

TEST_F(BackOfficeRoutesTest, FirstImportOtherModes) {
    const RegisteredTerminal terminal = backOffice.state().addTerminal(single->companies.front(), "Caixa");

    // In no-content mode the route answers 204 with an empty body.
    backOffice.state().firstImportNoContent();
    http::Response none = call("GET", downloadPath(terminal), signedHeaders());
    EXPECT_EQ(none.status, 204);
    EXPECT_TRUE(none.body.empty());

    const std::string text = "insert into produtos (id) values (1);\nATTACH DATABASE 'x' AS y;\n";
    // A given script goes out gzipped and unchanged, whatever statements it holds.
    backOffice.state().firstImportScript(text);
    http::Response given = call("GET", downloadPath(terminal), signedHeaders());
    ASSERT_EQ(given.status, 200);
    EXPECT_EQ(given.header("Content-Encoding"), "gzip");
    EXPECT_EQ(http::gunzip(given.body), text);

    // A file already compressed goes out byte for byte.
    const fs::path file = fs::temp_directory_path() / ("carga-" + std::to_string(::getpid()) + ".sql.gz");
    std::ofstream(file, std::ios::binary) << given.body;
    backOffice.state().firstImportFromGzipFile(file);
    http::Response fromFile = call("GET", downloadPath(terminal), signedHeaders());
    // The file is removed before any assertion, so a failing check does not leave it behind.
    fs::remove(file);
    ASSERT_EQ(fromFile.status, 200);
    EXPECT_EQ(fromFile.header("Content-Encoding"), "gzip");
    // The file's bytes are sent as they are, not compressed a second time, so the body equals the
    // earlier gzip body.
    EXPECT_EQ(fromFile.body, given.body);
}

TEST_F(BackOfficeRoutesTest, ConfirmationsAreCountedPerTerminal) {
    const RegisteredTerminal first = backOffice.state().addTerminal(single->companies.front(), "Caixa 1");
    const RegisteredTerminal second = backOffice.state().addTerminal(single->companies.front(), "Caixa 2");
    auto confirm = [&](const std::string& token) {
        return call("PUT", "general/pdv/" + token + "/confirm-download-first/", signedHeaders());
    };
    // The lower-case and upper-case forms of a token both reach the same terminal.
    EXPECT_EQ(confirm(lower(second.token)).status, 200);
    EXPECT_EQ(confirm(second.token).status, 200);
    EXPECT_EQ(confirm(std::string(32, 'b')).status, 404);

    // Two confirmations in all, both on the second terminal; the unknown token's 404 counts for
    // none.
    EXPECT_EQ(backOffice.state().confirmations(), 2);
    EXPECT_EQ(backOffice.state().terminal(first.token)->confirmations, 0);
    EXPECT_EQ(backOffice.state().terminal(lower(second.token))->confirmations, 2);
}

// ---- self-update -------------------------------------------------------------------------------

TEST_F(BackOfficeRoutesTest, ServesTheUpdateFileThatWasSet) {
    // Before setUpdateFile there is nothing to serve.
    EXPECT_EQ(call("GET", "atualizacao/new_pdv", {}).status, 404);
    // The explicit length keeps the embedded zero byte and the bytes after it, which a plain
    // C-string constructor would drop.
    const std::string bytes(
        "\x7f"
        "ELF\0\x01\x02 programa",
        15);
    backOffice.state().setUpdateFile("new_pdv", bytes);
    http::Response update = call("GET", "atualizacao/new_pdv", {});
    ASSERT_EQ(update.status, 200);
    // The body comes back byte for byte.
    EXPECT_EQ(update.body, bytes);
    // Only the name given to setUpdateFile is served.
    EXPECT_EQ(call("GET", "atualizacao/outro", {}).status, 404);
}

// ---- kept across a restart ----------------------------------------------------------------------

// A back office that keeps its state in a folder, stopped and started again on that folder as
// scripts/run does.
class BackOfficeRestartTest : public ::testing::Test {
  protected:
    // Stops the previous instance before building the next one on the same folder. Stopping leaves
    // state.json behind for the next instance to load.
    void startOn(const fs::path& kept) {
        if (backOffice) backOffice->stop();
        backOffice = std::make_unique<SampleBackOffice>();
        // keepStateIn is called before start, so the kept state is loaded before any route
        // answers. It throws on a state file it cannot read.
        backOffice->keepStateIn(kept);
        backOffice->start();
    }

    http::Response call(const std::string& method, const std::string& path, http::Headers headers,
                        std::string body = {}) {
        http::Request request;
        request.method = method;
        request.url = backOffice->baseUrl() + path;
        request.headers = std::move(headers);
        request.body = std::move(body);
        request.timeoutMs = 60000;
        return http::perform(request);
    }

    // Registers with the operator's credentials and the default channel. It uses EXPECT rather
    // than ASSERT, so a failure is reported and the caller goes on with whatever was parsed.
    json::Object registration() {
        http::Response r = call("POST", "general/pdv/",
                                {{"Authorization", basic(kOperator, kOperatorPassword)},
                                 {"canal-token", std::string(BackOfficeState::kDefaultChannelToken)}},
                                R"({"origem":"D","apelido":"Caixa 1"})");
        EXPECT_EQ(r.status, 200) << r.body;
        return json::parseObject(r.body);
    }
    http::Response token(const std::string& terminal) {
        return call("GET", "auth/token/",
                    {{"Authorization", basic(kOperator, kOperatorPassword)},
                     {"pdv-token", terminal},
                     {"canal-token", std::string(BackOfficeState::kDefaultChannelToken)}});
    }
    // The token goes into the path exactly as given, and the bearer is the only header.
    http::Response upload(const std::string& terminal, const std::string& bearer, const std::string& body) {
        return call("POST", "general/pdv/" + terminal + "/upload", {{"Authorization", "Bearer " + bearer}},
                    body);
    }
    // The refresh on offer: its protocol and its tables; status 204 gives nothing.
    std::pair<std::string, json::Object> refreshTables(const std::string& terminal) {
        // Refresh downloads use the lower-case token and a signature.
        http::Response r =
            call("GET", "general/pdv/" + lower(terminal) + "/download-refresh/", signedHeaders());
        // Status 204 means nothing is on offer: an empty protocol and no tables.
        if (r.status == 204) return {};
        EXPECT_EQ(r.status, 200) << r.body;
        auto body = http::gunzip(r.body);
        // A body that does not gunzip also gives the empty pair.
        if (!body) return {};
        json::Object reply = json::parseObject(*body);
        return {reply["protocolo"].asString(), reply["resultado"].asObject()};
    }
    // The refresh on offer: its protocol and its financeiro_caixa rows.
    std::pair<std::string, json::Array> refresh(const std::string& terminal) {
        auto [protocol, tables] = refreshTables(terminal);
        const json::Value* rows = tables.find("financeiro_caixa");
        // A refresh without financeiro_caixa gives an empty row list.
        return {protocol, rows ? rows->asArray() : json::Array()};
    }
    // What a refresh holds, table by table: "<table>: <id> <id> ...", tables in the order they come.
    static std::vector<std::string> idsByTable(const json::Object& tables) {
        std::vector<std::string> out;
        for (const auto& [table, rows] : tables) {
            std::string line = table + ":";
            for (const json::Value& row : rows.asArray())
                line += " " + json::Object(row.asObject())["id"].toJson();
            out.push_back(line);
        }
        return out;
    }
    std::string bearerOf(const std::string& terminal) {
        // Makes a fresh token request each time, so each call issues a new bearer.
        return json::parseObject(token(terminal).body)["jwt_token"].asString();
    }
    // The back office's id of the register a terminal uploaded.
    int64_t registerOf(const std::string& terminal) {
        // Returns the first register stored for the terminal, or 0 when it has none.
        for (const StoredRegister& r : backOffice->state().registers())
            if (r.terminal == terminal) return r.id;
        return 0;
    }
    http::Response confirm(const std::string& terminal, const std::string& protocol) {
        // The protocol is part of the path, and the token is lower-cased.
        return call("PUT", "general/pdv/" + lower(terminal) + "/confirm-download-refresh/" + protocol + "/",
                    signedHeaders());
    }

    // A call with the terminal's bearer (autorizado) and any headers more, which must succeed: its
    // reply as JSON.
    json::Value pedir(const std::string& metodo, const std::string& rota, const std::string& corpo = {},
                      http::Headers extra = {}) {
        // autorizado must be set before the first call; extra headers follow it.
        http::Headers h = autorizado;
        h.insert(h.end(), extra.begin(), extra.end());
        http::Response r = call(metodo, rota, h, corpo);
        EXPECT_EQ(r.status, 200) << rota << ": " << r.body;
        // The reply is parsed whatever its status, and a body that is not JSON throws.
        return json::parse(r.body);
    }
    // From now on, every line the back office logs goes to lines (read under linesMutex).
    void keepLog() {
        // Each new instance needs this again after startOn. Lines can be appended from the
        // server's threads, hence the mutex that readers also take.
        backOffice->state().setLog([this](const std::string& l) {
            std::lock_guard lock(linesMutex);
            lines.push_back(l);
        });
    }

    TempFolder folder;
    std::vector<std::string> lines;
    std::mutex linesMutex;
    std::unique_ptr<SampleBackOffice> backOffice;
    http::Headers autorizado;  // the terminal's bearer, for pedir
};

TEST_F(BackOfficeRestartTest, TerminalsTokensRegistersAndTheRefreshOnOfferOutliveARestart) {
    const fs::path kept = folder / "backoffice";
    startOn(kept);
    json::Object registered = registration();
    const std::string terminal = registered["token_pdv"].asString();
    http::Response first = token(terminal);
    ASSERT_EQ(first.status, 200) << first.body;
    const std::string bearer = json::parseObject(first.body)["jwt_token"].asString();
    // A register opened on the terminal: the back office gives it an id, and the next refresh
    // brings that id back with the terminal's own key.
    ASSERT_EQ(
        upload(terminal, bearer, R"({"caixa":{"hibrido_id":7,"id":null,"status":"A","saldo_abertura":10.5}})")
            .status,
        200);
    // The first refresh brings the uploaded register back with the back office's id next to the
    // terminal's hibrido_id 7.
    auto [offered, rows] = refresh(terminal);
    ASSERT_EQ(rows.size(), 1u);
    const int64_t id = rows[0].asObject()["id"].asInteger();
    EXPECT_GT(id, 0);
    EXPECT_EQ(rows[0].asObject()["hibrido_id"].asInteger(), 7);
    EXPECT_EQ(rows[0].asObject()["saldo_abertura"].asNumber(), 10.5);

    // Stopped before the terminal confirmed that refresh.
    backOffice->stop();
    // Stopping writes the state into the folder as state.json.
    EXPECT_TRUE(fs::is_regular_file(kept / "state.json"));
    EXPECT_EQ(std::distance(fs::directory_iterator(kept), fs::directory_iterator()), 1);  // no temporary left
    // The restarted instance loads that file: terminals, bearers, registers and the pending
    // refresh.
    startOn(kept);

    // The terminal's token and the access token it had still work.
    http::Response again = token(terminal);
    ASSERT_EQ(again.status, 200) << again.body;
    // The bearer issued before the restart is still accepted.
    EXPECT_EQ(upload(terminal, bearer, R"({"logFinanceiro":{"hash":"h1"}})").status, 200);
    const std::string bearer2 = json::parseObject(again.body)["jwt_token"].asString();
    // The register is closed with the id it got: the same register, not a new one.
    EXPECT_EQ(upload(terminal, bearer2,
                     R"({"caixa":{"hibrido_id":7,"id":)" + std::to_string(id) + R"(,"status":"F"}})")
                  .status,
              200);

    // The refresh still on offer is the one from before; once confirmed the next one follows
    // under a protocol of its own.
    auto [sameOffer, sameRows] = refresh(terminal);
    // The unconfirmed batch is offered again under the same protocol rather than rebuilt.
    EXPECT_EQ(sameOffer, offered);
    EXPECT_EQ(confirm(terminal, offered).status, 200);
    // Only after the confirmation does the next batch appear, carrying the closed row, which keeps
    // the id it was given at opening.
    auto [next, closed] = refresh(terminal);
    EXPECT_NE(next, offered);
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_EQ(closed[0].asObject()["id"].asInteger(), id);
    EXPECT_EQ(closed[0].asObject()["status"].asString(), "F");
    EXPECT_EQ(confirm(terminal, next).status, 200);
    // An empty protocol means the route answered 204.
    EXPECT_EQ(refresh(terminal).first, "");  // nothing more

    // A terminal registered now gets an id of its own.
    EXPECT_NE(registration()["id"].asInteger(), registered["id"].asInteger());
    ASSERT_EQ(backOffice->state().terminals().size(), 2u);
}

// Each terminal has a refresh of its own: a register goes back to the terminal that uploaded it
// alone (both terminals use the same local key), a change for every terminal goes to each, one
// registered later included; a terminal confirms its own batch only, and after a restart each one
// goes on from where it was.
TEST_F(BackOfficeRestartTest, EachTerminalIsRefreshedWithItsOwnRegistersAndEveryonesChanges) {
    const fs::path kept = folder / "backoffice";
    startOn(kept);
    const std::string a = registration()["token_pdv"].asString();
    const std::string b = registration()["token_pdv"].asString();
    // Both terminals upload the same local key, hibrido_id 1, so only the uploading terminal tells
    // the two registers apart.
    const std::string caixa = R"({"caixa":{"hibrido_id":1,"status":"A","saldo_abertura":100}})";
    ASSERT_EQ(upload(b, bearerOf(b), caixa).status, 200);
    ASSERT_EQ(upload(a, bearerOf(a), caixa).status, 200);
    // A sample control route, called without credentials, holds one produtos_marcas row for every
    // terminal's refresh.
    ASSERT_EQ(
        call("POST", "sample/hold-refresh", {}, R"({"produtos_marcas":[{"id":300,"descricao":"NOVA"}]})")
            .status,
        200);
    const std::string idA = std::to_string(registerOf(a)), idB = std::to_string(registerOf(b));
    // The two registers get distinct back-office ids.
    ASSERT_NE(idA, idB);

    const auto [deA, tabelasA] = refreshTables(a);
    // Each terminal's batch holds its own register and the shared row, with the tables in this
    // order.
    EXPECT_EQ(idsByTable(tabelasA),
              (std::vector<std::string>{"financeiro_caixa: " + idA, "produtos_marcas: 300"}));
    const auto [deB, tabelasB] = refreshTables(b);
    EXPECT_EQ(idsByTable(tabelasB),
              (std::vector<std::string>{"financeiro_caixa: " + idB, "produtos_marcas: 300"}));
    EXPECT_NE(deA, deB);
    // Confirming another terminal's protocol is refused with 404 and confirms nothing.
    EXPECT_EQ(confirm(b, deA).status, 404);  // another terminal's protocol

    backOffice->stop();
    startOn(kept);
    // After the restart each terminal is still offered the batch it had.
    EXPECT_EQ(refreshTables(a).first, deA);
    EXPECT_EQ(confirm(a, deA).status, 200);
    // Once confirmed, a's refresh is empty while b's batch is still on offer.
    EXPECT_EQ(refreshTables(a).first, "");
    EXPECT_EQ(refreshTables(b).first, deB);
    EXPECT_EQ(confirm(b, deB).status, 200);
    const std::string c = registration()["token_pdv"].asString();
    // A terminal registered later receives the change meant for every terminal but no other
    // terminal's register.
    EXPECT_EQ(idsByTable(refreshTables(c).second), (std::vector<std::string>{"produtos_marcas: 300"}));
}

// A state file kept when every terminal shared one refresh (its "held" rows and the batch it had
// on offer) still loads: each register goes to the terminal that uploaded it, the rest to every
// terminal.
TEST_F(BackOfficeRestartTest, AnOlderStateFileWithOneRefreshForAllStillLoads) {
    const fs::path kept = folder / "backoffice";
    startOn(kept);
    const std::string a = registration()["token_pdv"].asString();
    const std::string b = registration()["token_pdv"].asString();
    ASSERT_EQ(upload(a, bearerOf(a), R"({"caixa":{"hibrido_id":1,"status":"A"}})").status, 200);
    ASSERT_EQ(upload(b, bearerOf(b), R"({"caixa":{"hibrido_id":1,"status":"A"}})").status, 200);
    const int64_t idA = registerOf(a), idB = registerOf(b);
    backOffice->stop();

    // Rewrites the saved state into the older layout of downloads: one list of held rows and one
    // offered batch for every terminal.
    json::Object state = json::parseObject(readFile(kept / "state.json"));
    // The old offered batch REF7 carried a's register row.
    const std::string offered =
        json::Object{{"registro", 1},
                     {"protocolo", "REF7"},
                     {"resultado", json::Object{{"financeiro_caixa",
                                                 json::Array{json::Object{{"id", idA}, {"hibrido_id", 1}}}}}}}
            .toJson();
    // held carries b's register row and the shared produtos_marcas row; lastProtocol 7 is the
    // counter that new protocols continue from.
    state.set(
        "downloads",
        json::Object{
            {"lastProtocol", 7},
            {"held",
             json::Array{json::Object{{"table", "financeiro_caixa"},
                                      {"rows", json::Array{json::Object{{"id", idB}, {"hibrido_id", 1}}}}},
                         json::Object{{"table", "produtos_marcas"},
                                      {"rows", json::Array{json::Object{{"id", 300}}}}}}},
            {"offeredRefresh", json::Object{{"protocol", "REF7"}, {"body", offered}}},
            {"confirmedRefreshes", json::Array{"REF6"}},
            {"announced", json::Array{}},
            {"announcedFloor", 0},
            {"imageTerminals", json::Array{}},
            {"confirmedImages", json::Array{}}});
    writeFile(kept / "state.json", state.toJson());
    // The older layout loads without error.
    startOn(kept);

    // a gets its register from the old offered batch, plus the shared row.
    EXPECT_EQ(idsByTable(refreshTables(a).second),
              (std::vector<std::string>{"financeiro_caixa: " + std::to_string(idA), "produtos_marcas: 300"}));
    const auto [deB, tabelasB] = refreshTables(b);
    // b gets its register from the old held rows, plus the shared row.
    EXPECT_EQ(idsByTable(tabelasB),
              (std::vector<std::string>{"financeiro_caixa: " + std::to_string(idB), "produtos_marcas: 300"}));
    EXPECT_EQ(deB, "REF9");  // the protocols go on from where they were
    // The confirmed protocols of the old file are kept.
    EXPECT_EQ(downloadState(*backOffice).confirmedRefreshes(), std::vector<std::string>{"REF6"});
}

// Whoever runs the back office sees each document a terminal sends arrive, in one line, and the
// back office still has them after a restart.
TEST_F(BackOfficeRestartTest, UploadedDocumentsAreLoggedAndKept) {
    const fs::path kept = folder / "backoffice";
    startOn(kept);
    // keepLog goes after startOn, because it attaches to the instance just started.
    keepLog();
    const std::string terminal = registration()["token_pdv"].asString();
    const std::string bearer = json::parseObject(token(terminal).body)["jwt_token"].asString();
    // A sale whose id, documento and total_nota the log line shows as sent.
    const std::string venda =
        R"({"venda":{"hibrido_id":12,"id":1587,"documento":1587,"total_nota":204.54,"itens":[]}})";
    ASSERT_EQ(upload(terminal, bearer, venda).status, 200);
    ASSERT_EQ(
        upload(terminal, bearer, R"({"caixa":{"hibrido_id":7,"status":"A","saldo_abertura":10.5}})").status,
        200);
    {
        std::lock_guard lock(linesMutex);
        // Each upload writes its line before the upload is answered, so both lines are there once
        // the calls return.
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0], "upload #1: venda id=1587 documento=1587 total=204.54 terminal=Caixa 1");
        // A register is shown under the id the back office gave it.
        EXPECT_EQ(lines[1], "upload #2: caixa id=5001 documento=- total=- terminal=Caixa 1");
    }

    backOffice->stop();
    startOn(kept);
    keepLog();
    // The new instance's upload store was restored from the file, kinds and bodies included.
    const std::vector<UploadedEntry> entries = uploadStore(backOffice->server()).entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].kind, "venda");
    // The body is kept as the text received.
    EXPECT_EQ(entries[0].body, venda);
    EXPECT_EQ(entries[1].kind, "caixa");
    // The next document follows them.
    ASSERT_EQ(upload(terminal, bearer, R"({"logFinanceiro":{"hash":"h1","valor":30}})").status, 200);
    std::lock_guard lock(linesMutex);
    // Numbering goes on from the restored entries, so this upload is #3. With no total_nota, the
    // total comes from valor.
    EXPECT_EQ(lines.back(), "upload #3: logFinanceiro id=- documento=- total=30 terminal=Caixa 1");
}

// The documents a terminal sends through the business routes get their line too: a withdrawal, a
// store-credit settlement, a settlement of sales pending payment, an order sent back and the
// register's closing. The register is closed ("F", with the amounts counted) in the back office's
// list once its closing arrives, and the order sent back is kept saved, its items no longer
// drafts; both outlive a restart.
TEST_F(BackOfficeRestartTest, ClosingsSettlementsAndOrdersSentBackAreLoggedAndKept) {
    const fs::path kept = folder / "backoffice";
    startOn(kept);
    keepLog();
    json::Object registered = registration();
    const std::string terminal = registered["token_pdv"].asString();
    // The terminal's id as JSON text, spliced into the request bodies.
    const std::string pdv = registered["id"].toJson();
    autorizado = {{"Authorization", "Bearer " + bearerOf(terminal)}};
    ASSERT_EQ(call("POST", "general/pdv/" + terminal + "/upload", autorizado,
                   R"({"caixa":{"hibrido_id":7,"status":"A","saldo_abertura":100}})")
                  .status,
              200);
    // The register's back-office id, which the finance routes address.
    const std::string caixa = std::to_string(registerOf(terminal));

    // A withdrawal of 20 from the register.
    pedir("POST", "finance/cashier/checkout/" + caixa + "/sangria",
          R"({"pessoa_id":0,"valor":20,"obs":"banco","empresa_id":1})");
    pedir(
        "POST", "finance/bill/credit/pay",
        R"({"liquidacoes":[{"tipo_liquidacao":"efetivo","valor":31.44}],"caixa_id":)" + caixa +
            R"(,"pdv_id":)" + pdv +
            R"(,"itens":[{"financeiro_id":8101,"documento":"1587-1","parcela":"1/3","valor_pago":31.44}]})");
    pedir("POST", "finance/cashier/liquidate-sales",
          R"({"vendas":[72001],"liquidacoes":[{"tipo_liquidacao":"efetivo","valor":30.13}],"caixa_id":)" +
              caixa + R"(,"pdv_id":)" + pdv + "}");
    // Fetches the order as the terminal does when it opens one for editing.
    json::Object pedido =
        pedir("GET", "sales/order/71101", "", {{"kind-report", "json"}, {"editar", "true"}}).asObject();
    // Sent back as the terminal sends an edited quote: saved, its items as the draft held them, the
    // terminal that made it left as it was (the line names the one that sent it back).
    pedido.set("status", "salva");
    // The items are sent back as drafts, which the saved order turns into saved items.
    for (json::Value& i : pedido["itens"].asArray())
        i.asObject().set("status", "rascunho");
    pedir("PUT", "sales/order/71101", pedido.toJson());
    // The closing line totals the counted amounts: 80 + 0 + 10.5 + 0 = 90.5.
    pedir("PUT", "finance/cashier/" + caixa + "/close",
          R"({"saldo_fechamento":80,"saldo_fechamentocredito":0,"saldo_fechamentodebito":10.5,)"
          R"("saldo_fechamentovale":0,"inf_caixa":"sem diferenças"})");
    {
        std::lock_guard lock(linesMutex);
        // One line per business document, in the order sent. The liquidation of sales has no id of
        // its own.
        EXPECT_EQ(lines, (std::vector<std::string>{
                             "upload #1: caixa id=" + caixa + " documento=- total=- terminal=Caixa 1",
                             "movimento: sangria id=7001 documento=" + caixa + " total=20 terminal=Caixa 1",
                             "baixa: crediario id=9501 documento=1587-1 total=31.44 terminal=Caixa 1",
                             "baixa: vendas id=- documento=72001 total=30.13 terminal=Caixa 1",
                             "pedido: venda id=71101 documento=" + pedido["documento"].toJson() +
                                 " total=" + pedido["total_nota"].toJson() + " terminal=Caixa 1",
                             "fechamento: caixa id=" + caixa + " documento=- total=90.5 terminal=Caixa 1"}));
    }

    backOffice->stop();
    startOn(kept);
    // After the restart, the single register is the closed one, with the close route's amounts and
    // a closing date set by the back office.
    const std::vector<StoredRegister> registers = backOffice->state().registers();
    ASSERT_EQ(registers.size(), 1u);
    json::Object row = registers[0].row;
    EXPECT_EQ(row["status"].asString(), "F");
    EXPECT_EQ(row["saldo_fechamento"].asNumber(), 80);
    EXPECT_EQ(row["saldo_fechamentodebito"].asNumber(), 10.5);
    EXPECT_EQ(row["inf_caixa"].asString(), "sem diferenças");
    EXPECT_FALSE(row["data_fechamento"].asString().empty());
    std::optional<json::Object> guardado = prevendaState(*backOffice).order(71101);
    ASSERT_TRUE(guardado);
    ASSERT_FALSE((*guardado)["itens"].asArray().empty());
    // Every stored item is saved, though each was sent as a draft.
    for (const json::Value& i : (*guardado)["itens"].asArray())
        EXPECT_EQ(json::Object(i.asObject())["status"].asString(), "salva");
}

// A closing the terminal could not send is uploaded with its closed register: the back office logs
// it as a closing, as the close route logs one, beside the upload's own line; the closed row of a
// register the close route took already is no second closing.
TEST_F(BackOfficeRestartTest, AClosingSentOfflineIsLoggedAsAClosing) {
    startOn(folder / "backoffice");
    keepLog();
    const std::string terminal = registration()["token_pdv"].asString();
    const std::string bearer = bearerOf(terminal);
    autorizado = {{"Authorization", "Bearer " + bearer}};
    // Two registers are opened, with keys 7 and 8.
    ASSERT_EQ(
        upload(terminal, bearer, R"({"caixa":{"hibrido_id":7,"status":"A","saldo_abertura":100}})").status,
        200);
    ASSERT_EQ(
        upload(terminal, bearer, R"({"caixa":{"hibrido_id":8,"status":"A","saldo_abertura":50}})").status,
        200);
    const std::vector<StoredRegister> registers = backOffice->state().registers();
    ASSERT_EQ(registers.size(), 2u);
    // registers() keeps upload order: the first register is closed offline, the second through the
    // close route.
    const std::string offline = std::to_string(registers[0].id), online = std::to_string(registers[1].id);
    // Register 7's closed row arrives by upload and closes it now, so a closing line of 80 + 10.5
    // = 90.5 follows its upload line.
    ASSERT_EQ(upload(terminal, bearer,
                     R"({"caixa":{"hibrido_id":7,"id":)" + offline +
                         R"(,"status":"F","saldo_fechamento":80,"saldo_fechamentodebito":10.5}})")
                  .status,
              200);
    // Register 8 is closed by the close route, which logs its closing of 50.
    pedir("PUT", "finance/cashier/" + online + "/close",
          R"({"saldo_fechamento":50,"saldo_fechamentocredito":0,"saldo_fechamentodebito":0,)"
          R"("saldo_fechamentovale":0,"inf_caixa":""})");
    // Its closed row arriving afterwards closes nothing new, so it logs only its upload line.
    ASSERT_EQ(
        upload(terminal, bearer,
               R"({"caixa":{"hibrido_id":8,"id":)" + online + R"(,"status":"F","saldo_fechamento":50}})")
            .status,
        200);
    std::lock_guard lock(linesMutex);
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "upload #1: caixa id=" + offline + " documento=- total=- terminal=Caixa 1",
                         "upload #2: caixa id=" + online + " documento=- total=- terminal=Caixa 1",
                         "upload #3: caixa id=" + offline + " documento=- total=- terminal=Caixa 1",
                         "fechamento: caixa id=" + offline + " documento=- total=90.5 terminal=Caixa 1",
                         "fechamento: caixa id=" + online + " documento=- total=50 terminal=Caixa 1",
                         "upload #4: caixa id=" + online + " documento=- total=- terminal=Caixa 1"}));
}

// A sale that invoices pieces of a conditional marks them invoiced there, by the sale's id: they
// leave what the customer holds, cannot be invoiced again, and the conditional decided to the last
// piece is concluded. Its fiscal copy invoices nothing more. The back office keeps it after a
// restart.
TEST_F(BackOfficeRestartTest, AnUploadedSaleInvoicesTheConditionalPiecesItCarries) {
    const fs::path kept = folder / "backoffice";
    startOn(kept);
    const std::string terminal = registration()["token_pdv"].asString();
    const std::string bearer = json::parseObject(token(terminal).body)["jwt_token"].asString();
    // A sale carrying two conditional pieces: 9001 with quantity 2 and 9002 with quantity 1.
    const std::string venda = R"({"venda":{"hibrido_id":3,"pdv_id":7,"caixa_id":5001,"itens":[)"
                              R"({"produto_id":1,"quantidade":2,"condicional_item_id":9001},)"
                              R"({"produto_id":3,"quantidade":1,"condicional_item_id":9002}]}})";
    ASSERT_EQ(upload(terminal, bearer, venda).status, 200);
    // Its fiscal copy, marked by convertida true with modeloDocumento 2, invoices nothing.
    const std::string copia = R"({"venda":{"hibrido_id":3,"convertida":true,"modeloDocumento":2,"itens":[)"
                              R"({"produto_id":1,"quantidade":2,"condicional_item_id":9001}]}})";
    ASSERT_EQ(upload(terminal, bearer, copia).status, 200);
    // The third upload gets an id of its own, but the pieces stay invoiced by the first sale.
    ASSERT_EQ(upload(terminal, bearer, venda).status, 200);  // the same pieces again

    backOffice->stop();
    startOn(kept);
    // The sample conditional that those pieces belong to, read after a restart.
    std::optional<json::Object> doc = conditionalStore(*backOffice).document(501);
    ASSERT_TRUE(doc);
    // No piece is left with the customer.
    EXPECT_TRUE((*doc)["itens"].asArray().empty());
    const json::Array faturado = (*doc)["faturado"].asArray();
    ASSERT_EQ(faturado.size(), 2u);
    for (const json::Value& v : faturado) {
        json::Object f = v.asObject();
        // Both pieces were invoiced by the first upload's sale id, kFirstUploadedSaleId + 1.
        EXPECT_EQ(f["venda_id"].asInteger(), uploadedSaleId(1));
        EXPECT_EQ(f["status"].asString(), "faturado");
    }
    EXPECT_EQ(json::Object(faturado[0].asObject())["quantidade"].asNumber(), 2);
    // With every piece decided, the conditional is concluded.
    EXPECT_EQ((*doc)["status"].asString(), "concluido");
}

// A sale a terminal uploaded is one of the shop's sales from then on, once (its fiscal copy only
// makes it fiscal): the customer's history lists it, a customer registered at a terminal included,
// the operator's dashboard counts it, and a return can be made against it.
TEST_F(BackOfficeRestartTest, AnUploadedSaleIsInTheHistoryTheDashboardAndTheReturns) {
    startOn(folder / "backoffice");
    const std::string terminal = registration()["token_pdv"].asString();
    const std::string bearer = json::parseObject(token(terminal).body)["jwt_token"].asString();
    // A customer added to the person state during the test rather than taken from the sample.
    const int64_t cliente = personState(*backOffice)
                                .addPerson(json::Object{{"nome", "MARINA SOUZA PRADO"}, {"cliente", true}})
                                .integer("id");
    const std::string venda =
        R"({"venda":{"hibrido_id":5,"pdv_id":7,"cliente_id":)" + std::to_string(cliente) +
        R"(,"empresa_id":1,"documento":1601,"status":"salva","vendedor_id":5,"prazo_id":1,)"
        R"("modeloid":3,"total_nota":55.8,"itens":[{"produto_id":1,"quantidade":2}],)"
        R"("pagamento":[{"tipo_liquidacao":"debito","valor":55.8}]}})";
    ASSERT_EQ(upload(terminal, bearer, venda).status, 200);
    std::string copia = venda;
    // Inserting the two fiscal members just before status turns the sale into its fiscal copy;
    // replace with a count of 0 inserts without removing anything.
    copia.replace(copia.find("\"status\""), 0, R"("convertida":true,"modeloDocumento":2,)");
    ASSERT_EQ(upload(terminal, bearer, copia).status, 200);
    // The sale's id is that of the first upload; the copy adds no sale of its own.
    const int64_t id = uploadedSaleId(1);
    autorizado = {{"Authorization", "Bearer " + bearer}};

    // The sale is listed once under both the sale and the fiscal type, with the customer's name
    // and the document number as sent.
    for (const char* tipo : {"venda", "fiscal"}) {
        http::Response historico = call("POST", "sales/order/historic/", autorizado,
                                        R"({"cliente_id":)" + std::to_string(cliente) + R"(,"tipo":")" +
                                            tipo + R"(","status":["salva"],"emissao_inicial":"2000-01-01"})");
        ASSERT_EQ(historico.status, 200) << historico.body;
        json::Array linhas = json::parseArray(historico.body);
        ASSERT_EQ(linhas.size(), 1u) << tipo << ": " << historico.body;
        json::Object linha = linhas[0].asObject();
        EXPECT_EQ(linha["id"].asInteger(), id);
        EXPECT_EQ(linha["nome"].asString(), "MARINA SOUZA PRADO");
        EXPECT_EQ(linha["documento"].asInteger(), 1601);
    }

    http::Response painel = call("POST", "sales/order/my/", autorizado,
                                 R"({"dataInicial":"2000-01-01","dataFinal":"2999-12-31","tipo":"vendas",)"
                                 R"("status":"salva"})");
    ASSERT_EQ(painel.status, 200) << painel.body;
    // The dashboard counts the sale exactly once despite the copy.
    int vezes = 0;
    json::Object documentos = json::parseObject(painel.body);
    for (const json::Value& v : documentos["vendas"].asArray())
        if (json::Object(v.asObject())["id"].asInteger() == id) ++vezes;
    EXPECT_EQ(vezes, 1);

    http::Response devolucao = call("GET", "api/v1/vendas/devolucao/venda/" + std::to_string(id), autorizado);
    ASSERT_EQ(devolucao.status, 200) << devolucao.body;
    // The return route finds the sale and its product.
    EXPECT_NE(devolucao.body.find("\"produto_id\":1"), std::string::npos) << devolucao.body;
}

// The change a sale gave as a credit voucher is a voucher of the back office from the sale's
// arrival, found by the code printed on it, once whatever copies of the sale arrive (its fiscal
// copy repeats it); it outlives a restart, and the sale that pays with it spends it.
TEST_F(BackOfficeRestartTest, AChangeVoucherIsKeptFromItsSaleAndSpentOnce) {
    const fs::path kept = folder / "backoffice";
    startOn(kept);
    const std::string terminal = registration()["token_pdv"].asString();
    std::string bearer = bearerOf(terminal);
    const std::string codigo = "04718233051966";
    // Paid 10 against a total of 5.29, the sale gives 4.71 of change as a credit voucher whose
    // printed code is codigo.
    const std::string venda =
        R"({"venda":{"hibrido_id":8,"pdv_id":7,"cliente_id":1,"empresa_id":1,"documento":1650,)"
        R"("status":"salva","prazo_id":1,"modeloid":3,"total_nota":5.29,"itens":[],)"
        R"("pagamento":[{"tipo_liquidacao":"debito","valor":10}],"contra_vale_off":")" +
        codigo + R"(","valeCredito":{"codigooff":")" + codigo +
        R"(","referente":"Vale Venda N. 1650","status":"P","origem":"venda","valor":4.71}}})";
    ASSERT_EQ(upload(terminal, bearer, venda).status, 200);
    std::string copia = venda;
    copia.replace(copia.find("\"status\""), 0, R"("convertida":true,"modeloDocumento":2,)");
    // The fiscal copy repeats the voucher, which must not create a second one.
    ASSERT_EQ(upload(terminal, bearer, copia).status, 200);
    autorizado = {{"Authorization", "Bearer " + bearer}};
    json::Object vale = pedir("GET", "finance/voucher-credit/" + codigo).asObject();
    EXPECT_EQ(vale["valor"].asNumber(), 4.71);
    EXPECT_EQ(vale["status"].asString(), "P");
    // The voucher is found by its code through the route, but the stored key member is not part of
    // the reply.
    EXPECT_FALSE(vale.contains("chave"));
    const int64_t id = vale["id"].asInteger();
    {
        // Looks into the return store directly, under its mutex: exactly one voucher holds the
        // code.
        ReturnStore& vales = returnStore(*backOffice);
        std::lock_guard lock(vales.mutex);
        EXPECT_EQ(std::count_if(vales.vouchers.begin(), vales.vouchers.end(),
                                [&](json::Object& v) { return v["chave"].asString() == codigo; }),
                  1);
    }

    backOffice->stop();
    startOn(kept);
    // Takes a new bearer after the restart.
    bearer = bearerOf(terminal);
    autorizado = {{"Authorization", "Bearer " + bearer}};
    EXPECT_EQ(pedir("GET", "finance/voucher-credit/" + codigo).asObject()["id"].asInteger(), id);
    // A sale paying 4.71 with the voucher, named by its id, spends it.
    ASSERT_EQ(upload(terminal, bearer,
                     R"({"venda":{"hibrido_id":9,"pdv_id":7,"cliente_id":1,"empresa_id":1,"documento":1651,)"
                     R"("status":"salva","prazo_id":1,"modeloid":3,"total_nota":4.71,"itens":[],)"
                     R"("pagamento":[{"tipo_liquidacao":"vale","valor":4.71,"vale_id":)" +
                         std::to_string(id) + "}]}}")
                  .status,
              200);
    backOffice->stop();
    startOn(kept);
    autorizado = {{"Authorization", "Bearer " + bearerOf(terminal)}};
    // The voucher is used (U) and stays so after another restart.
    EXPECT_EQ(pedir("GET", "finance/voucher-credit/" + codigo).asObject()["status"].asString(), "U");
}

// Every route answers about an uploaded sale what the terminal sent, not the sale rebuilt from the
// list prices: a campaign sale of 23,97 (the 5 kg rice at 17,48, its list price 27,90) and a gift
// voucher of 50,00 (a card the price table has no price for), in the customer history, the
// dashboard, the returns' sale finder, the sale document, the product's sales history and the
// customer's item history.
TEST_F(BackOfficeRestartTest, EveryRouteAnswersAnUploadedSaleAsItWasSent) {
    startOn(folder / "backoffice");
    const std::string terminal = registration()["token_pdv"].asString();
    const std::string bearer = bearerOf(terminal);
    // Builds a sale whose total serves as total_nota, total_produtos and the single cash payment.
    // Its documento is 1700 plus the local key.
    const auto venda = [](int hibrido, const std::string& total, const std::string& itens) {
        return R"({"venda":{"hibrido_id":)" + std::to_string(hibrido) +
               R"(,"pdv_id":7,"cliente_id":3,"empresa_id":1,"documento":)" + std::to_string(1700 + hibrido) +
               R"(,"status":"salva","vendedor_id":5,"prazo_id":1,"modeloid":3,"armazenamento_id":1,)"
               R"("total_nota":)" +
               total + R"(,"total_produtos":)" + total + R"(,"itens":[)" + itens +
               R"(],"pagamento":[{"tipo_liquidacao":"efetivo","valor":)" + total + "}]}}";
    };
    // The campaign sale totals 17.48 + 6.49 = 23.97, below what the list prices would give.
    ASSERT_EQ(upload(terminal, bearer,
                     venda(1, "23.97",
                           R"({"produto_id":1,"descricao":"ARROZ BRANCO TIPO 1 5KG AURORA","quantidade":1,)"
                           R"("valor":17.48,"valor_final":17.48,"vl_produtos":17.48,"status":"rascunho"},)"
                           R"({"produto_id":3,"descricao":"ARROZ BRANCO TIPO 1 1KG AURORA","quantidade":1,)"
                           R"("valor":6.49,"valor_final":6.49,"vl_produtos":6.49,"status":"rascunho"})"))
                  .status,
              200);
    // A gift-voucher sale of 50, for a product the price table has no price for.
    ASSERT_EQ(
        upload(terminal, bearer,
               venda(2, "50",
                     R"({"produto_id":9990,"descricao":"VALE PRESENTE","quantidade":1,"valor":50,)"
                     R"("valor_final":50,"vl_produtos":50,"status":"rascunho","tipo_vale_presente":"A"})"))
            .status,
        200);
    // Arrival numbers 1 and 2 give these ids.
    const int64_t campanha = uploadedSaleId(1), vale = uploadedSaleId(2);
    autorizado = {{"Authorization", "Bearer " + bearer}};
    // "<id> <amount>" for each of the two sales a list holds, in its order.
    const auto valores = [&](const json::Array& linhas, const char* id, const char* valor) {
        std::vector<std::string> out;
        for (const json::Value& v : linhas) {
            json::Object l = v.asObject();
            if (l[id].asInteger() != campanha && l[id].asInteger() != vale) continue;
            out.push_back(l[id].toJson() + " " + QString::number(l[valor].asNumber(), 'f', 2).toStdString());
        }
        return out;
    };
    const std::vector<std::string> totais{std::to_string(campanha) + " 23.97",
                                          std::to_string(vale) + " 50.00"};

    EXPECT_EQ(
        valores(pedir("POST", "sales/order/historic/",
                      R"({"cliente_id":3,"tipo":"venda","status":["salva"],"emissao_inicial":"2000-01-01"})")
                    .asArray(),
                "id", "total_nota"),
        totais);
    EXPECT_EQ(
        valores(
            pedir("POST", "sales/order/my/",
                  R"({"dataInicial":"2000-01-01","dataFinal":"2999-12-31","tipo":"vendas","status":"salva"})")
                .asObject()["vendas"]
                .asArray(),
            "id", "total_nota"),
        totais);
    // The returns' sale finder names the sale venda_id and takes cliente_id as text.
    EXPECT_EQ(valores(pedir("POST", "api/v1/vendas/devolucao/listarvendas", R"({"cliente_id":"3"})")
                          .asObject()["resultado"]
                          .asArray(),
                      "venda_id", "total_nota"),
              totais);
    json::Object documento =
        pedir("GET", "sales/order/" + std::to_string(campanha) + "/pdf", "", {{"kind-report", "json"}})
            .asObject();
    EXPECT_EQ(documento["total_nota"].asNumber(), 23.97);
    std::vector<std::string> itens;
    for (const json::Value& v : documento["itens"].asArray()) {
        json::Object i = v.asObject();
        itens.push_back(i["produto_id"].toJson() + " " + i["valor_final"].toJson() + " " +
                        i["vl_produtos"].toJson());
    }
    // The item values are those sent, not recomputed from list prices.
    EXPECT_EQ(itens, (std::vector<std::string>{"1 17.48 17.48", "3 6.49 6.49"}));
    EXPECT_EQ(pedir("GET", "sales/order/" + std::to_string(vale) + "/pdf", "", {{"kind-report", "json"}})
                  .asObject()["itens"]
                  .asArray()[0]
                  .asObject()["descricao"]
                  .asString(),
              "VALE PRESENTE");
    // Product 1's sales history lists only the campaign sale, at the price it was sold for.
    EXPECT_EQ(valores(pedir("POST", "inventory/product/historic/sales/",
                            R"({"emissao_inicial":"2000-01-01","emissao_final":"2999-12-31","produto_id":1,)"
                            R"("length":"100","tipo_operacao":"venda"})")
                          .asObject()["report"]
                          .asArray(),
                      "venda_id", "valor_final"),
              std::vector<std::string>{std::to_string(campanha) + " 17.48"});
    // The customer's item history, searched by the name fragment vale, finds the gift voucher.
    EXPECT_EQ(
        valores(pedir("POST", "sales/order/item/historic/",
                      R"({"clienteID":"3","produtoID":"","n_produto":"vale","dataEmissao":"2000-01-01"})")
                    .asObject()["resultado"]
                    .asArray(),
                "id", "vl_produtos"),
        std::vector<std::string>{std::to_string(vale) + " 50.00"});
}

// What the terminals sell and what the open conditionals hold leaves the shop's stock: product 6
// sold 3 (its fiscal copy, a cancelled item and a quote take nothing more) and 2 lent on a
// conditional; the price consultation's available stock and its pieces on conditional, the branch
// stock and who holds it say so, and the pieces given back return.
TEST_F(BackOfficeRestartTest, SalesAndConditionalsMoveTheStock) {
    startOn(folder / "backoffice");
    const std::string terminal = registration()["token_pdv"].asString();
    autorizado = {{"Authorization", "Bearer " + bearerOf(terminal)}};
    // Available and on conditional at the consultation, then at company 1's location of the branch
    // stock.
    const auto estoque = [&] {
        // The consultation for product 6 at company 1 gives its available balance and its pieces
        // on conditional.
        json::Object info = pedir("GET", "inventory/product/6/info/1/").asObject();
        std::vector<double> out{info["saldo_disponivel"].asNumber(), info["condicional"].asNumber()};
        const json::Value filiais = pedir("POST", "inventory/product/stock", R"({"produtoID":6})");
        for (const json::Value& v : filiais.asArray()) {
            json::Object l = v.asObject();
            // Only this location's row of the branch stock counts, adding its balance and its
            // conditional pieces.
            if (l["n_unidade"].asString() == "Loja Exemplo Centro" &&
                l["n_estoque"].asString() == "LOJA - ÁREA DE VENDAS")
                out.insert(out.end(), {l["saldo"].asNumber(), l["condicional"].asNumber()});
        }
        return out;
    };
    const std::vector<double> antes = estoque();
    // Four values: two from the consultation and two from the one location.
    ASSERT_EQ(antes.size(), 4u);
    EXPECT_EQ(antes[1], 0);

    // 3 units sold, plus 5 on a cancelled item, which moves no stock.
    const std::string item =
        R"({"produto_id":6,"quantidade":3,"valor_final":8.99,"vl_produtos":26.97,"status":"rascunho"},)"
        R"({"produto_id":6,"quantidade":5,"valor_final":8.99,"vl_produtos":44.95,"status":"cancelada"})";
    const std::string venda =
        R"({"venda":{"hibrido_id":1,"pdv_id":7,"cliente_id":2,"empresa_id":1,"armazenamento_id":1,)"
        R"("status":"salva","modeloid":3,"total_nota":26.97,"itens":[)" +
        item + "]}}";
    std::string copia = venda;
    copia.replace(copia.find("\"status\""), 0, R"("convertida":true,"modeloDocumento":2,)");
    // The quote has hibrido_id 2 and modeloid 4; 14 and 12 are the lengths of the texts replaced.
    std::string orcamento = venda;
    orcamento.replace(orcamento.find("\"hibrido_id\":1"), 14, R"("hibrido_id":2)");
    orcamento.replace(orcamento.find("\"modeloid\":3"), 12, R"("modeloid":4)");
    // The sale, its fiscal copy and the quote are all uploaded; only the sale's 3 units leave
    // stock.
    for (const std::string& corpo : {venda, copia, orcamento})
        ASSERT_EQ(call("POST", "general/pdv/" + terminal + "/upload", autorizado, corpo).status, 200);
    json::Object condicional =
        pedir("POST", "sales/conditional",
              R"({"cliente_id":2,"tipo_operacao":1,"empresa_id":1,"vendedor_id":5,"tabela_preco_id":1,)"
              R"("estoque_id":1,"canal_venda_id":3})")
            .asObject();
    const std::string id = condicional["id"].toJson();
    // Two pieces of product 6 are lent on the new conditional.
    json::Object comPecas = pedir("POST", "sales/conditional/" + id + "/item", R"({"quantidade":2})",
                                  {{"produto-id", "6"}, {"grade-id", ""}})
                                .asObject();
    const std::string peca = comPecas["itens"].asArray()[0].asObject()["id"].toJson();

    // Available stock drops by 5 (3 sold and 2 lent) with 2 on conditional, and the same holds at
    // the location.
    EXPECT_EQ(estoque(), (std::vector<double>{antes[0] - 5, 2, antes[2] - 5, 2}));
    json::Array quem = pedir("POST", "inventory/product/6/conditional", R"({"empresa_id":"1"})")
                           .asObject()["resultado"]
                           .asArray();
    ASSERT_EQ(quem.size(), 1u);
    // One customer holds the 2 pieces.
    EXPECT_EQ(json::Object(quem[0].asObject())["pecas"].asNumber(), 2);

    pedir("POST", "sales/conditional/" + id + "/give-back",
          R"({"itens":[{"id":)" + peca + R"(,"quantidade":2}]})");
    // The 2 pieces given back return, so only the 3 sold remain out.
    EXPECT_EQ(estoque(), (std::vector<double>{antes[0] - 3, 0, antes[2] - 3, 0}));
}

// Every terminal is offered every product picture, in batches only its own confirmation ends: a
// second terminal gets them after the first confirmed its batch, a terminal registered later too,
// and after a restart each one goes on from where it was.
TEST_F(BackOfficeRestartTest, ProductPicturesReachEveryTerminal) {
    const fs::path kept = folder / "backoffice";
    startOn(kept);
    // The batch on offer to a terminal: its protocol and how many pictures it names ("" and 0 for
    // none).
    const auto imagens = [this](const std::string& terminal) -> std::pair<std::string, std::size_t> {
        http::Response r = call("GET", "general/pdv/" + terminal + "/download-image", signedHeaders());
        if (r.status == 204) return {"", 0};
        EXPECT_EQ(r.status, 200) << r.body;
        json::Object reply = json::parseObject(r.body);
        return {reply["protocolo"].asString(),
                reply["resultado"].asObject()["produtos_imagem"].asArray().size()};
    };
    const auto confirmar = [this](const std::string& terminal, const std::string& protocolo) {
        return call("PUT", "general/pdv/" + terminal + "/confirm-download-image/" + protocolo,
                    signedHeaders())
            .status;
    };
    const std::string a = registration()["token_pdv"].asString();
    const std::string b = registration()["token_pdv"].asString();
    // The first terminal's batch names every picture.
    const auto [deA, quantas] = imagens(a);
    ASSERT_GT(quantas, 0u);
    EXPECT_EQ(confirmar(a, deA), 200);
    // After its confirmation, a has nothing more on offer.
    EXPECT_EQ(imagens(a).second, 0u);
    const auto [deB, quantasB] = imagens(b);
    // b still gets every picture, under a protocol of its own.
    EXPECT_EQ(quantasB, quantas);
    EXPECT_NE(deB, deA);
    EXPECT_EQ(confirmar(b, deA), 404);  // another terminal's protocol

    backOffice->stop();
    startOn(kept);
    // b's unconfirmed batch survives the restart unchanged.
    EXPECT_EQ(imagens(b), std::make_pair(deB, quantas));
    EXPECT_EQ(confirmar(b, deB), 200);
    EXPECT_EQ(imagens(a).second, 0u);
    const std::string c = registration()["token_pdv"].asString();
    // A terminal registered later is offered every picture.
    EXPECT_EQ(imagens(c).second, quantas);
}

TEST_F(BackOfficeRestartTest, AStateFileThatCannotBeReadStopsTheBackOffice) {
    const fs::path kept = folder / "backoffice";
    fs::create_directories(kept);
    // A state file cut off in the middle of its JSON.
    std::ofstream(kept / "state.json") << "{\"terminals\": [";
    SampleBackOffice broken;
    try {
        // keepStateIn must throw, naming the file's path in its message.
        broken.keepStateIn(kept);
        FAIL() << "a broken state file was taken";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find((kept / "state.json").string()), std::string::npos) << e.what();
    }
}

}  // namespace
}  // namespace pdv::test
