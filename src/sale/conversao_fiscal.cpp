/*
 * Turns a sale into a fiscal document and records the outcome in the sale's JSON object.
 * ConverterVendaFiscal gives the copy a new series, company, document number and model, and clears
 * its ids and finance members. It then either posts the copy to the SAT/MFE bridge through
 * EnviarCFe or runs the emission and return steps from printing. After that it queues the copy and
 * may print it. EnviarCFe accepts the bridge's reply only when LerCFe, a libxml2 read that refuses
 * DTDs and network access, finds a CF-e with a key, a number, model 59 and a SAT series. Sessao
 * supplies the API host, the series, the next number and the printing choices, while
 * InformarCpfNota and CarregarContextoVenda work alone on a sale object.
 */
#include "sale/conversao_fiscal.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <QByteArray>

#include <climits>
#include <fstream>
#include <functional>
#include <memory>

#include "platform/db/query.h"
#include "platform/dialogs/dialogs.h"
#include "platform/paths/paths.h"
#include "platform/text/ascii.h"
#include "platform/text/numbers.h"
#include "printing/emissao_fiscal.h"
#include "startup/backoffice/model_request_http.h"
#include "startup/base/outgoing_request.h"
#include "startup/base/rotinas.h"
#include "startup/database/quv_conexao.h"
#include "startup/session/tobrik_pdv_sessao.h"
#include "startup/sync/fila_envio.h"

namespace pdv::sale {

namespace json = platform::json;
namespace dialogs = platform::dialogs;
using platform::text::trimBlanks;
using startup::Sessao;

namespace {

// Every member of that name goes, not just the first; a name that is absent is not an error.
void removerTodos(json::Object& o, std::string_view nome) {
    o.removeAll(nome);
}

// The member set once, after the members already there.
void substituir(json::Object& o, std::string_view nome, json::Value valor) {
    removerTodos(o, nome);
    o.put(std::string(nome), std::move(valor));
}

const json::Value& membro(const json::Object& o, std::string_view nome) {
    return o[nome];
}

// True only when t has from minimo to maximo characters and every one is an ASCII digit 0 to 9, so
// signs, blanks and decimal points fail.
bool somenteDigitos(std::string_view t, std::size_t minimo, std::size_t maximo) {
    if (t.size() < minimo || t.size() > maximo) return false;
    for (char c : t)
        if (c < '0' || c > '9') return false;
    return true;
}

// The finance of a converted sale belongs to the source sale: its members under the table names
// and under the names the sale document carries them by (EnfileirarVenda).
constexpr std::string_view kMembrosFinanceiros[] = {
    "financeiro",
    "financeiro_caixa",
    "financeiro_baixa",
    "financeiro_baixa_itens",
    "financeiro_liquidacao",
    "serie_fiscal",
    "financeiroBaixa",
    "financeiroBaixaItens",
    "financeiroLiquidacao",
};

// Writes the error and the copy's "documento" to the log_contabil log; any throw from the lookup
// or from the write is swallowed.
void registrarContabil(const std::string& erro, const json::Object& copia) {
    try {
        startup::GravarLog(erro + " documento :" + membro(copia, "documento").asString(), "log_contabil");
    } catch (...) {
        // The log itself failing must not stop the copy from being queued.
    }
}

// One step of the emission: an error is logged to log_contabil and the conversion goes on.
void emGuarda(json::Object& copia, const std::function<void()>& etapa) {
    std::string erro;
    try {
        etapa();
    } catch (const std::exception& e) {
        erro = e.what();
    } catch (...) {
        erro = "erro desconhecido";
    }
    if (!erro.empty()) registrarContabil(erro, copia);
}

// Replaces the sale's "sefaz" member with a failed result: "susesso" false plus the two given
// texts.
void falhaSefaz(json::Object& venda, const std::string& resumo, const std::string& resultado) {
    json::Object sefaz;
    sefaz.put("susesso", false);
    sefaz.put("resumo", resumo);
    sefaz.put("resultado", resultado);
    substituir(venda, "sefaz", std::move(sefaz));
}

// Logs to the default log and swallows any throw, so a failed log never interrupts the CF-e
// handling.
void registrar(const std::string& mensagem) {
    try {
        startup::GravarLog(mensagem);
    } catch (...) {
    }
}

// ---- The CF-e read with libxml2

struct LiberarDoc {
    // Deleter that lets unique_ptr free the parsed document on every return path of LerCFe.
    void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};

// Matches only elements without a namespace, so a CFe or a child element placed in an xmlns
// namespace is not found.
bool nomeSemNamespace(const xmlNode* n, const char* nome) {
    return n->type == XML_ELEMENT_NODE && n->ns == nullptr &&
           xmlStrEqual(n->name, reinterpret_cast<const xmlChar*>(nome));
}

// The one child element of that name; nothing when it is missing or repeated.
const xmlNode* filhoUnico(const xmlNode* pai, const char* nome) {
    const xmlNode* achado = nullptr;
    for (const xmlNode* c = pai->children; c; c = c->next) {
        if (!nomeSemNamespace(c, nome)) continue;
        // A second match makes the element ambiguous, and it is treated like a missing one.
        if (achado) return nullptr;
        achado = c;
    }
    return achado;
}

// The text of an element that holds only text.
std::optional<std::string> textoElemento(const xmlNode* n) {
    std::string t;
    for (const xmlNode* c = n->children; c; c = c->next) {
        // A child element, comment or CDATA node disqualifies the text. An empty element gives an
        // empty string, which the digit checks then refuse.
        if (c->type != XML_TEXT_NODE) return std::nullopt;
        if (c->content) t += reinterpret_cast<const char*>(c->content);
    }
    return t;
}

// Text of the single ide child called nome, required to be minimo to maximo digits. On failure
// motivo names the field, as in "ide/mod ausente ou inválido".
std::optional<std::string> campoIde(const xmlNode* ide, const char* nome, std::size_t minimo,
                                    std::size_t maximo, std::string& motivo) {
    const xmlNode* n = filhoUnico(ide, nome);
    std::optional<std::string> t = n ? textoElemento(n) : std::nullopt;
    if (!t || !somenteDigitos(*t, minimo, maximo)) {
        motivo = std::string("ide/") + nome + " ausente ou inválido";
        return std::nullopt;
    }
    return t;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

std::string EnderecoPonteSat(std::string_view host) {
    std::string h(trimBlanks(host));
    const auto doisPontos = h.rfind(':');
    bool comPorta = false;
    if (doisPontos != std::string::npos && doisPontos + 1 < h.size()) {
        const std::string_view porta = std::string_view(h).substr(doisPontos + 1);
        const std::string_view antes = std::string_view(h).substr(0, doisPontos);
        comPorta = somenteDigitos(porta, 1, 5) &&
                   (antes.find(':') == std::string_view::npos || (!antes.empty() && antes.back() == ']'));
    }
    return "http://" + h + (comPorta ? "" : ":9000") + "/send-cfe";
}

std::optional<CFe> LerCFe(std::string_view xml, std::string* motivo) {
    std::string porque;
    auto falha = [&](std::string m) -> std::optional<CFe> {
        if (motivo) *motivo = std::move(m);
        return std::nullopt;
    };
    // The checks run in order and stop at the first failure, whose reason goes to motivo when one
    // is given.
    if (xml.empty()) return falha("resposta vazia");
    // xmlReadMemory takes the length as an int, so longer input is refused before the cast.
    if (xml.size() > static_cast<std::size_t>(INT_MAX)) return falha("resposta grande demais");
    // NONET keeps the parser off the network, and NOERROR and NOWARNING stop libxml2 printing
    // diagnostics, because reasons are reported only through motivo.
    std::unique_ptr<xmlDoc, LiberarDoc> doc(
        xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "cfe.xml", nullptr,
                      XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    if (!doc) return falha("não é um XML bem formado");
    // Any document type declaration, internal or external, is refused.
    if (doc->intSubset || doc->extSubset) return falha("XML com DTD");
    const xmlNode* raiz = xmlDocGetRootElement(doc.get());
    if (!raiz || !nomeSemNamespace(raiz, "CFe")) return falha("o elemento raiz não é CFe");
    const xmlNode* inf = filhoUnico(raiz, "infCFe");
    if (!inf) return falha("infCFe ausente");
    std::string id;
    if (xmlChar* a = xmlGetNoNsProp(inf, reinterpret_cast<const xmlChar*>("Id"))) {
        id = reinterpret_cast<const char*>(a);
        xmlFree(a);
    }
    // The Id must be "CFe" followed by exactly 44 digits, 47 characters in all, and those 44
    // digits become chave.
    if (id.size() != 47 || id.compare(0, 3, "CFe") != 0 ||
        !somenteDigitos(std::string_view(id).substr(3), 44, 44))
        return falha("infCFe/@Id inválido");
    const xmlNode* ide = filhoUnico(inf, "ide");
    if (!ide) return falha("ide ausente");
    const auto numero = campoIde(ide, "nCFe", 1, 6, porque);
    if (!numero) return falha(porque);
    const auto modelo = campoIde(ide, "mod", 2, 2, porque);
    if (!modelo) return falha(porque);
    // The length check runs first, so a one-digit mod such as "5" fails as absent or invalid
    // rather than as not 59.
    if (*modelo != "59") return falha("ide/mod não é 59");
    const auto serie = campoIde(ide, "nserieSAT", 1, 9, porque);
    if (!serie) return falha(porque);
    CFe c;
    c.chave = id.substr(3);
    // stoll cannot throw here: these fields were checked to be digits only, at most 6 and 2 of
    // them.
    c.numero = std::stoll(*numero);
    c.modelo = std::stoll(*modelo);
    c.serieSat = *serie;
    return c;
}

// Posts the sale document to the SAT/MFE bridge and writes the outcome into venda. The return says
// only whether the back-office update was attempted, not whether the CF-e was authorised.
bool EnviarCFe(json::Object& venda, bool atualizarRetaguarda, const startup::WaitFor& waitFor) {
    startup::TRequisicao r;
    r.Metodo = "post";
    r.UrlBase = EnderecoPonteSat(Sessao().ConfHostApi());
    r.Corpo = startup::saleDocumentText(venda);
    bool respondeu = false;
    startup::runWaiting(waitFor, [&] { respondeu = r.Executar(); });

    // With no reply, a "msg" in the reply JSON is shown as a critical failure; without one, the
    // connection is reported as failed. Either way "sefaz" records the failure.
    if (!respondeu) {
        if (const auto msg = startup::textMember(r.RespostaJson, "msg")) {
            falhaSefaz(venda, "Falha ao enviar ao sefaz(critico)", *msg);
            dialogs::error(*msg);
        } else {
            falhaSefaz(venda, "Falhou", "Falha Conexao API MFE/SAT");
            dialogs::error("#0085 Falha Conexao API MFE/SAT\r\rCupom não foi gerado");
        }
    } else {
        std::string motivo;
        const std::optional<CFe> cfe = LerCFe(r.Resposta, &motivo);
        if (!cfe) {
            // Only a CF-e counts: whatever else the bridge said is a failure, never authorised.
            registrar("EnviarCFe: a resposta da API MFE/SAT não é um CF-e (" + motivo + ")");
            falhaSefaz(venda, "Falhou", "Resposta da API MFE/SAT não é um CF-e: " + motivo);
            dialogs::error("#0085 Resposta da API MFE/SAT não é um CF-e\r\rCupom não foi gerado");
        } else {
            // The raw reply is kept in the sale base64-encoded and flagged by encondeXML. It is
            // also written to cfeAux.xml in the application folder, and a failed file write is
            // only logged.
            substituir(venda, "encondeXML", true);
            substituir(venda, "xml", QByteArray::fromStdString(r.Resposta).toBase64().toStdString());
            const std::filesystem::path arquivo = platform::paths::applicationFolder() / "cfeAux.xml";
            {
                std::ofstream f(arquivo, std::ios::binary | std::ios::trunc);
                f.write(r.Resposta.data(), static_cast<std::streamsize>(r.Resposta.size()));
                if (!f) registrar("EnviarCFe: falha ao gravar " + arquivo.string());
            }
            substituir(venda, "chave_nfe", cfe->chave);
            substituir(venda, "cfe_numero", static_cast<long long>(cfe->numero));
            substituir(venda, "modelo_cfe", static_cast<long long>(cfe->modelo));
            substituir(venda, "nseriesat", cfe->serieSat);
            // A CF-e number of zero, such as "000000", still fills the key, model and series
            // members but leaves "status" and "sefaz" as they were.
            if (cfe->numero > 0) {
                substituir(venda, "status", "autorizada");
                json::Object sefaz;
                sefaz.put("susesso", true);
                sefaz.put("resumo", "Autorizado com sucesso");
                sefaz.put("resultado", "Autorizado com sucesso");
                substituir(venda, "sefaz", std::move(sefaz));
            }
        }
    }

    // Returns false here even after an authorised CF-e, because the flag controls only the
    // back-office update.
    if (!atualizarRetaguarda) return false;
    startup::TRequisicao p;
    const std::string id = membro(venda, "id").asString();
    // The body is built after the changes above, so the back office receives the CF-e members or
    // the failure recorded in "sefaz".
    const std::string corpo = startup::saleDocumentText(venda);
    bool atualizou = false;
    startup::runWaiting(waitFor, [&] {
        startup::prepararRequisicaoApi(p, "put", "sales/order/" + startup::encodePathSegment(id) + "/mfe");
        p.Corpo = corpo;
        atualizou = p.Executar();
    });
    if (!atualizou) {
        const auto msg = startup::textMember(p.RespostaJson, "msg");
        dialogs::error(msg ? *msg : "#0085 Falha Update API/MFE");
    }
    // True even when the PUT failed; that failure is only shown.
    return true;
}

// Reshapes copia into a new document of the given model, sends or emits it, queues it, and may
// print it with origem passed beside it.
void ConverterVendaFiscal(json::Object& copia, int64_t serieId, int64_t modeloDocumento, json::Object& origem,
                          const startup::WaitFor& waitFor) {
    startup::TSessao& s = Sessao();
    // The series and its company come first: a model without a default series ends the operation
    // before a number is drawn.
    const int64_t serie =
        serieId != 0 ? serieId
                     : platform::text::parseWhole<int64_t>(trimBlanks(s.SerieFiscal(modeloDocumento, false)))
                           .value_or(0);
    const std::string nSerie = s.SerieFiscal(modeloDocumento, true);
    const int64_t empresa = s.EmpresaSerieFiscal(modeloDocumento);
    const int64_t documento = s.ProximoDocumento(serie);

    removerTodos(copia, "n_serie");
    // A null id, set here on the sale and below on each item, leaves the copy without the source's
    // keys.
    substituir(copia, "id", nullptr);
    substituir(copia, "convertida", true);
    substituir(copia, "serie_id", static_cast<long long>(serie));
    substituir(copia, "n_serie", nSerie);
    substituir(copia, "empresa_id", static_cast<long long>(empresa));
    substituir(copia, "documento", static_cast<long long>(documento));
    substituir(copia, "pdv_id", static_cast<long long>(s.PdvId()));
    substituir(copia, "modeloDocumento", static_cast<long long>(modeloDocumento));
    // modeloDocumento 2 maps to model 65 and any other value to 55.
    substituir(copia, "modelo", modeloDocumento == 2 ? 65 : 55);
    substituir(copia, "modelo_conversao_id", nullptr);
    substituir(copia, "serie_conversao_id", nullptr);
    if (json::Value* itens = copia.find("itens"); itens && itens->isArray()) {
        for (json::Value& v : itens->asArray()) {
            if (!v.isObject()) continue;
            json::Object& item = v.asObject();
            substituir(item, "id", nullptr);
            // The taxable quantity and value are copies of the item's own quantidade and valor,
            // made before substituir removes anything. Entries that are not objects are left
            // alone.
            substituir(item, "tributavel_quantidade", json::Value(membro(item, "quantidade")));
            substituir(item, "tributavel_valor", json::Value(membro(item, "valor")));
        }
    }
    // Both naming forms of the finance members are dropped, so the copy carries none of the source
    // sale's finance.
    for (std::string_view nome : kMembrosFinanceiros)
        removerTodos(copia, nome);
    substituir(copia, "data_emissao", startup::AgoraIso());

    const bool sat = s.ConfSatMfe();
    // With SAT/MFE the return of EnviarCFe is ignored and the back office is not updated here.
    if (sat) {
        // A CF-e is the bridge's affair: it never goes to the NF-e authority.
        EnviarCFe(copia, false, waitFor);
    } else {
        // The user id is read once, before the guarded steps run.
        const int64_t usuario = s.UsuarioId;
        // Each step runs its requests through waitFor and shows its boxes here.
        emGuarda(copia, [&] { printing::EmitirDocumentoFiscal(copia, waitFor); });
        // The second step runs even when the first one failed, because each failure only reaches
        // log_contabil.
        emGuarda(copia, [&] { printing::GravarRetornoFiscal(copia, usuario, waitFor); });
    }

    // The copy is queued whatever the outcome, carrying whatever members EnviarCFe or the emission
    // steps set on it.
    startup::enqueueEntry(startup::kEntradaVenda, copia);

    // With direct printing configured no question is asked; otherwise the question defaults to
    // yes.
    const bool imprimir = s.ConfPrintDireto() ||
                          dialogs::service().question(dialogs::Icon::Information, dialogs::kDefaultTitle,
                                                      "Imprimir Nota Consumidor(Cupom Fiscal NFC-e)?", true);
    if (!imprimir) return;
    if (sat)
        s.ImprimirSat(copia, &origem);
    else
        s.ImprimirNfce(copia, &origem);
}

// Asks again until the answer is empty, cancelled, or accepted by ValidarCpfCnpj. Only an accepted
// text is stored in "cpf", as typed, without trimming.
void InformarCpfNota(json::Object& venda) {
    for (;;) {
        const std::optional<std::string> texto = dialogs::service().input(
            dialogs::kDefaultTitle, "Informe um cpf ou deixe em branco para prosseguir", "", false);
        if (!texto || trimBlanks(*texto).empty()) return;
        if (!startup::ValidarCpfCnpj(*texto, false)) {
            dialogs::information("CPf Invalido");
            continue;
        }
        substituir(venda, "cpf", *texto);
        return;
    }
}

// Builds an object holding "itens" from the sale's "desdobramento" (an empty array when that is
// not an array), the company and client rows, and the client's address fields copied to the top
// level as text.
json::Object CarregarContextoVenda(const json::Object& venda) {
    json::Object contexto;
    const json::Value& desdobramento = membro(venda, "desdobramento");
    contexto.put("itens", desdobramento.isArray() ? desdobramento : json::Value(json::Array{}));
    startup::TConexao c;
    // Runs a one-parameter query on the shared connection and returns its current row as JSON,
    // closing the query before the next call.
    auto linha = [&](const char* sql, const std::string& valor) {
        c.Qry.clearSql();
        c.Qry.setSql(sql);
        c.Qry.bind(1, valor);
        c.Qry.open();
        json::Object row = c.RegistroAtualJson();
        c.Qry.close();
        return row;
    };
    const std::string clienteId = membro(venda, "cliente_id").asString();
    contexto.put("empresa",
                 linha("select * from empresa where id = ?", membro(venda, "empresa_id").asString()));
    contexto.put("cliente", linha("select * from pessoas where id = ?", clienteId));
    // Only the row that is current after open is used, even if the client has several addresses.
    const json::Object endereco = linha("select * from pessoas_endereco where pessoa_id = ?", clienteId);
    for (const char* campo : {"endereco", "numero", "complemento", "bairro", "cidade", "uf", "cep"})
        contexto.put(campo, membro(endereco, campo).asString());
    return contexto;
}

}  // namespace pdv::sale
