// The cash register's back-office side: closing a register (the close call, its preview of the
// expected amounts, the final remarks), closing it locally with its upload-queue entry when the
// back office cannot be reached, comparing expected and informed amounts, and recording a cash
// withdrawal or deposit with its printed slip.
//
// Every call is one request to the main API host with the bearer token, run through the caller's
// WaitFor (a window runs it off its thread behind the wait window). Amounts are fixed point
// (value x 10000).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/json/json.h"
#include "sale/closing/pagamento.h"
#include "startup/backoffice/backoffice.h"

namespace pdv::accounts {

using sale::Centesimos4;

// The largest amount a closing or a cash movement takes: 9.999.999.999,9999.
inline constexpr Centesimos4 kMaiorValorCaixa = 99'999'999'999'999LL;

// What the operator counted per kind, and the remark.
struct ValoresFechamento {
    Centesimos4 efetivo = 0;  // cash and cheques
    Centesimos4 credito = 0;  // credit card
    Centesimos4 debito = 0;   // debit card
    Centesimos4 vale = 0;     // credit vouchers
    std::string obs;          // lines joined by CR LF
};

// How the back office took a closing.
enum class EnvioFechamento {
    Aceito,      // the register is closed there
    Recusado,    // it answered with an error status: the register stays open
    SemConexao,  // it could not be reached (no reply, a transport failure)
};

struct ResultadoFechamento {
    EnvioFechamento envio = EnvioFechamento::SemConexao;
    std::string resposta;  // the close call's reply text, else why none came
    std::string mensagem;  // a refusal's words for the operator: its "msg", else the reply
    // Accepted: the preview reply, or why it failed (previa empty).
    std::optional<platform::json::Object> previa;
    std::string falhaPrevia;
};

// The close call: PUT finance/cashier/<caixaId>/close {"saldo_fechamento",
// "saldo_fechamentocredito", "saldo_fechamentodebito", "saldo_fechamentovale", "inf_caixa"};
// when it was accepted, GET finance/cashier/<caixaId>/preview.
ResultadoFechamento EnviarFechamento(int64_t caixaId, const ValoresFechamento& valores,
                                     const startup::WaitFor& waitFor = {});

// Marks the local register (by hibrido_id) closed: status 'F', data_fechamento now (AgoraIso),
// inf_caixa and the four amounts, whole. With enfileirar, the closed row goes into the upload
// queue as {"caixa": row} in the same transaction (the upload flag rises once it is committed).
// False when no such register is there (nothing written). A failure rolls everything back and is
// raised.
bool GravarFechamentoLocal(int64_t hibridoId, const ValoresFechamento& valores, bool enfileirar);

// The status of one kind: expected and informed rounded to 2 places alike are "OK " (confere);
// otherwise not; then, on the unrounded values, informed above expected is "Sobra " + money of the
// difference, below it "Falta " + money of the (negative) difference.
struct StatusComparacao {
    bool confere = false;
    std::string texto;
};
StatusComparacao CompararValor(Centesimos4 esperado, Centesimos4 informado);

// The final remarks: PUT finance/cashier/<caixaId>/note {"obs": texto}. A refusal or no reply is
// said in an error box (the reply's "msg", else "#003 Verifique sua conexão com internet: " and the
// reply or why none came); false then.
bool EnviarConsideracoes(int64_t caixaId, const std::string& texto, const startup::WaitFor& waitFor = {});

// A cash withdrawal ("sangria") or deposit ("supply") of the register: POST
// finance/cashier/checkout/<caixaId>/<tipo> {"pessoa_id", "valor", "obs", "empresa_id"}. On
// success the reply's "report" becomes the movement slip, printed as "Sangria" with the logo and
// one reprint question; true. A refusal or no reply shows "#004 Verifique sua conexão com
// internet: " and the reply (or why none came) in an error box; false.
bool RegistrarMovimentoCaixa(const std::string& caixaId, const std::string& tipo, int64_t pessoaId,
                             Centesimos4 valor, const std::string& obs, const startup::WaitFor& waitFor = {});

}  // namespace pdv::accounts
