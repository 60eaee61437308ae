/*
 * Answers the back office's express bank-slip request. Each listed financeiro id is looked up with
 * openInstalment; a wallet is chosen for it from boletos.json by carteiraDa, and every document
 * must fall in the same wallet. The answer puts that wallet's layout at the top level, its other
 * fields under "carteira", the company row of id 1 and one item per document, in request order.
 * boletos.json is read again on each request, so edits to it apply without a restart.
 */
#include "support/backoffice/boleto_routes.h"

#include <QDate>
#include <QString>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "platform/json/json.h"
#include "support/backoffice/historico_routes.h"
#include "support/backoffice/route_kit.h"

namespace pdv::test {

namespace {

namespace json = platform::json;
namespace fs = std::filesystem;

// A missing or unreadable file is reported with the message "dados de boleto ausentes" by lerJson.
json::Value lerArquivo(const fs::path& arquivo) {
    return lerJson(arquivo, "dados de boleto ausentes");
}

// The first row of that sample table whose "id" matches, or null when none does.
const json::Object* linha(const SampleShop& shop, std::string_view tabela, int64_t id) {
    for (const json::Value& r : shop.rows(tabela))
        if (r.asObject()["id"].asInteger() == id) return &r.asObject();
    return nullptr;
}

// The wallet of an instalment: the one the file gives the sample's instalment, else the one its
// sale named when the file has it, else the shop's default one.
int64_t carteiraDa(const json::Object& config, int64_t financeiro, int64_t daVenda) {
    // The "parcelas" map is keyed by the financeiro id as text, so instalment 12 is looked up
    // under "12". An entry there wins over the sale's own wallet.
    if (const json::Value* c = config["parcelas"].asObject().find(std::to_string(financeiro)))
        return c->asInteger();
    // The sale's wallet is taken only when it is positive and one of the wallets listed in the
    // file has that id; otherwise the default applies.
    for (const json::Value& c : config["carteiras"].asArray())
        if (daVenda > 0 && c.asObject()["id"].asInteger() == daVenda) return daVenda;
    return config["carteira_padrao"].asInteger();
}

}  // namespace

void addBoletoRoutes(httplib::Server& server, BackOfficeState& state, ShopSource shop,
                     const fs::path& dataDir) {
    server.Post(
        R"(/finance/boleto-express/boleto/?)",
        [&server, &state, shop, dataDir](const httplib::Request& req, httplib::Response& res) {
            // atender runs the body for this request, and a refusal made inside it answers with
            // its status and {"msg"}.
            atender(req, res, state, [&] {
                const json::Object corpo = corpoObjeto(req, "Corpo inválido");
                const json::Value* documentos = corpo.find("documentos");
                // A missing key, a non-array or an empty array are all refused the same way,
                // before the data file is read.
                if (!documentos || !documentos->isArray() || documentos->asArray().empty())
                    recusar(400, "Informe os documentos");
                // Read before the loop so that each document's wallet is checked against the same
                // file contents.
                const json::Value config = lerArquivo(dataDir / "boletos.json");
                const SampleShop& loja = shop();
                std::optional<int64_t> carteiraId;
                json::Array itens;
                for (const json::Value& d : documentos->asArray()) {
                    // Every element must be a JSON integer; a numeric string such as "12" is
                    // refused.
                    if (!d.isInteger()) recusar(400, "Documento inválido");
                    const int64_t id = d.asInteger();
                    // Unknown ids and paid instalments both give no value here and end as 404.
                    std::optional<OpenInstalment> p = openInstalment(server, state, loja, dataDir, id);
                    if (!p) recusar(404, "Documento " + std::to_string(id) + " não localizado");
                    const int64_t carteira = carteiraDa(config.asObject(), id, p->carteira);
                    // The first document fixes the wallet. Any later document of another wallet
                    // refuses the whole request, so no partial answer is sent.
                    if (carteiraId && *carteiraId != carteira)
                        recusar(400, "Documentos de carteiras de boleto diferentes");
                    carteiraId = carteira;
                    const std::string vencimento = p->row["vencimento"].asString();
                    json::Object item;
                    item.put("id", id);
                    item.put("documento", p->row["documento"].asString());
                    item.put("vencimento", vencimento);
                    // The sample's own instalments were made a month before they fall due.
                    const QDate venceEm = QDate::fromString(QString::fromStdString(vencimento), "yyyy-MM-dd");
                    // When openInstalment gives no creation moment, it is made 30 days before the
                    // due date, at 10:00 in UTC-3.
                    item.put("datacriacao", !p->criacao.empty()
                                                ? p->criacao
                                                : venceEm.addDays(-30).toString("yyyy-MM-dd").toStdString() +
                                                      "T10:00:00.000-03:00");
                    item.put("valor", p->row["valor"].asNumber());
                    item.put("cliente", std::move(p->cliente));
                    itens.add(std::move(item));
                }
                json::Object carteira;
                // The loop has no break, so when the file lists the same id twice, the last entry
                // is used.
                for (const json::Value& c : config.asObject()["carteiras"].asArray())
                    if (c.asObject()["id"].asInteger() == *carteiraId) carteira = c.asObject();
                // The chosen id has no wallet in "carteiras", for example a "carteira_padrao" that
                // the list does not hold.
                if (carteira.empty()) recusar(400, "Carteira de boleto não cadastrada");
                json::Object resposta;
                // "layout" moves to the top level, and "id" is dropped, so "carteira" carries only
                // the bank fields.
                resposta.put("layout", carteira["layout"].asString());
                carteira.removeAll("layout");
                carteira.removeAll("id");
                resposta.put("carteira", std::move(carteira));
                // The company is always row 1 of the sample's empresa table; an empty object is
                // sent when the sample has none.
                const json::Object* empresa = linha(loja, "empresa", 1);
                resposta.put("empresa", empresa ? *empresa : json::Object());
                resposta.put("itens", std::move(itens));
                responder(res, resposta);
            });
        });
}

}  // namespace pdv::test
