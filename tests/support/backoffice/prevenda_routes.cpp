#include "support/backoffice/prevenda_routes.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>

#include "platform/text/ascii.h"
#include "platform/text/numbers.h"
#include "support/backoffice/backoffice_clock.h"
#include "support/backoffice/route_kit.h"
#include "support/backoffice/sample_back_office.h"
#include "support/backoffice/upload_routes.h"
#include "support/shop/sample_shop.h"

namespace pdv::test {

namespace {

namespace json = platform::json;
namespace fs = std::filesystem;

RegistroPorBackOffice<PrevendaState>& registro() {
    static RegistroPorBackOffice<PrevendaState> r;
    return r;
}

json::Value lerArquivo(const fs::path& arquivo) {
    return lerJson(arquivo, "dados ausentes");
}

double centavos(double v) {
    return std::round(v * 100.0) / 100.0;
}

int64_t inteiro(const json::Value* v) {
    if (!v || v->isNull()) return 0;
    if (v->isNumber()) return v->asInteger();
    if (v->isString()) return platform::text::parseWhole(v->asString()).value_or(0);
    return 0;
}

const json::Object* linha(const SampleShop& shop, std::string_view tabela, int64_t id) {
    for (const json::Value& r : shop.rows(tabela))
        if (r.asObject()["id"].asInteger() == id) return &r.asObject();
    return nullptr;
}
std::string texto(const SampleShop& shop, std::string_view tabela, int64_t id, std::string_view coluna) {
    const json::Object* l = linha(shop, tabela, id);
    return l ? (*l)[coluna].asString() : std::string();
}

// A quote of the sample history as the terminal's sale document: the vendas columns and the items
// with the venda_itens columns it needs to show and close them.
json::Object pedidoDoHistorico(const SampleShop& shop, const json::Object& venda, bool ganho,
                               int64_t serie = 4) {
    json::Object d;
    const int64_t id = venda["id"].asInteger();
    d.put("id", id);
    d.put("documento", venda["documento"]);
    d.put("serie_id", serie);
    d.put("empresa_id", venda["empresa_id"]);
    d.put("pdv_id", 0);
    d.put("cliente_id", venda["cliente_id"]);
    d.put("vendedor_id", venda["vendedor_id"]);
    d.put("prazo_id", venda["prazo_id"]);
    d.put("tabela_id", 1);
    d.put("armazenamento_id", 1);
    d.put("modalidade_id", 1);
    d.put("canal_venda_id", 1);
    d.put("operacao", "S");
    d.put("status", venda.contains("status") ? venda["status"] : json::Value("salva"));
    d.put("orcamento_ganho", ganho || venda["ganho"].asBoolean());
    // The quote's validity, a date: valid for its days from the day it was issued.
    d.put("orcamento_validade", hojeBackOffice()
                                    .addDays(venda["validade_dias"].asInteger() - venda["dias"].asInteger())
                                    .toString("yyyy-MM-dd")
                                    .toStdString());
    d.put("data_emissao", hojeBackOffice()
                              .addDays(-venda["dias"].asInteger())
                              .toString("yyyy-MM-ddT12:00:00.000Z")
                              .toStdString());
    json::Array itens;
    double total = 0;
    for (const json::Value& i : venda["itens"].asArray()) {
        const int64_t produto = i.asArray().begin()[0].asInteger();
        const double quantidade = i.asArray().begin()[1].asNumber();
        const double unitario = precoDeVenda(shop, produto);
        const double custo = linha(shop, "produtos", produto)
                                 ? (*linha(shop, "produtos", produto))["preco_custo"].asNumber()
                                 : 0;
        const double valor = centavos(quantidade * unitario);
        total += valor;
        json::Object item;
        item.put("id", 0);
        item.put("venda_id", id);
        item.put("produto_id", produto);
        item.put("grade_id", 0);
        item.put("descricao", texto(shop, "produtos", produto, "descricao"));
        item.put("gtin", texto(shop, "produtos", produto, "gtin"));
        item.put("referencia", texto(shop, "produtos", produto, "referencia"));
        item.put("ncm", texto(shop, "produtos", produto, "ncm_id"));
        item.put("tabela_id", 1);
        item.put("armazenamento_id", 1);
        item.put("quantidade", quantidade);
        item.put("valor", unitario);
        item.put("valor_unitario", unitario);
        item.put("valor_final", unitario);
        item.put("vl_desconto", 0);
        item.put("aliq_desconto", 0);
        item.put("vl_produtos", valor);
        item.put("sub_total", valor);
        item.put("custo_unitario", custo);
        item.put("vl_custo", centavos(custo * quantidade));
        item.put("lucro", centavos(valor - custo * quantidade));
        item.put("promocional", "false");
        item.put("status", "salva");
        itens.add(std::move(item));
    }
    d.put("total_produtos", centavos(total));
    d.put("total_nota", centavos(total));
    d.put("itens", std::move(itens));
    return d;
}

json::Object* pedidoGuardado(PrevendaState& s, int64_t id) {
    for (json::Object& o : s.orders)
        if (o["id"].asInteger() == id) return &o;
    return nullptr;
}

// Reads what terminals uploaded since the last look: pre-sales get the back office's id, sales
// close their pre-sale and win their quote. Called with the state's lock held.
void lerUploads(PrevendaState& s, const httplib::Server& server) {
    for (const UploadedEntry& e : uploadStore(server).entries()) {
        if (e.number <= s.uploadsSeen) continue;
        s.uploadsSeen = e.number;
        json::Object corpo;
        try {
            corpo = json::parseObject(e.body);
        } catch (const std::exception&) {
            continue;
        }
        if (e.kind == "preVenda") {
            json::Object pre = corpo["preVenda"].asObject();
            pre.set("status", "pre-venda");
            // A pre-sale imported and parked again replaces the one it came from, under that id,
            // and frees it; once that one was closed, the new parking is ignored.
            const int64_t origem = inteiro(pre.find("pre_venda_id"));
            if (json::Object* anterior = origem > 0 ? pedidoGuardado(s, origem) : nullptr) {
                if ((*anterior)["status"].asString() != "pre-venda") continue;
                s.editing.erase(origem);
                pre.set("id", origem);
                *anterior = std::move(pre);
                continue;
            }
            pre.set("id", ++s.lastId);
            s.orders.push_back(std::move(pre));
        } else if (e.kind == "venda") {
            json::Object& venda = corpo["venda"].asObject();
            const int64_t origem = inteiro(venda.find("pre_venda_id"));
            json::Object* pre = pedidoGuardado(s, origem);
            if (pre && (*pre)["status"].asString() == "pre-venda") {
                // The sale made of a pre-sale frees it: charged, it is closed; voided, it is offered
                // again.
                s.editing.erase(origem);
                if (venda["status"].asString() != "inutilizada") {
                    pre->set("status", "faturada");
                    pre->set("faturada_por", json::Object{{"pdv_id", inteiro(venda.find("pdv_id"))},
                                                          {"hibrido_id", inteiro(venda.find("hibrido_id"))}});
                }
            }
            if (const int64_t quote = inteiro(venda.find("orcamento_id")); quote > 0) s.won.insert(quote);
        }
    }
}

// A "yyyy-mm-dd hh:mm" text in UTC, read with no zone of the machine's (none of whose hours it may
// skip); nothing when it does not read.
std::optional<QDateTime> momentoUtcSemFuso(std::string texto) {
    if (texto.size() != 16 || texto[10] != ' ') return std::nullopt;
    texto[10] = 'T';
    return platform::format::parseIso8601(texto);
}

json::Object linhaPreVenda(const SampleShop& shop, json::Object& pre) {
    json::Object l;
    l.put("id", pre["id"]);
    l.put("documento", pre["documento"].asString());
    l.put("data_emissao", pre["data_emissao"]);
    const int64_t cliente = inteiro(pre.find("cliente_id"));
    l.put("nome", cliente > 0 ? texto(shop, "pessoas", cliente, "nome") : std::string("Consumidor"));
    l.put("n_prazo", texto(shop, "prazo_pagamento", inteiro(pre.find("prazo_id")), "descricao"));
    l.put("n_vendedor", texto(shop, "pessoas", inteiro(pre.find("vendedor_id")), "nome"));
    l.put("total_nota", pre["total_nota"].asNumber());
    l.put("comanda", pre["comanda"].asString());
    l.put("total_produtos", pre["total_produtos"].asNumber());
    l.put("status", pre["status"]);
    return l;
}

bool contemTexto(const json::Value& lista, const std::string& valor) {
    if (!lista.isArray()) return false;
    for (const json::Value& v : lista.asArray())
        if ((v.isString() ? v.asString() : v.toJson()) == valor) return true;
    return false;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// PrevendaState

std::optional<json::Object> PrevendaState::order(int64_t id) const {
    std::lock_guard lock(mutex);
    if (readUploads) readUploads();
    for (const json::Object& o : orders)
        if (o["id"].asInteger() == id) return o;
    return std::nullopt;
}
std::vector<json::Object> PrevendaState::preSales() const {
    std::lock_guard lock(mutex);
    if (readUploads) readUploads();
    std::vector<json::Object> out;
    for (const json::Object& o : orders)
        if (o.contains("comanda")) out.push_back(o);
    return out;
}
std::vector<json::Object> PrevendaState::ordersSentBack() const {
    std::lock_guard lock(mutex);
    if (readUploads) readUploads();
    return sentBack;
}
std::vector<int64_t> PrevendaState::editsCancelled() const {
    std::lock_guard lock(mutex);
    if (readUploads) readUploads();
    return cancelled;
}
bool PrevendaState::beingEdited(int64_t id) const {
    std::lock_guard lock(mutex);
    if (readUploads) readUploads();
    return editing.count(id) > 0;
}
std::vector<json::Object> PrevendaState::settlements() const {
    std::lock_guard lock(mutex);
    if (readUploads) readUploads();
    return settlementBodies;
}
std::set<int64_t> PrevendaState::settled() const {
    std::lock_guard lock(mutex);
    if (readUploads) readUploads();
    return settledSales;
}

json::Value PrevendaState::kept() const {
    std::lock_guard lock(mutex);
    json::Object k;
    json::Array o, b, c, e, w, st, ss;
    for (const json::Object& x : orders)
        o.add(x);
    for (const json::Object& x : sentBack)
        b.add(x);
    for (int64_t x : cancelled)
        c.add(x);
    for (int64_t x : editing)
        e.add(x);
    for (int64_t x : won)
        w.add(x);
    for (const json::Object& x : settlementBodies)
        st.add(x);
    for (int64_t x : settledSales)
        ss.add(x);
    k.put("orders", std::move(o));
    k.put("sentBack", std::move(b));
    k.put("cancelled", std::move(c));
    k.put("editing", std::move(e));
    k.put("won", std::move(w));
    k.put("settlements", std::move(st));
    k.put("settled", std::move(ss));
    k.put("uploadsSeen", uploadsSeen);
    k.put("lastId", lastId);
    return k;
}

void PrevendaState::restore(const json::Value& kept) {
    if (!kept.isObject()) return;
    const json::Object& k = kept.asObject();
    std::lock_guard lock(mutex);
    auto objetos = [&k](const char* nome) {
        std::vector<json::Object> out;
        for (const json::Value& v : k[nome].asArray())
            if (v.isObject()) out.push_back(v.asObject());
        return out;
    };
    auto numeros = [&k](const char* nome) {
        std::vector<int64_t> out;
        for (const json::Value& v : k[nome].asArray())
            out.push_back(v.asInteger());
        return out;
    };
    orders = objetos("orders");
    sentBack = objetos("sentBack");
    settlementBodies = objetos("settlements");
    cancelled = numeros("cancelled");
    const auto e = numeros("editing"), w = numeros("won"), s = numeros("settled");
    editing = {e.begin(), e.end()};
    won = {w.begin(), w.end()};
    settledSales = {s.begin(), s.end()};
    uploadsSeen = k["uploadsSeen"].asInteger();
    lastId = std::max<int64_t>(80000, k["lastId"].asInteger());
}

// ---------------------------------------------------------------------------------------------
// Routes

void addPrevendaRoutes(httplib::Server& server, BackOfficeState& state, ShopSource shop,
                       const fs::path& dataDir) {
    auto estado = std::make_shared<PrevendaState>();
    registro().guardar(state, estado);
    guardarParte(state, "prevendas", estado);
    const fs::path historico = dataDir / "historico" / "vendas.json";
    const fs::path pendentes = dataDir / "vendas" / "pendentes.json";
    const httplib::Server* srv = &server;
    estado->readUploads = [srv, s = estado.get()] { lerUploads(*s, *srv); };

    // Every route: the bearer token, then the handler under the state's lock, after the uploads
    // were read; a refusal or a fault answers {"msg"}.
    auto rota = [&state, estado, shop, srv](auto tratar) {
        return [&state, estado, shop, srv, tratar](const httplib::Request& req, httplib::Response& res) {
            atender(req, res, state, [&] {
                std::lock_guard lock(estado->mutex);
                lerUploads(*estado, *srv);
                responder(res, tratar(req, *estado, shop()));
            });
        };
    };

    server.Post(
        R"(/sales/order/pre-sale/?)",
        rota([](const httplib::Request& req, PrevendaState& s, const SampleShop& loja) -> json::Value {
            json::Object corpo = corpoObjeto(req, "Corpo inválido");
            // The moment, in UTC, from which pre-sales are listed: the day's midnight at -03:00.
            const std::optional<QDateTime> desde = momentoUtcSemFuso(corpo["emissao_inicial"].asString());
            if (!desde) recusar(400, "emissao_inicial inválida");
            json::Array resultado;
            for (json::Object& pre : s.orders) {
                if (!pre.contains("comanda")) continue;
                if (!contemTexto(corpo["status"], pre["status"].asString())) continue;
                if (!contemTexto(corpo["empresas"], std::to_string(inteiro(pre.find("empresa_id")))))
                    continue;
                const std::optional<QDateTime> emissao =
                    platform::format::parseIso8601(pre["data_emissao"].asString());
                if (emissao && *emissao < *desde) continue;
                resultado.add(linhaPreVenda(loja, pre));
            }
            return json::Object{{"resultado", std::move(resultado)}};
        }));

    server.Get(R"(/sales/order/(\d+)/?)",
               rota([historico, pendentes](const httplib::Request& req, PrevendaState& s,
                                           const SampleShop& loja) -> json::Value {
                   if (req.get_header_value("kind-report") != "json") recusar(400, "Informe kind-report");
                   const int64_t id = platform::text::parseWhole(req.matches[1].str()).value_or(0);
                   const bool editar = req.get_header_value("editar") == "true";
                   std::optional<json::Object> pedido;
                   if (const json::Object* o = pedidoGuardado(s, id)) pedido = *o;
                   if (!pedido) {
                       const json::Value vendas = lerArquivo(historico);
                       for (const json::Value& v : vendas.asArray())
                           if (v.asObject()["id"].asInteger() == id &&
                               v.asObject()["tipo"].asString() == "orcamento")
                               pedido = pedidoDoHistorico(loja, v.asObject(), s.won.count(id) > 0);
                   }
                   if (!pedido) recusar(404, "Pedido não localizado");
                   if (editar && pedido->contains("comanda") && (*pedido)["status"].asString() == "faturada")
                       recusar(409, "Pré-venda já faturada");
                   if (editar) {
                       if (s.editing.count(id)) recusar(409, "Pedido em edição em outro terminal");
                       s.editing.insert(id);
                   }
                   return *pedido;
               }));

    server.Put(
        R"(/sales/order/(\d+)/?)",
        rota([&state](const httplib::Request& req, PrevendaState& s, const SampleShop&) -> json::Value {
            const int64_t id = platform::text::parseWhole(req.matches[1].str()).value_or(0);
            json::Object corpo = corpoObjeto(req, "Corpo inválido");
            if (corpo["id"].asInteger() != id) recusar(400, "Pedido diferente do informado");
            if (!s.editing.count(id)) recusar(400, "Pedido não está em edição");
            s.editing.erase(id);
            s.sentBack.push_back(corpo);
            // Saved, its items are the order's: a draft's "rascunho" becomes the order's
            // status; the cancelled ones stay so.
            std::string status(platform::text::trimBlanks(corpo["status"].asString()));
            if (status.empty() || status == "rascunho") status = "salva";
            if (json::Value* itens = corpo.find("itens"); itens && itens->isArray())
                for (json::Value& v : itens->asArray()) {
                    if (!v.isObject()) continue;
                    json::Object& item = v.asObject();
                    if (item["status"].asString().find("cancel") == std::string::npos)
                        item.set("status", status);
                }
            // The terminal that sent it back; the order keeps the one that made it.
            state.logDocument("pedido", "venda", std::to_string(id), corpo["documento"].toJson(),
                              corpo["total_nota"].toJson(), state.apelidoOf(requestTerminal(req, state)));
            if (json::Object* o = pedidoGuardado(s, id))
                *o = corpo;
            else
                s.orders.push_back(corpo);
            return json::Object{{"msg", "Pedido atualizado"}};
        }));

    server.Put(R"(/sales/order/(\d+)/cancelar-edicao/?)",
               rota([](const httplib::Request& req, PrevendaState& s, const SampleShop&) -> json::Value {
                   const int64_t id = platform::text::parseWhole(req.matches[1].str()).value_or(0);
                   if (!s.editing.count(id)) recusar(400, "Pedido não está em edição");
                   s.editing.erase(id);
                   s.cancelled.push_back(id);
                   return json::Object{{"msg", "Edição cancelada"}};
               }));

    server.Get(
        R"(/finance/cashier/checkout/list-pending-itens/?)",
        rota([pendentes](const httplib::Request&, PrevendaState& s, const SampleShop& loja) -> json::Value {
            json::Array lista;
            const json::Value dados = lerArquivo(pendentes);
            for (const json::Value& v : dados.asArray()) {
                json::Object p = v.asObject();
                if (s.settledSales.count(p["venda_id"].asInteger())) continue;
                json::Object l;
                l.put("venda_id", p["venda_id"]);
                l.put("modelo", p["modelo"]);
                l.put("documento", p["documento"]);
                l.put("data_emissao", hojeBackOffice()
                                          .addDays(-p["dias"].asInteger())
                                          .toString("yyyy-MM-ddT10:30:00")
                                          .toStdString());
                l.put("n_cliente", texto(loja, "pessoas", p["cliente_id"].asInteger(), "nome"));
                l.put("n_vendedor", texto(loja, "pessoas", p["vendedor_id"].asInteger(), "nome"));
                l.put("valor", p["valor"]);
                l.put("n_pdv", p["n_pdv"]);
                l.put("n_meio_pagamento", p["n_meio_pagamento"]);
                l.put("cliente_id", p["cliente_id"]);
                lista.add(std::move(l));
            }
            return lista;
        }));

    server.Post(
        R"(/finance/cashier/liquidate-sales/?)",
        rota([pendentes, &state](const httplib::Request& req, PrevendaState& s,
                                 const SampleShop&) -> json::Value {
            json::Object corpo = corpoObjeto(req, "Corpo inválido");
            if (!corpo["liquidacoes"].isArray() || corpo["liquidacoes"].asArray().empty())
                recusar(400, "Informe as liquidações");
            if (!corpo["vendas"].isArray() || corpo["vendas"].asArray().empty())
                recusar(400, "Informe as vendas");
            const int64_t caixa = corpo["caixa_id"].asInteger();
            bool caixaConhecido = false;
            for (const StoredRegister& r : state.registers())
                caixaConhecido = caixaConhecido || r.id == caixa;
            if (!caixaConhecido) recusar(400, "Caixa inválido");
            const json::Value lista = lerArquivo(pendentes);
            double devido = 0;
            for (const json::Value& v : corpo["vendas"].asArray()) {
                const int64_t venda = v.asInteger();
                bool achou = false;
                for (const json::Value& p : lista.asArray())
                    if (p.asObject()["venda_id"].asInteger() == venda && !s.settledSales.count(venda)) {
                        achou = true;
                        devido += p.asObject()["valor"].asNumber();
                    }
                if (!achou) recusar(400, "Venda " + std::to_string(venda) + " não está pendente");
            }
            double pago = 0;
            for (const json::Value& l : corpo["liquidacoes"].asArray())
                pago += l.asObject()["valor"].asNumber();
            if (std::llround(pago * 100) != std::llround(devido * 100))
                recusar(400, "Valor liquidado difere do total das vendas");
            std::string vendas;
            for (const json::Value& v : corpo["vendas"].asArray()) {
                s.settledSales.insert(v.asInteger());
                vendas += (vendas.empty() ? "" : ",") + v.toJson();
            }
            s.settlementBodies.push_back(corpo);
            state.logDocument("baixa", "vendas", "", vendas, json::Value(centavos(pago)).toJson(),
                              state.apelidoOf(requestTerminal(req, state)));
            return json::Object{{"msg", "Vendas baixadas"}};
        }));
}

PrevendaState& prevendaState(const BackOfficeState& state) {
    const std::shared_ptr<PrevendaState> found = registro().achar(state);
    if (!found) throw std::logic_error("back office without pre-sale routes");
    return *found;
}

PrevendaState& prevendaState(SampleBackOffice& backOffice) {
    return prevendaState(backOffice.state());
}

}  // namespace pdv::test
