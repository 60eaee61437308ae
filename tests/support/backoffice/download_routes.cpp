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
    if (name.empty() || name == "." || name == "..") return false;
    return std::none_of(name.begin(), name.end(),
                        [](char c) { return c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20; });
}

RegistroPorBackOffice<DownloadState>& registro() {
    static RegistroPorBackOffice<DownloadState> r;
    return r;
}

}  // namespace

DownloadState::DownloadState(fs::path dataDir) : dataDir_(std::move(dataDir)) {}

void DownloadState::holdRows(const std::string& table, json::Array rows) {
    std::lock_guard lock(mutex_);
    for (auto& [name, held] : held_) {
        if (name == table) {
            for (auto& row : rows)
                held.add(std::move(row));
            return;
        }
    }
    held_.emplace_back(table, std::move(rows));
}

void DownloadState::holdRawRefresh(std::string body, std::string protocol) {
    std::lock_guard lock(mutex_);
    rawRefresh_ = Batch{std::move(protocol), std::move(body)};
}

bool DownloadState::refreshPending() const {
    std::lock_guard lock(mutex_);
    return !held_.empty() || rawRefresh_ || offeredRefresh_;
}

std::optional<std::string> DownloadState::offeredRefresh() const {
    std::lock_guard lock(mutex_);
    if (offeredRefresh_) return offeredRefresh_->protocol;
    return std::nullopt;
}

std::vector<std::string> DownloadState::confirmedRefreshes() const {
    std::lock_guard lock(mutex_);
    return confirmedRefreshes_;
}

int DownloadState::refreshesServed() const {
    std::lock_guard lock(mutex_);
    return refreshesServed_;
}

DownloadState::Reply DownloadState::nextRefresh() {
    std::lock_guard lock(mutex_);
    if (!offeredRefresh_) {
        if (rawRefresh_) {
            offeredRefresh_ = std::move(rawRefresh_);
            rawRefresh_.reset();
        } else if (!held_.empty()) {
            json::Object reply;
            json::Object result;
            int64_t count = 0;
            for (auto& [table, rows] : held_) {
                count += static_cast<int64_t>(rows.size());
                result.put(table, std::move(rows));
            }
            held_.clear();
            const std::string protocol = "REF" + std::to_string(++lastProtocol_);
            reply.put("registro", count);
            reply.put("protocolo", protocol);
            reply.put("resultado", std::move(result));
            offeredRefresh_ = Batch{protocol, reply.toJson()};
        }
    }
    if (!offeredRefresh_) return {};
    ++refreshesServed_;
    return {200, offeredRefresh_->body};
}

bool DownloadState::confirmRefresh(const std::string& protocol) {
    std::lock_guard lock(mutex_);
    if (!offeredRefresh_ || offeredRefresh_->protocol != protocol) return false;
    confirmedRefreshes_.push_back(protocol);
    offeredRefresh_.reset();
    return true;
}

void DownloadState::announcePicture(std::string productId, std::string fileName, std::string status,
                                    std::string url) {
    std::lock_guard lock(mutex_);
    json::Object& item = announced_.addObject();
    item.put("produto_id", std::move(productId));
    item.put("filename", std::move(fileName));
    item.put("status", std::move(status));
    item.put("url", std::move(url));
}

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
    for (auto& [product, file] : found)
        announcePicture(product, file);
}

void DownloadState::clearPictureAnnouncements() {
    std::lock_guard lock(mutex_);
    announcedFloor_ = announced_.size();
}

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
    t.delivered = std::max(t.delivered, announcedFloor_);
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
        reply.put("registro", std::to_string(items.size()));
        json::Object result;
        result.put("produtos_imagem", std::move(items));
        reply.put("resultado", std::move(result));
        t.offered = Batch{protocol, reply.toJson()};
    }
    if (!t.offered) return {};
    return {200, t.offered->body};
}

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
    if (!plainName(productId) || !plainName(fileName)) return std::nullopt;
    std::lock_guard lock(mutex_);
    const std::string key = productId + "/" + fileName;
    for (const auto& [k, bytes] : pictureOverrides_) {
        if (k == key) {
            picturesServed_.push_back(key);
            return bytes;
        }
    }
    const fs::path file = dataDir_ / "imagens" / productId / fileName;
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) return std::nullopt;
    picturesServed_.push_back(key);
    return readFile(file);
}

namespace {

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

json::Value DownloadState::kept() const {
    std::lock_guard lock(mutex_);
    auto batch = [](const std::optional<Batch>& b) -> json::Value {
        if (!b) return nullptr;
        return json::Object{{"protocol", b->protocol}, {"body", b->body}};
    };
    json::Array held;
    for (const auto& [table, rows] : held_)
        held.add(json::Object{{"table", table}, {"rows", rows}});
    json::Array terminais;
    for (const auto& [terminal, imagens] : imageTerminals_)
        terminais.add(json::Object{{"terminal", terminal},
                                   {"delivered", static_cast<int64_t>(imagens.delivered)},
                                   {"offered", batch(imagens.offered)}});
    return json::Object{{"lastProtocol", lastProtocol_},
                        {"held", std::move(held)},
                        {"offeredRefresh", batch(offeredRefresh_)},
                        {"confirmedRefreshes", textArray(confirmedRefreshes_)},
                        {"announced", announced_},
                        {"announcedFloor", static_cast<int64_t>(announcedFloor_)},
                        {"imageTerminals", std::move(terminais)},
                        {"confirmedImages", textArray(confirmedImages_)}};
}

void DownloadState::restore(const json::Value& kept) {
    const json::Object& k = kept.asObject();
    auto batch = [](const json::Value& v) -> std::optional<Batch> {
        if (!v.isObject()) return std::nullopt;
        return Batch{v.asObject()["protocol"].asString(), v.asObject()["body"].asString()};
    };
    std::vector<std::pair<std::string, json::Array>> held;
    for (const json::Value& v : k["held"].asArray())
        held.emplace_back(v.asObject()["table"].asString(), v.asObject()["rows"].asArray());
    std::lock_guard lock(mutex_);
    lastProtocol_ = k["lastProtocol"].asInteger();
    held_ = std::move(held);
    offeredRefresh_ = batch(k["offeredRefresh"]);
    confirmedRefreshes_ = texts(k["confirmedRefreshes"]);
    announced_ = k["announced"].asArray();
    announcedFloor_ = static_cast<std::size_t>(std::max<int64_t>(0, k["announcedFloor"].asInteger()));
    imageTerminals_.clear();
    for (const json::Value& v : k["imageTerminals"].asArray()) {
        json::Object t = v.asObject();
        imageTerminals_[t["terminal"].asString()] = {
            static_cast<std::size_t>(std::max<int64_t>(0, t["delivered"].asInteger())), batch(t["offered"])};
    }
    confirmedImages_ = texts(k["confirmedImages"]);
}

void addDownloadRoutes(httplib::Server& server, BackOfficeState& state, fs::path dataDir) {
    auto downloads = std::make_shared<DownloadState>(std::move(dataDir));
    downloads->announceSamplePictures();
    registro().guardar(state, downloads);
    guardarParte(state, "downloads", downloads);
    BackOfficeState* st = &state;
    // Wraps a handler: a failure inside it answers 500 with its message.
    auto guarded = [](auto handler) {
        return [handler](const httplib::Request& req, httplib::Response& res) {
            try {
                handler(req, res);
            } catch (const std::exception& e) {
                res = httplib::Response();
                replyMessage(res, 500, e.what());
            }
        };
    };

    // GET general/pdv/<terminal token>/download-refresh/
    server.Get(R"(/general/pdv/([^/]+)/download-refresh/)",
               guarded([st, downloads](const httplib::Request& req, httplib::Response& res) {
                   if (!signatureValid(req, *st)) return replyMessage(res, 401, "Assinatura inválida");
                   if (!st->terminal(req.matches[1].str()))
                       return replyMessage(res, 404, "PDV não encontrado");
                   const DownloadState::Reply reply = downloads->nextRefresh();
                   res.status = reply.status;
                   if (reply.status == 200) res.set_content(gzipOf(reply.body, Z_BEST_SPEED), kGzipType);
               }));
    // PUT general/pdv/<terminal token>/confirm-download-refresh/<protocol>/
    server.Put(R"(/general/pdv/([^/]+)/confirm-download-refresh/([^/]*)/)",
               guarded([st, downloads](const httplib::Request& req, httplib::Response& res) {
                   if (!signatureValid(req, *st)) return replyMessage(res, 401, "Assinatura inválida");
                   if (!st->terminal(req.matches[1].str()))
                       return replyMessage(res, 404, "PDV não encontrado");
                   if (!downloads->confirmRefresh(req.matches[2].str()))
                       return replyMessage(res, 404, "Protocolo não encontrado");
                   replyMessage(res, 200, "Atualização confirmada");
               }));
    // GET general/pdv/<terminal token>/download-image
    server.Get(R"(/general/pdv/([^/]+)/download-image)",
               guarded([st, downloads](const httplib::Request& req, httplib::Response& res) {
                   if (!signatureValid(req, *st)) return replyMessage(res, 401, "Assinatura inválida");
                   if (!st->terminal(req.matches[1].str()))
                       return replyMessage(res, 404, "PDV não encontrado");
                   const DownloadState::Reply reply = downloads->nextImages(
                       st->terminal(req.matches[1].str())->token, req.get_header_value("Host"));
                   res.status = reply.status;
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
                   const std::string name = platform::text::toLowerAscii(req.matches[2].str());
                   const char* type = name.ends_with(".png")    ? "image/png"
                                      : name.ends_with(".webp") ? "image/webp"
                                                                : "image/jpeg";
                   res.set_content(std::move(*bytes), type);
               }));

    // Control routes for a back office run by hand.
    server.Post("/sample/hold-refresh",
                guarded([downloads](const httplib::Request& req, httplib::Response& res) {
                    json::Object tables = json::parseObject(req.body);
                    for (auto& [table, rows] : tables) {
                        if (!rows.isArray()) return replyMessage(res, 400, "Esperado {tabela: [registros]}");
                        downloads->holdRows(table, std::move(rows.asArray()));
                    }
                    replyMessage(res, 200, "Alterações guardadas para a próxima atualização");
                }));
    server.Post(
        "/sample/announce-images", guarded([downloads](const httplib::Request& req, httplib::Response& res) {
            if (platform::text::trimBlanks(req.body).empty()) {
                downloads->announceSamplePictures();
            } else {
                for (const json::Value& v : json::parseArray(req.body)) {
                    const json::Object& item = v.asObject();
                    downloads->announcePicture(item["produto_id"].asString(), item["filename"].asString(),
                                               item.contains("status") ? item["status"].asString() : "A",
                                               item["url"].asString());
                }
            }
            replyMessage(res, 200, "Imagens anunciadas");
        }));
}

DownloadState& downloadState(const BackOfficeState& state) {
    const std::shared_ptr<DownloadState> found = registro().achar(state);
    if (!found) throw std::logic_error("this back office has no download routes");
    // The routes keep the state alive as long as the server lives.
    return *found;
}

DownloadState& downloadState(SampleBackOffice& backOffice) {
    return downloadState(backOffice.state());
}

}  // namespace pdv::test
