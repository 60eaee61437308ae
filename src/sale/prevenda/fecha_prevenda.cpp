/*
 * Closes a draft sale as a pre-sale. It loads the payment terms and the draft's notes, builds each
 * term's summary line and asks a supervisor when the discount passes the term's ceiling. It then
 * spreads the order-level discount, surcharge and delivery fee over the open items in cents,
 * writes the item rows and the sale's totals, and hands the sale with its items to the upload
 * queue. Money moves as Centesimos4 through ContaEmDinheiro, whose cabe() is checked after a run
 * of steps, so a figure beyond money ends in MsgErro or an empty optional. ConcluirPreVenda fixes
 * the order: spread, totals, document, queue, all inside one outer transaction.
 */
#include "sale/prevenda/fecha_prevenda.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <vector>

#include "platform/db/transaction.h"
#include "platform/format/format.h"
#include "platform/format/money.h"
#include "platform/text/ascii.h"
#include "printing/comprovante_venda.h"
#include "sale/closing/calculo_venda.h"
#include "sale/item/item_taxes.h"
#include "sale/item/item_values.h"
#include "startup/approval/controller_liberacao.h"
#include "startup/base/rotinas.h"
#include "startup/base/udm.h"
#include "startup/database/quv_conexao.h"
#include "startup/session/tobrik_pdv_sessao.h"
#include "startup/session/untCasasDecimais.h"
#include "startup/sync/fila_envio.h"

namespace pdv::sale {

namespace json = platform::json;
namespace db = platform::db;
using platform::format::Centesimos4;
using platform::format::deFixo;
using platform::format::paraFixo;
using platform::format::quatroCasas;
using startup::ArredondarDecimal;
using startup::Sessao;
using startup::TConexao;

namespace {

// The width passed with every parameter of the discount approval.
constexpr int kLargura = 15;

// Gives 0 when the divisor is zero or the quotient is not finite, so a rate over an empty base
// reads 0: divisao(5, 0) is 0, not an infinity.
double divisao(double a, double b) {
    if (b == 0) return 0;
    const double r = a / b;
    return std::isfinite(r) ? r : 0;
}

// Runs one query with one bound id on the connection's shared Qry, returns its rows as JSON and
// closes it. The clearSql comes first because a caller may reuse the same connection for several
// queries, as EnviarPreVenda does.
json::Array linhas(TConexao& c, const std::string& sql, int64_t id) {
    c.Qry.clearSql();
    c.Qry.setSql(sql);
    c.Qry.bind(1, id);
    c.Qry.open();
    json::Array out = TConexao::DataSetParaJson(c.Qry);
    c.Qry.close();
    return out;
}

}  // namespace

// Only terms whose ativo and showvendas columns hold the text 'true', in priority order, then by
// description.
std::vector<PrazoPreVenda> CarregarPrazosPreVenda() {
    TConexao c;
    c.Qry.setSql(
        "select pp.* from prazo_pagamento pp where pp.ativo = 'true' and showvendas = 'true' "
        "order by pp.prioridade,pp.descricao");
    c.Qry.open();
    std::vector<PrazoPreVenda> prazos;
    for (json::Value& v : TConexao::DataSetParaJson(c.Qry)) {
        json::Object& r = v.asObject();
        PrazoPreVenda p;
        p.id = r.integer("id");
        p.descricao = r.str("descricao");
        p.aliq_desconto = r.number("aliq_desconto");
        p.aliq_acrescimento = r.number("aliq_acrescimo");
        p.acrescimoDefault = p.aliq_acrescimento > 0;
        // A term is store credit only when tipo_forma, with blanks trimmed, is exactly
        // "crediario".
        p.crediario = platform::text::trimBlanks(r.str("tipo_forma")) == "crediario";
        p.meio_pagamento_id = r.integer("meio_pagamento_id");
        p.n_parcelas = r.integer("qtde_parcela");
        p.teto_desconto = r.number("teto_desconto");
        prazos.push_back(std::move(p));
    }
    c.Qry.close();
    return prazos;
}

NotasPreVenda CarregarVendaPreVenda(int64_t hibridoId) {
    TConexao c;
    c.Qry.setSql("select prazo_id, dados_adicionais from vendas where hibrido_id = ?");
    c.Qry.bind(1, hibridoId);
    c.Qry.open();
    if (c.Qry.eof()) startup::MsgErro("Venda Invalida");
    NotasPreVenda n;
    n.prazoId = c.Qry.fieldByName("prazo_id").asInteger();
    // A term id of 0 is read as term 1, so the window always has a term to select.
    if (n.prazoId == 0) n.prazoId = 1;
    n.dadosAdicionais = c.Qry.fieldByName("dados_adicionais").asString();
    c.Qry.close();
    return n;
}

// Notes and term are written together in one update, keyed by the draft's hibrido_id.
void SalvarNotasPreVenda(int64_t hibridoId, const std::string& dadosAdicionais, int64_t prazoId) {
    TConexao c;
    c.Executar("update vendas set dados_adicionais = ?, prazo_id = ? where hibrido_id = ?",
               {dadosAdicionais, prazoId, hibridoId});
}

std::string ResumoPrazoPreVenda(const PrazoPreVenda& prazo, const FigurasPreVenda& f) {
    startup::TSessao& s = Sessao();
    // The term's figure: what may be discounted, less the term's discount, plus its surcharge.
    platform::format::ContaEmDinheiro conta;
    Centesimos4 v = f.TotalDescontavel;
    if (prazo.aliq_desconto > 0) v = conta.menos(v, conta.fixo(deFixo(v) * prazo.aliq_desconto / 100));
    // The surcharge rate applies to the promotional total plus the discounted value, but is added
    // to the discounted value only. Example: discountable 100.00 at 10% gives 90.00; promotional
    // 20.00 and 5% give 5% of 110.00 = 5.50, so v = 95.50.
    if (prazo.aliq_acrescimento > 0)
        v = conta.mais(v,
                       conta.fixo(deFixo(conta.mais(f.TotalPromocional, v)) * prazo.aliq_acrescimento / 100));
    // Total = delivery + promotional + v − typed discount; with delivery 0 and discount 0 in the
    // example, 115.50.
    Centesimos4 total = conta.menos(conta.mais(conta.mais(f.entrega, f.TotalPromocional), v), f.desconto);
    std::optional<Centesimos4> entrada;
    // The down payment is shown apart and taken off the total only for a store-credit term with a
    // positive entry.
    if (f.entrada > 0 && prazo.crediario) {
        entrada = f.entrada;
        total = conta.menos(total, f.entrada);
    }
    // One check covers every mais, menos and fixo above, so any step that overflowed turns the
    // whole line invalid.
    if (!conta.cabe()) return prazo.descricao + "     (Valor Invalido)";
    // A term with 0 installments is shown as one installment of the whole remaining total.
    return ResumoDoPrazo(prazo.descricao, entrada, {{prazo.n_parcelas == 0 ? 1 : prazo.n_parcelas, total}},
                         prazo.aliq_acrescimento, s.MascaraTotalizador(true), s.MascaraPercentual(false));
}

void VerificarTetoDescontoPreVenda(int64_t hibridoId, json::Object& documento, const ConclusaoPreVenda& c) {
    platform::format::ContaEmDinheiro conta;
    const Centesimos4 descontoTotal = conta.mais(c.desconto, c.ValorDescontoPadrao);
    const Centesimos4 liquido = conta.menos(c.TotalBruto, descontoTotal);
    if (!conta.cabe()) startup::MsgErro("Valor Invalido");
    // The used rate is the typed discount plus the term's, over the gross. Example: gross 200.00
    // and discount 30.00 give 15. A gross of 0 gives 0 through divisao.
    const double utilizado = quatroCasas(divisao(deFixo(descontoTotal), deFixo(c.TotalBruto)) * 100);
    // A rate equal to the ceiling passes; only a rate strictly above it needs approval.
    if (utilizado <= c.prazo.teto_desconto) return;
    startup::TSessao& s = Sessao();
    startup::tLiberacao liberacao;
    liberacao.Tipo = startup::tLiberacao::Desconto;
    liberacao.Referente = std::to_string(hibridoId);
    const json::Value& cliente = documento["cliente_id"];
    liberacao.AdicionarParametro("Tipo", "Desconto Excedido", kLargura);
    // The client id may come as text or as a number in the document; both are sent as text.
    liberacao.AdicionarParametro(
        "IDCliente",
        cliente.isString() ? cliente.asString() : platform::format::floatToStr(cliente.asNumber()), kLargura);
    liberacao.AdicionarParametro("Cliente", documento.obj("cliente").str("nome"), kLargura);
    liberacao.AdicionarParametro("Limite", platform::format::formatFloat("0.00,%", c.prazo.teto_desconto),
                                 kLargura);
    liberacao.AdicionarParametro("Utilizado", platform::format::formatFloat("0.00,%", utilizado), kLargura);
    liberacao.AdicionarLinha();
    liberacao.AdicionarParametro("Total Bruto", s.DinheiroNaTela(deFixo(c.TotalBruto)), kLargura);
    liberacao.AdicionarLinha();
    liberacao.AdicionarParametro("Total Desconto", s.DinheiroNaTela(deFixo(descontoTotal)), kLargura);
    liberacao.AdicionarLinha();
    liberacao.AdicionarParametro("Total Liquido", s.DinheiroNaTela(deFixo(liquido)), kLargura);

    TConexao con;
    json::Array itens = linhas(con,
                               "select produto_id, descricao, vl_produtos, quantidade, "
                               " (custo_unitario*quantidade) custo, (valor_unitario * quantidade) vBruto , "
                               "valor_unitario from venda_itens where hibrido_venda_id = ? and (status is "
                               "null  or status = 'rascunho' ) order by descricao",
                               hibridoId);
    // Each item's figures for the approver are recomputed from the typed rate on its unit price,
    // because the query reads no stored discount.
    for (json::Value& v : itens) {
        json::Object& item = v.asObject();
        // The query reads no item discount: every item counts as undiscounted.
        const double desconto = ArredondarDecimal(
            7, "U", startup::ValorPercentual(item.number("valor_unitario"), c.aliqDesconto));
        item.set("vl_desconto", desconto);
        item.set(
            "vl_produtos",
            ArredondarDecimal(2, "T", item.number("vl_produtos") - desconto * item.number("quantidade")));
        // The margin reads vl_produtos after it was reduced just above, so it is over the
        // discounted value. Example: value 90 and cost 60 give 50%; a cost of 0 gives 0.
        item.set("aliq_margem",
                 ArredondarDecimal(
                     7, "U",
                     divisao(item.number("vl_produtos") - item.number("custo"), item.number("custo")) * 100));
    }
    liberacao.Objeto.set("itens", std::move(itens));
    // Solicitar is where the supervisor decides; only Autorizado being true lets the sale go on.
    liberacao.Solicitar();
    if (!liberacao.Autorizado) startup::MsgErro("Venda não permitida");
}

namespace {

using Partes = std::vector<Centesimos4>;

// The parts summed in money; nothing when money cannot hold the sum.
std::optional<Centesimos4> somaDe(const Partes& partes) {
    std::optional<Centesimos4> soma = 0;
    for (Centesimos4 p : partes)
        soma = platform::format::somaSeCouber(soma, p);
    return soma;
}

// amount over the weights at cents (RepartirEmCentavos); over the gross when no weight is above
// 0. Nothing when no line has a gross either, or the weights' sum is more than money holds.
std::optional<Partes> repartirPorPeso(Centesimos4 valor, const Partes& pesos,
                                      const std::vector<LinhaDaPreVenda>& linhas) {
    // An amount of zero gives a zero part to every line without looking at weights, so lines of no
    // value cannot make it fail.
    if (valor == 0) return Partes(linhas.size(), 0);
    const std::optional<Centesimos4> soma = somaDe(pesos);
    if (!soma) return std::nullopt;
    // The weights are used only when their sum is above zero. When every weight is 0, for example
    // every line discounted whole, the amount follows the gross instead.
    if (*soma > 0) return RepartirEmCentavos(valor, pesos);
    Partes brutos;
    for (const LinhaDaPreVenda& l : linhas)
        brutos.push_back(l.bruto);
    const std::optional<Centesimos4> bruto = somaDe(brutos);
    if (!bruto || *bruto <= 0) return std::nullopt;
    return RepartirEmCentavos(valor, brutos);
}

}  // namespace

std::optional<RateioPreVenda> RepartirPreVenda(const std::vector<LinhaDaPreVenda>& linhas,
                                               const ValoresPreVenda& v) {
    // Negative amounts are refused before anything is spread.
    if (v.desconto < 0 || v.acrescimo < 0 || v.entrega < 0) return std::nullopt;
    const std::size_t n = linhas.size();
    // The value of the lines the discount is spread over (each its own ceiling), and of them all.
    Partes descontaveis(n, 0);
    platform::format::ContaEmDinheiro conta;
    Centesimos4 base = 0, total = 0;
    for (std::size_t k = 0; k < n; ++k) {
        const LinhaDaPreVenda& l = linhas[k];
        // Any negative line figure makes the whole spread fail.
        if (l.valor < 0 || l.bruto < 0 || l.despesas < 0 || l.frete < 0) return std::nullopt;
        // Lines that cannot be discounted keep weight 0, so they get no discount share but still
        // count in the total.
        if (l.descontavel) descontaveis[k] = l.valor;
        base = conta.mais(base, descontaveis[k]);
        total = conta.mais(total, l.valor);
    }
    RateioPreVenda r;
    // A discount equal to the discountable base is allowed and takes those lines to zero; one cent
    // above is refused.
    if (v.desconto > base) return std::nullopt;
    // Base is above zero here whenever a discount is, because the discount is at most the base.
    // Example: base 80.00 and discount 8.00 give pD = 10.
    r.pD = v.desconto > 0 ? deFixo(v.desconto) / deFixo(base) * 100 : 0;
    total = conta.menos(total, v.desconto);
    // Each rate is over the total left by the step before. Example: 100.00 less 8.00 gives 92.00,
    // and a 4.60 surcharge is 5%. 96.60 then carries a 9.66 fee as 10%.
    r.pA = v.acrescimo > 0 ? divisao(deFixo(v.acrescimo), deFixo(total)) * 100 : 0;
    total = conta.mais(total, v.acrescimo);
    r.pE = v.entrega > 0 ? divisao(deFixo(v.entrega), deFixo(total)) * 100 : 0;
    // The pre-sale's total, with its fee, is money too.
    conta.mais(total, v.entrega);
    if (!conta.cabe()) return std::nullopt;

    const Partes descontos =
        v.desconto > 0 ? RepartirEmCentavos(v.desconto, descontaveis, descontaveis) : Partes(n, 0);
    Partes liquidos(n);
    for (std::size_t k = 0; k < n; ++k)
        liquidos[k] = linhas[k].valor - descontos[k];
    // A surcharge spread takes the place of the lines' own, and so does a delivery fee.
    std::optional<Partes> despesas = repartirPorPeso(v.acrescimo, liquidos, linhas);
    if (!despesas) return std::nullopt;
    // With no surcharge to spread, the zeros are replaced by each line's own surcharge, so the
    // line's own figure is kept.
    if (v.acrescimo == 0)
        for (std::size_t k = 0; k < n; ++k)
            (*despesas)[k] = linhas[k].despesas;
    Partes comDespesas(n);
    for (std::size_t k = 0; k < n; ++k)
        comDespesas[k] = conta.mais(liquidos[k], (*despesas)[k]);
    if (!conta.cabe()) return std::nullopt;
    // The fee is weighted by each line's value plus its surcharge, so lines of no value fall back
    // to the gross.
    std::optional<Partes> fretes = repartirPorPeso(v.entrega, comDespesas, linhas);
    if (!fretes) return std::nullopt;
    if (v.entrega == 0)
        for (std::size_t k = 0; k < n; ++k)
            (*fretes)[k] = linhas[k].frete;

    r.linhas.resize(n);
    for (std::size_t k = 0; k < n; ++k) {
        ParteDaPreVenda& p = r.linhas[k];
        p.valor = liquidos[k];
        // The line's discount is its whole reduction from gross, its own earlier discount
        // included. Example: gross 50.00, value 45.00 and a 4.50 share give value 40.50 and
        // discount 9.50. It is clamped so it is never below 0.
        p.desconto = std::max<Centesimos4>(linhas[k].bruto - liquidos[k], 0);
        p.despesas = (*despesas)[k];
        p.frete = (*fretes)[k];
    }
    return r;
}

RateioPreVenda DistribuirDescontoItens(int64_t hibridoId, const ValoresPreVenda& valores) {
    TConexao c;
    json::Array itens = linhas(c,
                               "select * from venda_itens where hibrido_venda_id = ? "
                               "and (status is null  or status = 'rascunho' )",
                               hibridoId);
    // Each line's figures at cents, as money; a figure money cannot hold ends here.
    const auto centavos = [](double v) {
        const std::optional<Centesimos4> f = startup::FixoEmCentavos(v);
        if (!f) startup::MsgErro("Valor Invalido");
        return *f;
    };
    std::vector<double> quantidades;
    std::vector<LinhaDaPreVenda> linhasDaVenda;
    Centesimos4 descontavel = 0;
    for (json::Value& v : itens) {
        json::Object& i = v.asObject();
        // The quantity is rounded with the sale's rule before any product, so gross, surcharge and
        // freight use the quantity that is written back.
        const double quantidade = ArredondarDecimal(7, "Q", i.number("quantidade"));
        LinhaDaPreVenda l;
        l.bruto = centavos(quantidade * i.number("valor_unitario"));
        l.valor = centavos(i.number("vl_produtos"));
        // A line may take the spread discount only with no stored discount, not promotional and a
        // quantity other than zero.
        l.descontavel = i.number("vl_desconto") == 0 && !i["promocional"].asBoolean() && quantidade != 0;
        l.despesas = centavos(i.number("vl_outras_despesas") * quantidade);
        l.frete = centavos(i.number("vl_frete") * quantidade);
        if (l.descontavel) descontavel += std::max<Centesimos4>(l.valor, 0);
        quantidades.push_back(quantidade);
        linhasDaVenda.push_back(l);
    }
    // This checks the same limit as RepartirPreVenda's base, but first, so the operator sees
    // RecusaDesconto's words with the amount available rather than the generic message.
    if (valores.desconto > descontavel) startup::MsgErro(RecusaDesconto(deFixo(descontavel)));
    const std::optional<RateioPreVenda> rateio = RepartirPreVenda(linhasDaVenda, valores);
    if (!rateio) startup::MsgErro("Valor Invalido");

    // Every item update commits together or not at all.
    db::Transaction tx(startup::banco());
    for (std::size_t k = 0; k < linhasDaVenda.size(); ++k) {
        // Items and linhasDaVenda share their order, since the loop above pushed exactly one line
        // per item.
        json::Object& i = itens.begin()[static_cast<std::ptrdiff_t>(k)].asObject();
        const ParteDaPreVenda& p = rateio->linhas[k];
        const double quantidade = quantidades[k];
        double valorFinal = i.number("valor_final");
        double aliqDesconto = i.number("aliq_desconto");
        // Only lines that received a discount share get a new final price and rate; the others
        // keep their stored ones.
        if (rateio->pD > 0 && linhasDaVenda[k].descontavel && linhasDaVenda[k].valor > 0) {
            // The price a checkout shows for it: the unit price less its discount by unit.
            const double unitario = ArredondarDecimal(7, "U", i.number("valor_unitario"));
            valorFinal = std::max(0.0, ArredondarDecimal(7, "U",
                                                         unitario - DescontoPorUnidadeDaLinha(
                                                                        quantidade, unitario,
                                                                        linhasDaVenda[k].bruto, p.valor)));
            aliqDesconto = rateio->pD;
        }
        const double custo = quantidade * i.number("custo_unitario");
        // Profit is the line's value plus its surcharge and freight, less quantity × unit cost.
        // Example: 40.50 + 2.00 + 1.00 − 30.00 = 13.50.
        const double lucro = deFixo(p.valor) + deFixo(p.despesas) + deFixo(p.frete) - custo;
        c.Executar(
            "update venda_itens set quantidade = ?, valor_final = ?, vl_desconto = ?, vl_produtos = ?, "
            "aliq_desconto = ?, vl_outras_despesas = ?, vl_frete = ?, vl_custo = ?, lucro = ?, aliq_frete = "
            "?, aliq_outras_despesas = ? where hibrido_id = ?",
            {quantidade, valorFinal, deFixo(p.desconto), deFixo(p.valor), aliqDesconto, deFixo(p.despesas),
             deFixo(p.frete), custo, lucro, rateio->pE, rateio->pA, i.integer("hibrido_id")});
    }
    tx.commit();
    return *rateio;
}

void GravarPreVenda(int64_t hibridoId, const ConclusaoPreVenda& c) {
    TConexao con;
    con.Qry.setSql(
        "select count(*) n, sum(coalesce(vl_produtos,0) + coalesce(vl_desconto,0)) tprodutos, "
        "sum(coalesce(vl_outras_despesas,0)) tdespesas, sum(coalesce(vl_acrescimo,0)) tacrescimo, "
        "sum(coalesce(vl_desconto,0)) tdesconto, sum(coalesce(vl_custo,0)) tcusto, sum(coalesce(lucro,0)) "
        "tlucro, "
        "sum(coalesce(bc_icms,0)) tbc_icms, sum(coalesce(bc_ipi,0)) tbc_ipi, sum(coalesce(bc_icms_st,0)) "
        "tbc_icms_st, "
        "sum(coalesce(bc_cofins,0)) tbc_cofins, sum(coalesce(bc_pis,0)) tbc_pis, sum(coalesce(vl_ipi,0)) "
        "tipi, "
        "sum(coalesce(vl_pis,0)) tpis, sum(coalesce(vl_retpis,0)) tret_pis, sum(coalesce(vl_cofins,0)) "
        "tcofins, "
        "sum(coalesce(vl_retcofins,0)) tret_cofins, sum(coalesce(vl_icms,0)) ticms, "
        "sum(coalesce(vl_icms_st,0)) ticms_st, sum(coalesce(vl_ibpt,0)) tibpt, "
        "sum(coalesce(peso_liquido,0)) tpeso_liquido, sum(coalesce(peso_bruto,0)) tpeso_bruto, "
        "sum(coalesce(vl_frete,0)) tfrete, sum(coalesce(vl_retcsll,0)) tret_csll, sum(coalesce(bc_irrf,0)) "
        "tbc_irrf, "
        "sum(coalesce(vl_irrf,0)) tirrf, sum(coalesce(bc_retprev,0)) tbc_retprev, "
        "sum(coalesce(vl_retprev,0)) tret_prev, sum(coalesce(vl_seguro,0)) tseguro, "
        "sum(coalesce(vl_siscomex,0)) tsiscomex from venda_itens where hibrido_venda_id = ? "
        "and( status <> 'cancelada') ");
    con.Qry.bind(1, hibridoId);
    con.Qry.open();
    json::Object t = con.RegistroJson();
    con.Qry.close();

    json::Object dados;
    dados.put("hibrido_id", hibridoId);
    dados.put("status", "pre-venda");
    dados.put("comanda", c.comanda);
    // With no items counted, no totals are written; status, comanda, notes, dates and term still
    // are.
    if (t.integer("n") > 0) {
        // Money totals are stored at their places (the items' unit values carry seven), and the
        // note's total adds up the rounded ones; weights keep theirs.
        auto n = [&t](const char* nome) { return ArredondarDecimal(2, "T", t.number(nome)); };
        dados.put("total_outras_despesas", n("tdespesas"));
        dados.put("total_produtos", n("tprodutos"));
        dados.put("total_nota",
                  TotalDaNota(t.number("tprodutos"), t.number("tipi"), t.number("tfrete"),
                              t.number("tdespesas"), t.number("ticms_st"), t.number("tdesconto")));
        dados.put("peso_liquido", t.number("tpeso_liquido"));
        dados.put("peso_bruto", t.number("tpeso_bruto"));
        dados.put("total_frete", n("tfrete"));
        dados.put("bc_icms", n("tbc_icms"));
        dados.put("bc_pis", n("tbc_pis"));
        dados.put("bc_cofins", n("tbc_cofins"));
        dados.put("bc_ipi", n("tbc_ipi"));
        dados.put("bc_icms_st", n("tbc_icms_st"));
        dados.put("total_custo", n("tcusto"));
        dados.put("total_lucro", n("tlucro"));
        dados.put("total_icms", n("ticms"));
        dados.put("total_icms_st", n("ticms_st"));
        dados.put("total_ipi", n("tipi"));
        dados.put("total_pis", n("tpis"));
        // The substitution PIS and COFINS totals are always written as 0.
        dados.put("total_pis_st", 0);
        dados.put("total_cofins", n("tcofins"));
        dados.put("total_cofins_st", 0);
        dados.put("total_ibpt", n("tibpt"));
        dados.put("total_desconto", n("tdesconto"));
        dados.put("retpis", n("tret_pis"));
        dados.put("retcofins", n("tret_cofins"));
        dados.put("retcsll", n("tret_csll"));
        dados.put("bcirrf", n("tbc_irrf"));
        dados.put("irrf", n("tirrf"));
        dados.put("bcretprev", n("tbc_retprev"));
        dados.put("retprev", n("tret_prev"));
        dados.put("total_seguro", n("tseguro"));
        dados.put("total_siscomex", n("tsiscomex"));
        dados.put("total_acrescimo", n("tacrescimo"));
    }
    dados.put("dados_adicionais", c.dadosAdicionais);
    // Emission and exit share one timestamp, read once.
    const std::string agora = startup::AgoraIso();
    dados.put("data_emissao", agora);
    dados.put("data_saida", agora);
    dados.put("meio_pagamento_id", c.prazo.meio_pagamento_id);
    dados.put("total_entrada", deFixo(c.entrada));
    dados.put("prazo_id", c.prazo.id);
    con.AtualizarJson("vendas", dados);
}

void EnviarPreVenda(int64_t hibridoId) {
    TConexao c;
    db::Transaction tx(startup::banco());
    json::Array venda = linhas(c, "select * from vendas where hibrido_id = ?", hibridoId);
    if (venda.empty()) startup::MsgErro("Venda Invalida");
    json::Object dados = venda.begin()->asObject();
    // The status is set on the copy sent, so the queued entry says "pre-venda" whatever the stored
    // row held.
    dados.set("status", "pre-venda");
    // The items in the order they were rung up, as the checkout that imports the pre-sale lists them.
    dados.put("itens", linhas(c, "select * from venda_itens where hibrido_venda_id = ? order by hibrido_id",
                              hibridoId));
    c.Qry.clearSql();
    // The fiscal series query binds no id, so it is run directly instead of through linhas.
    c.Qry.setSql("select * from serie_fiscal");
    c.Qry.open();
    dados.put("serie_fiscal", TConexao::DataSetParaJson(c.Qry));
    c.Qry.close();
    dados.put("log", linhas(c, "select * from log_hibrido where referente = ?", hibridoId));
    // The queue entry is keyed by the sale's hibrido_id as text.
    startup::EnfileirarEApagarVenda(startup::kEntradaPreVenda, dados, std::to_string(hibridoId));
    tx.commit();
}

json::Object ConcluirPreVenda(int64_t hibridoId, const ConclusaoPreVenda& c) {
    // The order matters. The spread must write the items before GravarPreVenda sums them, and the
    // document must be built before EnviarPreVenda hands the sale to the queue. The discount
    // spread is the typed one plus the term's.
    db::Transaction tx(startup::banco());
    DistribuirDescontoItens(hibridoId, {c.desconto + c.ValorDescontoPadrao, c.acrescimo, c.entrega});
    GravarPreVenda(hibridoId, c);
    json::Object documento = startup::MontarJsonVenda(std::to_string(hibridoId));
    EnviarPreVenda(hibridoId);
    tx.commit();
    return documento;
}

void ImprimirPreVenda(json::Object& documento) {
    // The session's footer replaces the one in the receipt settings before the receipt is built.
    printing::ReceiptSettings conf = printing::receiptSettingsFromSession();
    conf.rodape = Sessao().RodapeImpressao();
    Sessao().Imprimir(printing::MontarComprovanteVenda(documento, conf), "venda", false, false, true);
}

}  // namespace pdv::sale
