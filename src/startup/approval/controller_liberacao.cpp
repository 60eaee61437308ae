/*
 * Supervisor approval of counter operations: tLiberacao decides from a table indexed by Tipo
 * whether a user may perform an operation, and TPermissaoWait asks the back office for a remote
 * approval on a thread of its own. Solicitar first checks the logged operator's own rights,
 * setting LiberadoLocal, and then hands the request to the window installed in
 * seams::approvalWindow. The request can then be approved through VerificarPermissao with typed
 * credentials, through Avancar, or through a TPermissaoWait. Each local approval ends in
 * RegistrarLiberacao, which writes a log_hibrido row built from the memo text. The memo and its
 * observer are guarded by memoMutex_ because the wait thread appends to them, while TPermissaoWait
 * keeps its own wait state under mutex_ and wakes its sleeping thread through acordar_.
 */
#include "startup/approval/controller_liberacao.h"

#include <QByteArray>

#include <exception>
#include <utility>

#include "platform/db/query.h"
#include "platform/dialogs/dialogs.h"
#include "platform/text/ascii.h"
#include "platform/text/utf8.h"
#include "startup/backoffice/backoffice.h"
#include "startup/backoffice/model_request_http.h"
#include "startup/base/outgoing_request.h"
#include "startup/base/rotinas.h"
#include "startup/base/worker_thread.h"
#include "startup/database/quv_conexao.h"
#include "startup/session/tobrik_pdv_sessao.h"

namespace pdv::startup {

namespace json = platform::json;
namespace dialogs = platform::dialogs;
using platform::text::toLowerAscii;
using platform::text::trimBlanks;

namespace {

// Length of one wait round in milliseconds, shared by every TPermissaoWait; atomic because
// setRoundDuration may run while a wait thread reads it in Dormir.
std::atomic<int64_t> duracaoRodadaMs{1000};

// Used inside catch blocks and on the wait thread, so any exception from GravarLog is swallowed
// rather than escaping a handler.
void registrar(const std::string& mensagem) {
    try {
        GravarLog(mensagem);
    } catch (...) {
    }
}

std::string aparado(std::string_view s) {
    return std::string(trimBlanks(s));
}

// Compares two digests in time that does not depend on where they differ.
bool mesmoSegredo(std::string_view a, std::string_view b) {
    // A length mismatch already marks the digests different, yet the loop still runs over the
    // shorter length, so timing depends only on the lengths; e.g. "ab" against "abc" starts at 1
    // and stays nonzero.
    unsigned diferenca = a.size() == b.size() ? 0u : 1u;
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i)
        diferenca |= static_cast<unsigned char>(a[i]) ^ static_cast<unsigned char>(b[i]);
    return diferenca == 0;
}

// The card lookup compares usuarios.chavecartao with this encoding of the scanned card, so both
// must use the same base64 form.
std::string base64(std::string_view s) {
    return QByteArray(s.data(), static_cast<qsizetype>(s.size())).toBase64().toStdString();
}

// ---- The rights of each kind.

struct Regra {
    const char* descricao;
    const char* flag;
    const char* recurso;  // kinds checked against a resource and method
    const char* metodo;
    const char* flagNivel;  // kinds checked against a flag of the level
};

// Indexed by Tipo, so the order must match the enum in the header (CtrlA = 0 up to
// VendaSemPreVenda = 11). A non-null recurso sends the kind to the session's resource check;
// otherwise flagNivel names the nivel column read by VerificarNivel. Index 7 is blank because
// VerificarNivel handles LimiteEInadimplencia by itself.
constexpr Regra kRegras[] = {
    {"Ctrl + A ", "ctrl_a", "/sales/pdv/ctrl-a", "get", nullptr},
    {"Remoção Item da venda", "item_removido", "/sales/pdv/order/{p}/item/{p}", "delete", nullptr},
    {"Cancelar Venda", "venda_inutilizada", "/sales/pdv", "delete", nullptr},
    {"Desconto", "desconto", nullptr, nullptr, nullptr},
    {"Limite Credito", "limite_credito", nullptr, nullptr, "permitir_limite_excedido"},
    {"Inadimplencia", "inadimplencia", nullptr, nullptr, "permitir_venda_inadimplente"},
    {" Produto Sem Saldo", "produto_sem_saldo", nullptr, nullptr, "permitir_venda_sem_saldo"},
    {"", "", nullptr, nullptr, nullptr},
    {"", "", "/sales/pdv/{p}/vercusto", "get", nullptr},
    {" Dispensa de Juros e Multa", "dispensa_juros_multa", nullptr, nullptr, "dispensar_juros"},
    {" Divergencia Pré-venda", "divergencia_pre_venda", nullptr, nullptr, "permitir_divergencia_itens"},
    {" Permitir Venda Sem Pré-Venda Iniciada", "venda_sem_pre_venda", nullptr, nullptr,
     "permitir_venda_sem_pre_venda"},
};
// Twelve kinds; a Tipo at or above this would index past the table, so every lookup below guards
// against it.
constexpr uint8_t kTipos = sizeof(kRegras) / sizeof(kRegras[0]);

constexpr const char* kRegraDesconhecida = "Regra não identificada, contate suporte";

// True for kinds 0, 1, 2 and 8; all others are judged by the level's flags.
bool porRecurso(uint8_t tipo) {
    return tipo < kTipos && kRegras[tipo].recurso != nullptr;
}

// Every line, the last and the empty ones included, ends in CR LF; an empty vector gives an empty
// string.
std::string juntarLinhas(const std::vector<std::string>& linhas) {
    std::string texto;
    for (const auto& l : linhas)
        texto += l + "\r\n";
    return texto;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// tLiberacao

tLiberacao::tLiberacao() {
    // Compared exactly, so a missing key or any other value leaves card approval unselected.
    CartaoPreferido = LerConf(setting("liberacao", "tipo")) == "cartao";
    TSessao& sessao = Sessao();
    sessao.EmpresaId();
    // Detalhes begins with the store line and a blank line, the memo does not, so TextoDetalhes
    // and TextoMemo differ by these two lines.
    Detalhes.push_back("Loja: " + sessao.EmpresaNomeResumido);
    Detalhes.emplace_back();
}

tLiberacao::~tLiberacao() = default;

// Replaced under memoMutex_ because AdicionarParametro may read it from the wait thread.
void tLiberacao::setMemoObserver(std::function<void(const std::string&)> observador) {
    std::lock_guard lock(memoMutex_);
    observador_ = std::move(observador);
}

void tLiberacao::AdicionarParametro(const std::string& rotulo, const std::string& valor, int largura) {
    // Characters, not bytes, so accented labels line up like plain ones.
    const int pontos = largura - static_cast<int>(platform::text::utf8Length(rotulo));
    // Example: rotulo "Forma Liberacao" (15 characters) at largura 20 gets five dots, "Forma
    // Liberacao.....: Automatica"; a label as long as largura or longer gets none.
    std::string linha =
        rotulo + std::string(pontos > 0 ? static_cast<std::size_t>(pontos) : 0u, '.') + ":" + " " + valor;
    // Detalhes gets the undotted form and is what the remote request sends as text; the dotted
    // memo line is what the log row stores.
    Detalhes.push_back(rotulo + ": " + valor);
    // The observer is copied inside the lock and called outside it, so an observer that calls
    // TextoMemo or appends another line does not deadlock on memoMutex_.
    std::function<void(const std::string&)> observador;
    {
        std::lock_guard lock(memoMutex_);
        Memo.push_back(linha);
        observador = observador_;
    }
    if (observador) observador(linha);
}

void tLiberacao::AdicionarLinha() {
    Detalhes.emplace_back();
    std::function<void(const std::string&)> observador;
    {
        std::lock_guard lock(memoMutex_);
        Memo.emplace_back();
        observador = observador_;
    }
    // Same locking as AdicionarParametro; the observer is told of the blank line with an empty
    // string.
    if (observador) observador({});
}

std::string tLiberacao::TextoMemo() const {
    std::lock_guard lock(memoMutex_);
    return juntarLinhas(Memo);
}

// Reads Detalhes without memoMutex_, so it must not run while a wait thread may still append to
// it.
std::string tLiberacao::TextoDetalhes() const {
    return juntarLinhas(Detalhes);
}

// Empty for kinds outside the table and for 7 and 8, whose entries are blank.
std::string tLiberacao::DescricaoTipo(uint8_t tipo) {
    return tipo < kTipos ? kRegras[tipo].descricao : "";
}

std::string tLiberacao::FlagTipo(uint8_t tipo) {
    return tipo < kTipos ? kRegras[tipo].flag : "";
}

std::string tLiberacao::DescricaoTipo() const {
    return DescricaoTipo(Tipo);
}

std::string tLiberacao::FlagTipo() const {
    return FlagTipo(Tipo);
}

void tLiberacao::Solicitar() {
    if (Tipo >= kTipos) {
        dialogs::information(kRegraDesconhecida);
        return;
    }
    TSessao& sessao = Sessao();
    // When the sales parameters demand a password, the operator's rights are not consulted and
    // LiberadoLocal keeps whatever value it already had.
    if (!sessao.ExigirLiberacaoSenha()) {
        // Level "1" allows every kind without a query; any other level runs the full check for the
        // logged user, whose result lands in LiberadoLocal.
        if (sessao.NivelUsuario({}) == "1") {
            LiberadoLocal = true;
        } else {
            VerificarPermissao(true);
        }
    }
    // A request the operator may approve himself starts unapproved, so Autorizado becomes true
    // only when Avancar records it.
    if (LiberadoLocal) Autorizado = false;
    // Without an installed window only a log line is written and the request is left as it is.
    const auto janela = seams::approvalWindow.get();
    if (!janela) {
        registrar("Liberacao: nenhuma janela de liberação instalada; operação não autorizada");
        return;
    }
    janela(*this);
}

void tLiberacao::VerificarPermissao(bool atual, const Credenciais& credenciais) {
    // Cleared first so every early return below or in VerificarUsuario (unknown kind, user not
    // found, inactive, wrong password) leaves the request refused.
    Autorizado = false;
    if (Tipo >= kTipos) {
        dialogs::information(kRegraDesconhecida);
        return;
    }
    const Regra& regra = kRegras[Tipo];
    // Kinds without a resource pass empty strings, which VerificarUsuario never uses because
    // porRecurso is false for them.
    VerificarUsuario(regra.recurso ? regra.recurso : "", regra.metodo ? regra.metodo : "", atual,
                     credenciais);
}

void tLiberacao::VerificarUsuario(const std::string& recurso, const std::string& metodo, bool atual,
                                  const Credenciais& credenciais) {
    // A non-blank card wins over user name and password: it selects the card lookup and skips the
    // password check.
    const std::string cartao = aparado(credenciais.cartao);
    std::string id, nivel, ativo, usuarioAtivo, senha, nome;
    {
        // Scoped to this block so the connection is released before the dialogs and before
        // RegistrarLiberacao opens its own.
        TConexao c;
        platform::db::Query& q = c.Qry;
        // Both the user row and its level row must be active.
        std::string sql =
            "select u.id, us.nivel_id, us.ativo, u.ativo as usuario_ativo, u.chavecartao, u.senha,"
            " u.nome_completo nome from usuarios u left join usuario_schema us on us.usuario_id = u.id";
        // The logged operator is found by session id and no secret is checked; Solicitar uses this
        // path to fill LiberadoLocal.
        if (atual) {
            q.setSql(sql + " where u.id = ?");
            q.bind(1, Sessao().UsuarioId);
        } else if (!cartao.empty()) {
            q.setSql(sql + " where trim(u.chavecartao) = ?");
            q.bind(1, base64(cartao));
        } else {
            q.setSql(sql + " where trim(u.usuario) = ?");
            q.bind(1, aparado(credenciais.usuario));
        }
        q.open();
        // Only the first row returned is read, so a user name matching several rows yields
        // whichever row the database returns first.
        if (q.eof()) {
            dialogs::information("Usuario não localizado");
            return;
        }
        id = q.fieldByName("id").asString();
        nivel = aparado(q.fieldByName("nivel_id").asString());
        ativo = q.fieldByName("ativo").asString();
        usuarioAtivo = q.fieldByName("usuario_ativo").asString();
        senha = q.fieldByName("senha").asString();
        nome = q.fieldByName("nome").asString();
    }
    // Only the text "false" (trimmed, any case) marks a row inactive; any other text, empty
    // included, counts as active.
    if (toLowerAscii(trimBlanks(ativo)) == "false" || toLowerAscii(trimBlanks(usuarioAtivo)) == "false") {
        dialogs::information("Usuario Inativo");
        return;
    }
    if (!atual && cartao.empty()) {
        // The typed password goes through Md5Hex and is compared with usuarios.senha, both
        // lowercased, in time independent of where they differ.
        if (!mesmoSegredo(toLowerAscii(Md5Hex(credenciais.senha)), toLowerAscii(senha))) {
            dialogs::information("Senha Invalida");
            return;
        }
    }

    // Kinds with a resource ask the session about resource and method for the user's level, e.g.
    // kind 1 checks "/sales/pdv/order/{p}/item/{p}" with "delete".
    const bool permitido =
        porRecurso(Tipo) ? Sessao().VerificarPermissao(recurso, metodo, nivel) : VerificarNivel(nivel);
    // The operator's own check ends here: nothing is added to the memo or logged.
    if (atual) {
        LiberadoLocal = permitido;
        return;
    }
    // Level "1" approves even when the resource check said no.
    Autorizado = permitido || nivel == "1";
    if (!Autorizado) dialogs::information(nome + " não possui nivel de permissão: ");
    // The two blank lines and the approval method go into memo and Detalhes even on refusal, and
    // before the log row so its text includes them.
    AdicionarLinha();
    AdicionarLinha();
    AdicionarParametro("Forma Liberacao",
                       credenciais.porCartao ? "Através de cartão" : "Através de Usuario e Senha", 20);
    // The approver recorded is the user identified by the credentials, not the logged operator.
    if (Autorizado) RegistrarLiberacao(id);
}

bool tLiberacao::VerificarNivel(const std::string& nivel) {
    // Level "1" passes without a query, even for kinds that have no flag.
    if (aparado(nivel) == "1") return true;
    TConexao c;
    c.Qry.setSql("select * from nivel where id = ?");
    c.Qry.bind(1, aparado(nivel));
    c.Qry.open();
    if (c.Qry.eof()) {
        dialogs::information("Nivel de permissão não localizado");
        return false;
    }
    // A column absent from nivel, or holding anything but "true" after trimming, counts as not
    // allowed.
    auto flag = [&](const char* coluna) {
        const int i = c.Qry.fieldIndex(coluna);
        return i >= 0 && aparado(c.Qry.field(i).asString()) == "true";
    };
    // Kind 7 has no entry of its own: it needs both the limit flag and the arrears flag, with a
    // separate warning for each one missing.
    if (Tipo == LimiteEInadimplencia) {
        const bool limite = flag("permitir_limite_excedido");
        const bool inadimplente = flag("permitir_venda_inadimplente");
        if (!limite) dialogs::warning("Usuario não possui permissão para Limite excedido");
        if (!inadimplente)
            dialogs::warning("Usuario não possui permissão para Liberar Vendas com crediario em atraso");
        return limite && inadimplente;
    }
    // Desconto has no flag, so every level but "1" is refused here, with no message.
    if (Tipo >= kTipos || kRegras[Tipo].flagNivel == nullptr) return false;
    return flag(kRegras[Tipo].flagNivel);
}

void tLiberacao::Avancar() {
    // Does nothing unless Solicitar or VerificarPermissao(true) found the operator allowed.
    if (!LiberadoLocal) return;
    Autorizado = true;
    AdicionarParametro("Forma Liberacao", "Automatica", 20);
    // The operator is his own approver; a failed insert throws from RegistrarLiberacao, which
    // clears Autorizado again.
    RegistrarLiberacao(std::to_string(Sessao().UsuarioId));
}

void tLiberacao::RegistrarLiberacao(const std::string& aprovadorId) {
    json::Object linha;
    linha.put("usuario_requerente_id", Sessao().UsuarioId);
    linha.put("usuario_liberacao_id", aprovadorId);
    // The memo is stored, not Detalhes, so the row holds the dotted lines without the store line.
    linha.put("text", TextoMemo());
    linha.put("tabela", Tabela);
    linha.put("acao", "A");
    linha.put("tipo_liberacao", DescricaoTipo());
    linha.put("referente", Referente);
    linha.put("hash", Hash);
    linha.put("flag", FlagTipo());
    // Autorizado is cleared before rethrowing, so a caller that catches the exception still sees
    // the request unapproved.
    try {
        TConexao c;
        c.InserirJson("log_hibrido", linha, false);
    } catch (const std::exception& e) {
        Autorizado = false;
        registrar(std::string("RegistrarLiberacao: ") + e.what());
        throw;
    }
}

// ---------------------------------------------------------------------------------------------
// TPermissaoWait

TPermissaoWait::TPermissaoWait(tLiberacao& liberacao, Eventos eventos)
    : liberacao_(liberacao), eventos_(std::move(eventos)) {
    // The body is built once, on the caller's thread, so later changes to the request or the
    // session never reach what Execute posts.
    TSessao& sessao = Sessao();
    json::Object corpo;
    corpo.put("empresa_id", sessao.EmpresaId());
    corpo.put("tabela", liberacao.Tabela);
    corpo.put("requerente_id", sessao.UsuarioId);
    // Detalhes, with its store line, is what the back office receives as text.
    corpo.put("text", liberacao.TextoDetalhes());
    corpo.put("acao", "A");
    corpo.put("tipo_liberacao", liberacao.DescricaoTipo());
    corpo.put("status", "pendente");
    corpo.put("schemaInfoID", sessao.SchemaInfoId());
    corpo.put("objeto", liberacao.Objeto);
    corpo_ = corpo.toJson();
}

TPermissaoWait::~TPermissaoWait() {
    // Aborting before the join keeps the destructor from blocking until the back office answers.
    Abortar();
    Aguardar();
}

void TPermissaoWait::setRoundDuration(std::chrono::milliseconds duracao) {
    // Takes effect for every wait, running ones included, from their next sleep.
    duracaoRodadaMs = duracao.count();
}

std::chrono::milliseconds TPermissaoWait::DuracaoRodada() {
    return std::chrono::milliseconds(duracaoRodadaMs.load());
}

void TPermissaoWait::Iniciar() {
    // Starts at most once: a call while the thread runs or after it finished does nothing.
    if (thread_.joinable() || terminada_) return;
    thread_.start([this] { Execute(); });
}

bool TPermissaoWait::Esperando() const {
    std::lock_guard lock(mutex_);
    return esperando_;
}

void TPermissaoWait::Abortar() {
    {
        std::lock_guard lock(mutex_);
        // abortada_ is set only while still waiting, so aborting after an answer or failure has
        // ended the wait never cancels the request.
        if (esperando_) abortada_ = true;
        esperando_ = false;
    }
    acordar_.notify_all();
}

void TPermissaoWait::Esconder() {
    {
        std::lock_guard lock(mutex_);
        esperando_ = false;
    }
    acordar_.notify_all();
}

bool TPermissaoWait::Dormir() {
    std::unique_lock lock(mutex_);
    // wait_for with a predicate returns true when esperando_ turned false, so Dormir returns true
    // only when the whole round elapsed; an Abortar halfway wakes it early and it returns false.
    return !acordar_.wait_for(lock, DuracaoRodada(), [this] { return !esperando_; });
}

void TPermissaoWait::Aguardar() {
    if (thread_.joinable()) thread_.join();
}

bool TPermissaoWait::Terminada() const {
    return terminada_;
}

std::string TPermissaoWait::IdPermissao() const {
    std::lock_guard lock(mutex_);
    return idPermissao_;
}

void TPermissaoWait::Cancelar(const std::string& id) {
    try {
        TRequisicao r;
        r.AdicionarHeader("motivo", "cancelamento via api ");
        // The id goes through encodePathSegment so that it stays a single segment of the route.
        chamarApi(r,
                  {.metodo = "put",
                   .rota = "auth/permission/" + encodePathSegment(id),
                   .corpo = "{\"status\": \"cancelado\"}",
                   .lerJson = false},
                  {});
    } catch (...) {
        // A failed cancel is not shown: the request simply stays pending on the back office.
    }
}

void TPermissaoWait::Execute() {
    tLiberacao& l = liberacao_;
    std::string id;
    bool respondida = false;  // an answer or a failure ended the wait
    // Every ending goes through encerrar: it stores the message for the caller, marks the wait
    // answered so no cancel is sent, and ends the wait.
    auto encerrar = [&](std::string mensagem) {
        l.Mensagem = std::move(mensagem);
        respondida = true;
        Esconder();
    };
    try {
        TRequisicao r;
        // A failed POST ends the wait with the request's failure text and no id, so nothing is
        // polled or cancelled afterwards.
        if (!chamarApi(r, {"post", "auth", "permission", corpo_}, {})) {
            encerrar(r.failureText());
        } else {
            id = aparado(r.RespostaJson["id"].asString());
            // A reply without an id also ends the wait, since polling and cancelling both need it.
            if (id.empty()) {
                encerrar("Resposta do servidor sem o número da solicitação de liberação");
            } else {
                // Published under mutex_ because IdPermissao may read it from another thread.
                std::lock_guard lock(mutex_);
                idPermissao_ = id;
            }
        }

        // rodada counts rounds toward the first poll; segundos counts rounds for the caption,
        // which equal seconds only at the default round length.
        int rodada = 0;
        int segundos = 0;
        bool consultar = false;
        while (!respondida && Esperando()) {
            try {
                if (consultar) {
                    TRequisicao p;
                    if (chamarApi(p, {"get", "auth", "permission/" + encodePathSegment(id)}, {})) {
                        json::Object& resposta = p.RespostaJson;
                        const std::string status = resposta["status"].asString();
                        const std::string situacao = toLowerAscii(status);
                        // Compared without case; any other status, such as pendente, keeps the
                        // wait going.
                        if (situacao == "autorizado") {
                            const std::string meio = resposta["meio_liberacao"].asString();
                            // Objeto and the memo are written on this thread, which is why the
                            // caller reads them only after Aguardar.
                            l.Objeto.set("usuario_liberacao_id", resposta["autorizador_id"]);
                            l.AdicionarParametro("Forma Liberacao", meio, 20);
                            l.Autorizado = true;
                            encerrar(status + " por " + resposta["n_autorizador"].asString() + " via " +
                                     meio);
                        } else if (situacao == "negado") {
                            encerrar("Negado por : " + resposta["n_autorizador"].asString());
                        }
                    } else {
                        // A failed poll ends the wait rather than retrying.
                        encerrar(p.failureText());
                    }
                }
                if (!respondida && Esperando()) {
                    ++segundos;
                    ++rodada;
                    if (eventos_.legenda)
                        eventos_.legenda("Aguardando Resposta (" + std::to_string(segundos) + "s)" + "  ");
                    // False means the wait ended during the sleep (Abortar or an answer), so the
                    // loop stops without another poll.
                    if (!Dormir()) break;
                    // Trace: passes 1 to 6 only sleep; after the sixth sleep consultar turns on,
                    // so pass 7 polls and every pass after it polls once before sleeping.
                    // Resetting rodada changes nothing afterwards because consultar stays true.
                    if (rodada == kRodadasAntesDaConsulta) {
                        consultar = true;
                        rodada = 1;
                    }
                }
            } catch (const std::exception& e) {
                // An exception inside a round ends the wait with its text; the outer handlers
                // cover what fails before the loop.
                registrar(std::string("TPermissaoWait: ") + e.what());
                encerrar(e.what());
            }
        }
    } catch (const std::exception& e) {
        registrar(std::string("TPermissaoWait: ") + e.what());
        // respondida keeps a message already stored by encerrar from being overwritten.
        if (!respondida) encerrar(e.what());
    } catch (...) {
        if (!respondida) encerrar("Falha na solicitação de liberação");
    }

    // An aborted wait withdraws its request, unless the back office already answered it.
    bool cancelar = false;
    {
        std::lock_guard lock(mutex_);
        // Read under mutex_ because Abortar writes abortada_ from another thread.
        cancelar = abortada_ && !respondida && !id.empty();
    }
    if (cancelar) Cancelar(id);
    // Released before the wait says it ended: whoever sees that may go on at once.
    releaseThreadHandles();
    Esconder();
    // Set after Esconder, so a caller seeing Terminada true also sees the wait ended; the terminou
    // event comes last, on this thread.
    terminada_ = true;
    if (eventos_.terminou) eventos_.terminou();
}

}  // namespace pdv::startup
