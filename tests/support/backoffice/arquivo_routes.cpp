#include "support/backoffice/arquivo_routes.h"

#include "platform/json/json.h"
#include "support/backoffice/route_kit.h"
#include "support/backoffice/routes.h"

namespace pdv::test {

namespace json = platform::json;

void StoredFiles::put(std::string name, std::string bytes) {
    std::lock_guard lock(mutex_);
    files_[std::move(name)] = std::move(bytes);
}

void StoredFiles::remove(const std::string& name) {
    std::lock_guard lock(mutex_);
    files_.erase(name);
}

std::optional<std::string> StoredFiles::get(const std::string& name) const {
    std::lock_guard lock(mutex_);
    auto it = files_.find(name);
    if (it == files_.end()) return std::nullopt;
    return it->second;
}

void StoredFiles::setCertificate(std::string name) {
    std::lock_guard lock(mutex_);
    certificate_ = std::move(name);
}

std::string StoredFiles::certificate() const {
    std::lock_guard lock(mutex_);
    return certificate_;
}

namespace {

std::string percentEncoded(const std::string& text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if ((b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || c == '-' ||
            c == '.' || c == '_' || c == '~') {
            out += c;
        } else {
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 15];
        }
    }
    return out;
}

// Where this server serves a stored file, as the request reached it.
std::string fileUrl(const httplib::Request& req, const std::string& name) {
    return "http://" + req.get_header_value("Host") + "/arquivos/" + percentEncoded(name);
}

}  // namespace

void addArquivoRoutes(httplib::Server& server, BackOfficeState& state, StoredFiles& files) {
    server.Post(R"(/get/?)", [&files](const httplib::Request& req, httplib::Response& res) {
        std::string name;
        try {
            const json::Object body = json::parseObject(req.body);
            const json::Value* names = body.find("arquivo");
            if (names && names->isArray() && names->asArray().size() == 1 && names->asArray()[0].isString())
                name = names->asArray()[0].asString();
        } catch (const std::exception&) {
        }
        if (name.empty()) return replyMessage(res, 400, "Corpo inválido: esperado {\"arquivo\": [nome]}");
        if (!files.get(name)) return replyMessage(res, 404, "Arquivo não encontrado");
        json::Object reply;
        reply["arquivo"].asArray().add(fileUrl(req, name));
        res.set_content(reply.toJson(), kJson);
    });
    server.Get(R"(/arquivos/(.+))", [&files](const httplib::Request& req, httplib::Response& res) {
        const std::optional<std::string> bytes = files.get(req.matches[1].str());
        if (!bytes) return replyMessage(res, 404, "Arquivo não encontrado");
        res.set_content(*bytes, "application/octet-stream");
    });
    server.Get(R"(/general/parameters/certificate/?)",
               [&state, &files](const httplib::Request& req, httplib::Response& res) {
                   if (!bearerAuthorized(req, state)) return replyMessage(res, 401, "Token invalido");
                   const std::string name = files.certificate();
                   if (name.empty()) return replyMessage(res, 404, "Certificado não cadastrado");
                   json::Object reply;
                   reply.put("url", fileUrl(req, name));
                   res.set_content(reply.toJson(), kJson);
               });
}

}  // namespace pdv::test
