/*
 * Cash-register routes of the sample back office: withdrawals and supplies, closing, the closing
 * preview, notes, store-credit settlements ("baixas") and gift-voucher history. Each server gets
 * its own Caixas store, reached through a registry keyed by the server's address. This lets the
 * free functions of caixa_routes.h read it, and guardarParte keeps it in the state file under
 * "caixas". The registers themselves are BackOfficeState's stored rows; Caixas adds closings, cash
 * moves and notes to them. A closing's expected amounts are rebuilt on each request from the
 * opening balance, the uploaded sales, the moves and both kinds of settlement.
 */
#include "support/backoffice/caixa_routes.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "platform/format/format.h"
#include "platform/text/ascii.h"
#include "platform/text/numbers.h"
#include "support/backoffice/backoffice_clock.h"
#include "support/backoffice/person_routes.h"
#include "support/backoffice/prevenda_routes.h"
#include "support/backoffice/route_kit.h"
#include "support/backoffice/upload_routes.h"

namespace pdv::test {

namespace {

namespace json = platform::json;
namespace fs = std::filesystem;

// Amounts are summed in whole cents so that many small values do not drift: 12.34 gives 1234.
int64_t centavos(double v) {
    return std::llround(v * 100);
}

// The way back to reais: 1234 gives 12.34.
double reais(int64_t c) {
    return static_cast<double>(c) / 100;
}

// A settlement of store-credit instalments.
struct Baixa {
    int64_t id = 0;
    json::Object corpo;
};

// What the routes of one server keep.
struct Caixas {
    std::mutex mutex;
    std::map<int64_t, CaixaRegistrado> caixas;
    std::vector<Baixa> baixas;
    // Ids are pre-incremented, so the first move is 7001 and the first settlement 9501.
    int64_t ultimoMovimento = 7000;
    int64_t ultimaBaixa = 9500;
    // Copied under the lock and called outside it after every route, so the hook may call
    // caixaRegistrado without deadlocking.
    std::function<void(const httplib::Request&)> depois;  // aoAtenderNoCaixa
    const httplib::Server* server = nullptr;              // whose uploads the registers took

    // operator[] creates an empty entry the first time an id is touched, with its id set. Any
    // route that reaches this line for an existing register makes one.
    CaixaRegistrado& caixa(int64_t id) {
        CaixaRegistrado& c = caixas[id];
        c.id = id;
        return c;
    }

    // Everything kept, taken under the store's lock: each register's closings, last closing, notes
    // and moves, the settlements and both id counters.
    json::Value kept() {
        std::lock_guard lock(mutex);
        json::Object out;
        json::Array lista;
        for (const auto& [id, c] : caixas) {
            json::Object& o = lista.addObject();
            o.put("id", id);
            o.put("fechamentos", c.fechamentos);
            o.put("fechamento", c.fechamento);
            json::Array notas;
            for (const std::string& n : c.notas)
                notas.add(n);
            o.put("notas", std::move(notas));
            json::Array movimentos;
            for (const json::Object& m : c.movimentos)
                movimentos.add(m);
            o.put("movimentos", std::move(movimentos));
        }
        out.put("caixas", std::move(lista));
        json::Array baixasKept;
        for (const Baixa& b : baixas) {
            json::Object& o = baixasKept.addObject();
            o.put("id", b.id);
            o.put("corpo", b.corpo);
        }
        out.put("baixas", std::move(baixasKept));
        out.put("ultimoMovimento", ultimoMovimento);
        out.put("ultimaBaixa", ultimaBaixa);
        return out;
    }

    // Anything that is not an object is ignored, and the store is left as it is. Otherwise the
    // saved content replaces the store whole, counters included, so new ids continue after the
    // restored ones.
    void restore(const json::Value& v) {
        if (!v.isObject()) return;
        json::Object o = v.asObject();
        std::lock_guard lock(mutex);
        caixas.clear();
        baixas.clear();
        for (const json::Value& item : o["caixas"].asArray()) {
            json::Object i = item.asObject();
            CaixaRegistrado& c = caixa(i["id"].asInteger());
            c.fechamentos = static_cast<int>(i["fechamentos"].asInteger());
            c.fechamento = i["fechamento"].asObject();
            for (const json::Value& n : i["notas"].asArray())
                c.notas.push_back(n.asString());
            for (const json::Value& m : i["movimentos"].asArray())
                c.movimentos.push_back(m.asObject());
        }
        for (const json::Value& item : o["baixas"].asArray()) {
            json::Object i = item.asObject();
            baixas.push_back({i["id"].asInteger(), i["corpo"].asObject()});
        }
        ultimoMovimento = o["ultimoMovimento"].asInteger();
        ultimaBaixa = o["ultimaBaixa"].asInteger();
    }
};

// Guards registro, which several servers' routes may reach at once.
std::mutex registroMutex;
// Weak pointers, so the registry never keeps a server's store alive after its routes are gone.
std::map<const httplib::Server*, std::weak_ptr<Caixas>> registro;

// Null when routes were never added to that server or its store has been released.
std::shared_ptr<Caixas> caixasDe(const httplib::Server& server) {
    std::lock_guard lock(registroMutex);
    auto it = registro.find(&server);
    return it == registro.end() ? nullptr : it->second.lock();
}

// Text that is not a whole number, or one that is 0 or negative, is refused with 400 "<oque>
// inválido".
int64_t idDe(const std::string& texto, const char* oque) {
    const std::optional<int64_t> id = platform::text::parseWhole(texto);
    if (!id || *id <= 0) recusar(400, std::string(oque) + " inválido");
    return *id;
}

// The register the back office keeps under that id; refused when it has none.
StoredRegister registroCaixa(const BackOfficeState& state, int64_t id) {
    // Linear search over a copy of the register list. Only ids the back office gave out through
    // storeRegister are found.
    for (const StoredRegister& r : state.registers())
        if (r.id == id) return r;
    recusar(404, "Caixa não localizado");
}

// Closed either by the close route (fechamentos counted here) or by an uploaded row whose status,
// blanks trimmed, is "F", as an offline closing sends it.
bool fechado(const StoredRegister& r, const CaixaRegistrado& c) {
    json::Object row = r.row;
    return c.fechamentos > 0 || platform::text::trimBlanks(row["status"].asString()) == "F";
}

// The kind of the closing an amount paid by that kind counts in: "dinheiro" for cash, cheques
// and change, "debito", "credito", "vale"; "" for the others.
std::string especie(const std::string& tipo) {
    // Cash, cheques and change all count in the cash drawer's total.
    if (tipo == "efetivo" || tipo == "cheque" || tipo == "troco") return "dinheiro";
    if (tipo == "debito" || tipo == "credito" || tipo == "vale") return tipo;
    // Payment kinds not named here are left out of every total.
    return {};
}

// A value that is not an array, or an element that is not an object, is skipped rather than
// refused. Each payment adds its cents to its kind.
void somarLiquidacoes(std::map<std::string, int64_t>& somas, const json::Value& linhas) {
    if (!linhas.isArray()) return;
    for (const json::Value& v : linhas.asArray()) {
        if (!v.isObject()) continue;
        json::Object l = v.asObject();
        const std::string e =
            especie(std::string(platform::text::trimBlanks(l["tipo_liquidacao"].asString())));
        if (!e.empty()) somas[e] += centavos(l["valor"].asNumber());
    }
}

// The amounts the register should hold by kind, in cents.
std::map<std::string, int64_t> esperado(const httplib::Server& server, const BackOfficeState& state,
                                        const StoredRegister& r, const CaixaRegistrado& c,
                                        const std::vector<Baixa>& baixas) {
    // Kinds with no amount are absent; callers read them with operator[] and get 0.
    std::map<std::string, int64_t> somas;
    json::Object row = r.row;
    // Example: opening 100.00, a cash sale of 50.00 and a withdrawal of 30.00 give 12000 cents
    // under "dinheiro".
    somas["dinheiro"] += centavos(row["saldo_abertura"].asNumber());
    try {
        // Sales are matched to this register by the caixa_id of the uploaded sale.
        for (const UploadedEntry& e : uploadStore(server).entries()) {
            if (e.kind != "venda") continue;
            json::Object entrada = json::parseObject(e.body);
            json::Object venda = entrada["venda"].asObject();
            if (venda["caixa_id"].asInteger() != r.id) continue;
            // A sale's fiscal copy carries the sale's payments again: the sale counts once.
            if (isFiscalCopy(venda)) continue;
            somarLiquidacoes(somas, venda["pagamento"]);
        }
    } catch (const std::out_of_range&) {
        // A server without the upload route took no sales.
    }
    for (const json::Object& m : c.movimentos) {
        json::Object mov = m;
        const int64_t valor = centavos(mov["valor"].asNumber());
        // Withdrawals subtract from the cash and every other move adds to it; moves never touch
        // the card or voucher totals.
        somas["dinheiro"] += mov["tipo"].asString() == "sangria" ? -valor : valor;
    }
    // Store-credit settlements count on the register their body names in caixa_id.
    for (const Baixa& b : baixas) {
        json::Object corpo = b.corpo;
        if (corpo["caixa_id"].asInteger() == r.id) somarLiquidacoes(somas, corpo["liquidacoes"]);
    }
    // The sales pending payment settled on this register (prevenda_routes.h).
    try {
        for (json::Object corpo : prevendaState(state).settlements())
            if (corpo["caixa_id"].asInteger() == r.id) somarLiquidacoes(somas, corpo["liquidacoes"]);
    } catch (const std::logic_error&) {
        // A back office without the pre-sale routes settled none.
    }
    return somas;
}

// A withdrawal takes no more than the cash the drawer should hold now (what its closing would
// expect): one above it is refused (caixas.mutex held).
void recusarSangriaSemDinheiro(const Caixas& caixas, const BackOfficeState& state, const StoredRegister& r,
                               const CaixaRegistrado& c, double valor) {
    // The caller holds caixas.mutex, so the settlements read here cannot change during the check.
    const int64_t dinheiro = esperado(*caixas.server, state, r, c, caixas.baixas)["dinheiro"];
    // Equal is allowed. With 120.00 expected, a withdrawal of 120.00 passes and 120.01 (12001
    // cents against 12000) is refused; the message shows the cash in pt-BR format.
    if (centavos(valor) > dinheiro)
        recusar(400,
                "Valor da sangria maior que o saldo em dinheiro do caixa (" +
                    platform::format::formatFloat("#,##0.00", reais(dinheiro), platform::format::ptBR()) +
                    ")");
}

// Joined with commas and no spaces, for example "A,B"; an empty list gives "".
std::string juntar(const std::vector<std::string>& textos) {
    std::string out;
    for (const std::string& t : textos)
        out += (out.empty() ? "" : ",") + t;
    return out;
}

// The whole file is parsed as one JSON object; a file that cannot be opened throws
// std::runtime_error naming its path.
json::Object lerArquivo(const fs::path& arquivo) {
    std::ifstream in(arquivo, std::ios::binary);
    if (!in) throw std::runtime_error("dados ausentes: " + arquivo.string());
    return json::parseObject(std::string(std::istreambuf_iterator<char>(in), {}));
}

const json::Object* linhaLoja(const SampleShop& shop, std::string_view tabela, int64_t id) {
    for (const json::Value& r : shop.rows(tabela))
        if (r.asObject()["id"].asInteger() == id) return &r.asObject();
    return nullptr;
}

}  // namespace

// A copy, taken under the lock; nullopt when the server has no store or that id was never touched.
std::optional<CaixaRegistrado> caixaRegistrado(const httplib::Server& server, int64_t id) {
    auto caixas = caixasDe(server);
    if (!caixas) return std::nullopt;
    std::lock_guard lock(caixas->mutex);
    auto it = caixas->caixas.find(id);
    if (it == caixas->caixas.end()) return std::nullopt;
    return it->second;
}

// Replaces any earlier hook; an empty function turns it off. Without routes on that server nothing
// is set.
void aoAtenderNoCaixa(const httplib::Server& server, std::function<void(const httplib::Request&)> hook) {
    auto caixas = caixasDe(server);
    if (!caixas) return;
    std::lock_guard lock(caixas->mutex);
    caixas->depois = std::move(hook);
}

void aplicarBaixasCrediario(const httplib::Server& server, json::Array& itens) {
    auto caixas = caixasDe(server);
    if (!caixas) return;
    // Cents paid per financeiro_id, summed over every settlement. This lets several partial
    // settlements of one instalment add up.
    std::map<int64_t, int64_t> pago;
    {
        std::lock_guard lock(caixas->mutex);
        for (const Baixa& b : caixas->baixas) {
            json::Object corpo = b.corpo;
            for (const json::Value& v : corpo["itens"].asArray()) {
                json::Object i = v.asObject();
                // A waiver settles the interest and fine it gives up.
                pago[i["financeiro_id"].asInteger()] +=
                    centavos(i["valor_pago"].asNumber()) + centavos(i["dispensas_juros_multa"].asNumber());
            }
        }
    }
    json::Array restantes;
    // Instalments without a settlement stay untouched. Those paid in full (nothing left, or
    // overpaid) are dropped, and the rest keep only what is still due.
    for (json::Value& v : itens) {
        json::Object& i = v.asObject();
        const auto it = pago.find(i["financeiro_id"].asInteger());
        if (it == pago.end()) {
            restantes.add(std::move(i));
            continue;
        }
        // Example: 150.00 to pay, with 100.00 paid and 0 waived, leaves 5000 cents, so the item is
        // shown as 50.00.
        const int64_t falta = centavos(i["valor_pagar"].asNumber()) - it->second;
        if (falta <= 0) continue;
        // What is still due is the instalment's amount: interest and fine went with the payment.
        for (const char* campo : {"valor_juros", "valor_multa", "valor_desconto"})
            i.set(campo, 0);
        i.set("valor", reais(falta));
        i.set("valor_pagar", reais(falta));
        restantes.add(std::move(i));
    }
    itens = std::move(restantes);
}

// The first settlement of that id, reshaped as a receipt; nullopt for an unknown id or a server
// without these routes.
std::optional<json::Object> reciboBaixaCrediario(const httplib::Server& server, int64_t baixa) {
    auto caixas = caixasDe(server);
    if (!caixas) return std::nullopt;
    std::lock_guard lock(caixas->mutex);
    for (const Baixa& b : caixas->baixas) {
        if (b.id != baixa) continue;
        json::Object corpo = b.corpo;
        json::Object recibo;
        recibo.put("id", b.id);
        recibo.put("caixa_id", corpo["caixa_id"]);
        recibo.put("datacriacao", corpo["data_quitacao"]);
        // The instalments as the back office lists them: "parcela" and "parcela_de" as numbers.
        json::Array itens;
        for (const json::Value& v : corpo["itens"].asArray()) {
            json::Object i = v.asObject();
            const std::string parcela = i["parcela"].asString();
            // "2/3" gives parcela 2 and parcela_de 3; a part that does not parse becomes 0, and
            // text without a slash is left as it came.
            const auto barra = parcela.find('/');
            if (barra != std::string::npos) {
                i.set("parcela", platform::text::parseWhole(parcela.substr(0, barra)).value_or(0));
                i.set("parcela_de", platform::text::parseWhole(parcela.substr(barra + 1)).value_or(0));
            }
            itens.add(std::move(i));
        }
        recibo.put("itens", std::move(itens));
        recibo.put("liquidacoes", corpo["liquidacoes"]);
        return recibo;
    }
    return std::nullopt;
}

// The bodies as they arrived, oldest first.
std::vector<json::Object> baixasCrediario(const httplib::Server& server) {
    std::vector<json::Object> out;
    auto caixas = caixasDe(server);
    if (!caixas) return out;
    std::lock_guard lock(caixas->mutex);
    for (const Baixa& b : caixas->baixas)
        out.push_back(b.corpo);
    return out;
}

void addCaixaRoutes(httplib::Server& server, BackOfficeState& state, ShopSource shop,
                    const fs::path& dataDir) {
    // Shared between the routes' handlers, the registry and the kept part, so the store lives as
    // long as any of them holds it.
    auto caixas = std::make_shared<Caixas>();
    caixas->server = &server;
    {
        std::lock_guard lock(registroMutex);
        // Entries of servers whose stores are gone are dropped first, so an address reused by a
        // new server is not taken for the old one.
        std::erase_if(registro, [](const auto& item) { return item.second.expired(); });
        registro[&server] = caixas;
    }
    // Kept in the state file under "caixas"; this is registered here, which per backoffice_state.h
    // must come before keepIn().
    guardarParte(state, "caixas", caixas);

    // Every route: the bearer token, then the handler under the store's lock; a refusal answers
    // {"msg"}.
    auto rota = [&state, caixas](auto tratar) {
        // After the handler returns, the state file is written if anything kept changed, and only
        // then is the test's hook called.
        return [&state, caixas, tratar](const httplib::Request& req, httplib::Response& res) {
            atender(req, res, state, [&] {
                tratar(req, res);
                state.save();
                std::function<void(const httplib::Request&)> depois;
                {
                    std::lock_guard lock(caixas->mutex);
                    depois = caixas->depois;
                }
                if (depois) depois(req);
            });
        };
    };

    server.Post(R"(/finance/cashier/checkout/([^/]+)/([^/]+)/?)",
                rota([&state, caixas, shop](const httplib::Request& req, httplib::Response& res) {
                    // The register id comes from the path, and the move kind, "sangria" or
                    // "supply", follows it.
                    const int64_t id = idDe(req.matches[1].str(), "Caixa");
                    const std::string tipo = req.matches[2].str();
                    if (tipo != "sangria" && tipo != "supply") recusar(400, "Tipo de movimento inválido");
                    const json::Object corpo = corpoObjeto(req);
                    json::Object c = corpo;
                    if (!c["valor"].isNumber() || c["valor"].asNumber() <= 0) recusar(400, "Valor inválido");
                    // Looked up before the store's lock is taken; an unknown register answers 404.
                    const StoredRegister r = registroCaixa(state, id);
                    std::lock_guard lock(caixas->mutex);
                    CaixaRegistrado& registrado = caixas->caixa(id);
                    // Moves are only taken while the register is open.
                    if (fechado(r, registrado)) recusar(400, "Caixa já fechado");
                    if (tipo == "sangria")
                        recusarSangriaSemDinheiro(*caixas, state, r, registrado, c["valor"].asNumber());
                    json::Object row = r.row;
                    const SampleShop& loja = shop();
                    const int64_t pessoa = c["pessoa_id"].asInteger();
                    // The move is put down to the register's operator, whatever user sent it.
                    const int64_t operador = row["operador_id"].asInteger();
                    json::Object mov;
                    mov.put("id", ++caixas->ultimoMovimento);
                    mov.put("tipo", tipo);
                    mov.put("caixa_id", id);
                    mov.put("operador_id", operador);
                    const json::Object* usuario = linhaLoja(loja, "usuarios", operador);
                    mov.put("n_operador", usuario ? json::Object(*usuario)["nome_completo"].asString() : "");
                    mov.put("datacriacao",
                            platform::format::instant().toString(Qt::ISODateWithMs).toStdString());
                    mov.put("valor", c["valor"].asNumber());
                    mov.put("obs", c["obs"].asString());
                    mov.put("pessoa_id", pessoa);
                    const std::optional<json::Object> p =
                        pessoa > 0 ? knownPerson(state, loja, pessoa) : std::nullopt;
                    mov.put("n_pessoa", p ? (*p)["nome"].asString() : "");
                    const json::Object* empresa = linhaLoja(loja, "empresa", c["empresa_id"].asInteger());
                    mov.put("empresa", empresa ? *empresa : json::Object());
                    // Stored after every check has passed, so a refused move leaves no trace and
                    // uses no id.
                    registrado.movimentos.push_back(mov);
                    // For a move, the logged documento is the register's id.
                    state.logDocument("movimento", tipo, mov["id"].toJson(), std::to_string(id),
                                      mov["valor"].toJson(), state.apelidoOf(r.terminal));
                    responder(res, json::Object{{"report", std::move(mov)}});
                }));

    server.Put(R"(/finance/cashier/([^/]+)/close/?)",
               rota([&state, caixas](const httplib::Request& req, httplib::Response& res) {
                   const int64_t id = idDe(req.matches[1].str(), "Caixa");
                   json::Object corpo = corpoObjeto(req);
                   // All four counted amounts must be JSON numbers; a missing one is refused
                   // rather than taken as zero.
                   for (const char* campo : {"saldo_fechamento", "saldo_fechamentocredito",
                                             "saldo_fechamentodebito", "saldo_fechamentovale"})
                       if (!corpo[campo].isNumber())
                           recusar(400, std::string("Campo ") + campo + " inválido");
                   const StoredRegister r = registroCaixa(state, id);
                   std::lock_guard lock(caixas->mutex);
                   CaixaRegistrado& registrado = caixas->caixa(id);
                   if (fechado(r, registrado)) recusar(400, "Caixa já fechado");
                   // Counted here and in the register list too, so later moves and a second
                   // closing are refused whichever of the two is read.
                   ++registrado.fechamentos;
                   registrado.fechamento = corpo;
                   // The register list has it closed, with the amounts counted.
                   state.closeRegister(id, corpo, isoBackOffice(agoraBackOffice()));
                   // The logged total is the four amounts added in cents: 100.00, 20.00, 30.00 and
                   // 0 give 150.00.
                   int64_t contado = 0;
                   for (const char* campo : {"saldo_fechamento", "saldo_fechamentocredito",
                                             "saldo_fechamentodebito", "saldo_fechamentovale"})
                       contado += centavos(corpo[campo].asNumber());
                   state.logDocument("fechamento", "caixa", std::to_string(id), "",
                                     json::Value(reais(contado)).toJson(), state.apelidoOf(r.terminal));
                   responder(res, json::Object{{"msg", "Caixa fechado"}});
               }));

    server.Get(R"(/finance/cashier/([^/]+)/preview/?)",
               rota([&state, &server, caixas](const httplib::Request& req, httplib::Response& res) {
                   const int64_t id = idDe(req.matches[1].str(), "Caixa");
                   const StoredRegister r = registroCaixa(state, id);
                   std::lock_guard lock(caixas->mutex);
                   CaixaRegistrado& registrado = caixas->caixa(id);
                   // Closed by its close call or by the closed row an offline closing uploaded.
                   if (!fechado(r, registrado)) recusar(400, "Caixa não fechado");
                   auto somas = esperado(server, state, r, registrado, caixas->baixas);
                   // A register closed by the route shows the amounts it was closed with, and one
                   // closed offline shows those of its uploaded row.
                   json::Object informado = registrado.fechamentos > 0 ? registrado.fechamento : r.row;
                   json::Object p;
                   p.put("esperado_fechamento", reais(somas["dinheiro"]));
                   p.put("esperado_fechamentodebito", reais(somas["debito"]));
                   p.put("esperado_fechamentocredito", reais(somas["credito"]));
                   p.put("esperado_fechamentovale", reais(somas["vale"]));
                   for (const char* campo : {"saldo_fechamento", "saldo_fechamentodebito",
                                             "saldo_fechamentocredito", "saldo_fechamentovale"})
                       p.put(campo, informado[campo].asNumber());
                   responder(res, p);
               }));

    server.Put(R"(/finance/cashier/([^/]+)/note/?)",
               rota([&state, caixas](const httplib::Request& req, httplib::Response& res) {
                   // Notes need only a known register; they are taken on open and closed registers
                   // alike.
                   const int64_t id = idDe(req.matches[1].str(), "Caixa");
                   json::Object corpo = corpoObjeto(req);
                   (void)registroCaixa(state, id);
                   std::lock_guard lock(caixas->mutex);
                   caixas->caixa(id).notas.push_back(corpo["obs"].asString());
                   responder(res, json::Object{{"msg", "Informativo registrado"}});
               }));

    server.Post(R"(/finance/bill/credit/pay/?)",
                rota([&state, caixas](const httplib::Request& req, httplib::Response& res) {
                    json::Object corpo = corpoObjeto(req);
                    if (!corpo["liquidacoes"].isArray() || corpo["liquidacoes"].asArray().empty())
                        recusar(400, "Informe as liquidações");
                    if (!corpo["itens"].isArray() || corpo["itens"].asArray().empty())
                        recusar(400, "Informe os itens");
                    // The settlement must name a register the back office holds (404 otherwise);
                    // an open one is not required.
                    const StoredRegister r = registroCaixa(state, corpo["caixa_id"].asInteger());
                    std::lock_guard lock(caixas->mutex);
                    const int64_t id = ++caixas->ultimaBaixa;
                    // Kept before logging, so the settlement counts at once in the closing of its
                    // register and in aplicarBaixasCrediario.
                    caixas->baixas.push_back({id, corpo});
                    // Its number: the documents of the instalments it pays; its total: what pays them.
                    std::vector<std::string> documentos;
                    for (const json::Value& v : corpo["itens"].asArray()) {
                        const std::string d = json::Object(v.asObject())["documento"].asString();
                        // Each document appears once in the logged number, even when several of
                        // its instalments are paid.
                        if (std::find(documentos.begin(), documentos.end(), d) == documentos.end())
                            documentos.push_back(d);
                    }
                    int64_t pago = 0;
                    for (const json::Value& v : corpo["liquidacoes"].asArray())
                        pago += centavos(json::Object(v.asObject())["valor"].asNumber());
                    state.logDocument("baixa", "crediario", std::to_string(id), juntar(documentos),
                                      json::Value(reais(pago)).toJson(), state.apelidoOf(r.terminal));
                    responder(res, json::Object{{"report", json::Object{{"id", id}}}});
                }));

    // The history file is read again on each request, keyed by the voucher code from the path; an
    // unknown code answers an empty array.
    const fs::path historico = dataDir / "vendas" / "vales_presente_historico.json";
    server.Get(R"(/finance/gift-voucher/([^/]+)/historic/?)",
               rota([historico](const httplib::Request& req, httplib::Response& res) {
                   const json::Object dados = lerArquivo(historico);
                   const json::Value* movimentos = dados.find(req.matches[1].str());
                   responder(res, movimentos ? *movimentos : json::Value(json::Array()));
               }));
}

}  // namespace pdv::test
