#include "support/backoffice/upload_routes.h"

#include <cmath>
#include <map>
#include <memory>
#include <stdexcept>

#include "platform/json/json.h"
#include "support/backoffice/conditional_routes.h"
#include "support/backoffice/devolucao_routes.h"
#include "support/backoffice/download_routes.h"
#include "support/backoffice/route_kit.h"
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
// terminal learns that id from its next data refresh, which brings the row back with the
// terminal's key (hibrido_id) to that terminal alone.
struct TakenRegister {
    std::string id;          // the back office's id; "" for an entry that is not a register
    bool closedNow = false;  // this row closed it (a closing the terminal sent offline)
    json::Object row;        // as the back office keeps it
};

TakenRegister takeRegister(BackOfficeState& state, const std::string& terminal, const json::Object& entry) {
    const json::Value* caixa = entry.find("caixa");
    if (!caixa || !caixa->isObject()) return {};
    TakenRegister taken;
    taken.row = state.storeRegister(terminal, caixa->asObject(), &taken.closedNow);
    json::Object row = taken.row;
    taken.id = row["id"].asString();
    int64_t key = 0;
    try {
        key = row["hibrido_id"].asInteger();
    } catch (const json::ConversionError&) {
    }
    if (key <= 0) return taken;
    try {
        downloadState(state).holdRowsFor(terminal, "financeiro_caixa", json::Array{std::move(row)});
    } catch (const std::logic_error&) {
        // A server without the download routes: nothing to refresh.
    }
    return taken;
}

// A register closed by its upload is a closing as the close route's: it gets the closing's line,
// with the amounts counted.
void logClosing(const BackOfficeState& state, const TakenRegister& taken, const std::string& apelido) {
    int64_t counted = 0;
    for (const char* amount :
         {"saldo_fechamento", "saldo_fechamentocredito", "saldo_fechamentodebito", "saldo_fechamentovale"})
        if (const json::Value* v = taken.row.find(amount); v && v->isNumber())
            counted += std::llround(v->asNumber() * 100);
    state.logDocument("fechamento", "caixa", taken.id, "",
                      json::Value(static_cast<double>(counted) / 100).toJson(), apelido);
}

// A sale that gives its change as a credit voucher registers it; a sale paid with credit vouchers
// spends them: the same voucher is refused afterwards.
void takeCreditVouchers(const BackOfficeState& state, const json::Object& entry) {
    const json::Value* venda = entry.find("venda");
    if (!venda || !venda->isObject()) return;
    try {
        returnStore(state).takeSale(venda->asObject());
    } catch (const std::logic_error&) {
        // A server without the return routes keeps no vouchers.
    }
}

// A sale that invoices pieces of a conditional (its items' condicional_item_id) marks them invoiced
// there, by the sale's id on the back office; its fiscal copy repeats the items and invoices nothing.
void invoiceConditionals(const BackOfficeState& state, const json::Object& entry, int64_t vendaId) {
    const json::Value* venda = entry.find("venda");
    if (!venda || !venda->isObject() || isFiscalCopy(venda->asObject())) return;
    const json::Value* itens = venda->asObject().find("itens");
    if (!itens || !itens->isArray()) return;
    ConditionalStore* store = nullptr;
    try {
        store = &conditionalStore(state);
    } catch (const std::logic_error&) {
        return;  // a server without the conditional routes
    }
    for (const json::Value& v : itens->asArray()) {
        if (!v.isObject()) continue;
        json::Object item = v.asObject();
        const int64_t peca = item["condicional_item_id"].asInteger();
        if (peca <= 0 || item["status"].asString().find("cancel") != std::string::npos) continue;
        store->invoiceItem(peca, item["quantidade"].asNumber(), vendaId);
    }
}

// A plain member of the entry's document as the log shows it; "-" when it has none.
std::string shown(const json::Object& document, std::string_view name) {
    const json::Value* v = document.find(name);
    if (!v || v->isNull() || v->isObject() || v->isArray()) return "-";
    const std::string text = v->isString() ? v->asString() : v->toJson();
    return text.empty() ? "-" : text;
}

}  // namespace

int64_t uploadedSaleId(int64_t number) {
    return kFirstUploadedSaleId + number;
}

bool isFiscalCopy(const json::Object& venda) {
    json::Object v = venda;
    const int64_t modelo = v["modeloDocumento"].asInteger();
    return v["convertida"].asBoolean() && (modelo == 1 || modelo == 2);
}

std::string uploadLogLine(const UploadedEntry& entry, const json::Object& parsed, const std::string& apelido,
                          const std::string& id) {
    json::Object document;
    if (const json::Value* v = parsed.find(entry.kind); v && v->isObject()) document = v->asObject();
    std::string total = shown(document, "total_nota");
    if (total == "-") total = shown(document, "valor");
    return "upload #" + std::to_string(entry.number) + ": " + (entry.kind.empty() ? "-" : entry.kind) +
           " id=" + (id.empty() ? shown(document, "id") : id) + " documento=" + shown(document, "documento") +
           " total=" + total + " terminal=" + (apelido.empty() ? "-" : apelido);
}

json::Value UploadStore::kept() const {
    std::lock_guard lock(mutex_);
    json::Array out;
    for (const UploadedEntry& e : entries_) {
        json::Object& item = out.addObject();
        item.put("number", e.number);
        item.put("terminal", e.terminal);
        item.put("kind", e.kind);
        item.put("body", e.body);
    }
    return out;
}

void UploadStore::restore(const json::Value& kept) {
    std::vector<UploadedEntry> entries;
    if (kept.isArray()) {
        for (const json::Value& v : kept.asArray()) {
            if (!v.isObject()) continue;
            json::Object item = v.asObject();
            UploadedEntry e;
            e.number = item["number"].asInteger();
            e.terminal = item["terminal"].asString();
            e.kind = item["kind"].asString();
            e.body = item["body"].asString();
            entries.push_back(std::move(e));
        }
    }
    std::lock_guard lock(mutex_);
    entries_ = std::move(entries);
}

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
    guardarParte(state, "uploads", store);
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
                    const TakenRegister caixa = takeRegister(state, token, entry);
                    takeCreditVouchers(state, entry);
                    const UploadedEntry stored = store->store(token, std::move(kind), std::move(body));
                    invoiceConditionals(state, entry, uploadedSaleId(stored.number));
                    state.log(uploadLogLine(stored, entry, terminal->apelido, caixa.id));
                    if (caixa.closedNow) logClosing(state, caixa, terminal->apelido);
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
