// The closing's totals (TCalculoVenda) and the store-credit instalment plan (GerarCrediario).
//
// TCalculoVenda holds the sale's totals, the payment term's default discount and surcharge and
// the operator's typed discount, surcharge, delivery fee and down payment, and Calcular turns them
// into the amounts the closing shows, checks, finances and stores. Every property is stored
// rounded (ArredondarDecimal, kind "T"): 7 places for percentages, 2 for money; Calcular assigns
// through the same setters, so each step reads the rounded result of the one before.
#pragma once

#include <QDate>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/format/money.h"
#include "platform/json/json.h"

namespace pdv::sale {

class TCalculoVenda {
  public:
    TCalculoVenda() = default;

    // Inputs (the sale window and the closing).
    double TotalBruto() const { return TotalBruto_; }
    double TotalDescontavel() const { return TotalDescontavel_; }
    double TotalPromocional() const { return TotalPromocional_; }
    double DescontoItens() const { return DescontoItens_; }
    // What the rows a pre-sale brought carry from its closing: the surcharge and the freight it
    // gave them (paid with them, and shown as this sale's surcharge and delivery) and their
    // discount (checked against the ceiling at its counter).
    double DespesasPreVenda() const { return DespesasPreVenda_; }
    double FretePreVenda() const { return FretePreVenda_; }
    double DescontoPreVenda() const { return DescontoPreVenda_; }
    double AliqDescontoPadrao() const { return AliqDescontoPadrao_; }
    double AliqDesconto() const { return AliqDesconto_; }
    double AliqAcrescimoPadrao() const { return AliqAcrescimoPadrao_; }
    double AliqAcrescimo() const { return AliqAcrescimo_; }
    double ValorEntrega() const { return ValorEntrega_; }
    double ValorEntrada() const { return ValorEntrada_; }
    bool DescontarEntrada() const { return DescontarEntrada_; }
    // Set by the closing after Calcular; Calcular never reads nor changes them.
    double ValorReceber() const { return ValorReceber_; }
    double ValorFinanciado() const { return ValorFinanciado_; }

    // Results of Calcular.
    double ValorDescontoPadrao() const { return ValorDescontoPadrao_; }
    double BaseDesconto() const { return BaseDesconto_; }
    double ValorDesconto() const { return ValorDesconto_; }
    double TotalLiquido() const { return TotalLiquido_; }
    double TotalPagar() const { return TotalPagar_; }
    double TotalDescontos() const { return TotalDescontos_; }
    double ValorAcrescimoPadrao() const { return ValorAcrescimoPadrao_; }
    double ValorAcrescimo() const { return ValorAcrescimo_; }
    double ValorOperacao() const { return ValorOperacao_; }
    double AliqDescontoEfetiva() const { return AliqDescontoEfetiva_; }
    double AliqAcrescimoEfetiva() const { return AliqAcrescimoEfetiva_; }
    double AliqEntrega() const { return AliqEntrega_; }
    double AliqDescontoGeral() const { return AliqDescontoGeral_; }

    void setTotalBruto(double v) { dinheiro(TotalBruto_, v); }
    void setTotalDescontavel(double v) { dinheiro(TotalDescontavel_, v); }
    void setTotalPromocional(double v) { dinheiro(TotalPromocional_, v); }
    void setDescontoItens(double v) { dinheiro(DescontoItens_, v); }
    void setDespesasPreVenda(double v) { dinheiro(DespesasPreVenda_, v); }
    void setFretePreVenda(double v) { dinheiro(FretePreVenda_, v); }
    void setDescontoPreVenda(double v) { dinheiro(DescontoPreVenda_, v); }
    void setAliqDescontoPadrao(double v) { percentual(AliqDescontoPadrao_, v); }
    void setAliqDesconto(double v) { percentual(AliqDesconto_, v); }
    void setAliqAcrescimoPadrao(double v) { percentual(AliqAcrescimoPadrao_, v); }
    void setAliqAcrescimo(double v) { percentual(AliqAcrescimo_, v); }
    void setValorEntrega(double v) { dinheiro(ValorEntrega_, v); }
    void setValorEntrada(double v) { dinheiro(ValorEntrada_, v); }
    void setDescontarEntrada(bool v) { DescontarEntrada_ = v; }
    void setValorReceber(double v) { dinheiro(ValorReceber_, v); }
    void setValorFinanciado(double v) { dinheiro(ValorFinanciado_, v); }
    void setValorDescontoPadrao(double v) { dinheiro(ValorDescontoPadrao_, v); }
    void setBaseDesconto(double v) { dinheiro(BaseDesconto_, v); }
    void setValorDesconto(double v) { dinheiro(ValorDesconto_, v); }
    void setTotalLiquido(double v) { dinheiro(TotalLiquido_, v); }
    void setTotalPagar(double v) { dinheiro(TotalPagar_, v); }
    void setTotalDescontos(double v) { dinheiro(TotalDescontos_, v); }
    void setValorAcrescimoPadrao(double v) { dinheiro(ValorAcrescimoPadrao_, v); }
    void setValorAcrescimo(double v) { dinheiro(ValorAcrescimo_, v); }
    void setValorOperacao(double v) { dinheiro(ValorOperacao_, v); }
    void setAliqDescontoEfetiva(double v) { percentual(AliqDescontoEfetiva_, v); }
    void setAliqAcrescimoEfetiva(double v) { percentual(AliqAcrescimoEfetiva_, v); }
    void setAliqEntrega(double v) { percentual(AliqEntrega_, v); }
    void setAliqDescontoGeral(double v) { percentual(AliqDescontoGeral_, v); }

    // The results from the inputs, in the closing's order of steps:
    //   default discount over the discountable items, typed discount over what is left of them,
    //   net total (promotional + discountable + a pre-sale's surcharge and freight - both
    //   discounts), the down payment taken off the
    //   amount to pay when DescontarEntrada, the default surcharge over that amount and the typed
    //   surcharge over the amount with the default one, then the delivery fee; the effective
    //   rates and the overall discount rate over the gross total (0 over a zero denominator).
    // False when an amount, typed or worked out from a rate, is one money cannot hold: the caller
    // refuses what was typed and works the totals out again without it.
    bool Calcular();

  private:
    // Every amount, input or result, is one money holds.
    bool CabeEmDinheiro() const;
    static void dinheiro(double& campo, double valor);
    static void percentual(double& campo, double valor);

    double TotalBruto_ = 0, TotalDescontavel_ = 0, TotalPromocional_ = 0, DescontoItens_ = 0;
    double DespesasPreVenda_ = 0, FretePreVenda_ = 0, DescontoPreVenda_ = 0;
    double AliqDescontoPadrao_ = 0, AliqDesconto_ = 0, AliqAcrescimoPadrao_ = 0, AliqAcrescimo_ = 0;
    double ValorEntrega_ = 0, ValorEntrada_ = 0;
    bool DescontarEntrada_ = false;
    double ValorReceber_ = 0, ValorFinanciado_ = 0;
    double ValorDescontoPadrao_ = 0, BaseDesconto_ = 0, ValorDesconto_ = 0, TotalLiquido_ = 0;
    double TotalPagar_ = 0, TotalDescontos_ = 0, ValorAcrescimoPadrao_ = 0, ValorAcrescimo_ = 0;
    double ValorOperacao_ = 0, AliqDescontoEfetiva_ = 0, AliqAcrescimoEfetiva_ = 0;
    double AliqEntrega_ = 0, AliqDescontoGeral_ = 0;
};

// A discount typed at a closing, the wizard's or the pre-sale's, lies between 0 and what may be
// discounted (TotalDescontavel): a negative value or rate would be a surcharge that nothing
// approves nor stores (a surcharge goes through its own field). The value is compared with the
// ceiling at the money's places, so the whole amount that may be discounted is never above
// itself; a value too large for money is refused too. No discount (0) is always accepted.
bool DescontoAceito(double valor, double aliquota, double totalDescontavel);
// What refusing such a discount says (an error box; the window then resets both discount edits
// to 0): "Valor Desconto(" + TotalDescontavel as plain number text + ") Invalido".
std::string RecusaDesconto(double totalDescontavel);

// ---------------------------------------------------------------------------------------------
// The pre-sale closing's totals, in money. Its steps are its own: the term's discount over what may
// be discounted, the typed discount (a rate or a value, the other worked out from it) over what is
// left of it, the surcharge over every item less the term's discount (before the typed discount and
// the down payment), then the delivery fee and the down payment. Each amount is held at its cents
// once (ArredondarDecimal, 2 places "T"), so the discount, surcharge and fee the window shows are
// the ones its total takes off or adds and the conclusion spreads over the items.

struct EntradasPreVenda {
    platform::format::Centesimos4 TotalDescontavel = 0, TotalPromocional = 0;
    double aliqDescontoPrazo = 0;                // the term's discount %
    bool descontoPorAliquota = false;            // the discount was typed as a rate
    double aliqDesconto = 0;                     // the typed discount %
    platform::format::Centesimos4 desconto = 0;  // the typed discount value
    platform::format::Centesimos4 acrescimo = 0, entrega = 0;
    platform::format::Centesimos4 entrada = 0;  // the down payment (0 but on a store-credit term)
};

struct TotaisPreVenda {
    platform::format::Centesimos4 ValorDescontoPadrao = 0;
    platform::format::Centesimos4 BaseDesconto = 0;  // what may be discounted less the term's discount
    // The typed discount, both ways; 0 when it was refused (DescontoAceito).
    platform::format::Centesimos4 desconto = 0;
    double aliqDesconto = 0;
    bool descontoRecusado = false;
    platform::format::Centesimos4 acrescimo = 0, entrega = 0, entrada = 0;
    double aliqAcrescimo = 0;  // the surcharge over the amount it is taken over, 4 places
    platform::format::Centesimos4 TotalPagar = 0;
};

// Nothing when an amount, typed or worked out from a rate, is one money cannot hold.
std::optional<TotaisPreVenda> CalcularPreVenda(const EntradasPreVenda& e);
// The surcharge a rate gives at the pre-sale closing, at its cents: over every item less the
// term's discount. Nothing when money cannot hold it.
std::optional<platform::format::Centesimos4> AcrescimoPreVenda(const EntradasPreVenda& e, double aliquota);

// ---------------------------------------------------------------------------------------------
// A payment term's summary line, as the closing wizard's terms and the pre-sale closing's show it.

// An amount paid in n instalments, as a term's summary tells them ("03 x R$ 30,00").
struct ParcelasResumo {
    int64_t n = 1;
    platform::format::Centesimos4 valor = 0;
};
// The figure of one of n instalments of valor (n of 0 read as 1): valor over n at its cents, as a
// credit plan's instalments are spread (at three places halves away from zero, then at two halves
// to even), worked out in money. The plan puts the rounding's rest on its first instalment; the
// summary tells the figure the others take: 100,00 in 3 is 3 x 33,33 (the plan 33,34 + 33,33 +
// 33,33), 0,10 in 3 is 3 x 0,03.
platform::format::Centesimos4 ParcelaDoResumo(platform::format::Centesimos4 valor, int64_t n);
// "<descricao>     (03 x R$ 33,33)": each group of instalments with its figure (ParcelaDoResumo),
// several joined by " + " ("(03 x R$ 30,00 + 02 x R$ 25,00)"); with a down payment (a store-credit
// term's) "<descricao> ==>  Entrada: R$ 10,00  (...)"; then "  Acresc: 2,50%" for a term whose
// surcharge rate is above 0. Amounts through mascaraTotal, the rate through mascaraPercentual.
std::string ResumoDoPrazo(const std::string& descricao, std::optional<platform::format::Centesimos4> entrada,
                          const std::vector<ParcelasResumo>& parcelas, double aliqAcrescimo,
                          const std::string& mascaraTotal, const std::string& mascaraPercentual);

// ---------------------------------------------------------------------------------------------
// A spread at cents: an amount handed out over parts in proportion to their weights, each part its
// share at its cents (ArredondarDecimal, 2 places "T"), the rounding's rest on the first part that
// has a weight (on the first part when none has), so the parts add up to the amount. A credit
// plan's instalments are spread so (equal weights: the rest on the first instalment), and so are
// the discount, surcharge and delivery fee a pre-sale's closing hands out over its items. For an
// amount of 0 or more no part goes below 0, nor above its ceiling when tetos gives one per part:
// what the first part cannot take of the rest goes on the next ones, in order. It takes weights of
// 0 or more and, when given, ceilings of 0 or more, one per part, that hold the amount together
// (an amount of 0 or more); anything else is refused with std::invalid_argument. Without parts
// the result is empty.
std::vector<platform::format::Centesimos4> RepartirEmCentavos(
    platform::format::Centesimos4 valor, const std::vector<platform::format::Centesimos4>& pesos,
    const std::vector<platform::format::Centesimos4>& tetos = {});

// ---------------------------------------------------------------------------------------------
// The instalment plan of a store-credit term (qCrediario) and the closing's summary labels.

// The payment term's columns the plan reads.
struct CondicaoCrediario {
    bool crediario = false;       // tipo_forma "crediario"
    int n_parcelas = 0;           // qtde_parcela
    int primeiro_vencimento = 0;  // days from today to the first due date
    int venciveis_de = 0;         // days between due dates
    std::string display_resumo;   // the term's summary line
};

// The sale and customer fields the summary and the document numbers read.
struct DadosResumoVenda {
    std::string n_serie;    // a text that is not a whole number counts as 0
    std::string documento;  // likewise
    std::string n_vendedor;
    std::string nome;  // customer
    std::string cpf_cnpj;
};

struct ParcelaCrediario {
    int Parcela = 0;
    std::string Documento;  // "001-000123"
    QDate Vencimento;
    int64_t valor = 0;  // fixed point, value x 10000
};

struct ResumoCrediario {
    // Summary labels, formatted with the totals mask given to GerarCrediario.
    std::string lCondicoes, lVendedor, lCliente, lCPF;
    std::string lTotal, lDesconto, lAcrescimo, lEntrega, lEntrada, lTotalVenda;
    // The plan's label, grid and "Alterar Dia" button are shown (a store-credit term).
    bool crediarioVisivel = false;
    std::vector<ParcelaCrediario> qCrediario;
};

// The summary of the closing's last step (the surcharge with a pre-sale's, the delivery with a
// pre-sale's freight, so total less discount plus both is the sale's total) and, for a
// store-credit term, the plan: ValorFinanciado spread over n_parcelas instalments
// (RepartirEmCentavos: each ValorFinanciado / n at its cents, what the rounding leaves over or
// short on the first), the first due today + primeiro_vencimento days and each next one
// venciveis_de days later, so the plan sums to ValorFinanciado. An error while
// building the plan (an amount that is not finite, a due date off the calendar) leaves it empty.
ResumoCrediario GerarCrediario(const TCalculoVenda& calculo, const CondicaoCrediario& condicao,
                               const DadosResumoVenda& venda, const QDate& hoje,
                               const std::string& mascaraTotal);

// "Alterar Dia": every due date moves to that day of its own month and year, or to the month's
// last day when the month lacks it. A day outside 1..31 (or not a number) ends the operation with
// "Dia Invalido" and changes nothing.
void AlterarDiaCrediario(std::vector<ParcelaCrediario>& parcelas, std::string_view dia);

// The cashback the closing estimates (its "CashBack Estimado" label): each item of the sale
// document with aliq_cashback above 0 gets cachBackEstimado := its vl_produtos less the term's
// default discount %, less the typed discount %, times aliq_cashback / 100, rounded plainly to two
// places (ArredondarDuasCasas: one step, ties to even); the other items get 0. Returns the sum.
double EstimarCashback(platform::json::Object& venda, double aliqDescontoPrazo, double aliqDescontoDigitado);

}  // namespace pdv::sale
