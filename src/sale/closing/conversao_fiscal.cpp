// The note's issuer group is named emit, as the layout names it: Qt's keyword must not hide it.
#define QT_NO_EMIT

#include "sale/closing/conversao_fiscal.h"

#include <QByteArray>

#include <exception>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>

#include "platform/db/query.h"
#include "platform/db/transaction.h"
#include "platform/dialogs/dialogs.h"
#include "platform/fiscal/leitura.h"
#include "platform/paths/paths.h"
#include "platform/text/ascii.h"
#include "platform/text/numbers.h"
#include "printing/fiscal/emissao_fiscal.h"
#include "printing/fiscal/notas_pendentes.h"
#include "startup/backoffice/backoffice.h"
#include "startup/backoffice/model_request_http.h"
#include "startup/base/outgoing_request.h"
#include "startup/base/rotinas.h"
#include "startup/base/udm.h"
#include "startup/database/quv_conexao.h"
#include "startup/session/tobrik_pdv_sessao.h"
#include "startup/sync/fila_envio.h"

namespace pdv::sale {

namespace json = platform::json;
namespace dialogs = platform::dialogs;
using platform::text::trimBlanks;
using startup::Sessao;

namespace {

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

void falhaSefaz(json::Object& venda, const std::string& resumo, const std::string& resultado) {
    json::Object sefaz;
    sefaz.put("susesso", false);
    sefaz.put("resumo", resumo);
    sefaz.put("resultado", resultado);
    substituir(venda, "sefaz", std::move(sefaz));
}

void registrar(const std::string& mensagem) {
    try {
        startup::GravarLog(mensagem);
    } catch (...) {
    }
}

// The message boxes of a piece of work that holds the database's write lock, shown once the work
// is over: no box waits for the operator while the other threads cannot write. A question or an
// input box, which needs its answer at once, is asked at once.
class CaixasAdiadas : public dialogs::DialogService {
  public:
    CaixasAdiadas() {
        anterior_ =
            dialogs::install(std::shared_ptr<dialogs::DialogService>(this, [](dialogs::DialogService*) {}));
    }
    ~CaixasAdiadas() override { mostrar(); }
    CaixasAdiadas(const CaixasAdiadas&) = delete;
    CaixasAdiadas& operator=(const CaixasAdiadas&) = delete;

    // Puts the previous service back and shows what was held, in order.
    void mostrar() noexcept {
        if (!ativo_) return;
        ativo_ = false;
        dialogs::install(anterior_);
        for (const Caixa& c : caixas_) {
            try {
                dialogs::service().message(c.icone, c.titulo, c.texto);
            } catch (...) {
            }
        }
        caixas_.clear();
    }

    void message(dialogs::Icon icone, const std::string& titulo, const std::string& texto) override {
        caixas_.push_back({icone, titulo, texto});
    }
    bool question(dialogs::Icon icone, const std::string& titulo, const std::string& texto,
                  bool sim) override {
        return anterior_ ? anterior_->question(icone, titulo, texto, sim) : false;
    }
    std::optional<std::string> input(const std::string& titulo, const std::string& texto,
                                     const std::string& inicial, bool senha) override {
        return anterior_ ? anterior_->input(titulo, texto, inicial, senha) : std::nullopt;
    }

  private:
    struct Caixa {
        dialogs::Icon icone;
        std::string titulo;
        std::string texto;
    };
    std::shared_ptr<dialogs::DialogService> anterior_;
    bool ativo_ = true;
    std::vector<Caixa> caixas_;
};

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
    try {
        const platform::fiscal::ReadCfe lido = platform::fiscal::readCfe(std::string(xml));
        CFe c;
        c.chave = lido.chave;
        c.numero = lido.nCFe;
        c.modelo = lido.mod;
        c.serieSat = lido.nserieSAT;
        return c;
    } catch (const std::exception& e) {
        if (motivo) *motivo = e.what();
        return std::nullopt;
    }
}

bool EnviarCFe(json::Object& venda, bool atualizarRetaguarda, const startup::WaitFor& waitFor) {
    startup::TRequisicao r;
    r.Metodo = "post";
    r.UrlBase = EnderecoPonteSat(Sessao().ConfHostApi());
    r.Corpo = startup::saleDocumentText(venda);
    bool respondeu = false;
    startup::runWaiting(waitFor, [&] { respondeu = r.Executar(); });
    bool autorizado = false;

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
            if (cfe->numero > 0) {
                autorizado = true;
                substituir(venda, "status", "autorizada");
                json::Object sefaz;
                sefaz.put("susesso", true);
                sefaz.put("resumo", "Autorizado com sucesso");
                sefaz.put("resultado", "Autorizado com sucesso");
                substituir(venda, "sefaz", std::move(sefaz));
            }
        }
    }

    if (!atualizarRetaguarda) return autorizado;
    startup::TRequisicao p;
    const std::string id = membro(venda, "id").asString();
    const std::string corpo = startup::saleDocumentText(venda);
    const bool atualizou = startup::chamarApi(
        p, {"put", "sales/order/" + startup::encodePathSegment(id) + "/mfe", "", corpo}, waitFor);
    if (!atualizou) {
        const auto msg = startup::textMember(p.RespostaJson, "msg");
        dialogs::error(msg ? *msg : "#0085 Falha Update API/MFE");
    }
    return autorizado && atualizou;
}

namespace {

// The sale's copy made a fiscal note's: no id, the series and company of the model, the number
// left for the transaction, the items' taxable amounts, no financial members, issued now.
void prepararCopia(json::Object& copia, startup::TSessao& s, int64_t serie, const std::string& nSerie,
                   int64_t empresa, int64_t modeloDocumento) {
    removerTodos(copia, "n_serie");
    substituir(copia, "id", nullptr);
    substituir(copia, "convertida", true);
    substituir(copia, "serie_id", static_cast<long long>(serie));
    substituir(copia, "n_serie", nSerie);
    substituir(copia, "empresa_id", static_cast<long long>(empresa));
    substituir(copia, "documento", 0);  // the number comes with the transaction that stores the copy
    substituir(copia, "pdv_id", static_cast<long long>(s.PdvId()));
    substituir(copia, "modeloDocumento", static_cast<long long>(modeloDocumento));
    substituir(copia, "modelo", modeloDocumento == 2 ? 65 : 55);
    substituir(copia, "modelo_conversao_id", nullptr);
    substituir(copia, "serie_conversao_id", nullptr);
    if (json::Value* itens = copia.find("itens"); itens && itens->isArray()) {
        for (json::Value& v : itens->asArray()) {
            if (!v.isObject()) continue;
            json::Object& item = v.asObject();
            substituir(item, "id", nullptr);
            substituir(item, "tributavel_quantidade", json::Value(membro(item, "quantidade")));
            substituir(item, "tributavel_valor", json::Value(membro(item, "valor")));
        }
    }
    for (std::string_view nome : kMembrosFinanceiros)
        removerTodos(copia, nome);
    substituir(copia, "data_emissao", startup::AgoraIso());
}

// A CF-e goes to the bridge; an NF-e or NFC-e to the authority, its status put back when it never
// left. A note still pending stays stored; any other is queued for the back office.
void entregarCopia(json::Object& copia, bool sat, int64_t usuario, bool comNota,
                   const std::optional<json::Value>& statusAnterior, int64_t guardada,
                   const startup::WaitFor& waitFor) {
    if (sat) {
        // A CF-e is the bridge's affair: it never goes to the NF-e authority.
        EnviarCFe(copia, false, waitFor);
    } else {
        printing::EnvioFiscal envio = printing::EnvioFiscal::NaoEnviado;
        // Each step runs its requests through waitFor and shows its boxes here.
        emGuarda(copia, [&] { printing::GravarRetornoFiscal(copia, usuario, waitFor, &envio); });
        // A note that never left keeps the status the copy had.
        if (comNota && envio == printing::EnvioFiscal::NaoEnviado) {
            if (statusAnterior)
                copia.set("status", *statusAnterior);
            else
                copia.removeAll("status");
        }
    }

    if (membro(copia, "status").asString() == printing::kStatusPendente) {
        // No answer proved anything: the note stays stored until the authority says what it holds.
        printing::notas_pendentes::atualizar(guardada, copia);
    } else {
        printing::notas_pendentes::enfileirar(guardada, copia);
    }
}

// Printed at once when the terminal prints directly, else when the operator says so.
void imprimirCopia(startup::TSessao& s, json::Object& copia, json::Object& origem, bool sat) {
    const bool imprimir = s.ConfPrintDireto() ||
                          dialogs::service().question(dialogs::Icon::Information, dialogs::kDefaultTitle,
                                                      "Imprimir Nota Consumidor(Cupom Fiscal NFC-e)?", true);
    if (!imprimir) return;
    if (sat)
        s.ImprimirSat(copia, &origem);
    else
        s.ImprimirNfce(copia, &origem);
}

}  // namespace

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
    const int64_t usuario = s.UsuarioId;
    const bool sat = s.ConfSatMfe();

    // Copies a stop left behind go first, so they reach the queue before this one.
    printing::ResolverNotasPendentes(usuario, waitFor);

    prepararCopia(copia, s, serie, nSerie, empresa, modeloDocumento);

    // The set-up may fetch the certificate and show boxes: before the transaction.
    std::optional<printing::ConfiguracaoFiscal> config;
    std::exception_ptr falhaConfiguracao;
    if (!sat) {
        try {
            config = printing::ConfigurarDocumentoFiscal(copia, waitFor);
        } catch (...) {
            falhaConfiguracao = std::current_exception();
        }
    }

    // A note that is never made (the set-up or the filling stopped) takes no number and leaves no
    // copy: its error is logged and passed on.
    const auto semNota = [&copia](std::exception_ptr falha) {
        copia.set("documento", 0);
        if (!falha) falha = std::make_exception_ptr(std::runtime_error("Nota fiscal não gerada"));
        emGuarda(copia, [&] { std::rethrow_exception(falha); });
        std::rethrow_exception(falha);
    };
    if (!sat && !config) semNota(falhaConfiguracao);

    // The number, the signed note and the stored copy are one transaction: a number is never used
    // without its copy, and a note never leaves the terminal before it is stored.
    const json::Value* status = copia.find("status");
    const std::optional<json::Value> statusAnterior =
        status ? std::optional<json::Value>(*status) : std::nullopt;
    bool comNota = false;
    std::exception_ptr falhaEmissao;
    printing::ReservaNotaPendente reserva;
    int64_t guardada = 0;
    {
        CaixasAdiadas caixas;
        platform::db::Transaction transacao(startup::banco());
        copia.set("documento", static_cast<long long>(s.ProximoDocumento(serie)));
        if (!sat) {
            try {
                printing::EmitirDocumentoFiscal(copia, &*config, nullptr);
            } catch (...) {
                falhaEmissao = std::current_exception();
            }
            comNota = !trimBlanks(membro(copia, "xml").asString()).empty();
            if (comNota) copia.set("status", std::string(printing::kStatusPendente));
        }
        if (sat || comNota) {
            guardada = printing::notas_pendentes::gravar(copia);
            reserva.reservar(guardada);
            transacao.commit();
        }
    }
    // Rolled back: the number stays free for the next note.
    if (!sat && !comNota) semNota(falhaEmissao);
    // A note made is stored; an error beside it is logged, as the recording's are.
    if (falhaEmissao) emGuarda(copia, [&] { std::rethrow_exception(falhaEmissao); });

    entregarCopia(copia, sat, usuario, comNota, statusAnterior, guardada, waitFor);
    imprimirCopia(s, copia, origem, sat);
}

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

json::Object CarregarContextoVenda(const json::Object& venda) {
    json::Object contexto;
    const json::Value& desdobramento = membro(venda, "desdobramento");
    contexto.put("itens", desdobramento.isArray() ? desdobramento : json::Value(json::Array{}));
    startup::TConexao c;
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
    const json::Object endereco = linha("select * from pessoas_endereco where pessoa_id = ?", clienteId);
    for (const char* campo : {"endereco", "numero", "complemento", "bairro", "cidade", "uf", "cep"})
        contexto.put(campo, membro(endereco, campo).asString());
    return contexto;
}

}  // namespace pdv::sale
