/*
 * Serves a tinting catalogue over HTTP. addTintometricoRoutes reads tintometrico.json once from
 * the data folder into a Catalogo and shares that one read-only copy among five handlers through a
 * shared_ptr. Each handler is wrapped by guardado, which runs it inside atender with the
 * back-office state, refuses with 500 when no catalogue could be read, and turns a body that does
 * not parse into 400. The handlers find systems, collections, colours, bases and packagings by
 * linear scans of the catalogue and build replies by copying members out of it. The quantity
 * handler also prices one tinted unit by scaling each colourant to the packaging and rounding
 * subtotals to cents.
 */
#include "support/backoffice/tintometrico_routes.h"

#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/json/json.h"
#include "support/backoffice/route_kit.h"
#include "support/backoffice/routes.h"

namespace pdv::test {

namespace {

namespace json = platform::json;

// Every route is this prefix plus a suffix. In the four routes that take a system, the regular
// expression's first group captures the path segment after the prefix, which the handlers read
// back as req.matches[1].
constexpr const char* kRaiz = "/inventory/product/tintometric/";

// Rounds to two decimals, with halves going away from zero as std::round does: 12.3456 becomes
// 1234.56, rounds to 1235 and returns 12.35.
double centavos(double valor) {
    return std::round(valor * 100.0) / 100.0;
}

// A member that must be a text holding a whole number.
std::optional<int64_t> textoInteiro(const json::Object& o, const char* nome) {
    // Only a JSON string qualifies. A member sent as the number 12 instead of the text "12" gives
    // nullopt, and so does an empty text.
    const json::Value* v = o.find(nome);
    if (!v || !v->isString() || v->stringRef().empty()) return std::nullopt;
    try {
        std::size_t fim = 0;
        // std::stoll skips leading blanks and accepts a sign, so " 12" and "+12" both give 12. It
        // throws when no digits start the text or when the value does not fit in long long.
        const long long n = std::stoll(v->stringRef(), &fim);
        // Any character stoll left unread makes the whole text invalid: for "12a" it stops after 2
        // of 3 characters, and the result is nullopt.
        if (fim != v->stringRef().size()) return std::nullopt;
        return n;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Holds the parsed tintometrico.json. Each lookup scans its array in file order and returns the
// first match. The returned pointers point into dados, so they are only valid while the Catalogo
// lives, which the handlers' shared_ptr ensures.
struct Catalogo {
    json::Object dados;

    // A base is identified by the pair of codes, so the same codBase listed under another
    // codProduto does not match.
    const json::Object* base(int64_t codBase, int64_t codProduto) const {
        for (const json::Value& b : dados["bases"].asArray()) {
            const json::Object& o = b.asObject();
            if (o["codBase"].asInteger() == codBase && o["codProduto"].asInteger() == codProduto) return &o;
        }
        return nullptr;
    }
    // codCor is compared as exact text, so a code that differs only in case or blanks is not
    // found.
    const json::Object* cor(int64_t colecao, const std::string& codCor) const {
        for (const json::Value& c : dados["cores"].asArray()) {
            const json::Object& o = c.asObject();
            if (o["colecao"].asInteger() == colecao && o["codCor"].asString() == codCor) return &o;
        }
        return nullptr;
    }
    // Tells whether a collection belongs to a system: colecoes maps each system name to its list
    // of collections.
    bool colecaoDoSistema(const std::string& sistema, int64_t colecao) const {
        for (const json::Value& c : dados["colecoes"].asObject()[sistema].asArray())
            if (c.asObject()["codColecao"].asInteger() == colecao) return true;
        return false;
    }
    // Checks only that the packaging code exists. The catalogue keeps one packaging list, not one
    // per base.
    bool embalagem(int64_t codigo) const {
        for (const json::Value& e : dados["embalagens"].asArray())
            if (e.asObject()["codEmbalagem"].asInteger() == codigo) return true;
        return false;
    }
};

// The packaging's share of the base's 3,6 litres.
double fator(int64_t codEmbalagem) {
    // Divides by 36, so a codEmbalagem of 36 gives 1.0 and 9 gives 0.25. The catalogue's colourant
    // amounts are multiplied by this.
    return static_cast<double>(codEmbalagem) / 36.0;
}

// Adapts a handler that takes the catalogue into an httplib handler. state is captured by
// reference, so it must outlive the server. The catalogue's shared_ptr is copied into each route,
// which keeps it alive as long as any route holds it.
template <class Handler>
httplib::Server::Handler guardado(BackOfficeState& state, std::shared_ptr<const Catalogo> catalogo,
                                  Handler h) {
    return [&state, catalogo, h = std::move(h)](const httplib::Request& req, httplib::Response& res) {
        atender(req, res, state, [&] {
            // lerCatalogo returns null when the file could not be opened; in that case the route
            // refuses with 500 and the message shown.
            if (!catalogo) recusar(500, "Serviço tintométrico sem dados");
            try {
                h(*catalogo, req, res);
            } catch (const json::ParseError&) {
                recusar(400, "Requisição inválida");
            }
        });
    };
}

// Reads the whole file at setup. A missing file gives a null catalogue and routes that refuse with
// 500. A file whose text is not valid JSON makes json::parseObject throw out of
// addTintometricoRoutes.
std::shared_ptr<const Catalogo> lerCatalogo(const std::filesystem::path& dataDir) {
    std::ifstream in(dataDir / "tintometrico.json", std::ios::binary);
    if (!in) return nullptr;
    auto c = std::make_shared<Catalogo>();
    // The istreambuf_iterator pair copies every byte into one string for the parser; binary mode
    // leaves line ends untouched.
    c->dados = json::parseObject(std::string(std::istreambuf_iterator<char>(in), {}));
    return c;
}

}  // namespace

void addTintometricoRoutes(httplib::Server& server, BackOfficeState& state,
                           const std::filesystem::path& dataDir) {
    // One catalogue, read once here, is shared by all five routes.
    const std::shared_ptr<const Catalogo> catalogo = lerCatalogo(dataDir);
    const std::string raiz = kRaiz;

    // Returns the catalogue's sistemas member as stored, whatever the request carries.
    server.Get(raiz + "list/", guardado(state, catalogo,
                                        [](const Catalogo& c, const httplib::Request&,
                                           httplib::Response& res) { responder(res, c.dados["sistemas"]); }));

    server.Get(
        raiz + R"(([^/]+)/colection/)",
        guardado(state, catalogo, [](const Catalogo& c, const httplib::Request& req, httplib::Response& res) {
            // The captured system name must be a key of colecoes, compared exactly. That system's
            // collection list is returned as stored.
            const json::Value* colecoes = c.dados["colecoes"].asObject().find(req.matches[1].str());
            if (!colecoes) return replyMessage(res, 404, "Sistema Tintometrico não encontrado");
            responder(res, *colecoes);
        }));

    server.Post(
        raiz + R"(([^/]+)/color/)",
        guardado(state, catalogo, [](const Catalogo& c, const httplib::Request& req, httplib::Response& res) {
            const json::Object corpo = json::parseObject(req.body);
            const json::Value* colecao = corpo.find("colecaoID");
            const json::Value* codigo = corpo.find("corUsuario");
            // colecaoID must be a JSON integer and corUsuario a string. This differs from the
            // packaging and quantity routes, whose codes come as texts holding numbers.
            if (!colecao || !colecao->isInteger() || !codigo || !codigo->isString())
                return replyMessage(res, 400, "Parâmetros inválidos");
            // The collection must belong to the path's system before the colour is looked up. A
            // colour that exists only under another system's collection therefore answers 404.
            const json::Object* cor = c.colecaoDoSistema(req.matches[1].str(), colecao->asInteger())
                                          ? c.cor(colecao->asInteger(), codigo->stringRef())
                                          : nullptr;
            if (!cor) return replyMessage(res, 404, "Cor não encontrada");
            json::Object resposta;
            // Copies five members of the colour. Anything else the catalogue keeps for it, such as
            // its colourants, stays out of the reply.
            for (const char* m : {"nomeCor", "r", "g", "b", "codCor"})
                resposta.put(m, (*cor)[m]);
            json::Array produtos;
            // For each base code the colour lists, every catalogue base with that codBase is
            // added, one entry per product. A code found under two products yields two entries,
            // and a code found under none yields nothing.
            for (const json::Value& codBase : (*cor)["bases"].asArray()) {
                for (const json::Value& b : c.dados["bases"].asArray()) {
                    const json::Object& base = b.asObject();
                    if (base["codBase"].asInteger() != codBase.asInteger()) continue;
                    json::Object p;
                    for (const char* m :
                         {"codBase", "nomeBase", "codProduto", "nomeProduto", "descricaoGrupoProduto"})
                        p.put(m, base[m]);
                    produtos.add(std::move(p));
                }
            }
            resposta.put("produtos", std::move(produtos));
            responder(res, resposta);
        }));

    server.Post(
        raiz + R"(([^/]+)/packaging/)",
        guardado(state, catalogo, [](const Catalogo& c, const httplib::Request& req, httplib::Response& res) {
            const json::Object corpo = json::parseObject(req.body);
            // {"produtoID":"12","baseID":"3"} is accepted; the same ids sent as JSON numbers are
            // refused with 400.
            const auto produto = textoInteiro(corpo, "produtoID");
            const auto base = textoInteiro(corpo, "baseID");
            if (!produto || !base) return replyMessage(res, 400, "Parâmetros inválidos");
            // The pair must name a catalogue base, but the reply does not depend on which one: it
            // is always the whole embalagens list.
            if (!c.base(*base, *produto)) return replyMessage(res, 404, "Base não encontrada");
            json::Object resposta;
            resposta.put("resultado", c.dados["embalagens"]);
            responder(res, resposta);
        }));

    server.Post(
        raiz + R"(([^/]+)/quantity/)",
        guardado(state, catalogo, [](const Catalogo& c, const httplib::Request& req, httplib::Response& res) {
            const json::Object corpo = json::parseObject(req.body);
            // The four codes come as texts holding whole numbers and codCor as a string.
            // quantidade may be any number, fractions included. tabela_id and empresa_id must be
            // integers, although the price below uses neither.
            const auto colecao = textoInteiro(corpo, "codColecao");
            const auto produto = textoInteiro(corpo, "codProduto");
            const auto codBase = textoInteiro(corpo, "codBase");
            const auto embalagem = textoInteiro(corpo, "codEmbalagem");
            const json::Value* codCor = corpo.find("codCor");
            const json::Value* quantidade = corpo.find("quantidade");
            const json::Value* tabela = corpo.find("tabela_id");
            const json::Value* empresa = corpo.find("empresa_id");
            if (!colecao || !produto || !codBase || !embalagem || !codCor || !codCor->isString() ||
                !quantidade || !quantidade->isNumber() || !tabela || !tabela->isInteger() || !empresa ||
                !empresa->isInteger())
                return replyMessage(res, 400, "Parâmetros inválidos");
            const json::Object* base = c.base(*codBase, *produto);
            // Unlike the colour route, the colour is looked up by collection and code alone,
            // without checking the collection against the path's system.
            const json::Object* cor = c.cor(*colecao, codCor->stringRef());
            // A missing base, colour or packaging all give the same 404.
            if (!base || !cor || !c.embalagem(*embalagem))
                return replyMessage(res, 404, "Preço não encontrado");
            // The first row is the base product itself. Its quantity is the units as sent, and its
            // subtotal is units times the base's valor: 2 units at 45.90 give 91.80.
            const double unidades = quantidade->asNumber();
            json::Array linhas;
            json::Object primeira;
            primeira.put("produto_id", (*base)["codProduto"]);
            primeira.put("quantidade", unidades);
            primeira.put("descricao", (*base)["nomeProduto"]);
            primeira.put("valor", (*base)["valor"]);
            primeira.put("custo_medio", (*base)["custo_medio"]);
            primeira.put("marca_id", (*base)["marca_id"]);
            primeira.put("unidade_id", (*base)["unidade_id"]);
            primeira.put("unidade_medida", (*base)["unidade_medida"]);
            primeira.put("subtotal", centavos(unidades * (*base)["valor"].asNumber()));
            linhas.add(std::move(primeira));
            // Then comes one row per colourant, in the colour's order, with product, brand and
            // unit ids 0 and unit L. Its quantity, left unrounded, is units × colourant quantity ×
            // fator. For example, 2 units, 0.012 and packaging 18 give 2 × 0.012 × 0.5 = 0.012,
            // and at a valor of 150 the subtotal is 1.80.
            for (const json::Value& v : (*cor)["corantes"].asArray()) {
                const json::Object& corante = v.asObject();
                const double q = unidades * corante["quantidade"].asNumber() * fator(*embalagem);
                json::Object linha;
                linha.put("produto_id", 0);
                linha.put("quantidade", q);
                linha.put("descricao", corante["descricao"]);
                linha.put("valor", corante["valor"]);
                linha.put("custo_medio", corante["custo_medio"]);
                linha.put("marca_id", 0);
                linha.put("unidade_id", 0);
                linha.put("unidade_medida", "L");
                linha.put("subtotal", centavos(q * corante["valor"].asNumber()));
                linhas.add(std::move(linha));
            }
            // The reply is a bare array of rows, with the base first.
            responder(res, linhas);
        }));
}

}  // namespace pdv::test
