#include "support/backoffice/upload_routes.h"

#include <map>
#include <memory>
#include <stdexcept>

#include "platform/json/json.h"
#include "support/backoffice/download_routes.h"
#include "support/backoffice/routes.h"

namespace pdv::test {

namespace {

namespace json = platform::json;

// The stores by server. A store lives as long as the route that holds it, so an entry whose
// store is gone belongs to a server that no longer exists.
std::mutex registryMutex;
std::map<const httplib::Server*, std::weak_ptr<UploadStore>> registry;

std::string trimEnd(std::string s) {
    while (!s.empty() && (s.back() == '\r' || s.back() == '\n' || s.back() == ' ' || s.back() == '\t'))
        s.pop_back();
    return s;
}

// A register the terminal opened or closed: the back office keeps it under its own id, and the
// terminal learns that id from the next data refresh, which brings the row back with the
// terminal's key (hibrido_id).
void takeRegister(BackOfficeState& state, const std::string& terminal, const json::Object& entry) {
    const json::Value* caixa = entry.find("caixa");
    if (!caixa || !caixa->isObject()) return;
    json::Object row = state.storeRegister(terminal, caixa->asObject());
    int64_t key = 0;
    try {
        key = row["hibrido_id"].asInteger();
    } catch (const json::ConversionError&) {
    }
    if (key <= 0) return;
    try {
        downloadState(state).holdRows("financeiro_caixa", json::Array{std::move(row)});
    } catch (const std::logic_error&) {
        // A server without the download routes: nothing to refresh.
    }
}

}  // namespace

std::vector<UploadedEntry> UploadStore::entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
}

std::size_t UploadStore::size() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

void UploadStore::clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
}

void UploadStore::setAfterStore(std::function<void(const UploadedEntry&)> hook) {
    std::lock_guard lock(mutex_);
    hook_ = std::move(hook);
}

UploadedEntry UploadStore::store(std::string terminal, std::string kind, std::string body) {
    std::lock_guard lock(mutex_);
    UploadedEntry e;
    e.number = static_cast<int64_t>(entries_.size()) + 1;
    e.terminal = std::move(terminal);
    e.kind = std::move(kind);
    e.body = std::move(body);
    entries_.push_back(e);
    return e;
}

void UploadStore::afterStore(const UploadedEntry& entry) const {
    std::function<void(const UploadedEntry&)> hook;
    {
        std::lock_guard lock(mutex_);
        hook = hook_;
    }
    if (hook) hook(entry);
}

void addUploadRoutes(httplib::Server& server, BackOfficeState& state) {
    auto store = std::make_shared<UploadStore>();
    {
        std::lock_guard lock(registryMutex);
        std::erase_if(registry, [](const auto& item) { return item.second.expired(); });
        registry[&server] = store;
    }
    // POST general/pdv/<terminal token>/upload
    server.Post(R"(/general/pdv/([^/]+)/upload)",
                [store, &state](const httplib::Request& req, httplib::Response& res) {
                    if (!bearerAuthorized(req, state)) return replyMessage(res, 401, "Token inválido");
                    const std::string token = req.matches[1].str();
                    auto terminal = state.terminal(token);
                    // Issued tokens are upper case; the terminal sends them as issued.
                    if (!terminal || terminal->token != token)
                        return replyMessage(res, 404, "PDV não encontrado");
                    std::string body = trimEnd(req.body);
                    std::string kind;
                    json::Object entry;
                    try {
                        entry = json::parseObject(body);
                        if (!entry.empty()) kind = entry.name(0);
                    } catch (const json::ParseError&) {
                        return replyMessage(res, 400, "Registro inválido");
                    }
                    takeRegister(state, token, entry);
                    const UploadedEntry stored = store->store(token, std::move(kind), std::move(body));
                    store->afterStore(stored);
                    json::Object reply;
                    reply.put("msg", "Registro recebido");
                    reply.put("id", stored.number);
                    res.status = 200;
                    res.set_content(reply.toJson(), "application/json; charset=utf-8");
                });
}

UploadStore& uploadStore(const httplib::Server& server) {
    std::lock_guard lock(registryMutex);
    auto it = registry.find(&server);
    std::shared_ptr<UploadStore> store = it == registry.end() ? nullptr : it->second.lock();
    if (!store) throw std::out_of_range("no upload route on this server");
    // The route keeps the store alive as long as the server exists.
    return *store;
}

}  // namespace pdv::test
