// The cash register's back-office side: closing a register (the close call, its preview of the
// expected amounts, the final remarks), closing it locally with its upload-queue entry when the
// back office cannot be reached, comparing expected and informed amounts, and recording a cash
// withdrawal or deposit with its printed slip.
//
// Every call is one request to the main API host with the bearer token, run through the caller's
// WaitFor (a window runs it off its thread behind the wait window). Amounts are fixed point
// (value x 10000).
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
    Pendente,    // it refused, and whether it holds the register closed could not be asked
};

struct ResultadoFechamento {
    EnvioFechamento envio = EnvioFechamento::SemConexao;
    std::string resposta;  // the close call's reply text, else why none came
    std::string mensagem;  // a refusal's words for the operator: its "msg", else the reply
    // Accepted: the preview reply, or why it failed (previa empty).
    std::optional<platform::json::Object> previa;
    std::string falhaPrevia;
    // Accepted because the back office answered that it had the register closed already (its
    // preview proved it): a closing sent before a stop reached it.
    bool jaFechado = false;
    // Not reached: the register was found here and closed with its queue entry.
    bool gravado = false;
};

// The close call: PUT finance/cashier/<caixaId>/close {"saldo_fechamento",
// "saldo_fechamentocredito", "saldo_fechamentodebito", "saldo_fechamentovale", "inf_caixa"};
// when it was accepted, GET finance/cashier/<caixaId>/preview.
ResultadoFechamento EnviarFechamento(int64_t caixaId, const ValoresFechamento& valores,
                                     const startup::WaitFor& waitFor = {});

// Whether the back office holds the register closed, by its preview: true only for a reply
// of success that carries the eight amounts ("esperado_fechamento", "esperado_fechamentodebito",
// "esperado_fechamentocredito", "esperado_fechamentovale" and the four "saldo_" ones) as numbers,
// which is kept in previa. semConexao tells that no reply came.
bool CaixaFechadoNoServidor(int64_t caixaId, std::optional<platform::json::Object>& previa, bool& semConexao,
                            const startup::WaitFor& waitFor = {});

// A register's closing is stored before it is sent (table fechamento_caixa_pendente: the local and
// the back office's ids, the register's status before, the close body), in the transaction that
// marks the register closed here, so no sale enters it while its closing is out, and a stop leaves
// the closing to be resolved at the next start. It leaves the table in the transaction that
// records how it ended. Every statement on the table is here (its list of ids through
// startup::storedRowIds).
namespace fechamentos_pendentes {

struct Fechamento {
    int64_t id = 0;
    int64_t hibridoId = 0;  // the local register
    int64_t caixaId = 0;    // the back office's id
    std::string statusAnterior;
    ValoresFechamento valores;
};
inline constexpr std::string_view kTabela = "fechamento_caixa_pendente";
// The stored closings' ids, oldest first (none before the table exists).
std::vector<int64_t> ids();
// The stored closing of that row; none when it is no longer there. Raises when it cannot be read.
std::optional<Fechamento> ler(int64_t id);
// Every stored closing that can be read, oldest first, each read on its own: one that cannot be
// read is logged and left stored.
std::vector<Fechamento> todos();

}  // namespace fechamentos_pendentes

// Closes the register (local hibrido_id, back-office id): the closing is stored and the register
// marked closed here, then it is sent (EnviarFechamento) and resolved, held meanwhile (as a
// resolution holds it, startup/base/held_rows.h) so no resolution sends it too:
// - accepted: the register is closed here with the amounts;
// - refused: when the back office holds it closed (CaixaFechadoNoServidor: an earlier closing of
//   it reached the back office), the same, as accepted with jaFechado; when it does not, the
//   register is open here again as it was; when it cannot be asked, the closing stays stored
//   (Pendente) and the register closed here, to be resolved later;
// - not reached: the register is closed here and queued for upload (gravado).
// The closing leaves the table in the transaction that records its end; a closing another
// resolution ended meanwhile is left as that one recorded it. A failure to write is raised, the
// closing stays stored.
ResultadoFechamento FecharCaixa(int64_t hibridoId, int64_t caixaId, const ValoresFechamento& valores,
                                const startup::WaitFor& waitFor = {});

// Resolves every stored closing, oldest first, as FecharCaixa does after its sending: each is held,
// read again and the same close sent again and its answer resolved (startup::resolveStoredRows), so
// two resolutions at once send each once. Returns how many ended. With parar, a raised flag stops
// the calls (a call in flight is cut) and the resolution ends. Never raises: what it could not read
// or resolve stays stored and is logged, and the others go on.
int ResolverFechamentosPendentes(const startup::WaitFor& waitFor = {},
                                 const std::atomic<bool>* parar = nullptr);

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
// one reprint question; true. A refusal or no reply shows its failure text (the back office's
// "msg", else "#004 Verifique sua conexão com internet: " and the reply or why none came) in an
// error box; false.
bool RegistrarMovimentoCaixa(const std::string& caixaId, const std::string& tipo, int64_t pessoaId,
                             Centesimos4 valor, const std::string& obs, const startup::WaitFor& waitFor = {});

}  // namespace pdv::accounts
