/*
 * Serves a test back office's history, document and credit routes from the sample JSON files in
 * the data folder's "historico" directory, merged with the sales that terminals uploaded.
 * sampleSales appends each uploaded sale to vendas.json, reshaped by vendaEnviada into the
 * sample's form with the sent body kept under "enviada". Every helper then prefers those sent
 * values and falls back to the sample's own numbers, the shop's table prices and day offsets
 * counted back from the back office's today. Loja wraps the shop rows, the person routes'
 * registrations and the server for one request, and addHistoricoRoutes builds a fresh one per
 * call. Open instalments join crediario.json with sent credit sales before the settlements are
 * taken off.
 */
#include "support/backoffice/historico_routes.h"

#include <QDate>
#include <QString>

#include <algorithm>
#include <cmath>
#include <deque>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>

#include "platform/format/format.h"
#include "platform/format/shop_clock.h"
#include "platform/json/json.h"
#include "platform/text/ascii.h"
#include "platform/text/numbers.h"
#include "support/backoffice/backoffice_clock.h"
#include "support/backoffice/caixa_routes.h"
#include "support/backoffice/person_routes.h"
#include "support/backoffice/route_kit.h"
#include "support/backoffice/upload_routes.h"

namespace pdv::test {

namespace {

namespace json = platform::json;
namespace fs = std::filesystem;

// Every file of the history folder is read with the same message for when it is absent.
json::Value lerArquivo(const fs::path& arquivo) {
    return lerJson(arquivo, "dados do histórico ausentes");
}

// The array a data file holds, or holds under that member; a copy, so a loop may run over it.
json::Array listaDe(const fs::path& arquivo, const char* membro = nullptr) {
    // With a member, the file must hold an object carrying that array; without one, the whole file
    // is the array.
    json::Value dados = lerArquivo(arquivo);
    return membro ? dados.asObject()[membro].asArray() : dados.asArray();
}

// ---- dates relative to today

QDate diasAtras(int64_t dias) {
    // A negative count moves forward: diasAtras(-10) is ten days after today, which is how the due
    // and payment offsets of the sample files turn into future or past days.
    return hojeBackOffice().addDays(-dias);
}

std::string dia(const QDate& d) {
    // The plain ISO day, the form every date filter and due date of these routes uses.
    return d.toString("yyyy-MM-dd").toStdString();
}

// An issue moment of that day as the back office writes it: the shop's clock at -03:00.
std::string momento(const QDate& d) {
    // The fixed 14:30 matches what saleMoment gives a sample sale, so list rows and documents
    // agree on the time.
    return dia(d) + "T14:30:00-03:00";
}

// The same moment as momento, 14:30 at -03:00, written in UTC with milliseconds.
std::string momentoUtc(const QDate& d) {
    return dia(d) + "T17:30:00.000Z";
}

// A sale's issue moment as the back office writes it, at its offset and in UTC.
std::string emissaoDe(const json::Object& venda) {
    // Both forms read saleMoment, so a sent sale keeps its own time while a sample one falls at
    // 14:30 on its day.
    return isoBackOffice(saleMoment(venda));
}
std::string emissaoUtcDe(const json::Object& venda) {
    return platform::format::toIso8601Utc(saleMoment(venda));
}

// ---- reading a request

int64_t inteiroObrigatorio(const json::Object& corpo, const char* nome) {
    // An absent member or one that is not an integer is refused with 400.
    const json::Value* v = corpo.find(nome);
    if (!v || !v->isInteger()) recusar(400, std::string("Campo ") + nome + " inválido");
    return v->asInteger();
}

QDate dataObrigatoria(const json::Object& corpo, const char* nome) {
    const json::Value* v = corpo.find(nome);
    // Only a string in yyyy-MM-dd reads; another type, an empty value or an impossible day leaves
    // an invalid QDate and is refused.
    const QDate d =
        v && v->isString() ? QDate::fromString(QString::fromStdString(v->asString()), "yyyy-MM-dd") : QDate();
    if (!d.isValid()) recusar(400, std::string("Data inválida em ") + nome);
    return d;
}

// A member that must be an array of texts, when present.
std::optional<std::vector<std::string>> textos(const json::Object& corpo, const char* nome) {
    const json::Value* v = corpo.find(nome);
    // Absent gives nullopt, so a caller can tell an absent filter from an empty one; every route
    // here refuses both for status.
    if (!v) return std::nullopt;
    if (!v->isArray()) recusar(400, std::string("Campo ") + nome + " inválido");
    std::vector<std::string> out;
    for (const json::Value& e : v->asArray()) {
        // One member that is not a string refuses the whole array.
        if (!e.isString()) recusar(400, std::string("Campo ") + nome + " inválido");
        out.push_back(e.asString());
    }
    return out;
}

int64_t limite(const json::Object& corpo) {
    const json::Value* v = corpo.find("length");
    // An absent length means practically no cap; zero or a negative number is refused rather than
    // read as "none".
    if (!v) return 1000000;
    if (!v->isInteger() || v->asInteger() <= 0) recusar(400, "Campo length inválido");
    return v->asInteger();
}

bool contem(const std::vector<std::string>& lista, const std::string& valor) {
    return std::find(lista.begin(), lista.end(), valor) != lista.end();
}

// ---- the sample shop

// The fields of an address into a person's record.
void copiarEndereco(json::Object& endereco, json::Object& pessoa) {
    // Missing address fields are copied as whatever the address lookup yields, so a person's old
    // values are overwritten on each call.
    for (const char* campo : {"cep", "endereco", "numero", "complemento", "bairro", "cidade", "uf", "pais"})
        pessoa.set(campo, endereco[campo]);
    // The municipality code goes under "ibge"; the other eight fields keep their names.
    pessoa.set("ibge", endereco["codigo_municipio"]);
}

// Per-request view of the shop: the sample rows, the person state and the server whose upload
// store holds the sent sales. It only holds references, so the SampleShop, server and state must
// outlive it.
class Loja {
  public:
    Loja(const SampleShop& shop, const httplib::Server& server, const BackOfficeState& state)
        : shop_(shop), server_(server), state_(state) {}

    // A row of the shop; a person a terminal registered too.
    const json::Object* linha(std::string_view tabela, int64_t id) const {
        // A linear scan; the first row with that id wins, and the pointer is into the shop's own
        // rows.
        for (const json::Value& r : shop_.rows(tabela))
            if (r.asObject()["id"].asInteger() == id) return &r.asObject();
        if (tabela == "pessoas") {
            try {
                // A person registered by a terminal is looked up only after the sample rows miss,
                // and only for the pessoas table.
                if (std::optional<json::Object> p = personState(state_).registered(id))
                    return &registradas_.emplace_back(std::move(*p));
            } catch (const std::logic_error&) {
                // a back office without the person routes
            }
        }
        return nullptr;
    }
    // The shop's sales (sampleSales).
    json::Array vendas(const fs::path& pasta) const { return sampleSales(server_, pasta); }
    std::string texto(std::string_view tabela, int64_t id, std::string_view coluna) const {
        const json::Object* l = linha(tabela, id);
        // A missing row gives an empty text, which the list rows rely on for unknown sellers,
        // terms or units.
        return l ? (*l)[coluna].asString() : std::string();
    }
    double preco(int64_t produto) const { return precoDeVenda(shop_, produto); }
    // The person with the fields of her principal address: of the shop's rows or the person a
    // terminal registered, her addresses added since included (person_routes.h: knownPerson).
    // Her principal phone is her "fone".
    json::Object cliente(int64_t id) const {
        // An unknown id starts from an empty object, so the result then holds only the fone field.
        json::Object c = knownPerson(state_, shop_, id).value_or(json::Object());
        json::Object endereco = principalAddress(c);
        const std::string fone = principalPhone(c);
        // The lists are dropped so the result is flat: one address's fields and one phone.
        c.removeAll("fones");
        c.removeAll("enderecos");
        if (!endereco.empty()) copiarEndereco(endereco, c);
        c.set("fone", fone);
        return c;
    }
    // The customer of a sale: the person, with the address and the phone the terminal sent with
    // the sale when it sent them.
    json::Object clienteDaVenda(const json::Object& venda) const {
        // Starts from the person as known now, then lets what the terminal sent with this sale
        // override it.
        json::Object c = cliente(venda["cliente_id"].asInteger());
        const json::Object* enviada = sentSale(venda);
        const json::Value* sent = enviada ? enviada->find("cliente") : nullptr;
        if (sent && sent->isObject()) {
            json::Object e = sent->asObject();
            // A blank sent address keeps the person's own address; the phone is decided on its
            // own, so a sale may change one and not the other.
            if (!platform::text::trimBlanks(e["endereco"].asString()).empty()) copiarEndereco(e, c);
            if (!platform::text::trimBlanks(e["fone"].asString()).empty())
                c.set("fone", e["fone"].asString());
        }
        return c;
    }
    json::Object empresa(int64_t id) const {
        const json::Object* e = linha("empresa", id);
        // An empty object when the company row is missing.
        return e ? *e : json::Object();
    }
    std::string segmento(int64_t id) const {
        const json::Object* s = linha("pessoas_segmentos", id);
        // A missing segment row yields this label, so the panel groups such customers together.
        if (!s) return "NÃO INFORMADO";
        // Trimmed and upper-cased through QString, so accented letters are upper-cased too.
        return QString::fromStdString(std::string(platform::text::trimBlanks((*s)["descricao"].asString())))
            .toUpper()
            .toStdString();
    }
    const json::Array& rows(std::string_view tabela) const { return shop_.rows(tabela); }

  private:
    const SampleShop& shop_;
    const httplib::Server& server_;
    const BackOfficeState& state_;
    mutable std::deque<json::Object> registradas_;  // the registered people looked up, kept in place
};

// Rounds to the nearest cent with std::round: 10.126 becomes 1012.6, then 1013, then 10.13.
double centavos(double v) {
    return std::round(v * 100.0) / 100.0;
}

// An item's unit value and subtotal: as the terminal sent them, else at the shop's table 1.
double unitario(const Loja& loja, const SaleItem& i) {
    return i.unitario ? *i.unitario : loja.preco(i.produto);
}
double subtotal(const Loja& loja, const SaleItem& i) {
    // A sample item's subtotal is quantity times table price, rounded once: 3 × 2.99 gives 8.97.
    return i.subtotal ? *i.subtotal : centavos(i.quantidade * loja.preco(i.produto));
}

// A total of the sale as the terminal sent it; padrao for the sample's own sales and for a total
// it did not send.
double totalEnviado(const json::Object& venda, const char* campo, double padrao = 0) {
    const json::Object* enviada = sentSale(venda);
    const json::Value* v = enviada ? enviada->find(campo) : nullptr;
    // Only a number counts; a sent text or null falls back to padrao like an absent member.
    return v && v->isNumber() ? v->asNumber() : padrao;
}

double totalVenda(const Loja& loja, const json::Object& venda) {
    // A sent total_nota wins even when its items sum differently; otherwise the item subtotals are
    // added and rounded once at the end.
    if (const std::optional<double> enviado = sentTotal(venda)) return *enviado;
    double total = 0;
    for (const SaleItem& i : saleItems(venda))
        total += subtotal(loja, i);
    return centavos(total);
}

// The sale's ICMS: as the terminal sent it, else 18 % of its total.
double icmsVenda(const Loja& loja, const json::Object& venda) {
    if (const json::Object* enviada = sentSale(venda)) {
        const json::Value* icms = enviada->find("total_icms");
        // A sent total_icms that is not a number falls through to the 18 % rule.
        if (icms && icms->isNumber()) return icms->asNumber();
    }
    // A total of 50.00 gives an ICMS of 9.00.
    return centavos(totalVenda(loja, venda) * 0.18);
}

bool orcamento(const json::Object& venda) {
    return venda["tipo"].asString() == "orcamento";
}

// The sale's instalments: those the terminal sent, else what is left after the down payment in
// equal parts (the last one takes the cents), falling due every 30 days after the sale.
json::Array parcelas(const Loja& loja, const json::Object& venda) {
    json::Array out;
    // A sent sale lists exactly its sent desdobramento, none when it sent none; entries that are
    // not objects are skipped.
    if (const json::Object* enviada = sentSale(venda)) {
        for (const json::Value& v : (*enviada)["desdobramento"].asArray()) {
            if (!v.isObject()) continue;
            json::Object e = v.asObject();
            json::Object p;
            p.put("documento", e["documento"].asString());
            p.put("parcela", e["parcela"].asInteger());
            p.put("parcela_de", e["parcela_de"].asInteger());
            p.put("vencimento", e["vencimento"].asString());
            // Every sent instalment shares the sale's issue moment in UTC as its creation.
            p.put("datacriacao", emissaoUtcDe(venda));
            p.put("valor", e["valor"].asNumber());
            out.add(std::move(p));
        }
        return out;
    }
    const int64_t n = venda["parcelas"].asInteger();
    // A sample sale with zero or negative parcelas has no instalments, and the carnê route answers
    // 404 for it.
    if (n <= 0) return out;
    const double resto = centavos(totalVenda(loja, venda) - venda["entrada"].asNumber());
    // Each part is floored to the cent: total 100.00, entrada 0 and 3 parcelas give 33.33 each,
    // and the last takes 100.00 − 66.66 = 33.34.
    const double parcela = std::floor(resto / static_cast<double>(n) * 100) / 100;
    const QDate emissao = diasAtras(venda["dias"].asInteger());
    for (int64_t i = 1; i <= n; ++i) {
        json::Object p;
        // Sample instalment documents are the sale's document with "-1", "-2" and so on.
        p.put("documento", venda["documento"].asString() + "-" + std::to_string(i));
        p.put("parcela", i);
        p.put("parcela_de", n);
        // Due dates fall 30, 60, 90… days after the issue day, counted from the same diasAtras day
        // as the sale.
        p.put("vencimento", dia(emissao.addDays(30 * i)));
        p.put("datacriacao", momentoUtc(emissao));
        p.put("valor", i < n ? parcela : centavos(resto - parcela * static_cast<double>(n - 1)));
        out.add(std::move(p));
    }
    return out;
}

// A row of the history's sales or quotes.
json::Object linhaVenda(const Loja& loja, const json::Object& venda) {
    const int64_t cliente = venda["cliente_id"].asInteger();
    json::Object l;
    // Copies the sale's own id and document, not derived values, so the row matches vendaPorId
    // lookups.
    l.put("id", venda["id"]);
    l.put("documento", venda["documento"]);
    l.put("data_emissao", emissaoDe(venda));
    // The row total goes through totalVenda, the same figure the document route reports.
    l.put("total_nota", totalVenda(loja, venda));
    l.put("status", venda["status"]);
    l.put("nome", loja.texto("pessoas", cliente, "nome"));
    l.put("fantasia", loja.texto("pessoas", cliente, "fantasia"));
    l.put("n_vendedor", loja.texto("pessoas", venda["vendedor_id"].asInteger(), "nome"));
    l.put("n_prazo", loja.texto("prazo_pagamento", venda["prazo_id"].asInteger(), "descricao"));
    l.put("n_unidade", loja.texto("empresa", venda["empresa_id"].asInteger(), "nomeresumido"));
    l.put("abreviacao", venda["abreviacao"]);
    // Quotes carry their won flag and validity; sales carry the fiscal flag instead.
    if (orcamento(venda)) {
        l.put("orcamento_ganho", venda["ganho"].asBoolean());
        l.put("orcamento_validade",
              momento(diasAtras(venda["dias"].asInteger() - venda["validade_dias"].asInteger())));
    } else {
        l.put("docfiscal", venda["docfiscal"].asBoolean());
    }
    return l;
}

// The sale document the reprints, the exchange slip and the fiscal copy read.
json::Object documentoVenda(const Loja& loja, const json::Object& venda) {
    const std::string abreviacao = venda["abreviacao"].asString();
    // The document model: 4 for a quote, 2 for an NFC sale, 3 for any other sale; the series and
    // the modelo_documento lookups reuse that number.
    const int64_t modelo = orcamento(venda) ? 4 : abreviacao == "NFC" ? 2 : 3;
    const int64_t cliente = venda["cliente_id"].asInteger();
    const int64_t empresa = venda["empresa_id"].asInteger();
    json::Object d;
    d.put("id", venda["id"]);
    d.put("empresa_id", empresa);
    d.put("modeloid", modelo);
    d.put("modelo_documento_id", modelo);
    d.put("n_modelo_documento", loja.texto("modelo_documento", modelo, "descricao"));
    d.put("n_modelo_documento_abreviado", loja.texto("modelo_documento", modelo, "abreviacao"));
    d.put("status", venda["status"]);
    d.put("serie_id", modelo);
    d.put("documento", venda["documento"]);
    d.put("vendedor_id", venda["vendedor_id"]);
    d.put("n_vendedor", loja.texto("pessoas", venda["vendedor_id"].asInteger(), "nome"));
    d.put("cliente_id", cliente);
    d.put("data_emissao", emissaoUtcDe(venda));
    const int64_t prazo = venda["prazo_id"].asInteger();
    d.put("prazo_id", prazo);
    d.put("n_prazo", loja.texto("prazo_pagamento", prazo, "descricao"));
    // The payment means comes through the term's row; a missing term looks up means id 0.
    const json::Object* p = loja.linha("prazo_pagamento", prazo);
    d.put("n_meio_pagamento",
          loja.texto("meios_pagamento", p ? (*p)["meio_pagamento_id"].asInteger() : 0, "descricao"));
    d.put("empresa", loja.empresa(empresa));
    d.put("cliente", loja.clienteDaVenda(venda));
    const json::Object* enviada = sentSale(venda);
    json::Array itens;
    // Index n of the sent items pairs with index n of saleItems, since both read the same sent
    // list and vendaEnviada already dropped cancelled ones.
    const json::Array enviados = enviada ? (*enviada)["itens"].asArray() : json::Array();
    const std::vector<SaleItem> vendidos = saleItems(venda);
    for (std::size_t n = 0; n < vendidos.size(); ++n) {
        const SaleItem& i = vendidos[n];
        // The unit value either came with the sale or is the table price, and becomes the final
        // value of the item.
        const double valor = unitario(loja, i);
        // A sent item keeps its list price, discount and cashback; a sample one is sold at its price.
        json::Object sent =
            n < enviados.size() && enviados[n].isObject() ? enviados[n].asObject() : json::Object();
        const auto numero = [&](const char* campo, double padrao) {
            const json::Value* v = sent.find(campo);
            return v && v->isNumber() ? v->asNumber() : padrao;
        };
        json::Object item;
        item.put("produto_id", i.produto);
        item.put("gtin",
                 sent.contains("gtin") ? sent["gtin"].asString() : loja.texto("produtos", i.produto, "gtin"));
        item.put("descricao", i.descricao ? *i.descricao : loja.texto("produtos", i.produto, "descricao"));
        item.put("descricao_complementar", sent["descricao_complementar"].asString());
        item.put("quantidade", i.quantidade);
        // When not sent, list price and value both fall back to the unit value, so a sample item
        // shows no discount.
        item.put("valor_unitario", numero("valor_unitario", valor));
        item.put("valor", numero("valor", valor));
        item.put("valor_final", valor);
        item.put("aliq_desconto", numero("aliq_desconto", 0));
        // A text "false", not a boolean, when the terminal sent no promotional flag.
        item.put("promocional", sent.contains("promocional") ? sent["promocional"].asString() : "false");
        item.put("vl_produtos", subtotal(loja, i));
        // Products total and subtotal are the same figure here.
        item.put("subtotal", subtotal(loja, i));
        item.put("vl_cashback", numero("vl_cashback", 0));
        itens.add(std::move(item));
    }
    d.put("itens", std::move(itens));
    const double total = totalVenda(loja, venda);
    // A copy of the sent body, read below for its payment lines.
    json::Object totais = enviada ? *enviada : json::Object();
    // Products total defaults to the sale's total; the other totals default to 0.
    d.put("total_produtos", totalEnviado(venda, "total_produtos", total));
    d.put("total_desconto", totalEnviado(venda, "total_desconto"));
    // The sale's surcharges as it was sent, and the back office's sum of the two.
    const double despesas = totalEnviado(venda, "total_outras_despesas");
    const double acrescimo = totalEnviado(venda, "total_acrescimo");
    d.put("total_outras_despesas", despesas);
    d.put("total_acrescimo", acrescimo);
    d.put("total_outros_acrescimo", centavos(despesas + acrescimo));
    d.put("total_frete", totalEnviado(venda, "total_frete"));
    d.put("total_icms_st", totalEnviado(venda, "total_icms_st"));
    d.put("total_ipi", totalEnviado(venda, "total_ipi"));
    d.put("total_nota", total);
    // A quote gets neither payment lines nor instalments.
    if (!orcamento(venda)) {
        json::Array desdobramento = parcelas(loja, venda);
        json::Array pagamento;
        if (enviada) {
            // The payment lines the terminal sent, as it sent them.
            for (const json::Value& v : totais["pagamento"].asArray()) {
                if (!v.isObject()) continue;
                json::Object l = v.asObject();
                pagamento.add(json::Object{{"tipo_liquidacao", l["tipo_liquidacao"].asString()},
                                           {"valor", l["valor"].asNumber()}});
            }
        } else {
            // Without instalments the whole total is paid in cash: 80.00 gives one "efetivo" of
            // 80.00. With entrada 20.00 on 100.00 it gives "efetivo" 20.00 and "credito" 80.00.
            const double entrada = desdobramento.empty() ? total : venda["entrada"].asNumber();
            // A zero entrada adds no cash line, so a fully financed sale has only the credit line.
            if (entrada > 0) pagamento.add(json::Object{{"tipo_liquidacao", "efetivo"}, {"valor", entrada}});
            if (!desdobramento.empty())
                pagamento.add(
                    json::Object{{"tipo_liquidacao", "credito"}, {"valor", centavos(total - entrada)}});
        }
        d.put("pagamento", std::move(pagamento));
        d.put("desdobramento", std::move(desdobramento));
    }
    return d;
}

// The instalments of the sales a terminal sent on credit (to that person, else to anyone), open
// until a settlement pays them, as the pendency route lists them: each under an id of the back
// office's, the sale's id times 100 plus its place. They carry no interest or fine.
json::Array parcelasEnviadas(const Loja& loja, const json::Array& vendas,
                             std::optional<int64_t> pessoaPedida) {
    json::Array out;
    const QDate hoje = hojeBackOffice();
    for (const json::Value& v : vendas) {
        const json::Object& venda = v.asObject();
        const json::Object* enviada = sentSale(venda);
        const int64_t pessoa = venda["cliente_id"].asInteger();
        // Only sent sales that are not quotes, and only the requested person's when one is given.
        if (!enviada || (pessoaPedida && pessoa != *pessoaPedida) || orcamento(venda)) continue;
        const std::string status = venda["status"].asString();
        // A cancelled or voided sale leaves nothing open.
        if (status == "cancelada" || status == "inutilizada") continue;
        const int64_t vendaId = venda["id"].asInteger();
        json::Object sent = *enviada;
        const std::string meio = sent["n_meio_pagamento"].asString();
        int64_t n = 0;
        // n counts only object entries, so it is the instalment's place among the readable ones.
        for (const json::Value& d : sent["desdobramento"].asArray()) {
            if (!d.isObject()) continue;
            json::Object p = d.asObject();
            ++n;
            const double valor = p["valor"].asNumber();
            // The first ten characters take the day from a full timestamp; an unreadable due date
            // is passed on as text and never counts as overdue.
            const QDate vencimento =
                QDate::fromString(QString::fromStdString(p["vencimento"].asString()).left(10), "yyyy-MM-dd");
            json::Object i;
            i.put("pessoa_id", pessoa);
            // Sale 7's second instalment gets 702, which is how openInstalment and the settlement
            // code find it again.
            i.put("financeiro_id", vendaId * 100 + n);
            i.put("venda_id", vendaId);
            i.put("documento", p["documento"].asString());
            i.put("parcela", p["parcela"].asInteger());
            i.put("parcela_de", p["parcela_de"].asInteger());
            i.put("vencimento", vencimento.isValid() ? dia(vencimento) : p["vencimento"].asString());
            i.put("valor", valor);
            // The original value falls back to the current one when the terminal sent none.
            i.put("valor_original", p.contains("valor_original") ? p["valor_original"].asNumber() : valor);
            i.put("valor_juros", 0);
            i.put("valor_multa", 0);
            i.put("valor_desconto", 0);
            i.put("valor_pagar", valor);
            i.put("juros", 0);
            i.put("multa", 0);
            // Due five days ago gives 5; due today or later gives 0.
            i.put("dias_atraso", vencimento.isValid() && vencimento < hoje ? vencimento.daysTo(hoje) : 0);
            i.put("competencia", p["competencia"].asString());
            i.put("juros_modelo", p["juros_modelo"].asString());
            i.put("origem", "venda");
            // An empty means name reads as crediário.
            i.put("n_meio_pagamento", meio.empty() ? std::string("Crediário") : meio);
            i.put("n_unidade", loja.texto("empresa", venda["empresa_id"].asInteger(), "nomeresumido"));
            i.put("dispensa_juros", false);
            i.put("juros_diario", 0);
            out.add(std::move(i));
        }
    }
    return out;
}

// The open instalments the back office holds (of that person, else of anyone), as the pendency
// route lists them: the sample's (crediario.json), then those of the sales terminals sent on
// credit, less what settlements paid of them.
json::Array parcelasAbertas(const httplib::Server& server, const Loja& loja, const fs::path& pasta,
                            std::optional<int64_t> pessoa) {
    json::Array itens;
    // Sample instalments give their due date as days from today, turned here into a day and then
    // dropped.
    for (const json::Value& v : listaDe(pasta / "crediario.json", "pendentes")) {
        json::Object p = v.asObject();
        if (pessoa && p["pessoa_id"].asInteger() != *pessoa) continue;
        p.set("vencimento", dia(diasAtras(-p["vencimento_dias"].asInteger())));
        p.removeAll("vencimento_dias");
        itens.add(std::move(p));
    }
    // Sent credit sales come after the sample's, in the order of loja.vendas.
    for (json::Value& v : parcelasEnviadas(loja, loja.vendas(pasta), pessoa))
        itens.add(std::move(v));
    for (json::Value& v : itens) {
        json::Object& p = v.asObject();
        // The name is filled for both sources, so sample and sent instalments read alike.
        p.set("n_pessoa", loja.texto("pessoas", p["pessoa_id"].asInteger(), "nome"));
        // An instalment of a sale names the sale it came from.
        if (p.str("origem") == "venda") p.set("origem_id", p["venda_id"].asInteger());
    }
    // Settlements are taken off last, from the full list with names and origins already set.
    aplicarBaixasCrediario(server, itens);
    return itens;
}

const json::Object* vendaPorId(const json::Value& vendas, const std::string& texto) {
    // A non-numeric id is refused with 400; an unknown one gives nullptr, which callers turn into
    // 404.
    const std::optional<int64_t> id = platform::text::parseWhole(texto);
    if (!id) recusar(400, "Código da venda inválido");
    // The pointer is into vendas, so callers keep that value alive while they use it.
    for (const json::Value& v : vendas.asArray())
        if (v.asObject()["id"].asInteger() == *id) return &v.asObject();
    return nullptr;
}

// Whether a sale holds a product whose description or id holds the text (any case).
bool temProduto(const Loja& loja, const json::Object& venda, const std::string& texto) {
    // A blank filter lets every sale through.
    if (platform::text::trimBlanks(texto).empty()) return true;
    const QString procurado = QString::fromStdString(texto).trimmed();
    for (const SaleItem& i : saleItems(venda)) {
        // The id must equal the trimmed text exactly: "12" matches product 12, not 123.
        if (std::to_string(i.produto) == procurado.toStdString()) return true;
        const std::string descricao =
            i.descricao ? *i.descricao : loja.texto("produtos", i.produto, "descricao");
        if (QString::fromStdString(descricao).contains(procurado, Qt::CaseInsensitive)) return true;
    }
    return false;
}

// What a sale's document carries beside the sale that no route answers about it.
constexpr const char* kNaoGuardados[] = {
    "empresa",    "certificado",     "serie_fiscal",         "log",
    "financeiro", "financeiroBaixa", "financeiroBaixaItens", "financeiroLiquidacao"};

// An uploaded sale in the form of vendas.json, on the day the terminal issued it, with what the
// terminal sent under "enviada" (its items those not cancelled).
json::Object vendaEnviada(int64_t id, const json::Object& enviada, bool fiscal) {
    json::Object v = enviada;
    // Model 4 marks a quote, the same number documentoVenda gives quotes.
    const bool quote = v["modeloid"].asInteger() == 4;
    json::Object c;
    c.put("id", id);
    c.put("cliente_id", v["cliente_id"].asInteger());
    c.put("empresa_id", v["empresa_id"].asInteger());
    // The day it was issued, as the terminal sent it (today when it sent none that reads).
    const QDate emitida = diaBackOffice(v["data_emissao"].asString());
    // The days back from today: a sale issued three days ago gets 3, so diasAtras(3) recovers its
    // day.
    c.put("dias", emitida.isValid() ? emitida.daysTo(hojeBackOffice()) : 0);
    c.put("documento", v["documento"].asInteger());
    c.put("tipo", quote ? "orcamento" : "venda");
    // Fiscal copies read as NFC, quotes as "orc", the other sales as "dav".
    c.put("abreviacao", fiscal ? "NFC" : quote ? "orc" : "dav");
    const std::string status(platform::text::trimBlanks(v["status"].asString()));
    // A blank status reads as "salva", the state the "my documents" route lists by default.
    c.put("status", status.empty() ? std::string("salva") : status);
    c.put("docfiscal", fiscal);
    c.put("vendedor_id", v["vendedor_id"].asInteger());
    c.put("prazo_id", v["prazo_id"].asInteger());
    json::Array itens;
    json::Array itensEnviados;
    for (const json::Value& i : v["itens"].asArray()) {
        if (!i.isObject()) continue;
        json::Object item = i.asObject();
        // Items whose status holds "cancel" are dropped from both lists, which keep one order, so
        // saleItems and the sent items stay paired by position.
        if (item["status"].asString().find("cancel") != std::string::npos) continue;
        // The sample's item form: a pair of product id and quantity.
        itens.add(json::Array{item["produto_id"].asInteger(), item["quantidade"].asNumber()});
        itensEnviados.add(std::move(item));
    }
    c.put("itens", std::move(itens));
    double parcelado = 0;
    int64_t parcelas = 0;
    for (const json::Value& p : v["desdobramento"].asArray()) {
        if (!p.isObject()) continue;
        parcelado += json::Object(p.asObject())["valor"].asNumber();
        ++parcelas;
    }
    // The down payment is what the instalments do not cover: total 150.00 with two instalments of
    // 50.00 gives 50.00.
    c.put("entrada", centavos(v["total_nota"].asNumber() - parcelado));
    c.put("parcelas", parcelas);
    if (quote) {
        // An uploaded quote starts unwon, valid only on its issue day.
        c.put("ganho", false);
        c.put("validade_dias", 0);
    }
    json::Object guardada = v;
    for (const char* membro : kNaoGuardados)
        guardada.removeAll(membro);
    guardada.set("itens", std::move(itensEnviados));
    c.put("enviada", std::move(guardada));
    return c;
}

}  // namespace

// Sample sales come first, then uploaded ones in the order their first upload arrived.
json::Array sampleSales(const httplib::Server& server, const fs::path& historico) {
    json::Array vendas = listaDe(historico / "vendas.json");
    std::vector<UploadedEntry> entradas;
    try {
        entradas = uploadStore(server).entries();
    } catch (const std::out_of_range&) {
        return vendas;  // a server without the upload route
    }
    // Each sale once, by the terminal's key (pdv_id, hibrido_id); its fiscal copy marks it fiscal.
    std::vector<std::pair<std::pair<int64_t, int64_t>, std::pair<int64_t, json::Object>>> enviadas;
    std::vector<std::pair<int64_t, int64_t>> fiscais;
    for (const UploadedEntry& e : entradas) {
        // Only uploads of kind "venda" count.
        if (e.kind != "venda") continue;
        json::Object venda;
        try {
            // A body that throws while it is parsed or its "venda" read is skipped.
            venda = json::parseObject(e.body)["venda"].asObject();
        } catch (const std::exception&) {
            continue;
        }
        const std::pair<int64_t, int64_t> chave{venda["pdv_id"].asInteger(), venda["hibrido_id"].asInteger()};
        // A fiscal copy is not a sale of its own; it only marks the sale with the same key as
        // fiscal.
        if (isFiscalCopy(venda)) {
            fiscais.push_back(chave);
            continue;
        }
        // A sale sent again (a retry) is the same sale, under the id it got first.
        auto mesma =
            std::find_if(enviadas.begin(), enviadas.end(), [&](const auto& v) { return v.first == chave; });
        if (mesma != enviadas.end())
            mesma->second.second = std::move(venda);
        else
            enviadas.push_back({chave, {uploadedSaleId(e.number), std::move(venda)}});
    }
    // Marks are matched only after every entry is read, so a fiscal copy counts whichever order it
    // arrived in.
    for (auto& [chave, venda] : enviadas) {
        const bool fiscal = std::find(fiscais.begin(), fiscais.end(), chave) != fiscais.end();
        vendas.add(vendaEnviada(venda.first, venda.second, fiscal));
    }
    return vendas;
}

std::optional<OpenInstalment> openInstalment(const httplib::Server& server, const BackOfficeState& state,
                                             const SampleShop& shop, const fs::path& dataDir,
                                             int64_t financeiro) {
    const Loja loja(shop, server, state);
    const fs::path pasta = dataDir / "historico";
    // Builds all open instalments of every person, settlements applied, and returns the first with
    // that financeiro_id.
    for (const json::Value& v : parcelasAbertas(server, loja, pasta, std::nullopt)) {
        json::Object p = v.asObject();
        if (p["financeiro_id"].asInteger() != financeiro) continue;
        OpenInstalment out;
        out.cliente = loja.cliente(p["pessoa_id"].asInteger());
        // Kept in a local value because venda points into it.
        const json::Value vendas = loja.vendas(pasta);
        const int64_t vendaId = p["venda_id"].asInteger();
        const json::Object* venda = nullptr;
        for (const json::Value& s : vendas.asArray())
            if (s.asObject()["id"].asInteger() == vendaId) venda = &s.asObject();
        // Portfolio and creation moment are only set for instalments of sent sales; sample ones
        // leave them at their defaults.
        if (venda && sentSale(*venda)) {
            out.carteira = json::Object(*sentSale(*venda))["boleto_configuracao_id"].asInteger();
            out.criacao = isoBackOffice(saleMoment(*venda));
        }
        out.row = std::move(p);
        return out;
    }
    return std::nullopt;
}

QDateTime saleMoment(const json::Object& venda) {
    if (const json::Object* enviada = sentSale(venda)) {
        // A sent issue date that parses is moved to the back office's offset; one that does not
        // falls back to the sample day.
        const json::Value* sent = enviada->find("data_emissao");
        if (sent && sent->isString())
            if (const std::optional<QDateTime> m = platform::format::parseIso8601(sent->asString()))
                return platform::format::atBackOffice(*m);
    }
    const QDate d = diasAtras(venda["dias"].asInteger());
    // A sample sale is issued at 14:30 at the back office's offset, the same moment momento
    // writes.
    return QDateTime(d, QTime(14, 30), Qt::OffsetFromUTC, platform::format::kBackOfficeOffsetSeconds);
}

const json::Object* sentSale(const json::Object& venda) {
    const json::Value* v = venda.find("enviada");
    // Null for sample sales, which is how every helper here tells the two kinds apart.
    return v && v->isObject() ? &v->asObject() : nullptr;
}

std::optional<double> sentTotal(const json::Object& venda) {
    const json::Object* enviada = sentSale(venda);
    const json::Value* total = enviada ? enviada->find("total_nota") : nullptr;
    if (!total || !total->isNumber()) return std::nullopt;
    return total->asNumber();
}

std::vector<SaleItem> saleItems(const json::Object& venda) {
    std::vector<SaleItem> out;
    if (const json::Object* enviada = sentSale(venda)) {
        json::Object cabecalho = *enviada;
        // The header's storage stands in for any item whose own storage is not positive.
        const int64_t local = cabecalho["armazenamento_id"].asInteger();
        for (const json::Value& v : cabecalho["itens"].asArray()) {
            if (!v.isObject()) continue;
            json::Object i = v.asObject();
            SaleItem item;
            item.produto = i["produto_id"].asInteger();
            item.quantidade = i["quantidade"].asNumber();
            item.unitario = i["valor_final"].asNumber();
            item.subtotal = i["vl_produtos"].asNumber();
            item.descricao = i["descricao"].asString();
            item.grade = i["grade_id"].asInteger();
            item.armazenamento =
                i["armazenamento_id"].asInteger() > 0 ? i["armazenamento_id"].asInteger() : local;
            out.push_back(std::move(item));
        }
        return out;
    }
    // A sample item is the pair [product, quantity]; its price fields stay empty, so unitario and
    // subtotal use the table price.
    for (const json::Value& v : venda["itens"].asArray()) {
        SaleItem item;
        item.produto = v.asArray().begin()[0].asInteger();
        item.quantidade = v.asArray().begin()[1].asNumber();
        out.push_back(std::move(item));
    }
    return out;
}

void addHistoricoRoutes(httplib::Server& server, BackOfficeState& state, ShopSource shop,
                        const fs::path& dataDir) {
    const fs::path pasta = dataDir / "historico";
    // Every route: the bearer token, then the handler; a refusal or a fault answers {"msg"}.
    auto rota = [&state, &server, shop, pasta](auto tratar) {
        return [&state, &server, shop, pasta, tratar](const httplib::Request& req, httplib::Response& res) {
            // A new Loja per request, built from whatever shop() gives then, so registered people
            // it looked up last only that request; server and state are captured by reference and
            // must outlive the routes.
            atender(req, res, state, [&] { tratar(req, res, Loja(shop(), server, state), pasta); });
        };
    };

    server.Post(R"(/sales/order/historic/?)", rota([](const httplib::Request& req, httplib::Response& res,
                                                      const Loja& loja, const fs::path& pasta) {
                    const json::Object corpo = corpoObjeto(req);
                    const int64_t cliente = inteiroObrigatorio(corpo, "cliente_id");
                    const std::string tipo = corpo["tipo"].asString();
                    // "fiscal" lists only NFC sales, "venda" lists every sale and "orcamento" only
                    // quotes.
                    if (tipo != "venda" && tipo != "fiscal" && tipo != "orcamento")
                        recusar(400, "Tipo de histórico inválido");
                    const auto status = textos(corpo, "status");
                    if (!status || status->empty()) recusar(400, "Informe o status");
                    const QDate inicio = dataObrigatoria(corpo, "emissao_inicial");
                    const std::string produto = corpo["n_produto"].asString();
                    const auto empresas = textos(corpo, "empresas");
                    const int64_t maximo = limite(corpo);
                    json::Array linhas;
                    for (const json::Value& v : loja.vendas(pasta)) {
                        const json::Object& venda = v.asObject();
                        // The cap is checked before the filters, so the loop stops as soon as
                        // maximo rows are taken.
                        if (static_cast<int64_t>(linhas.size()) >= maximo) break;
                        if (venda["cliente_id"].asInteger() != cliente) continue;
                        if ((tipo == "orcamento") != orcamento(venda)) continue;
                        if (tipo == "fiscal" && venda["abreviacao"].asString() != "NFC") continue;
                        if (!contem(*status, venda["status"].asString())) continue;
                        // A start date keeps sales issued on it or later: a sale of ten days ago
                        // passes a start eleven days back.
                        if (diasAtras(venda["dias"].asInteger()) < inicio) continue;
                        // Companies are compared as texts, the form the request sends them in.
                        if (empresas && !contem(*empresas, venda["empresa_id"].asString())) continue;
                        if (!temProduto(loja, venda, produto)) continue;
                        linhas.add(linhaVenda(loja, venda));
                    }
                    responder(res, linhas);
                }));

    server.Get(R"(/sales/order/([^/]+)/pdf/?)", rota([](const httplib::Request& req, httplib::Response& res,
                                                        const Loja& loja, const fs::path& pasta) {
                   // Only the JSON form of the report is served; any other kind-report is refused.
                   if (req.get_header_value("kind-report") != "json") recusar(400, "Informe kind-report");
                   const json::Value vendas = loja.vendas(pasta);
                   const json::Object* venda = vendaPorId(vendas, req.matches[1].str());
                   if (!venda) recusar(404, "Venda não localizada");
                   responder(res, documentoVenda(loja, *venda));
               }));

    server.Get(R"(/financeiro/carne/([^/]*)/?)", rota([](const httplib::Request& req, httplib::Response& res,
                                                         const Loja& loja, const fs::path& pasta) {
                   const json::Value vendas = loja.vendas(pasta);
                   const json::Object* venda = vendaPorId(vendas, req.matches[1].str());
                   if (!venda) recusar(404, "Venda não localizada");
                   json::Array itens = parcelas(loja, *venda);
                   // A sale without instalments has no carnê to print.
                   if (itens.empty()) recusar(404, "Venda sem parcelas de crediário");
                   json::Object carne;
                   carne.put("itens", std::move(itens));
                   carne.put("empresa", loja.empresa((*venda)["empresa_id"].asInteger()));
                   carne.put("cliente", loja.clienteDaVenda(*venda));
                   responder(res, carne);
               }));

    server.Post(R"(/finance/bill/credit/paid/?)", rota([](const httplib::Request& req, httplib::Response& res,
                                                          const Loja&, const fs::path& pasta) {
                    const json::Object corpo = corpoObjeto(req);
                    const int64_t pessoa = inteiroObrigatorio(corpo, "pessoa_id");
                    const QDate inicio = dataObrigatoria(corpo, "data_quitacao_inicio");
                    const int64_t maximo = limite(corpo);
                    json::Array linhas;
                    for (const json::Value& v : listaDe(pasta / "crediario.json", "quitados")) {
                        json::Object q = v.asObject();
                        // Same cap rule as the history: counted before the filters.
                        if (static_cast<int64_t>(linhas.size()) >= maximo) break;
                        if (q["pessoa_id"].asInteger() != pessoa) continue;
                        // Payment and due offsets are days from today, negated for diasAtras.
                        const QDate pagamento = diasAtras(-q["pagamento_dias"].asInteger());
                        if (pagamento < inicio) continue;
                        q.set("vencimento", dia(diasAtras(-q["vencimento_dias"].asInteger())));
                        q.set("pagamento", dia(pagamento));
                        // The day offsets and the liquidation details are internal to the sample
                        // file and left out of each row.
                        for (const char* interno : {"vencimento_dias", "pagamento_dias", "liquidacoes"})
                            q.removeAll(interno);
                        linhas.add(std::move(q));
                    }
                    responder(res, json::Object{{"report", std::move(linhas)}});
                }));

    server.Get(R"(/finance/bill/credit/([^/]+)/pendency/?)",
               rota([&server](const httplib::Request& req, httplib::Response& res, const Loja& loja,
                              const fs::path& pasta) {
                   const std::optional<int64_t> pessoa = platform::text::parseWhole(req.matches[1].str());
                   // A non-numeric, zero or negative id is refused before any lookup.
                   if (!pessoa || *pessoa <= 0) recusar(400, "Cliente inválido");
                   // A person registered by a terminal counts as known too.
                   if (!loja.linha("pessoas", *pessoa)) recusar(404, "Cliente não localizado");
                   json::Array itens = parcelasAbertas(server, loja, pasta, *pessoa);
                   if (itens.empty()) recusar(404, "Nenhuma pendência para o cliente");
                   json::Object relatorio;
                   // The report heads with company 1.
                   relatorio.put("empresa", loja.empresa(1));
                   relatorio.put("cliente", loja.cliente(*pessoa));
                   relatorio.put("itens", std::move(itens));
                   responder(res, json::Object{{"report", std::move(relatorio)}});
               }));

    server.Get(R"(/finance/bill/credit/([^/]+)/paid/?)",
               rota([&server](const httplib::Request& req, httplib::Response& res, const Loja& loja,
                              const fs::path& pasta) {
                   const std::optional<int64_t> baixa = platform::text::parseWhole(req.matches[1].str());
                   if (!baixa || *baixa <= 0) recusar(400, "Protocolo de baixa inválido");
                   // A settlement taken by this back office (finance/bill/credit/pay).
                   if (std::optional<json::Object> recibo = reciboBaixaCrediario(server, *baixa)) {
                       // The customer the settled instalments are for, and their unit.
                       const json::Array& itens = recibo->arr("itens");
                       // With no settled items, the customer and unit come from an empty object,
                       // id 0 and an empty text.
                       json::Object primeiro = itens.empty() ? json::Object() : itens[0].asObject();
                       recibo->put("unidade", primeiro["n_unidade"].asString());
                       recibo->put("cliente", loja.cliente(primeiro["pessoa_id"].asInteger()));
                       recibo->put("empresa", loja.empresa(1));
                       recibo->put("n_usuario", loja.texto("usuarios", 1, "nome_completo"));
                       return responder(res, json::Object{{"report", std::move(*recibo)}});
                   }
                   for (const json::Value& v : listaDe(pasta / "crediario.json", "quitados")) {
                       const json::Object& q = v.asObject();
                       // The sample's settlements are matched by baixa_id, one instalment per
                       // receipt.
                       if (q["baixa_id"].asInteger() != *baixa) continue;
                       const QDate pagamento = diasAtras(-q["pagamento_dias"].asInteger());
                       json::Object item = q;
                       item.set("vencimento", dia(diasAtras(-q["vencimento_dias"].asInteger())));
                       for (const char* interno : {"vencimento_dias", "pagamento_dias", "liquidacoes"})
                           item.removeAll(interno);
                       json::Object recibo;
                       recibo.put("id", *baixa);
                       recibo.put("empresa", loja.empresa(1));
                       recibo.put("unidade", q["n_empresa_destino"]);
                       recibo.put("cliente", loja.cliente(q["pessoa_id"].asInteger()));
                       // The receipt's creation is the payment day at 14:30, written in UTC.
                       recibo.put("datacriacao", momentoUtc(pagamento));
                       recibo.put("n_usuario", loja.texto("usuarios", 1, "nome_completo"));
                       recibo.put("n_conta_corrente", q["n_conta_corrente"]);
                       recibo.put("itens", json::Array{std::move(item)});
                       recibo.put("liquidacoes", q["liquidacoes"]);
                       return responder(res, json::Object{{"report", std::move(recibo)}});
                   }
                   recusar(404, "Baixa não localizada");
               }));

    server.Post(
        R"(/finance/voucher-credit/list/?)",
        rota([](const httplib::Request& req, httplib::Response& res, const Loja&, const fs::path& pasta) {
            const json::Object corpo = corpoObjeto(req);
            const int64_t pessoa = inteiroObrigatorio(corpo, "pessoa_id");
            const QDate inicio = dataObrigatoria(corpo, "emissao_inicial");
            const auto status = textos(corpo, "status");
            if (!status || status->empty()) recusar(400, "Informe o status");
            json::Array linhas;
            for (const json::Value& v : listaDe(pasta / "vales_credito.json")) {
                json::Object vale = v.asObject();
                if (vale["pessoa_id"].asInteger() != pessoa) continue;
                // Vouchers carry their issue day as days back from today.
                const QDate emissao = diasAtras(vale["dias"].asInteger());
                if (emissao < inicio) continue;
                // A state the filter does not know (such as "X") is listed with every state.
                const std::string s = vale["status"].asString();
                if (!contem(*status, s) && (s == "P" || s == "B" || s == "U")) continue;
                // The issue moment replaces the internal offset, which is removed with the person
                // id.
                vale.set("dataemissao", momento(emissao));
                for (const char* interno : {"dias", "pessoa_id"})
                    vale.removeAll(interno);
                linhas.add(std::move(vale));
            }
            responder(res, linhas);
        }));

    server.Post(R"(/sales/order/my/?)", rota([](const httplib::Request& req, httplib::Response& res,
                                                const Loja& loja, const fs::path& pasta) {
                    const json::Object corpo = corpoObjeto(req);
                    const QDate inicial = dataObrigatoria(corpo, "dataInicial");
                    const QDate final = dataObrigatoria(corpo, "dataFinal");
                    // Both dates are inclusive; an end before the start is refused.
                    if (final < inicial) recusar(400, "Data final anterior à inicial");
                    const std::string tipo = corpo["tipo"].asString();
                    const std::string status = corpo["status"].asString();
                    if (tipo != "vendas" && tipo != "orcamento") recusar(400, "Campo tipo inválido");
                    if (status != "salva" && status != "cancelada") recusar(400, "Campo status inválido");
                    const json::Object painel = lerArquivo(pasta / "painel.json").asObject();
                    json::Array documentos;
                    for (const json::Value& v : loja.vendas(pasta)) {
                        const json::Object& venda = v.asObject();
                        const QDate emitida = diasAtras(venda["dias"].asInteger());
                        // Issue days on either bound are kept.
                        if (emitida < inicial || emitida > final) continue;
                        if ((tipo == "orcamento") != orcamento(venda)) continue;
                        const bool cancelada = venda["status"].asString() == "cancelada";
                        // Asking for "salva" lists every sale that is not cancelled, whatever
                        // other status it has.
                        if (cancelada != (status == "cancelada")) continue;
                        documentos.add(json::Object{
                            {"id", venda["id"]},
                            {"documento", venda["documento"]},
                            {"modelo", orcamento(venda) ? 4 : 3},
                            {"total_nota", totalVenda(loja, venda)},
                            {"total_icms_st", totalEnviado(venda, "total_icms_st")},
                            {"total_frete", totalEnviado(venda, "total_frete")},
                            {"total_icms", icmsVenda(loja, venda)},
                            {"total_outras_despesas", totalEnviado(venda, "total_outras_despesas")},
                            {"data_emissao", emissaoUtcDe(venda)},
                            {"cliente", loja.texto("pessoas", venda["cliente_id"].asInteger(), "nome")},
                            {"vendedor", loja.texto("pessoas", venda["vendedor_id"].asInteger(), "nome")}});
                    }
                    // The returns of the period are the operator's documents too (model -1).
                    if (tipo == "vendas" && status == "salva")
                        for (const json::Value& v : listaDe(pasta / "devolucoes.json")) {
                            const json::Object& d = v.asObject();
                            const QDate emissao = diasAtras(d["dias"].asInteger());
                            // Inactive returns and those outside the period are skipped.
                            if (!d["ativo"].asBoolean() || emissao < inicial || emissao > final) continue;
                            documentos.add(json::Object{
                                {"id", d["id"]},
                                {"documento", d["id"]},
                                {"modelo", -1},
                                {"total_nota", d["total_devolucao"]},
                                {"total_icms_st", 0},
                                {"total_frete", 0},
                                {"total_icms", 0},
                                {"total_outras_despesas", 0},
                                {"data_emissao", momentoUtc(emissao)},
                                {"cliente", loja.texto("pessoas", d["cliente_id"].asInteger(), "nome")},
                                {"vendedor", d["n_vendedor"]}});
                        }
                    json::Object resposta;
                    // The goal and quote figures come straight from painel.json.
                    resposta.put("meta", painel["meta"]);
                    resposta.put("orcamento", painel["orcamento"]);
                    resposta.put("vendas", std::move(documentos));
                    responder(res, resposta);
                }));

    server.Post(
        R"(/sales/order/inf/?)", rota([](const httplib::Request& req, httplib::Response& res,
                                         const Loja& loja, const fs::path& pasta) {
            const json::Object corpo = corpoObjeto(req);
            const QDate de = dataObrigatoria(corpo, "data_venda_inicial");
            const QDate ate = dataObrigatoria(corpo, "data_venda_final");
            const json::Value* segmento = corpo.find("segmento_id");
            // segmento_id must be present; null lists every segment, an integer only that one.
            if (!segmento || !(segmento->isNull() || segmento->isInteger()))
                recusar(400, "Campo segmento_id inválido");
            const std::string carteira = corpo["carteira"].asString();
            // Only these two portfolio values are accepted.
            if (carteira != "atendidoPorMim" && carteira != "minhaCarteira")
                recusar(400, "Campo carteira inválido");
            json::Array pessoas;
            // Segments in the order they first appear, with their count and purchases.
            std::vector<std::pair<std::string, std::pair<int64_t, double>>> segmentos;
            for (const json::Value& v : listaDe(pasta / "painel.json", "clientes")) {
                const json::Object& c = v.asObject();
                const QDate compra = diasAtras(c["ultima_compra_dias"].asInteger());
                // A customer counts when the last purchase falls within the period, bounds
                // included.
                if (compra < de || compra > ate) continue;
                const int64_t seg = c["segmento_id"].asInteger();
                if (!segmento->isNull() && segmento->asInteger() != seg) continue;
                const std::string nome = loja.segmento(seg);
                pessoas.add(json::Object{{"id", c["id"]},
                                         {"nome", loja.texto("pessoas", c["id"].asInteger(), "nome")},
                                         {"segmento_id", seg},
                                         {"n_segmento", nome},
                                         {"ultima_compra", momento(compra)},
                                         {"valor_compra", c["valor_compra"]}});
                auto it = std::find_if(segmentos.begin(), segmentos.end(),
                                       [&](const auto& s) { return s.first == nome; });
                if (it == segmentos.end()) it = segmentos.insert(segmentos.end(), {nome, {0, 0.0}});
                it->second.first += 1;
                // Purchases are summed raw and rounded only in the group: 10.005 and 20.004 give
                // one total rounded once.
                it->second.second += c["valor_compra"].asNumber();
            }
            json::Array grupos;
            for (const auto& [nome, soma] : segmentos)
                grupos.add(json::Object{
                    {"segmento", nome}, {"qtde", soma.first}, {"valor_compra", centavos(soma.second)}});
            json::Object resposta;
            resposta.put("pessoas", std::move(pessoas));
            resposta.put("segmentos", std::move(grupos));
            responder(res, resposta);
        }));
}

}  // namespace pdv::test
