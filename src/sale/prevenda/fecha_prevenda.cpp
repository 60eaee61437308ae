#include "sale/prevenda/fecha_prevenda.h"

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
using platform::format::paraFixoSeCouber;
using platform::format::quatroCasas;
using startup::ArredondarDecimal;
using startup::ArredondarFixo;
using startup::Sessao;
using startup::TConexao;

namespace {

constexpr int kLargura = 15;

double divisao(double a, double b) {
    if (b == 0) return 0;
    const double r = a / b;
    return std::isfinite(r) ? r : 0;
}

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
    if (n.prazoId == 0) n.prazoId = 1;
    n.dadosAdicionais = c.Qry.fieldByName("dados_adicionais").asString();
    c.Qry.close();
    return n;
}

void SalvarNotasPreVenda(int64_t hibridoId, const std::string& dadosAdicionais, int64_t prazoId) {
    TConexao c;
    c.Executar("update vendas set dados_adicionais = ?, prazo_id = ? where hibrido_id = ?",
               {dadosAdicionais, prazoId, hibridoId});
}

std::string ResumoPrazoPreVenda(const PrazoPreVenda& prazo, const FigurasPreVenda& f) {
    startup::TSessao& s = Sessao();
    // The term's figure: what may be discounted, less the term's discount, plus its surcharge.
    const Centesimos4 promocional = paraFixo(f.TotalPromocional);
    Centesimos4 v = paraFixo(f.TotalDescontavel);
    if (prazo.aliq_desconto > 0) v -= paraFixo(deFixo(v) * prazo.aliq_desconto / 100);
    if (prazo.aliq_acrescimento > 0) v += paraFixo(deFixo(promocional + v) * prazo.aliq_acrescimento / 100);
    Centesimos4 total = paraFixo(f.entrega) + promocional + v - paraFixo(f.desconto);
    std::string texto = prazo.descricao + "     (";
    if (f.entrada > 0 && prazo.crediario) {
        texto = prazo.descricao + " ==>  Entrada: " + s.DinheiroNaTela(f.entrada) + "  (";
        total -= paraFixo(f.entrada);
    }
    const int64_t n = prazo.n_parcelas == 0 ? 1 : prazo.n_parcelas;
    texto += platform::format::formatFloat("00", static_cast<double>(n)) + " x " +
             s.DinheiroNaTela(deFixo(total) / static_cast<double>(n)) + ")";
    if (prazo.aliq_acrescimento > 0)
        texto += "  Acresc: " +
                 platform::format::formatFloat(s.MascaraPercentual(false), prazo.aliq_acrescimento) + "%";
    return texto;
}

void VerificarTetoDescontoPreVenda(int64_t hibridoId, json::Object& documento, const ConclusaoPreVenda& c) {
    const Centesimos4 descontoTotal = paraFixo(c.desconto) + paraFixo(c.ValorDescontoPadrao);
    const double utilizado = quatroCasas(divisao(deFixo(descontoTotal), c.TotalBruto) * 100);
    if (utilizado <= c.prazo.teto_desconto) return;
    startup::TSessao& s = Sessao();
    startup::tLiberacao liberacao;
    liberacao.Tipo = startup::tLiberacao::Desconto;
    liberacao.Referente = std::to_string(hibridoId);
    const json::Value& cliente = documento["cliente_id"];
    liberacao.AdicionarParametro("Tipo", "Desconto Excedido", kLargura);
    liberacao.AdicionarParametro(
        "IDCliente",
        cliente.isString() ? cliente.asString() : platform::format::floatToStr(cliente.asNumber()), kLargura);
    liberacao.AdicionarParametro("Cliente", documento.obj("cliente").str("nome"), kLargura);
    liberacao.AdicionarParametro("Limite", platform::format::formatFloat("0.00,%", c.prazo.teto_desconto),
                                 kLargura);
    liberacao.AdicionarParametro("Utilizado", platform::format::formatFloat("0.00,%", utilizado), kLargura);
    liberacao.AdicionarLinha();
    liberacao.AdicionarParametro("Total Bruto", s.DinheiroNaTela(c.TotalBruto), kLargura);
    liberacao.AdicionarLinha();
    liberacao.AdicionarParametro("Total Desconto", s.DinheiroNaTela(deFixo(descontoTotal)), kLargura);
    liberacao.AdicionarLinha();
    liberacao.AdicionarParametro("Total Liquido",
                                 s.DinheiroNaTela(deFixo(paraFixo(c.TotalBruto) - descontoTotal)), kLargura);

    TConexao con;
    json::Array itens = linhas(con,
                               "select produto_id, descricao, vl_produtos, quantidade, "
                               " (custo_unitario*quantidade) custo, (valor_unitario * quantidade) vBruto , "
                               "valor_unitario from venda_itens where hibrido_venda_id = ? and (status is "
                               "null  or status = 'rascunho' ) order by descricao",
                               hibridoId);
    for (json::Value& v : itens) {
        json::Object& item = v.asObject();
        // The query reads no item discount: every item counts as undiscounted.
        const double desconto = ArredondarDecimal(
            7, "U", startup::ValorPercentual(item.number("valor_unitario"), c.aliqDesconto));
        item.set("vl_desconto", desconto);
        item.set(
            "vl_produtos",
            ArredondarDecimal(2, "T", item.number("vl_produtos") - desconto * item.number("quantidade")));
        item.set("aliq_margem",
                 ArredondarDecimal(
                     7, "U",
                     divisao(item.number("vl_produtos") - item.number("custo"), item.number("custo")) * 100));
    }
    liberacao.Objeto.set("itens", std::move(itens));
    liberacao.Solicitar();
    if (!liberacao.Autorizado) startup::MsgErro("Venda não permitida");
}

double PrecoComDesconto(double valorUnitario, double quantidade, Centesimos4 desconto) {
    return ArredondarDecimal(7, "U", valorUnitario - divisao(deFixo(desconto), quantidade));
}

std::optional<double> PrecoFinalDaLinha(double valorUnitario, double quantidade, Centesimos4 bruto,
                                        Centesimos4 valor) {
    if (quantidade == 0) return std::nullopt;
    const Centesimos4 desconto = bruto - valor;
    const auto centavos = [](double v) { return paraFixoSeCouber(ArredondarDecimal(2, "T", v)); };
    const auto devolve = [&](double preco) {
        return centavos(quantidade * preco) == valor &&
               centavos(quantidade * ArredondarDecimal(7, "U", valorUnitario - preco)) == desconto;
    };
    if (const double preco = PrecoComDesconto(valorUnitario, quantidade, desconto); devolve(preco))
        return preco;
    // What the gross held at its cents left of quantity x unit price, half of it on the line and
    // half on its discount: neither is then a half cent that the rounding takes to the even cent.
    const double meio = (quantidade * valorUnitario - deFixo(bruto)) / 2;
    const double preco = ArredondarDecimal(7, "U", valorUnitario - (deFixo(desconto) + meio) / quantidade);
    if (devolve(preco)) return preco;
    return std::nullopt;
}

RateioPreVenda DistribuirDescontoItens(int64_t hibridoId, double D, double E, double A) {
    // The amounts at their cents, and the totals they are spread over, in fixed point.
    const Centesimos4 desconto = paraFixo(ArredondarDecimal(2, "T", D));
    const Centesimos4 entrega = paraFixo(ArredondarDecimal(2, "T", E));
    const Centesimos4 acrescimo = paraFixo(ArredondarDecimal(2, "T", A));
    TConexao c;
    json::Array itens = linhas(c,
                               "select * from venda_itens where hibrido_venda_id = ? "
                               "and (status is null  or status = 'rascunho' )",
                               hibridoId);
    auto promocional = [](json::Object& i) { return i["promocional"].asBoolean(); };
    // Each item's quantity and value, and the value of those the discount is spread over (no
    // discount of their own, not promotional; 0 for the others).
    std::vector<double> quantidades;
    std::vector<Centesimos4> valores, descontaveis;
    Centesimos4 base = 0, total = 0;
    for (json::Value& v : itens) {
        json::Object& i = v.asObject();
        const Centesimos4 produtos = paraFixo(i.number("vl_produtos"));
        const bool descontavel = i.number("vl_desconto") == 0 && !promocional(i);
        quantidades.push_back(ArredondarDecimal(7, "Q", i.number("quantidade")));
        valores.push_back(produtos);
        descontaveis.push_back(descontavel && quantidades.back() != 0 ? produtos : 0);
        if (descontavel) base += produtos;
        total += produtos;
    }
    RateioPreVenda r;
    r.pD = desconto > 0 && base > 0 ? deFixo(desconto) / deFixo(base) * 100 : 0;
    total -= desconto;
    r.pA = acrescimo > 0 ? divisao(deFixo(acrescimo), deFixo(total)) * 100 : 0;
    total += acrescimo;
    r.pE = entrega > 0 ? divisao(deFixo(entrega), deFixo(total)) * 100 : 0;

    // What the items take adds up to the amount shown and approved: the discount in proportion to
    // their value (none above it), the surcharge to their value after the discount, the delivery
    // fee to their value with both; the rounding's rest goes on one item (RepartirEmCentavos).
    const std::size_t n = itens.size();
    std::vector<Centesimos4> descontos(n, 0);
    if (r.pD > 0) descontos = RepartirEmCentavos(desconto, descontaveis, descontaveis);
    // An item's value after its share is its quantity times its final price at the sale's own
    // rounding, as the checkout and the note value it again: its discount is what that takes off.
    // At the price of its discount by unit, a weighed line whose gross is a half cent takes a cent
    // more or less than its share (0,5 kg at 5,99 is 3,00, and 0,21 off leaves 2,78), an even one;
    // what that leaves over or short goes on the first item that takes it whole at that price, so
    // the discount still adds up and the discounts by unit add up to it exactly. When none does (a
    // half-cent line alone, or only such lines, and an odd cent), it goes on the first that takes it
    // whole at a price that splits its half cent (PrecoFinalDaLinha): only that line's discount by
    // unit is then off its cents, by a quarter of a cent at most, and a sum rounded once gives it.
    const auto unitario = [&](std::size_t k) {
        return itens.begin()[static_cast<std::ptrdiff_t>(k)].asObject().number("valor_unitario");
    };
    const auto tirado = [&](std::size_t k, Centesimos4 d) {
        return valores[k] - paraFixo(ArredondarDecimal(
                                2, "T", PrecoComDesconto(unitario(k), quantidades[k], d) * quantidades[k]));
    };
    const auto precoFinal = [&](std::size_t k, Centesimos4 d) {
        return PrecoFinalDaLinha(unitario(k), quantidades[k], valores[k], valores[k] - d);
    };
    if (r.pD > 0) {
        std::vector<Centesimos4> tirados = descontos;
        Centesimos4 resto = 0;
        for (std::size_t k = 0; k < n; ++k) {
            if (descontaveis[k] == 0) continue;
            tirados[k] = tirado(k, descontos[k]);
            resto += descontos[k] - tirados[k];
        }
        const auto noPrimeiroQueLeva = [&](const auto& levaInteiro) {
            for (std::size_t k = 0; k < n && resto != 0; ++k) {
                const Centesimos4 d = tirados[k] + resto;
                if (descontaveis[k] == 0 || d < 0 || d > descontaveis[k] || !levaInteiro(k, d)) continue;
                tirados[k] = d;
                resto = 0;
            }
        };
        noPrimeiroQueLeva([&](std::size_t k, Centesimos4 d) { return tirado(k, d) == d; });
        noPrimeiroQueLeva([&](std::size_t k, Centesimos4 d) { return precoFinal(k, d).has_value(); });
        // No item takes it whole: the shares stay as spread.
        if (resto == 0) descontos = tirados;
    }
    std::vector<Centesimos4> liquidos(n);
    for (std::size_t k = 0; k < n; ++k)
        liquidos[k] = valores[k] - descontos[k];
    const std::vector<Centesimos4> despesasRepartidas =
        acrescimo > 0 ? RepartirEmCentavos(acrescimo, liquidos) : std::vector<Centesimos4>{};

    std::vector<double> despesas(n);
    std::vector<Centesimos4> comDespesas(n);
    for (std::size_t k = 0; k < n; ++k) {
        json::Object& i = itens.begin()[static_cast<std::ptrdiff_t>(k)].asObject();
        // A pre-sale keeps each item's discount, surcharge and freight as the line's amounts; those
        // it does not spread are a draft item's own, by unit.
        despesas[k] = despesasRepartidas.empty()
                          ? ArredondarDecimal(7, "U", i.number("vl_outras_despesas") * quantidades[k])
                          : deFixo(despesasRepartidas[k]);
        comDespesas[k] = liquidos[k] + paraFixo(despesas[k]);
    }
    const std::vector<Centesimos4> fretesRepartidos =
        entrega > 0 ? RepartirEmCentavos(entrega, comDespesas) : std::vector<Centesimos4>{};

    db::Transaction tx(startup::banco());
    for (std::size_t k = 0; k < n; ++k) {
        json::Object& i = itens.begin()[static_cast<std::ptrdiff_t>(k)].asObject();
        const double quantidade = quantidades[k];
        const auto daLinha = [quantidade](double porUnidade) {
            return ArredondarDecimal(7, "U", porUnidade * quantidade);
        };
        double valorFinal = i.number("valor_final");
        double vlDesconto = daLinha(i.number("vl_desconto"));
        double vlProdutos = i.number("vl_produtos");
        double aliqDesconto = i.number("aliq_desconto");
        if (r.pD > 0 && descontaveis[k] > 0) {
            vlDesconto = deFixo(descontos[k]);
            vlProdutos = deFixo(liquidos[k]);
            valorFinal =
                precoFinal(k, descontos[k])
                    .value_or(PrecoComDesconto(i.number("valor_unitario"), quantidade, descontos[k]));
            aliqDesconto = r.pD;
        }
        const double frete =
            fretesRepartidos.empty() ? daLinha(i.number("vl_frete")) : deFixo(fretesRepartidos[k]);
        const double custo = quantidade * i.number("custo_unitario");
        const double lucro = vlProdutos + despesas[k] + frete - custo;
        c.Executar(
            "update venda_itens set quantidade = ?, valor_final = ?, vl_desconto = ?, vl_produtos = ?, "
            "aliq_desconto = ?, vl_outras_despesas = ?, vl_frete = ?, vl_custo = ?, lucro = ?, aliq_frete = "
            "?, "
            "aliq_outras_despesas = ? where hibrido_id = ?",
            {quantidade, valorFinal, vlDesconto, vlProdutos, aliqDesconto, despesas[k], frete, custo, lucro,
             r.pE, r.pA, i.integer("hibrido_id")});
    }
    tx.commit();
    return r;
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
    if (t.integer("n") > 0) {
        // Money totals are stored at their places (the items' unit values carry seven), and the
        // note's total adds up the rounded ones; weights keep theirs.
        auto n = [&t](const char* nome) { return ArredondarDecimal(2, "T", t.number(nome)); };
        auto f = [&n](const char* nome) { return paraFixo(n(nome)); };
        dados.put("total_outras_despesas", n("tdespesas"));
        dados.put("total_produtos", n("tprodutos"));
        dados.put("total_nota", deFixo(ArredondarFixo(2, "T",
                                                      f("tprodutos") + f("tipi") + f("tfrete") +
                                                          f("tdespesas") + f("ticms_st") - f("tdesconto"))));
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
    const std::string agora = startup::AgoraIso();
    dados.put("data_emissao", agora);
    dados.put("data_saida", agora);
    dados.put("meio_pagamento_id", c.prazo.meio_pagamento_id);
    dados.put("total_entrada", c.entrada);
    dados.put("prazo_id", c.prazo.id);
    con.AtualizarJson("vendas", dados);
}

void EnviarPreVenda(int64_t hibridoId) {
    TConexao c;
    db::Transaction tx(startup::banco());
    json::Array venda = linhas(c, "select * from vendas where hibrido_id = ?", hibridoId);
    if (venda.empty()) startup::MsgErro("Venda Invalida");
    json::Object dados = venda.begin()->asObject();
    dados.set("status", "pre-venda");
    // The items in the order they were rung up, as the checkout that imports the pre-sale lists them.
    dados.put("itens", linhas(c, "select * from venda_itens where hibrido_venda_id = ? order by hibrido_id",
                              hibridoId));
    c.Qry.clearSql();
    c.Qry.setSql("select * from serie_fiscal");
    c.Qry.open();
    dados.put("serie_fiscal", TConexao::DataSetParaJson(c.Qry));
    c.Qry.close();
    dados.put("log", linhas(c, "select * from log_hibrido where referente = ?", hibridoId));
    startup::EnfileirarEApagarVenda(startup::kEntradaPreVenda, dados, std::to_string(hibridoId));
    tx.commit();
}

json::Object ConcluirPreVenda(int64_t hibridoId, const ConclusaoPreVenda& c) {
    db::Transaction tx(startup::banco());
    DistribuirDescontoItens(hibridoId, deFixo(paraFixo(c.desconto) + paraFixo(c.ValorDescontoPadrao)),
                            c.entrega, c.acrescimo);
    GravarPreVenda(hibridoId, c);
    json::Object documento = startup::MontarJsonVenda(std::to_string(hibridoId));
    EnviarPreVenda(hibridoId);
    tx.commit();
    return documento;
}

void ImprimirPreVenda(json::Object& documento) {
    printing::ReceiptSettings conf = printing::receiptSettingsFromSession();
    conf.rodape = Sessao().RodapeImpressao();
    Sessao().Imprimir(printing::MontarComprovanteVenda(documento, conf), "venda", false, false, true);
}

}  // namespace pdv::sale
