// The note's issuer group is named emit, as the layout names it: Qt's keyword must not hide it.
#define QT_NO_EMIT

#include "printing/fiscal/notas_pendentes.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>

#include "platform/db/query.h"
#include "platform/db/transaction.h"
#include "platform/fiscal/certificate.h"
#include "platform/fiscal/uf.h"
#include "platform/fiscal/webservice.h"
#include "platform/fiscal/xml.h"
#include "platform/http/http.h"
#include "platform/paths/paths.h"
#include "platform/text/ascii.h"
#include "printing/fiscal/certificado_fiscal.h"
#include "printing/fiscal/emissao_fiscal.h"
#include "startup/base/held_rows.h"
#include "startup/base/rotinas.h"
#include "startup/base/udm.h"
#include "startup/database/upload_queue.h"
#include "startup/sync/fila_envio.h"

namespace pdv::printing {

namespace db = platform::db;
namespace f = platform::fiscal;
namespace fs = std::filesystem;
namespace json = platform::json;
using platform::text::trimBlanks;

// ---- the table ---------------------------------------------------------------------------------

namespace notas_pendentes {

int64_t gravar(const json::Object& documento) {
    db::Query q(startup::banco());
    q.setSql(
        "insert into nota_fiscal_pendente (chave_nfe, serie_id, documento, json, datacriacao) "
        "values (?, ?, ?, ?, ?)");
    q.bind(1, documento["chave_nfe"].asString());
    q.bind(2, documento["serie_id"].asInteger());
    q.bind(3, documento["documento"].asInteger());
    q.bind(4, startup::saleDocumentText(documento));
    q.bind(5, startup::AgoraIso());
    q.execSql();
    return q.lastInsertRowId();
}

void atualizar(int64_t id, const json::Object& documento) {
    db::Query q(startup::banco());
    q.setSql("update nota_fiscal_pendente set chave_nfe = ?, json = ? where id = ?");
    q.bind(1, documento["chave_nfe"].asString());
    q.bind(2, startup::saleDocumentText(documento));
    q.bind(3, id);
    q.execSql();
}

std::vector<int64_t> ids() {
    return startup::storedRowIds(ReservaNotaPendente::kTabela);
}

namespace {

// An item of a sale: an object naming its product (a number, or a text that is not blank) and its
// quantity (a number other than 0, or a text holding one, as a stored row may carry it). An item
// of nothing, or of a quantity that is no number, was never sold: the note could not declare it.
bool item(const json::Value& v) {
    if (!v.isObject()) return false;
    const json::Object& o = v.asObject();
    const json::Value* produto = o.find("produto_id");
    const json::Value* quantidade = o.find("quantidade");
    if (!produto || !quantidade) return false;
    if (!produto->isNumber() && !(produto->isString() && !trimBlanks(produto->stringRef()).empty()))
        return false;
    if (!quantidade->isNumber() && !quantidade->isString()) return false;
    try {
        const double q = quantidade->asNumber();
        return std::isfinite(q) && q != 0;
    } catch (const json::ConversionError&) {
        return false;
    }
}

// A stored copy is the sale its note declares, numbered and with its items, each an item. A text
// that reads as JSON and holds no such sale ("{}", a status alone, items that are null or empty
// objects, items of no product or of no quantity) is no copy: queued, it would go up as an empty
// sale or a sale of nothing, so it cannot be read, as a text that is no JSON cannot.
void conferirCopia(const json::Object& documento) {
    const json::Value* itens = documento.find("itens");
    if (documento["documento"].asInteger() <= 0 || !itens || !itens->isArray() || itens->asArray().empty())
        throw std::runtime_error("não é uma cópia fiscal (sem número ou sem itens)");
    for (const json::Value& v : itens->asArray())
        if (!item(v)) throw std::runtime_error("não é uma cópia fiscal (item sem produto ou sem quantidade)");
}

}  // namespace

std::optional<Nota> ler(int64_t id) {
    db::Query q(startup::banco());
    q.setSql("select json from nota_fiscal_pendente where id = ?");
    q.bind(1, id);
    q.open();
    std::optional<Nota> nota;
    if (!q.eof()) nota = Nota{id, json::parseObject(q.field(0).asString())};
    q.close();
    if (nota) conferirCopia(nota->documento);
    return nota;
}

namespace {

// A line of log_contabil about the copy.
void registrar(const std::string& mensagem, const json::Object& documento) {
    try {
        startup::GravarLog(mensagem + " documento :" + documento["documento"].asString(), "log_contabil");
    } catch (...) {
        // The log failing must not stop the resolution.
    }
}

// Why a stored copy could not be read (nota null; id 0, the list) or resolved.
void registrarFalha(int64_t id, const Nota* nota, const std::string& motivo) {
    if (nota)
        registrar("Nota pendente não resolvida: " + motivo, nota->documento);
    else if (id == 0)
        registrar("Notas pendentes ilegíveis: " + motivo, json::Object{});
    else
        registrar("Nota pendente " + std::to_string(id) + " ilegível: " + motivo, json::Object{});
}

// The table's rows, each read by ler, a failure in log_contabil.
startup::StoredRows<Nota> linhas() {
    return {.table = ReservaNotaPendente::kTabela, .ids = &ids, .read = &ler, .failed = &registrarFalha};
}

}  // namespace

std::vector<Nota> todas() {
    return startup::readStoredRows(linhas());
}

bool enfileirar(int64_t id, const json::Object& documento) {
    db::Transaction tx(startup::banco());
    db::Query q(startup::banco());
    q.setSql("delete from nota_fiscal_pendente where id = ?");
    q.bind(1, id);
    if (q.execSql() != 1) return false;
    startup::upload_queue::insert(startup::buildQueueEntry(startup::kEntradaVenda, documento));
    tx.commit();
    return true;
}

}  // namespace notas_pendentes

// ---- who works on which copy -------------------------------------------------------------------

bool ReservaNotaPendente::reservar(int64_t id) {
    return reserva_.hold(kTabela, id);
}

// ---- the resolution ----------------------------------------------------------------------------

namespace {

using notas_pendentes::registrar;

bool pendente(const json::Object& documento) {
    return documento["status"].asString() == kStatusPendente &&
           !trimBlanks(documento["xml"].asString()).empty();
}

// The password of the certificate the note was signed with: the stored copy leaves it out, the
// local table keeps it.
std::string senhaDoCertificado(const std::string& arquivo) {
    db::Query q(startup::banco());
    q.setSql("select senha from parametros_certificado where trim(file_name) = ? limit 1");
    q.bind(1, arquivo);
    q.open();
    std::string senha = q.eof() ? std::string() : q.field(0).asString();
    q.close();
    return std::string(trimBlanks(senha));
}

// The authority of the stored note: its state, model and environment, with the certificate it
// was signed with.
f::AuthorityConfig autoridadeDaNota(const json::Object& documento, const f::NoteIdentity& nota, int tpEmis) {
    const json::Value& certificado = documento["certificado"];
    const std::string nome(
        trimBlanks(certificado.isObject() ? certificado.asObject()["file_name"].asString() : ""));
    const fs::path arquivo =
        nome.empty() ? fs::path() : platform::paths::safeChild(PastaCertificados(), nome);
    std::error_code ec;
    if (arquivo.empty() || !fs::is_regular_file(arquivo, ec))
        throw std::runtime_error("Certificado não encontrado");
    const f::Certificate cert = f::Certificate::loadPkcs12(arquivo, senhaDoCertificado(nome));
    const int modelo = std::stoi(nota.key.substr(20, 2));
    const std::string uf = f::ufOfCode(std::stoi(nota.key.substr(0, 2)));
    f::AuthorityConfig config = ConfigurarAutoridade(uf, modelo, nota.tpAmb, cert);
    config.authoriser = f::contingencyAuthoriser(uf, tpEmis, modelo);
    return config;
}

enum class Desfecho { Enfileirar, Manter };

// Asks the authority about one stored note and records what it says on the copy.
Desfecho resolver(json::Object& documento, int64_t usuarioId, const startup::WaitFor& waitFor,
                  const std::atomic<bool>* parar) {
    const std::string xml = XmlDocumentoFiscal(documento);
    const f::LoadedNote carregada = f::loadNote(xml);
    const f::NoteIdentity nota = f::identityOfNote(xml);
    f::AuthorityConfig config = autoridadeDaNota(documento, nota, carregada.tpEmis);
    if (parar) {
        config.send = [parar](const platform::http::Request& pedido) {
            platform::http::Request r = pedido;
            r.progress = [parar](int64_t, int64_t) { return !parar->load(); };
            return platform::http::perform(r);
        };
    }

    f::NoteSituation situacao;
    std::optional<f::AuthorizationResult> reenvio;
    std::optional<f::NoteSituation> depoisDoReenvio;
    startup::runWaiting(waitFor, [&] {
        f::AuthorityClient cliente(config);
        if (parar) {
            cliente.setSleep([parar](long ms) {
                for (long passado = 0; passado < ms && !parar->load(); passado += 50)
                    std::this_thread::sleep_for(std::chrono::milliseconds(std::min(50L, ms - passado)));
                if (parar->load()) throw f::WebServiceError("Consulta à SEFAZ interrompida");
            });
        }
        situacao = cliente.queryNote(xml);
        // Not in the authority's base: it never got the note, which goes again as it was signed.
        if (situacao.cStat == 217) {
            reenvio = cliente.authorize(xml, "1");
            // A duplicate or a late sending proves neither an authorisation nor a refusal: the
            // authority is asked what it holds (a first sending still in flight when it said 217 is
            // in its base now, with its protocol).
            if (f::onlySituationResolves(reenvio->cStat())) depoisDoReenvio = cliente.queryNote(xml);
        }
    });

    int cStat = situacao.cStat;
    std::optional<f::Protocol> protocolo = situacao.protocol;
    std::string nfeProc = situacao.nfeProc;
    std::string motivo = situacao.xMotivo;
    std::string como = " (consultada)";
    if (depoisDoReenvio) {
        if (const int tratado = depoisDoReenvio->handledStatus(); tratado != 100 && tratado != 110) {
            registrar("Nota pendente reenviada sem solução: " + std::to_string(reenvio->cStat()) + " - " +
                          reenvio->xMotivo() + "; consulta: " + std::to_string(depoisDoReenvio->cStat) +
                          " - " + depoisDoReenvio->xMotivo,
                      documento);
            return Desfecho::Manter;
        }
        cStat = depoisDoReenvio->cStat;
        protocolo = depoisDoReenvio->protocol;
        nfeProc = depoisDoReenvio->nfeProc;
        motivo = depoisDoReenvio->xMotivo;
        como = " (consultada depois do reenvio: " + std::to_string(reenvio->cStat()) + ")";
    } else if (reenvio) {
        como = " (reenviada)";
        cStat = reenvio->cStat();
        protocolo = reenvio->protocol;
        nfeProc = reenvio->nfeProc;
        motivo = reenvio->xMotivo();
        const int tratado = f::statusAsHandled(cStat);
        // A paralysed authority did not take the note: it is sent again later.
        if (tratado == 108 || tratado == 109) {
            registrar("Nota pendente não reenviada: " + std::to_string(cStat) + " - " + motivo, documento);
            return Desfecho::Manter;
        }
    } else if (const int tratado = situacao.handledStatus(); tratado != 100 && tratado != 110) {
        registrar("Nota pendente sem solução da SEFAZ: " + std::to_string(cStat) + " - " + motivo, documento);
        return Desfecho::Manter;
    }

    json::Object sefaz = NovoRegistroSefaz(documento, usuarioId);
    const int tratado = RegistrarResposta(documento, sefaz, cStat, protocolo, nfeProc, nota.key, xml);
    // As in the recording, a denied note keeps no record of this answer.
    if (tratado != 110) {
        documento.removeAll("sefaz");
        documento.put("sefaz", std::move(sefaz));
    }
    registrar("Nota pendente resolvida: " + std::to_string(cStat) + " - " + motivo + como, documento);
    return Desfecho::Enfileirar;
}

}  // namespace

int ResolverNotasPendentes(int64_t usuarioId, const startup::WaitFor& waitFor,
                           const std::atomic<bool>* parar) {
    startup::StoredRows<notas_pendentes::Nota> linhas = notas_pendentes::linhas();
    linhas.resolve = [&](notas_pendentes::Nota& nota) {
        if (pendente(nota.documento) &&
            resolver(nota.documento, usuarioId, waitFor, parar) == Desfecho::Manter)
            return false;
        return notas_pendentes::enfileirar(nota.id, nota.documento);
    };
    return startup::resolveStoredRows(linhas, parar);
}

}  // namespace pdv::printing
