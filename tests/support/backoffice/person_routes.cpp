#include "support/backoffice/person_routes.h"

#include <fstream>
#include <optional>
#include <sstream>

#include "platform/json/json.h"
#include "platform/text/numbers.h"

namespace pdv::test {

namespace json = platform::json;

namespace {

json::Array cashbackFile(const std::filesystem::path& dataDir) {
    std::ifstream in(dataDir / "cashback.json", std::ios::binary);
    if (!in) return {};
    std::ostringstream text;
    text << in.rdbuf();
    return json::parse(text.str()).asArray();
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
                       for (const json::Value& c : cashbackFile(dataDir)) {
                           json::Object linha = c.asObject();
                           if (linha.integer("pessoa_id") == *id) {
                               linha.remove("pessoa_id");
                               reply = linha;
                           }
                       }
                       res.status = 200;
                       res.set_content(reply.toJson(), "application/json; charset=utf-8");
                   } catch (const std::exception& e) {
                       replyMessage(res, 500, e.what());
                   }
               });
}

}  // namespace pdv::test
