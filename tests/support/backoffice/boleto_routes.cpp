#include "support/backoffice/boleto_routes.h"

#include <QDate>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "platform/json/json.h"
#include "support/backoffice/backoffice_clock.h"
#include "support/backoffice/route_kit.h"

namespace pdv::test {

namespace {

namespace json = platform::json;
namespace fs = std::filesystem;

json::Value lerArquivo(const fs::path& arquivo) {
    return lerJson(arquivo, "dados de boleto ausentes");
}

const json::Object* linha(const SampleShop& shop, std::string_view tabela, int64_t id) {
    for (const json::Value& r : shop.rows(tabela))
        if (r.asObject()["id"].asInteger() == id) return &r.asObject();
    return nullptr;
}

// The person with the fields of her principal address.
json::Object cliente(const SampleShop& shop, int64_t id) {
    json::Object c;
    if (const json::Object* p = linha(shop, "pessoas", id)) c = *p;
    for (const json::Value& r : shop.rows("pessoas_endereco")) {
        const json::Object& e = r.asObject();
        if (e["pessoa_id"].asInteger() != id || e["principal"].asString() != "true") continue;
        for (const char* campo : {"cep", "endereco", "numero", "complemento", "bairro", "cidade", "uf"})
            c.set(campo, e[campo]);
    }
    return c;
}

// The open instalment of that id from the history's sample, its due date made from today.
std::optional<json::Object> parcela(const fs::path& dataDir, int64_t financeiro) {
    json::Value dados = lerArquivo(dataDir / "historico" / "crediario.json");
    for (const json::Value& v : dados.asObject()["pendentes"].asArray()) {
        const json::Object& p = v.asObject();
        if (p["financeiro_id"].asInteger() == financeiro) return p;
    }
    return std::nullopt;
}

}  // namespace

void addBoletoRoutes(httplib::Server& server, BackOfficeState& state, ShopSource shop,
                     const fs::path& dataDir) {
    server.Post(R"(/finance/boleto-express/boleto/?)", [&state, shop, dataDir](const httplib::Request& req,
                                                                               httplib::Response& res) {
        atender(req, res, state, [&] {
            const json::Object corpo = corpoObjeto(req, "Corpo inválido");
            const json::Value* documentos = corpo.find("documentos");
            if (!documentos || !documentos->isArray() || documentos->asArray().empty())
                recusar(400, "Informe os documentos");
            json::Value config = lerArquivo(dataDir / "boletos.json");
            json::Object& porParcela = config.asObject()["parcelas"].asObject();
            const SampleShop& loja = shop();
            std::optional<int64_t> carteiraId;
            json::Array itens;
            for (const json::Value& d : documentos->asArray()) {
                if (!d.isInteger()) recusar(400, "Documento inválido");
                const int64_t id = d.asInteger();
                std::optional<json::Object> p = parcela(dataDir, id);
                const json::Value* carteira = porParcela.find(std::to_string(id));
                if (!p || !carteira) recusar(404, "Documento " + std::to_string(id) + " não localizado");
                if (carteiraId && *carteiraId != carteira->asInteger())
                    recusar(400, "Documentos de carteiras de boleto diferentes");
                carteiraId = carteira->asInteger();
                const QDate vencimento = hojeBackOffice().addDays((*p)["vencimento_dias"].asInteger());
                json::Object item;
                item.put("id", id);
                item.put("documento", (*p)["documento"].asString());
                item.put("vencimento", vencimento.toString("yyyy-MM-dd").toStdString());
                item.put("datacriacao", vencimento.addDays(-30).toString("yyyy-MM-dd").toStdString() +
                                            "T10:00:00.000-03:00");
                item.put("valor", (*p)["valor"].asNumber());
                item.put("cliente", cliente(loja, (*p)["pessoa_id"].asInteger()));
                itens.add(std::move(item));
            }
            json::Object carteira;
            for (const json::Value& c : config.asObject()["carteiras"].asArray())
                if (c.asObject()["id"].asInteger() == *carteiraId) carteira = c.asObject();
            json::Object resposta;
            resposta.put("layout", carteira["layout"].asString());
            carteira.removeAll("layout");
            carteira.removeAll("id");
            resposta.put("carteira", std::move(carteira));
            const json::Object* empresa = linha(loja, "empresa", 1);
            resposta.put("empresa", empresa ? *empresa : json::Object());
            resposta.put("itens", std::move(itens));
            responder(res, resposta);
        });
    });
}

}  // namespace pdv::test
