#include "support/backoffice/sale_routes.h"

#include <fstream>
#include <iterator>
#include <string>

#include "platform/json/json.h"
#include "support/backoffice/routes.h"

namespace pdv::test {

namespace {

namespace json = platform::json;
namespace fs = std::filesystem;

constexpr const char* kJson = "application/json; charset=utf-8";

// The member of the data file named by key; nothing when either is missing.
const json::Value* registro(const json::Object& dados, const std::string& chave) {
    return dados.find(chave);
}

json::Object lerDados(const fs::path& arquivo) {
    std::ifstream in(arquivo, std::ios::binary);
    if (!in) throw std::runtime_error("dados de venda ausentes: " + arquivo.string());
    return json::parseObject(std::string(std::istreambuf_iterator<char>(in), {}));
}

}  // namespace

void addSaleRoutes(httplib::Server& server, BackOfficeState& state, fs::path dataDir) {
    const fs::path pasta = dataDir / "vendas";
    server.Get(R"(/finance/gift-voucher/([^/]+)/?)",
               [&state, pasta](const httplib::Request& req, httplib::Response& res) {
                   if (!bearerAuthorized(req, state)) return replyMessage(res, 401, "Token invalido");
                   const json::Object dados = lerDados(pasta / "vales_presente.json");
                   const json::Value* vale = registro(dados, req.matches[1].str());
                   if (!vale) return replyMessage(res, 404, "Vale Presente não localizado");
                   res.set_content(vale->toJson(), kJson);
               });
}

}  // namespace pdv::test
