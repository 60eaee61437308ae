#include "accounts/caixa_operacoes.h"

#include <memory>
#include <mutex>

#include "platform/db/query.h"
#include "platform/db/transaction.h"
#include "platform/dialogs/dialogs.h"
#include "platform/text/ascii.h"
#include "printing/comprovante_caixa.h"
#include "printing/sessao_servicos.h"
#include "startup/backoffice/backoffice.h"
#include "startup/backoffice/model_request_http.h"
#include "startup/base/held_rows.h"
#include "startup/base/outgoing_request.h"
#include "startup/base/rotinas.h"
#include "startup/base/screen_cursor.h"
#include "startup/base/udm.h"
#include "startup/database/quv_conexao.h"
#include "startup/database/upload_queue.h"
#include "startup/session/tobrik_pdv_sessao.h"
#include "startup/session/untCasasDecimais.h"

namespace pdv::accounts {

namespace json = platform::json;
namespace db = platform::db;
using startup::Sessao;

namespace {

double reais(Centesimos4 valor) {
    return platform::format::deFixo(valor);
}

std::string dinheiro(Centesimos4 valor) {
    return Sessao().DinheiroNaTela(reais(valor));
}

// The close body: the amounts as the back office takes them, then the remark.
json::Object corpoFechamento(const ValoresFechamento& valores) {
    json::Object corpo;
    corpo.put("saldo_fechamento", reais(valores.efetivo));
    corpo.put("saldo_fechamentocredito", reais(valores.credito));
    corpo.put("saldo_fechamentodebito", reais(valores.debito));
    corpo.put("saldo_fechamentovale", reais(valores.vale));
    corpo.put("inf_caixa", valores.obs);
    return corpo;
}

}  // namespace

ResultadoFechamento EnviarFechamento(int64_t caixaId, const ValoresFechamento& valores,
                                     const startup::WaitFor& waitFor) {
    const json::Object corpo = corpoFechamento(valores);
    ResultadoFechamento resultado;
    const std::string id = std::to_string(caixaId);
    startup::TRequisicao fechar;
    if (!startup::chamarApi(fechar, {"PUT", "finance/cashier", id + "/close", corpo.toJson()}, waitFor)) {
        resultado.envio = fechar.SemConexao() ? EnvioFechamento::SemConexao : EnvioFechamento::Recusado;
        resultado.resposta = fechar.replyOrReason();
        resultado.mensagem = fechar.failureText();
        return resultado;
    }
    resultado.envio = EnvioFechamento::Aceito;
    resultado.resposta = fechar.Resposta;

    startup::TRequisicao previa;
    if (startup::chamarApi(previa, {"get", "finance/cashier/" + id + "/preview"}, waitFor))
        resultado.previa = previa.RespostaJson;
    else
        resultado.falhaPrevia = previa.replyOrReason();
    return resultado;
}

bool CaixaFechadoNoServidor(int64_t caixaId, std::optional<json::Object>& previa, bool& semConexao,
                            const startup::WaitFor& waitFor) {
    previa.reset();
    startup::TRequisicao r;
    const bool ok =
        startup::chamarApi(r, {"get", "finance/cashier/" + std::to_string(caixaId) + "/preview"}, waitFor);
    semConexao = !ok && r.SemConexao();
    if (!ok) return false;
    for (const char* membro : {"esperado_fechamento", "esperado_fechamentodebito",
                               "esperado_fechamentocredito", "esperado_fechamentovale", "saldo_fechamento",
                               "saldo_fechamentodebito", "saldo_fechamentocredito", "saldo_fechamentovale"}) {
        const json::Value* v = r.RespostaJson.find(membro);
        if (!v || !v->isNumber()) return false;
    }
    previa = r.RespostaJson;
    return true;
}

namespace fechamentos_pendentes {

namespace {

ValoresFechamento valoresDoCorpo(const json::Object& corpo) {
    ValoresFechamento v;
    v.efetivo = platform::format::paraFixo(corpo["saldo_fechamento"].asNumber());
    v.credito = platform::format::paraFixo(corpo["saldo_fechamentocredito"].asNumber());
    v.debito = platform::format::paraFixo(corpo["saldo_fechamentodebito"].asNumber());
    v.vale = platform::format::paraFixo(corpo["saldo_fechamentovale"].asNumber());
    v.obs = corpo["inf_caixa"].asString();
    return v;
}

// Stores the closing and marks the register closed here, in one transaction; the closing is held
// before it is committed, so no resolution finds it unheld.
Fechamento gravar(int64_t hibridoId, int64_t caixaId, const ValoresFechamento& valores,
                  startup::RowHold& reserva) {
    db::Transaction tx(startup::banco());
    db::Query q(startup::banco());
    q.setSql("select status from financeiro_caixa where hibrido_id = ?");
    q.bind(1, hibridoId);
    q.open();
    Fechamento f;
    f.hibridoId = hibridoId;
    f.caixaId = caixaId;
    f.statusAnterior = q.eof() ? std::string() : q.field(0).asString();
    f.valores = valores;
    q.close();
    q.clearSql();
    q.setSql(
        "insert into fechamento_caixa_pendente (hibrido_id, caixa_id, status_anterior, json, datacriacao) "
        "values (?, ?, ?, ?, ?)");
    q.bind(1, hibridoId);
    q.bind(2, caixaId);
    q.bind(3, f.statusAnterior);
    q.bind(4, corpoFechamento(valores).toJson());
    q.bind(5, startup::AgoraIso());
    q.execSql();
    f.id = q.lastInsertRowId();
    reserva.hold(kTabela, f.id);
    q.clearSql();
    q.setSql("update financeiro_caixa set status = 'F' where hibrido_id = ?");
    q.bind(1, hibridoId);
    q.execSql();
    tx.commit();
    return f;
}

// Deletes the stored closing inside the caller's transaction; false when it is gone already.
bool retirar(int64_t id) {
    db::Query q(startup::banco());
    q.setSql("delete from fechamento_caixa_pendente where id = ?");
    q.bind(1, id);
    return q.execSql() == 1;
}

// The register closed here with the amounts (and queued, with enfileirar), and the closing out of
// the table, together. Returns whether the register row was found.
bool concluir(const Fechamento& f, bool enfileirar) {
    db::Transaction tx(startup::banco());
    if (!retirar(f.id)) return false;
    const bool gravado = GravarFechamentoLocal(f.hibridoId, f.valores, enfileirar);
    tx.commit();
    return gravado;
}

// The back office holds the register open: it is open here again as it was, and the closing out
// of the table, together.
void reabrir(const Fechamento& f) {
    db::Transaction tx(startup::banco());
    if (!retirar(f.id)) return;
    db::Query q(startup::banco());
    q.setSql("update financeiro_caixa set status = ? where hibrido_id = ? and trim(status) = 'F'");
    q.bind(1, f.statusAnterior);
    q.bind(2, f.hibridoId);
    q.execSql();
    tx.commit();
}

}  // namespace

std::vector<int64_t> ids() {
    return startup::storedRowIds(kTabela);
}

std::optional<Fechamento> ler(int64_t id) {
    db::Query q(startup::banco());
    q.setSql(
        "select hibrido_id, caixa_id, status_anterior, json from fechamento_caixa_pendente where id = ?");
    q.bind(1, id);
    q.open();
    std::optional<Fechamento> f;
    if (!q.eof()) {
        f.emplace();
        f->id = id;
        f->hibridoId = q.field(0).asInteger();
        f->caixaId = q.field(1).asInteger();
        f->statusAnterior = q.field(2).asString();
        f->valores = valoresDoCorpo(json::parseObject(q.field(3).asString()));
    }
    q.close();
    return f;
}

namespace {

// Why a stored closing could not be read (f null; id 0, the list) or resolved, in the log.
void registrarFalha(int64_t id, const Fechamento* f, const std::string& motivo) {
    if (f)
        startup::GravarLog("Fechamento caixa " + std::to_string(f->caixaId) + " não resolvido: " + motivo);
    else if (id == 0)
        startup::GravarLog("Fechamentos de caixa pendentes ilegíveis: " + motivo);
    else
        startup::GravarLog("Fechamento de caixa pendente " + std::to_string(id) + " ilegível: " + motivo);
}

// The table's rows, each read by ler, a failure in the log.
startup::StoredRows<Fechamento> linhas() {
    return {.table = kTabela, .ids = &ids, .read = &ler, .failed = &registrarFalha};
}

}  // namespace

std::vector<Fechamento> todos() {
    return startup::readStoredRows(linhas());
}

namespace {

// What the close call's answer makes of a stored closing.
ResultadoFechamento resolver(const Fechamento& f, const startup::WaitFor& waitFor) {
    ResultadoFechamento r = EnviarFechamento(f.caixaId, f.valores, waitFor);
    if (r.envio == EnvioFechamento::Recusado) {
        // "Already closed" is not taken on its word, nor any other refusal: the back office is
        // asked whether it holds the register closed.
        bool semConexao = false;
        std::optional<json::Object> previa;
        if (CaixaFechadoNoServidor(f.caixaId, previa, semConexao, waitFor)) {
            r.envio = EnvioFechamento::Aceito;
            r.jaFechado = true;
            r.previa = std::move(previa);
        } else if (semConexao) {
            r.envio = EnvioFechamento::Pendente;
            return r;
        } else {
            reabrir(f);
            return r;
        }
    }
    if (r.envio == EnvioFechamento::Pendente) return r;
    r.gravado = concluir(f, r.envio == EnvioFechamento::SemConexao);
    return r;
}

}  // namespace

}  // namespace fechamentos_pendentes

ResultadoFechamento FecharCaixa(int64_t hibridoId, int64_t caixaId, const ValoresFechamento& valores,
                                const startup::WaitFor& waitFor) {
    startup::RowHold reserva;
    const fechamentos_pendentes::Fechamento f =
        fechamentos_pendentes::gravar(hibridoId, caixaId, valores, reserva);
    return fechamentos_pendentes::resolver(f, waitFor);
}

int ResolverFechamentosPendentes(const startup::WaitFor& waitFor, const std::atomic<bool>* parar) {
    using fechamentos_pendentes::Fechamento;
    std::unique_ptr<startup::StopRequestsOnFlag> corte;
    if (parar) corte = std::make_unique<startup::StopRequestsOnFlag>(*parar);
    startup::StoredRows<Fechamento> linhas = fechamentos_pendentes::linhas();
    linhas.resolve = [&](Fechamento& f) {
        const ResultadoFechamento r = fechamentos_pendentes::resolver(f, waitFor);
        const std::string caixa = "Fechamento caixa " + std::to_string(f.caixaId);
        if (r.envio == EnvioFechamento::Pendente) {
            startup::GravarLog(caixa + " pendente: " + r.resposta);
            return false;
        }
        if (r.envio == EnvioFechamento::Recusado)
            startup::GravarLog(caixa + " recusado, caixa reaberto: " + r.resposta);
        return true;
    };
    return startup::resolveStoredRows(linhas, parar);
}

bool GravarFechamentoLocal(int64_t hibridoId, const ValoresFechamento& valores, bool enfileirar) {
    startup::TConexao c;
    db::Transaction transacao(startup::banco());
    // The amounts go whole, as numbers: a register closes with what was counted, however large.
    db::Query q(startup::banco());
    q.setSql(
        "update financeiro_caixa set status = 'F', data_fechamento = ?, inf_caixa = ?, saldo_fechamento = ?, "
        "saldo_fechamentocredito = ?, saldo_fechamentodebito = ?, saldo_fechamentovale = ? where hibrido_id "
        "= ?");
    q.bind(1, startup::AgoraIso());
    q.bind(2, valores.obs);
    q.bind(3, reais(valores.efetivo));
    q.bind(4, reais(valores.credito));
    q.bind(5, reais(valores.debito));
    q.bind(6, reais(valores.vale));
    q.bind(7, hibridoId);
    if (q.execSql() == 0) return false;
    if (enfileirar) {
        c.Qry.clearSql();
        c.Qry.setSql("select * from financeiro_caixa where hibrido_id = ?");
        c.Qry.bind(1, hibridoId);
        c.Qry.open();
        json::Object entrada;
        entrada.put("caixa", c.RegistroJson());
        c.Qry.close();
        startup::upload_queue::insert(entrada.toJson());
    }
    transacao.commit();
    return true;
}

StatusComparacao CompararValor(Centesimos4 esperado, Centesimos4 informado) {
    StatusComparacao s;
    const double e = startup::ArredondarDecimal(2, "T", reais(esperado));
    const double i = startup::ArredondarDecimal(2, "T", reais(informado));
    if (e == i) {
        s.confere = true;
        s.texto = "OK ";
    }
    if (informado > esperado)
        s.texto = "Sobra " + dinheiro(informado - esperado);
    else if (informado < esperado)
        s.texto = "Falta " + dinheiro(informado - esperado);
    return s;
}

bool EnviarConsideracoes(int64_t caixaId, const std::string& texto, const startup::WaitFor& waitFor) {
    json::Object corpo;
    corpo.put("obs", texto);
    startup::TRequisicao r;
    if (startup::chamarApi(
            r, {"put", "finance/cashier/" + std::to_string(caixaId) + "/note", "", corpo.toJson()}, waitFor))
        return true;
    platform::dialogs::error(r.failureText("#003 Verifique sua conexão com internet: "));
    return false;
}

bool RegistrarMovimentoCaixa(const std::string& caixaId, const std::string& tipo, int64_t pessoaId,
                             Centesimos4 valor, const std::string& obs, const startup::WaitFor& waitFor) {
    json::Object corpo;
    corpo.put("pessoa_id", pessoaId);
    corpo.put("valor", reais(valor));
    corpo.put("obs", obs);
    corpo.put("empresa_id", Sessao().EmpresaId());
    startup::TRequisicao r;
    if (!startup::chamarApi(r, {"post", "finance/cashier/checkout", caixaId + "/" + tipo, corpo.toJson()},
                            waitFor)) {
        platform::dialogs::error(r.failureText("#004 Verifique sua conexão com internet: "));
        return false;
    }
    json::Object& relatorio = r.RespostaJson.obj("report");
    const std::string texto = printing::MontarComprovanteMovimentoCaixa(relatorio, tipo == "sangria",
                                                                        printing::ajustesImpressaoSessao());
    Sessao().Imprimir(texto, "Sangria", false, false, true);
    return true;
}

}  // namespace pdv::accounts
