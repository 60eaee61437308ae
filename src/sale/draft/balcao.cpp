/*
 * Calculates and stores the item rows of a draft sale. The calculators take one row as a JSON
 * object and rewrite its discount, final value, subtotal and ICMS members, rounding through
 * ArredondarDecimal with decimal places from the session. RecalcularItemBalcao chains them in the
 * order in which each reads what the one before it set. Rows live in the local venda_itens table,
 * keyed by hibrido_id and grouped by hibrido_venda_id. GravarLinhaBalcao writes one row by
 * comparing it with the original it was read as. In the same transaction, NormalizarItensBalcao
 * recomputes every row of the draft in SQL and CabeNoDinheiro checks the result.
 */
#include "sale/draft/balcao.h"

#include <cmath>
#include <set>

#include "platform/db/query.h"
#include "platform/db/transaction.h"
#include "platform/text/ascii.h"
#include "platform/text/numbers.h"
#include "sale/item/totais_venda.h"
#include "startup/base/rotinas.h"
#include "startup/base/udm.h"
#include "startup/session/tobrik_pdv_sessao.h"
#include "startup/session/untCasasDecimais.h"

namespace pdv::sale {

namespace db = platform::db;
using startup::ArredondarDecimal;
using startup::Sessao;

namespace {

// A member read as a number; a missing member is not added to the row.
double numero(const json::Object& linha, std::string_view nome) {
    // A missing member reads as 0, so every calculation below treats an absent value as zero.
    const json::Value* v = linha.find(nome);
    return v ? v->asNumber() : 0.0;
}

// Rounds through ArredondarDecimal with 7 places and mode "U"; used for unit prices and discounts.
double unitario(double valor) {
    return ArredondarDecimal(7, "U", valor);
}

// Rounds with 2 places and mode "T"; used for line totals and tax values.
double total(double valor) {
    return ArredondarDecimal(2, "T", valor);
}

bool finito(double v) {
    return std::isfinite(v);
}

std::set<std::string> colunasVendaItens() {
    std::set<std::string> colunas;
    db::Query q(startup::banco());
    q.setSql("select name from pragma_table_info('venda_itens')");
    for (q.open(); !q.eof(); q.next())
        colunas.insert(platform::text::toLowerAscii(q.field(0).asString()));
    return colunas;
}

// The brand of the row's product, for the grid (not a column of venda_itens: never written).
constexpr const char* kMarca =
    "(select pm.descricao from produtos p join produtos_marcas pm on pm.id = p.marca_id where p.id = "
    "vi.produto_id limit 1) n_marca";

// Every column of the current row, under its own name, as a JSON value.
json::Object linhaAtual(const db::Query& q) {
    json::Object linha;
    for (int i = 0; i < q.fieldCount(); ++i)
        linha.put(q.fieldName(i), q.field(i).toJson());
    return linha;
}

}  // namespace

// Discount from the percent: valor 50 with aliq_desconto 10 gives vl_desconto 5 and valor_final
// 45. A non-finite result zeroes vl_desconto and leaves valor_final as it was.
void AlterarDescontoBalcao(json::Object& linha) {
    const double valor = numero(linha, "valor");
    const double desconto = valor * numero(linha, "aliq_desconto") / 100;
    if (!finito(desconto)) {
        linha.set("vl_desconto", 0.0);
        return;
    }
    linha.set("vl_desconto", desconto);
    linha.set("valor_final", valor - desconto);
}

// A final value above the price raises the price instead. valor becomes the final value,
// valor_unitario and tributavel_valor get it rounded to the session's unit places, and the
// discount is zeroed.
void AlterarValorFinalBalcao(json::Object& linha) {
    const double valor = numero(linha, "valor");
    const double final_ = numero(linha, "valor_final");
    if (finito(final_) && final_ > valor) {
        const double preco = ArredondarDecimal(Sessao().CasasDecimaisUnitario(), "U", final_);
        linha.set("vl_desconto", 0.0);
        linha.set("valor_unitario", preco);
        linha.set("valor", final_);
        linha.set("aliq_desconto", 0.0);
        linha.set("tributavel_valor", preco);
        return;
    }
    // Otherwise the percent comes from the gap: valor 50 and valor_final 40 give aliq_desconto 20
    // and vl_desconto 10. A zero valor or a non-finite result resets the discount and puts
    // valor_unitario back as the final value.
    const double aliquota = (valor - final_) / valor * 100;
    if (valor == 0 || !finito(aliquota)) {
        linha.set("vl_desconto", 0.0);
        linha.set("aliq_desconto", 0.0);
        linha.set("valor_final", numero(linha, "valor_unitario"));
        return;
    }
    linha.set("aliq_desconto", aliquota);
    linha.set("vl_desconto", valor - final_);
}

// Final value from the percent, with the discount rounded to 7 places first: valor 50 at 10
// percent gives 45. The discount members themselves are not touched.
void AplicarDescontoBalcao(json::Object& linha) {
    const double valor = numero(linha, "valor");
    linha.set("valor_final", valor - unitario(valor * numero(linha, "aliq_desconto") / 100));
}

// Recomputes one row after an edit. The discount or raised price comes first, then the subtotal,
// then ICMS, then valor_final is rounded. The order matters because each later step reads members
// the earlier ones set.
void RecalcularItemBalcao(json::Object& linha) {
    const double final_ = numero(linha, "valor_final");
    if (final_ > numero(linha, "valor")) {
        linha.set("vl_desconto", 0.0);
        linha.set("valor_unitario", unitario(final_));
        linha.set("valor", final_);
        linha.set("aliq_desconto", 0.0);
        linha.set("tributavel_valor", unitario(final_));
    } else {
        // Here the discount is measured against valor_unitario, not valor: valor_unitario 20 and
        // valor_final 18 give vl_desconto 2 and aliq_desconto 10.
        const double preco = numero(linha, "valor_unitario");
        const double desconto = unitario(preco - final_);
        linha.set("vl_desconto", desconto);
        // A row without a unit price has no discount percent to speak of.
        linha.set("aliq_desconto", preco != 0 ? desconto / preco * 100 : 0.0);
    }
    CalcularSubTotalItemBalcao(linha);
    CalcularIcmsItemBalcao(linha);
    linha.set("valor_final", unitario(numero(linha, "valor_final")));
}

void CalcularSubTotalItemBalcao(json::Object& linha) {
    const double final_ = numero(linha, "valor_final");
    const double preco = numero(linha, "valor_unitario");
    // A final value that is not below the unit price (equal, above or NaN) clears both discount
    // members. A lower one sets only vl_desconto and leaves aliq_desconto as it is.
    if (!(final_ < preco)) {
        linha.set("vl_desconto", 0.0);
        linha.set("aliq_desconto", 0.0);
    } else {
        linha.set("vl_desconto", unitario(preco - final_));
    }
    startup::TSessao& sessao = Sessao();
    // Quantity and final value are each rounded to the session's places before they are
    // multiplied, and the product is rounded to 2 places: 3 at 9.99 gives 29.97.
    const double quantidade =
        ArredondarDecimal(sessao.CasasDecimaisQuantidade(), "U", numero(linha, "quantidade"));
    const double valor = ArredondarDecimal(sessao.CasasDecimaisUnitario(), "U", final_);
    linha.set("vl_produtos", total(quantidade * valor));
}

void CalcularIcmsItemBalcao(json::Object& linha) {
    const double aliqIcms = numero(linha, "aliq_icms");
    // A rate that is not positive leaves every tax member as it was.
    if (aliqIcms <= 0) return;
    const double produtos = numero(linha, "vl_produtos");
    double base = produtos;
    const double reducao = numero(linha, "aliq_redicms");
    // Example: vl_produtos 100 with aliq_redicms 20 gives a base of 80, and at aliq_icms 18
    // vl_icms is 14.40.
    if (reducao > 0) base = total(base - base * reducao / 100);
    linha.set("bc_icms", base);
    const double icms = total(base * aliqIcms / 100);
    linha.set("vl_icms", icms);

    const double mva = numero(linha, "aliq_mva");
    // Substitution needs a positive MVA. Its base starts from vl_produtos, not from the reduced
    // ICMS base, then adds freight and applies its own reduction.
    if (mva <= 0) return;
    double baseSt = total(produtos + produtos * mva / 100);
    const double frete = numero(linha, "vl_frete");
    if (frete > 0) baseSt += frete;
    const double reducaoSt = numero(linha, "aliq_redicmsst");
    if (reducaoSt > 0) baseSt = total(baseSt - baseSt * reducaoSt / 100);
    linha.set("bc_icms_st", baseSt);
    const double st = total(baseSt * numero(linha, "aliq_icmsufdest") / 100);
    // The row's own ICMS is subtracted. With vl_produtos 100, aliq_icms 18, aliq_mva 40 and
    // aliq_icmsufdest 18, and no reductions or freight, the base is 140, the tax 25.20, and
    // vl_icms_st is 25.20 minus 18, which is 7.20.
    linha.set("vl_icms_st", total(st - icms));
}

void PrepararGravacaoBalcao(json::Object& linha) {
    const json::Value* entrega = linha.find("entrega");
    const std::string texto =
        entrega ? platform::text::toLowerAscii(platform::text::trimBlanks(entrega->asString()))
                : std::string();
    // entrega becomes a boolean: any text whose trimmed, lower-cased form starts with t (such as
    // "true" or "T") is true, and anything else, or no member, is false.
    linha.set("entrega", !texto.empty() && texto[0] == 't');
    const json::Value* produto = linha.find("produto_id");
    // Only a row whose product id parses as a positive whole number gets vl_produtos recomputed as
    // valor_final times quantidade, rounded to 2 places.
    if (produto && platform::text::parseWhole(produto->asString()).value_or(0) > 0)
        linha.set("vl_produtos", total(numero(linha, "valor_final") * numero(linha, "quantidade")));
}

// Runs over every row of the draft after each write. The first statement must come first, so that
// raised-price rows no longer match valor_final < valor in the third. Example for the third: valor
// 50 and valor_final 40 give vl_desconto 10 and aliq_desconto 20.
void NormalizarItensBalcao(int64_t vendaId) {
    static const char* const comandos[] = {
        // A raised price becomes the row's price.
        "update venda_itens set valor = valor_final, valor_unitario = valor_final, tributavel_valor = "
        "valor_final, aliq_desconto = 0, vl_desconto = 0 where hibrido_venda_id = ? and valor_final > valor",
        // Line values, cost and profit (the profit from the values as they were before this statement).
        "update venda_itens set vl_produtos = quantidade * valor_final, vl_custo = custo_unitario * "
        "quantidade, "
        "lucro = vl_produtos - vl_custo, tributavel_valor = valor where hibrido_venda_id = ?",
        // The discount of a row sold below its price.
        "update venda_itens set vl_desconto = valor - valor_final, aliq_desconto = 100 - ((valor_final / "
        "valor) "
        "* 100) where hibrido_venda_id = ? and valor_final < valor",
    };
    db::Query q(startup::banco());
    for (const char* comando : comandos) {
        q.setSql(comando);
        q.bind(1, vendaId);
        q.execSql();
    }
}

// Only rows still in draft (status null or 'rascunho'), in hibrido_id order, each with the brand
// column n_marca added.
std::vector<json::Object> LinhasBalcao(int64_t vendaId) {
    std::vector<json::Object> linhas;
    db::Query q(startup::banco());
    q.setSql(std::string("select vi.*, ") + kMarca +
             " from venda_itens vi where vi.hibrido_venda_id = ? and (vi.status is null or vi.status = "
             "'rascunho') "
             "order by vi.hibrido_id");
    q.bind(1, vendaId);
    for (q.open(); !q.eof(); q.next())
        linhas.push_back(linhaAtual(q));
    return linhas;
}

// An empty object when no row has that hibrido_id; a row with any status is returned.
json::Object LinhaBalcao(int64_t hibridoId) {
    db::Query q(startup::banco());
    q.setSql(std::string("select vi.*, ") + kMarca + " from venda_itens vi where vi.hibrido_id = ?");
    q.bind(1, hibridoId);
    q.open();
    return q.eof() ? json::Object() : linhaAtual(q);
}

void GravarLinhaBalcao(json::Object& linha, const json::Object& original, int64_t vendaId) {
    // A price below zero (a final value typed so, or a discount above the whole price) is no price:
    // refused before anything is written.
    for (const char* preco : {"valor", "valor_unitario", "valor_final"})
        if (numero(linha, preco) < 0) startup::MsgErro("Valor Invalido");
    // Only members named like a venda_itens column, compared in lower case, are written;
    // hibrido_id is never written, only used as the key.
    const std::set<std::string> colunas = colunasVendaItens();
    const json::Value* chave = linha.find("hibrido_id");
    const int64_t hibridoId = chave ? chave->asInteger() : 0;

    std::string nomes;
    std::vector<db::Param> valores;
    for (std::size_t i = 0; i < linha.size(); ++i) {
        const std::string nome = platform::text::toLowerAscii(linha.name(i));
        if (nome == "hibrido_id" || !colunas.count(nome)) continue;
        const json::Value& valor = linha.value(i);
        // An update writes only members whose JSON text differs from original or that original
        // lacks. An insert skips null members, so those columns take the table's defaults.
        if (hibridoId > 0) {
            const json::Value* antes = original.find(nome);
            if (antes && antes->toJson() == valor.toJson()) continue;
        } else if (valor.isNull()) {
            continue;
        }
        if (!nomes.empty()) nomes += ", ";
        // Names are double-quoted identifiers. The update form adds " = ?" to each name, and
        // hibrido_id is bound after them for the where clause.
        nomes += '"' + nome + '"' + (hibridoId > 0 ? " = ?" : "");
        valores.push_back(db::paramFromJson(valor));
    }

    db::Transaction tx(startup::banco());
    db::Query q(startup::banco());
    if (hibridoId > 0) {
        // When nothing changed no statement runs, but the draft is still normalised and checked.
        if (!nomes.empty()) {
            q.setSql("update venda_itens set " + nomes + " where hibrido_id = ?");
        }
    } else {
        std::string marcas;
        for (std::size_t i = 0; i < valores.size(); ++i)
            marcas += i == 0 ? "?" : ", ?";
        q.setSql("insert into venda_itens (" + nomes + ") values (" + marcas + ")");
    }
    int64_t novo = 0;
    if (!q.sql().empty()) {
        for (std::size_t i = 0; i < valores.size(); ++i)
            q.bind(static_cast<int>(i) + 1, valores[i]);
        if (hibridoId > 0) q.bind(static_cast<int>(valores.size()) + 1, hibridoId);
        q.execSql();
        if (hibridoId <= 0) novo = q.lastInsertRowId();
    }
    NormalizarItensBalcao(vendaId);
    // The draft as the statements left it holds every line and total in money, or nothing of this
    // write stays.
    if (!CabeNoDinheiro(vendaId, {})) startup::MsgErro("Valor Invalido");
    tx.commit();
    // The new key is set on linha only after the commit.
    if (novo > 0) linha.set("hibrido_id", novo);
}

// Deletes the row whatever its status, and does not renormalise the rows that remain.
int ExcluirLinhaBalcao(int64_t hibridoId) {
    db::Query q(startup::banco());
    q.setSql("delete from venda_itens where hibrido_id = ?");
    q.bind(1, hibridoId);
    return q.execSql();
}

}  // namespace pdv::sale
