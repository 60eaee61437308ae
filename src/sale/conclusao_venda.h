// Saving and finishing a sale closed in the wizard: the closing checks, the sale's header and
// items rewritten, the totals, the raffle, the finance rows of what is paid now and of the
// instalments, the NFC-e rule, the upload queue (or the PUT of an edited quote), then the fiscal
// hand-off or the printing.
#pragma once

#include <QDate>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sale/calculo_venda.h"
#include "sale/pagamento.h"
#include "startup/backoffice/backoffice.h"

namespace pdv::sale {

// What the wizard holds when the operator confirms its last step.
struct ConclusaoVenda {
    std::string vendaId;  // the draft's hibrido_id

    // The selected payment term (prazo_pagamento).
    int64_t prazo_id = 0;
    int64_t meio_pagamento_id = 0;
    bool crediario = false;  // tipo_forma "crediario"
    double teto_desconto = 0;

    std::string dados_adicionais;             // mObs
    double total_entrada = 0;                 // the number of ed_valorEntrada
    std::optional<int64_t> modalidade_id;     // cbModalidade; unset when none is selected
    std::optional<int64_t> canal_venda_id;    // cbCanal
    std::optional<QDate> orcamento_validade;  // only when the quote's validity edit is shown
    bool boletoHabilitado = false;            // cb_boleto enabled
    int64_t boleto_configuracao_id = -1;      // the selected wallet; -1 when none / not numeric

    bool receberNaEntrega = false;  // "Receber Na Entrega"
    bool trocoContraVale = false;   // "Troco em Contra Vale"
    bool imprimirTroca = false;     // ckVendaTroca

    TCalculoVenda calculo;                   // after Calcular, with ValorReceber/ValorFinanciado
    std::vector<ParcelaCrediario> parcelas;  // the instalment plan (qCrediario)
    std::string serieTexto, documentoTexto;  // kept for the instalments' document numbers
};

// The step-3 action of the wizard. pagamento is the payment frame's record (its lines may gain the
// change line and the settlement stamps). True when the sale was saved and queued (or the edited
// quote sent): Finalizada. False when a check or approval stopped it; an error box ends it by
// platform::dialogs::SilentAbort. A stop leaves the draft as it was.
bool ConcluirVenda(ConclusaoVenda& dados, TPagamento& pagamento, const startup::WaitFor& waitFor = {});

}  // namespace pdv::sale
