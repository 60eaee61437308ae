/*
 * Implements remote approval for tests. A global registry keyed by each BackOfficeState's address
 * lets a test reach, through its SampleBackOffice, the same PermissionDesk the routes use.
 * addPermissionRoutes must therefore run before permissionDesk. Each route passes through rota and
 * atender, and then calls the desk. The desk's mutex guards the answer and the requests. Each poll
 * counts toward the configured delay, after which a pending request takes the configured answer.
 */
#include "support/backoffice/routes_permission.h"

#include <charconv>
#include <map>
#include <memory>
#include <stdexcept>

#include "platform/json/json.h"
#include "support/backoffice/route_kit.h"
#include "support/backoffice/routes.h"
#include "support/backoffice/sample_back_office.h"

namespace pdv::test {

namespace {

namespace json = platform::json;

// The desk of each back office, by the address of its state.
std::mutex registryMutex;
// Entries are never removed. Adding the routes again for the same state replaces the entry, while
// the earlier routes keep their own desk alive through their captured pointer.
std::map<const BackOfficeState*, std::shared_ptr<PermissionDesk>> registry;

// Unlike the parser in routes.cpp, this one does not trim, so "12 " gives nothing and the routes
// answer 404.
std::optional<int64_t> parseId(const std::string& s) {
    int64_t value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return value;
}

// The approver fields appear only once a request is authorised or refused. They come from the
// desk's current answer, so a later setAnswer changes them in replies to requests already decided.
std::string stateReply(const PermissionRequest& r, const PermissionAnswer& answer) {
    json::Object reply;
    reply.put("id", r.id);
    reply.put("status", r.status);
    if (r.status == "autorizado" || r.status == "negado") {
        reply.put("autorizador_id", answer.approverId);
        reply.put("n_autorizador", answer.approverName);
        reply.put("meio_liberacao", answer.means);
    }
    return reply.toJson();
}

// A route of a registered terminal (atender).
template <class Handler>
httplib::Server::Handler rota(BackOfficeState* state, Handler handler) {
    // The state is held by raw pointer and must outlive the server.
    return [state, handler = std::move(handler)](const httplib::Request& req, httplib::Response& res) {
        atender(req, res, *state, [&] { handler(req, res); });
    };
}

}  // namespace

void PermissionDesk::setAnswer(PermissionAnswer answer) {
    std::lock_guard lock(mutex_);
    answer_ = std::move(answer);
}

PermissionAnswer PermissionDesk::answer() const {
    std::lock_guard lock(mutex_);
    return answer_;
}

std::vector<PermissionRequest> PermissionDesk::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::optional<PermissionRequest> PermissionDesk::request(int64_t id) const {
    std::lock_guard lock(mutex_);
    for (const auto& r : requests_) {
        if (r.id == id) return r;
    }
    return std::nullopt;
}

// Ids are 1000 plus the count after insertion, so the first is 1001. Requests are never removed,
// so ids are not reused.
int64_t PermissionDesk::open(std::string body) {
    std::lock_guard lock(mutex_);
    PermissionRequest& r = requests_.emplace_back();
    r.id = 1000 + static_cast<int64_t>(requests_.size());
    r.body = std::move(body);
    r.status = "pendente";
    return r.id;
}

// The poll is counted before the check. With afterPolls 2, polls 1 and 2 stay "pendente" and poll
// 3 gets the answer. Kind Never keeps the request pending, and a request no longer pending is left
// as it is. A copy is returned.
std::optional<PermissionRequest> PermissionDesk::poll(int64_t id) {
    std::lock_guard lock(mutex_);
    for (auto& r : requests_) {
        if (r.id != id) continue;
        ++r.polls;
        if (r.status == "pendente" && answer_.kind != PermissionAnswer::Kind::Never &&
            r.polls > answer_.afterPolls)
            r.status = answer_.kind == PermissionAnswer::Kind::Approve ? "autorizado" : "negado";
        return r;
    }
    return std::nullopt;
}

// Only a pending request becomes "cancelado". The reason is recorded, and true is returned, even
// for a request already answered.
bool PermissionDesk::cancel(int64_t id, std::string reason) {
    std::lock_guard lock(mutex_);
    for (auto& r : requests_) {
        if (r.id != id) continue;
        if (r.status == "pendente") r.status = "cancelado";
        r.cancelReason = std::move(reason);
        return true;
    }
    return false;
}

void addPermissionRoutes(httplib::Server& server, BackOfficeState& state) {
    auto desk = std::make_shared<PermissionDesk>();
    {
        std::lock_guard lock(registryMutex);
        registry[&state] = desk;
    }
    BackOfficeState* s = &state;

    // POST auth/permission
    server.Post(R"(/auth/permission/?)", rota(s, [desk](const httplib::Request& req, httplib::Response& res) {
                    // The raw posted text is stored, not the parsed object. status must be
                    // "pendente" and tabela non-empty, otherwise the reply is 422.
                    const json::Object body = corpoObjeto(req, "Corpo inválido");
                    if (body["status"].asString() != "pendente" || body["tabela"].asString().empty())
                        return replyMessage(res, 422, "Solicitação de liberação incompleta");
                    json::Object reply;
                    reply.put("id", desk->open(req.body));
                    reply.put("status", "pendente");
                    res.status = 200;
                    res.set_content(reply.toJson(), kJson);
                }));

    // GET auth/permission/<id>
    server.Get(R"(/auth/permission/([^/]+)/?)",
               rota(s, [desk](const httplib::Request& req, httplib::Response& res) {
                   // An id that does not parse answers 404, the same as an unknown request.
                   auto id = parseId(req.matches[1].str());
                   auto r = id ? desk->poll(*id) : std::nullopt;
                   if (!r) return replyMessage(res, 404, "Solicitação não encontrada");
                   res.status = 200;
                   res.set_content(stateReply(*r, desk->answer()), kJson);
               }));

    // PUT auth/permission/<id>/
    server.Put(R"(/auth/permission/([^/]+)/?)",
               rota(s, [desk](const httplib::Request& req, httplib::Response& res) {
                   // The body's status is checked before the id, so a wrong status answers 422
                   // even for an unknown request.
                   const json::Object body = corpoObjeto(req, "Corpo inválido");
                   if (body["status"].asString() != "cancelado")
                       return replyMessage(res, 422, "Situação inválida");
                   auto id = parseId(req.matches[1].str());
                   if (!id || !desk->cancel(*id, req.get_header_value("motivo")))
                       return replyMessage(res, 404, "Solicitação não encontrada");
                   replyMessage(res, 200, "Solicitação cancelada");
               }));
}

// Throws logic_error when addPermissionRoutes was never called for this back office's state.
PermissionDesk& permissionDesk(SampleBackOffice& backOffice) {
    std::lock_guard lock(registryMutex);
    auto it = registry.find(&backOffice.state());
    if (it == registry.end())
        throw std::logic_error("the permission routes were not added to this back office");
    return *it->second;
}

}  // namespace pdv::test
