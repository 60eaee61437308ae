#include "startup/sync/data_download.h"

#include <QCoreApplication>
#include <QDateTime>

#include <atomic>
#include <filesystem>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/db/query.h"
#include "platform/db/transaction.h"
#include "platform/format/shop_clock.h"
#include "platform/paths/paths.h"
#include "platform/text/ascii.h"
#include "startup/backoffice/assinatura.h"
#include "startup/backoffice/backoffice.h"
#include "startup/backoffice/model_request_http.h"
#include "startup/base/outgoing_request.h"
#include "startup/base/rotinas.h"
#include "startup/base/sync_flags.h"
#include "startup/base/udm.h"
#include "startup/database/quv_conexao.h"
#include "startup/session/tobrik_pdv_sessao.h"
#include "startup/sync/jsonObject.h"

namespace pdv::startup {

namespace db = platform::db;
namespace json = platform::json;
using platform::text::toLowerAscii;
using platform::text::trimBlanks;
using namespace std::chrono_literals;

namespace {

// Rows written per block: one key lookup and one batch of writes per block.
constexpr std::size_t kBloco = 5000;

bool tabelaDeParametros(std::string_view tabela) {
    for (const char* t :
         {"parametros_venda", "parametros_produto", "parametros_fiscal", "parametros_geral", "quv_pdv"}) {
        if (tabela == t) return true;
    }
    return false;
}

// The "id" v holds as a whole number; nothing when there is none (the check refused every other
// form).
std::optional<int64_t> idDe(const json::Value* v) {
    const RowKey chave = rowKey(v);
    if (!chave.whole()) return std::nullopt;
    return chave.value;
}

// The row's "id" as a whole number.
std::optional<int64_t> idDe(const json::Object& row) {
    return idDe(row.find("id"));
}

// Member names lose the blanks around them, as the columns they name do: " id " is the row's key.
void apararNomes(json::Object& row) {
    for (std::size_t i = 0; i < row.size(); ++i) {
        const std::string& nome = row.name(i);
        if (const std::string_view aparado = trimBlanks(nome); aparado.size() != nome.size())
            row.rename(i, std::string(aparado));
    }
}

std::string gradeDe(const json::Object& row) {
    const json::Value* g = row.find("gradeamento_id");
    return std::string(trimBlanks(g ? g->asString() : std::string()));
}

// A row's members lose the blanks around their names, and "update" (the mark of the key lookup)
// goes, as the rows of a pass come from its reply.
void prepararLinha(json::Object& row) {
    apararNomes(row);
    row.removeAll("update");
}

// Writes one table's rows, handed over one at a time, in one transaction: the rows go in blocks
// of at most kBloco through one key lookup and one batch of writes each. A block ends before a
// row whose members differ from the block's first row (the batch insert writes a call's rows with
// its first row's columns) and before a row that the key lookup would take for the same local row
// as an earlier row of the block, so each row sees the rows before it applied. For produtos two
// rows clash when they share the id and either has no grade or the grades are equal (a row
// without grade updates every variant of its id). The batch writes open no savepoint of their
// own: a failure rolls the whole table back.
class GravadorTabela {
  public:
    // Rows written go to descartar when given, to be freed or used again elsewhere; the next
    // block then comes from novoLote (an empty array, maybe with room).
    using Descarte = std::function<void(json::Array&&)>;
    using NovoLote = std::function<json::Array()>;

    GravadorTabela(const std::string& nome, std::size_t total, const ProgressoTabela& progresso,
                   Descarte descartar = {}, NovoLote novoLote = {})
        : tabela_(trimBlanks(nome)),
          minuscula_(toLowerAscii(tabela_)),
          caixa_(minuscula_ == "financeiro_caixa"),
          produtos_(minuscula_ == "produtos"),
          total_(total),
          progresso_(progresso),
          descartar_(std::move(descartar)),
          novoLote_(std::move(novoLote)),
          tx_(banco()) {
        chaves_.reserve(kBloco);
        bloco_.reserve(kBloco);
        conexao_.setCallerRollsBack(true);
    }

    // registro: an object. mesmosNomes: its member names are those of the row added before it,
    // in the same order.
    void adicionar(json::Value&& registro, bool mesmosNomes) {
        if (progresso_) progresso_(vistas_ + 1, total_);
        const json::Object& row = registro.asObject();
        std::optional<int64_t> id;
        if (!caixa_) {
            // A row with the names of the row before has its "id" at the same place.
            if (!mesmosNomes || !lugarIdConhecido_) {
                lugarId_ = row.indexOf("id");
                lugarIdConhecido_ = true;
            }
            id = idDe(lugarId_ >= 0 ? &row.value(static_cast<std::size_t>(lugarId_)) : nullptr);
        }
        if (!bloco_.empty() && fimDoBloco(row, id, mesmosNomes)) gravarBloco();
        if (!caixa_) {
            if (id) chaves_.try_emplace(*id, bloco_.size());
        } else if (const json::Value* status = row.find("status");
                   status && trimBlanks(status->asString()) == "F") {
            // Registers opened here learn their back-office ids; closed ones leave the local table
            // once every row was applied.
            if (const json::Value* id = row.find("id"); id && !id->isNull()) fechados_.push_back(*id);
        }
        bloco_.add(std::move(registro));
        ++vistas_;
    }

    // Writes what is left and commits; returns the rows written.
    std::size_t concluir() {
        if (!bloco_.empty()) gravarBloco();
        if (!fechados_.empty()) {
            db::Query apagar(banco());
            apagar.setSql("delete from financeiro_caixa where id = :id");
            for (const json::Value& id : fechados_) {
                apagar.bind("id", db::paramFromJson(id));
                apagar.execSql();
            }
        }
        tx_.commit();
        if (tabelaDeParametros(minuscula_) && sessionExists()) Sessao().LimparCache();
        // The company's offset is read again once a table it is reached through has changed.
        if (minuscula_ == "empresa" || minuscula_ == "parametros_geral" || minuscula_ == "time_zone")
            platform::format::forgetShopOffset();
        return vistas_ - ignorados_;
    }

  private:
    // id: the row's, as idDe reads it.
    bool fimDoBloco(const json::Object& row, std::optional<int64_t> id, bool mesmosNomes) const {
        if (bloco_.size() >= kBloco) return true;
        if (caixa_) return false;  // every row an update by hibrido_id, in order
        // The row before is in the block and has the names of its first row.
        if (!mesmosNomes) {
            const json::Object& primeira = bloco_[0].asObject();
            if (row.size() != primeira.size()) return true;
            for (std::size_t k = 0; k < row.size(); ++k) {
                if (row.name(k) != primeira.name(k)) return true;
            }
        }
        if (!id) return false;
        const auto it = chaves_.find(*id);
        if (it == chaves_.end()) return false;
        if (!produtos_) return true;
        // Variants of one product: rare enough to compare with the block's rows from the id's first.
        const std::string grade = gradeDe(row);
        for (std::size_t k = it->second; k < bloco_.size(); ++k) {
            const json::Object& outra = bloco_[k].asObject();
            if (idDe(outra) != id) continue;
            const std::string g = gradeDe(outra);
            if (grade.empty() || g.empty() || g == grade) return true;
        }
        return false;
    }

    void gravarBloco() {
        if (caixa_) {
            conexao_.AtualizarLote(tabela_, bloco_, true);
        } else {
            // Every row of the block has the names of its first row, and none the mark "update"
            // before the key lookup sets it.
            constexpr auto forma = TConexao::Forma::Unica;
            const std::size_t presentes = conexao_.ChecaSQL(tabela_, bloco_, forma);
            if (presentes < bloco_.size()) ignorados_ += conexao_.InserirLote(tabela_, bloco_, 0, {}, forma);
            if (presentes > 0) conexao_.AtualizarLote(tabela_, bloco_, false, forma);
        }
        if (descartar_) {
            descartar_(std::move(bloco_));
            bloco_ = novoLote_ ? novoLote_() : json::Array();
            bloco_.clear();
            bloco_.reserve(kBloco);
        } else {
            bloco_.clear();
        }
        chaves_.clear();
    }

    const std::string tabela_;
    const std::string minuscula_;
    const bool caixa_;
    const bool produtos_;
    const std::size_t total_;
    const ProgressoTabela& progresso_;
    const Descarte descartar_;
    const NovoLote novoLote_;
    db::Transaction tx_;
    TConexao conexao_;
    json::Array bloco_;
    // The ids of the block's rows: id -> its first row in the block.
    std::unordered_map<int64_t, std::size_t> chaves_;
    std::vector<json::Value> fechados_;  // financeiro_caixa: ids of closed registers
    std::size_t vistas_ = 0;
    std::size_t ignorados_ = 0;
    // The place of "id" in the last row added (-1: it has none), once a row was added.
    int lugarId_ = -1;
    bool lugarIdConhecido_ = false;
};

// The file a pass's reply is saved to, under the working folder's temp/; one per pass, so two
// passes never share one.
std::filesystem::path arquivoDaResposta() {
    static std::atomic<unsigned> contador{0};
    const auto pasta = platform::paths::workingFolder() / "temp";
    std::filesystem::create_directories(pasta);
    return pasta / ("download-refresh-" + std::to_string(QCoreApplication::applicationPid()) + "-" +
                    std::to_string(++contador) + ".json");
}

// Removes the file when the pass ends, however it ends.
struct ArquivoTemporario {
    explicit ArquivoTemporario(std::filesystem::path p) : caminho(std::move(p)) {}
    ~ArquivoTemporario() {
        std::error_code ec;
        std::filesystem::remove(caminho, ec);
    }
    ArquivoTemporario(const ArquivoTemporario&) = delete;
    ArquivoTemporario& operator=(const ArquivoTemporario&) = delete;
    const std::filesystem::path caminho;
};

}  // namespace

void AplicarRegistros(const std::string& tabela, const json::Array& linhas,
                      const ProgressoTabela& progresso) {
    GravadorTabela gravador(tabela, linhas.size(), progresso);
    for (const json::Value& v : linhas) {
        if (!v.isObject()) throw std::runtime_error("registro que não é um objeto em " + tabela);
        json::Object row = v.asObject();
        prepararLinha(row);
        gravador.adicionar(json::Value(std::move(row)), false);
    }
    gravador.concluir();
}

DataDownloadPass::DataDownloadPass(std::string token, Relatar relatar, Pausar pausar)
    : token_(std::move(token)),
      relatar_(std::move(relatar)),
      pausar_(std::move(pausar)),
      verificador_(
          StructureChecker::Origem::Dados,
          [this](const std::string& texto, const std::string& tipo) { this->relatar(texto, tipo); },
          [this] { return baixarEstrutura(); },
          [this](const std::string& tabela) { return baixarTabela(tabela); }) {}

void DataDownloadPass::relatar(const std::string& texto, const std::string& tipo) {
    if (relatar_) relatar_(texto, tipo);
}

void DataDownloadPass::CompletarIndiceBusca() {
    try {
        if (!IndiceBuscaProdutosEmCarga()) return;
        relatar("Preparando Pesquisa de Produtos...");
        ContinuarIndiceBuscaProdutos(parar_, [this](std::chrono::milliseconds ms) { pausar(ms); });
    } catch (const std::exception& e) {
        relatar(std::string("Falha ao preparar a pesquisa de produtos: ") + e.what(), "erro");
    }
}

void DataDownloadPass::pausar(std::chrono::milliseconds ms) {
    if (pausar_) {
        pausar_(ms);
    } else {
        std::this_thread::sleep_for(ms);
    }
}

Resposta DataDownloadPass::baixarEstrutura() {
    TRequisicao r;
    prepareTerminalRequest(r, "GET", "general/pdv/table/full-ddl", dataAuth_);
    r.Executar(false);
    return Resposta{r.Status, r.Resposta};
}

Resposta DataDownloadPass::baixarTabela(const std::string& tabela) {
    TRequisicao r;
    r.Metodo = "get";
    r.UrlBase = UrlApi(HostPdv);
    r.Rota = "general/pdv/table/single-ddl";
    // The name was checked to be a plain identifier before it gets here.
    r.AdicionarHeader("table", tabela);
    signRequest(r, dataAuth_);
    r.Executar(true);
    return Resposta{r.Status, r.Resposta};
}

bool DataDownloadPass::BaixarAtualizacao() {
    falhou_ = false;
    linhasAplicadas_ = 0;
    verificador_.definirFalha(false);
    dataAuth_ = authDateNow();
    try {
        // The reply goes to disk, whatever its size, and is read from there.
        const ArquivoTemporario arquivo(arquivoDaResposta());
        TJsonSincronize dados;
        TRequisicao r;
        prepareTerminalRequest(r, "get",
                               "general/pdv/" + encodePathSegment(toLowerAscii(token_)) + "/download-refresh",
                               dataAuth_);
        relatar("Checando Atualização...");
        const bool recebida = r.ExecuteToFile(arquivo.caminho, true);
        if (!(r.Status >= 200 && r.Status <= 207)) {
            relatar("Falha Critica API: " + r.replyOrReason(), "erro");
            falhou_ = true;
        } else if (!recebida) {
            // A reply that could not be decoded or written is not an answer.
            relatar("Erro na thread: " + r.failureReason(), "erro");
            falhou_ = true;
        } else {
            relatar("Download Realizado");
            pausar(500ms);
            if (r.Status != 204) {
                relatar("Preparando Dados..");
                int64_t registros = 0;
                try {
                    dados.Carregar(arquivo.caminho);
                    registros = dados.Registros();
                    protocolo_ = dados.Protocolo();
                } catch (const std::exception& e) {
                    relatar(std::string("Erro na thread: ") + e.what(), "erro");
                    falhou_ = true;
                }
                if (!falhou_ && !verificador_.estruturaVerificada() && !verificador_.VerificarEstrutura())
                    falhou_ = true;
                if (!falhou_ && registros > 0) Aplicar(dados);
                if (!falhou_ && !interrompido()) confirmar();
            }
        }
    } catch (...) {
        SincronizarDados = false;
        throw;
    }
    SincronizarDados = false;
    if (!falhou_) relatar("Sincronizado..  " + AgoraNaTela(), "normal");
    return !falhou_;
}

namespace {

// Raised by the pass's reader of rows to end the reading: the reason was reported already.
struct PasseEncerrado {};

}  // namespace

// Hands each table's rows to its writer as the reply is read again: one table at a time, each
// in its own transaction, the next only when the one before was committed.
class DataDownloadPass::AplicadorDeTabelas : public TJsonSincronize::Leitor {
  public:
    AplicadorDeTabelas(DataDownloadPass& passe, const TJsonSincronize& dados)
        : passe_(passe), dados_(dados) {}

    void tabela(std::size_t indice) override {
        if (passe_.interrompido()) throw PasseEncerrado{};
        nome_ = std::string(trimBlanks(dados_.NomeTabela(indice)));
        indice_ = indice;
        progresso_ = [this](std::size_t linha, std::size_t total) {
            passe_.relatar("Atualizando: " + nome_ + " " + std::to_string(linha) + "/" +
                           std::to_string(total));
        };
        falhaDaTabela([&] {
            gravador_.emplace(
                nome_, dados_.TotalLinhas(indice), progresso_,
                [this](json::Array&& linhas) { descartar(std::move(linhas)); },
                [this] { return loteVazio(); });
        });
    }
    void linha(json::Value&& registro, bool mesmosNomes) override {
        falhaDaTabela([&] { gravador_->adicionar(std::move(registro), mesmosNomes); });
    }
    void fimTabela(std::size_t) override {
        falhaDaTabela([&] { passe_.linhasAplicadas_ += gravador_->concluir(); });
        gravador_.reset();
    }
    std::size_t indice() const { return indice_; }

  private:
    // A table that fails is rolled back whole and ends the pass.
    template <class F>
    void falhaDaTabela(F&& f) {
        try {
            f();
        } catch (const std::exception& e) {
            gravador_.reset();
            passe_.relatar("Falha: Processo Update: " + std::string(e.what()), "erro");
            passe_.falhou_ = true;
            throw PasseEncerrado{};
        }
    }

    DataDownloadPass& passe_;
    const TJsonSincronize& dados_;
    std::string nome_;
    std::size_t indice_ = 0;
    ProgressoTabela progresso_;
    std::optional<GravadorTabela> gravador_;
};

bool DataDownloadPass::Aplicar(TJsonSincronize& dados) {
    linhasAplicadas_ = 0;
    if (const std::string problema = dados.Validar(); !problema.empty()) {
        relatar(problema, "erro");
        falhou_ = true;
        return false;
    }
    const std::size_t n = dados.tableCount();
    // Every table is there before any row is written.
    for (std::size_t i = 0; i < n; ++i) {
        const std::string tabela(trimBlanks(dados.NomeTabela(i)));
        if (falhou_ || !verificador_.ValidarTabela(tabela, true) || verificador_.falhou()) {
            relatar("Tabela inexistente " + tabela, "erro");
            falhou_ = true;
            return false;
        }
    }
    AplicadorDeTabelas aplicador(*this, dados);
    try {
        dados.Percorrer(aplicador);
    } catch (const PasseEncerrado&) {
        return false;
    } catch (const std::exception& e) {
        relatar(e.what() + std::string(" Posicao:") + std::to_string(aplicador.indice()), "erro");
        falhou_ = true;
        return false;
    }
    return true;
}

bool DataDownloadPass::interrompido() {
    if (!parar_ || !parar_()) return false;
    // Left unconfirmed: the back office sends the same rows again after the next start.
    falhou_ = true;
    return true;
}

bool DataDownloadPass::confirmar() {
    TRequisicao r;
    prepareTerminalRequest(r, "PUT",
                           "general/pdv/" + encodePathSegment(toLowerAscii(token_)) +
                               "/confirm-download-refresh/" + encodePathSegment(protocolo_),
                           dataAuth_);
    relatar("Confirmando Atualização...");
    if (!r.Executar(true)) {
        falhou_ = true;
        relatar("Falha na Confirmação: " + r.Resposta, "erro");
        return false;
    }
    return true;
}

}  // namespace pdv::startup
