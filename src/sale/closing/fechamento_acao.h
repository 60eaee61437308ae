// The rules of the sale window's closing action (ac_fechavenda, F6 "Fecha Venda"), apart from the
// window: the checks in their order, the questions of the discount club, the cashback and the
// raffle (through the dialog service), the club enrolment, the counter rows' normalisation, and
// where the sale goes next. The window gathers what it shows into a PedidoFechamento and opens the
// receiving window the answer names.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/json/json.h"
#include "sale/draft/venda_aberta.h"
#include "startup/backoffice/backoffice.h"

namespace pdv::sale {

// vendedor_id of the draft; 0 when it has none (or there is no such draft).
int64_t VendedorVenda(int64_t vendaId);

// The draft's customer as the cashback question reads it: cliente_id as text and whether the
// customer's programa_cashback is 'true'. Empty texts when the customer has no local row.
struct ClienteCashback {
    std::string clienteId;
    std::string programaCashback;  // "true" or "false"
};
ClienteCashback LerClienteCashback(int64_t vendaId);

// The checkout grid rows of an imported pre-sale that are not yet validated: when there are any,
// a supervisor is asked (approval kind 10, object the draft's key) with the line "Tipo" =
// "Divergencia Pré-venda" and, per row, an empty line, "Itens" (description), "Esperado" (the
// expected quantity) and "Registrado" (the registered quantity). True when there was a
// divergence and it was not approved.
bool DivergenciaPreVenda(int64_t vendaId, const std::vector<LinhaGrade>& linhas);

// What the sale window shows of the current draft when the operator closes it.
struct PedidoFechamento {
    int64_t vendaId = 0;
    // The draft's header as the window holds it (CabecalhoVenda): vale_presente, cliente_id,
    // canal_venda_id, cliente_endereco_entrega_id, clube_ativacao, pre_venda_id,
    // modelo_documento_id.
    platform::json::Object venda;
    TotaisVenda totais;   // the window's running totals
    bool balcao = false;  // the counter layout
    // Counter layout: the delivery combo (cb_entrega) is shown, and a choice is made in it; the
    // vl_produtos of each row of its grid.
    bool entregaVisivel = false;
    bool entregaEscolhida = false;
    std::vector<double> valoresBalcao;
    // The checkout grid's rows (CarregarItensVenda); not read in the counter layout, which has no
    // such grid.
    std::vector<LinhaGrade> grade;
};

// Where the closing action sends the sale.
enum class DestinoFechamento {
    Nenhum,      // a check or the operator's answer stopped it: the sale stays open
    PreVenda,    // a pre-sale terminal: the pre-sale closing
    Assistente,  // the closing wizard, with the request's totals
};

// The closing action's rules, in their order; the first check that fails shows its message and
// ends them:
//  0. totals that money cannot hold (TotaisVenda::cabe false): "Valor Invalido";
//  1. a gift-voucher sale needs a registered customer;
//  2. counter layout: a delivery choice when the combo is shown, no row without a price, a
//     delivery choice when the terminal asks for the delivery type; checkout layout: no grid row
//     without a price;
//  3. a pre-sale terminal checks only the seller and the sign of the discountable total, then
//     sends the sale to the pre-sale closing;
//  4. any other terminal: the permission to sell, a value to close (an empty checkout grid with a
//     zero total has none), a non-negative total, the seller, a delivery sale's customer and
//     address; then the club question (the consumer: "Yes" stops, to pick a customer; a customer
//     outside the club: "Yes" enrols the customer on the back office through espera, re-prices the
//     draft for the club and calls recarregar, which refreshes the request from the reloaded
//     window; "No" stops), the imported pre-sale's divergence (over the checkout grid only), the
//     cashback question of a DAV (model 3), the counter rows' normalisation and the raffle
//     question ("Yes" stops, to pick the customer).
DestinoFechamento AvaliarFechamento(PedidoFechamento& pedido, const startup::WaitFor& espera,
                                    const std::function<void(PedidoFechamento&)>& recarregar);

}  // namespace pdv::sale
