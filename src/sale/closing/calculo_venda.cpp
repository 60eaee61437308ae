/*
 * Works out the closing's figures: TCalculoVenda::Calcular chains the totals through its rounding
 * setters and then checks that every amount fits money, the pre-sale functions redo such an
 * account in fixed-point cents on a ContaEmCentavos, and the plan helpers split amounts over
 * instalments and build summary text. Calcular and the pre-sale functions report an amount money
 * cannot hold by a false or an empty optional, which the caller must check before using any
 * figure. GerarCrediario feeds ValorFinanciado to RepartirEmCentavos with equal weights, so the
 * first instalment takes the rounding's rest.
 */
#include "sale/closing/calculo_venda.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>
#include <vector>

#include "platform/format/format.h"
#include "platform/format/money.h"
#include "platform/text/numbers.h"
#include "startup/base/rotinas.h"
#include "startup/session/untCasasDecimais.h"

namespace pdv::sale {

using startup::ArredondarDecimal;
using startup::Percentual;
using startup::ValorPercentual;

namespace {

// Assigns, rounded, only when the value differs from the stored one; an equal value leaves the
// field untouched, and a NaN on either side always goes through ArredondarDecimal.
void definir(double& campo, double valor, int casas) {
    const bool diferente = std::isnan(campo) || std::isnan(valor) || campo != valor;
    if (diferente) campo = ArredondarDecimal(casas, "T", valor);
}

// Any text parseWhole cannot read as a whole number gives 0.
int64_t inteiroOuZero(const std::string& texto) {
    return platform::text::parseWhole(texto).value_or(0);
}

}  // namespace

void TCalculoVenda::dinheiro(double& campo, double valor) {
    definir(campo, valor, 2);
}

void TCalculoVenda::percentual(double& campo, double valor) {
    definir(campo, valor, 7);
}

// Example: discountable 100.00, promotional 50.00, default discount 10%, typed 5%, typed surcharge
// 2%, delivery 10.00: default 10.00, base 90.00, typed 4.50, net 135.50, surcharge 2.71, to pay
// and operation both 148.21.
bool TCalculoVenda::Calcular() {
    setValorDescontoPadrao(ValorPercentual(TotalDescontavel(), AliqDescontoPadrao()));
    setBaseDesconto(TotalDescontavel() - ValorDescontoPadrao());
    setValorDesconto(ValorPercentual(BaseDesconto(), AliqDesconto()));
    // What a pre-sale's closing added to its rows is paid with them: it is in the net total, so a
    // term's surcharge and the effective rates the items take count it as they count the items.
    setTotalLiquido(TotalPromocional() + TotalDescontavel() + DespesasPreVenda() + FretePreVenda());
    setTotalLiquido(TotalLiquido() - (ValorDescontoPadrao() + ValorDesconto()));
    setTotalPagar(TotalLiquido());
    // Without DescontarEntrada the down payment stays in TotalPagar, and the surcharges below are
    // taken over it as well.
    if (DescontarEntrada()) setTotalPagar(TotalLiquido() - ValorEntrada());
    setTotalDescontos(ValorDesconto() + DescontoItens() + ValorDescontoPadrao());
    setValorAcrescimoPadrao(ValorPercentual(TotalPagar(), AliqAcrescimoPadrao()));
    setTotalPagar(TotalPagar() + ValorAcrescimoPadrao());
    // The typed surcharge is over the amount already carrying the default one: 100.00 with 2% then
    // 3% gives 2.00 then 3.06.
    setValorAcrescimo(ValorPercentual(TotalPagar(), AliqAcrescimo()));
    setTotalPagar(TotalPagar() + ValorAcrescimo() + ValorEntrega());
    // Built from TotalLiquido, so it matches TotalPagar unless the down payment was taken off,
    // which it still includes.
    setValorOperacao(ValorAcrescimoPadrao() + TotalLiquido() + ValorAcrescimo() + ValorEntrega());
    setAliqDescontoEfetiva(Percentual(TotalDescontavel(), ValorDescontoPadrao() + ValorDesconto()));
    setAliqAcrescimoEfetiva(Percentual(TotalLiquido(), ValorAcrescimo() + ValorAcrescimoPadrao()));
    setAliqEntrega(Percentual(ValorOperacao() - ValorEntrega(), ValorEntrega()));
    // The gross total at money's places; one money cannot hold goes as it is.
    const std::optional<platform::format::Centesimos4> bruto =
        platform::format::paraFixoSeCouber(TotalBruto());
    setAliqDescontoGeral(
        Percentual(bruto ? platform::format::deFixo(*bruto) : TotalBruto(), TotalDescontos()));
    // The fields keep these results even on false; the caller must not use them then.
    return CabeEmDinheiro();
}

// Rates, ValorReceber and ValorFinanciado are not in the list, so they are never checked here.
bool TCalculoVenda::CabeEmDinheiro() const {
    for (double valor : {TotalBruto_, TotalDescontavel_, TotalPromocional_, DescontoItens_, DespesasPreVenda_,
                         FretePreVenda_, DescontoPreVenda_, ValorEntrega_, ValorEntrada_,
                         ValorDescontoPadrao_, BaseDesconto_, ValorDesconto_, TotalLiquido_, TotalPagar_,
                         TotalDescontos_, ValorAcrescimoPadrao_, ValorAcrescimo_, ValorOperacao_})
        if (!platform::format::paraFixoSeCouber(valor)) return false;
    return true;
}

// valor must fit money before anything else; a negative rate is refused even with a zero value,
// and the ceiling comparison is between fixed-point values.
bool DescontoAceito(double valor, double aliquota, double totalDescontavel) {
    const std::optional<platform::format::Centesimos4> fixo = platform::format::paraFixoSeCouber(valor);
    // No discount is always one, whatever may be discounted.
    return fixo && valor >= 0 && aliquota >= 0 &&
           (*fixo == 0 || *fixo <= platform::format::paraFixo(totalDescontavel));
}

std::string RecusaDesconto(double totalDescontavel) {
    return "Valor Desconto(" + platform::format::floatToStr(totalDescontavel) + ") Invalido";
}

namespace {

using platform::format::Centesimos4;

// The closings' account of money (ContaEmDinheiro), with amounts taken at their cents by the
// sale's rounding of totals.
class ContaEmCentavos : public platform::format::ContaEmDinheiro {
  public:
    // An amount, or a double worked out from amounts, at its cents.
    Centesimos4 centavos(double valor) { return guardar(startup::FixoEmCentavos(valor)); }
    Centesimos4 centavos(Centesimos4 valor) { return centavos(platform::format::deFixo(valor)); }
};

using platform::format::deFixo;

// Every item less the term's discount: what the pre-sale's surcharge is taken over.
Centesimos4 sobreAcrescimoPreVenda(ContaEmCentavos& conta, const EntradasPreVenda& e,
                                   Centesimos4 descontoPadrao) {
    // Both operations go through the account, whose cabe() the callers check afterwards.
    return conta.menos(conta.mais(e.TotalPromocional, e.TotalDescontavel), descontoPadrao);
}

Centesimos4 descontoPadraoPreVenda(ContaEmCentavos& conta, const EntradasPreVenda& e) {
    // A term rate of 0 or below gives no default discount; otherwise 5% of 200.00 is 10.00.
    if (e.aliqDescontoPrazo <= 0) return 0;
    return conta.centavos(e.aliqDescontoPrazo * deFixo(e.TotalDescontavel) / 100);
}

}  // namespace

// Example: discountable 100.00, promotional 50.00 and a 10% term discount leave 140.00, so a 2%
// rate gives 2.80; an amount money cannot hold anywhere in the account gives nothing.
std::optional<Centesimos4> AcrescimoPreVenda(const EntradasPreVenda& e, double aliquota) {
    ContaEmCentavos conta;
    const Centesimos4 sobre = sobreAcrescimoPreVenda(conta, e, descontoPadraoPreVenda(conta, e));
    const Centesimos4 acrescimo = conta.centavos(ValorPercentual(deFixo(sobre), aliquota));
    if (!conta.cabe()) return std::nullopt;
    return acrescimo;
}

std::optional<TotaisPreVenda> CalcularPreVenda(const EntradasPreVenda& e) {
    ContaEmCentavos conta;
    TotaisPreVenda t;
    t.ValorDescontoPadrao = descontoPadraoPreVenda(conta, e);
    t.BaseDesconto = conta.menos(e.TotalDescontavel, t.ValorDescontoPadrao);
    // The typed side is kept and the other worked from it: 10% on a base of 90.00 gives 9.00, and
    // 9.00 typed gives 10%.
    if (e.descontoPorAliquota) {
        t.aliqDesconto = e.aliqDesconto;
        t.desconto = conta.centavos(ValorPercentual(deFixo(t.BaseDesconto), e.aliqDesconto));
    } else {
        t.desconto = conta.centavos(e.desconto);
        t.aliqDesconto = Percentual(deFixo(t.BaseDesconto), deFixo(t.desconto));
    }
    // Checked before acceptance, so a discount money cannot hold gives nothing rather than a
    // refusal.
    if (!conta.cabe()) return std::nullopt;
    // A refused discount is zeroed and flagged, and the totals below go on without it.
    if (!DescontoAceito(deFixo(t.desconto), t.aliqDesconto, deFixo(e.TotalDescontavel))) {
        t.descontoRecusado = true;
        t.desconto = 0;
        t.aliqDesconto = 0;
    }
    t.acrescimo = conta.centavos(e.acrescimo);
    t.entrega = conta.centavos(e.entrega);
    t.entrada = conta.centavos(e.entrada);
    // The surcharge base ignores the typed discount and the down payment: with discountable
    // 100.00, promotional 50.00 and no term discount, a surcharge of 3.00 is 2% whatever was
    // typed.
    const Centesimos4 sobre = sobreAcrescimoPreVenda(conta, e, t.ValorDescontoPadrao);
    // The rate at four places, as money holds it (halves to even, as a window keeps its rates).
    if (sobre != 0)
        t.aliqAcrescimo =
            deFixo(conta.fixo(deFixo(t.acrescimo) / deFixo(sobre) * 100, platform::format::Metades::Par));
    const Centesimos4 acrescenta =
        conta.mais(conta.mais(t.BaseDesconto, t.acrescimo), conta.mais(t.entrega, e.TotalPromocional));
    // Example: base 90.00, surcharge 3.00, delivery 5.00, promotional 50.00, discount 9.00, no
    // down payment: 139.00.
    t.TotalPagar = conta.menos(acrescenta, conta.mais(t.desconto, t.entrada));
    if (!conta.cabe()) return std::nullopt;
    return t;
}

// Example of the two roundings: 0,25 in 2 is 125 thousandths, whose last digit 5 sits on an even
// 12, so the figure is 0,12.
Centesimos4 ParcelaDoResumo(Centesimos4 valor, int64_t n) {
    // A count of 0 or below is read as 1.
    n = std::max<int64_t>(n, 1);
    // Taken in unsigned arithmetic, which can hold the negation of the most negative amount.
    const uint64_t magnitude = valor < 0 ? 0ULL - static_cast<uint64_t>(valor) : static_cast<uint64_t>(valor);
    // Thousandths (10 units of money each), halves away from zero...
    const uint64_t divisor = 10 * static_cast<uint64_t>(n);
    const uint64_t milesimos = magnitude / divisor + (magnitude % divisor >= divisor / 2 ? 1 : 0);
    // ...then hundredths, halves to even.
    uint64_t centavos = milesimos / 10;
    const uint64_t resto = milesimos % 10;
    if (resto > 5 || (resto == 5 && centavos % 2 == 1)) ++centavos;
    const auto parcela = static_cast<Centesimos4>(centavos * 100);
    return valor < 0 ? -parcela : parcela;
}

std::string ResumoDoPrazo(const std::string& descricao, std::optional<Centesimos4> entrada,
                          const std::vector<ParcelasResumo>& parcelas, double aliqAcrescimo,
                          const std::string& mascaraTotal, const std::string& mascaraPercentual) {
    using platform::format::formatFloat;
    using platform::format::formatMoney;
    std::string texto = descricao + "     (";
    // With a down payment the whole prefix is rebuilt, its separator replacing the five spaces.
    if (entrada) texto = descricao + " ==>  Entrada: " + formatMoney(mascaraTotal, *entrada) + "  (";
    for (std::size_t i = 0; i < parcelas.size(); ++i) {
        if (i > 0) texto += " + ";
        texto += formatFloat("00", static_cast<double>(parcelas[i].n)) + " x " +
                 formatMoney(mascaraTotal, ParcelaDoResumo(parcelas[i].valor, parcelas[i].n));
    }
    texto += ")";
    if (aliqAcrescimo > 0) texto += "  Acresc: " + formatFloat(mascaraPercentual, aliqAcrescimo) + "%";
    return texto;
}

// Example: 100.00 over weights 1,1,1 gives 33.33 each and a rest of 0.01, so 33.34, 33.33, 33.33;
// 10.00 over 1,1 with ceilings 4.00 and 8.00 gives shares 4.00 (capped) and 5.00, and the rest
// 1.00 the first cannot take goes to the second: 4.00, 6.00.
std::vector<Centesimos4> RepartirEmCentavos(Centesimos4 valor, const std::vector<Centesimos4>& pesos,
                                            const std::vector<Centesimos4>& tetos) {
    if (std::any_of(pesos.begin(), pesos.end(), [](Centesimos4 p) { return p < 0; }))
        throw std::invalid_argument("repartição com peso negativo");
    if (!tetos.empty()) {
        if (tetos.size() != pesos.size() || valor < 0)
            throw std::invalid_argument("repartição com tetos que não são das partes");
        Centesimos4 cabem = 0;
        for (Centesimos4 teto : tetos)
            if (teto < 0 || __builtin_add_overflow(cabem, teto, &cabem))
                throw std::invalid_argument("repartição com teto fora do dinheiro");
        if (cabem < valor) throw std::invalid_argument("repartição maior que os tetos");
    }
    std::vector<Centesimos4> partes(pesos.size(), 0);
    if (partes.empty()) return partes;
    // Summed as a double, so many large weights cannot overflow the sum.
    double soma = 0;
    for (Centesimos4 peso : pesos)
        soma += static_cast<double>(peso);
    Centesimos4 resto = valor;
    // With every weight 0 no share is given and the whole amount is the rest, which lands on the
    // first part and spills onto the next ones.
    if (soma > 0) {
        for (std::size_t i = 0; i < pesos.size(); ++i) {
            partes[i] = startup::EmCentavos(deFixo(valor) * static_cast<double>(pesos[i]) / soma);
            if (!tetos.empty()) partes[i] = std::min(partes[i], tetos[i]);
            resto -= partes[i];
        }
    }
    std::size_t primeira = 0;
    while (primeira < pesos.size() && pesos[primeira] == 0)
        ++primeira;
    if (primeira == pesos.size()) primeira = 0;
    // The rest on the first part with a weight, then, what it cannot take, on the next ones in order:
    // for an amount of 0 or more no part goes below 0 nor above its ceiling, and the ceilings hold
    // the amount. A negative amount (no ceilings) is handed out as it comes.
    const auto levar = [&](std::size_t i) {
        // A negative amount has no floor, so its rest goes through unclamped.
        const Centesimos4 piso = valor < 0 ? std::numeric_limits<Centesimos4>::min() : 0;
        const Centesimos4 teto = tetos.empty() ? std::numeric_limits<Centesimos4>::max() : tetos[i];
        const Centesimos4 antes = partes[i];
        partes[i] = std::clamp(antes + resto, piso, teto);
        resto -= partes[i] - antes;
    };
    levar(primeira);
    for (std::size_t i = 0; i < partes.size() && resto != 0; ++i)
        if (i != primeira) levar(i);
    return partes;
}

ResumoCrediario GerarCrediario(const TCalculoVenda& calculo, const CondicaoCrediario& condicao,
                               const DadosResumoVenda& venda, const QDate& hoje,
                               const std::string& mascaraTotal) {
    using platform::format::formatFloat;
    ResumoCrediario r;
    r.lCondicoes = condicao.display_resumo;
    r.lVendedor = venda.n_vendedor;
    r.lCliente = venda.nome;
    r.lCPF = venda.cpf_cnpj;
    r.lTotal = formatFloat(mascaraTotal, calculo.TotalBruto());
    r.lDesconto = formatFloat(mascaraTotal, calculo.TotalDescontos());
    // The surcharge with a pre-sale's, the delivery fee with its freight: sums of money.
    const auto soma = [&mascaraTotal](std::initializer_list<double> valores) {
        platform::format::ContaEmDinheiro conta;
        Centesimos4 total = 0;
        for (double v : valores)
            total = conta.mais(total, conta.fixo(v));
        return conta.cabe() ? platform::format::formatMoney(mascaraTotal, total)
                            : std::string("Valor Invalido");
    };
    r.lAcrescimo =
        soma({calculo.ValorAcrescimoPadrao(), calculo.ValorAcrescimo(), calculo.DespesasPreVenda()});
    r.lEntrega = soma({calculo.ValorEntrega(), calculo.FretePreVenda()});
    r.lEntrada = formatFloat(mascaraTotal, calculo.ValorEntrada());
    r.lTotalVenda = formatFloat(mascaraTotal, calculo.ValorOperacao());

    r.crediarioVisivel = condicao.crediario;
    // Any other term gets the labels only, with an empty plan.
    if (!condicao.crediario) return r;

    try {
        QDate vencimento = hoje.addDays(condicao.primeiro_vencimento);
        // A negative count gives no instalments: the spread below is then empty and the loop does
        // not run.
        const int n = std::max(condicao.n_parcelas, 0);
        // Equal weights of 1: 100.00 over 3 gives 33.34, 33.33, 33.33.
        const std::vector<Centesimos4> valores =
            RepartirEmCentavos(platform::format::paraFixo(calculo.ValorFinanciado()),
                               std::vector<Centesimos4>(static_cast<std::size_t>(n), 1));
        const std::string documento =
            formatFloat("000", static_cast<double>(inteiroOuZero(venda.n_serie))) + "-" +
            formatFloat("000000", static_cast<double>(inteiroOuZero(venda.documento)));
        for (int i = 1; i <= n; ++i) {
            // QDate::addDays keeps an invalid date invalid, so a date pushed off the calendar at
            // any step is caught here.
            if (!vencimento.isValid()) throw std::range_error("vencimento fora do calendário");
            r.qCrediario.push_back({i, documento, vencimento, valores[static_cast<std::size_t>(i - 1)]});
            vencimento = vencimento.addDays(condicao.venciveis_de);
        }
    } catch (const std::exception&) {
        // A half-built plan is cleared, so the caller gets every instalment or none.
        r.qCrediario.clear();
    }
    return r;
}

void AlterarDiaCrediario(std::vector<ParcelaCrediario>& parcelas, std::string_view dia) {
    // New dates are worked out before any is assigned, so an error from DataDoDia leaves every
    // instalment as it was.
    std::vector<QDate> novas;
    novas.reserve(parcelas.size());
    for (const ParcelaCrediario& p : parcelas) {
        QDate d = startup::DataDoDia(dia, p.Vencimento);  // "Dia Invalido" outside 1..31
        const int pedido = static_cast<int>(inteiroOuZero(std::string(dia)));
        // A date not on the asked day falls back to the last day of the due date's month: day 31
        // on a June due date gives June 30.
        if (d.day() != pedido)
            d = QDate(p.Vencimento.year(), p.Vencimento.month(), p.Vencimento.daysInMonth());
        novas.push_back(d);
    }
    for (size_t i = 0; i < parcelas.size(); ++i)
        parcelas[i].Vencimento = novas[i];
}

double EstimarCashback(platform::json::Object& venda, double aliqDescontoPrazo, double aliqDescontoDigitado) {
    std::optional<platform::format::Centesimos4> soma = 0;
    platform::json::Value& itens = venda["itens"];
    // Without an item array the estimate is 0.
    if (!itens.isArray()) return 0;
    for (platform::json::Value& elemento : itens.asArray()) {
        if (!elemento.isObject()) continue;
        platform::json::Object& item = elemento.asObject();
        // Reset first, so an item skipped below never keeps an earlier estimate.
        item.set("cachBackEstimado", 0.0);
        const double aliq = item["aliq_cashback"].asNumber();
        if (aliq <= 0) continue;
        double base = item["vl_produtos"].asNumber();
        // Each discount is over what the previous one left: 200.00 less 5% is 190.00, less 10% is
        // 171.00, and a 2% cashback on that is 3.42.
        base = base - base * aliqDescontoPrazo / 100;
        base = base - base * aliqDescontoDigitado / 100;
        const double estimado = startup::ArredondarDuasCasas(base * aliq / 100);
        item.set("cachBackEstimado", estimado);
        soma = platform::format::somaSeCouber(soma, platform::format::paraFixoSeCouber(estimado));
    }
    // A sum money cannot hold is no estimate.
    return soma ? platform::format::deFixo(*soma) : 0;
}

}  // namespace pdv::sale
