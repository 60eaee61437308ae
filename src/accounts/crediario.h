// The collection of a customer's store-credit instalments at the counter: the open instalments
// loaded from the back office, the amount the operator takes of each, the waiver of interest and
// fine, the totals, the supervisor's approval of a waiver, the settlement sent to the back office
// and the approval log queued for upload.
//
// Amounts are summed in fixed point (value x 10000), each term rounded to 2 places first.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/json/json.h"
#include "platform/table/table.h"
#include "sale/closing/pagamento.h"
#include "startup/backoffice/backoffice.h"

namespace pdv::startup {
class tLiberacao;
}

namespace pdv::accounts {

using sale::Centesimos4;

class TCrediario {
  public:
    TCrediario();
    TCrediario(const TCrediario&) = delete;
    TCrediario& operator=(const TCrediario&) = delete;

    // The customer's open instalments (CamposPendencias), shown by the window's grid.
    platform::table::Table qPendencias;

    // Key of this collection: MD5 (hexadecimal) of the loaded rows as a JSON array; empty until a
    // customer is loaded.
    std::string Hash;
    // A settlement was accepted by the back office.
    bool Pago = false;

    // Set by RecalcularTotais.
    Centesimos4 TotalPago = 0;
    // The interest and fine given up by the waived instalments being paid.
    Centesimos4 TotalJurosDispensado = 0;
    Centesimos4 TotalMultaDispensada = 0;
    struct Totais {
        Centesimos4 geral = 0, acrescimo = 0, pagar = 0, pago = 0, pendente = 0;
        // False when a figure or a total is more than money holds (summed with the checked sum):
        // every total above, TotalPago and the waiver sums are then 0, and nothing can be paid.
        bool cabe = true;
    };

    // Loads the customer's instalments (CarregarPendencias, its failure said) and sets Hash (empty
    // when nothing loaded); the totals are recomputed. False when nothing was loaded.
    bool Carregar(const std::string& clienteId, const startup::WaitFor& waitFor = {});

    // Each row's paid amount kept between 0 and valor_pagar, its pending amount following; the
    // totals of every row ("Total Pagar" is the general total plus the additions) and the waiver
    // sums. The current row stays.
    Totais RecalcularTotais();

    // Switches the current row's waiver: on, interest and fine 0 and valor_pagar = valor -
    // valor_desconto; off, they come back (valor_pagar = valor + interest + fine - discount).
    void DispensarJuros(bool dispensar);

    // A waiver is being given on what is paid.
    bool PrecisaLiberacao() const { return TotalJurosDispensado + TotalMultaDispensada > 0; }
    // The approval request of the waiver (kind 9, this collection's hash): the customer, the total
    // waived and, per instalment being paid with its waiver on, its due date, amount, amount paid,
    // amount waived and days overdue.
    void PrepararLiberacao(startup::tLiberacao& liberacao, const std::string& cliente);

    // The settlement: POST finance/bill/credit/pay {"liquidacoes", "caixa_id", "conta_corrente_id",
    // "data_quitacao", "tipo_registro": "recebimento", "pdv_id", "itens": each row being paid with
    // every column, plus "dispensas_juros_multa" when waived}. The settlement's protocol (the
    // reply's report.id); nothing when refused or not reached, with falha its failure text (the
    // back office's "msg", else the reply, else why none came).
    std::optional<int64_t> EnviarBaixa(const platform::json::Array& liquidacoes, int64_t caixaId,
                                       std::string& falha, const startup::WaitFor& waitFor = {});
    // The settlement's body (as EnviarBaixa sends it).
    platform::json::Object CorpoBaixa(const platform::json::Array& liquidacoes, int64_t caixaId);

    // The collection ends: when it was paid, every approval row of its hash goes into the upload
    // queue ({"logFinanceiro": row}, one entry per row); the rows are deleted either way; one
    // transaction (the upload flag rises once it is committed). Nothing without a hash. A failure
    // is raised.
    void FinalizarLiberacoes();
};

}  // namespace pdv::accounts
