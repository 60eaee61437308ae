#include "startup/sync/data_download.h"

#include <QByteArray>
#include <QDateTime>

#include <algorithm>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/db/query.h"
#include "platform/db/transaction.h"
#include "platform/format/format.h"
#include "platform/text/ascii.h"
#include "startup/backoffice/assinatura.h"
#include "startup/backoffice/backoffice.h"
#include "startup/backoffice/model_request_http.h"
#include "startup/base/outgoing_request.h"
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

// Rows written per block: one key lookup and one batch of writes per block, and one progress
// report.
constexpr std::size_t kBloco = 5000;

bool tabelaDeParametros(std::string_view tabela) {
    for (const char* t :
         {"parametros_venda", "parametros_produto", "parametros_fiscal", "parametros_geral", "quv_pdv"}) {
        if (tabela == t) return true;
    }
    return false;
}

// The row's "id" as a whole number; nothing when it has none (the check refused every other form).
std::optional<int64_t> idDe(const json::Object& row) {
    const RowKey chave = rowKey(row.find("id"));
    if (!chave.whole()) return std::nullopt;
    return chave.value;
}

// Member names lose the blanks around them, as the columns they name do: " id " is the row's key.
void apararNomes(json::Object& row) {
    for (auto& [nome, valor] : row) {
        if (const std::string_view aparado = trimBlanks(nome); aparado.size() != nome.size())
            nome = std::string(aparado);
    }
}

std::string gradeDe(const json::Object& row) {
    const json::Value* g = row.find("gradeamento_id");
    return std::string(trimBlanks(g ? g->asString() : std::string()));
}

// The end of the block that starts at inicio: at most kBloco rows, and never two rows that the
// key lookup would take for the same local row, so each row sees the rows before it applied.
// For produtos two rows clash when they share the id and either has no grade or the grades are
// equal (a row without grade updates every variant of its id).
std::size_t fimDoBloco(const json::Array& linhas, std::size_t inicio, bool produtos) {
    std::unordered_map<int64_t, std::size_t> vistos;  // id -> its first row in the block
    vistos.reserve(std::min(kBloco, linhas.size() - inicio));
    std::size_t fim = inicio;
    for (; fim < linhas.size() && fim - inicio < kBloco; ++fim) {
        const json::Object& row = linhas[fim].asObject();
        const auto id = idDe(row);
        if (!id) continue;
        auto [it, novo] = vistos.try_emplace(*id, fim);
        if (novo) continue;
        if (!produtos) break;
        // Variants of one product: rare enough to compare with every earlier row of the id.
        const std::string grade = gradeDe(row);
        bool choque = false;
        for (std::size_t k = it->second; k < fim && !choque; ++k) {
            const json::Object& outra = linhas[k].asObject();
            if (idDe(outra) != id) continue;
            const std::string g = gradeDe(outra);
            choque = grade.empty() || g.empty() || g == grade;
        }
        if (choque) break;
    }
    return fim;
}

// The batch insert writes every row of a call with the columns of its first row: a block ends
// before a row whose members differ from the block's first row.
std::size_t fimDaForma(const json::Array& linhas, std::size_t inicio, std::size_t fim) {
    const json::Object& primeira = linhas[inicio].asObject();
    for (std::size_t i = inicio + 1; i < fim; ++i) {
        const json::Object& row = linhas[i].asObject();
        if (row.size() != primeira.size()) return i;
        for (std::size_t k = 0; k < row.size(); ++k) {
            if (row.name(k) != primeira.name(k)) return i;
        }
    }
    return fim;
}

// Whether two rows of the table share an id (then blocks end before a repeated key).
bool idsRepetidos(const json::Array& linhas) {
    std::vector<int64_t> ids;
    ids.reserve(linhas.size());
    for (const json::Value& v : linhas) {
        if (const auto id = idDe(v.asObject())) ids.push_back(*id);
    }
    std::sort(ids.begin(), ids.end());
    return std::adjacent_find(ids.begin(), ids.end()) != ids.end();
}

// After the key lookup: whether it marked the row as present. The lookup appends its mark to a
// row that had none, so only the last member needs a look.
bool marcada(const json::Object& row) {
    return !row.empty() && row.name(row.size() - 1) == "update" && row.value(row.size() - 1).asBoolean();
}

// Returns the rows written (rows with no column of the table are left out).
std::size_t aplicar(const std::string& nome, json::Array& linhas, const ProgressoTabela& progresso,
                    bool limpar) {
    const std::string tabela(trimBlanks(nome));
    const std::string minuscula = toLowerAscii(tabela);
    const bool caixa = minuscula == "financeiro_caixa";
    const bool produtos = minuscula == "produtos";
    const std::size_t total = linhas.size();
    for (json::Value& v : linhas) {
        if (!v.isObject()) throw std::runtime_error("registro que não é um objeto em " + tabela);
        apararNomes(v.asObject());
        // "update" is the mark of the key lookup; a row never brings its own.
        if (limpar) {
            while (v.asObject().remove("update")) {
            }
        }
    }

    db::Database& base = banco();
    db::Transaction tx(base);
    TConexao conexao;
    std::size_t ignorados = 0;
    if (caixa) {
        // Registers opened here learn their back-office ids; closed ones leave the local table.
        if (progresso) progresso(total ? 1 : 0, total);
        conexao.AtualizarLote(tabela, linhas, true);
        db::Query apagar(base);
        apagar.setSql("delete from financeiro_caixa where id = :id");
        for (const json::Value& v : linhas) {
            const json::Object& row = v.asObject();
            if (trimBlanks(row["status"].asString()) != "F") continue;
            const json::Value* id = row.find("id");
            if (!id || id->isNull()) continue;
            apagar.bind("id", db::paramFromJson(*id));
            apagar.execSql();
        }
    } else {
        const bool repetidos = idsRepetidos(linhas);
        std::size_t inicio = 0;
        json::Array parte;
        while (inicio < total) {
            const std::size_t fim = fimDaForma(
                linhas, inicio,
                repetidos ? fimDoBloco(linhas, inicio, produtos) : std::min(total, inicio + kBloco));
            if (progresso) progresso(inicio + 1, total);
            // A table that fits one block is written from its own array.
            const bool inteira = inicio == 0 && fim == total;
            json::Array& bloco = inteira ? linhas : parte;
            if (!inteira) {
                parte.clear();
                parte.reserve(fim - inicio);
                for (std::size_t i = inicio; i < fim; ++i)
                    parte.add(std::move(linhas[i]));
            }
            conexao.ChecaSQL(tabela, bloco);
            std::size_t presentes = 0;
            for (const json::Value& v : bloco)
                presentes += marcada(v.asObject());
            if (presentes < bloco.size()) ignorados += conexao.InserirLote(tabela, bloco);
            if (presentes > 0) conexao.AtualizarLote(tabela, bloco, false);
            if (!inteira) {
                for (std::size_t i = inicio; i < fim; ++i)
                    linhas[i] = std::move(parte[i - inicio]);
            }
            inicio = fim;
        }
    }
    tx.commit();
    if (progresso) progresso(total, total);
    if (tabelaDeParametros(minuscula) && sessionExists()) Sessao().LimparCache();
    return total - ignorados;
}

std::string agoraTela() {
    return platform::format::formatDateTime("dd/mm/yyyy hh:nn", QDateTime::currentDateTime());
}

}  // namespace

void AplicarRegistros(const std::string& tabela, json::Array& linhas, const ProgressoTabela& progresso) {
    (void)aplicar(tabela, linhas, progresso, true);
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
        TJsonSincronize dados;
        TRequisicao r;
        prepareTerminalRequest(r, "get",
                               "general/pdv/" + encodePathSegment(toLowerAscii(token_)) + "/download-refresh",
                               dataAuth_);
        relatar("Checando Atualização...");
        r.Executar(false, true);
        if (!(r.Status >= 200 && r.Status <= 207)) {
            relatar("Falha Critica API: " + r.Resposta, "erro");
            falhou_ = true;
        } else {
            relatar("Download Realizado");
            pausar(500ms);
            if (r.Status != 204) {
                relatar("Preparando Dados..");
                int64_t registros = 0;
                try {
                    dados.Carregar(r.Resposta);
                    registros = dados.Registros();
                    protocolo_ = dados.Protocolo();
                } catch (const std::exception& e) {
                    relatar(std::string("Falha ao ler a atualização: ") + e.what(), "erro");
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
    if (!falhou_) relatar("Sincronizado..  " + agoraTela(), "normal");
    return !falhou_;
}

bool DataDownloadPass::Aplicar(TJsonSincronize& dados) {
    linhasAplicadas_ = 0;
    bool marcas = false;
    if (const std::string problema = dados.Validar(&marcas); !problema.empty()) {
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
    for (std::size_t i = 0; i < n; ++i) {
        if (interrompido()) return false;
        try {
            const std::string tabela(trimBlanks(dados.NomeTabela(i)));
            if (!aplicarTabela(tabela, dados.SelecionarTabela(i), marcas)) return false;
        } catch (const std::exception& e) {
            relatar(e.what() + std::string(" Posicao:") + std::to_string(i), "erro");
            falhou_ = true;
            return false;
        }
    }
    return true;
}

bool DataDownloadPass::aplicarTabela(const std::string& tabela, json::Array& linhas, bool limpar) {
    try {
        linhasAplicadas_ += aplicar(
            tabela, linhas,
            [&](std::size_t linha, std::size_t total) {
                relatar("Atualizando: " + tabela + " " + std::to_string(linha) + "/" + std::to_string(total));
            },
            limpar);
        return true;
    } catch (const std::exception& e) {
        relatar("Falha: Processo Update: " + std::string(e.what()), "erro");
        falhou_ = true;
        return false;
    }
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
