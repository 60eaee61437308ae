#include "support/backoffice/sale_routes.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/json/json.h"
#include "platform/text/ascii.h"
#include "support/backoffice/route_kit.h"
#include "support/backoffice/routes.h"
#include "support/backoffice/upload_routes.h"

namespace pdv::test {

namespace {

namespace json = platform::json;
namespace fs = std::filesystem;

// The member of the data file named by key; nothing when either is missing.
const json::Value* registro(const json::Object& dados, const std::string& chave) {
    return dados.find(chave);
}

json::Object lerDados(const fs::path& arquivo) {
    std::ifstream in(arquivo, std::ios::binary);
    if (!in) throw std::runtime_error("dados de venda ausentes: " + arquivo.string());
    return json::parseObject(std::string(std::istreambuf_iterator<char>(in), {}));
}

// A gift voucher as the uploaded sales left it, by its code (the item's gtin): its record in the
// data (a card recharged or spent) or a new one, its balance increased by what they sold on it and
// reduced by what they paid with it; nothing when no uploaded sale sold it or paid with it, or
// when one paid with a voucher that neither the data nor a sale knows.
std::optional<json::Object> valeVendido(const httplib::Server& server, const std::string& codigo,
                                        const json::Value* registrado) {
    std::vector<UploadedEntry> entradas;
    try {
        entradas = uploadStore(server).entries();
    } catch (const std::out_of_range&) {
        return std::nullopt;  // a server without the upload route
    }
    auto centavos = [](const json::Value& v) { return std::llround(v.asNumber() * 100); };
    bool vendido = false;
    bool usado = false;
    std::string tipo = "A";
    long long saldo = 0;
    for (const UploadedEntry& e : entradas) {
        if (e.kind != "venda") continue;
        const json::Object venda = json::parseObject(e.body).obj("venda");
        const json::Value* itens = venda.find("itens");
        const json::Value* pagamento = venda.find("pagamento");
        for (const json::Value& v : itens && itens->isArray() ? itens->asArray() : json::Array{}) {
            const json::Object& item = v.asObject();
            const json::Value* vale = item.find("tipo_vale_presente");
            const json::Value* gtin = item.find("gtin");
            if (!vale || !gtin || platform::text::trimBlanks(vale->asString()).empty() ||
                platform::text::trimBlanks(gtin->asString()) != codigo)
                continue;
            if (const json::Value* st = item.find("status");
                st && st->asString().find("cancel") != std::string::npos)
                continue;
            vendido = true;
            tipo = std::string(platform::text::trimBlanks(vale->asString()));
            if (const json::Value* valor = item.find("valor_final")) saldo += centavos(*valor);
        }
        for (const json::Value& v :
             pagamento && pagamento->isArray() ? pagamento->asArray() : json::Array{}) {
            const json::Object& linha = v.asObject();
            const json::Value* tipoLinha = linha.find("tipo_liquidacao");
            const json::Value* codigoLinha = linha.find("codigo_vale_presente");
            if (tipoLinha && codigoLinha && tipoLinha->asString() == "vale_presente" &&
                platform::text::trimBlanks(codigoLinha->asString()) == codigo) {
                usado = true;
                if (const json::Value* valor = linha.find("valor")) saldo -= centavos(*valor);
            }
        }
    }
    const bool conhecido = registrado && registrado->isObject();
    if (!vendido && !(usado && conhecido)) return std::nullopt;
    json::Object resposta;
    if (conhecido) {
        resposta = registrado->asObject();
        saldo += std::llround(resposta.number("saldo") * 100);
    } else {
        resposta.put("codigo", codigo);
        resposta.put("tipo_vale_presente", tipo);
        resposta.put("status", "A");
    }
    // Spent up to its value, it answers without balance (the terminal refuses it). The record's own
    // balance is replaced, never followed by a second one.
    resposta.set("saldo", static_cast<double>(std::max(saldo, 0LL)) / 100);
    return resposta;
}

}  // namespace

void addSaleRoutes(httplib::Server& server, BackOfficeState& state, fs::path dataDir) {
    const fs::path pasta = dataDir / "vendas";
    server.Get(R"(/finance/gift-voucher/([^/]+)/?)",
               [&state, &server, pasta](const httplib::Request& req, httplib::Response& res) {
                   if (!bearerAuthorized(req, state)) return replyMessage(res, 401, "Token invalido");
                   const json::Object dados = lerDados(pasta / "vales_presente.json");
                   const json::Value* vale = registro(dados, req.matches[1].str());
                   // A voucher sold at a counter is known from the sales uploaded since.
                   if (const auto vendido = valeVendido(server, req.matches[1].str(), vale))
                       return res.set_content(vendido->toJson(), kJson);
                   if (!vale) return replyMessage(res, 404, "Vale Presente não localizado");
                   res.set_content(vale->toJson(), kJson);
               });
}

}  // namespace pdv::test
