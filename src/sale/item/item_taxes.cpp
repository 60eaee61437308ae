#include "sale/item/item_taxes.h"

#include "platform/format/money.h"
#include "platform/text/numbers.h"
#include "startup/base/rotinas.h"
#include "startup/database/quv_conexao.h"
#include "startup/session/untCasasDecimais.h"

namespace pdv::sale {

namespace {

using startup::ValorPercentual;

double t2(double v) {
    return startup::ArredondarDecimal(2, "T", v);
}

// The sums of a sale's counted items. An item whose status is null is not counted either: the
// comparison with 'cancelada' is not true for it.
constexpr const char* kSomaItens =
    "select sum(COALESCE(vl_produtos+(COALESCE(vl_desconto,0)*COALESCE(quantidade,0)),0)) as tprodutos, "
    "sum(COALESCE(vl_acrescimo,0)) as tacrescimo, "
    "sum(COALESCE(vl_outras_despesas,0)*COALESCE(quantidade,0)) as tdespesas, "
    "sum(COALESCE(vl_desconto,0)*COALESCE(quantidade,0)) as tdesconto, "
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

void CalcularImpostosItem(json::Object& item) {
    for (const char* nome :
         {"vl_icms",       "vl_icms_st",     "vl_ipi",       "vl_pis",       "vl_cofins",    "vl_redicmsst",
          "vl_icmsufdest", "vl_icmsufremet", "vl_fcpufdest", "vl_bcufdest",  "vl_retpis",    "vl_retcofins",
          "vl_retcsll",    "vl_seguro",      "vl_irrf",      "vl_siscomex",  "vl_acrescimo", "vl_ii",
          "vl_iof",        "vl_iva",         "vl_bcstret",   "vl_icmsstret", "vl_cred",      "vl_retprev"})
        item.set(nome, 0);

    const double produtos = item.number("vl_produtos");
    double icms = 0;
    if (item.number("aliq_icms") > 0) {
        double base = produtos;
        const double reducao = item.number("aliq_redicms");
        if (reducao > 0) base = t2(base - ValorPercentual(base, reducao));
        item.set("bc_icms", base);
        icms = t2(ValorPercentual(base, item.number("aliq_icms")));
        item.set("vl_icms", icms);

        const double mva = item.number("aliq_mva");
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
            st = t2(st - icms);
            item.set("vl_icms_st", st);
            item.set("total_icms_st", t2(st * item.number("quantidade")));
        }
    }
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

void TotalizarVenda(const std::string& vendaId, bool, bool, const std::string&, double entrada,
                    bool inutilizada) {
    startup::TConexao c;
    json::Object atualizacao;
    c.Qry.setSql(kSomaItens);
    c.Qry.bind(1, vendaId);
    c.Qry.open();

    atualizacao.set("hibrido_id", platform::text::parseWhole(vendaId).value_or(0));
    if (inutilizada) atualizacao.set("status", "inutilizada");

    if (!c.Qry.eof() && !c.Qry.fieldByName("tprodutos").isNull()) {
        // An amount of the sale is stored at its places: the items' unit values carry seven, so
        // their sums are rounded, and the note's total adds up the rounded ones.
        auto soma = [&](const char* nome) { return t2(c.Qry.fieldByName(nome).asFloat()); };
        const double produtos = soma("tprodutos");
        const double desconto = soma("tdesconto");
        const double despesas = soma("tdespesas");
        const double frete = soma("tfrete");
        const double ipi = soma("tipi");
        const double icmsSt = soma("ticms_st");
        atualizacao.set("total_produtos", produtos);
        atualizacao.set("total_desconto", desconto);
        atualizacao.set("total_outras_despesas", despesas);
        atualizacao.set("total_frete", frete);
        const platform::format::Centesimos4 nota =
            platform::format::paraFixo(produtos) + platform::format::paraFixo(ipi) +
            platform::format::paraFixo(frete) + platform::format::paraFixo(despesas) +
            platform::format::paraFixo(icmsSt) - platform::format::paraFixo(desconto);
        atualizacao.set("total_nota", platform::format::deFixo(startup::ArredondarFixo(2, "T", nota)));
        atualizacao.set("total_acrescimo", soma("tacrescimo"));
        atualizacao.set("total_custo", soma("tcusto"));
        atualizacao.set("total_lucro", soma("tlucro"));
        atualizacao.set("bc_icms", soma("tbc_icms"));
        atualizacao.set("bc_ipi", soma("tbc_ipi"));
        atualizacao.set("bc_icms_st", soma("tbc_icms_st"));
        atualizacao.set("bc_pis", soma("tbc_pis"));
        atualizacao.set("bc_cofins", soma("tbc_cofins"));
        atualizacao.set("total_icms", soma("ticms"));
        atualizacao.set("total_icms_st", icmsSt);
        atualizacao.set("total_ipi", ipi);
        atualizacao.set("total_pis", soma("tpis"));
        atualizacao.set("total_cofins", soma("tcofins"));
        atualizacao.set("total_pis_st", soma("tpis_st"));
        atualizacao.set("total_cofins_st", soma("tcofins_st"));
        atualizacao.set("retpis", soma("tret_pis"));
        atualizacao.set("retcofins", soma("tret_cofins"));
        atualizacao.set("retcsll", soma("tret_csll"));
        atualizacao.set("bcirrf", soma("tbc_irrf"));
        atualizacao.set("irrf", soma("tirrf"));
        atualizacao.set("bcretprev", soma("tbc_retprev"));
        atualizacao.set("retprev", soma("tret_prev"));
        atualizacao.set("total_seguro", soma("tseguro"));
        atualizacao.set("total_siscomex", soma("tsiscomex"));
        atualizacao.set("total_ibpt", soma("tibpt"));
        atualizacao.set("t_cashback", soma("tcashback"));
        // Weights are not money: they keep their places.
        atualizacao.set("peso_liquido", c.Qry.fieldByName("tpeso_liquido").asFloat());
        atualizacao.set("peso_bruto", c.Qry.fieldByName("tpeso_bruto").asFloat());
        atualizacao.set("total_entrada", startup::fourDecimals(entrada));
    }
    c.Qry.close();
    c.AtualizarJson("vendas", atualizacao);
}

}  // namespace pdv::sale
