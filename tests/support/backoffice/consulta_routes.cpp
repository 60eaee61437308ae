/*
 * Serves the back office's product consultations from the sample shop: a product's details, its
 * average cost, its stock by branch and location, and two sales-history reports. Each request
 * builds a fresh Loja over the shop's rows, the consultation data folder and the back office
 * state, and the free functions below turn its lookups into the JSON each route answers. Only
 * company 1's location 1 is adjusted: its stock is the row's balance less what the terminals' sent
 * sales took and what open conditionals hold. Every other location reports its row unchanged. Bad
 * input is refused through recusar with a status and a message.
 */
#include "support/backoffice/consulta_routes.h"

#include <QDate>
#include <QString>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/json/json.h"
#include "platform/text/ascii.h"
#include "platform/text/numbers.h"
#include "support/backoffice/backoffice_clock.h"
#include "support/backoffice/conditional_routes.h"
#include "support/backoffice/historico_routes.h"
#include "support/backoffice/person_routes.h"
#include "support/backoffice/route_kit.h"

namespace pdv::test {

namespace {

namespace json = platform::json;
namespace fs = std::filesystem;

// The one company and stock location whose balances move with the terminals' sales and the open
// conditionals. Prices, the info route's stock and "empresa_id" are also taken for this pair.
constexpr int64_t kEmpresa = 1;
constexpr int64_t kLocal = 1;

// The text passed to lerJson is the message used when the consultation data file is absent.
json::Value lerArquivo(const fs::path& arquivo) {
    return lerJson(arquivo, "dados da consulta ausentes");
}

// Any text that does not parse as yyyy-MM-dd gives an invalid QDate and a 400 that names the
// field.
QDate dataObrigatoria(const json::Object& corpo, const char* nome) {
    const QDate d = QDate::fromString(QString::fromStdString(corpo[nome].asString()), "yyyy-MM-dd");
    if (!d.isValid()) recusar(400, std::string("Data ") + nome + " inválida");
    return d;
}

// The sample shop's rows read the ways the routes need them.
class Loja {
  public:
    // produtos.json is read in the constructor, and rota builds one Loja per request, so edits to
    // that file show up on the next request.
    Loja(const SampleShop& shop, const fs::path& dados, const httplib::Server& server,
         const BackOfficeState& state)
        : shop_(shop), dados_(dados), server_(server), state_(state) {
        extras_ = lerArquivo(dados / "consulta" / "produtos.json").asObject();
    }
    // The shop's sales, those the terminals sent too (historico_routes.h).
    json::Array vendas() const { return sampleSales(server_, dados_ / "historico"); }
    const BackOfficeState& state() const { return state_; }
    const SampleShop& shop() const { return shop_; }

    const json::Array& rows(std::string_view tabela) const { return shop_.rows(tabela); }

    // Linear scan in table order; the first row with that id wins, and nullptr means no such row.
    const json::Object* linha(std::string_view tabela, int64_t id) const {
        for (const json::Value& r : rows(tabela))
            if (r.asObject()["id"].asInteger() == id) return &r.asObject();
        return nullptr;
    }
    // An absent row gives an empty string, so a foreign key of 0 or an unknown id turns into an
    // empty description rather than a failure.
    std::string texto(std::string_view tabela, int64_t id, std::string_view coluna) const {
        const json::Object* l = linha(tabela, id);
        return l ? (*l)[coluna].asString() : std::string();
    }
    // The product by its id or its GTIN.
    const json::Object* produto(const std::string& codigo) const {
        // A code such as "123" matches a row with id 123 or a row with GTIN "123", whichever comes
        // first in table order. A non-numeric code can match only by GTIN, and an empty code never
        // matches by GTIN.
        const std::optional<int64_t> id = platform::text::parseWhole(codigo);
        for (const json::Value& r : rows("produtos")) {
            const json::Object& p = r.asObject();
            if ((id && p["id"].asInteger() == *id) || (!codigo.empty() && p["gtin"].asString() == codigo))
                return &p;
        }
        return nullptr;
    }
    const json::Object& extras(int64_t produto) const {
        // Extras are keyed by the product id written as text under "produtos".
        return extras_["produtos"].asObject()[std::to_string(produto)].asObject();
    }
    // Fallback values, such as the data_cadastro used for products whose extras carry none.
    const json::Object& padrao() const { return extras_["padrao"].asObject(); }
    const fs::path& dados() const { return dados_; }

    // The product's company rows (produtos_empresa ids by company).
    std::vector<std::pair<int64_t, int64_t>> empresasDoProduto(int64_t produto) const {
        // Pairs of (produtos_empresa id, empresa id) in table order; a product sold by several
        // branches has one pair per branch.
        std::vector<std::pair<int64_t, int64_t>> out;
        for (const json::Value& r : rows("produtos_empresa")) {
            const json::Object& e = r.asObject();
            if (e["produto_id"].asInteger() == produto)
                out.emplace_back(e["id"].asInteger(), e["empresa_id"].asInteger());
        }
        return out;
    }
    std::vector<const json::Object*> estoques(int64_t produtoEmpresa) const {
        // One produtos_estoque row per storage location of that product-company row.
        std::vector<const json::Object*> out;
        for (const json::Value& r : rows("produtos_estoque"))
            if (r.asObject()["produto_empresa_id"].asInteger() == produtoEmpresa)
                out.push_back(&r.asObject());
        return out;
    }
    // The variant's saldo_gerencial in that stock row. nullopt means no such row, and callers
    // treat that as a balance of 0.
    std::optional<double> saldoGrade(int64_t estoque, int64_t gradeamento) const {
        for (const json::Value& r : rows("produtos_estoque_grade")) {
            const json::Object& g = r.asObject();
            if (g["produto_estoque_id"].asInteger() == estoque &&
                g["produto_gradeamento_id"].asInteger() == gradeamento)
                return g["saldo_gerencial"].asNumber();
        }
        return std::nullopt;
    }
    // The product's variants; an empty result means the product has no grades.
    std::vector<const json::Object*> gradeamentos(int64_t produto) const {
        std::vector<const json::Object*> out;
        for (const json::Value& r : rows("produtos_gradeamento"))
            if (r.asObject()["produto_id"].asInteger() == produto) out.push_back(&r.asObject());
        return out;
    }
    // A grade item's description and the description of its grade.
    std::pair<std::string, std::string> itemGrade(int64_t item) const {
        const json::Object* i = linha("produtos_grades_itens", item);
        // An unknown item id, such as an unset grade_item2_id, gives two empty strings.
        if (!i) return {};
        return {(*i)["descricao"].asString(),
                texto("produtos_grades", (*i)["grade_id"].asInteger(), "descricao")};
    }
    // The pieces of the product (of one variant, when gradeamento is above 0) the company's open
    // conditionals hold.
    double emCondicional(int64_t produto, int64_t gradeamento = 0) const {
        try {
            // conditionalStore throws logic_error when no conditional store is registered for this
            // state, so the balance is then left unreduced.
            return conditionalStore(state_).piecesHeld(kEmpresa, produto, gradeamento);
        } catch (const std::logic_error&) {
            return 0;  // a back office without the conditional routes
        }
    }
    // What the sales the terminals sent took of the product (of one variant, when gradeamento is
    // above 0) from the company's stock location: the sample's own sales are in its stock rows.
    double vendido(const json::Array& vendas, int64_t produto, int64_t gradeamento = 0) const {
        // Only sent sales of type "venda" for company 1 count; cancelled and voided
        // ("inutilizada") ones are skipped. Items stored at location 1 or with no location (0 or
        // less) count. For example, items of product 5 with grade 7 qty 2 and grade 8 qty 1 give
        // vendido(v, 5) = 3 and vendido(v, 5, 7) = 2.
        double total = 0;
        for (const json::Value& v : vendas) {
            const json::Object& venda = v.asObject();
            const std::string status = venda["status"].asString();
            if (!sentSale(venda) || venda["tipo"].asString() != "venda" || status == "cancelada" ||
                status == "inutilizada" || venda["empresa_id"].asInteger() != kEmpresa)
                continue;
            for (const SaleItem& i : saleItems(venda))
                if (i.produto == produto && (gradeamento <= 0 || i.grade == gradeamento) &&
                    (i.armazenamento == kLocal || i.armazenamento <= 0))
                    total += i.quantidade;
        }
        return total;
    }
    double preco(int64_t produto) const { return precoDeVenda(shop_, produto); }

  private:
    const SampleShop& shop_;
    fs::path dados_;
    const httplib::Server& server_;
    const BackOfficeState& state_;
    json::Object extras_;
};

// The company-1 stock row of the terminal's location.
const json::Object* estoqueLoja(const Loja& loja, int64_t produto) {
    // The first location-1 stock row among the product's company-1 rows, or nullptr when there is
    // none.
    for (const auto& [pe, empresa] : loja.empresasDoProduto(produto)) {
        if (empresa != kEmpresa) continue;
        for (const json::Object* e : loja.estoques(pe))
            if ((*e)["produto_armazenamento_id"].asInteger() == kLocal) return e;
    }
    return nullptr;
}

// Builds the info route's answer from the product row, its extras, the stock of company 1 location
// 1, its price tables, grades, pictures and note.
json::Object infoProduto(const Loja& loja, const json::Object& p, const std::string& host) {
    const int64_t id = p["id"].asInteger();
    const json::Object& extra = loja.extras(id);
    json::Object o;
    // The ids go out as text, unlike the numeric variant ids below.
    o.put("id", std::to_string(id));
    o.put("descricao", p["descricao"]);
    o.put("empresa_id", std::to_string(kEmpresa));
    o.put("n_marca", loja.texto("produtos_marcas", p["marca_id"].asInteger(), "descricao"));
    o.put("referencia", p["referencia"]);
    o.put("n_colecao", loja.texto("produtos_colecoes", p["colecao_id"].asInteger(), "descricao"));
    const json::Object* estoque = estoqueLoja(loja, id);
    const std::vector<const json::Object*> grades = loja.gradeamentos(id);
    // Available: the stock row less what the terminals sold and what the open conditionals hold.
    const json::Array vendas = loja.vendas();
    json::Array listaGrades;
    for (const json::Object* g : grades) {
        const int64_t gid = (*g)["id"].asInteger();
        json::Object linha;
        linha.put("id", gid);
        linha.put("grade_1", loja.itemGrade((*g)["grade_item_id"].asInteger()).first);
        linha.put("grade_2", loja.itemGrade((*g)["grade_item2_id"].asInteger()).first);
        const double c = loja.emCondicional(id, gid);
        // Example: saldo_gerencial 10, 3 sold by the terminals and 2 held in conditionals gives 5.
        // With no company-1 location-1 stock row the balance is 0, yet "condicional" is still
        // reported.
        linha.put("saldo_disponivel", estoque
                                          ? loja.saldoGrade((*estoque)["id"].asInteger(), gid).value_or(0) -
                                                loja.vendido(vendas, id, gid) - c
                                          : 0.0);
        linha.put("condicional", c);
        listaGrades.add(std::move(linha));
    }
    const double condicional = loja.emCondicional(id);
    // The product total starts from the stock row's own saldo_disponivel, not from the sum of the
    // variant rows. The totals for sales and conditionals are taken across all variants.
    o.put("saldo_disponivel",
          estoque ? (*estoque)["saldo_disponivel"].asNumber() - loja.vendido(vendas, id) - condicional : 0.0);
    o.put("condicional", condicional);
    const json::Value* data = extra.find("data_cadastro");
    o.put("data_cadastro", data ? data->asString() : loja.padrao()["data_cadastro"].asString());

    json::Array tabelas;
    // Price rows count only when they belong to a company-1 product-company row; other branches'
    // prices are left out.
    std::set<int64_t> daEmpresa;
    for (const auto& [pe, empresa] : loja.empresasDoProduto(id))
        if (empresa == kEmpresa) daEmpresa.insert(pe);
    for (const json::Value& r : loja.rows("produtos_preco_venda")) {
        const json::Object& v = r.asObject();
        if (v["produto_id"].asInteger() != id || !daEmpresa.count(v["produto_empresa_id"].asInteger()))
            continue;
        const int64_t tabela = v["tabela_id"].asInteger();
        tabelas.add(json::Object{{"id", tabela},
                                 {"descricao", loja.texto("tabela_preco", tabela, "descricao")},
                                 {"valor", v["valor"].asNumber()}});
    }
    // The extra price tables from produtos.json are appended as given, after the shop's own
    // tables.
    for (const json::Value& t : extra["tabelas_extra"].asArray())
        tabelas.add(t);
    o.put("tabelas", std::move(tabelas));
    // A product without grades gets null rather than an empty array.
    if (grades.empty())
        o.put("grades", nullptr);
    else
        o.put("grades", std::move(listaGrades));

    // The pictures: the ones named for the product, else the files of its folder.
    json::Array imagens;
    // Pictures named in the extras take precedence. Otherwise the files in imagens/<id>/ are
    // listed through an error_code, so a missing folder gives no pictures instead of throwing.
    if (const json::Value* nomeadas = extra.find("imagens")) {
        imagens = nomeadas->asArray();
    } else {
        std::set<std::string> nomes;
        std::error_code erro;
        for (const auto& e : fs::directory_iterator(loja.dados() / "imagens" / std::to_string(id), erro))
            if (e.is_regular_file()) nomes.insert(e.path().filename().string());
        // The set sorts the names, so the sequence numbers follow name order. Ids are id × 100 +
        // sequence; for example, product 12's second file gets id 1202.
        int64_t sequencia = 0;
        for (const std::string& n : nomes) {
            ++sequencia;
            imagens.add(json::Object{{"id", id * 100 + sequencia}, {"sequencia", sequencia}, {"file", n}});
        }
    }
    if (imagens.empty())
        o.put("imagens", nullptr);
    else
        o.put("imagens", std::move(imagens));
    std::string obs = extra["obs"].asString();
    // Every "{host}" placeholder in the note is replaced with the request's Host header.
    for (std::size_t at = obs.find("{host}"); at != std::string::npos; at = obs.find("{host}", at))
        obs.replace(at, 6, host);
    o.put("obs", obs);
    return o;
}

// Lists one row per product-company row, stock location and variant. A gradeamento above 0 keeps
// only that variant, and a product without grades gets one row per location with empty grade
// descriptions.
json::Array estoqueFiliais(const Loja& loja, const json::Object& p, int64_t gradeamento) {
    const int64_t id = p["id"].asInteger();
    const std::vector<const json::Object*> grades = loja.gradeamentos(id);
    const json::Array vendas = loja.vendas();
    json::Array out;
    for (const auto& [pe, empresa] : loja.empresasDoProduto(id)) {
        const std::string unidade = loja.texto("empresa", empresa, "nomeresumido");
        for (const json::Object* e : loja.estoques(pe)) {
            const std::string local = loja.texto("produtos_armazenamento",
                                                 (*e)["produto_armazenamento_id"].asInteger(), "descricao");
            // The terminal's location moves with what the terminals sold and the open conditionals.
            const bool daLoja = empresa == kEmpresa && (*e)["produto_armazenamento_id"].asInteger() == kLocal;
            const auto condicional = [&](int64_t g) { return daLoja ? loja.emCondicional(id, g) : 0.0; };
            const auto saida = [&](int64_t g) {
                return daLoja ? loja.vendido(vendas, id, g) + condicional(g) : 0.0;
            };
            const auto linha = [&](double saldo) {
                json::Object l;
                l.put("n_produto", p["descricao"]);
                l.put("n_unidade", unidade);
                l.put("n_estoque", local);
                l.put("saldo", saldo);
                return l;
            };
            if (grades.empty()) {
                // Products without grades use the stock row's saldo_disponivel, with the sales and
                // conditionals summed across all variants (g = 0).
                json::Object l = linha((*e)["saldo_disponivel"].asNumber() - saida(0));
                for (const char* c : {"desc_grade_item", "desc_grade", "desc_grade_item2", "desc_grade2"})
                    l.put(c, "");
                l.put("condicional", condicional(0));
                out.add(std::move(l));
                continue;
            }
            for (const json::Object* g : grades) {
                const int64_t gid = (*g)["id"].asInteger();
                if (gradeamento > 0 && gid != gradeamento) continue;
                // A variant with no produtos_estoque_grade row in this location starts from 0, so
                // its balance can go negative once sales or conditionals are subtracted.
                json::Object l = linha(loja.saldoGrade((*e)["id"].asInteger(), gid).value_or(0) - saida(gid));
                const auto [item1, grade1] = loja.itemGrade((*g)["grade_item_id"].asInteger());
                const auto [item2, grade2] = loja.itemGrade((*g)["grade_item2_id"].asInteger());
                l.put("desc_grade_item", item1);
                l.put("desc_grade", grade1);
                l.put("desc_grade_item2", item2);
                l.put("desc_grade2", grade2);
                l.put("condicional", condicional(gid));
                out.add(std::move(l));
            }
        }
    }
    return out;
}

// The issue moment of a sale, as the back office writes it.
std::string momento(const json::Object& venda) {
    return isoBackOffice(saleMoment(venda));
}

// A customer's name: of the shop's people or of one a terminal registered.
std::string nomeCliente(const Loja& loja, int64_t id) {
    // An id that is neither a shop person nor one a terminal registered gives an empty name.
    const std::optional<json::Object> p = knownPerson(loja.state(), loja.shop(), id);
    return p ? (*p)["nome"].asString() : std::string();
}

}  // namespace

void addConsultaRoutes(httplib::Server& server, BackOfficeState& state, ShopSource shop,
                       const fs::path& dataDir) {
    // Wraps a handler so that atender runs it with the request. The shop is taken from shop()
    // afresh on each call. state and server are captured by reference, so both must outlive the
    // server's handlers.
    auto rota = [&state, &server, shop, dataDir](auto tratar) {
        return [&state, &server, shop, dataDir, tratar](const httplib::Request& req, httplib::Response& res) {
            atender(req, res, state, [&] { tratar(req, res, Loja(shop(), dataDir, server, state)); });
        };
    };

    server.Get(R"(/inventory/product/([^/]+)/info/1/?)",
               rota([](const httplib::Request& req, httplib::Response& res, const Loja& loja) {
                   const json::Object* p = loja.produto(req.matches[1].str());
                   if (!p) recusar(404, "Produto não encontrado");
                   // The Host header is passed through only to fill the {host} placeholders of the
                   // note.
                   responder(res, infoProduto(loja, *p, req.get_header_value("Host")));
               }));

    server.Get(R"(/sales/order/pdv//item/([^/]+)/cost/?)",
               rota([](const httplib::Request& req, httplib::Response& res, const Loja& loja) {
                   const json::Object* p = loja.produto(req.matches[1].str());
                   if (!p) recusar(404, "Produto não encontrado");
                   // The average cost from produtos.json takes precedence, and the product row's
                   // preco_custo is the fallback.
                   const json::Value* custo = loja.extras((*p)["id"].asInteger()).find("custo_medio");
                   responder(res, json::Object{{"custo_medio",
                                                custo ? custo->asNumber() : (*p)["preco_custo"].asNumber()}});
               }));

    server.Post(R"(/inventory/product/stock/?)",
                rota([](const httplib::Request& req, httplib::Response& res, const Loja& loja) {
                    const json::Object corpo = corpoObjeto(req);
                    const json::Value* id = corpo.find("produtoID");
                    // produtoID must be a JSON integer. It is turned into text so that produto()
                    // matches it as an id, or as a GTIN made of the same digits. A gradeamentoID
                    // of 0 or below lists every variant.
                    if (!id || !id->isInteger()) recusar(400, "Informe o produtoID");
                    const json::Object* p = loja.produto(std::to_string(id->asInteger()));
                    if (!p) recusar(404, "Produto não encontrado");
                    responder(res, estoqueFiliais(loja, *p, corpo["gradeamentoID"].asInteger()));
                }));

    server.Post(R"(/inventory/product/historic/sales/?)",
                rota([](const httplib::Request& req, httplib::Response& res, const Loja& loja) {
                    const json::Object corpo = corpoObjeto(req);
                    if (corpo["tipo_operacao"].asString() != "venda") recusar(400, "Informe o tipo_operacao");
                    const QDate inicio = dataObrigatoria(corpo, "emissao_inicial");
                    const QDate fim = dataObrigatoria(corpo, "emissao_final");
                    const int64_t produto = corpo["produto_id"].asInteger();
                    // length arrives as text and caps the number of rows; unparsable text becomes
                    // 0 and is refused.
                    const int64_t maximo = platform::text::parseWhole(corpo["length"].asString()).value_or(0);
                    if (produto <= 0 || maximo <= 0) recusar(400, "Informe o produto e o length");
                    json::Array linhas;
                    for (const json::Value& v : loja.vendas()) {
                        const json::Object& venda = v.asObject();
                        // Unlike vendido, this keeps unsent sales and voided ones; only cancelled
                        // sales and types other than "venda" are skipped.
                        if (venda["tipo"].asString() != "venda" || venda["status"].asString() == "cancelada")
                            continue;
                        // The issue day is today at the back office minus the sale's "dias". The
                        // range is inclusive at both ends.
                        const QDate emissao = hojeBackOffice().addDays(-venda["dias"].asInteger());
                        if (emissao < inicio || emissao > fim) continue;
                        for (const SaleItem& i : saleItems(venda)) {
                            if (i.produto != produto) continue;
                            // The break leaves only this sale's item loop. Every later matching
                            // item breaks again at once, so the report never grows past maximo
                            // rows.
                            if (static_cast<int64_t>(linhas.size()) >= maximo) break;
                            json::Object l;
                            l.put("venda_id", venda["id"]);
                            l.put("data_emissao", momento(venda));
                            l.put("documento", venda["documento"]);
                            l.put("n_cliente", nomeCliente(loja, venda["cliente_id"].asInteger()));
                            l.put("n_unidade",
                                  loja.texto("empresa", venda["empresa_id"].asInteger(), "nomeresumido"));
                            l.put("quantidade", i.quantidade);
                            l.put("n_vendedor",
                                  loja.texto("pessoas", venda["vendedor_id"].asInteger(), "nome"));
                            // The unit price the terminal sent takes precedence, and the shop's
                            // sale price is the fallback.
                            l.put("valor_final", i.unitario ? *i.unitario : loja.preco(produto));
                            linhas.add(std::move(l));
                        }
                    }
                    responder(res, json::Object{{"report", std::move(linhas)}});
                }));

    server.Post(
        R"(/sales/order/item/historic/?)",
        rota([](const httplib::Request& req, httplib::Response& res, const Loja& loja) {
            const json::Object corpo = corpoObjeto(req);
            // All four fields must be present as JSON strings, even the ones the filter then
            // leaves unused.
            for (const char* campo : {"clienteID", "produtoID", "n_produto", "dataEmissao"}) {
                const json::Value* v = corpo.find(campo);
                if (!v || !v->isString()) recusar(400, std::string("Campo ") + campo + " inválido");
            }
            // An unparsable clienteID becomes -1, so only sales whose cliente_id is -1 would
            // match.
            const int64_t cliente = platform::text::parseWhole(corpo["clienteID"].asString()).value_or(-1);
            const std::string produtoTexto(platform::text::trimBlanks(corpo["produtoID"].asString()));
            const std::optional<int64_t> produto = platform::text::parseWhole(produtoTexto);
            // An empty produtoID switches the filter to the description; a non-empty one must be a
            // whole number.
            if (!produtoTexto.empty() && !produto) recusar(400, "Campo produtoID inválido");
            // An empty or blank n_produto is contained in every description, so with no produtoID
            // every item of the customer is listed.
            const QString contem = QString::fromStdString(corpo["n_produto"].asString()).trimmed();
            const QDate inicio = dataObrigatoria(corpo, "dataEmissao");
            json::Array linhas;
            for (const json::Value& v : loja.vendas()) {
                const json::Object& venda = v.asObject();
                if (venda["cliente_id"].asInteger() != cliente || venda["tipo"].asString() != "venda")
                    continue;
                // Only a start date applies here; sales from that day up to today are kept,
                // whatever their status.
                if (hojeBackOffice().addDays(-venda["dias"].asInteger()) < inicio) continue;
                for (const SaleItem& i : saleItems(venda)) {
                    const int64_t p = i.produto;
                    // The description the terminal sent takes precedence, and the product row's
                    // description is the fallback.
                    const std::string descricao =
                        i.descricao ? *i.descricao : loja.texto("produtos", p, "descricao");
                    if (produto && p != *produto) continue;
                    if (!produto && !QString::fromStdString(descricao).contains(contem, Qt::CaseInsensitive))
                        continue;
                    const double quantidade = i.quantidade;
                    const double unitario = i.unitario ? *i.unitario : loja.preco(p);
                    json::Object l;
                    l.put("id", venda["id"]);
                    l.put("data_emissao", momento(venda));
                    l.put("documento", venda["documento"].asString());
                    l.put("n_vendedor", loja.texto("pessoas", venda["vendedor_id"].asInteger(), "nome"));
                    l.put("produto_id", p);
                    l.put("descricao", descricao);
                    l.put("quantidade", quantidade);
                    l.put("valor_final", unitario);
                    // Without a sent subtotal the line value is quantity × unit rounded to cents,
                    // for example 2 × 3.333 = 6.666, which gives 6.67.
                    l.put("vl_produtos",
                          i.subtotal ? *i.subtotal : std::round(quantidade * unitario * 100) / 100);
                    l.put("n_unidade",
                          loja.texto("empresa", venda["empresa_id"].asInteger(), "nomeresumido"));
                    linhas.add(std::move(l));
                }
            }
            responder(res, json::Object{{"resultado", std::move(linhas)}});
        }));
}

}  // namespace pdv::test
