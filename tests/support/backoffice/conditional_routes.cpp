#include "support/backoffice/conditional_routes.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <stdexcept>

#include "platform/text/ascii.h"
#include "platform/text/numbers.h"
#include "support/backoffice/backoffice_clock.h"
#include "support/backoffice/person_routes.h"
#include "support/backoffice/route_kit.h"
#include "support/backoffice/sample_back_office.h"

namespace pdv::test {

namespace {

namespace json = platform::json;
namespace fs = std::filesystem;

// One registry for the whole process, built on first call, that ties each BackOfficeState to the
// ConditionalStore its routes use; conditionalStore reads it back.
RegistroPorBackOffice<ConditionalStore>& registro() {
    static RegistroPorBackOffice<ConditionalStore> r;
    return r;
}

void reply(httplib::Response& res, int status, const json::Value& body) {
    res.status = status;
    res.set_content(body.toJson(), kJson);
}

std::string agoraIso() {
    return isoBackOffice(agoraBackOffice());
}

// The row of a shop table whose column equals the value; nothing when there is none.
std::optional<json::Object> linha(const SampleShop& shop, std::string_view tabela, std::string_view coluna,
                                  int64_t valor) {
    // A linear scan where the first row whose column, read as an integer, equals the value wins.
    // Later rows with the same value are never returned.
    for (const json::Value& v : shop.rows(tabela)) {
        const json::Object& o = v.asObject();
        if (o[coluna].asInteger() == valor) return o;
    }
    return std::nullopt;
}

// An unknown person gives an empty name, so documents and listings still get a "n_*" text field.
std::string nomePessoa(const SampleShop& shop, int64_t id) {
    const auto p = linha(shop, "pessoas", "id", id);
    return p ? (*p)["nome"].asString() : std::string();
}

// The customer as the receipt and the listings show her: the person the back office knows (the
// sample shop's or one a terminal registered), her principal address and phone.
struct Cliente {
    json::Object pessoa;
    json::Object endereco;
    std::string fone;
};

// knownPerson is asked first; when it finds nobody, all three members stay empty, and the receipt
// and listing show blank address, phone and cpf_cnpj.
Cliente cliente(const BackOfficeState& state, const SampleShop& shop, int64_t id) {
    Cliente c;
    if (std::optional<json::Object> p = knownPerson(state, shop, id)) {
        c.pessoa = std::move(*p);
        c.endereco = principalAddress(c.pessoa);
        c.fone = principalPhone(c.pessoa);
    }
    return c;
}

// A product's variant as the item routes describe it.
struct Variante {
    // Id of the produtos_gradeamento row; the grade-id header and the item's "grade_id" are
    // compared against it.
    int64_t gradeId = 0;
    std::string grade1, grade2, desc1, desc2;
};

// Returns the description of a produtos_grades_itens row. When descricaoGrade is given, it also
// receives the description of the grade that row belongs to. An unknown item id leaves
// descricaoGrade untouched and returns an empty text.
std::string textoGrade(const SampleShop& shop, int64_t itemId, std::string* descricaoGrade) {
    const auto item = linha(shop, "produtos_grades_itens", "id", itemId);
    if (!item) return {};
    if (descricaoGrade) {
        const auto grade = linha(shop, "produtos_grades", "id", (*item)["grade_id"].asInteger());
        *descricaoGrade = grade ? (*grade)["descricao"].asString() : std::string();
    }
    return (*item)["descricao"].asString();
}

// Every gradeamento row of the product, in table order. Its two grade items give grade1/grade2 and
// their grade descriptions desc1/desc2. A product without such rows gives an empty list, which the
// item routes read as "no variant needed".
std::vector<Variante> variantes(const SampleShop& shop, int64_t produto) {
    std::vector<Variante> todas;
    for (const json::Value& v : shop.rows("produtos_gradeamento")) {
        const json::Object& g = v.asObject();
        if (g["produto_id"].asInteger() != produto) continue;
        Variante x;
        x.gradeId = g["id"].asInteger();
        x.grade1 = textoGrade(shop, g["grade_item_id"].asInteger(), &x.desc1);
        x.grade2 = textoGrade(shop, g["grade_item2_id"].asInteger(), &x.desc2);
        todas.push_back(std::move(x));
    }
    return todas;
}

// The product a typed code names: its id, its gtin or its internal code.
std::optional<json::Object> produtoDoCodigo(const SampleShop& shop, const std::string& codigo) {
    // Surrounding blanks are dropped, so " 789 " finds the same product as "789".
    const std::string_view c = platform::text::trimBlanks(codigo);
    if (c.empty()) return std::nullopt;
    // The code read as a whole number, used only for the id comparison below; a non-numeric code
    // can still match a gtin.
    const std::optional<int64_t> numero = platform::text::parseWhole(c);
    for (const json::Value& v : shop.rows("produtos")) {
        const json::Object& p = v.asObject();
        if (p["gtin"].asString() == c || p["gtin_interno"].asString() == c) return p;
        // Only codes of at most nine characters may match an id, so a long numeric bar code is
        // never taken for an id. Rows are checked in order, so with "123" an earlier row whose
        // gtin is "123" wins over a later row with id 123.
        if (numero && c.size() <= 9 && p["id"].asInteger() == *numero) return p;
    }
    return std::nullopt;
}

// "3*CODE" or "3XCODE": the quantity and the code; 1 without a prefix.
std::pair<double, std::string> quantidadeCodigo(const std::string& texto) {
    // Separators are tried in this order and each only at its first occurrence. "3*789" gives {3,
    // "789"} and "2,5x10" gives {2.5, "10"}.
    for (const char sep : {'*', 'X', 'x'}) {
        const std::size_t p = texto.find(sep);
        // A separator at the start has no quantity before it, so "*789" falls through to the whole
        // text with quantity 1.
        if (p == std::string::npos || p == 0) continue;
        std::string prefixo = texto.substr(0, p);
        // A decimal comma is accepted by turning it into a point before std::stod.
        std::replace(prefixo.begin(), prefixo.end(), ',', '.');
        try {
            std::size_t fim = 0;
            const double q = std::stod(prefixo, &fim);
            // The whole prefix must be a number. "AB3X12" fails here (stod throws on "AB3") and
            // ends as {1, "AB3X12"}.
            if (fim == prefixo.size()) return {q, texto.substr(p + 1)};
        } catch (const std::exception&) {
        }
    }
    // No separator gave a number: quantity 1 and the text unchanged, blanks included, for
    // produtoDoCodigo to trim.
    return {1.0, texto};
}

// A product request read from the produto-id and grade-id headers. "variante" is set only when
// grade-id names one of "variantes".
struct Pedido {
    json::Object produto;
    std::vector<Variante> variantes;
    std::optional<Variante> variante;  // the one chosen by grade-id
    double quantidade = 1;
};

// Reads produto-id and grade-id; a reply already set (404, 400) when they name nothing.
std::optional<Pedido> lerPedido(const httplib::Request& req, httplib::Response& res, const SampleShop& shop) {
    // The produto-id header may carry a quantity prefix, parsed before the code is looked up.
    const auto [quantidade, codigo] = quantidadeCodigo(req.get_header_value("produto-id"));
    std::optional<json::Object> produto = produtoDoCodigo(shop, codigo);
    if (!produto) {
        replyMessage(res, 404, "Produto não localizado");
        return std::nullopt;
    }
    Pedido p;
    p.produto = *produto;
    p.quantidade = quantidade;
    p.variantes = variantes(shop, p.produto["id"].asInteger());
    // An empty grade-id or "0" means no variant was chosen. Whether that is acceptable is decided
    // by the caller, which answers 202 with the variant list when the product has variants.
    const std::string grade(platform::text::trimBlanks(req.get_header_value("grade-id")));
    if (!grade.empty() && grade != "0") {
        const std::optional<int64_t> id = platform::text::parseWhole(grade);
        for (const Variante& v : p.variantes)
            if (id && v.gradeId == *id) p.variante = v;
        // A grade-id that is not a number, or that names no variant of this product, is refused
        // with 400. This also covers products without variants.
        if (!p.variante) {
            replyMessage(res, 400, "Grade não pertence ao produto");
            return std::nullopt;
        }
    }
    return p;
}

// The 202 reply body: one row per variant of the product, all with the product's available balance
// and its price in the document's price table.
json::Array listaVariantes(const SampleShop& shop, Pedido& p, int64_t tabela) {
    json::Array lista;
    for (const Variante& v : p.variantes)
        lista.add(json::Object{{"produto_id", p.produto["id"]},
                               {"grade_id", v.gradeId},
                               {"descricao", p.produto["descricao"]},
                               {"n_marca", ""},
                               {"referencia", p.produto["referencia"]},
                               {"saldo", p.produto["saldo_disponivel"]},
                               {"valor_venda", precoDeVenda(shop, p.produto["id"].asInteger(), tabela)},
                               {"grade_1", v.grade1},
                               {"grade_2", v.grade2}});
    return lista;
}

// An item of a conditional: the product's data from the shop, at that price.
json::Object novoItem(const SampleShop& shop, const json::Object& pr, const Variante* v, double quantidade,
                      double preco, int64_t tabela, int64_t id) {
    // valor_unitario is the table price, while valor_final and subtotal use the price actually
    // charged. Quantity 2 at 15.5 gives subtotal 31 whatever the table says. Without a variant,
    // grade_id is 0 and the grade texts are empty.
    const int64_t produto = pr["id"].asInteger();
    const auto unidade = linha(shop, "produtos_unidades", "id", pr["unidade_id"].asInteger());
    json::Object item;
    item.put("id", id);
    item.put("produto_id", produto);
    item.put("gradeamento_id", pr["gradeamento_id"]);
    item.put("grade_id", v ? v->gradeId : 0);
    item.put("descricao", pr["descricao"]);
    item.put("quantidade", quantidade);
    item.put("status", "aberto");
    item.put("valor_unitario", precoDeVenda(shop, produto, tabela));
    item.put("valor_final", preco);
    item.put("subtotal", quantidade * preco);
    item.put("data_inclusao", agoraIso());
    item.put("grade_1", v ? v->grade1 : "");
    item.put("grade_2", v ? v->grade2 : "");
    item.put("desc_grade_1", v ? v->desc1 : "");
    item.put("desc_grade_2", v ? v->desc2 : "");
    item.put("gtin", pr["gtin"]);
    item.put("gtin_grade", "");
    item.put("codigo_grade", "");
    item.put("referencia", pr["referencia"]);
    item.put("ncm", pr["ncm_id"]);
    item.put("origem_mercadoria", pr["origemmercadoria"]);
    item.put("tipo_produto", pr["tipo_produto"]);
    item.put("cest", pr["cest"].asString());
    item.put("pesobruto", pr["pesobruto"]);
    item.put("pesoliquido", pr["pesoliquido"]);
    // A product without a known unit is measured in "UN".
    item.put("medida_descricao", unidade ? (*unidade)["un"] : json::Value("UN"));
    item.put("unidade_medida_id", pr["unidade_id"]);
    item.put("custo_medio", pr["preco_custo"]);
    return item;
}

// A moment some days before now, as the back office writes it (the shop's clock at -03:00).
std::string diasAtrasIso(int64_t dias) {
    return isoBackOffice(agoraBackOffice().addDays(-dias));
}

// The documents of the sample's conditionals (data/sample/vendas/condicionais.json): each with its
// items held, given back and invoiced, their product data from the shop, dates "dias" before today.
std::vector<json::Object> documentosDaAmostra(const SampleShop& shop, const fs::path& arquivo) {
    // The sample file must exist; without it seeding throws, and the route that first touched the
    // store answers with that failure.
    std::ifstream in(arquivo, std::ios::binary);
    if (!in) throw std::runtime_error("condicionais da amostra ausentes: " + arquivo.string());
    const json::Value dados = json::parse(std::string(std::istreambuf_iterator<char>(in), {}));
    std::vector<json::Object> docs;
    for (const json::Value& v : dados.asArray()) {
        const json::Object& s = v.asObject();
        json::Object doc;
        const int64_t cliente = s["cliente_id"].asInteger();
        const int64_t empresa = s["empresa_id"].asInteger();
        const auto e = linha(shop, "empresa", "id", empresa);
        // Each sample document is dated "dias" days before the back office's today, so its age in
        // listings stays the same on any run.
        const std::string emissao = diasAtrasIso(s["dias"].asInteger());
        for (const char* nome : {"id", "tipo_operacao", "status"})
            doc.put(nome, s[nome]);
        doc.put("data_emissao", emissao);
        doc.put("cliente_id", cliente);
        doc.put("n_cliente", nomePessoa(shop, cliente));
        doc.put("vendedor_id", s["vendedor_id"]);
        doc.put("n_vendedor", nomePessoa(shop, s["vendedor_id"].asInteger()));
        doc.put("empresa_id", empresa);
        doc.put("n_empresa", e ? (*e)["fantasia"] : json::Value(""));
        doc.put("tabela_preco_id", s["tabela_preco_id"]);
        doc.put("estoque_id", 1);
        doc.put("canal_venda_id", s["canal_venda_id"]);
        doc.put("operador_id", s["operador_id"]);
        doc.put("observacao", "");
        doc.put("dataatualizacao", emissao);
        // Only documents that have "conclusao_dias" get a conclusion date. The others keep no
        // data_conclusao, and a conclusion-date filter rejects them.
        if (s.find("conclusao_dias"))
            doc.put("data_conclusao", diasAtrasIso(s["conclusao_dias"].asInteger()));
        // The same construction for the three lists, with the sample's item ids and prices; every
        // product must exist in the shop, or seeding throws.
        for (const char* lista : {"itens", "devolvido", "faturado"}) {
            json::Array itens;
            for (const json::Value& iv : s[lista].asArray()) {
                const json::Object& i = iv.asObject();
                const auto pr = linha(shop, "produtos", "id", i["produto_id"].asInteger());
                if (!pr) throw std::runtime_error("produto da amostra ausente");
                json::Object item =
                    novoItem(shop, *pr, nullptr, i["quantidade"].asNumber(), i["valor_final"].asNumber(),
                             s["tabela_preco_id"].asInteger(), i["id"].asInteger());
                // Sample items take the document's issue date instead of the current time that
                // novoItem wrote.
                item.set("data_inclusao", emissao);
                if (std::string(lista) == "devolvido") {
                    item.set("status", "devolvido");
                    item.set("data_estorno", diasAtrasIso(i["devolvido_dias"].asInteger()));
                } else if (std::string(lista) == "faturado") {
                    item.set("status", "faturado");
                    // An invoiced item is dated with the document's conclusion date.
                    item.set("data_emissao", doc["data_conclusao"]);
                    item.set("venda_id", i["venda_id"]);
                }
                itens.add(std::move(item));
            }
            doc.put(lista, std::move(itens));
        }
        docs.push_back(std::move(doc));
    }
    return docs;
}

// A sell-item element of an item the customer holds.
json::Object elementoFaturar(json::Object& doc, const json::Object& item) {
    // The item id goes out as "condicional_item_id", so invoicing can name which held item it
    // sells. The remaining fields are copied unchanged from the item.
    json::Object e;
    e.put("condicional_item_id", item["id"]);
    for (const char* nome : {"produto_id",
                             "descricao",
                             "gtin",
                             "gtin_grade",
                             "codigo_grade",
                             "referencia",
                             "ncm",
                             "origem_mercadoria",
                             "tipo_produto",
                             "cest",
                             "quantidade",
                             "pesobruto",
                             "pesoliquido",
                             "medida_descricao",
                             "unidade_medida_id",
                             "valor_unitario",
                             "valor_final",
                             "custo_medio",
                             "grade_id",
                             "grade_1",
                             "grade_2",
                             "desc_grade_1",
                             "desc_grade_2",
                             "status",
                             "data_inclusao"})
        e.put(nome, item[nome]);
    // The document-level fields every element repeats, because each element stands alone for the
    // sale.
    for (const char* nome : {"cliente_id", "tipo_operacao", "canal_venda_id", "vendedor_id"})
        e.put(nome, doc[nome]);
    return e;
}

// The receipt's report of a conditional.
json::Object relatorio(const BackOfficeState& state, const SampleShop& shop, json::Object& doc) {
    json::Object r;
    r.put("id", doc["id"]);
    r.put("tipo_operacao", doc["tipo_operacao"]);
    r.put("datacriacao", doc["data_emissao"]);
    // The receipt always names user 1 as operator, matching the operador_id that new documents
    // get.
    r.put("operador_id", 1);
    const auto operador = linha(shop, "usuarios", "id", 1);
    r.put("n_operador", operador ? (*operador)["nome_completo"] : json::Value(""));
    r.put("vendedor_id", doc["vendedor_id"]);
    r.put("n_vendedor", doc["n_vendedor"]);
    r.put("obs", "");
    r.put("observacao", doc["observacao"]);
    json::Object empresa;
    // Company fields are copied only when the company exists; otherwise "empresa" is an empty
    // object.
    if (const auto e = linha(shop, "empresa", "id", doc["empresa_id"].asInteger()))
        for (const char* nome : {"fantasia", "nomeresumido", "empresa", "endereco", "numero", "telefone"})
            empresa.put(nome, (*e)[nome]);
    r.put("empresa", std::move(empresa));
    const int64_t clienteId = doc["cliente_id"].asInteger();
    // Name comes from the document as it was written at creation; address, number, phone and
    // cpf_cnpj come from the person as the back office knows her now.
    Cliente c = cliente(state, shop, clienteId);
    json::Object quem;
    quem.put("id", clienteId);
    quem.put("nome", doc["n_cliente"].asString());
    quem.put("endereco", c.endereco["endereco"].asString());
    quem.put("numero", c.endereco["numero"].asString());
    quem.put("fone", c.fone);
    quem.put("cpf_cnpj", c.pessoa["cpf_cnpj"].asString());
    r.put("cliente", std::move(quem));
    for (const char* lista : {"itens", "devolvido", "faturado"}) {
        json::Array itens;
        for (const json::Value& v : doc[lista].asArray()) {
            const json::Object& i = v.asObject();
            itens.add(json::Object{{"produto_id", i["produto_id"]},
                                   {"descricao", i["descricao"]},
                                   {"quantidade", i["quantidade"]},
                                   {"valor_final", i["valor_final"]}});
        }
        r.put(lista, std::move(itens));
    }
    return r;
}

// The filter of a listing, read from its body; the message of a 400 when it is not one.
struct FiltroLista {
    // Filter lists compared as text, so 1 and "1" in the body match the same documents.
    std::vector<std::string> tipos, status, empresas;
    std::optional<std::string> cliente;
    std::string nomeCliente, nomeVendedor, produto, referencia;
    std::string emissaoInicial, emissaoFinal, conclusaoInicial, conclusaoFinal;  // "yyyy-mm-dd" or empty
    // Maximum number of rows; 0 means no limit.
    int64_t limite = 0;
};

std::optional<std::string> lerFiltro(const json::Object& f, FiltroLista& out) {
    // Arrays of numbers or texts, compared as texts.
    auto lista = [&](const char* nome, bool obrigatoria, std::vector<std::string>& destino) -> bool {
        // An absent list is accepted only when optional. An element that is neither text nor
        // number rejects the whole filter, and numbers are read as integers.
        const json::Value* v = f.find(nome);
        if (!v) return !obrigatoria;
        if (!v->isArray()) return false;
        for (const json::Value& e : v->asArray()) {
            if (!e.isString() && !e.isNumber()) return false;
            destino.push_back(e.isNumber() ? std::to_string(e.asInteger()) : e.asString());
        }
        return true;
    };
    // tipo_operacao and status must be present, though they may be empty arrays, which passaFiltro
    // treats as "any".
    if (!lista("tipo_operacao", true, out.tipos)) return "Campo tipo_operacao inválido";
    if (!lista("status", true, out.status)) return "Campo status inválido";
    if (!lista("empresas", false, out.empresas)) return "Campo empresas inválido";
    // cliente_id may be a number or a text of a whole number; it is kept as text for comparison
    // with textoDe.
    if (const json::Value* c = f.find("cliente_id")) {
        const std::string texto = c->isNumber() ? std::to_string(c->asInteger()) : c->asString();
        if (!platform::text::parseWhole(texto)) return "Campo cliente_id inválido";
        out.cliente = texto;
    }
    const std::pair<const char*, std::string*> datas[] = {{"emissao_inicial", &out.emissaoInicial},
                                                          {"emissao_final", &out.emissaoFinal},
                                                          {"conclusao_inicial", &out.conclusaoInicial},
                                                          {"conclusao_final", &out.conclusaoFinal}};
    // Each date present must be a "yyyy-MM-dd" text for a valid day. The text is kept as given so
    // passaFiltro can compare it with day texts as strings.
    for (const auto& [nome, destino] : datas) {
        const json::Value* v = f.find(nome);
        if (!v) continue;
        const QString texto = QString::fromStdString(v->asString());
        if (!v->isString() || !QDate::fromString(texto, "yyyy-MM-dd").isValid())
            return std::string("Data inválida em ") + nome;
        *destino = v->asString();
    }
    // Name filters are kept untrimmed and default to empty text, which contemSemCaixa accepts for
    // any name.
    out.nomeCliente = f["nome_cliente"].asString();
    out.nomeVendedor = f["nome_vendedor"].asString();
    out.produto = std::string(platform::text::trimBlanks(f["n_produto"].asString()));
    out.referencia = std::string(platform::text::trimBlanks(f["referencia"].asString()));
    // "length", when present, must be a positive integer; 0, negatives and decimals are refused.
    if (const json::Value* l = f.find("length")) {
        if (!l->isInteger() || l->asInteger() <= 0) return "Campo length inválido";
        out.limite = l->asInteger();
    }
    return std::nullopt;
}

// Case-insensitive substring test. An empty part is contained in any text, so empty filters pass
// everything.
bool contemSemCaixa(const std::string& texto, const std::string& parte) {
    return QString::fromStdString(texto).contains(QString::fromStdString(parte), Qt::CaseInsensitive);
}

bool contem(const std::vector<std::string>& lista, const std::string& valor) {
    return std::find(lista.begin(), lista.end(), valor) != lista.end();
}

// Numbers as their integer text, so they compare with filter values read the same way.
std::string textoDe(const json::Value& v) {
    return v.isNumber() ? std::to_string(v.asInteger()) : v.asString();
}

// Whether an item of the conditional (held, given back or invoiced) matches the typed text: its
// description holds it, or it is the product's id or bar code.
bool temItem(json::Object& doc, const std::string& texto, const char* membro) {
    for (const char* lista : {"itens", "devolvido", "faturado"})
        for (const json::Value& v : doc[lista].asArray()) {
            const json::Object& i = v.asObject();
            // A reference filter looks only at "referencia". A product filter matches a
            // description containing the text, or an exact gtin or product id, across all three
            // lists.
            if (std::string(membro) == "referencia") {
                if (contemSemCaixa(i["referencia"].asString(), texto)) return true;
            } else if (contemSemCaixa(i["descricao"].asString(), texto) || i["gtin"].asString() == texto ||
                       std::to_string(i["produto_id"].asInteger()) == texto) {
                return true;
            }
        }
    return false;
}

bool passaFiltro(json::Object& doc, const FiltroLista& f) {
    // Conditions are applied in turn, and the first one that fails rejects the document.
    if (!f.tipos.empty() && !contem(f.tipos, textoDe(doc["tipo_operacao"]))) return false;
    // A conditional decided to the last piece ("concluido") is what the list window calls invoiced.
    const std::string status = doc["status"].asString();
    // Example: a filter ["faturado"] keeps a "concluido" document even though no document has the
    // status "faturado" itself.
    if (!f.status.empty() && !contem(f.status, status) &&
        !(status == "concluido" && contem(f.status, "faturado")))
        return false;
    if (!f.empresas.empty() && !contem(f.empresas, textoDe(doc["empresa_id"]))) return false;
    if (f.cliente && *f.cliente != textoDe(doc["cliente_id"])) return false;
    // With the default empty names these two checks accept every document.
    if (!contemSemCaixa(doc["n_cliente"].asString(), f.nomeCliente)) return false;
    if (!contemSemCaixa(doc["n_vendedor"].asString(), f.nomeVendedor)) return false;
    // The issue day and the limits are "yyyy-mm-dd" texts, so string order is date order and both
    // limits are inclusive.
    const std::string emissao = diaBackOfficeTexto(doc["data_emissao"].asString());
    if (!f.emissaoInicial.empty() && emissao < f.emissaoInicial) return false;
    if (!f.emissaoFinal.empty() && emissao > f.emissaoFinal) return false;
    // Any conclusion limit excludes documents that were never concluded.
    if (!f.conclusaoInicial.empty() || !f.conclusaoFinal.empty()) {
        const std::string conclusao = diaBackOfficeTexto(doc["data_conclusao"].asString());
        if (conclusao.empty()) return false;
        if (!f.conclusaoInicial.empty() && conclusao < f.conclusaoInicial) return false;
        if (!f.conclusaoFinal.empty() && conclusao > f.conclusaoFinal) return false;
    }
    if (!f.produto.empty() && !temItem(doc, f.produto, "produto")) return false;
    if (!f.referencia.empty() && !temItem(doc, f.referencia, "referencia")) return false;
    return true;
}

// Whole days from the conditional's issue to today, as text.
std::string diasDesde(const std::string& iso) {
    // An unreadable issue date gives "0" instead of failing the listing. Otherwise the result is
    // the day count as text, e.g. issued three days ago gives "3".
    const QDate emissao = diaBackOffice(iso);
    if (!emissao.isValid()) return "0";
    return std::to_string(emissao.daysTo(hojeBackOffice()));
}

// The listing's row of a conditional: its totals, its customer with address and phone.
json::Object linhaListagem(const BackOfficeState& state, const SampleShop& shop, json::Object& doc) {
    // Pieces and pending value come from the held items only; sold value comes from the invoiced
    // ones; given-back items count in neither.
    double pecas = 0;
    double pendente = 0;
    double vendido = 0;
    for (const json::Value& v : doc["itens"].asArray()) {
        pecas += v.asObject()["quantidade"].asNumber();
        pendente += v.asObject()["subtotal"].asNumber();
    }
    for (const json::Value& v : doc["faturado"].asArray())
        vendido += v.asObject()["subtotal"].asNumber();
    const int64_t cliente = doc["cliente_id"].asInteger();
    const auto empresa = linha(shop, "empresa", "id", doc["empresa_id"].asInteger());
    Cliente c = pdv::test::cliente(state, shop, cliente);
    const auto operador = linha(shop, "usuarios", "id", doc["operador_id"].asInteger());
    json::Object l;
    l.put("nomeresumido", empresa ? (*empresa)["nomeresumido"] : json::Value(""));
    l.put("id", doc["id"]);
    l.put("status", doc["status"]);
    // Totals are rounded to cents: three subtotals of 19.9 add to a double just off 59.7, which
    // goes out as 59.7.
    l.put("total_pendente", std::round(pendente * 100) / 100);
    l.put("total_vendido", std::round(vendido * 100) / 100);
    l.put("cli_nome", doc["n_cliente"]);
    l.put("vend_nome", doc["n_vendedor"]);
    l.put("data_emissao", doc["data_emissao"]);
    l.put("data_conclusao", doc["data_conclusao"]);
    l.put("dataatualizacao", doc["dataatualizacao"]);
    // tipo_operacao 2 is listed as "Reserva" and every other value as "Condicional".
    l.put("n_operacao", doc["tipo_operacao"].asInteger() == 2 ? "Reserva" : "Condicional");
    l.put("old_id", 0);
    l.put("n_operador", operador ? (*operador)["nome_completo"] : json::Value(""));
    l.put("cliente_id", cliente);
    l.put("pecas", pecas);
    for (const char* nome : {"endereco", "numero", "bairro", "cidade", "uf", "complemento"})
        l.put(nome, c.endereco[nome].asString());
    l.put("cpf_cnpj", c.pessoa["cpf_cnpj"].asString());
    l.put("rg_ie", c.pessoa["rg_ie"].asString());
    l.put("fone", c.fone);
    // Same day count as diasDesde, so a sample document keeps the age its "dias" gave it.
    l.put("dias", diasDesde(doc["data_emissao"].asString()));
    return l;
}

// The brand and unit of a product.
std::pair<std::string, std::string> marcaUnidade(const SampleShop& shop, int64_t produto) {
    const auto pr = linha(shop, "produtos", "id", produto);
    // An unknown product gives empty brand and unit. A known one without a unit row gets "UN", as
    // in novoItem.
    if (!pr) return {};
    const auto marca = linha(shop, "produtos_marcas", "id", (*pr)["marca_id"].asInteger());
    const auto unidade = linha(shop, "produtos_unidades", "id", (*pr)["unidade_id"].asInteger());
    return {marca ? (*marca)["descricao"].asString() : std::string(),
            unidade ? (*unidade)["un"].asString() : std::string("UN")};
}

// The full listing: a conditional's row once per item the customer holds (once with no item
// fields when he holds none).
void linhasCompletas(const BackOfficeState& state, const SampleShop& shop, json::Object& doc,
                     json::Array& linhas) {
    // The listing's row is built once and copied per item, each copy adding that item's fields.
    const json::Object base = linhaListagem(state, shop, doc);
    const json::Array& itens = doc["itens"].asArray();
    // A document with nothing held still appears, as one row without item fields.
    if (itens.empty()) {
        linhas.add(base);
        return;
    }
    for (const json::Value& v : itens) {
        const json::Object& i = v.asObject();
        json::Object l = base;
        const auto [marca, un] = marcaUnidade(shop, i["produto_id"].asInteger());
        l.put("quantidade", i["quantidade"]);
        l.put("descricao", i["descricao"]);
        l.put("produto_id", i["produto_id"]);
        l.put("grade_id", i["grade_id"]);
        l.put("valor_unitario", i["valor_final"]);
        l.put("subtotal", i["subtotal"]);
        l.put("gtin", i["gtin"]);
        l.put("n_marca", marca);
        l.put("un", un);
        l.put("grade_1", i["grade_1"]);
        l.put("grade_2", i["grade_2"]);
        linhas.add(std::move(l));
    }
}

// The product listing: one row per item the customer holds, with the product's stock.
void linhasProduto(const BackOfficeState& state, const SampleShop& shop, json::Object& doc,
                   json::Array& linhas) {
    // Here a document with nothing held adds no row at all, unlike linhasCompletas.
    const json::Object base = linhaListagem(state, shop, doc);
    for (const json::Value& v : doc["itens"].asArray()) {
        const json::Object& i = v.asObject();
        const int64_t produto = i["produto_id"].asInteger();
        const auto pr = linha(shop, "produtos", "id", produto);
        const auto [marca, un] = marcaUnidade(shop, produto);
        json::Object l;
        l.put("produto_id", produto);
        l.put("descricao", i["descricao"]);
        l.put("n_marca", marca);
        l.put("n_cliente", base["cli_nome"]);
        l.put("valor_unitario", i["valor_final"]);
        l.put("quantidade", i["quantidade"]);
        l.put("un", un);
        l.put("nomeresumido", base["nomeresumido"]);
        l.put("saldo_global", pr ? (*pr)["saldo_disponivel"] : json::Value(0));
        // A variant's balance is reported as the product's whole available balance when the item
        // has a grade, and 0 for items without one.
        l.put("saldo_grade",
              pr && i["grade_id"].asInteger() > 0 ? (*pr)["saldo_disponivel"] : json::Value(0));
        l.put("grade_1", i["grade_1"]);
        l.put("grade_2", i["grade_2"]);
        l.put("dias", base["dias"]);
        l.put("fone", base["fone"]);
        l.put("id", doc["id"]);
        l.put("status", doc["status"]);
        l.put("cliente_id", doc["cliente_id"]);
        linhas.add(std::move(l));
    }
}

// First capture of the route as a number; -1 when it does not parse.
int64_t numeroDaRota(const httplib::Request& req) {
    const std::optional<int64_t> id = platform::text::parseWhole(req.matches[1].str());
    return id ? *id : -1;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

void ConditionalStore::semear() const {
    // Lazy seeding: the sample is read once, on first access. Callers hold the mutex, and without
    // a seed function the store starts empty.
    if (seeded) return;
    seeded = true;
    if (seed) documents = seed();
}

// Returns the live list; callers must hold the mutex while they use it.
std::vector<json::Object>& ConditionalStore::todos() {
    semear();
    return documents;
}

// Linear search by id through the seeded list. The returned pointer is valid only while the lock
// is held and the list is not grown.
json::Object* ConditionalStore::find(int64_t id) {
    for (json::Object& d : todos())
        if (d["id"].asInteger() == id) return &d;
    return nullptr;
}

std::optional<json::Object> ConditionalStore::document(int64_t id) const {
    std::lock_guard lock(mutex);
    // find is non-const only because it may seed, so it is reused here under the lock, and a copy
    // is returned so the caller holds no pointer into the store.
    json::Object* d = const_cast<ConditionalStore*>(this)->find(id);
    if (!d) return std::nullopt;
    return *d;
}

// A copy of the item deletions and cancellations recorded so far, in order.
std::vector<ConditionalStore::Removal> ConditionalStore::removals() const {
    std::lock_guard lock(mutex);
    return removed;
}

// Moves part of a held item to "faturado", stamped with the sale id and the current time. Example:
// an item holding 3 and invoiced 1 adds a "faturado" entry of 1 with subtotal 1 × valor_final and
// keeps 2 held.
bool ConditionalStore::invoice(int64_t conditional, int64_t item, double quantidade, int64_t vendaId) {
    std::lock_guard lock(mutex);
    json::Object* doc = find(conditional);
    if (!doc) return false;
    json::Array& itens = (*doc)["itens"].asArray();
    for (std::size_t i = 0; i < itens.size(); ++i) {
        json::Object& it = itens[i].asObject();
        if (it["id"].asInteger() != item) continue;
        const double tem = it["quantidade"].asNumber();
        // Returns false, changing nothing, for a quantity that is 0 or less or more than held, as
        // well as for an unknown conditional or item.
        if (quantidade <= 0 || quantidade > tem) return false;
        json::Object faturado = it;
        faturado.set("quantidade", quantidade);
        faturado.set("subtotal", quantidade * it["valor_final"].asNumber());
        faturado.set("data_emissao", agoraIso());
        faturado.set("venda_id", vendaId);
        faturado.set("status", "faturado");
        (*doc)["faturado"].asArray().add(std::move(faturado));
        // Invoicing exactly what is held removes the item; otherwise its quantity and subtotal
        // shrink.
        if (quantidade == tem)
            itens.removeAt(i);
        else {
            it.set("quantidade", tem - quantidade);
            it.set("subtotal", (tem - quantidade) * it["valor_final"].asNumber());
        }
        doc->set("dataatualizacao", agoraIso());
        // Invoicing the last held piece concludes the document, the same rule the give-back route
        // applies.
        if (itens.empty()) {
            doc->set("status", "concluido");
            doc->set("data_conclusao", agoraIso());
        }
        return true;
    }
    return false;
}

bool ConditionalStore::invoiceItem(int64_t item, double quantidade, int64_t vendaId) {
    int64_t conditional = 0;
    {
        std::lock_guard lock(mutex);
        // Searches every document's held items for the item id; if more than one lists it, the
        // last one found wins.
        for (json::Object& d : todos())
            for (const json::Value& v : d["itens"].asArray())
                if (json::Object(v.asObject())["id"].asInteger() == item) conditional = d["id"].asInteger();
    }
    // The lock is released before invoice, which takes it again itself. An item held by no
    // document gives false.
    return conditional > 0 && invoice(conditional, item, quantidade, vendaId);
}

double ConditionalStore::piecesHeld(int64_t empresa, int64_t produto, int64_t grade) const {
    std::lock_guard lock(mutex);
    semear();
    double pecas = 0;
    for (const json::Object& doc : documents) {
        const std::string status = doc["status"].asString();
        if (status == "cancelado" || status == "concluido" || doc["empresa_id"].asInteger() != empresa)
            continue;
        for (const json::Value& v : doc["itens"].asArray()) {
            const json::Object& i = v.asObject();
            if (i["produto_id"].asInteger() != produto) continue;
            // A grade of 0 or less counts pieces of every variant; cancelled and concluded
            // documents hold none.
            if (grade > 0 && i["grade_id"].asInteger() != grade) continue;
            pecas += i["quantidade"].asNumber();
        }
    }
    return pecas;
}

// Everything restore needs: both id counters, the documents and the removals. It seeds first, so a
// store never touched still keeps the sample documents.
json::Value ConditionalStore::kept() const {
    std::lock_guard lock(mutex);
    semear();
    json::Object k;
    k.put("lastId", lastId);
    k.put("lastItemId", lastItemId);
    json::Array docs;
    for (const json::Object& d : documents)
        docs.add(d);
    k.put("documents", std::move(docs));
    json::Array rem;
    for (const Removal& r : removed)
        rem.add(json::Object{{"conditional", r.conditional}, {"item", r.item}, {"motivo", r.motivo}});
    k.put("removals", std::move(rem));
    return k;
}

void ConditionalStore::restore(const json::Value& v) {
    // Anything but an object leaves the store as it was, still able to seed itself later.
    if (!v.isObject()) return;
    const json::Object& k = v.asObject();
    std::lock_guard lock(mutex);
    lastId = k["lastId"].asInteger();
    lastItemId = k["lastItemId"].asInteger();
    documents.clear();
    // Marked seeded so the sample is not read over the restored documents on the next access.
    seeded = true;
    for (const json::Value& d : k["documents"].asArray())
        documents.push_back(d.asObject());
    removed.clear();
    for (const json::Value& r : k["removals"].asArray()) {
        const json::Object& o = r.asObject();
        removed.push_back({o["conditional"].asInteger(), o["item"].asInteger(), o["motivo"].asString()});
    }
}

// Gives this server the conditional routes over a fresh store bound to this state. A second call
// for the same state creates another store and registers it again.
void addConditionalRoutes(httplib::Server& server, BackOfficeState& state, ShopSource shop,
                          fs::path dataDir) {
    auto store = std::make_shared<ConditionalStore>();
    // The seed captures the shop source and the file path, so the shop is read and the file parsed
    // only when the store is first used.
    store->seed = [shop, arquivo = dataDir / "vendas" / "condicionais.json"] {
        return documentosDaAmostra(shop(), arquivo);
    };
    // Lets conditionalStore(state) find this store.
    registro().guardar(state, store);
    // Hands the store to the state under the name "conditionals", for keeping and restoring.
    guardarParte(state, "conditionals", store);
    BackOfficeState* st = &state;
    // Every handler: the bearer token checked first, a failure inside answered 500 with its text.
    auto guarded = [st](auto handler) {
        return [st, handler](const httplib::Request& req, httplib::Response& res) {
            atender(req, res, *st, [&] { handler(req, res); });
        };
    };
    // A conditional open for changes, under the store's lock; a reply set when there is none.
    auto aberto = [](ConditionalStore& s, const httplib::Request& req,
                     httplib::Response& res) -> json::Object* {
        json::Object* doc = s.find(numeroDaRota(req));
        if (!doc) {
            replyMessage(res, 404, "Condicional não localizado");
            return nullptr;
        }
        if ((*doc)["status"].asString() == "cancelado" || (*doc)["status"].asString() == "concluido") {
            replyMessage(res, 400, "Condicional " + (*doc)["status"].asString());
            return nullptr;
        }
        return doc;
    };

    // Creates an empty "pendente" document. The body is parsed outside any try, so a body that is
    // not an object ends as the guarded failure reply.
    server.Post(R"(/sales/conditional/?)",
                guarded([store, shop, st](const httplib::Request& req, httplib::Response& res) {
                    const json::Object corpo = json::parseObject(req.body);
                    const int64_t cliente = corpo["cliente_id"].asInteger();
                    const int64_t tipo = corpo["tipo_operacao"].asInteger();
                    std::optional<json::Object> pessoa = knownPerson(*st, shop(), cliente);
                    // Checks run in order: customer, then operation type, then company; the first
                    // failure answers 400 and nothing is created.
                    if (!pessoa) return replyMessage(res, 400, "Cliente não informado");
                    if (tipo != 1 && tipo != 2) return replyMessage(res, 400, "Tipo de operação inválido");
                    const auto empresa = linha(shop(), "empresa", "id", corpo["empresa_id"].asInteger());
                    if (!empresa) return replyMessage(res, 400, "Empresa inválida");
                    // Validation needs no store data, so the lock is taken only to assign the id
                    // and append the document.
                    std::lock_guard lock(store->mutex);
                    json::Object doc;
                    // Ids continue from lastId, which starts at whatever the store holds or
                    // restore set; restored counters keep new ids from repeating kept ones.
                    doc.put("id", ++store->lastId);
                    doc.put("tipo_operacao", tipo);
                    doc.put("status", "pendente");
                    doc.put("data_emissao", agoraIso());
                    doc.put("cliente_id", cliente);
                    doc.put("n_cliente", (*pessoa)["nome"].asString());
                    doc.put("vendedor_id", corpo["vendedor_id"].asInteger());
                    doc.put("n_vendedor", nomePessoa(shop(), corpo["vendedor_id"].asInteger()));
                    doc.put("empresa_id", corpo["empresa_id"].asInteger());
                    doc.put("n_empresa", (*empresa)["fantasia"]);
                    doc.put("tabela_preco_id", corpo["tabela_preco_id"].asInteger());
                    doc.put("estoque_id", corpo["estoque_id"].asInteger());
                    doc.put("canal_venda_id", corpo["canal_venda_id"].asInteger());
                    // Like relatorio, every new document is credited to operator 1.
                    doc.put("operador_id", 1);
                    doc.put("observacao", "");
                    doc.put("dataatualizacao", doc["data_emissao"]);
                    doc.put("itens", json::Array{});
                    doc.put("devolvido", json::Array{});
                    doc.put("faturado", json::Array{});
                    // A copy of doc goes into the store, and doc itself is what the reply sends.
                    store->todos().push_back(doc);
                    reply(res, 200, doc);
                }));

    // Returns the document in any status, including cancelled and concluded ones.
    server.Get(R"(/sales/conditional/(\d+)/?)",
               guarded([store](const httplib::Request& req, httplib::Response& res) {
                   std::lock_guard lock(store->mutex);
                   json::Object* doc = store->find(numeroDaRota(req));
                   if (!doc) return replyMessage(res, 404, "Condicional não localizado");
                   reply(res, 200, *doc);
               }));

    // The one listing of conditionals, for the list window, its reports and the customer history.
    server.Post(R"(/sales/conditional/(list|list-full|list-product)/?)",
                guarded([store, shop, st](const httplib::Request& req, httplib::Response& res) {
                    json::Object corpo;
                    try {
                        corpo = json::parseObject(req.body);
                    } catch (const std::exception&) {
                        return replyMessage(res, 400, "Corpo da requisição inválido");
                    }
                    FiltroLista filtro;
                    if (const std::optional<std::string> erro = lerFiltro(corpo, filtro))
                        return replyMessage(res, 400, *erro);
                    // One of "list", "list-full" or "list-product", as the route's pattern allows;
                    // each builds rows differently from the same filtered documents.
                    const std::string listagem = req.matches[1].str();
                    std::lock_guard lock(store->mutex);
                    json::Array linhas;
                    for (json::Object& doc : store->todos()) {
                        // The limit is checked before each document, so one document's several
                        // rows in the full and product listings are added together.
                        if (filtro.limite > 0 && static_cast<int64_t>(linhas.size()) >= filtro.limite) break;
                        if (!passaFiltro(doc, filtro)) continue;
                        if (listagem == "list")
                            linhas.add(linhaListagem(*st, shop(), doc));
                        else if (listagem == "list-full")
                            linhasCompletas(*st, shop(), doc, linhas);
                        else
                            linhasProduto(*st, shop(), doc, linhas);
                    }
                    reply(res, 200, json::Object{{"resultado", std::move(linhas)}});
                }));

    // Looks up a product for an open conditional without adding it. Replies 202 with the variant
    // list when a variant must still be chosen, or 200 with the product, its chosen variant and
    // its price.
    server.Get(R"(/sales/conditional/(\d+)/item/?)",
               guarded([store, shop, aberto](const httplib::Request& req, httplib::Response& res) {
                   std::lock_guard lock(store->mutex);
                   json::Object* doc = aberto(*store, req, res);
                   if (!doc) return;
                   std::optional<Pedido> p = lerPedido(req, res, shop());
                   if (!p) return;
                   const int64_t tabela = (*doc)["tabela_preco_id"].asInteger();
                   // A product with variants and no grade-id gets the list to choose from; a
                   // product without variants skips this.
                   if (!p->variantes.empty() && !p->variante)
                       return reply(res, 202, listaVariantes(shop(), *p, tabela));
                   const int64_t produto = p->produto["id"].asInteger();
                   reply(res, 200,
                         json::Object{{"id", produto},
                                      {"descricao", p->produto["descricao"]},
                                      {"n_marca", ""},
                                      {"grade_id", p->variante ? p->variante->gradeId : 0},
                                      {"grade_1", p->variante ? p->variante->grade1 : ""},
                                      {"grade_2", p->variante ? p->variante->grade2 : ""},
                                      {"quantidade", p->quantidade},
                                      {"valor_venda", precoDeVenda(shop(), produto, tabela)}});
               }));

    // Adds a held item to an open conditional and replies with the whole document.
    server.Post(R"(/sales/conditional/(\d+)/item/?)",
                guarded([store, shop, aberto](const httplib::Request& req, httplib::Response& res) {
                    const json::Object corpo = json::parseObject(req.body);
                    std::lock_guard lock(store->mutex);
                    json::Object* doc = aberto(*store, req, res);
                    if (!doc) return;
                    std::optional<Pedido> p = lerPedido(req, res, shop());
                    if (!p) return;
                    const int64_t tabela = (*doc)["tabela_preco_id"].asInteger();
                    if (!p->variantes.empty() && !p->variante)
                        return reply(res, 202, listaVariantes(shop(), *p, tabela));
                    // Any '*', 'X' or 'x' in the header makes the parsed quantity count, which is
                    // 1 when no numeric prefix parsed. Example: "2*789" gives 2 whatever the body
                    // says, while "789" takes the body's "quantidade".
                    const double quantidade =
                        req.get_header_value("produto-id").find_first_of("*Xx") != std::string::npos
                            ? p->quantidade
                            : corpo["quantidade"].asNumber();
                    // A missing body quantity reads as not positive here and is refused.
                    if (quantidade <= 0) return replyMessage(res, 400, "Quantidade inválida");
                    const int64_t produto = p->produto["id"].asInteger();
                    const double tabelaPreco = precoDeVenda(shop(), produto, tabela);
                    // A positive preco_venda in the body overrides the table price; item
                    // valor_unitario still shows the table price.
                    const double preco =
                        corpo["preco_venda"].asNumber() > 0 ? corpo["preco_venda"].asNumber() : tabelaPreco;
                    // Item ids come from one counter for the whole store, so an id names one item
                    // across all documents.
                    json::Object item = novoItem(shop(), p->produto, p->variante ? &*p->variante : nullptr,
                                                 quantidade, preco, tabela, ++store->lastItemId);
                    (*doc)["itens"].asArray().add(std::move(item));
                    reply(res, 200, *doc);
                }));

    // Removes a held item from an open conditional and records the removal with the "motivo"
    // header.
    server.Delete(
        R"(/sales/conditional/(\d+)/item/(\d+)/?)",
        guarded([store, aberto](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(store->mutex);
            json::Object* doc = aberto(*store, req, res);
            if (!doc) return;
            // Second capture of the route is the item id; only held items can be removed, so one
            // given back or invoiced answers 404.
            const int64_t item = platform::text::parseWhole(req.matches[2].str()).value_or(-1);
            json::Array& itens = (*doc)["itens"].asArray();
            for (std::size_t i = 0; i < itens.size(); ++i) {
                if (itens[i].asObject()["id"].asInteger() != item) continue;
                itens.removeAt(i);
                // The removal is kept with the document id, item id and reason, and is readable
                // through removals() and kept.
                store->removed.push_back({(*doc)["id"].asInteger(), item, req.get_header_value("motivo")});
                return reply(res, 200, *doc);
            }
            replyMessage(res, 404, "Item não localizado");
        }));

    server.Post(
        R"(/sales/conditional/(\d+)/give-back/?)",
        guarded([store, aberto](const httplib::Request& req, httplib::Response& res) {
            const json::Object corpo = json::parseObject(req.body);
            const json::Array& pedidos = corpo["itens"].asArray();
            // An empty list is refused before the store is locked or the document looked up.
            if (pedidos.empty()) return replyMessage(res, 400, "Nenhum item informado");
            std::lock_guard lock(store->mutex);
            json::Object* doc = aberto(*store, req, res);
            if (!doc) return;
            // Checked whole first: a refused give-back changes nothing.
            json::Object copia = *doc;
            json::Array& itens = copia["itens"].asArray();
            json::Array& devolvido = copia["devolvido"].asArray();
            for (const json::Value& v : pedidos) {
                const json::Object& pedido = v.asObject();
                const int64_t id = pedido["id"].asInteger();
                const double q = pedido["quantidade"].asNumber();
                auto it = std::find_if(itens.begin(), itens.end(),
                                       [id](json::Value& i) { return i.asObject()["id"].asInteger() == id; });
                if (it == itens.end())
                    return replyMessage(res, 400, "Item " + std::to_string(id) + " não está com o cliente");
                json::Object& item = it->asObject();
                const double tem = item["quantidade"].asNumber();
                // Up to 1e-9 over the held amount is tolerated for decimal quantities. A request
                // repeating an item applies each entry to what the previous ones left.
                if (q <= 0 || q > tem + 1e-9)
                    return replyMessage(res, 400,
                                        "Quantidade devolvida inválida para o item " + std::to_string(id));
                json::Object volta = item;
                volta.set("quantidade", q);
                volta.set("subtotal", q * item["valor_final"].asNumber());
                volta.set("status", "devolvido");
                volta.set("data_estorno", agoraIso());
                devolvido.add(std::move(volta));
                // Giving back all, within the same tolerance, removes the item; otherwise it keeps
                // the rest. Example: holding 2, giving back 0.5 leaves 1.5 and subtotal 1.5 ×
                // valor_final.
                if (q >= tem - 1e-9) {
                    itens.removeAt(static_cast<std::size_t>(it - itens.begin()));
                } else {
                    item.set("quantidade", tem - q);
                    item.set("subtotal", (tem - q) * item["valor_final"].asNumber());
                }
            }
            // Any accepted give-back moves the document to "andamento", or "concluido" with a
            // conclusion date when nothing is held any more.
            copia.set("status", itens.empty() ? "concluido" : "andamento");
            copia.set("dataatualizacao", agoraIso());
            if (itens.empty()) copia.set("data_conclusao", agoraIso());
            *doc = std::move(copia);
            reply(res, 200, *doc);
        }));

    // Lists the held items as sale elements in any status; an empty array when nothing is held.
    server.Get(R"(/sales/conditional/(\d+)/sell-item/?)",
               guarded([store](const httplib::Request& req, httplib::Response& res) {
                   std::lock_guard lock(store->mutex);
                   json::Object* doc = store->find(numeroDaRota(req));
                   if (!doc) return replyMessage(res, 404, "Condicional não localizado");
                   json::Array elementos;
                   for (const json::Value& v : (*doc)["itens"].asArray())
                       elementos.add(elementoFaturar(*doc, v.asObject()));
                   reply(res, 200, elementos);
               }));

    server.Get(R"(/sales/conditional/(\d+)/pdf/?)",
               guarded([store, shop, st](const httplib::Request& req, httplib::Response& res) {
                   // Only the JSON form of the report is served; any other kind-report, or none,
                   // is refused before the document is looked up.
                   if (req.get_header_value("kind-report") != "json")
                       return replyMessage(res, 400, "Formato de relatório não suportado");
                   std::lock_guard lock(store->mutex);
                   json::Object* doc = store->find(numeroDaRota(req));
                   if (!doc) return replyMessage(res, 404, "Condicional não localizado");
                   reply(res, 200, relatorio(*st, shop(), *doc));
               }));

    // Who holds a product: the open conditionals of the company with pieces of it (of the variant,
    // when "grade_id" names one).
    server.Post(R"(/inventory/product/([^/]+)/conditional/?)",
                guarded([store](const httplib::Request& req, httplib::Response& res) {
                    // The path segment must be a whole number; a code or text there answers 404.
                    const json::Object corpo = json::parseObject(req.body);
                    const std::optional<int64_t> produto = platform::text::parseWhole(req.matches[1].str());
                    if (!produto) return replyMessage(res, 404, "Produto não localizado");
                    const std::string empresa = corpo["empresa_id"].asString();
                    // A grade_id of 0 or absent counts all variants, as in piecesHeld.
                    const int64_t grade = corpo["grade_id"].asInteger();
                    std::lock_guard lock(store->mutex);
                    json::Array linhas;
                    for (json::Object& doc : store->todos()) {
                        const std::string status = doc["status"].asString();
                        // Only documents still open for the body's company are considered; the
                        // company ids are compared as asString texts.
                        if (status == "cancelado" || status == "concluido") continue;
                        if (doc["empresa_id"].asString() != empresa) continue;
                        double pecas = 0;
                        for (const json::Value& v : doc["itens"].asArray()) {
                            const json::Object& i = v.asObject();
                            if (i["produto_id"].asInteger() != *produto) continue;
                            if (grade > 0 && i["grade_id"].asInteger() != grade) continue;
                            pecas += i["quantidade"].asNumber();
                        }
                        // Documents holding none of the product are left out, so the result lists
                        // only who has pieces.
                        if (pecas <= 0) continue;
                        linhas.add(json::Object{{"data_emissao", doc["data_emissao"]},
                                                {"n_cliente", doc["n_cliente"]},
                                                {"n_vendedor", doc["n_vendedor"]},
                                                {"pecas", pecas},
                                                {"id", doc["id"]},
                                                {"cliente_id", doc["cliente_id"]}});
                    }
                    reply(res, 200, json::Object{{"resultado", std::move(linhas)}});
                }));

    server.Delete(R"(/sales/conditional/(\d+)/?)",
                  guarded([store, aberto](const httplib::Request& req, httplib::Response& res) {
                      std::lock_guard lock(store->mutex);
                      json::Object* doc = aberto(*store, req, res);
                      if (!doc) return;
                      // Cancelling keeps the document and its items; "aberto" then refuses further
                      // changes, and piecesHeld and the product query stop counting it.
                      doc->set("status", "cancelado");
                      // A cancellation is recorded like an item removal, with item 0 to mark the
                      // whole document.
                      store->removed.push_back({(*doc)["id"].asInteger(), 0, req.get_header_value("motivo")});
                      replyMessage(res, 200, "Condicional cancelado");
                  }));
}

ConditionalStore& conditionalStore(const BackOfficeState& state) {
    const std::shared_ptr<ConditionalStore> found = registro().achar(state);
    // Only a state passed to addConditionalRoutes has a store; any other is a programming error
    // rather than an empty result.
    if (!found) throw std::logic_error("this back office has no conditional routes");
    return *found;
}

// Same lookup through the sample back office's state.
ConditionalStore& conditionalStore(SampleBackOffice& backOffice) {
    return conditionalStore(backOffice.state());
}

}  // namespace pdv::test
