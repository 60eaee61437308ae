/*
 * Computes an item's tax values from its rates, and a sale's totals from its counted items.
 * CalcularImpostosItem works on one item object in place: it clears the computed values, then
 * derives ICMS, ICMS ST, PIS and COFINS from vl_produtos. TotalizarVenda sums the sale's rows in
 * the database with kSomaItens and writes the result to vendas. TotaisDosItensGravados builds the
 * same update from rows already in memory, given in ColunasDosTotais' order, by following SQLite's
 * null, integer and real arithmetic; where it cannot follow that arithmetic exactly it gives
 * nothing. Both build the update through totaisDaVenda, which rounds the money sums and derives
 * total_nota with TotalDaNota.
 */
#include "sale/item/item_taxes.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>
#include <variant>

#include "platform/format/money.h"
#include "platform/text/numbers.h"
#include "startup/base/rotinas.h"
#include "startup/database/quv_conexao.h"
#include "startup/session/untCasasDecimais.h"

namespace pdv::sale {

namespace {

using startup::ValorPercentual;

// Rounds v to two places through ArredondarDecimal's "T" mode; the tax values and the sale's money
// sums use it.
double t2(double v) {
    return startup::ArredondarDecimal(2, "T", v);
}

// The sums of a sale's counted items. An item whose status is null is not counted either: the
// comparison with 'cancelada' is not true for it. A row a pre-sale brought adds its gross and its
// discount at their cents (its sub_total, and that less its value), as its note declares them: its
// discount by unit times its quantity is that discount only up to a part of a cent.
constexpr const char* kSomaItens =
    "select sum(COALESCE(case when pre_venda = 'true' then sub_total "
    "else vl_produtos+(COALESCE(vl_desconto,0)*COALESCE(quantidade,0)) end,0)) as tprodutos, "
    "sum(COALESCE(vl_acrescimo,0)) as tacrescimo, "
    "sum(COALESCE(vl_outras_despesas,0)*COALESCE(quantidade,0)) as tdespesas, "
    "sum(case when pre_venda = 'true' then COALESCE(sub_total,0)-COALESCE(vl_produtos,0) "
    "else COALESCE(vl_desconto,0)*COALESCE(quantidade,0) end) as tdesconto, "
    "sum(COALESCE(vl_frete,0)*coalesce(quantidade,0)) as tfrete, "
    "sum(COALESCE(vl_custo,0)) as tcusto, "
    "sum(COALESCE(lucro,0)) as tlucro, "
    "sum(COALESCE(bc_icms,0)) as tbc_icms, "
    "sum(COALESCE(bc_ipi,0)) as tbc_ipi, "
    "sum(COALESCE(bc_icms_st,0)) as tbc_icms_st, "
    "sum(COALESCE(bc_cofins,0)) as tbc_cofins, "
    "sum(COALESCE(bc_pis,0)) as tbc_pis, "
    "sum(COALESCE(vl_ipi,0)) as tipi, "
    "sum(COALESCE(vl_pis,0)) as tpis, "
    "0 as tpis_st, "
    "sum(COALESCE(vl_retpis,0)) as tret_pis, "
    "sum(COALESCE(vl_cofins,0)) as tcofins, "
    "0 as tcofins_st, "
    "sum(COALESCE(vl_retcofins,0)) as tret_cofins, "
    "sum(COALESCE(vl_icms,0)) as ticms, "
    "sum(COALESCE(vl_icms_st,0)) as ticms_st, "
    "sum(COALESCE(vl_ibpt,0)) as tibpt, "
    "sum(COALESCE(peso_liquido,0)) as tpeso_liquido, "
    "sum(COALESCE(peso_bruto,0)) as tpeso_bruto, "
    "sum(COALESCE(vl_retcsll,0)) as tret_csll, "
    "sum(COALESCE(bc_irrf,0)) as tbc_irrf, "
    "sum(COALESCE(vl_irrf,0)) as tirrf, "
    "sum(COALESCE(bc_retprev,0)) as tbc_retprev, "
    "sum(COALESCE(vl_retprev,0)) as tret_prev, "
    "sum(COALESCE(vl_seguro,0)) as tseguro, "
    "sum(COALESCE(vl_cashback,0)) as tcashback, "
    "sum(COALESCE(vl_siscomex,0)) as tsiscomex "
    "from venda_itens where hibrido_venda_id = ? and status <> 'cancelada'";

}  // namespace

double TotalDaNota(double produtos, double ipi, double frete, double despesas, double icmsSt,
                   double desconto) {
    using startup::EmCentavos;
    // The parts are combined after EmCentavos and the result converted back by deFixo, rather than
    // added as doubles; the signs are products 100 + IPI 5 + freight 10 + expenses 0 + ICMS ST 2 −
    // discount 7, giving 110.
    return platform::format::deFixo(EmCentavos(produtos) + EmCentavos(ipi) + EmCentavos(frete) +
                                    EmCentavos(despesas) + EmCentavos(icmsSt) - EmCentavos(desconto));
}

void CalcularImpostosItem(json::Object& item) {
    // Clears these 24 values first, so a rate that is now 0 leaves 0 and not an earlier value;
    // bc_icms, bc_icms_st, bc_pis, bc_cofins and total_icms_st are not in the list and are written
    // only when their rate is above 0.
    for (const char* nome :
         {"vl_icms",       "vl_icms_st",     "vl_ipi",       "vl_pis",       "vl_cofins",    "vl_redicmsst",
          "vl_icmsufdest", "vl_icmsufremet", "vl_fcpufdest", "vl_bcufdest",  "vl_retpis",    "vl_retcofins",
          "vl_retcsll",    "vl_seguro",      "vl_irrf",      "vl_siscomex",  "vl_acrescimo", "vl_ii",
          "vl_iof",        "vl_iva",         "vl_bcstret",   "vl_icmsstret", "vl_cred",      "vl_retprev"})
        item.set(nome, 0);

    // vl_produtos is the base of every tax below, and the ICMS computed from it also lowers the
    // PIS and COFINS base, so ICMS must come first.
    const double produtos = item.number("vl_produtos");
    double icms = 0;
    // Without an ICMS rate neither own ICMS nor ICMS ST is computed, even with an MVA, and icms
    // stays 0 for the PIS/COFINS base.
    if (item.number("aliq_icms") > 0) {
        double base = produtos;
        const double reducao = item.number("aliq_redicms");
        // aliq_redicms lowers the base by that percentage of itself, rounded, before the rate is
        // applied.
        if (reducao > 0) base = t2(base - ValorPercentual(base, reducao));
        item.set("bc_icms", base);
        icms = t2(ValorPercentual(base, item.number("aliq_icms")));
        item.set("vl_icms", icms);

        const double mva = item.number("aliq_mva");
        // ST is computed only with an MVA; its base is the products plus the MVA percentage of
        // them, rounded.
        if (mva > 0) {
            double baseSt = t2(produtos + ValorPercentual(produtos, mva));
            // The freight per unit, added once and not rounded.
            const double frete = item.number("vl_frete");
            if (frete > 0) baseSt = baseSt + frete;
            const double reducaoSt = item.number("aliq_redicmsst");
            if (reducaoSt > 0) baseSt = t2(baseSt - ValorPercentual(baseSt, reducaoSt));
            item.set("bc_icms_st", baseSt);
            // Not limited to 0: a destination rate below the own ICMS gives a negative value.
            double st = t2(ValorPercentual(baseSt, item.number("aliq_icmsufdest")));
            // The ST value is the destination rate's ICMS on the ST base less the item's own ICMS:
            // 14.40 on the ST base less own ICMS 18.00 gives −3.60.
            st = t2(st - icms);
            item.set("vl_icms_st", st);
            // total_icms_st multiplies the rounded ST value by quantidade: 1.25 × 3 = 3.75.
            item.set("total_icms_st", t2(st * item.number("quantidade")));
        }
    }
    // PIS and COFINS share the base vl_produtos less own ICMS (0 without an ICMS rate), e.g.
    // 100.00 − 18.00 = 82.00; each is computed only when its own rate is above 0.
    if (const double pis = item.number("aliq_pis"); pis > 0) {
        const double base = t2(produtos - icms);
        item.set("bc_pis", base);
        item.set("vl_pis", t2(ValorPercentual(base, pis)));
    }
    if (const double cofins = item.number("aliq_cofins"); cofins > 0) {
        const double base = t2(produtos - icms);
        item.set("bc_cofins", base);
        item.set("vl_cofins", t2(ValorPercentual(base, cofins)));
    }
}

namespace {

// The sums of kSomaItens by name, and whether any row was counted.
struct SomasDosItens {
    // False when no item was counted; totaisDaVenda then adds no totals to the update.
    bool contou = false;
    // Gives a sum by its kSomaItens name; each caller reads it from its own source, an open query
    // or sums kept in memory.
    std::function<double(const char*)> soma;
};

// TotalizarVenda's update of the sale's row from the sums of its counted items.
json::Object totaisDaVenda(const std::string& vendaId, const SomasDosItens& somas, double entrada,
                           bool inutilizada) {
    // Each member once, in this order.
    json::Object atualizacao;
    atualizacao.reserve(40);
    // A vendaId that is not a whole number is written as hibrido_id 0.
    atualizacao.put("hibrido_id", platform::text::parseWhole(vendaId).value_or(0));
    if (inutilizada) atualizacao.put("status", "inutilizada");
    // With no counted item the update carries only the id and, when asked, the status, so no total
    // is written for the sale.
    if (!somas.contou) return atualizacao;
    // An amount of the sale is stored at its places: the items' unit values carry seven, so
    // their sums are rounded, and the note's total adds up the rounded ones.
    auto soma = [&](const char* nome) { return t2(somas.soma(nome)); };
    const double produtos = soma("tprodutos");
    const double desconto = soma("tdesconto");
    const double despesas = soma("tdespesas");
    const double frete = soma("tfrete");
    const double ipi = soma("tipi");
    const double icmsSt = soma("ticms_st");
    atualizacao.put("total_produtos", produtos);
    atualizacao.put("total_desconto", desconto);
    atualizacao.put("total_outras_despesas", despesas);
    atualizacao.put("total_frete", frete);
    // The note's total is built from the rounded parts, so it agrees with the totals written
    // beside it.
    atualizacao.put("total_nota", TotalDaNota(produtos, ipi, frete, despesas, icmsSt, desconto));
    atualizacao.put("total_acrescimo", soma("tacrescimo"));
    atualizacao.put("total_custo", soma("tcusto"));
    atualizacao.put("total_lucro", soma("tlucro"));
    atualizacao.put("bc_icms", soma("tbc_icms"));
    atualizacao.put("bc_ipi", soma("tbc_ipi"));
    atualizacao.put("bc_icms_st", soma("tbc_icms_st"));
    atualizacao.put("bc_pis", soma("tbc_pis"));
    atualizacao.put("bc_cofins", soma("tbc_cofins"));
    atualizacao.put("total_icms", soma("ticms"));
    atualizacao.put("total_icms_st", icmsSt);
    atualizacao.put("total_ipi", ipi);
    atualizacao.put("total_pis", soma("tpis"));
    atualizacao.put("total_cofins", soma("tcofins"));
    atualizacao.put("total_pis_st", soma("tpis_st"));
    atualizacao.put("total_cofins_st", soma("tcofins_st"));
    atualizacao.put("retpis", soma("tret_pis"));
    atualizacao.put("retcofins", soma("tret_cofins"));
    atualizacao.put("retcsll", soma("tret_csll"));
    atualizacao.put("bcirrf", soma("tbc_irrf"));
    atualizacao.put("irrf", soma("tirrf"));
    atualizacao.put("bcretprev", soma("tbc_retprev"));
    atualizacao.put("retprev", soma("tret_prev"));
    atualizacao.put("total_seguro", soma("tseguro"));
    atualizacao.put("total_siscomex", soma("tsiscomex"));
    atualizacao.put("total_ibpt", soma("tibpt"));
    atualizacao.put("t_cashback", soma("tcashback"));
    // Weights are not money: they keep their places.
    atualizacao.put("peso_liquido", somas.soma("tpeso_liquido"));
    atualizacao.put("peso_bruto", somas.soma("tpeso_bruto"));
    // total_entrada is the caller's value, not a sum, formatted by quatroCasas.
    atualizacao.put("total_entrada", platform::format::quatroCasas(entrada));
    return atualizacao;
}

// A value as SQLite holds it while it computes: null, an integer, a real, or a text that is no
// number (a text with digits is not computed here).
struct ValorSql {
    // Nulo is the default, so a default ValorSql is SQL null; i holds an Inteiro, d a Real, and a
    // Texto holds neither.
    enum class Classe { Nulo, Inteiro, Real, Texto } classe = Classe::Nulo;
    int64_t i = 0;
    double d = 0;
};
using Classe = ValorSql::Classe;

// Empty for what this code cannot reproduce: a text with any digit, whose number SQLite would
// read, or a Param of any other alternative; a text without digits becomes Texto, which operar
// reads as 0.
std::optional<ValorSql> valorSql(const platform::db::Param& p) {
    ValorSql v;
    if (std::holds_alternative<std::nullptr_t>(p)) return v;
    if (const int64_t* i = std::get_if<int64_t>(&p)) {
        v.classe = Classe::Inteiro;
        v.i = *i;
        return v;
    }
    if (const double* d = std::get_if<double>(&p)) {
        v.classe = Classe::Real;
        v.d = *d;
        return v;
    }
    if (const std::string* t = std::get_if<std::string>(&p)) {
        if (std::any_of(t->begin(), t->end(), [](char c) { return c >= '0' && c <= '9'; }))
            return std::nullopt;
        v.classe = Classe::Texto;
        return v;
    }
    return std::nullopt;
}

ValorSql inteiro(int64_t i) {
    ValorSql v;
    v.classe = Classe::Inteiro;
    v.i = i;
    return v;
}

// COALESCE(v, 0).
ValorSql ouZero(const ValorSql& v) {
    return v.classe == Classe::Nulo ? inteiro(0) : v;
}

enum class Operacao { Soma, Diferenca, Produto };

// a * b, a + b or a - b as SQLite computes them: null with a null; a text that is no number as the
// integer 0; two integers as an integer; else as doubles, a NaN giving null. Empty on an integer
// overflow (which SQLite computes again as doubles).
std::optional<ValorSql> operar(ValorSql a, ValorSql b, Operacao operacao) {
    // Null wins before any text is read as 0, so null × 'abc' is null.
    if (a.classe == Classe::Nulo || b.classe == Classe::Nulo) return ValorSql{};
    if (a.classe == Classe::Texto) a = inteiro(0);
    if (b.classe == Classe::Texto) b = inteiro(0);
    if (a.classe == Classe::Inteiro && b.classe == Classe::Inteiro) {
        int64_t r = 0;
        // Two integers stay an integer; the builtins report an overflow instead of wrapping, e.g.
        // INT64_MAX + 1.
        const bool estourou = operacao == Operacao::Produto ? __builtin_mul_overflow(a.i, b.i, &r)
                              : operacao == Operacao::Soma  ? __builtin_add_overflow(a.i, b.i, &r)
                                                            : __builtin_sub_overflow(a.i, b.i, &r);
        if (estourou) return std::nullopt;
        return inteiro(r);
    }
    const double x = a.classe == Classe::Inteiro ? static_cast<double>(a.i) : a.d;
    const double y = b.classe == Classe::Inteiro ? static_cast<double>(b.i) : b.d;
    ValorSql r;
    r.d = operacao == Operacao::Produto ? x * y : operacao == Operacao::Soma ? x + y : x - y;
    // A NaN, such as infinity minus infinity, leaves classe Nulo, so the result is null.
    if (!std::isnan(r.d)) r.classe = Classe::Real;
    return r;
}

// SQLite's sum(): nulls skipped; every value added to a double in turn, an integer also to an
// integer sum, which is the result while only integers came.
struct SomaSql {
    // The running double sum of every value added.
    double real = 0;
    // The exact sum while only integers came.
    int64_t inteira = 0;
    // Set once a real or a text came, or the integer sum overflowed; valor() then gives the double
    // sum.
    bool aproximada = false;
    // Set when the integer sum overflowed; TotaisDosItensGravados then gives nothing.
    bool estourou = false;
    void somar(const ValorSql& v) {
        if (v.classe == Classe::Nulo) return;
        if (v.classe == Classe::Inteiro) {
            real += static_cast<double>(v.i);
            // Once approximate, the integer sum is no longer kept; an overflow sets both flags.
            if (!aproximada && !estourou && __builtin_add_overflow(inteira, v.i, &inteira))
                aproximada = estourou = true;
            return;
        }
        // A text that is no number adds 0 but still makes the result a double, as in SQLite's sum.
        real += v.classe == Classe::Real ? v.d : 0.0;
        aproximada = true;
    }
    // Integers 2 and 3 give 5 from inteira; 2 and 0.5 give 2.5 from real.
    double valor() const { return aproximada ? real : static_cast<double>(inteira); }
};

// The columns ColunasDosTotais names, by their place there.
enum Coluna : std::size_t {
    // Each enumerator is the index of that column in ColunasDosTotais and in each row given to
    // TotaisDosItensGravados, so the order must match the vector built there.
    cVlProdutos,
    cVlDesconto,
    cQuantidade,
    cVlOutrasDespesas,
    cVlFrete,
    cSubTotal,
    cPreVenda,
    // cStatus, 7, is also the count of leading columns converted to ValorSql; status itself is
    // compared as a Param.
    cStatus,
    // Equal to 8, so the column of kSimples entry k sits at 8 + k.
    cSimples  // the columns summed as they stand, in kSimples' order, start here
};
// The sums of a column as it stands (COALESCE(col, 0)), by their names in kSomaItens.
constexpr std::pair<const char*, const char*> kSimples[] = {{"tacrescimo", "vl_acrescimo"},
                                                            {"tcusto", "vl_custo"},
                                                            {"tlucro", "lucro"},
                                                            {"tbc_icms", "bc_icms"},
                                                            {"tbc_ipi", "bc_ipi"},
                                                            {"tbc_icms_st", "bc_icms_st"},
                                                            {"tbc_cofins", "bc_cofins"},
                                                            {"tbc_pis", "bc_pis"},
                                                            {"tipi", "vl_ipi"},
                                                            {"tpis", "vl_pis"},
                                                            {"tret_pis", "vl_retpis"},
                                                            {"tcofins", "vl_cofins"},
                                                            {"tret_cofins", "vl_retcofins"},
                                                            {"ticms", "vl_icms"},
                                                            {"ticms_st", "vl_icms_st"},
                                                            {"tibpt", "vl_ibpt"},
                                                            {"tpeso_liquido", "peso_liquido"},
                                                            {"tpeso_bruto", "peso_bruto"},
                                                            {"tret_csll", "vl_retcsll"},
                                                            {"tbc_irrf", "bc_irrf"},
                                                            {"tirrf", "vl_irrf"},
                                                            {"tbc_retprev", "bc_retprev"},
                                                            {"tret_prev", "vl_retprev"},
                                                            {"tseguro", "vl_seguro"},
                                                            {"tcashback", "vl_cashback"},
                                                            {"tsiscomex", "vl_siscomex"}};
// 26 pairs, so a row needs at least 34 values.
constexpr std::size_t kNumSimples = sizeof kSimples / sizeof kSimples[0];

}  // namespace

// The three unnamed parameters are not used.
void TotalizarVenda(const std::string& vendaId, bool, bool, const std::string&, double entrada,
                    bool inutilizada) {
    startup::TConexao c;
    c.Qry.setSql(kSomaItens);
    // vendaId is bound as the text the caller gave.
    c.Qry.bind(1, vendaId);
    c.Qry.open();
    SomasDosItens somas;
    // sum() over no rows still returns one row of nulls, and tprodutos is never null once a row is
    // counted because its summand is COALESCEd; a null tprodutos therefore means no counted item.
    somas.contou = !c.Qry.eof() && !c.Qry.fieldByName("tprodutos").isNull();
    // The lambda reads the open query, so totaisDaVenda must run before Qry.close().
    somas.soma = [&](const char* nome) { return c.Qry.fieldByName(nome).asFloat(); };
    json::Object atualizacao = totaisDaVenda(vendaId, somas, entrada, inutilizada);
    c.Qry.close();
    c.AtualizarJson("vendas", atualizacao);
}

const std::vector<std::string>& ColunasDosTotais() {
    // Built once, on the first call, and shared: the eight columns in Coluna's order, then each
    // kSimples column in its order.
    static const std::vector<std::string> colunas = [] {
        std::vector<std::string> v = {"vl_produtos", "vl_desconto", "quantidade", "vl_outras_despesas",
                                      "vl_frete",    "sub_total",   "pre_venda",  "status"};
        for (const auto& [soma, coluna] : kSimples)
            v.push_back(coluna);
        return v;
    }();
    return colunas;
}

std::optional<json::Object> TotaisDosItensGravados(
    const std::string& vendaId, const std::vector<const std::vector<platform::db::Param>*>& linhas,
    double entrada, bool inutilizada) {
    SomaSql produtos, despesas, desconto, frete;
    SomaSql simples[kNumSimples];
    bool contou = false;
    for (const std::vector<platform::db::Param>* linha : linhas) {
        // A null row pointer or a row shorter than 34 values ends with nothing, not with a partial
        // total.
        if (!linha || linha->size() < cSimples + kNumSimples) return std::nullopt;
        // status <> 'cancelada': a null is not counted, a number differs from the text.
        const platform::db::Param& status = (*linha)[cStatus];
        if (std::holds_alternative<std::nullptr_t>(status)) continue;
        if (const std::string* t = std::get_if<std::string>(&status)) {
            if (*t == "cancelada") continue;
        } else if (!std::holds_alternative<int64_t>(status) && !std::holds_alternative<double>(status)) {
            // A status of any other kind cannot be compared here, so nothing is given.
            return std::nullopt;
        }
        // Only the first seven columns, through pre_venda, are converted; a text with a digit in
        // any of them ends with nothing.
        std::optional<ValorSql> v[cStatus];
        for (std::size_t k = 0; k < cStatus; ++k)
            if (!(v[k] = valorSql((*linha)[k]))) return std::nullopt;
        // The quantity is COALESCEd once and shared by each product, as in the query.
        const ValorSql quantidade = ouZero(*v[cQuantidade]);
        // pre_venda = 'true': only a text compares equal, byte by byte.
        const std::string* preVenda = std::get_if<std::string>(&(*linha)[cPreVenda]);
        const bool daPreVenda = preVenda && *preVenda == "true";
        // A row that is not from a pre-sale gives vl_desconto 2.5 × quantidade 4 = 10.0; a
        // pre-sale row with sub_total 50 and vl_produtos 47 gives 3.
        const std::optional<ValorSql> descontoLinha =
            daPreVenda ? operar(ouZero(*v[cSubTotal]), ouZero(*v[cVlProdutos]), Operacao::Diferenca)
                       : operar(ouZero(*v[cVlDesconto]), quantidade, Operacao::Produto);
        const std::optional<ValorSql> despesasLinha =
            operar(ouZero(*v[cVlOutrasDespesas]), quantidade, Operacao::Produto);
        const std::optional<ValorSql> freteLinha =
            operar(ouZero(*v[cVlFrete]), quantidade, Operacao::Produto);
        if (!descontoLinha || !despesasLinha || !freteLinha) return std::nullopt;
        // A pre-sale row adds its sub_total as it stands, a null one counting 0 through ouZero
        // below; another row adds vl_produtos plus its discount with vl_produtos not COALESCEd, so
        // a null vl_produtos nulls the line and it adds 0, as the query's outer COALESCE does;
        // 90.0 + 10.0 = 100.0.
        const std::optional<ValorSql> produtosLinha =
            daPreVenda ? std::optional<ValorSql>(*v[cSubTotal])
                       : operar(*v[cVlProdutos], *descontoLinha, Operacao::Soma);
        if (!produtosLinha) return std::nullopt;
        // Every row reaching here is counted, as each one makes the query's tprodutos non-null.
        contou = true;
        produtos.somar(ouZero(*produtosLinha));
        despesas.somar(*despesasLinha);
        desconto.somar(*descontoLinha);
        frete.somar(*freteLinha);
        for (std::size_t k = 0; k < kNumSimples; ++k) {
            const std::optional<ValorSql> s = valorSql((*linha)[cSimples + k]);
            if (!s) return std::nullopt;
            simples[k].somar(ouZero(*s));
        }
    }
    // An integer overflow in any sum cannot be reproduced here, so nothing is given.
    for (const SomaSql* s : {&produtos, &despesas, &desconto, &frete})
        if (s->estourou) return std::nullopt;
    for (const SomaSql& s : simples)
        if (s.estourou) return std::nullopt;
    SomasDosItens somas;
    somas.contou = contou;
    // The lambda reads these local sums, so it is only called inside totaisDaVenda, before this
    // function returns.
    somas.soma = [&](const char* nome) -> double {
        const std::string_view n(nome);
        if (n == "tprodutos") return produtos.valor();
        if (n == "tdespesas") return despesas.valor();
        if (n == "tdesconto") return desconto.valor();
        if (n == "tfrete") return frete.valor();
        for (std::size_t k = 0; k < kNumSimples; ++k)
            if (n == kSimples[k].first) return simples[k].valor();
        return 0;  // tpis_st and tcofins_st: the query's constant 0
    };
    return totaisDaVenda(vendaId, somas, entrada, inutilizada);
}

}  // namespace pdv::sale
