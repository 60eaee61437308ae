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

// The summary line of a term for the current figures (ResumoDoPrazo): "<term>     (03 x R$ 33,33)",
// with the down payment for a store-credit term and the term's surcharge rate when it has one.
// Each term's line is its own figure (its own discount and surcharge), whichever term is chosen;
// the closing wizard, whose totals come from its calculator, draws every line over the chosen
// term's totals. A figure money cannot hold reads "(Valor Invalido)".
struct FigurasPreVenda {
    platform::format::Centesimos4 TotalDescontavel = 0;
    platform::format::Centesimos4 TotalPromocional = 0;
    platform::format::Centesimos4 entrega = 0;
    platform::format::Centesimos4 desconto = 0;  // the discount value
    platform::format::Centesimos4 entrada = 0;   // the down payment
};
std::string ResumoPrazoPreVenda(const PrazoPreVenda& prazo, const FigurasPreVenda& f);

// What the operator set in the window, handed to the conclusion: the window's figures, in money.
struct ConclusaoPreVenda {
    std::string comanda;
    PrazoPreVenda prazo;
    platform::format::Centesimos4 TotalBruto = 0;
    platform::format::Centesimos4 desconto = 0;  // the typed discount value
    double aliqDesconto = 0;                     // the typed discount % (the approval's item figures)
    platform::format::Centesimos4 ValorDescontoPadrao = 0;  // the term's own discount
    platform::format::Centesimos4 acrescimo = 0;            // the surcharge value
    platform::format::Centesimos4 entrega = 0;              // the delivery fee
    platform::format::Centesimos4 entrada = 0;              // the down payment (store-credit terms)
    std::string dadosAdicionais;                            // the notes
};

// The discount-ceiling check: when the discount used (typed + the term's, over TotalBruto) is
// above the term's ceiling, a supervisor must approve it (approval 3); "Venda não permitida"
// (MsgErro) when refused. Nothing is written.
void VerificarTetoDescontoPreVenda(int64_t hibridoId, platform::json::Object& documento,
                                   const ConclusaoPreVenda& c);

// ---------------------------------------------------------------------------------------------
// The spread. What the closing showed and had approved (the discount, the surcharge and the
// delivery fee, at their cents) is handed out over the sale's open items as line amounts in cents
// that add up to each amount, the rounding's rest on one item (RepartirEmCentavos): the discount
// over the items without a discount of their own that are not promotional, in proportion to their
// value (none above it); the surcharge over every item in proportion to its value after the
// discount; the delivery fee over every item after both (over the gross when every item was
// discounted whole). Each line keeps its gross (quantity x unit price at the sale's rounding), and
// its discount is its gross less its value: a checkout that imports the pre-sale carries those line
// figures (see LinhaDePreVenda), so the pre-sale's total is the one the closing showed, what the
// checkout charges and what its note declares.

// The amounts spread, in money.
struct ValoresPreVenda {
    platform::format::Centesimos4 desconto = 0;  // the typed discount and the term's
    platform::format::Centesimos4 acrescimo = 0;
    platform::format::Centesimos4 entrega = 0;
};

// One open item as the spread takes it, in money.
struct LinhaDaPreVenda {
    platform::format::Centesimos4 bruto = 0;  // quantity x unit price at the sale's rounding
    platform::format::Centesimos4 valor = 0;  // its value: the gross less its own discount
    bool descontavel = false;                 // no discount of its own, not promotional, a quantity
    // Its own surcharge and freight for the line, at cents: kept when none is spread.
    platform::format::Centesimos4 despesas = 0, frete = 0;
};

// What the spread gives a line.
struct ParteDaPreVenda {
    platform::format::Centesimos4 desconto = 0;  // its whole discount: its gross less its value
    platform::format::Centesimos4 valor = 0;     // its value after the spread
    platform::format::Centesimos4 despesas = 0, frete = 0;
};

// The rates the spread used, in %, and each line's part.
struct RateioPreVenda {
    double pD = 0, pA = 0, pE = 0;
    std::vector<ParteDaPreVenda> linhas;
};

// The spread over the lines, in their order. Nothing when it cannot be made without a figure below
// zero or beyond money: a discount above what its lines can take, a surcharge or a delivery fee with
// no line of any price to carry it, a line whose value is below zero.
std::optional<RateioPreVenda> RepartirPreVenda(const std::vector<LinhaDaPreVenda>& linhas,
                                               const ValoresPreVenda& valores);

// The spread written into the sale's open items (in one transaction): each line's value, its
// discount, surcharge and freight as the line's amounts, its cost and profit, the rates, and the
// final price by unit a spread line shows (the unit price less its discount by unit). A discount
// above what the items can take ends with RecusaDesconto's words, anything else the spread cannot
// make with "Valor Invalido" (MsgErro); nothing is then written.
RateioPreVenda DistribuirDescontoItens(int64_t hibridoId, const ValoresPreVenda& valores);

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
