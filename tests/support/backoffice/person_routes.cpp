#include "support/backoffice/person_routes.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "platform/json/json.h"
#include "platform/text/ascii.h"
#include "platform/text/numbers.h"
#include "support/backoffice/download_routes.h"
#include "support/backoffice/route_kit.h"
#include "support/backoffice/sample_back_office.h"

namespace pdv::test {

namespace json = platform::json;
using platform::text::toLowerAscii;
using platform::text::trimBlanks;

namespace {

// The credit limit the sample shop gives a customer at registration.
constexpr double kLimiteInicial = 300;

RegistroPorBackOffice<PersonState>& registro() {
    static RegistroPorBackOffice<PersonState> r;
    return r;
}

json::Array dataFile(const std::filesystem::path& dataDir, const char* name) {
    std::ifstream in(dataDir / name, std::ios::binary);
    if (!in) return {};
    std::ostringstream text;
    text << in.rdbuf();
    return json::parse(text.str()).asArray();
}

// Puts into `reply` the members of the file's row for that person (all but "pessoa_id"), when the
// file has one.
void figurasDaPessoa(const std::filesystem::path& dataDir, const char* arquivo, int64_t id,
                     json::Object& reply) {
    for (const json::Value& c : dataFile(dataDir, arquivo)) {
        json::Object linha = c.asObject();
        if (linha.integer("pessoa_id") == id) {
            linha.remove("pessoa_id");
            reply = linha;
        }
    }
}

// Puts into the record what the customer history's card shows beyond the registration kept here
// (nickname, licence, mother, income, segment, e-mails, classifications): the members of the
// person's entry in historico/pessoas.json, an object by id, when the file has one.
void fichaDoHistorico(const std::filesystem::path& dataDir, int64_t id, json::Object& record) {
    std::ifstream in(dataDir / "historico" / "pessoas.json", std::ios::binary);
    if (!in) return;
    std::ostringstream text;
    text << in.rdbuf();
    const json::Value fichas = json::parse(text.str());
    if (const json::Value* ficha = fichas.asObject().find(std::to_string(id)))
        for (const auto& [nome, valor] : ficha->asObject())
            record.set(nome, valor);
}

std::string digits(std::string_view s) {
    std::string d;
    for (char c : s)
        if (c >= '0' && c <= '9') d += c;
    return d;
}

std::string text(const json::Object& o, std::string_view member) {
    const json::Value* v = o.find(member);
    return v && !v->isNull() ? std::string(trimBlanks(v->asString())) : std::string();
}

// Check digits of a CPF (11 digits) or a CNPJ (14 digits).
bool validDocument(std::string_view doc) {
    if (doc.size() != 11 && doc.size() != 14) return false;
    if (std::all_of(doc.begin(), doc.end(), [&](char c) { return c == doc[0]; })) return false;
    auto digit = [&](std::size_t length) {
        int sum = 0;
        for (std::size_t i = 0; i < length; ++i) {
            const int weight = doc.size() == 11 ? static_cast<int>(length + 1 - i)
                                                : static_cast<int>((length - i - 1) % 8 + 2);
            sum += (doc[i] - '0') * weight;
        }
        const int rest = sum % 11;
        return doc.size() == 11 ? (rest * 10 % 11) % 10 : (rest < 2 ? 0 : 11 - rest);
    };
    const std::size_t base = doc.size() - 2;
    return digit(base) == doc[base] - '0' && digit(base + 1) == doc[base + 1] - '0';
}

// "yyyy-mm-dd" as "dd/mm/yyyy"; anything else as it is.
std::string dataBrasileira(const std::string& iso) {
    if (iso.size() < 10 || iso[4] != '-' || iso[7] != '-') return iso;
    return iso.substr(8, 2) + "/" + iso.substr(5, 2) + "/" + iso.substr(0, 4);
}

// Everything the back office knows of its people: the sample shop's and the registered ones.
class People {
  public:
    People(const SampleShop& shop, const PersonState& state) : shop_(shop), state_(state) {}

    // The person of that id (without his phones and addresses); nothing when there is none.
    std::optional<json::Object> person(std::string_view idText) const {
        const std::optional<int64_t> id = platform::text::parseWhole(idText);
        if (!id) return std::nullopt;
        for (const json::Value& p : shop_.rows("pessoas"))
            if (p.asObject()["id"].asInteger() == *id) return p.asObject();
        return state_.registered(*id);
    }

    // Every person, each with his phones and addresses.
    std::vector<json::Object> all() const {
        std::vector<json::Object> out;
        for (const json::Value& p : shop_.rows("pessoas")) {
            json::Object person = p.asObject();
            const int64_t id = person["id"].asInteger();
            person.put("fones", rowsOf("pessoas_fone", id));
            person.put("enderecos", rowsOf("pessoas_endereco", id));
            out.push_back(std::move(person));
        }
        for (json::Object& p : state_.registeredPersons())
            out.push_back(std::move(p));
        return out;
    }

    // The person's whole record as the person route answers it.
    json::Object record(const json::Object& person) const {
        const int64_t id = person["id"].asInteger();
        json::Object r;
        for (const char* m : {"id", "nome", "fantasia", "apelido", "cpf_cnpj", "rg_ie"})
            r.put(m, person[m].isNull() ? json::Value("") : person[m]);
        r.put("tipo_pessoa", toLowerAscii(text(person, "tipo_pessoa")));
        r.put("nascimento", dataBrasileira(text(person, "data_nascimento")));
        for (const char* m : {"cnh", "produtor_rural", "nome_mae"})
            r.put(m, "");
        r.put("renda", 0);
        r.put("limitecredito", person["limitecredito"].asNumber());
        r.put("obs", text(person, "obs"));
        r.put("ativo", person["ativo"].asBoolean());
        json::Array enderecos;
        json::Array fones;
        if (const std::optional<json::Object> kept = state_.registered(id)) {
            enderecos = (*kept)["enderecos"].asArray();
            fones = (*kept)["fones"].asArray();
        } else {
            enderecos = rowsOf("pessoas_endereco", id);
            fones = rowsOf("pessoas_fone", id);
        }
        for (const json::Object& a : state_.addedAddresses())
            if (a["pessoa_id"].asInteger() == id) enderecos.add(a);
        r.put("enderecos", std::move(enderecos));
        r.put("fones", std::move(fones));
        json::Array emails;
        if (!text(person, "email").empty()) {
            json::Object& e = emails.addObject();
            e.put("id", id);
            e.put("email", text(person, "email"));
        }
        r.put("emails", std::move(emails));
        r.put("classificacao", json::Array{});
        return r;
    }

  private:
    json::Array rowsOf(const char* table, int64_t id) const {
        json::Array out;
        for (const json::Value& v : shop_.rows(table))
            if (v.asObject()["pessoa_id"].asInteger() == id) out.add(v);
        return out;
    }

    const SampleShop& shop_;
    const PersonState& state_;
};

// A row as the data refresh carries it: the table's columns only, booleans as 'true'/'false'.
json::Object refreshRow(const SampleShop& shop, const char* table, const json::Object& row) {
    json::Object out;
    const std::vector<std::string> columns = shop.insertColumns(table);
    for (const auto& [name, value] : row) {
        if (std::none_of(columns.begin(), columns.end(),
                         [&](const std::string& c) { return json::equalsIgnoreCase(c, name); }))
            continue;
        out.put(name, value.isBoolean() ? json::Value(value.asBoolean() ? "true" : "false") : value);
    }
    return out;
}

void replyJson(httplib::Response& res, int status, const json::Value& body) {
    res.status = status;
    res.set_content(body.toJson(), kJson);
}

// Wraps a handler: the bearer token first; a failure inside answers 500 with its message.
template <class Handler>
auto authorized(BackOfficeState* state, Handler handler) {
    return [state, handler](const httplib::Request& req, httplib::Response& res) {
        atender(req, res, *state, [&] { handler(req, res); });
    };
}

// The CEP row of data/sample/ceps.json; nothing when the sample has none.
std::optional<json::Object> cepRow(const std::filesystem::path& dataDir, const std::string& cep) {
    for (const json::Value& v : dataFile(dataDir, "ceps.json"))
        if (v.asObject()["cep"].asString() == cep) return v.asObject();
    return std::nullopt;
}

// The request's body when it is a JSON object.
std::optional<json::Object> bodyObject(const httplib::Request& req) {
    try {
        json::Value v = json::parse(req.body);
        if (v.isObject()) return v.asObject();
    } catch (const json::ParseError&) {
    }
    return std::nullopt;
}

// Whether a number (the country code, then the phone) is on WhatsApp.
bool onWhatsApp(const std::string& number) {
    if (number.rfind("55", 0) == 0) return number.size() == 13 && number[4] == '9';
    return number.size() >= 8 && number.size() <= 15;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// PersonState

std::vector<json::Object> PersonState::registeredPersons() const {
    std::lock_guard lock(mutex_);
    return persons_;
}

std::vector<json::Object> PersonState::addedAddresses() const {
    std::lock_guard lock(mutex_);
    return addresses_;
}

std::optional<json::Object> PersonState::registered(int64_t id) const {
    std::lock_guard lock(mutex_);
    for (const json::Object& p : persons_)
        if (p["id"].asInteger() == id) return p;
    return std::nullopt;
}

json::Object PersonState::addPerson(json::Object person) {
    std::lock_guard lock(mutex_);
    const int64_t id = ++lastPerson_;
    person.set("id", id);
    for (json::Value& f : person["fones"].asArray()) {
        f.asObject().set("id", ++lastPhone_);
        f.asObject().set("pessoa_id", id);
    }
    for (json::Value& e : person["enderecos"].asArray()) {
        e.asObject().set("id", ++lastAddress_);
        e.asObject().set("pessoa_id", id);
    }
    persons_.push_back(person);
    return person;
}

json::Object PersonState::addAddress(json::Object address) {
    std::lock_guard lock(mutex_);
    address.set("id", ++lastAddress_);
    addresses_.push_back(address);
    return address;
}

json::Value PersonState::kept() const {
    std::lock_guard lock(mutex_);
    json::Object k;
    json::Array persons, addresses;
    for (const json::Object& p : persons_)
        persons.add(p);
    for (const json::Object& a : addresses_)
        addresses.add(a);
    k.put("persons", std::move(persons));
    k.put("addresses", std::move(addresses));
    k.put("lastPerson", lastPerson_);
    k.put("lastPhone", lastPhone_);
    k.put("lastAddress", lastAddress_);
    return k;
}

void PersonState::restore(const json::Value& kept) {
    const json::Object& k = kept.asObject();
    std::lock_guard lock(mutex_);
    persons_.clear();
    addresses_.clear();
    for (const json::Value& p : k["persons"].asArray())
        persons_.push_back(p.asObject());
    for (const json::Value& a : k["addresses"].asArray())
        addresses_.push_back(a.asObject());
    lastPerson_ = std::max<int64_t>(9000, k["lastPerson"].asInteger());
    lastPhone_ = std::max<int64_t>(9000, k["lastPhone"].asInteger());
    lastAddress_ = std::max<int64_t>(9000, k["lastAddress"].asInteger());
}

// ---------------------------------------------------------------------------------------------
// Routes

void addPersonRoutes(httplib::Server& server, BackOfficeState& state, ShopSource shop,
                     const std::filesystem::path& dataDir) {
    auto persons = std::make_shared<PersonState>();
    registro().guardar(state, persons);
    guardarParte(state, "persons", persons);
    BackOfficeState* s = &state;

    // The CEP of an address, and the CEPs of a street.
    server.Get(
        R"(/relationship/person/cep/([^/]*)/?)",
        authorized(s, [dataDir](const httplib::Request& req, httplib::Response& res) {
            const std::string cep = req.matches[1].str();
            if (cep.size() != 8 || digits(cep) != cep) return replyMessage(res, 400, "CEP inválido");
            json::Object reply;
            if (std::optional<json::Object> row = cepRow(dataDir, cep)) {
                reply.put("encontrado", true);
                for (const char* m : {"endereco", "complemento", "bairro", "cidade", "uf", "ibge", "pais"})
                    reply.put(m, (*row)[m]);
            } else {
                reply.put("encontrado", false);
            }
            replyJson(res, 200, reply);
        }));
    server.Post("/relationship/person/cep/address/?",
                authorized(s, [dataDir](const httplib::Request& req, httplib::Response& res) {
                    const std::optional<json::Object> body = bodyObject(req);
                    if (!body) return replyMessage(res, 400, "Corpo inválido");
                    const json::Object& b = *body;
                    const std::string rua = toLowerAscii(text(b, "logradouro"));
                    if (rua.size() < 3)
                        return replyMessage(res, 400, "Informe ao menos 3 letras do logradouro");
                    const std::string cidade = toLowerAscii(text(b, "cidade"));
                    const std::string uf = toLowerAscii(text(b, "uf"));
                    json::Array reply;
                    for (const json::Value& v : dataFile(dataDir, "ceps.json")) {
                        const json::Object& c = v.asObject();
                        if (toLowerAscii(c["endereco"].asString()).find(rua) == std::string::npos) continue;
                        if (!cidade.empty() && toLowerAscii(c["cidade"].asString()) != cidade) continue;
                        if (!uf.empty() && toLowerAscii(c["uf"].asString()) != uf) continue;
                        reply.add(c);
                    }
                    replyJson(res, 200, reply);
                }));
    // Whether a number is on WhatsApp; the number is one path segment.
    server.Get(R"(/relationship/person/check/whatsapp/(.+))",
               authorized(s, [](const httplib::Request& req, httplib::Response& res) {
                   // One segment of the path as it was sent (a "/" inside the number is %2F).
                   const std::string prefixo = "/relationship/person/check/whatsapp/";
                   std::string bruto = req.target.substr(0, req.target.find('?'));
                   if (!bruto.empty() && bruto.back() == '/') bruto.pop_back();
                   if (bruto.rfind(prefixo, 0) != 0 || bruto.find('/', prefixo.size()) != std::string::npos)
                       return replyMessage(res, 404, "Rota não encontrada");
                   // The number is read by its digits, whatever marks were typed between them.
                   const std::string number = digits(req.matches[1].str());
                   if (number.empty())
                       return replyMessage(res, 400, "Número inválido: " + req.matches[1].str());
                   json::Object reply;
                   const bool ok = onWhatsApp(number);
                   reply.put("error", !ok);
                   if (!ok) reply.put("msg", "Número sem WhatsApp");
                   replyJson(res, 200, reply);
               }));

    // A new customer.
    server.Post(
        "/relationship/person/?",
        authorized(s, [shop, persons, s, dataDir](const httplib::Request& req, httplib::Response& res) {
            const std::optional<json::Object> body = bodyObject(req);
            if (!body) return replyMessage(res, 400, "Corpo inválido");
            const json::Object& b = *body;
            const People people(shop(), *persons);
            if (text(b, "nome").empty()) return replyMessage(res, 400, "Nome não informado");
            const std::string documento = digits(text(b, "cpf_cnpj"));
            if (!text(b, "cpf_cnpj").empty()) {
                if (!validDocument(documento)) return replyMessage(res, 400, "CPF/CNPJ inválido");
                for (const json::Object& p : people.all())
                    if (digits(text(p, "cpf_cnpj")) == documento)
                        return replyMessage(res, 400, "CPF/CNPJ já cadastrado: " + text(p, "nome"));
            }
            const json::Array& fonesEnviados = b["fones"].asArray();
            const std::string fone =
                fonesEnviados.empty() ? std::string() : digits(text(fonesEnviados[0].asObject(), "fone"));
            if (req.get_header_value("validar-fone") == "true" && !fone.empty()) {
                json::Array lista;
                for (const json::Object& p : people.all()) {
                    const json::Array& fones = p["fones"].asArray();
                    const bool tem = std::any_of(fones.begin(), fones.end(), [&](const json::Value& f) {
                        return digits(text(f.asObject(), "fone")) == fone &&
                               f.asObject()["ativo"].asBoolean();
                    });
                    if (!tem) continue;
                    json::Object& l = lista.addObject();
                    for (const char* m : {"id", "nome", "fantasia", "apelido"})
                        l.put(m, p[m].isNull() ? json::Value("") : p[m]);
                }
                if (!lista.empty()) {
                    json::Object reply;
                    reply.put("msg", "Telefone já cadastrado");
                    reply.put("lista", std::move(lista));
                    return replyJson(res, 202, reply);
                }
            }

            json::Object pessoa;
            pessoa.put("id", 0);
            pessoa.put("nome", text(b, "nome"));
            pessoa.put("fantasia", text(b, "fantasia"));
            pessoa.put("apelido", text(b, "apelido"));
            pessoa.put("cpf_cnpj", documento);
            pessoa.put("tipo_pessoa", text(b, "tipo_pessoa"));
            pessoa.put("cliente", true);
            pessoa.put("colaborador", false);
            pessoa.put("fornecedor", false);
            pessoa.put("empresa_registro_id", b["empresa_registro_id"].asInteger());
            pessoa.put("clube_ativacao", b["clube_ativacao"].asBoolean());
            pessoa.put("programa_cashback", b["programa_cashback"].asBoolean());
            pessoa.put("segmento_id", b["segmento_id"].asInteger());
            pessoa.put("finalidade_id", b["finalidade_id"].asInteger());
            pessoa.put("regime_tributacao_id", b["regime_tributacao_id"].asInteger());
            pessoa.put("data_nascimento", text(b, "nascimento_fundacao").empty()
                                              ? json::Value()
                                              : json::Value(text(b, "nascimento_fundacao")));
            pessoa.put("limitecredito", kLimiteInicial);
            pessoa.put("ativo", true);
            json::Array fones;
            if (!fone.empty()) {
                const json::Object& f = fonesEnviados[0].asObject();
                json::Object& n = fones.addObject();
                n.put("id", 0);
                n.put("pessoa_id", 0);
                n.put("fone", fone);
                n.put("tipo", text(f, "tipo"));
                n.put("contato", text(f, "contato"));
                n.put("codigo_pais", text(f, "codigo_pais"));
                n.put("principal", true);
                n.put("ativo", true);
            }
            pessoa.put("fones", std::move(fones));
            json::Array enderecos;
            bool primeiro = true;
            for (const json::Value& v : b["enderecos"].asArray()) {
                const json::Object& e = v.asObject();
                json::Object& n = enderecos.addObject();
                n.put("id", 0);
                n.put("pessoa_id", 0);
                for (const char* m : {"tipo", "cep", "endereco", "numero", "complemento", "bairro", "cidade"})
                    n.put(m, text(e, m));
                // The state and the city's code come from the CEP, when it is known.
                const std::optional<json::Object> cep = cepRow(dataDir, digits(text(e, "cep")));
                n.put("uf", cep ? (*cep)["uf"] : json::Value(""));
                n.put("ibge", cep ? (*cep)["ibge"] : json::Value());
                n.put("codigo_municipio", cep ? (*cep)["ibge"] : json::Value());
                n.put("pais", "BRASIL");
                n.put("principal", primeiro);
                n.put("ativo", true);
                primeiro = false;
            }
            pessoa.put("enderecos", std::move(enderecos));
            json::Object nova = persons->addPerson(std::move(pessoa));

            // Every terminal gets the new customer with the next data refresh.
            DownloadState& downloads = downloadState(*s);
            downloads.holdRows("pessoas", json::Array{refreshRow(shop(), "pessoas", nova)});
            for (const char* table : {"pessoas_fone", "pessoas_endereco"}) {
                json::Array rows;
                for (const json::Value& r :
                     nova[table == std::string("pessoas_fone") ? "fones" : "enderecos"].asArray())
                    rows.add(refreshRow(shop(), table, r.asObject()));
                if (!rows.empty()) downloads.holdRows(table, std::move(rows));
            }
            replyJson(res, 200, nova);
        }));

    // A new address of a person.
    server.Post(R"(/relationship/person/([^/]+)/address/?)",
                authorized(s, [shop, persons, s](const httplib::Request& req, httplib::Response& res) {
                    const People people(shop(), *persons);
                    const std::optional<json::Object> pessoa = people.person(req.matches[1].str());
                    if (!pessoa) return replyMessage(res, 404, "Pessoa não encontrada");
                    const std::optional<json::Object> body = bodyObject(req);
                    if (!body) return replyMessage(res, 400, "Corpo inválido");
                    const json::Object& b = *body;
                    for (const char* m : {"endereco", "numero", "cidade"})
                        if (text(b, m).empty())
                            return replyMessage(res, 400, std::string("Endereço sem ") + m);
                    if (toLowerAscii(text(b, "pais")) == "brasil") {
                        if (digits(text(b, "cep")).size() != 8) return replyMessage(res, 400, "CEP inválido");
                        if (!platform::text::parseWhole(text(b, "ibge")))
                            return replyMessage(res, 400, "Código IBGE da cidade inválido");
                    }
                    json::Object endereco;
                    endereco.put("id", 0);
                    endereco.put("pessoa_id", (*pessoa)["id"].asInteger());
                    for (const char* m : {"tipo", "cep", "endereco", "numero", "complemento", "bairro",
                                          "cidade", "uf", "pais"})
                        endereco.put(m, text(b, m));
                    const std::optional<int64_t> ibge = platform::text::parseWhole(text(b, "ibge"));
                    endereco.put("ibge", ibge ? json::Value(*ibge) : json::Value());
                    endereco.put("codigo_municipio", ibge ? json::Value(*ibge) : json::Value());
                    endereco.put("principal", b["principal"].asBoolean());
                    endereco.put("ativo", true);
                    json::Object novo = persons->addAddress(std::move(endereco));
                    downloadState(*s).holdRows("pessoas_endereco",
                                               json::Array{refreshRow(shop(), "pessoas_endereco", novo)});
                    replyJson(res, 200, novo);
                }));

    // A customer's cashback figures.
    server.Get(R"(/relationship/person/([^/]+)/cashback/?)",
               authorized(s, [shop, persons, dataDir](const httplib::Request& req, httplib::Response& res) {
                   const std::optional<json::Object> pessoa =
                       People(shop(), *persons).person(req.matches[1].str());
                   if (!pessoa) return replyMessage(res, 404, "Pessoa não encontrada");
                   json::Object reply;
                   reply.put("disponivel", 0.0);
                   reply.put("futuro", 0.0);
                   reply.put("cashback_aliquota_aplicar", 0.0);
                   figurasDaPessoa(dataDir, "cashback.json", (*pessoa)["id"].asInteger(), reply);
                   replyJson(res, 200, reply);
               }));
    // Enrolment in the discount club or the cashback programme: a PUT without a body.
    server.Put(R"(/relationship/person/([^/]+)/(clube|cashback)/?)",
               authorized(s, [shop, persons](const httplib::Request& req, httplib::Response& res) {
                   if (!People(shop(), *persons).person(req.matches[1].str()))
                       return replyMessage(res, 404, "Pessoa não encontrada");
                   replyMessage(res, 200,
                                req.matches[2].str() == "clube" ? "Cliente inscrito no clube"
                                                                : "Cliente inscrito no cashback");
               }));
    server.Get(R"(/relationship/person/([^/]+)/credit-situation/?)",
               authorized(s, [shop, persons, dataDir](const httplib::Request& req, httplib::Response& res) {
                   std::optional<json::Object> pessoa = People(shop(), *persons).person(req.matches[1].str());
                   if (!pessoa) return replyMessage(res, 404, "Pessoa não encontrada");
                   json::Object reply;
                   reply.put("limiteDisponivel", pessoa->number("limitecredito"));
                   reply.put("vencido", 0.0);
                   figurasDaPessoa(dataDir, "credit_situation.json", pessoa->integer("id"), reply);
                   replyJson(res, 200, reply);
               }));
    // The person's whole record.
    server.Get(R"(/relationship/person/([^/]+)/?)",
               authorized(s, [shop, persons, dataDir](const httplib::Request& req, httplib::Response& res) {
                   const People people(shop(), *persons);
                   const std::optional<json::Object> pessoa = people.person(req.matches[1].str());
                   if (!pessoa) return replyMessage(res, 404, "Pessoa não encontrada");
                   json::Object record = people.record(*pessoa);
                   fichaDoHistorico(dataDir, (*pessoa)["id"].asInteger(), record);
                   replyJson(res, 200, record);
               }));
}

PersonState& personState(const BackOfficeState& state) {
    const std::shared_ptr<PersonState> found = registro().achar(state);
    if (!found) throw std::logic_error("this back office has no person routes");
    // The routes keep the state alive as long as the server lives.
    return *found;
}

PersonState& personState(SampleBackOffice& backOffice) {
    return personState(backOffice.state());
}

std::optional<json::Object> knownPerson(const BackOfficeState& state, const SampleShop& shop, int64_t id) {
    std::shared_ptr<PersonState> registered = registro().achar(state);
    std::optional<json::Object> person;
    for (const json::Value& p : shop.rows("pessoas"))
        if (p.asObject()["id"].asInteger() == id) person = p.asObject();
    if (person) {
        for (const char* table : {"pessoas_fone", "pessoas_endereco"}) {
            json::Array rows;
            for (const json::Value& v : shop.rows(table))
                if (v.asObject()["pessoa_id"].asInteger() == id) rows.add(v);
            person->put(table == std::string_view("pessoas_fone") ? "fones" : "enderecos", std::move(rows));
        }
    } else if (registered) {
        person = registered->registered(id);
    }
    if (!person) return std::nullopt;
    for (const char* list : {"fones", "enderecos"})
        if (const json::Value* v = person->find(list); !v || !v->isArray()) person->set(list, json::Array{});
    if (registered)
        for (const json::Object& a : registered->addedAddresses())
            if (a["pessoa_id"].asInteger() == id) (*person)["enderecos"].asArray().add(a);
    return person;
}

namespace {

// A flag as the shop's rows ("true") and the registered people (true) hold it.
bool flag(const json::Value& v) {
    return v.isBoolean() ? v.asBoolean() : v.isString() && v.asString() == "true";
}

// The principal element of a person's list, else the first; nothing when the list is empty.
std::optional<json::Object> principal(const json::Object& person, std::string_view list) {
    const json::Value* v = person.find(list);
    if (!v || !v->isArray() || v->asArray().empty()) return std::nullopt;
    for (const json::Value& e : v->asArray())
        if (e.isObject() && flag(e.asObject()["principal"])) return e.asObject();
    const json::Value& first = v->asArray()[0];
    return first.isObject() ? std::optional<json::Object>(first.asObject()) : std::nullopt;
}

}  // namespace

json::Object principalAddress(const json::Object& person) {
    return principal(person, "enderecos").value_or(json::Object());
}

std::string principalPhone(const json::Object& person) {
    const std::optional<json::Object> phone = principal(person, "fones");
    return phone ? (*phone)["fone"].asString() : std::string();
}

}  // namespace pdv::test
