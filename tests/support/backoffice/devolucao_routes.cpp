/*
 * Keeps the back office's sales returns and credit vouchers in one ReturnStore per back office.
 * Its routes list returns and sales, open a return for a sale under a protocol, add and remove its
 * items, and confirm it into a return with a voucher. They also record returns with no origin
 * sale, report, cancel, and look vouchers up. The first request seeds the store from
 * historico/devolucoes.json and vendas/vales_credito.json, and every route then runs under the
 * store's mutex. An open return lives in `open`, keyed by its protocol, until confirmation moves
 * it into `returns`. takeSale records change vouchers and marks spent ones, while kept and restore
 * save and reload the whole store.
 */
#include "support/backoffice/devolucao_routes.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>

#include "platform/text/ascii.h"
#include "platform/text/numbers.h"
#include "support/backoffice/backoffice_clock.h"
#include "support/backoffice/historico_routes.h"
#include "support/backoffice/person_routes.h"
#include "support/backoffice/route_kit.h"
#include "support/backoffice/sample_back_office.h"

namespace pdv::test {

namespace {

namespace json = platform::json;
namespace fs = std::filesystem;

// A process-wide registry that ties each BackOfficeState to its ReturnStore; returnStore() looks
// stores up here.
RegistroPorBackOffice<ReturnStore>& registro() {
    static RegistroPorBackOffice<ReturnStore> r;
    return r;
}

// The text passed to lerJson is the message used when a return data file is absent.
json::Value lerArquivo(const fs::path& arquivo) {
    return lerJson(arquivo, "dados de devolução ausentes");
}

// Rounds to cents. For example, 2.5 × 1.333 = 3.3325 becomes 333.25, then 333, then 3.33.
double centavos(double v) {
    return std::round(v * 100.0) / 100.0;
}

// Quantities compared at seven places.
int64_t setecasas(double q) {
    // Comparing quantities this way hides floating-point noise: 0.1 + 0.2 and 0.3 both become
    // 3000000.
    return std::llround(q * 1e7);
}

// Seeded returns get a fixed time of day at the -03:00 offset, so only their day varies.
std::string momento(const QDate& d) {
    return d.toString("yyyy-MM-dd").toStdString() + "T14:30:00-03:00";
}

std::string agora() {
    return isoBackOffice(agoraBackOffice());
}

// Any value asInteger rejects, such as text or a missing field, becomes 0, which matches no sale
// item id.
int64_t inteiro(const json::Value& v) {
    try {
        return v.asInteger();
    } catch (const std::exception&) {
        return 0;
    }
}

// Any value asNumber rejects becomes 0. The item route then refuses that quantity, and totals read
// this way count as 0.
double numero(const json::Value& v) {
    try {
        return v.asNumber();
    } catch (const std::exception&) {
        return 0;
    }
}

// ---- the sample shop

class Loja {
  public:
    // Holds references only, so a Loja must not outlive the request that built it.
    Loja(const SampleShop& shop, const httplib::Server& server, const BackOfficeState& state)
        : shop_(shop), server_(server), state_(state) {}
    // The shop's sales, the day's uploaded ones too (historico_routes.h).
    json::Array vendas(const fs::path& historico) const { return sampleSales(server_, historico); }
    const json::Object* linha(std::string_view tabela, int64_t id) const {
        for (const json::Value& r : shop_.rows(tabela))
            if (r.asObject()["id"].asInteger() == id) return &r.asObject();
        return nullptr;
    }
    std::string texto(std::string_view tabela, int64_t id, std::string_view coluna) const {
        const json::Object* l = linha(tabela, id);
        return l ? (*l)[coluna].asString() : std::string();
    }
    double preco(int64_t produto) const { return precoDeVenda(shop_, produto); }
    // The product's unit abbreviation (the "un" column), or empty when the product is unknown.
    std::string unidade(int64_t produto) const {
        const json::Object* p = linha("produtos", produto);
        return p ? texto("produtos_unidades", (*p)["unidade_id"].asInteger(), "un") : std::string();
    }
    std::string marca(int64_t produto) const {
        const json::Object* p = linha("produtos", produto);
        return p ? texto("produtos_marcas", (*p)["marca_id"].asInteger(), "descricao") : std::string();
    }
    // Copies six fixed columns of the company row; an unknown company gives an empty object.
    json::Object empresa(int64_t id) const {
        json::Object e;
        if (const json::Object* l = linha("empresa", id))
            for (const char* nome : {"fantasia", "nomeresumido", "empresa", "endereco", "numero", "telefone"})
                e.put(nome, (*l)[nome]);
        return e;
    }
    // The first company whose nomeresumido equals the name exactly, or 0 when none does.
    int64_t empresaPorNome(const std::string& nome) const {
        for (const json::Value& r : shop_.rows("empresa"))
            if (r.asObject()["nomeresumido"].asString() == nome) return r.asObject()["id"].asInteger();
        return 0;
    }
    // A customer's name: of the shop's people or of one a terminal registered.
    std::string nomeCliente(int64_t id) const {
        const std::optional<json::Object> p = knownPerson(state_, shop_, id);
        return p ? (*p)["nome"].asString() : std::string();
    }
    json::Object cliente(int64_t id) const {
        // An unknown person is built from an empty object, so the answer still carries the id with
        // empty texts.
        const json::Object p = knownPerson(state_, shop_, id).value_or(json::Object());
        json::Object endereco = principalAddress(p);
        json::Object c;
        c.put("id", id);
        c.put("nome", p["nome"].asString());
        c.put("endereco", endereco["endereco"].asString());
        c.put("numero", endereco["numero"].asString());
        c.put("fone", principalPhone(p));
        c.put("cpf_cnpj", p["cpf_cnpj"].asString());
        return c;
    }

  private:
    const SampleShop& shop_;
    const httplib::Server& server_;
    const BackOfficeState& state_;
};

// ---- the origin sales

struct ItemVenda {
    // Derived, not stored: the sale id × 100 + the item's position counting from 1.
    int64_t id = 0;  // sale item id
    int64_t produto = 0;
    double quantidade = 0;
    double valor = 0;
};

struct Venda {
    json::Object linha;  // as in vendas.json
    QDateTime emitida;   // its issue moment (historico_routes.h: saleMoment)
    QDate emissao;       // its day at the back office's offset
    std::vector<ItemVenda> itens;
    double total = 0;
};

// Lists the shop's and the terminals' sales of type "venda" that are not cancelled, with item ids,
// unit values and totals derived the same way on every call. The routes can therefore find a sale
// or item again across requests.
std::vector<Venda> vendas(const Loja& loja, const fs::path& dataDir) {
    std::vector<Venda> out;
    const json::Array todas = loja.vendas(dataDir / "historico");
    for (const json::Value& v : todas) {
        const json::Object& o = v.asObject();
        if (o["tipo"].asString() != "venda" || o["status"].asString() == "cancelada") continue;
        Venda venda;
        venda.linha = o;
        venda.emitida = saleMoment(o);
        venda.emissao = venda.emitida.date();
        // The values a terminal sent with its sale; the sample's own sales at the shop's table 1.
        int64_t n = 0;
        for (const SaleItem& i : saleItems(o)) {
            ItemVenda item;
            // Example: the third item of sale 42 gets id 4203. documentoAberto relies on id / 100
            // to find the sale.
            item.id = o["id"].asInteger() * 100 + ++n;
            item.produto = i.produto;
            item.quantidade = i.quantidade;
            item.valor = i.unitario ? *i.unitario : loja.preco(item.produto);
            // The sum of the items' subtotals, each sent or rounded from quantity × value. A total
            // the terminal sent replaces it below.
            venda.total += i.subtotal ? *i.subtotal : centavos(item.quantidade * item.valor);
            venda.itens.push_back(item);
        }
        venda.total = centavos(sentTotal(o).value_or(venda.total));
        out.push_back(std::move(venda));
    }
    return out;
}

// The first sale with that id, or nullptr. The pointer refers into the given vector, which must
// outlive it.
const Venda* vendaDe(const std::vector<Venda>& todas, int64_t id) {
    for (const Venda& v : todas)
        if (v.linha["id"].asInteger() == id) return &v;
    return nullptr;
}

// What active returns already took of a sale item.
double devolvido(const ReturnStore& s, int64_t vendaItem) {
    // Only active returns count, so cancelling a return makes its quantities available again.
    // Seeded returns carry no items and take nothing.
    double total = 0;
    for (const json::Object& d : s.returns) {
        if (!d["ativo"].asBoolean()) continue;
        for (const json::Value& i : d["itens"].asArray())
            if (inteiro(i.asObject()["venda_item_id"]) == vendaItem)
                total += numero(i.asObject()["quantidade"]);
    }
    return total;
}

double escolhido(const json::Object& aberta, int64_t vendaItem) {
    // The same item can be picked several times into an open return, so its picked quantities are
    // summed.
    double total = 0;
    for (const json::Value& i : aberta["itens"].asArray())
        if (inteiro(i.asObject()["venda_item_id"]) == vendaItem) total += numero(i.asObject()["quantidade"]);
    return total;
}

// One return line at the sale's unit value with no discount; sub_total is the quantity × value
// rounded to cents.
json::Object linhaItem(const Loja& loja, const ItemVenda& item, double quantidade) {
    json::Object l;
    l.put("produto_id", item.produto);
    l.put("n_marca", loja.marca(item.produto));
    l.put("descricao", loja.texto("produtos", item.produto, "descricao"));
    l.put("n_unidade", loja.unidade(item.produto));
    l.put("quantidade", quantidade);
    l.put("valor_unitario", item.valor);
    l.put("valor_final", item.valor);
    l.put("aliq_desconto", 0);
    l.put("vl_desconto", 0);
    l.put("sub_total", centavos(quantidade * item.valor));
    l.put("venda_item_id", item.id);
    return l;
}

// The open return as the back office answers it.
json::Object documentoAberto(const ReturnStore& s, const Loja& loja, const Venda& venda,
                             const std::string& protocolo, const json::Object& aberta) {
    const json::Object& v = venda.linha;
    json::Object d;
    d.put("protocolo", protocolo);
    d.put("id", v["id"]);
    d.put("data_emissao", isoBackOffice(venda.emitida));
    d.put("documento", v["documento"]);
    // Model 2 for sales abbreviated "NFC" and 3 for any other.
    const int64_t modelo = v["abreviacao"].asString() == "NFC" ? 2 : 3;
    d.put("n_modelo_documento", loja.texto("modelo_documento", modelo, "descricao"));
    const int64_t prazo = v["prazo_id"].asInteger();
    d.put("n_prazo", loja.texto("prazo_pagamento", prazo, "descricao"));
    const json::Object* p = loja.linha("prazo_pagamento", prazo);
    d.put("n_meio_pagamento",
          loja.texto("meios_pagamento", p ? (*p)["meio_pagamento_id"].asInteger() : 0, "descricao"));
    d.put("total_nota", venda.total);
    d.put("n_cliente", loja.nomeCliente(v["cliente_id"].asInteger()));
    d.put("n_vendedor", loja.texto("pessoas", v["vendedor_id"].asInteger(), "nome"));
    d.put("n_unidade", loja.texto("empresa", v["empresa_id"].asInteger(), "nomeresumido"));
    json::Array selecionado, disponivel, devolvidos;
    // totalSelecionado adds the picked lines' values, and registro counts the picked pieces.
    double totalSelecionado = 0, registro = 0;
    for (const ItemVenda& item : venda.itens) {
        const double q = escolhido(aberta, item.id);
        if (q > 0) {
            json::Object l = linhaItem(loja, item, q);
            totalSelecionado += l["sub_total"].asNumber();
            registro += q;
            selecionado.add(std::move(l));
        }
        // What is still returnable is sold − already returned − picked here. For example, 3 sold,
        // 1 returned and 1 picked leaves 1. Anything at zero, to seven places, is left out of
        // "disponivel".
        const double resta = item.quantidade - devolvido(s, item.id) - q;
        if (setecasas(resta) > 0)
            disponivel.add(json::Object{{"descricao", loja.texto("produtos", item.produto, "descricao")},
                                        {"medida_descricao", loja.unidade(item.produto)},
                                        {"produto_id", item.produto},
                                        {"venda_item_id", item.id},
                                        {"quantidade", resta},
                                        {"valor_final", item.valor}});
    }
    for (const json::Object& r : s.returns) {
        if (!r["ativo"].asBoolean()) continue;
        for (const json::Value& i : r["itens"].asArray()) {
            json::Object item = i.asObject();
            const int64_t id = inteiro(item["venda_item_id"]);
            // Past return lines are tied to this sale through the item id scheme: id / 100 is the
            // sale id.
            if (id / 100 != v["id"].asInteger()) continue;
            json::Object l;
            l.put("devolucao_id", r["id"]);
            l.put("venda_item_id", id);
            l.put("data_emissao", r["data_emissao"]);
            for (const char* nome : {"produto_id", "n_marca", "n_unidade", "quantidade", "valor_unitario",
                                     "aliq_desconto", "valor_final", "sub_total", "descricao"})
                l.put(nome, item[nome]);
            devolvidos.add(std::move(l));
        }
    }
    d.put("total", json::Object{{"selecionado", centavos(totalSelecionado)}, {"registro", registro}});
    d.put("selecionado", std::move(selecionado));
    d.put("disponivel", std::move(disponivel));
    d.put("devolvidos", std::move(devolvidos));
    return d;
}

json::Object* devolucaoDe(ReturnStore& s, int64_t id) {
    for (json::Object& d : s.returns)
        if (d["id"].asInteger() == id) return &d;
    return nullptr;
}

// Vouchers are found by "numero", not by "id"; the two differ for vouchers taken from sales whose
// code is a number.
json::Object* valeDe(ReturnStore& s, int64_t numeroVale) {
    for (json::Object& v : s.vouchers)
        if (v["numero"].asInteger() == numeroVale) return &v;
    return nullptr;
}

// A new confirmed return and its credit voucher, under the store's lock.
json::Object& registrar(ReturnStore& s, json::Object documento) {
    const int64_t credito = ++s.lastVoucher;
    documento.set("id", ++s.lastId);
    documento.set("credito_id", credito);
    documento.set("ativo", true);
    s.vouchers.push_back(json::Object{
        {"id", credito}, {"numero", credito}, {"valor", documento["total_devolucao"]}, {"status", "A"}});
    s.returns.push_back(std::move(documento));
    return s.returns.back();
}

void semear(ReturnStore& s, const Loja& loja, const fs::path& dataDir) {
    // The flag is set before reading, so seeding runs at most once per store, and restore can
    // carry the flag over.
    if (s.seeded) return;
    s.seeded = true;
    const json::Value devolucoes = lerArquivo(dataDir / "historico" / "devolucoes.json");
    for (const json::Value& v : devolucoes.asArray()) {
        json::Object d = v.asObject();
        // "dias" is turned into an issue moment relative to today, and the company is resolved
        // from its short name. The items are emptied, so seeded returns never block any sale item.
        const QDate emissao = hojeBackOffice().addDays(-d["dias"].asInteger());
        d.removeAll("dias");
        d.set("data_emissao", momento(emissao));
        const int64_t cliente = d["cliente_id"].asInteger();
        d.set("n_cliente", loja.nomeCliente(cliente));
        const int64_t empresa = loja.empresaPorNome(d["n_empresa_devolucao"].asString());
        d.set("empresa_devolucao_id", empresa);
        d.set("empresa", loja.empresa(empresa));
        d.set("cliente", loja.cliente(cliente));
        d.set("itens", json::Array{});
        const int64_t credito = d["credito_id"].asInteger();
        // Only active seeded returns with a credit id get a voucher.
        if (credito > 0 && d["ativo"].asBoolean())
            s.vouchers.push_back(json::Object{
                {"id", credito}, {"numero", credito}, {"valor", d["total_devolucao"]}, {"status", "A"}});
        s.returns.push_back(std::move(d));
    }
    const json::Value vales = lerArquivo(dataDir / "vendas" / "vales_credito.json");
    // vales_credito.json is an object keyed by voucher code. Each code is kept as "chave" for the
    // voucher lookup route.
    for (const auto& [chave, vale] : vales.asObject()) {
        json::Object v = vale.asObject();
        v.set("chave", chave);
        s.vouchers.push_back(std::move(v));
    }
}

bool contemSemCaixa(const std::string& texto, const std::string& parte) {
    // Case-insensitive and trimmed; an empty or blank part matches every text.
    return QString::fromStdString(texto).contains(QString::fromStdString(parte).trimmed(),
                                                  Qt::CaseInsensitive);
}

// An absent field means no bound. A field that is present but is not a yyyy-MM-dd string gives a
// 400.
std::optional<QDate> dataOpcional(const json::Object& corpo, const char* nome) {
    const json::Value* v = corpo.find(nome);
    if (!v) return std::nullopt;
    const QDate d =
        v->isString() ? QDate::fromString(QString::fromStdString(v->asString()), "yyyy-MM-dd") : QDate();
    if (!d.isValid()) recusar(400, std::string("Data inválida em ") + nome);
    return d;
}

std::optional<int64_t> idTexto(const json::Object& corpo, const char* nome) {
    const json::Value* v = corpo.find(nome);
    if (!v) return std::nullopt;
    // Accepts either a string or a JSON number, through its JSON text, so 7 and "7" both give 7.
    // Anything else that is present gives a 400.
    const std::optional<int64_t> n = platform::text::parseWhole(v->isString() ? v->asString() : v->toJson());
    if (!n) recusar(400, std::string("Campo ") + nome + " inválido");
    return n;
}

QDate diaDe(const std::string& iso) {
    return diaBackOffice(iso);
}

}  // namespace

// ---------------------------------------------------------------------------------------------

std::optional<json::Object> ReturnStore::document(int64_t id) const {
    std::lock_guard lock(mutex);
    // The const_cast only lets the shared lookup run; the document is copied out while the lock is
    // held.
    json::Object* d = devolucaoDe(const_cast<ReturnStore&>(*this), id);
    if (!d) return std::nullopt;
    return *d;
}

std::optional<json::Object> ReturnStore::voucher(int64_t numeroVale) const {
    std::lock_guard lock(mutex);
    json::Object* v = valeDe(const_cast<ReturnStore&>(*this), numeroVale);
    if (!v) return std::nullopt;
    return *v;
}

std::map<int64_t, std::string> ReturnStore::cancellations() const {
    std::lock_guard lock(mutex);
    return cancelled;
}

void ReturnStore::takeSale(const json::Object& venda) {
    // Takes the store's lock itself, so it must not be called while a route handler already holds
    // it.
    std::lock_guard lock(mutex);
    // The change the sale gave as a credit voucher: the customer holds its code, which the
    // voucher route finds it by; the same code again (the sale's fiscal copy, a retry) is the same
    // voucher.
    if (const json::Value* troco = venda.find("valeCredito"); troco && troco->isObject()) {
        json::Object vale = troco->asObject();
        const std::string codigo(platform::text::trimBlanks(vale["codigooff"].asString()));
        const bool guardado = std::any_of(vouchers.begin(), vouchers.end(),
                                          [&](json::Object& v) { return v["chave"].asString() == codigo; });
        // A blank code is ignored. A code already kept as a voucher's "chave" adds nothing, so the
        // same sale sent twice makes one voucher.
        if (!codigo.empty() && !guardado) {
            const int64_t id = ++lastVoucher;
            const std::string status = vale["status"].asString();
            // The voucher number is the code when it is a whole number, else the new id. The
            // status defaults to "P" when the sale sends none.
            vouchers.push_back(json::Object{{"id", id},
                                            {"numero", platform::text::parseWhole(codigo).value_or(id)},
                                            {"valor", numero(vale["valor"])},
                                            {"status", status.empty() ? std::string("P") : status},
                                            {"chave", codigo}});
        }
    }
    const json::Value* pagamento = venda.find("pagamento");
    if (!pagamento || !pagamento->isArray()) return;
    for (const json::Value& p : pagamento->asArray()) {
        if (!p.isObject()) continue;
        json::Object linha = p.asObject();
        // Payments by voucher mark the voucher with that "id" as used ("U"); a voucher id of 0 or
        // below marks nothing.
        if (linha["tipo_liquidacao"].asString() != "vale") continue;
        const int64_t id = inteiro(linha["vale_id"]);
        for (json::Object& v : vouchers)
            if (id > 0 && v["id"].asInteger() == id) v.set("status", "U");
    }
}

// A snapshot of the whole store, counters included, in the shape restore reads back.
json::Value ReturnStore::kept() const {
    std::lock_guard lock(mutex);
    json::Object k;
    k.put("seeded", seeded);
    k.put("lastId", lastId);
    k.put("lastVoucher", lastVoucher);
    k.put("lastProtocol", lastProtocol);
    json::Array r, v, c;
    for (const json::Object& d : returns)
        r.add(d);
    for (const json::Object& d : vouchers)
        v.add(d);
    for (const auto& [id, motivo] : cancelled)
        c.add(json::Object{{"id", id}, {"motivo", motivo}});
    json::Object o;
    for (const auto& [protocolo, aberta] : open)
        o.put(protocolo, aberta);
    k.put("returns", std::move(r));
    k.put("vouchers", std::move(v));
    k.put("cancelled", std::move(c));
    k.put("open", std::move(o));
    return k;
}

// A value that is not an object leaves the store untouched. Otherwise every field and list is
// replaced, not merged.
void ReturnStore::restore(const json::Value& v) {
    if (!v.isObject()) return;
    json::Object k = v.asObject();
    std::lock_guard lock(mutex);
    seeded = k["seeded"].asBoolean();
    lastId = k["lastId"].asInteger();
    lastVoucher = k["lastVoucher"].asInteger();
    lastProtocol = k["lastProtocol"].asInteger();
    returns.clear();
    vouchers.clear();
    cancelled.clear();
    open.clear();
    for (const json::Value& d : k["returns"].asArray())
        returns.push_back(d.asObject());
    for (const json::Value& d : k["vouchers"].asArray())
        vouchers.push_back(d.asObject());
    for (const json::Value& d : k["cancelled"].asArray())
        cancelled[d.asObject()["id"].asInteger()] = d.asObject()["motivo"].asString();
    for (const auto& [protocolo, aberta] : k["open"].asObject())
        open[protocolo] = aberta.asObject();
}

void addDevolucaoRoutes(httplib::Server& server, BackOfficeState& state, ShopSource shop, fs::path dataDir) {
    // One store per call, shared by every route and by the registry. It is also registered with
    // guardarParte under "returns".
    auto store = std::make_shared<ReturnStore>();
    registro().guardar(state, store);
    guardarParte(state, "returns", store);
    BackOfficeState* st = &state;
    // Every route: the bearer token, the store seeded and locked, then the handler; a refusal or a
    // fault answers {"msg"}.
    auto rota = [st, store, shop, dataDir, &server](auto tratar) {
        return
            [st, store, shop, dataDir, &server, tratar](const httplib::Request& req, httplib::Response& res) {
                atender(req, res, *st, [&] {
                    const Loja loja(shop(), server, *st);
                    // The lock covers seeding and the whole handler, so concurrent requests on the
                    // same store run one after another.
                    std::lock_guard lock(store->mutex);
                    semear(*store, loja, dataDir);
                    tratar(req, res, *store, loja, dataDir);
                });
            };
    };
    using Req = const httplib::Request&;
    using Res = httplib::Response&;

    server.Post(R"(/api/v1/vendas/devolucao/listar/?)",
                rota([](Req req, Res res, ReturnStore& s, const Loja&, const fs::path&) {
                    const json::Object corpo = corpoObjeto(req);
                    const json::Value* ativo = corpo.find("ativo");
                    // ativo is required and must be a boolean; it picks either the active or the
                    // cancelled returns.
                    if (!ativo || !ativo->isBoolean()) recusar(400, "Campo ativo inválido");
                    const std::optional<int64_t> cliente = idTexto(corpo, "cliente_id");
                    const std::optional<int64_t> credito = idTexto(corpo, "credito_id");
                    const std::optional<QDate> inicio = dataOpcional(corpo, "emissao_inicial");
                    const std::optional<QDate> fim = dataOpcional(corpo, "emissao_final");
                    std::optional<std::string> empresa;
                    // The branch filter must be an array holding exactly one string.
                    if (const json::Value* e = corpo.find("empresa_devolucao")) {
                        if (!e->isArray() || e->asArray().size() != 1 || !e->asArray().begin()->isString())
                            recusar(400, "Campo empresa_devolucao inválido");
                        empresa = e->asArray().begin()->asString();
                    }
                    const std::string nome = corpo["n_cliente"].asString();
                    json::Array linhas;
                    double total = 0;
                    for (json::Object& d : s.returns) {
                        if (d["ativo"].asBoolean() != ativo->asBoolean()) continue;
                        if (cliente && d["cliente_id"].asInteger() != *cliente) continue;
                        if (credito && d["credito_id"].asInteger() != *credito) continue;
                        const QDate emissao = diaDe(d["data_emissao"].asString());
                        if ((inicio && emissao < *inicio) || (fim && emissao > *fim)) continue;
                        if (empresa && d["empresa_devolucao_id"].asString() != *empresa) continue;
                        if (!contemSemCaixa(d["n_cliente"].asString(), nome)) continue;
                        json::Object l;
                        for (const char* campo :
                             {"cliente_id", "id", "n_empresa_venda", "n_empresa_devolucao", "total_devolucao",
                              "n_vendedor", "n_operador", "credito_id", "data_emissao", "n_cliente"})
                            l.put(campo, d[campo]);
                        // The total adds the listed returns only and is rounded to cents.
                        total += d["total_devolucao"].asNumber();
                        linhas.add(std::move(l));
                    }
                    json::Object resposta;
                    resposta.put("resultado", std::move(linhas));
                    resposta.put("total", json::Object{{"total_devolucao", centavos(total)}});
                    responder(res, resposta);
                }));

    server.Post(
        R"(/api/v1/vendas/devolucao/listarvendas/?)",
        rota([](Req req, Res res, ReturnStore&, const Loja& loja, const fs::path& pasta) {
            json::Object f = corpoObjeto(req);
            const std::optional<QDate> inicio = dataOpcional(f, "emissao_inicial");
            const std::optional<QDate> fim = dataOpcional(f, "emissao_final");
            const std::string produto(platform::text::trimBlanks(f["produto_id"].asString()));
            const std::string clienteId(platform::text::trimBlanks(f["cliente_id"].asString()));
            json::Array linhas;
            for (const Venda& v : vendas(loja, pasta)) {
                json::Object o = v.linha;
                if ((inicio && v.emissao < *inicio) || (fim && v.emissao > *fim)) continue;
                // Only the first entry of "empresas" is compared with the sale's company; an empty
                // array filters nothing.
                if (const json::Value* e = f.find("empresas");
                    e && e->isArray() && !e->asArray().empty() &&
                    e->asArray().begin()->asString() != o["empresa_id"].asString())
                    continue;
                // The salesperson filter applies only when vendedor_id is present in the body.
                if (f.find("vendedor_id") && f["vendedor_id"].asInteger() != o["vendedor_id"].asInteger())
                    continue;
                if (!clienteId.empty() && clienteId != o["cliente_id"].asString()) continue;
                const std::string nome = loja.nomeCliente(o["cliente_id"].asInteger());
                if (!contemSemCaixa(nome, f["n_cliente"].asString())) continue;
                // A product filter keeps only sales with at least one item of that product id,
                // compared as text.
                if (!produto.empty() && std::none_of(v.itens.begin(), v.itens.end(), [&](const ItemVenda& i) {
                        return std::to_string(i.produto) == produto;
                    }))
                    continue;
                const int64_t modelo = o["abreviacao"].asString() == "NFC" ? 2 : 3;
                linhas.add(json::Object{
                    {"nome", nome},
                    {"venda_id", o["id"]},
                    {"n_modelo", loja.texto("modelo_documento", modelo, "abreviacao")},
                    {"documento", o["documento"].asString()},
                    {"data_emissao", isoBackOffice(v.emitida)},
                    {"total_nota", v.total},
                    {"n_vendedor", loja.texto("pessoas", o["vendedor_id"].asInteger(), "nome")},
                    {"n_unidade", loja.texto("empresa", o["empresa_id"].asInteger(), "nomeresumido")}});
            }
            responder(res, json::Object{{"resultado", std::move(linhas)}});
        }));

    server.Get(R"(/api/v1/vendas/devolucao/venda/([^/]+)/?)",
               rota([](Req req, Res res, ReturnStore& s, const Loja& loja, const fs::path& pasta) {
                   const std::vector<Venda> todas = vendas(loja, pasta);
                   const std::optional<int64_t> id = platform::text::parseWhole(req.matches[1].str());
                   const Venda* venda = id ? vendaDe(todas, *id) : nullptr;
                   if (!venda) recusar(404, "Venda não localizada");
                   // The protocol header is reused only when it names an open return for this same
                   // sale. Otherwise a new protocol is made with no items; for example,
                   // lastProtocol 4 gives "DEV5".
                   std::string protocolo = req.get_header_value("protocolo");
                   const auto aberta = s.open.find(protocolo);
                   if (aberta == s.open.end() || aberta->second["venda_id"].asInteger() != *id) {
                       protocolo = "DEV" + std::to_string(++s.lastProtocol);
                       s.open[protocolo] = json::Object{{"venda_id", *id}, {"itens", json::Array{}}};
                   }
                   responder(res, json::Object{{"resultado", documentoAberto(s, loja, *venda, protocolo,
                                                                             s.open[protocolo])}});
               }));

    server.Post(
        R"(/api/v1/vendas/devolucao/item/?)",
        rota([](Req req, Res res, ReturnStore& s, const Loja& loja, const fs::path& pasta) {
            json::Object corpo = corpoObjeto(req);
            const auto aberta = s.open.find(corpo["protocolo"].asString());
            if (aberta == s.open.end()) recusar(404, "Protocolo não localizado");
            if (!corpo["venda_id"].isInteger() ||
                corpo["venda_id"].asInteger() != aberta->second["venda_id"].asInteger())
                recusar(400, "Venda não pertence ao protocolo");
            const std::vector<Venda> todas = vendas(loja, pasta);
            const Venda* venda = vendaDe(todas, corpo["venda_id"].asInteger());
            if (!venda) recusar(404, "Venda não localizada");
            const json::Value* itens = corpo.find("itens");
            if (!itens || !itens->isArray() || itens->asArray().empty())
                recusar(400, "Nenhum item informado");
            // The items are added to a copy, so a refusal partway through leaves the open return
            // as it was.
            json::Object nova = aberta->second;
            for (const json::Value& v : itens->asArray()) {
                json::Object i = v.isObject() ? v.asObject() : json::Object();
                const int64_t itemId = inteiro(i["venda_item_id"]);
                const double q = numero(i["quantidade"]);
                const auto item = std::find_if(venda->itens.begin(), venda->itens.end(),
                                               [&](const ItemVenda& x) { return x.id == itemId; });
                if (item == venda->itens.end()) recusar(400, "Item não pertence à venda");
                // The check counts items picked earlier in this same request. For example, with 2
                // sold and 1 already picked, asking for 1.5 is refused.
                const double resta = item->quantidade - devolvido(s, itemId) - escolhido(nova, itemId);
                if (q <= 0 || setecasas(q) > setecasas(resta))
                    recusar(400, "Quantidade inválida para o item " + std::to_string(itemId));
                nova["itens"].asArray().add(json::Object{{"venda_item_id", itemId}, {"quantidade", q}});
            }
            aberta->second = std::move(nova);
            responder(res, json::Object{{"resultado",
                                         documentoAberto(s, loja, *venda, aberta->first, aberta->second)}});
        }));

    server.Delete(
        R"(/api/v1/vendas/devolucao/item/(\d+)/?)",
        rota([](Req req, Res res, ReturnStore& s, const Loja& loja, const fs::path& pasta) {
            const auto aberta = s.open.find(req.get_header_value("protocolo"));
            if (aberta == s.open.end()) recusar(404, "Protocolo não localizado");
            const int64_t itemId = std::stoll(req.matches[1].str());
            json::Array restantes;
            bool achou = false;
            // Every entry of that sale item is removed, since picking the same item again adds
            // another entry.
            for (const json::Value& v : aberta->second["itens"].asArray()) {
                if (inteiro(v.asObject()["venda_item_id"]) == itemId) {
                    achou = true;
                    continue;
                }
                restantes.add(v);
            }
            if (!achou) recusar(404, "Item não localizado na devolução");
            aberta->second.set("itens", std::move(restantes));
            const std::vector<Venda> todas = vendas(loja, pasta);
            const Venda* venda = vendaDe(todas, aberta->second["venda_id"].asInteger());
            if (!venda) recusar(404, "Venda não localizada");
            responder(res, json::Object{{"resultado",
                                         documentoAberto(s, loja, *venda, aberta->first, aberta->second)}});
        }));

    server.Post(R"(/api/v1/vendas/devolucao/?)",
                rota([](Req req, Res res, ReturnStore& s, const Loja& loja, const fs::path& pasta) {
                    json::Object corpo = corpoObjeto(req);
                    const auto aberta = s.open.find(corpo["protocolo"].asString());
                    if (aberta == s.open.end()) recusar(404, "Protocolo não localizado");
                    // The venda_id of the body and of the open return are compared as text.
                    if (corpo["venda_id"].asString() != aberta->second["venda_id"].asString())
                        recusar(400, "Venda não pertence ao protocolo");
                    if (aberta->second["itens"].asArray().empty()) recusar(400, "Nenhum item selecionado");
                    const std::vector<Venda> todas = vendas(loja, pasta);
                    const Venda* venda = vendaDe(todas, aberta->second["venda_id"].asInteger());
                    if (!venda) recusar(404, "Venda não localizada");
                    const json::Object& v = venda->linha;
                    json::Object d;
                    const int64_t cliente = v["cliente_id"].asInteger();
                    d.put("cliente_id", cliente);
                    d.put("id", 0);
                    d.put("n_empresa_venda",
                          loja.texto("empresa", v["empresa_id"].asInteger(), "nomeresumido"));
                    // Returns with an origin sale are always booked at company 1, with user 1 as
                    // the operator.
                    d.put("n_empresa_devolucao", loja.texto("empresa", 1, "nomeresumido"));
                    d.put("empresa_devolucao_id", 1);
                    d.put("n_vendedor", loja.texto("pessoas", v["vendedor_id"].asInteger(), "nome"));
                    d.put("n_operador", loja.texto("usuarios", 1, "nome_completo"));
                    d.put("venda_id", v["id"]);
                    d.put("data_emissao", agora());
                    d.put("n_cliente", loja.nomeCliente(cliente));
                    d.put("obs", corpo["obs"].asString());
                    d.put("empresa", loja.empresa(1));
                    d.put("cliente", loja.cliente(cliente));
                    json::Array itens;
                    double total = 0;
                    for (const ItemVenda& item : venda->itens) {
                        const double q = escolhido(aberta->second, item.id);
                        if (q <= 0) continue;
                        json::Object l = linhaItem(loja, item, q);
                        total += l["sub_total"].asNumber();
                        itens.add(std::move(l));
                    }
                    d.put("total_devolucao", centavos(total));
                    d.put("itens", std::move(itens));
                    // The open return is dropped before it is registered; its protocol cannot be
                    // used again afterwards.
                    s.open.erase(aberta);
                    responder(res, registrar(s, std::move(d)));
                }));

    server.Post(
        R"(/api/v1/vendas/devolucao-sem-origem/?)",
        rota([](Req req, Res res, ReturnStore& s, const Loja& loja, const fs::path&) {
            json::Object corpo = corpoObjeto(req);
            const json::Value* itens = corpo.find("itens");
            // This refusal is written here with {"resultado": {"msg"}}, unlike the {"msg"} answers
            // of recusar.
            if (!itens || !itens->isArray() || itens->asArray().empty()) {
                res.status = 400;
                res.set_content(
                    json::Object{{"resultado", json::Object{{"msg", "Nenhum item informado"}}}}.toJson(),
                    kJson);
                return;
            }
            const int64_t cliente = inteiro(corpo["cliente_id"]);
            const int64_t empresa = inteiro(corpo["empresa_devolucao_id"]);
            json::Object d;
            d.put("cliente_id", cliente);
            d.put("id", 0);
            d.put("n_empresa_venda",
                  loja.texto("empresa", inteiro(corpo["empresa_venda_id"]), "nomeresumido"));
            d.put("n_empresa_devolucao", loja.texto("empresa", empresa, "nomeresumido"));
            d.put("empresa_devolucao_id", empresa);
            d.put("n_vendedor", loja.texto("pessoas", inteiro(corpo["vendedor_id"]), "nome"));
            d.put("n_operador", loja.texto("usuarios", inteiro(corpo["operador_id"]), "nome_completo"));
            d.put("venda_id", 0);
            d.put("data_emissao", corpo["data_emissao"].asString());
            d.put("n_cliente", loja.nomeCliente(cliente));
            d.put("obs", corpo["obs"].asString());
            d.put("empresa", loja.empresa(empresa));
            d.put("cliente", loja.cliente(cliente));
            // The totals, the issue moment and the items are stored as the body sends them,
            // without checking them against any sale.
            d.put("total_devolucao", numero(corpo["total_devolucao"]));
            d.put("total_custo", numero(corpo["total_custo"]));
            d.put("itens", *itens);
            const json::Object& nova = registrar(s, std::move(d));
            responder(res, json::Object{{"resultado", json::Object{{"id", nova["id"]}}}});
        }));

    server.Get(R"(/api/v1/vendas/devolucao/(\d+)/report/?)",
               rota([](Req req, Res res, ReturnStore& s, const Loja&, const fs::path&) {
                   // Only a JSON report is served, and it is asked for through the kind-report
                   // header.
                   if (req.get_header_value("kind-report") != "json")
                       recusar(400, "Formato do relatório inválido");
                   json::Object* d = devolucaoDe(s, std::stoll(req.matches[1].str()));
                   if (!d) recusar(404, "Devolução não localizada");
                   responder(res, *d);
               }));

    server.Delete(R"(/api/v1/vendas/devolucao/(\d+)/?)",
                  rota([](Req req, Res res, ReturnStore& s, const Loja&, const fs::path&) {
                      json::Object* d = devolucaoDe(s, std::stoll(req.matches[1].str()));
                      if (!d) recusar(404, "Devolução não localizada");
                      if (!(*d)["ativo"].asBoolean()) recusar(400, "Devolução já cancelada");
                      // A return whose voucher was already used cannot be cancelled. Otherwise its
                      // voucher goes to status "c", and the reason from the motivo header is kept
                      // by return id.
                      json::Object* vale = valeDe(s, (*d)["credito_id"].asInteger());
                      if (vale && (*vale)["status"].asString() == "U")
                          recusar(400, "Vale crédito da devolução já utilizado");
                      if (vale) vale->set("status", "c");
                      d->set("ativo", false);
                      s.cancelled[(*d)["id"].asInteger()] = req.get_header_value("motivo");
                      responder(res, json::Object{{"msg", "Devolução cancelada"}});
                  }));

    server.Get(R"(/finance/voucher-credit/([^/]+)/?)",
               rota([](Req req, Res res, ReturnStore& s, const Loja&, const fs::path&) {
                   const std::string chave = req.matches[1].str();
                   const json::Object* achado = nullptr;
                   // The loop does not stop at a match, so the last voucher with that key wins. A
                   // key that no voucher holds is then tried as a voucher number.
                   for (json::Object& v : s.vouchers)
                       if (v["chave"].asString() == chave) achado = &v;
                   if (!achado)
                       if (const std::optional<int64_t> n = platform::text::parseWhole(chave))
                           achado = valeDe(s, *n);
                   if (!achado) recusar(404, "Vale não localizado");
                   json::Object vale = *achado;
                   // The answer is a copy without the internal "chave" field.
                   vale.removeAll("chave");
                   responder(res, vale);
               }));
}

ReturnStore& returnStore(const BackOfficeState& state) {
    // Throws logic_error when addDevolucaoRoutes was never called for this state.
    const std::shared_ptr<ReturnStore> found = registro().achar(state);
    if (!found) throw std::logic_error("this back office has no return routes");
    return *found;
}

ReturnStore& returnStore(SampleBackOffice& backOffice) {
    return returnStore(backOffice.state());
}

}  // namespace pdv::test
