// A draft parked as a pre-sale: the selling terminal closes it under a "comanda" number, spreads
// the order-level discount, surcharge and delivery fee over its items, writes its totals with
// status "pre-venda", queues it for upload as a "preVenda" entry and drops its local rows; a
// checkout imports it later (importar_prevenda.h) and takes the payment there. No payment is taken
// here. The window is ui/frmFechaPreVenda.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/format/money.h"
#include "platform/json/json.h"

namespace pdv::sale {

// An active payment term offered for sales (prazo_pagamento), as the pre-sale closing uses it.
struct PrazoPreVenda {
    int64_t id = 0;
    std::string descricao;
    double aliq_desconto = 0;       // the term's discount %
    double aliq_acrescimento = 0;   // the term's surcharge %
    bool acrescimoDefault = false;  // aliq_acrescimento > 0: it takes the place of a typed one
    bool crediario = false;         // store credit: a down payment may be typed
    int64_t meio_pagamento_id = 0;
    int64_t n_parcelas = 0;
    double teto_desconto = 0;  // the discount ceiling, %
};

// The active terms shown for sales, by priority and description.
std::vector<PrazoPreVenda> CarregarPrazosPreVenda();

// The draft's chosen term (prazo_id, 0 read as 1) and notes; "Venda Invalida" (MsgErro) when the
// sale is missing.
struct NotasPreVenda {
    int64_t prazoId = 1;
    std::string dadosAdicionais;
};
NotasPreVenda CarregarVendaPreVenda(int64_t hibridoId);
// Leaving without concluding keeps the notes and the term in the draft.
void SalvarNotasPreVenda(int64_t hibridoId, const std::string& dadosAdicionais, int64_t prazoId);

// The summary line of a term for the current figures: "<term>     (03 x R$ 33,33)", with the down
// payment for a store-credit term and the term's surcharge rate when it has one. Each term's line
// is its own figure (its own discount and surcharge), whichever term is chosen; the closing
// wizard, whose totals come from its calculator, draws every line over the chosen term's totals.
struct FigurasPreVenda {
    double TotalDescontavel = 0;
    double TotalPromocional = 0;
    double entrega = 0;
    double desconto = 0;  // the discount value
    double entrada = 0;   // the down payment
};
std::string ResumoPrazoPreVenda(const PrazoPreVenda& prazo, const FigurasPreVenda& f);

// What the operator set in the window, handed to the conclusion.
struct ConclusaoPreVenda {
    std::string comanda;
    PrazoPreVenda prazo;
    double TotalBruto = 0;
    double desconto = 0;             // the typed discount value
    double aliqDesconto = 0;         // the typed discount % (the approval's item figures)
    double ValorDescontoPadrao = 0;  // the term's own discount
    double acrescimo = 0;            // the surcharge value
    double entrega = 0;              // the delivery fee
    double entrada = 0;              // the down payment (store-credit terms)
    std::string dadosAdicionais;     // the notes
};

// The discount-ceiling check: when the discount used (typed + the term's, over TotalBruto) is
// above the term's ceiling, a supervisor must approve it (approval 3); "Venda não permitida"
// (MsgErro) when refused. Nothing is written.
void VerificarTetoDescontoPreVenda(int64_t hibridoId, platform::json::Object& documento,
                                   const ConclusaoPreVenda& c);

// The final price by unit of a line whose discount (the whole quantity's) is desconto: the gross
// unit price less the discount by unit, at the seven places a sale keeps, so the discount by unit
// times the quantity is the line's discount.
double PrecoComDesconto(double valorUnitario, double quantidade, platform::format::Centesimos4 desconto);

// The final price by unit, at the seven places a sale keeps, of a line whose gross is bruto and
// whose value after its discount is valor: its line (quantity x price) is valor at the sale's own
// rounding (ArredondarDecimal, 2 places), and its discount by unit (the unit price less it) times
// the quantity is bruto less valor at that rounding, so a checkout that adds up the discounts by
// unit times the quantities takes off what the line did. The price of the discount by unit
// (PrecoComDesconto) when its line is valor; a weighed line whose gross is a half cent and that
// takes an odd cent cannot have that one (0,5 kg at 5,99 is 2,995, held as 3,00; 0,21 off leaves
// 2,79, and 5,57 gives 2,785, which is 2,78): its price splits the half cent between the line and
// its discount (5,575: the line 2,7875 is 2,79, the discount 0,2075 is 0,21). Nothing when no price
// gives both.
std::optional<double> PrecoFinalDaLinha(double valorUnitario, double quantidade,
                                        platform::format::Centesimos4 bruto,
                                        platform::format::Centesimos4 valor);

// The rates the spread used, in %.
struct RateioPreVenda {
    double pD = 0, pA = 0, pE = 0;
};
// Spreads the discount D, the surcharge A and the delivery fee E (each rounded to cents) over the
// sale's open items as line amounts in cents: the discount over the items without their own
// discount that are not promotional, in proportion to their value (none above it); the surcharge
// over every item in proportion to its value after the discount; the delivery fee over every item
// after both. What the items take adds up to each amount, the rounding's rest on one item
// (RepartirEmCentavos), so the pre-sale's total is the one the closing showed and its gross (value
// plus discount) stays the items' gross. An item's discount is what its value takes at the sale's
// own rounding (quantity x final price), so the checkout that values it again keeps that value, and
// its final price gives back both its value and its discount (PrecoFinalDaLinha): a weighed line
// whose gross is a half cent takes an even cent more or less than its share, the rest going on the
// first item that takes it whole at the price of its discount by unit, or else at a price that
// splits its half cent, so at most one line of a pre-sale carries a split half cent.
RateioPreVenda DistribuirDescontoItens(int64_t hibridoId, double D, double E, double A);

// Writes the pre-sale's totals (sums of its items that are not cancelled), status "pre-venda", the
// comanda, the notes, the term and the down payment into the sale's row.
void GravarPreVenda(int64_t hibridoId, const ConclusaoPreVenda& c);

// Queues the pre-sale (the "preVenda" entry: the sale's row with status "pre-venda", its items,
// every fiscal series, its log) and deletes its local rows, in one transaction (a savepoint inside
// the caller's); the upload flag rises once the outermost transaction is committed.
void EnviarPreVenda(int64_t hibridoId);

// The whole conclusion after the ceiling check: spread, totals, queue and deletes in one
// transaction (a failure leaves the draft as it was); the upload flag rises once it is committed.
// Returns the sale document as it was
// queued, for the receipt.
platform::json::Object ConcluirPreVenda(int64_t hibridoId, const ConclusaoPreVenda& c);

// The receipt of a sale document (a pre-sale's title for status "pre-venda") on the receipt printer
// ("venda", with the logo, asking once to reprint).
void ImprimirPreVenda(platform::json::Object& documento);

}  // namespace pdv::sale
