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

#include "platform/json/json.h"
#include "platform/seam/seam.h"
#include "sale/closing/calculo_venda.h"
#include "sale/closing/pagamento.h"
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

// The step-3 action of the wizard: the closing checks (VerificarFechamento) first; then, in ONE
// transaction of the saving connection, the sale's header and items rewritten (GravarVenda), the
// totals, the sale document reloaded, the raffle enrolment (TSorteio::GerarCupom), the finance rows of what
// is paid now and of the instalments, the open instalments read back as dados_crediario, the NFC-e rule, the
// header and items completed again in the document (their rows, deleted by the finish, are not written
// again), and the finish (FinalizarVenda: the upload-queue entry and the draft's local rows removed).
// Any failure in there rolls all of it back, so the draft stays exactly as it was and a later attempt writes
// everything once. An edited back-office quote is sent with PUT "sales/order/<id>" through waitFor outside
// the transaction, and only then dropped locally. After the commit: the fiscal copy (ConverterVendaFiscal,
// through waitFor; an error that leaves it is shown and logged in log_contabil) or the sale's printing, then
// the raffle coupons (TSorteio::ImprimirCupons), the exchange slip, the credit voucher, the promissory notes
// and booklet, the gift vouchers; a failing print never undoes the sale. pagamento is the payment frame's
// record (its lines may gain the change line and the settlement stamps). True when the sale was saved and
// queued (or the edited quote sent): Finalizada. False when a check or approval stopped it; an error box ends
// it by platform::dialogs::SilentAbort. A stop leaves the draft as it was. The payment record is changed
// (change line, settlement stamps) only when the sale was saved.
bool ConcluirVenda(ConclusaoVenda& dados, TPagamento& pagamento, const startup::WaitFor& waitFor = {});

// The sale's open instalments (financeiro rows of origem_id vendaId and status 'A'), by due date,
// as the sale document carries them under dados_crediario: parcela, vencimento, valor, documento.
platform::json::Array ParcelasEmAberto(const std::string& vendaId);

// The credit voucher's code (codigooff): 14 digits from RAND_bytes, drawn again while the code is
// already kept locally (a draft's contra_vale_off or a sale waiting in the upload queue).
std::string CodigoContraVale();

namespace seams {
// The page layouts of the promissory notes and of the instalment booklet, given the sale
// document. Empty: nothing is printed.
inline platform::seam::Seam<void(platform::json::Object& documento)> promissoryReport{"promissoryReport"};
inline platform::seam::Seam<void(platform::json::Object& documento)> bookletReport{"bookletReport"};

// How a finish comes by the rows of the draft's items and header it queues. Derivada: as the
// program finishes: derived in memory from what it would write, unless a raffle is current or the
// items' comparisons are not made as SQLite makes them (then written and read back). The others are
// the finish's other ways, forced, so that a test can hold each to the same result: CabecalhoGravado,
// the items derived and the header's row not derivable (its totals written, the row read back);
// ItensGravados, the items derived and then found not derivable (the rows written after the header,
// totalled and read back); Gravada, nothing derived (every row written in the first pass and read
// back, the finance rows too).
enum class EscritaDaConclusao { Derivada, CabecalhoGravado, ItensGravados, Gravada };
// The way each finish takes, read once as it starts; tests fill it. Empty: Derivada.
inline platform::seam::Seam<EscritaDaConclusao()> finishWriting{"finishWriting"};
}  // namespace seams

}  // namespace pdv::sale
