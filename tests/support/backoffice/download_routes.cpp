/*
 * Serves a sample back office's synchronisation downloads over cpp-httplib, with one DownloadState
 * shared by all its routes through a shared_ptr. Changes are appended to held_ in order. Each
 * terminal's TerminalRefresh records how far into held_ it has been batched (delivered) and which
 * batch it still has on offer, and nextRefresh builds a new batch only after the earlier one is
 * confirmed. Picture announcements use the same delivered/offered scheme over announced_, with
 * announcedFloor_ moving each terminal's start past cleared entries. kept and restore turn this
 * state into JSON and back, folding an older single-queue form into per-terminal entries.
 */
#include "support/backoffice/download_routes.h"

#include <zlib.h>

#include <algorithm>
#include <map>
#include <stdexcept>

#include "platform/text/ascii.h"
#include "support/backoffice/route_kit.h"
#include "support/backoffice/sample_back_office.h"
#include "support/files.h"
#include "support/gzip.h"

namespace pdv::test {

namespace fs = std::filesystem;
namespace json = platform::json;

namespace {

// The refresh goes out gzip-compressed, as the real back office sends it. The type is one
// cpp-httplib never compresses again.
constexpr const char* kGzipType = "application/octet-stream";

// A plain base name: no folder part, no "." or "..", nothing below a space.
bool plainName(std::string_view name) {
    // Rejects names that could leave the product folder once joined into the path in picture:
    // empty, the current or parent folder, a separator, or a control character. For example,
    // "../x" fails on '/' and ".." fails the equality test.
    if (name.empty() || name == "." || name == "..") return false;
    return std::none_of(name.begin(), name.end(),
                        [](char c) { return c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20; });
}

// One registry for the process, built on first call, from which downloadState finds the
// DownloadState of a given BackOfficeState.
RegistroPorBackOffice<DownloadState>& registro() {
    static RegistroPorBackOffice<DownloadState> r;
    return r;
}

}  // namespace

DownloadState::DownloadState(fs::path dataDir, const BackOfficeState* state)
    : dataDir_(std::move(dataDir)), state_(state) {}

// An empty terminal marks a change held for every terminal. Otherwise the tokens must match,
// ignoring letter case.
bool DownloadState::heldFor(const Held& held, const std::string& terminal) {
    return held.terminal.empty() || json::equalsIgnoreCase(held.terminal, terminal);
}

// With a back office, the tokens are its registered terminals, so one that never downloaded still
// counts in refreshPending. Without one, only terminals that have called nextRefresh are known.
// The back office's list is read without mutex_.
std::vector<std::string> DownloadState::terminalTokens() const {
    std::vector<std::string> tokens;
    if (state_) {
        for (const RegisteredTerminal& t : state_->terminals())
            tokens.push_back(t.token);
    } else {
        std::lock_guard lock(mutex_);
        for (const auto& [token, refresh] : refreshTerminals_)
            tokens.push_back(token);
    }
    return tokens;
}

// The empty terminal makes heldFor match any token. The rows go after everything already held, so
// they join a batch only once earlier whole replies have been passed.
void DownloadState::holdRows(const std::string& table, json::Array rows) {
    std::lock_guard lock(mutex_);
    held_.push_back({{}, table, std::move(rows), std::nullopt});
}

void DownloadState::holdRowsFor(const std::string& terminal, const std::string& table, json::Array rows) {
    std::lock_guard lock(mutex_);
    held_.push_back({terminal, table, std::move(rows), std::nullopt});
}

// The body becomes its own Batch under the caller's protocol, so lastProtocol_ does not advance.
// nextRefresh offers it untouched and alone.
void DownloadState::holdRawRefresh(std::string body, std::string protocol) {
    std::lock_guard lock(mutex_);
    held_.push_back({{}, {}, {}, Batch{std::move(protocol), std::move(body)}});
}

// Tokens are gathered before locking because terminalTokens locks mutex_ itself when there is no
// back office, and a std::mutex cannot be locked twice by one thread.
bool DownloadState::refreshPending() const {
    const std::vector<std::string> tokens = terminalTokens();
    std::lock_guard lock(mutex_);
    // No terminal is known yet, so anything held counts: the first terminal to download will
    // receive it.
    if (tokens.empty()) return !held_.empty();
    for (const std::string& token : tokens) {
        const auto it = refreshTerminals_.find(token);
        if (it != refreshTerminals_.end() && it->second.offered) return true;
        // A terminal absent from the map starts at 0, so every change held for it counts as
        // pending.
        const std::size_t from = it == refreshTerminals_.end() ? 0 : it->second.delivered;
        for (std::size_t i = from; i < held_.size(); ++i)
            if (heldFor(held_[i], token)) return true;
    }
    return false;
}

// Returns the first offer in token order (std::map sorts its keys), so with several terminals on
// offer only one protocol is reported.
std::optional<std::string> DownloadState::offeredRefresh() const {
    std::lock_guard lock(mutex_);
    for (const auto& [terminal, refresh] : refreshTerminals_)
        if (refresh.offered) return refresh.offered->protocol;
    return std::nullopt;
}

std::vector<std::string> DownloadState::confirmedRefreshes() const {
    std::lock_guard lock(mutex_);
    return confirmedRefreshes_;
}

// Counts every 200 reply, including repeats of the same unconfirmed batch, since nextRefresh
// increments it on each answer with content.
int DownloadState::refreshesServed() const {
    std::lock_guard lock(mutex_);
    return refreshesServed_;
}

DownloadState::Reply DownloadState::nextRefresh(const std::string& terminal) {
    std::lock_guard lock(mutex_);
    // operator[] adds an unknown terminal with delivered 0, so it starts at the first held change.
    TerminalRefresh& t = refreshTerminals_[terminal];
    // A batch is built only when nothing is on offer. Until confirmRefresh clears offered, every
    // call returns the same body.
    if (!t.offered) {
        std::size_t i = t.delivered;
        // Changes held for other terminals are skipped; delivered may move past them because they
        // will never apply to this one.
        while (i < held_.size() && !heldFor(held_[i], terminal))
            ++i;
        // Example: held_ = [rows A for all, raw R, rows B]. The first call batches A, stops at R
        // and sets delivered to 1. After confirmation the next call offers R alone (delivered 2),
        // and after that, B.
        if (i < held_.size() && held_[i].raw) {
            // A whole reply goes alone.
            t.offered = held_[i].raw;
            ++i;
        } else if (i < held_.size()) {
            // The rows up to the next whole reply, gathered by table in the order tables came.
            std::vector<std::pair<std::string, json::Array>> tables;
            // registro is the row total across all tables; for example, two product rows and one
            // settings row give 3.
            int64_t count = 0;
            for (; i < held_.size(); ++i) {
                const Held& h = held_[i];
                if (!heldFor(h, terminal)) continue;
                if (h.raw) break;
                auto it = std::find_if(tables.begin(), tables.end(),
                                       [&](const auto& table) { return table.first == h.table; });
                // Rows of a table held more than once merge into its first entry, keeping the
                // order in which tables first appeared.
                if (it == tables.end()) it = tables.insert(tables.end(), {h.table, json::Array()});
                for (const json::Value& row : h.rows)
                    it->second.add(row);
                count += static_cast<int64_t>(h.rows.size());
            }
            json::Object result;
            for (auto& [table, rows] : tables)
                result.put(table, std::move(rows));
            // lastProtocol_ is shared with image batches, so a number used by one kind is never
            // used again by the other.
            const std::string protocol = "REF" + std::to_string(++lastProtocol_);
            json::Object reply;
            reply.put("registro", count);
            reply.put("protocolo", protocol);
            reply.put("resultado", std::move(result));
            t.offered = Batch{protocol, reply.toJson()};
        }
        // Set even when nothing was found (i is then held_.size()), so the next scan does not
        // revisit other terminals' changes. After building a batch it points just past the last
        // change taken.
        t.delivered = i;
    }
    // A default Reply is 204 with no body: nothing to download.
    if (!t.offered) return {};
    ++refreshesServed_;
    return {200, t.offered->body};
}

// Only the terminal holding the offer can confirm it, and only with its current protocol. A second
// confirmation fails because offered has already been reset, which also lets the next nextRefresh
// build from delivered onwards.
bool DownloadState::confirmRefresh(const std::string& terminal, const std::string& protocol) {
    std::lock_guard lock(mutex_);
    const auto it = refreshTerminals_.find(terminal);
    if (it == refreshTerminals_.end() || !it->second.offered || it->second.offered->protocol != protocol)
        return false;
    confirmedRefreshes_.push_back(protocol);
    it->second.offered.reset();
    return true;
}

// Confirms the first terminal, in token order, whose offer carries that protocol. A raw reply held
// for every terminal is offered to each under the same protocol, so each call ends only one of
// those offers.
bool DownloadState::confirmRefresh(const std::string& protocol) {
    std::lock_guard lock(mutex_);
    for (auto& [terminal, refresh] : refreshTerminals_) {
        if (!refresh.offered || refresh.offered->protocol != protocol) continue;
        confirmedRefreshes_.push_back(protocol);
        refresh.offered.reset();
        return true;
    }
    return false;
}

// An empty url is filled in by nextImages from the request's Host header when a batch is built.
void DownloadState::announcePicture(std::string productId, std::string fileName, std::string status,
                                    std::string url) {
    std::lock_guard lock(mutex_);
    json::Object& item = announced_.addObject();
    item.put("produto_id", std::move(productId));
    item.put("filename", std::move(fileName));
    item.put("status", std::move(status));
    item.put("url", std::move(url));
}

// Each subfolder of imagens is a product id, and each regular file inside it is a picture.
// Iterator errors go into ec instead of being thrown, so a missing folder announces nothing.
// Sorting by product and then file name fixes the order regardless of the directory listing.
void DownloadState::announceSamplePictures() {
    std::error_code ec;
    std::vector<std::pair<std::string, std::string>> found;
    for (const auto& product : fs::directory_iterator(dataDir_ / "imagens", ec)) {
        if (!product.is_directory()) continue;
        for (const auto& file : fs::directory_iterator(product.path(), ec)) {
            if (file.is_regular_file())
                found.emplace_back(product.path().filename().string(), file.path().filename().string());
        }
    }
    std::sort(found.begin(), found.end());
    // Each announcePicture call takes mutex_ on its own, so the scan runs without the lock.
    for (auto& [product, file] : found)
        announcePicture(product, file);
}

// Only the floor moves. The entries stay in announced_, so kept still saves them, and batches
// already on offer are unaffected.
void DownloadState::clearPictureAnnouncements() {
    std::lock_guard lock(mutex_);
    announcedFloor_ = announced_.size();
}

// A later call for the same product and file replaces the earlier bytes. Keys are searched in a
// vector, in order.
void DownloadState::setPicture(const std::string& productId, const std::string& fileName, std::string bytes) {
    std::lock_guard lock(mutex_);
    const std::string key = productId + "/" + fileName;
    for (auto& [k, b] : pictureOverrides_) {
        if (k == key) {
            b = std::move(bytes);
            return;
        }
    }
    pictureOverrides_.emplace_back(key, std::move(bytes));
}

// Like offeredRefresh, this reports only the first terminal in token order that has an offer.
std::optional<std::string> DownloadState::offeredImages() const {
    std::lock_guard lock(mutex_);
    for (const auto& [terminal, imagens] : imageTerminals_)
        if (imagens.offered) return imagens.offered->protocol;
    return std::nullopt;
}

std::vector<std::string> DownloadState::confirmedImages() const {
    std::lock_guard lock(mutex_);
    return confirmedImages_;
}

std::vector<std::string> DownloadState::picturesServed() const {
    std::lock_guard lock(mutex_);
    return picturesServed_;
}

DownloadState::Reply DownloadState::nextImages(const std::string& terminal, const std::string& host) {
    std::lock_guard lock(mutex_);
    TerminalImages& t = imageTerminals_[terminal];
    // Raising delivered to announcedFloor_ skips announcements cleared before this terminal
    // reached them. A terminal new to the map starts at 0 and jumps straight to the floor.
    t.delivered = std::max(t.delivered, announcedFloor_);
    // As with refreshes, a new batch is built only after the previous one is confirmed, and it
    // takes every announcement since delivered.
    if (!t.offered && t.delivered < announced_.size()) {
        json::Array items;
        for (std::size_t i = t.delivered; i < announced_.size(); ++i)
            items.add(announced_[i]);
        t.delivered = announced_.size();
        for (json::Value& v : items) {
            json::Object& item = v.asObject();
            if (item["url"].asString().empty()) {
                item.set("url", "http://" + host + "/imagens/" + item["produto_id"].asString() + "/" +
                                    item["filename"].asString());
            }
        }
        const std::string protocol = "IMG" + std::to_string(++lastProtocol_);
        json::Object reply;
        reply.put("protocolo", protocol);
        // registro is a string in this reply, whereas the refresh reply puts it as a number.
        reply.put("registro", std::to_string(items.size()));
        json::Object result;
        result.put("produtos_imagem", std::move(items));
        reply.put("resultado", std::move(result));
        t.offered = Batch{protocol, reply.toJson()};
    }
    // With nothing on offer the answer is 204. Unlike nextRefresh, nothing is counted here.
    if (!t.offered) return {};
    return {200, t.offered->body};
}

// Only the terminal holding the image offer can confirm it, with that exact protocol.
bool DownloadState::confirmImages(const std::string& terminal, const std::string& protocol) {
    std::lock_guard lock(mutex_);
    const auto it = imageTerminals_.find(terminal);
    if (it == imageTerminals_.end() || !it->second.offered || it->second.offered->protocol != protocol)
        return false;
    confirmedImages_.push_back(protocol);
    it->second.offered.reset();
    return true;
}

std::optional<std::string> DownloadState::picture(const std::string& productId, const std::string& fileName) {
    // Names are checked before any lookup, so neither an override key nor the file path can reach
    // outside imagens/<product>. Unsafe names get nullopt, the same as a missing file.
    if (!plainName(productId) || !plainName(fileName)) return std::nullopt;
    std::lock_guard lock(mutex_);
    const std::string key = productId + "/" + fileName;
    // Overrides from setPicture take precedence over the sample file. Either way, the key goes
    // into picturesServed_ only when bytes are returned.
    for (const auto& [k, bytes] : pictureOverrides_) {
        if (k == key) {
            picturesServed_.push_back(key);
            return bytes;
        }
    }
    const fs::path file = dataDir_ / "imagens" / productId / fileName;
    std::error_code ec;
    // A missing file, or an error from is_regular_file, gives nullopt, which the route answers
    // with 404.
    if (!fs::is_regular_file(file, ec)) return std::nullopt;
    picturesServed_.push_back(key);
    return readFile(file);
}

namespace {

// Builds a JSON array of strings for the confirmed-protocol lists in kept; texts below reads them
// back in restore.
json::Array textArray(const std::vector<std::string>& texts) {
    json::Array out;
    for (const std::string& t : texts)
        out.add(t);
    return out;
}

std::vector<std::string> texts(const json::Value& v) {
    std::vector<std::string> out;
    for (const json::Value& t : v.asArray())
        out.push_back(t.asString());
    return out;
}

}  // namespace

// Takes one lock so all the parts of the snapshot agree. An absent batch becomes JSON null, which
// restore reads back as no batch. refreshesServed_, pictureOverrides_ and picturesServed_ are not
// saved.
json::Value DownloadState::kept() const {
    std::lock_guard lock(mutex_);
    auto batch = [](const std::optional<Batch>& b) -> json::Value {
        if (!b) return nullptr;
        return json::Object{{"protocol", b->protocol}, {"body", b->body}};
    };
    json::Array held;
    for (const Held& h : held_) {
        if (h.raw)
            held.add(json::Object{{"terminal", h.terminal}, {"raw", batch(h.raw)}});
        else
            held.add(json::Object{{"terminal", h.terminal}, {"table", h.table}, {"rows", h.rows}});
    }
    json::Array refreshes;
    for (const auto& [terminal, refresh] : refreshTerminals_)
        refreshes.add(json::Object{{"terminal", terminal},
                                   {"delivered", static_cast<int64_t>(refresh.delivered)},
                                   {"offered", batch(refresh.offered)}});
    json::Array terminais;
    for (const auto& [terminal, imagens] : imageTerminals_)
        terminais.add(json::Object{{"terminal", terminal},
                                   {"delivered", static_cast<int64_t>(imagens.delivered)},
                                   {"offered", batch(imagens.offered)}});
    return json::Object{{"lastProtocol", lastProtocol_},
                        {"refreshHeld", std::move(held)},
                        {"refreshTerminals", std::move(refreshes)},
                        {"confirmedRefreshes", textArray(confirmedRefreshes_)},
                        {"announced", announced_},
                        {"announcedFloor", static_cast<int64_t>(announcedFloor_)},
                        {"imageTerminals", std::move(terminais)},
                        {"confirmedImages", textArray(confirmedImages_)}};
}

void DownloadState::takeOlderQueue(const std::string& table, const json::Array& rows,
                                   const std::vector<StoredRegister>& registers,
                                   std::vector<Held>& into) const {
    // Only financeiro_caixa rows are split per terminal. Other tables become one change for every
    // terminal, as before.
    if (table != "financeiro_caixa") {
        into.push_back({{}, table, rows, std::nullopt});
        return;
    }
    // A register goes to the terminal that has it; one the back office does not know goes nowhere.
    for (const json::Value& row : rows) {
        // Each row is held alone for the terminal of the first register whose id equals the row's
        // integer id. A row with a missing, non-integer or unknown id is dropped.
        const json::Value* id = row.isObject() ? row.asObject().find("id") : nullptr;
        for (const StoredRegister& r : registers) {
            if (id && id->isInteger() && id->asInteger() == r.id) {
                into.push_back({r.terminal, table, json::Array{row}, std::nullopt});
                break;
            }
        }
    }
}

void DownloadState::restore(const json::Value& kept) {
    const json::Object& k = kept.asObject();
    // A batch stored as anything other than an object, such as the null written by kept, restores
    // as no batch.
    auto batch = [](const json::Value& v) -> std::optional<Batch> {
        if (!v.isObject()) return std::nullopt;
        return Batch{v.asObject()["protocol"].asString(), v.asObject()["body"].asString()};
    };
    // Negative positions are clamped to 0; for example, -3 restores as 0.
    auto position = [](const json::Value& v) {
        return static_cast<std::size_t>(std::max<int64_t>(0, v.asInteger()));
    };
    std::vector<Held> held;
    std::map<std::string, TerminalRefresh> refreshes;
    // refreshHeld marks the per-terminal form, which is restored as kept. Otherwise the single
    // older queue is converted, and every terminal starts again at delivered 0 with nothing on
    // offer.
    if (k.contains("refreshHeld")) {
        for (const json::Value& v : k["refreshHeld"].asArray()) {
            const json::Object& h = v.asObject();
            if (h.contains("raw"))
                held.push_back({h["terminal"].asString(), {}, {}, batch(h["raw"])});
            else
                held.push_back(
                    {h["terminal"].asString(), h["table"].asString(), h["rows"].asArray(), std::nullopt});
        }
        for (const json::Value& v : k["refreshTerminals"].asArray()) {
            const json::Object& t = v.asObject();
            refreshes[t["terminal"].asString()] = {position(t["delivered"]), batch(t["offered"])};
        }
    } else {
        // One queue for every terminal: the batch it had on offer comes first, then what it held.
        const std::vector<StoredRegister> registers =
            state_ ? state_->registers() : std::vector<StoredRegister>();
        // The older offered batch is unpacked into its tables so each row can be routed. If its
        // body does not parse, or has no object resultado, it is kept whole as a raw change for
        // every terminal.
        if (const std::optional<Batch> offered = batch(k["offeredRefresh"])) {
            std::optional<json::Object> reply;
            try {
                reply = json::parseObject(offered->body);
            } catch (const json::ParseError&) {
            }
            const json::Value* result = reply ? reply->find("resultado") : nullptr;
            if (result && result->isObject()) {
                for (const auto& [table, rows] : result->asObject())
                    if (rows.isArray()) takeOlderQueue(table, rows.asArray(), registers, held);
            } else {
                held.push_back({{}, {}, {}, offered});
            }
        }
        // Older held entries follow the unpacked offer, keeping their saved order.
        for (const json::Value& v : k["held"].asArray())
            takeOlderQueue(v.asObject()["table"].asString(), v.asObject()["rows"].asArray(), registers, held);
    }
    std::lock_guard lock(mutex_);
    // Restoring lastProtocol_ makes new protocols continue after the saved ones instead of
    // repeating their numbers.
    lastProtocol_ = k["lastProtocol"].asInteger();
    held_ = std::move(held);
    refreshTerminals_ = std::move(refreshes);
    confirmedRefreshes_ = texts(k["confirmedRefreshes"]);
    announced_ = k["announced"].asArray();
    announcedFloor_ = position(k["announcedFloor"]);
    // Cleared before refilling, so terminals absent from kept are forgotten.
    imageTerminals_.clear();
    for (const json::Value& v : k["imageTerminals"].asArray()) {
        json::Object t = v.asObject();
        imageTerminals_[t["terminal"].asString()] = {position(t["delivered"]), batch(t["offered"])};
    }
    confirmedImages_ = texts(k["confirmedImages"]);
}

void addDownloadRoutes(httplib::Server& server, BackOfficeState& state, fs::path dataDir) {
    auto downloads = std::make_shared<DownloadState>(std::move(dataDir), &state);
    // The sample pictures are announced before any route exists, so every terminal's first image
    // download offers them.
    downloads->announceSamplePictures();
    // The state is stored in the process registry for downloadState and handed to guardarParte
    // under the name downloads. The shared_ptr captured by each route keeps it alive as long as
    // the routes.
    registro().guardar(state, downloads);
    guardarParte(state, "downloads", downloads);
    BackOfficeState* st = &state;
    // Wraps a handler: a failure inside it answers 500 with its message.
    auto guarded = [](auto handler) {
        return [handler](const httplib::Request& req, httplib::Response& res) {
            try {
                handler(req, res);
            } catch (const std::exception& e) {
                // Resetting res drops any status, headers or body the handler set before throwing,
                // so the 500 message is all that is sent.
                res = httplib::Response();
                replyMessage(res, 500, e.what());
            }
        };
    };

    // GET general/pdv/<terminal token>/download-refresh/
    server.Get(R"(/general/pdv/([^/]+)/download-refresh/)",
               guarded([st, downloads](const httplib::Request& req, httplib::Response& res) {
                   // The signature is checked before the terminal lookup, so an unsigned request
                   // gets 401 even for an unknown terminal.
                   if (!signatureValid(req, *st)) return replyMessage(res, 401, "Assinatura inválida");
                   const auto terminal = st->terminal(req.matches[1].str());
                   if (!terminal) return replyMessage(res, 404, "PDV não encontrado");
                   // The queue is keyed by the token the back office stores for the terminal, not
                   // by the raw path text.
                   const DownloadState::Reply reply = downloads->nextRefresh(terminal->token);
                   res.status = reply.status;
                   // Only a 200 carries a body, gzipped at Z_BEST_SPEED; a 204 goes out empty.
                   if (reply.status == 200) res.set_content(gzipOf(reply.body, Z_BEST_SPEED), kGzipType);
               }));
    // PUT general/pdv/<terminal token>/confirm-download-refresh/<protocol>/
    server.Put(R"(/general/pdv/([^/]+)/confirm-download-refresh/([^/]*)/)",
               guarded([st, downloads](const httplib::Request& req, httplib::Response& res) {
                   if (!signatureValid(req, *st)) return replyMessage(res, 401, "Assinatura inválida");
                   const auto terminal = st->terminal(req.matches[1].str());
                   if (!terminal) return replyMessage(res, 404, "PDV não encontrado");
                   // The protocol segment may be empty ([^/]*). It then matches no offer and is
                   // answered with 404.
                   if (!downloads->confirmRefresh(terminal->token, req.matches[2].str()))
                       return replyMessage(res, 404, "Protocolo não encontrado");
                   replyMessage(res, 200, "Atualização confirmada");
               }));
    // GET general/pdv/<terminal token>/download-image
    server.Get(R"(/general/pdv/([^/]+)/download-image)",
               guarded([st, downloads](const httplib::Request& req, httplib::Response& res) {
                   if (!signatureValid(req, *st)) return replyMessage(res, 401, "Assinatura inválida");
                   if (!st->terminal(req.matches[1].str()))
                       return replyMessage(res, 404, "PDV não encontrado");
                   // The Host header supplies the host part of any url that nextImages builds.
                   const DownloadState::Reply reply = downloads->nextImages(
                       st->terminal(req.matches[1].str())->token, req.get_header_value("Host"));
                   res.status = reply.status;
                   // Image batches go out as plain JSON, not gzipped like refreshes.
                   if (reply.status == 200) res.set_content(reply.body, kJson);
               }));
    // PUT general/pdv/<terminal token>/confirm-download-image/<protocol>
    server.Put(
        R"(/general/pdv/([^/]+)/confirm-download-image/([^/]*))",
        guarded([st, downloads](const httplib::Request& req, httplib::Response& res) {
            if (!signatureValid(req, *st)) return replyMessage(res, 401, "Assinatura inválida");
            if (!st->terminal(req.matches[1].str())) return replyMessage(res, 404, "PDV não encontrado");
            if (!downloads->confirmImages(st->terminal(req.matches[1].str())->token, req.matches[2].str()))
                return replyMessage(res, 404, "Protocolo não encontrado");
            replyMessage(res, 200, "Imagens confirmadas");
        }));
    // GET imagens/<product id>/<file name>: a plain download, no authorisation.
    server.Get(R"(/imagens/([^/]+)/([^/]+))",
               guarded([downloads](const httplib::Request& req, httplib::Response& res) {
                   auto bytes = downloads->picture(req.matches[1].str(), req.matches[2].str());
                   if (!bytes) return replyMessage(res, 404, "Imagem não encontrada");
                   res.status = 200;
                   // The content type follows the lowercased extension, so a .PNG is served as
                   // image/png. Anything other than .png or .webp is sent as image/jpeg.
                   const std::string name = platform::text::toLowerAscii(req.matches[2].str());
                   const char* type = name.ends_with(".png")    ? "image/png"
                                      : name.ends_with(".webp") ? "image/webp"
                                                                : "image/jpeg";
                   res.set_content(std::move(*bytes), type);
               }));

    // Control routes for a back office run by hand.
    server.Post("/sample/hold-refresh",
                guarded([downloads](const httplib::Request& req, httplib::Response& res) {
                    // A body that is not a JSON object makes parseObject throw, and guarded
                    // answers 500. Tables that come before a non-array entry have already been
                    // held when the 400 goes out.
                    json::Object tables = json::parseObject(req.body);
                    for (auto& [table, rows] : tables) {
                        if (!rows.isArray()) return replyMessage(res, 400, "Esperado {tabela: [registros]}");
                        downloads->holdRows(table, std::move(rows.asArray()));
                    }
                    replyMessage(res, 200, "Alterações guardadas para a próxima atualização");
                }));
    server.Post(
        "/sample/announce-images", guarded([downloads](const httplib::Request& req, httplib::Response& res) {
            // An empty or blank body re-scans the sample folder, appending its pictures again
            // after those already announced.
            if (platform::text::trimBlanks(req.body).empty()) {
                downloads->announceSamplePictures();
            } else {
                for (const json::Value& v : json::parseArray(req.body)) {
                    const json::Object& item = v.asObject();
                    // status defaults to A when the item has none.
                    downloads->announcePicture(item["produto_id"].asString(), item["filename"].asString(),
                                               item.contains("status") ? item["status"].asString() : "A",
                                               item["url"].asString());
                }
            }
            replyMessage(res, 200, "Imagens anunciadas");
        }));
}

DownloadState& downloadState(const BackOfficeState& state) {
    // Only back offices passed to addDownloadRoutes are in the registry.
    const std::shared_ptr<DownloadState> found = registro().achar(state);
    if (!found) throw std::logic_error("this back office has no download routes");
    // The routes keep the state alive as long as the server lives.
    return *found;
}

DownloadState& downloadState(SampleBackOffice& backOffice) {
    return downloadState(backOffice.state());
}

}  // namespace pdv::test
