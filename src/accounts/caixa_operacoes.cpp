#include "accounts/caixa_operacoes.h"

#include "accounts/respostas.h"
#include "platform/db/query.h"
#include "platform/db/transaction.h"
#include "platform/dialogs/dialogs.h"
#include "platform/text/ascii.h"
#include "printing/comprovante_caixa.h"
#include "printing/sessao_servicos.h"
#include "startup/backoffice/model_request_http.h"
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
    return sale::DeMoeda4(valor);
}

std::string dinheiro(Centesimos4 valor) {
    return Sessao().DinheiroNaTela(reais(valor));
}

// One call of the main API host through waitFor, under the hourglass.
bool executar(startup::TRequisicao& r, const std::string& metodo, const std::string& rota,
              const std::string& recurso, const std::string& corpo, const startup::WaitFor& waitFor) {
    startup::BusyCursor ampulheta;
    bool ok = false;
    startup::runWaiting(waitFor, [&] {
        startup::prepararRequisicaoApi(r, metodo, rota);
        r.Recurso = recurso;
        r.Corpo = corpo;
        ok = r.Executar();
    });
    return ok;
}

// The reply's "msg" when it has one, else the reply, else why none came.
std::string mensagemOu(const startup::TRequisicao& r, const std::string& prefixo) {
    if (auto msg = startup::textMember(r.RespostaJson, "msg")) return *msg;
    return prefixo + r.replyOrReason();
}

}  // namespace

ResultadoFechamento EnviarFechamento(int64_t caixaId, const ValoresFechamento& valores,
                                     const startup::WaitFor& waitFor) {
    json::Object corpo;
    corpo.put("saldo_fechamento", reais(valores.efetivo));
    corpo.put("saldo_fechamentocredito", reais(valores.credito));
    corpo.put("saldo_fechamentodebito", reais(valores.debito));
    corpo.put("saldo_fechamentovale", reais(valores.vale));
    corpo.put("inf_caixa", valores.obs);

    ResultadoFechamento resultado;
    const std::string id = std::to_string(caixaId);
    startup::TRequisicao fechar;
    if (!executar(fechar, "PUT", "finance/cashier", id + "/close", corpo.toJson(), waitFor)) {
        resultado.envio = fechar.SemConexao() ? EnvioFechamento::SemConexao : EnvioFechamento::Recusado;
        resultado.resposta = fechar.replyOrReason();
        resultado.mensagem = MensagemFalha(fechar);
        return resultado;
    }
    resultado.envio = EnvioFechamento::Aceito;
    resultado.resposta = fechar.Resposta;

    startup::TRequisicao previa;
    if (executar(previa, "get", "finance/cashier/" + id + "/preview", "", "", waitFor))
        resultado.previa = previa.RespostaJson;
    else
        resultado.falhaPrevia = previa.replyOrReason();
    return resultado;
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
    if (executar(r, "put", "finance/cashier/" + std::to_string(caixaId) + "/note", "", corpo.toJson(),
                 waitFor))
        return true;
    platform::dialogs::error(mensagemOu(r, "#003 Verifique sua conexão com internet: "));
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
    if (!executar(r, "post", "finance/cashier/checkout", caixaId + "/" + tipo, corpo.toJson(), waitFor)) {
        platform::dialogs::error("#004 Verifique sua conexão com internet: " + r.replyOrReason());
        return false;
    }
    json::Object& relatorio = r.RespostaJson.obj("report");
    const std::string texto = printing::MontarComprovanteMovimentoCaixa(relatorio, tipo == "sangria",
                                                                        printing::ajustesImpressaoSessao());
    Sessao().Imprimir(texto, "Sangria", false, false, true);
    return true;
}

}  // namespace pdv::accounts
