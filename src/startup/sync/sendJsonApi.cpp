#include "startup/sync/sendJsonApi.h"

#include <QByteArray>
#include <QDateTime>

#include <vector>

#include "platform/db/query.h"
#include "platform/db/transaction.h"
#include "platform/json/json.h"
#include "startup/backoffice/backoffice.h"
#include "startup/backoffice/model_request_http.h"
#include "startup/base/outgoing_request.h"
#include "startup/base/rotinas.h"
#include "startup/base/sync_flags.h"
#include "startup/base/udm.h"
#include "startup/database/upload_queue.h"

namespace pdv::startup {

namespace json = platform::json;
namespace db = platform::db;
using std::chrono::milliseconds;

namespace {

constexpr const char* kLog = "log_falha_upload";
constexpr const char* kFalhaEnvio = "Falha ao enviar. Consulte o log (log_falha_upload.txt)";
constexpr int kLote = 64;  // queue rows read at a time

SyncSingleton<TSendJsonApi>& instancia() {
    static SyncSingleton<TSendJsonApi> s;
    return s;
}

std::string maiusculas(std::string s) {
    for (char& c : s) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    }
    return s;
}

void executar(db::Query& q, const std::string& sql, db::Param valor) {
    q.setSql(sql);
    q.clearParams();
    q.bind(1, std::move(valor));
    q.execSql();
}

}  // namespace

TSendJsonApi::TSendJsonApi(std::string token, SyncStatusPanel painel)
    : SyncThread(std::move(token), kLog, std::move(painel),
                 {&SincronizarEnvio, milliseconds(500), milliseconds(0)}) {}

TSendJsonApi::~TSendJsonApi() {
    // The loop calls Passo(): stop it while this object is whole.
    requestStop();
    wait();
}

void TSendJsonApi::prepararConexao() {
    if (preparadaEm_ == std::this_thread::get_id()) return;
    db::Query q(banco());
    // Queue deletions follow acceptances: they reach the disk before the next entry is sent.
    q.setSql("PRAGMA synchronous=FULL");
    q.execSql();
    preparadaEm_ = std::this_thread::get_id();
}

void TSendJsonApi::EnviarFila() {
    SincronizarEnvio = false;
    ReportarStatus("Checando Dados Para Enviar...", "processando");
    prepararConexao();

    // Plain queries on this thread's connection: a TConexao would raise the download flags at
    // every pass, and the upload raises them only after a pass without failure.
    std::vector<upload_queue::Entry> lote = upload_queue::readAfter(0, kLote);
    if (lote.empty()) {
        ReportarStatus("Sincronizado..  " + AgoraNaTela(), "normal");
        Pausar(milliseconds(1000));
        return;
    }
    // A stop asked for in the meantime: nothing is sent, the queue waits for the next start.
    if (!Pausar(milliseconds(1000))) {
        SincronizarEnvio = true;
        return;
    }
    falhou_ = false;
    while (!lote.empty()) {
        for (const upload_queue::Entry& linha : lote) {
            const Resultado r = enviarEntrada(linha.id, linha.json);
            if (r == Resultado::Falhou) {
                Pausar(milliseconds(3000));
                SincronizarEnvio = true;
                return;
            }
            // A stop asked for ends the pass between two entries; the rest stays queued.
            if (!Pausar(milliseconds(1000))) {
                SincronizarEnvio = true;
                return;
            }
        }
        lote = upload_queue::readAfter(lote.back().id, kLote);
    }
    ReportarStatus("Sincronizado..  " + AgoraNaTela(), "normal");
    Pausar(milliseconds(1000));
    SincronizarEnvio = true;
    Pausar(milliseconds(1500));
    if (!falhou_) {
        SincronizarDados = true;
        SincronizarImagens = true;
    }
}

TSendJsonApi::Resultado TSendJsonApi::enviarEntrada(int64_t id, const std::string& texto) {
    falhou_ = false;
    TRequisicao req;
    try {
        json::Object entrada;
        try {
            entrada = json::parseObject(texto);
        } catch (const json::ParseError& e) {
            // It can never be accepted: out of the queue, into the failed entries.
            moverParaFalhas(id, texto, e.what());
            return Resultado::Movido;
        }

        req.Metodo = "POST";
        req.Corpo = texto;
        req.UrlBase = UrlApi(HostPdv);
        req.Recurso = "general/pdv/" + encodePathSegment(maiusculas(Token())) + "/upload";
        req.Token = ObterToken();

        ReportarStatus("Enviando para Servidor...", "processando");
        req.Executar(true);
        ReportarStatus("Analisando Retorno...", "processando");

        if (req.Status < 200 || req.Status > 207) {
            falhou_ = true;
            ReportarStatus(kFalhaEnvio, "erro");
            // The log holds why: the back office's reply, or what kept it from coming.
            Registrar("retorno: " + req.failureDetail());
            return Resultado::Falhou;
        }

        // Accepted: the entry leaves the queue, and a closed register its local row, together.
        db::Query escrita(banco());
        db::Transaction tx(banco());
        upload_queue::remove(id);
        if (const json::Value* caixa = entrada.find("caixa"); caixa && caixa->isObject()) {
            const json::Value* status = caixa->asObject().find("status");
            if (status && status->isString() && status->stringRef() == "F") {
                const json::Value* caixaId = caixa->asObject().find("id");
                executar(escrita, "delete from financeiro_caixa  where id = ?",
                         caixaId ? caixaId->asString() : std::string());
            }
        }
        tx.commit();
        ++enviados_;
        return Resultado::Enviado;
    } catch (const std::exception& e) {
        falhou_ = true;
        ReportarStatus(kFalhaEnvio, "erro");
        Registrar(std::string("Consulta_Api Function : ") + e.what());
        Registrar("URl : " + req.UrlBase);
        Registrar("endPoint : " + maskUrlForLog(req.Recurso));  // the terminal token masked
        Registrar("rota : " + req.Rota);
        if (!req.Resposta.empty()) Registrar("response : " + req.Resposta);
        return Resultado::Falhou;
    }
}

void TSendJsonApi::moverParaFalhas(int64_t id, const std::string& texto, const std::string& erro) {
    upload_queue::moveToFailed(id, texto, erro, AgoraIso());
    ReportarStatus("Registro " + std::to_string(id) + " inválido movido para sincronizacao_falha", "erro");
    Registrar("Consulta_Api Function : " + erro);
}

void InitSendJsonApi(std::string token, SyncStatusPanel painel) {
    instancia().Criar(std::move(token), std::move(painel));
}

TSendJsonApi& ObterSendJsonApi() {
    return instancia().Obter("SendJsonApi não inicializada. Chame InitSendJsonApi primeiro.");
}

bool sendJsonApiExists() {
    return instancia().Existe();
}

void PararSendJsonApi() {
    instancia().Parar();
}

}  // namespace pdv::startup
