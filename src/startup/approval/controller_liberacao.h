// Supervisor authorisation of one operation at the counter.
//
// The caller creates a request, sets its kind (Tipo) and the record it concerns (Referente, Hash),
// adds labelled detail lines, calls Solicitar and reads Autorizado:
//
//     tLiberacao liberacao;
//     liberacao.Tipo = 4;
//     liberacao.Referente = std::to_string(vendaId);
//     liberacao.AdicionarParametro("Cliente", nome, 15);
//     liberacao.Solicitar();
//     if (!liberacao.Autorizado) return;
//
// Approval comes from the operator's own rights ("Avançar", recorded as automatic), a supervisor's
// card, a supervisor's user name and password (all checked against the local table usuarios), or a
// remote approval through the back office (TPermissaoWait). Every local approval is written to the
// local table log_hibrido. The approval window is reached through a seam
// (seams::approvalWindow) that the program fills at start; this file shows no window itself.
//
// What the operator types (card, password) is compared and dropped: it is never logged, stored or
// put into a message.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/json/json.h"
#include "platform/seam/seam.h"
#include "startup/base/worker_thread.h"

namespace pdv::startup {

// What the operator typed in the approval window.
struct Credenciais {
    std::string cartao;      // edtCartao: a card read by the scanner
    std::string usuario;     // edtUsuario
    std::string senha;       // edtSenha; never logged
    bool porCartao = false;  // the card option (rbCartao) is selected
};

class tLiberacao {
  public:
    // Kinds of operation (Tipo).
    enum : uint8_t {
        CtrlA = 0,                 // price change
        ItemRemovido = 1,          // item removal
        VendaInutilizada = 2,      // sale cancel
        Desconto = 3,              // discount above the payment term's ceiling
        LimiteCredito = 4,         // customer's credit limit exceeded
        Inadimplencia = 5,         // customer in arrears
        ProdutoSemSaldo = 6,       // item without stock
        LimiteEInadimplencia = 7,  // limit exceeded and arrears
        VerCusto = 8,              // cost view
        DispensaJurosMulta = 9,    // waiving interest and fine
        DivergenciaPreVenda = 10,  // pre-sale divergence
        VendaSemPreVenda = 11,     // sale without a started pre-sale
    };

    // Tabela "vendas"; reads conf.ini [liberacao] tipo ("cartao" preselects card approval);
    // Detalhes starts with "Loja: " + the company's short name and an empty line.
    tLiberacao();
    ~tLiberacao();
    tLiberacao(const tLiberacao&) = delete;
    tLiberacao& operator=(const tLiberacao&) = delete;

    std::string Hash;         // hash of the operation (log_hibrido.hash); empty when none
    bool Autorizado = false;  // the result
    std::string Mensagem;     // message of a remote request (refusal, approval, server error)
    // Data of the operation, sent as "objeto" with a remote request (a copy is sent); receives
    // usuario_liberacao_id on remote approval. A caller may put its own object in its place.
    platform::json::Object Objeto;
    bool LiberadoLocal = false;         // the operator's own rights already allow the operation
    std::string Referente;              // id of the record concerned (log_hibrido.referente)
    std::vector<std::string> Detalhes;  // "label: value" lines, sent as "text" remotely
    std::string Tabela = "vendas";      // table concerned
    uint8_t Tipo = 0;                   // kind of operation (see above)
    // The approval window's memo: the dotted detail lines. Its text goes into the log row.
    std::vector<std::string> Memo;
    // conf.ini [liberacao] tipo was "cartao" when the request was made.
    bool CartaoPreferido = false;

    // Appends label + dots up to width + ": " + value to the memo, and label + ": " + value to
    // Detalhes.
    void AdicionarParametro(const std::string& rotulo, const std::string& valor, int largura);
    // Appends an empty line to the memo and to Detalhes.
    void AdicionarLinha();

    // Decides whether the operator's own rights allow the operation (unless the sales parameters
    // demand a supervisor), then shows the approval window modally. Afterwards read Autorizado.
    // A kind of 12 or more is refused with an information box.
    void Solicitar();

    // The rights of the kind for one user: the logged operator (atual; result in LiberadoLocal)
    // or the user identified by the credentials (result in Autorizado; a local approval is
    // recorded). Every refusal is an information or warning box.
    void VerificarPermissao(bool atual, const Credenciais& credenciais = {});
    // Identifies the user (the operator by id, else by card, else by user name and password) and
    // checks his rights on the resource and method (kinds 0, 1, 2, 8) or his level's flags.
    void VerificarUsuario(const std::string& recurso, const std::string& metodo, bool atual,
                          const Credenciais& credenciais = {});
    // Whether the level allows the kind: level "1" allows everything; otherwise the kind's flag of
    // the nivel row must be "true" (kind 7 needs two; kind 3 has none and is refused).
    bool VerificarNivel(const std::string& nivel);

    // The operator's own rights allowed the operation and he pressed "Avançar": approves and
    // records it with the operator as approver ("Forma Liberacao" "Automatica").
    void Avancar();

    // Writes the approval row into log_hibrido. When it cannot be written the approval does not
    // stand: Autorizado is cleared, the failure logged and raised.
    void RegistrarLiberacao(const std::string& aprovadorId);

    // Caption (log_hibrido.tipo_liberacao) and code (log_hibrido.flag) of the kind; empty for
    // kinds 7, 8 and 12 or more.
    std::string DescricaoTipo() const;
    std::string FlagTipo() const;
    static std::string DescricaoTipo(uint8_t tipo);
    static std::string FlagTipo(uint8_t tipo);

    // The memo as one text, each line ending with CR LF.
    std::string TextoMemo() const;
    // Detalhes as one text, each line ending with CR LF.
    std::string TextoDetalhes() const;

    // Told of every line appended to the memo; the window shows them. Called on the thread that
    // appends, which is the remote wait's thread for the remote approval's line.
    void setMemoObserver(std::function<void(const std::string&)> observador);

  private:
    mutable std::mutex memoMutex_;
    std::function<void(const std::string&)> observador_;
};

// The remote approval of a request: posts it to the back office (auth/permission) and waits on a
// thread of its own until a supervisor approves or refuses it elsewhere, the back office fails,
// or the wait is aborted (which cancels the request on the back office).
//
// Rounds of one second: the caption counts the seconds; the request's state is first asked after
// six rounds and then once per round. While the thread runs, the request belongs to it: the
// caller reads Autorizado, Mensagem, Objeto and Detalhes after Aguardar. The thread releases its
// network handle and database connections before the wait panel is hidden.
class TPermissaoWait {
  public:
    struct Eventos {
        // The wait panel's new caption ("Aguardando Resposta (<n>s)" + two blanks). Called on the
        // wait's thread.
        std::function<void(const std::string&)> legenda;
        // The thread is about to end (the wait panel is hidden). Called on the wait's thread.
        std::function<void()> terminou;
    };

    // Builds the request body from the request and the session (call on the main thread).
    TPermissaoWait(tLiberacao& liberacao, Eventos eventos = {});
    // Aborts a wait still running and joins the thread.
    ~TPermissaoWait();
    TPermissaoWait(const TPermissaoWait&) = delete;
    TPermissaoWait& operator=(const TPermissaoWait&) = delete;

    void Iniciar();
    // The wait panel shows: the thread has not ended its wait.
    bool Esperando() const;
    // Ends the wait (as hiding the wait panel does): the thread stops at once, even in the middle
    // of a round, and cancels the request on the back office when it has one and no answer came.
    void Abortar();
    // Joins the thread (returns at once when it never started or was joined).
    void Aguardar();
    bool Terminada() const;

    // The back office's id of the pending request; empty until the POST was answered.
    std::string IdPermissao() const;
    // The body posted (JSON text).
    const std::string& Corpo() const { return corpo_; }

    // The length of one round (1 s). Tests shorten it.
    static void setRoundDuration(std::chrono::milliseconds duracao);
    static std::chrono::milliseconds DuracaoRodada();

    static constexpr int kRodadasAntesDaConsulta = 6;

  private:
    void Execute();
    void Esconder();
    // Sleeps one round unless the wait ends first; false when it ended.
    bool Dormir();
    void Cancelar(const std::string& id);

    tLiberacao& liberacao_;
    Eventos eventos_;
    std::string corpo_;

    mutable std::mutex mutex_;
    std::condition_variable acordar_;
    bool esperando_ = true;  // the wait panel shows
    bool abortada_ = false;  // ended by Abortar
    std::string idPermissao_;
    std::atomic<bool> terminada_{false};
    WorkerThread thread_;
};

namespace seams {
// The approval window: shows the request modally and returns when it closes. Empty: Solicitar
// shows nothing and the request stays unapproved.
inline platform::seam::Seam<void(tLiberacao&)> approvalWindow{"approvalWindow"};
}  // namespace seams

}  // namespace pdv::startup
