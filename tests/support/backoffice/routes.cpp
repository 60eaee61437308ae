/*
 * Sets up the sample back office's HTTP routes on a cpp-httplib server. Each route is a const
 * member of Routes, which holds the shared state and the shop source; addBackOfficeRoutes binds
 * each member through one shared Routes and guarded, so a throwing handler answers 500. Requests
 * are checked in one of four ways: Basic credentials (against shop accounts or md5 digests in
 * usuarios), the channel token, an HMAC-SHA256 signature over data-auth within a clock skew, or a
 * bearer token from the state. A terminal must first be registered through POST general/pdv/,
 * because token, download-first and confirm look its token up in the state. The first import is
 * sent as a chunked gzip body, either a file copied as is or a script compressed on the fly by
 * GzipWriter.
 */
#include "support/backoffice/routes.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <streambuf>
#include <vector>

#include "platform/format/format.h"
#include "platform/format/shop_clock.h"
#include "platform/json/json.h"
#include "platform/text/ascii.h"
#include "support/backoffice/route_kit.h"

namespace pdv::test {

namespace {

namespace json = platform::json;
namespace text = platform::text;

// The first-import body is a gzip-compressed SQL script. Its type is one cpp-httplib never
// compresses again on its own.
constexpr const char* kScriptType = "application/sql";
// Used as the size of both GzipWriter buffers and of each read block in streamFile.
constexpr std::size_t kStreamBlock = 256 * 1024;

// Sized for 4 characters per started group of 3 bytes: 5 bytes give 4*((5+2)/3) = 8 characters
// with padding. n is the encoded length, and resize trims the string to it.
std::string base64Encode(std::string_view bytes) {
    std::string out(4 * ((bytes.size() + 2) / 3), '\0');
    int n =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                        reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

// Only whole 4-character groups are accepted. EVP_DecodeBlock counts 3 bytes per group even where
// '=' padding stands, so each trailing '=' drops one byte: "xyz=" gives n = 3 and a size of 2, and
// "xy==" gives 1. Empty input yields an empty string.
std::optional<std::string> base64Decode(std::string_view in) {
    if (in.size() % 4 != 0) return std::nullopt;
    std::string out(3 * (in.size() / 4), '\0');
    int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(in.data()), static_cast<int>(in.size()));
    if (n < 0) return std::nullopt;
    std::size_t size = static_cast<std::size_t>(n);
    if (!in.empty() && in.back() == '=') --size;
    if (in.size() > 1 && in[in.size() - 2] == '=') --size;
    out.resize(size);
    return out;
}

// Returns the raw digest bytes, 32 for SHA-256, which the caller base64-encodes for comparison.
std::string hmacSha256(std::string_view key, std::string_view data) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
         reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest, &size);
    return std::string(reinterpret_cast<const char*>(digest), size);
}

// Lowercase hex, two characters per digest byte, so 32 characters for MD5. This matches the
// lowercased senha column in isOperator.
std::string md5Hex(std::string_view data) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(data.data(), data.size(), digest, &size, EVP_md5(), nullptr);
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < size; ++i) {
        out += digits[digest[i] >> 4];
        out += digits[digest[i] & 0x0F];
    }
    return out;
}

// Strings of different lengths are unequal at once. For equal lengths CRYPTO_memcmp takes the same
// time wherever the bytes differ.
bool sameSecret(std::string_view a, std::string_view b) {
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

// "yyyy-mm-dd hh:mm" at the back office's offset, as seconds since the epoch; nothing for any other
// text or a date that does not exist.
std::optional<std::time_t> parseDataAuth(std::string_view s) {
    // Requires exactly "yyyy-mm-dd hh:mm", 16 characters with the space at index 10. The space is
    // replaced by 'T' and the back office offset is appended, so parseIso8601 rejects impossible
    // dates and times.
    if (s.size() != 16 || s[10] != ' ') return std::nullopt;
    const std::string iso = std::string(s.substr(0, 10)) + "T" + std::string(s.substr(11)) +
                            std::string(platform::format::kBackOfficeOffset);
    const auto momento = platform::format::parseIso8601(iso);
    if (!momento) return std::nullopt;
    return static_cast<std::time_t>(momento->toSecsSinceEpoch());
}

// The scheme is matched case-insensitively after trimming. The decoded text is split at its first
// colon, so a password may contain colons but a user name may not. Bad base64 or a missing colon
// gives nothing.
std::optional<std::pair<std::string, std::string>> basicCredentials(const httplib::Request& req) {
    const std::string value = req.get_header_value("Authorization");
    const std::string_view header = text::trimBlanks(value);
    constexpr std::string_view scheme = "basic ";
    if (header.size() < scheme.size() || text::toLowerAscii(header.substr(0, scheme.size())) != scheme)
        return std::nullopt;
    auto decoded = base64Decode(text::trimBlanks(header.substr(scheme.size())));
    if (!decoded) return std::nullopt;
    auto colon = decoded->find(':');
    if (colon == std::string::npos) return std::nullopt;
    return std::make_pair(decoded->substr(0, colon), decoded->substr(colon + 1));
}

// The email is compared trimmed and case-insensitively, and the password exactly. The returned
// pointer points into the shop's accounts and stays valid only while that shop does.
const SampleAccount* findAccount(const SampleShop& shop, const httplib::Request& req) {
    auto credentials = basicCredentials(req);
    if (!credentials) return nullptr;
    for (const SampleAccount& account : shop.accounts()) {
        if (json::equalsIgnoreCase(text::trimBlanks(account.email), text::trimBlanks(credentials->first)) &&
            sameSecret(account.password, credentials->second))
            return &account;
    }
    return nullptr;
}

// An active operator of the shop (table usuarios) whose password digest matches.
bool isOperator(const SampleShop& shop, const httplib::Request& req) {
    // Rows are matched on the lowercased, trimmed usuario. Rows whose ativo is not "true" (in any
    // case) are skipped. The stored senha is lowercased and compared with the MD5 hex of the given
    // password, so plain-text passwords in usuarios never match.
    auto credentials = basicCredentials(req);
    if (!credentials) return false;
    const std::string email = text::toLowerAscii(text::trimBlanks(credentials->first));
    const std::string digest = md5Hex(credentials->second);
    for (const json::Value& row : shop.rows("usuarios")) {
        const json::Object& user = row.asObject();
        if (text::toLowerAscii(text::trimBlanks(user["usuario"].asString())) != email) continue;
        if (!json::equalsIgnoreCase(text::trimBlanks(user["ativo"].asString()), "true")) continue;
        if (sameSecret(text::toLowerAscii(text::trimBlanks(user["senha"].asString())), digest)) return true;
    }
    return false;
}

// Returns the first company whose id equals id. Rows whose id cannot be read as an integer are
// skipped rather than failing the request.
const json::Object* companyRow(const SampleShop& shop, int64_t id) {
    for (const json::Value& row : shop.companies()) {
        const json::Object& company = row.asObject();
        try {
            if (company["id"].asInteger() == id) return &company;
        } catch (const json::ConversionError&) {
        }
    }
    return nullptr;
}

// Surrounding blanks are ignored, so " 12 " gives 12. Empty text, trailing characters such as
// "12a" and values outside int64_t give nothing.
std::optional<int64_t> parseId(std::string_view s) {
    s = text::trimBlanks(s);
    int64_t value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return value;
}

void replyJson(httplib::Response& res, int status, const std::string& body) {
    res.status = status;
    res.set_content(body, kJson);
}

// A stream buffer that gzip-compresses what is written to it and hands the compressed bytes on
// as they come. Throws when the receiver refuses them (the client went away).
class GzipWriter : public std::streambuf {
  public:
    using Receiver = std::function<bool(const char*, std::size_t)>;

    // A windowBits of 15 + 16 makes deflate write a gzip header and trailer instead of a zlib
    // wrapper. The whole of in_ is the put area that the ostream fills.
    explicit GzipWriter(Receiver receiver)
        : receiver_(std::move(receiver)), in_(kStreamBlock), out_(kStreamBlock) {
        // Fast compression: the sample back office must keep up with a client importing a
        // million products.
        if (deflateInit2(&zs_, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            throw std::runtime_error("gzip: cannot start");
        setp(in_.data(), in_.data() + in_.size());
    }
    // Frees zlib's state even when finish was never reached, as when an exception left the
    // provider.
    ~GzipWriter() override { deflateEnd(&zs_); }
    GzipWriter(const GzipWriter&) = delete;
    GzipWriter& operator=(const GzipWriter&) = delete;

    // Must come after the ostream is flushed. It compresses what is left in the put area with
    // Z_FINISH and emits the gzip trailer.
    void finish() { compress(Z_FINISH); }

  protected:
    // Called when in_ is full. The full buffer is compressed first, which empties the put area, so
    // the pending character fits in its first slot.
    int_type overflow(int_type ch) override {
        compress(Z_NO_FLUSH);
        if (!traits_type::eq_int_type(ch, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(ch);
            pbump(1);
        }
        return traits_type::not_eof(ch);
    }

  private:
    // Feeds the bytes written so far, [pbase, pptr), to deflate. The loop runs while a call fills
    // out_ completely, since more output may be waiting. With Z_FINISH it also runs until
    // Z_STREAM_END. Each batch of output goes to the receiver at once, and a refusal throws.
    void compress(int flush) {
        zs_.next_in = reinterpret_cast<Bytef*>(pbase());
        zs_.avail_in = static_cast<uInt>(pptr() - pbase());
        int rc = Z_OK;
        do {
            zs_.next_out = reinterpret_cast<Bytef*>(out_.data());
            zs_.avail_out = static_cast<uInt>(out_.size());
            rc = deflate(&zs_, flush);
            if (rc == Z_STREAM_ERROR) throw std::runtime_error("gzip: stream error");
            const std::size_t have = out_.size() - zs_.avail_out;
            if (have > 0 && !receiver_(out_.data(), have)) throw std::runtime_error("the client went away");
        } while (zs_.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
        // deflate has taken all the input by now, so the put area restarts at the beginning of
        // in_.
        setp(in_.data(), in_.data() + in_.size());
    }

    Receiver receiver_;
    // Zero-initialised so that zalloc, zfree and opaque are null, which tells deflateInit2 to use
    // zlib's default allocators.
    z_stream zs_{};
    std::vector<char> in_;
    std::vector<char> out_;
};

// Streams what write() puts into an ostream as a gzip body, chunk by chunk.
void streamGzip(httplib::Response& res, std::function<void(std::ostream&)> write) {
    // The whole body is produced in a single provider call on the connection's thread, after the
    // handler returns. Anything the lambda uses must therefore be captured by value or outlive the
    // server.
    res.status = 200;
    res.set_header("Content-Encoding", "gzip");
    res.set_chunked_content_provider(kScriptType, [write = std::move(write)](std::size_t,
                                                                             httplib::DataSink& sink) {
        try {
            GzipWriter gzip([&sink](const char* data, std::size_t size) { return sink.write(data, size); });
            std::ostream out(&gzip);
            // A GzipWriter exception inside the streambuf sets badbit. With badbit exceptions on,
            // the ostream rethrows it to the catch below instead of silently failing the stream.
            out.exceptions(std::ios::badbit);
            write(out);
            // flush does not compress, because GzipWriter has no sync. finish compresses the
            // remaining put area and writes the trailer. Skipping it would leave a truncated gzip
            // stream.
            out.flush();
            gzip.finish();
        } catch (const std::exception&) {
            // Returning false aborts the chunked reply. This covers a failure while writing the
            // script and a client that stopped reading.
            return false;
        }
        sink.done();
        return true;
    });
}

// The file must already be gzip-compressed, since it is sent byte for byte under Content-Encoding
// gzip. A missing file answers 500 before any body starts. A file removed afterwards only makes
// the provider return false.
void streamFile(httplib::Response& res, const std::filesystem::path& file) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) {
        replyMessage(res, 500, "Arquivo da carga inicial não encontrado");
        return;
    }
    res.status = 200;
    res.set_header("Content-Encoding", "gzip");
    res.set_chunked_content_provider(kScriptType, [file](std::size_t, httplib::DataSink& sink) {
        std::ifstream in(file, std::ios::binary);
        if (!in) return false;
        std::vector<char> block(kStreamBlock);
        // The last, short read sets eof and fail, but gcount still gives its bytes, so they are
        // sent before the loop ends. bad() then separates a read error from a normal end of file.
        while (in) {
            in.read(block.data(), static_cast<std::streamsize>(block.size()));
            const auto got = static_cast<std::size_t>(in.gcount());
            if (got > 0 && !sink.write(block.data(), got)) return false;
        }
        if (in.bad()) return false;
        sink.done();
        return true;
    });
}

using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

// A failure inside a handler (the sample shop cannot be read, ...) answers 500 with its message.
httplib::Server::Handler guarded(Handler handler) {
    // responderFalhas runs the handler and turns a failure into a 500 reply with its message.
    return [handler = std::move(handler)](const httplib::Request& req, httplib::Response& res) {
        responderFalhas(res, [&] { handler(req, res); });
    };
}

// Holds a reference to the state, which must outlive the server. shop is called on each request,
// so the shop loads on the first route that needs it.
struct Routes {
    BackOfficeState& state;
    ShopSource shop;

    // POST general/pdv/
    void registerTerminal(const httplib::Request& req, httplib::Response& res) const {
        // A wrong channel token answers 403 before the credentials are read. The token route
        // answers 401 for the same case.
        if (!sameSecret(req.get_header_value("canal-token"), state.channelToken()))
            return replyMessage(res, 403, "Canal não autorizado");
        const SampleShop& s = shop();
        const SampleAccount* account = findAccount(s, req);
        if (!account) return replyMessage(res, 401, "Usuário ou senha inválidos");

        json::Object body;
        try {
            body = json::parseObject(req.body);
        } catch (const json::ParseError&) {
            return replyMessage(res, 400, "Requisição inválida");
        }
        // Only apelido is used later, but origem must still be present.
        if (!body.contains("origem") || !body.contains("apelido"))
            return replyMessage(res, 400, "Informe origem e apelido");

        // The company comes from the empresa-id header, which must be one of the account's
        // companies. Without the header, a single company is used and none answers 400. Several
        // companies answer 202 with a list, so the client can repeat the request with the header.
        int64_t company = 0;
        if (req.has_header("empresa-id")) {
            auto asked = parseId(req.get_header_value("empresa-id"));
            if (!asked || std::find(account->companies.begin(), account->companies.end(), *asked) ==
                              account->companies.end())
                return replyMessage(res, 400, "Empresa não vinculada ao usuário");
            company = *asked;
        } else if (account->companies.size() == 1) {
            company = account->companies.front();
        } else if (account->companies.empty()) {
            return replyMessage(res, 400, "Usuário sem empresa vinculada");
        } else {
            // Each item carries empresa_id, razao from the empresa column, and empresa from
            // fantasia or, when that is empty, nomeresumido. A company missing from the shop gets
            // empty names.
            json::Array list;
            for (int64_t id : account->companies) {
                json::Object& item = list.addObject();
                item.put("empresa_id", id);
                const json::Object* row = companyRow(s, id);
                std::string shortName = row ? (*row)["fantasia"].asString() : std::string();
                if (shortName.empty() && row) shortName = (*row)["nomeresumido"].asString();
                item.put("razao", row ? (*row)["empresa"].asString() : std::string());
                item.put("empresa", shortName);
            }
            return replyJson(res, 202, list.toJson());
        }

        // The terminal's token and id are answered. Later requests name the terminal by this
        // token.
        const RegisteredTerminal terminal =
            state.addTerminal(company, static_cast<const json::Object&>(body)["apelido"].asString());
        json::Object reply;
        reply.put("token_pdv", terminal.token);
        reply.put("id", terminal.id);
        replyJson(res, 200, reply.toJson());
    }

    // GET auth/token/
    void token(const httplib::Request& req, httplib::Response& res) const {
        if (!sameSecret(req.get_header_value("canal-token"), state.channelToken()))
            return replyMessage(res, 401, "Canal não autorizado");
        const SampleShop& s = shop();
        // Either an active operator from usuarios or a shop account is accepted.
        if (!isOperator(s, req) && !findAccount(s, req))
            return replyMessage(res, 401, "Usuário ou senha inválidos");
        // The pdv-token header must name a terminal registered earlier. The bearer is tied to that
        // terminal, and requestTerminal reads it back.
        const std::optional<RegisteredTerminal> terminal = state.terminal(req.get_header_value("pdv-token"));
        if (!terminal) return replyMessage(res, 401, "PDV não autorizado");
        json::Object reply;
        reply.put("jwt_token", state.issueBearer(terminal->token));
        replyJson(res, 200, reply.toJson());
    }

    // GET general/pdv/app/version/
    void version(const httplib::Request& req, httplib::Response& res) const {
        // Answers 400 unless the app header is exactly "pdv".
        if (req.get_header_value("app") != "pdv") return replyMessage(res, 400, "Aplicativo não informado");
        json::Object reply;
        reply.put("versao", state.announcedVersion());
        replyJson(res, 200, reply.toJson());
    }

    // GET general/pdv/table/full-ddl/
    void fullDdl(const httplib::Request& req, httplib::Response& res) const {
        if (!signatureValid(req, state)) return replyMessage(res, 401, "Assinatura inválida");
        replyJson(res, 200, shop().ddl().toJson());
    }

    // GET general/pdv/table/single-ddl/
    void singleDdl(const httplib::Request& req, httplib::Response& res) const {
        if (!signatureValid(req, state)) return replyMessage(res, 401, "Assinatura inválida");
        // The table is named in a "table" header, not in the query string.
        const json::Array* columns = shop().columns(req.get_header_value("table"));
        if (!columns) return replyMessage(res, 404, "Tabela não encontrada");
        replyJson(res, 200, columns->toJson());
    }

    // GET general/pdv/<terminal token>/download-first/
    void downloadFirst(const httplib::Request& req, httplib::Response& res) const {
        if (!signatureValid(req, state)) return replyMessage(res, 401, "Assinatura inválida");
        // matches[1] is the terminal token captured from the path.
        auto terminal = state.terminal(req.matches[1].str());
        if (!terminal) return replyMessage(res, 404, "PDV não encontrado");
        const FirstImportSetting setting = state.firstImport();
        switch (setting.mode) {
            case FirstImportSetting::Mode::NoContent:
                res.status = 204;
                return;
            case FirstImportSetting::Mode::GzipFile:
                return streamFile(res, setting.gzipFile);
            case FirstImportSetting::Mode::Script:
                // The script is copied into the lambda, because the body is written after this
                // handler has returned.
                return streamGzip(res, [script = setting.script](std::ostream& out) { out << script; });
            case FirstImportSetting::Mode::Shop: {
                // A pointer is captured, not the reference, so the provider can use the shop after
                // this handler returns. The shop has to outlive the server for this.
                const SampleShop* s = &shop();
                ScriptOptions options;
                options.extraProducts = setting.extraProducts;
                options.seed = setting.seed;
                options.terminalToken = terminal->token;
                return streamGzip(res, [s, options](std::ostream& out) { s->writeScript(out, options); });
            }
        }
    }

    // PUT general/pdv/<terminal token>/confirm-download-first/
    void confirmDownloadFirst(const httplib::Request& req, httplib::Response& res) const {
        if (!signatureValid(req, state)) return replyMessage(res, 401, "Assinatura inválida");
        // The signature is checked first. An unknown terminal token answers 404.
        if (!state.recordConfirmation(req.matches[1].str()))
            return replyMessage(res, 404, "PDV não encontrado");
        replyMessage(res, 200, "Carga inicial confirmada");
    }

    // GET atualizacao/<name>
    void updateFile(const httplib::Request& req, httplib::Response& res) const {
        // No check is made here. matches[1] is the file name captured from the path, which cannot
        // contain '/'.
        auto bytes = state.updateFile(req.matches[1].str());
        if (!bytes) return replyMessage(res, 404, "Arquivo não encontrado");
        res.status = 200;
        res.set_content(std::move(*bytes), "application/octet-stream");
    }
};

}  // namespace

void replyMessage(httplib::Response& res, int status, std::string_view msg) {
    json::Object body;
    body.put("msg", msg);
    replyJson(res, status, body.toJson());
}

// The data-auth text must parse before the HMAC is computed over it exactly as sent. The current
// time is cut to the whole minute and the difference from the stamp, in seconds, must not exceed
// clockSkew().count(). For example, a now of 125 s becomes 120.
bool signatureValid(const httplib::Request& req, const BackOfficeState& state) {
    const std::string dataAuth = req.get_header_value("data-auth");
    auto stamp = parseDataAuth(dataAuth);
    if (!stamp) return false;
    const std::string expected = base64Encode(hmacSha256(state.signingKey(), dataAuth));
    if (!sameSecret(req.get_header_value("wb-signature"), expected)) return false;
    std::time_t now = static_cast<std::time_t>(platform::format::instant().toSecsSinceEpoch());
    now -= now % 60;  // the minute, as data-auth gives it
    return std::llabs(static_cast<long long>(now - *stamp)) <= state.clockSkew().count();
}

namespace {

// The token of "Authorization: Bearer <token>"; "" without one.
std::string bearerOf(const httplib::Request& req) {
    // At least one character must follow "bearer ". The token is returned trimmed, so a header of
    // blanks after the scheme gives "", which bearerAuthorized rejects.
    const std::string value = req.get_header_value("Authorization");
    const std::string_view header = text::trimBlanks(value);
    constexpr std::string_view scheme = "bearer ";
    if (header.size() <= scheme.size() || text::toLowerAscii(header.substr(0, scheme.size())) != scheme)
        return {};
    return std::string(text::trimBlanks(header.substr(scheme.size())));
}

}  // namespace

bool bearerAuthorized(const httplib::Request& req, const BackOfficeState& state) {
    const std::string bearer = bearerOf(req);
    return !bearer.empty() && state.bearerValid(bearer);
}

std::string requestTerminal(const httplib::Request& req, const BackOfficeState& state) {
    return state.terminalOfBearer(bearerOf(req));
}

// The shared Routes is copied into every handler, so it lives as long as the server's routes. bind
// adapts a const member into a guarded handler. The regex routes capture the terminal token or
// file name as matches[1].
void addBackOfficeRoutes(httplib::Server& server, BackOfficeState& state, ShopSource shop) {
    auto routes = std::make_shared<Routes>(Routes{state, std::move(shop)});
    auto bind = [routes](void (Routes::*member)(const httplib::Request&, httplib::Response&) const) {
        return guarded([routes, member](const httplib::Request& req, httplib::Response& res) {
            ((*routes).*member)(req, res);
        });
    };
    server.Post("/general/pdv/", bind(&Routes::registerTerminal));
    server.Get("/auth/token/", bind(&Routes::token));
    server.Get("/general/pdv/app/version/", bind(&Routes::version));
    server.Get("/general/pdv/table/full-ddl/", bind(&Routes::fullDdl));
    server.Get("/general/pdv/table/single-ddl/", bind(&Routes::singleDdl));
    server.Get(R"(/general/pdv/([^/]+)/download-first/)", bind(&Routes::downloadFirst));
    server.Put(R"(/general/pdv/([^/]+)/confirm-download-first/)", bind(&Routes::confirmDownloadFirst));
    server.Get(R"(/atualizacao/([^/]+))", bind(&Routes::updateFile));
}

}  // namespace pdv::test
