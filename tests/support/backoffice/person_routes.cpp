#include "support/backoffice/person_routes.h"

#include <fstream>
#include <optional>
#include <sstream>

#include "platform/json/json.h"
#include "platform/text/numbers.h"

namespace pdv::test {

namespace json = platform::json;

namespace {

json::Array dataFile(const std::filesystem::path& dataDir, const char* name) {
    std::ifstream in(dataDir / name, std::ios::binary);
    if (!in) return {};
    std::ostringstream text;
    text << in.rdbuf();
    return json::parse(text.str()).asArray();
}

// Puts into `reply` the members of the file's row for that person (all but "pessoa_id"), when the
// file has one.
void figurasDaPessoa(const std::filesystem::path& dataDir, const char* arquivo, int64_t id,
                     json::Object& reply) {
    for (const json::Value& c : dataFile(dataDir, arquivo)) {
        json::Object linha = c.asObject();
        if (linha.integer("pessoa_id") == id) {
            linha.remove("pessoa_id");
            reply = linha;
        }
    }
}

// The sample shop's person of that id; nothing when there is none.
std::optional<json::Object> person(const ShopSource& shop, const std::string& text) {
    const std::optional<int64_t> id = platform::text::parseWhole(text);
    if (!id) return std::nullopt;
    for (const json::Value& p : shop().rows("pessoas")) {
        json::Object pessoa = p.asObject();
        if (pessoa.integer("id") == *id) return pessoa;
    }
    return std::nullopt;
}

}  // namespace

void addPersonRoutes(httplib::Server& server, BackOfficeState& state, ShopSource shop,
                     const std::filesystem::path& dataDir) {
    BackOfficeState* s = &state;
    server.Get(R"(/relationship/person/([^/]+)/cashback/?)",
               [s, shop, dataDir](const httplib::Request& req, httplib::Response& res) {
                   try {
                       if (!bearerAuthorized(req, *s)) return replyMessage(res, 401, "Token inválido");
                       const std::optional<int64_t> id = platform::text::parseWhole(req.matches[1].str());
                       bool known = false;
                       if (id)
                           for (const json::Value& p : shop().rows("pessoas")) {
                               json::Object pessoa = p.asObject();
                               if (pessoa.integer("id") == *id) known = true;
                           }
                       if (!known) return replyMessage(res, 404, "Pessoa não encontrada");
                       json::Object reply;
                       reply.put("disponivel", 0.0);
                       reply.put("futuro", 0.0);
                       reply.put("cashback_aliquota_aplicar", 0.0);
                       figurasDaPessoa(dataDir, "cashback.json", *id, reply);
                       res.status = 200;
                       res.set_content(reply.toJson(), "application/json; charset=utf-8");
                   } catch (const std::exception& e) {
                       replyMessage(res, 500, e.what());
                   }
               });
    // Enrolment in the discount club or the cashback programme: a PUT without a body.
    server.Put(R"(/relationship/person/([^/]+)/(clube|cashback)/?)",
               [s, shop](const httplib::Request& req, httplib::Response& res) {
                   try {
                       if (!bearerAuthorized(req, *s)) return replyMessage(res, 401, "Token inválido");
                       if (!person(shop, req.matches[1].str()))
                           return replyMessage(res, 404, "Pessoa não encontrada");
                       replyMessage(res, 200,
                                    req.matches[2].str() == "clube" ? "Cliente inscrito no clube"
                                                                    : "Cliente inscrito no cashback");
                   } catch (const std::exception& e) {
                       replyMessage(res, 500, e.what());
                   }
               });
    server.Get(R"(/relationship/person/([^/]+)/credit-situation/?)",
               [s, shop, dataDir](const httplib::Request& req, httplib::Response& res) {
                   try {
                       if (!bearerAuthorized(req, *s)) return replyMessage(res, 401, "Token inválido");
                       std::optional<json::Object> pessoa = person(shop, req.matches[1].str());
                       if (!pessoa) return replyMessage(res, 404, "Pessoa não encontrada");
                       json::Object reply;
                       reply.put("limiteDisponivel", pessoa->number("limitecredito"));
                       reply.put("vencido", 0.0);
                       figurasDaPessoa(dataDir, "credit_situation.json", pessoa->integer("id"), reply);
                       res.status = 200;
                       res.set_content(reply.toJson(), "application/json; charset=utf-8");
                   } catch (const std::exception& e) {
                       replyMessage(res, 500, e.what());
                   }
               });
}

}  // namespace pdv::test
