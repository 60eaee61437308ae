// The checks a sale closed in the wizard passes before it is saved, in this order: the payment
// term's discount ceiling (VerificarTetoDesconto), the due dates (ValidarVencimentos) and, for a
// store-credit term on a sale, the customer's document, limit and arrears
// (VerificarCrediario, which asks the back office for the credit situation).
//
// A stop is an error box through MsgErro, which ends the closing action (SilentAbort); a refused
// approval of limit or arrears ends it without a message (false). The wizard keeps its data.
#pragma once

#include <QDate>

#include <cstdint>
#include <vector>

#include "platform/format/money.h"
#include "platform/json/json.h"
#include "sale/closing/calculo_venda.h"
#include "startup/backoffice/backoffice.h"

namespace pdv::sale {

// What the checks read of the wizard.
struct FechamentoVenda {
    int64_t vendaId = 0;      // the sale's local id (hibrido_id)
    double tetoDesconto = 0;  // the payment term's teto_desconto (%); 0 when it has none
    bool crediario = false;   // the payment term is store credit
    // The calculator's figures (AliqDescontoGeral, TotalBruto, TotalDescontos, TotalLiquido,
    // ValorFinanciado) and the typed discount % (AliqDesconto).
    TCalculoVenda calculo;
    std::vector<ParcelaCrediario> parcelas;  // the instalment plan; the first is the current one
    // The sale document: cliente_id, modeloid, entrada_saida and the object cliente (nome,
    // cpf_cnpj, limitecredito).
    platform::json::Object documento;
};

// The customer's credit situation: GET "relationship/person/<id>/credit-situation" through
// waitFor. The reply object (limiteDisponivel, vencido); a failed call shows the back office's
// message in an error box and gives an empty object.
platform::json::Object ConsultarSituacaoCredito(int64_t clienteId, const startup::WaitFor& waitFor = {});

// The items of the discount approval (member "itens" of its Objeto): the sale's live rows by
// description, with the typed discount spread on rows without one and each row's margin over its
// cost (0 when the cost is 0).
platform::json::Array ItensDescontoExcedido(int64_t vendaId, double aliqDescontoDigitada);

// Whole percent of the overall discount above the term's ceiling: asks approval of kind 3;
// refused, "Venda não permitida" ends the closing. The discount a pre-sale's closing stored (the
// calculator's DescontoPreVenda, as the sale window summed it) is not counted again: the approval,
// when one is asked, is of the rest.
void VerificarTetoDesconto(const FechamentoVenda& f);

// A finance row of the sale or an instalment due before today ends the closing.
void ValidarVencimentos(const FechamentoVenda& f);

// The store-credit checks (only for a crediario term on a sale, entrada_saida "S"). False when a
// limit or arrears approval was refused.
bool VerificarCrediario(const FechamentoVenda& f, const startup::WaitFor& waitFor = {});

// All three in order. False when the closing must stop without a message.
bool VerificarFechamento(const FechamentoVenda& f, const startup::WaitFor& waitFor = {});

}  // namespace pdv::sale
