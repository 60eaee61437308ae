// Local tables built from the back office's table definitions: creation, additive alteration,
// the fixed columns some tables must have, the choice of indexed columns and the phone index.
#include <QDateTime>

#include <string>
#include <unordered_set>

#include "platform/db/query.h"
#include "platform/db/transaction.h"
#include "platform/format/shop_clock.h"
#include "platform/text/ascii.h"
#include "startup/base/rotinas.h"
#include "startup/base/udm.h"
#include "startup/database/quv_conexao.h"

namespace pdv::startup {

namespace db = platform::db;

namespace {

using platform::text::toLowerAscii;
using platform::text::trimBlanks;
// Quotes every table, column and index name spliced into the statements below, apart from the
// fixed column literals in AjustarColunas and the fixed list for produtos_preco_venda.
const auto aspas = platform::text::quoteIdentifier;

// A name from outside as it may go into a log line: control characters become "?".
std::string paraLog(std::string_view nome) {
    std::string out;
    // Only the first 200 bytes are kept, so a long name from a definition cannot flood a log line.
    for (char c : nome.substr(0, 200))
        out += static_cast<unsigned char>(c) < ' ' || c == '\x7f' ? '?' : c;
    return out;
}

// Maps a definition's type to a local column type after trimming and lower-casing, so " Numeric "
// gives REAL. Any other value, such as varchar or date, falls back to TEXT.
std::string tipoLocal(const json::Value& tipo) {
    const std::string t = toLowerAscii(trimBlanks(tipo.asString()));
    if (t == "integer") return "INTEGER";
    if (t == "numeric") return "REAL";
    return "TEXT";
}

// An entry that is not an object, or has no column_name, yields an empty name. The callers pass
// every name through isPlainIdentifier, which decides whether it is refused.
std::string nomeColuna(const json::Value& entrada) {
    if (!entrada.isObject()) return {};
    const json::Value* v = entrada.asObject().find("column_name");
    return v ? std::string(trimBlanks(v->asString())) : std::string();
}

const json::Value& tipoColuna(const json::Value& entrada) {
    // A function-local static gives a reference that outlives the call when data_type is absent or
    // the entry is not an object.
    static const json::Value nulo;
    if (!entrada.isObject()) return nulo;
    const json::Value* v = entrada.asObject().find("data_type");
    return v ? *v : nulo;
}

// These two tables never get an index, even when their columns qualify in MontarIndice. Both
// CriarTabela and AlterarTabela check this, and it expects the name already in lower case.
bool semIndice(const std::string& tabelaMinuscula) {
    return tabelaMinuscula == "produtos_empresa" || tabelaMinuscula == "produtos_estoque";
}

// Column names of a table in lower case (empty when the table does not exist).
std::unordered_set<std::string> colunasLocais(std::string_view tabela) {
    std::unordered_set<std::string> nomes;
    db::Query q(banco());
    // The table name is matched case-insensitively, so a definition naming Vendas finds the local
    // vendas and its columns.
    q.setSql(
        "select p.name from sqlite_master m join pragma_table_info(m.name) p"
        " where m.type = 'table' and lower(m.name) = lower(:tabela)");
    q.bind("tabela", std::string(tabela));
    for (q.open(); !q.eof(); q.next())
        nomes.insert(toLowerAscii(trimBlanks(q.field(0).asString())));
    return nomes;
}

bool nomeEmUso(std::string_view nome) {
    db::Query q(banco());
    // Matches any schema object, table or index alike, case-insensitively. AlterarTabela uses it
    // to find a free index name.
    q.setSql("select 1 from sqlite_master where lower(name) = lower(:nome)");
    q.bind("nome", std::string(nome));
    q.open();
    return !q.eof();
}

// Runs one statement that must succeed: a failure is logged and raised with the statement.
void executarOuFalhar(const std::string& sql, const std::string& origem, const std::string& tabela) {
    // On failure the log gets the origin, the table and the message, then the statement itself.
    // The SchemaError thrown leaves the caller's transaction without its commit.
    try {
        db::Query q(banco());
        q.setSql(sql);
        q.execSql();
    } catch (const db::Error& e) {
        GravarLog(" " + origem + " : " + tabela + " " + e.what());
        GravarLog(sql);
        throw TConexao::SchemaError(e.what(), e.code(), sql);
    }
}

void recusar(TConexao::SchemaResult& r, const std::string& origem, std::string_view nome,
             std::string_view onde) {
    // The log gets the sanitized name, while recusados keeps the name exactly as received.
    GravarLog(" " + origem + " : nome recusado (" + std::string(onde) + "): " + paraLog(nome));
    r.recusados.emplace_back(nome);
}

// Extra local columns of a table created from a definition: name and declared type.
struct ColunaExtra {
    const char* nome;
    const char* tipo;
};

// Local columns appended after the definition's own when a table is created. Their types go into
// the SQL exactly as written; SQLite's type affinity ignores case and spacing.
std::vector<ColunaExtra> colunasExtras(const std::string& tabelaMinuscula) {
    if (tabelaMinuscula == "vendas" || tabelaMinuscula == "venda_itens" ||
        tabelaMinuscula == "financeiro_caixa") {
        return {{"finalizado", "text"}};
    }
    if (tabelaMinuscula == "produtos") {
        return {{"gradeamento_id", "integer"}, {"gtin_grade", "text"},    {"gtin_interno", "text"},
                {"descricao_1", "text"},       {"preco_custo_f", "REAL"}, {"preco_custo_g", "REAL"},
                {"saldo_disponivel", "REAL"},  {"localizacao", "text "}};
    }
    if (tabelaMinuscula == "produtos_preco_venda") return {{"produto_id", "integer"}};
    return {};
}

// The fixed text columns each table must have.
std::vector<const char*> colunasFixas(const std::string& tabelaMinuscula) {
    // Text columns AjustarColunas adds to an existing table that lacks them; names are lower-case
    // to match colunasLocais.
    if (tabelaMinuscula == "financeiro_caixa") return {"uuid"};
    if (tabelaMinuscula == "produtos") return {"localizacao"};
    if (tabelaMinuscula == "parametros_certificado") return {"file_name"};
    if (tabelaMinuscula == "financeiro_baixa_itens" || tabelaMinuscula == "financeiro_baixa" ||
        tabelaMinuscula == "financeiro_liquidacao") {
        return {"venda_id"};
    }
    return {};
}

}  // namespace

// Appends the column to the comma-separated index list and returns true only when it qualifies.
// Example: starting from an empty list, id then descricao_1 gives the quoted id with DESC, then a
// comma and the quoted descricao_1.
bool TConexao::MontarIndice(std::string_view coluna, std::string_view tabela, std::string& lista) {
    const std::string nome = toLowerAscii(trimBlanks(coluna));
    if (!isPlainIdentifier(nome)) return false;
    static const std::unordered_set<std::string> indexaveis = {
        "id",
        "nome",
        "ativo",
        "empresa_id",
        "produto_empresa_id",
        "produto_armazenamento_id",
        "tabela_id",
        "subgrupo_id",
        "hibrido_id",
        "hibrido_venda_id",
        "grupo_id",
        "unidade_id",
        "colecao_id",
        "gtin_interno",
        "gtin_grade",
        "gtin",
        "referencia",
        "ncm_id",
        "ncm",
        "produto_id",
        "produto_gradeamento_id",
        "gradeamento_id",
        "produto_estoque_id",
        "grade_item_id",
        "grade_id",
        "grade_item2_id",
    };
    const bool indexavel =
        indexaveis.count(nome) > 0 || nome.starts_with("data") || nome.starts_with("descricao");
    if (!indexavel) return false;
    // The id column of produtos is kept out of its index.
    if (nome == "id" && toLowerAscii(trimBlanks(tabela)) == "produtos") return false;
    const bool desc =
        nome == "id" || nome == "produto_id" || nome == "produto_empresa_id" || nome == "produto_estoque_id";
    if (!lista.empty()) lista += ',';
    lista += aspas(nome);
    if (desc) lista += " DESC ";
    return true;
}

// Builds one CREATE TABLE from the definition plus the local extras, then an index named
// IDX_<table>, both in one transaction. Refused columns are skipped and reported in recusados, not
// raised; a failing statement raises SchemaError.
TConexao::SchemaResult TConexao::CriarTabela(std::string_view tabela, const json::Array& colunas) {
    SchemaResult r;
    r.tabela = std::string(trimBlanks(tabela));
    if (!isPlainIdentifier(r.tabela)) {
        recusar(r, "CriarTabela", r.tabela, "tabela");
        return r;
    }
    const std::string minuscula = toLowerAscii(r.tabela);

    std::string sql = "CREATE TABLE " + aspas(r.tabela) + "(";
    std::string lista;
    std::unordered_set<std::string> declaradas;
    bool primeira = true;
    for (const json::Value& entrada : colunas) {
        const std::string nome = nomeColuna(entrada);
        if (!isPlainIdentifier(nome)) {
            recusar(r, "CriarTabela " + r.tabela, nome, "coluna");
            continue;
        }
        if (!primeira) sql += "\n,";
        primeira = false;
        sql += aspas(nome) + " " + tipoLocal(tipoColuna(entrada)) + " ";
        // SQLite accepts AUTOINCREMENT only on an INTEGER PRIMARY KEY, so the definition must type
        // hibrido_id as integer for the CREATE to succeed.
        if (toLowerAscii(nome) == "hibrido_id") sql += " PRIMARY KEY AUTOINCREMENT ";
        // Lower-cased so the lower-case extra names below match regardless of how the definition
        // spells them.
        declaradas.insert(toLowerAscii(nome));
        r.colunas.push_back(nome);
        MontarIndice(nome, r.tabela, lista);
    }
    // No SQL is run and criada is not set.
    if (r.colunas.empty()) {
        // Nothing to create: an empty definition, or only refused names.
        return r;
    }

    // Extra local columns; one the definition already declares is not declared twice.
    for (const ColunaExtra& extra : colunasExtras(minuscula)) {
        // Example: a produtos definition declaring GTIN_GRADE stores gtin_grade here. The extra of
        // that name is then skipped and listed in ignorados.
        if (declaradas.count(extra.nome)) {
            GravarLog(" CriarTabela : " + r.tabela + " já traz a coluna local " + extra.nome);
            r.ignorados.emplace_back(extra.nome);
            continue;
        }
        sql += std::string(", ") + aspas(extra.nome) + " " + extra.tipo;
        r.colunas.emplace_back(extra.nome);
    }
    // The grade and internal barcode columns of products are indexed after the definition's own.
    if (minuscula == "produtos") {
        // Declared ones already passed through MontarIndice in the loop; skipping them keeps a
        // column from appearing twice in the list.
        for (const char* c : {"gtin_grade", "gradeamento_id", "gtin_interno"}) {
            if (!declaradas.count(c)) MontarIndice(c, r.tabela, lista);
        }
    } else if (minuscula == "produtos_preco_venda") {
        // This replaces whatever list the definition's columns built with a fixed two-column
        // order.
        lista = "tabela_id desc, produto_id desc";
    }
    sql += ")";

    // The table and its index are created together or not at all.
    db::Transaction tx(banco());
    executarOuFalhar(sql, "CriarTabela", r.tabela);
    r.criada = true;
    if (!lista.empty() && !semIndice(minuscula)) {
        const std::string indice = "IDX_" + r.tabela;
        executarOuFalhar("CREATE INDEX " + aspas(indice) + " ON " + aspas(r.tabela) + "(" + lista + ");",
                         "CriarTabela", r.tabela);
        r.indice = indice;
    }
    tx.commit();
    return r;
}

// Only adds columns the local table lacks; existing columns are never changed or dropped. Only the
// added columns go into a new index.
TConexao::SchemaResult TConexao::AlterarTabela(std::string_view tabela, const json::Array& colunas) {
    SchemaResult r;
    r.tabela = std::string(trimBlanks(tabela));
    if (!isPlainIdentifier(r.tabela)) {
        recusar(r, "AlterarTabela", r.tabela, "tabela");
        return r;
    }
    const std::string minuscula = toLowerAscii(r.tabela);

    db::Transaction tx(banco());
    // Read inside the transaction, so the check and the ALTERs see the same schema.
    std::unordered_set<std::string> existentes = colunasLocais(r.tabela);
    std::string lista;
    for (const json::Value& entrada : colunas) {
        const std::string nome = nomeColuna(entrada);
        if (!isPlainIdentifier(nome)) {
            recusar(r, "AlterarTabela " + r.tabela, nome, "coluna");
            continue;
        }
        const std::string chave = toLowerAscii(nome);
        // A column already present is skipped silently and listed nowhere.
        if (existentes.count(chave)) continue;
        if (chave == "hibrido_id") {
            // SQLite cannot add a key column to an existing table.
            GravarLog(" AlterarTabela : " + r.tabela +
                      " coluna hibrido_id não pode ser chave de tabela existente");
            r.ignorados.push_back(nome);
            continue;
        }
        const std::string sql = "ALTER TABLE " + aspas(r.tabela) + " ADD " + aspas(nome) + " " +
                                tipoLocal(tipoColuna(entrada)) + " ";
        // A failed ADD does not stop the loop. It clears ok, only the first error message is kept,
        // and the column is left out of colunas and the index.
        if (!ExecutaSQL(sql, "AlterarTabela")) {
            r.ok = false;
            if (r.erro.empty()) r.erro = "falha ao incluir a coluna " + nome;
            continue;
        }
        // A name repeated in the same definition is added only once.
        existentes.insert(chave);
        r.colunas.push_back(nome);
        MontarIndice(nome, r.tabela, lista);
    }
    if (!lista.empty() && !semIndice(minuscula)) {
        // Example: vendas altered at 14:05 on 3 March 2025 gives IDX_vendas0303251405. A second
        // alteration in the same minute tries IDX_vendas0303251405_2, then _3, until nomeEmUso
        // finds the name free.
        const std::string base =
            "IDX_" + r.tabela + platform::format::shopNow().toString("ddMMyyhhmm").toStdString();
        std::string indice = base;
        for (int n = 2; nomeEmUso(indice); ++n)
            indice = base + "_" + std::to_string(n);
        executarOuFalhar("CREATE INDEX " + aspas(indice) + " ON " + aspas(r.tabela) + "(" + lista + ");",
                         "AlterarTabela", r.tabela);
        r.indice = indice;
    }
    tx.commit();
    return r;
}

TConexao::SchemaResult TConexao::AjustarColunas(std::string_view tabela) {
    SchemaResult r;
    r.tabela = std::string(trimBlanks(tabela));
    if (!isPlainIdentifier(r.tabela)) {
        recusar(r, "AjustarColunas", r.tabela, "tabela");
        return r;
    }
    const auto fixas = colunasFixas(toLowerAscii(r.tabela));
    // Tables with no fixed columns return before any transaction or query.
    if (fixas.empty()) return r;
    db::Transaction tx(banco());
    const auto existentes = colunasLocais(r.tabela);
    for (const char* coluna : fixas) {
        if (existentes.count(coluna)) continue;
        // The column name is one of the fixed literals, so it is spliced in unquoted.
        if (ExecutaSQL("alter table " + aspas(r.tabela) + " add " + coluna + " text;", "AjustarColunas")) {
            r.colunas.emplace_back(coluna);
        } else {
            r.ok = false;
            if (r.erro.empty()) r.erro = std::string("falha ao incluir a coluna ") + coluna;
        }
    }
    tx.commit();
    return r;
}

// Returns false when the phone index already exists and true after creating it. The name check is
// exact and case-sensitive, unlike nomeEmUso.
bool TConexao::CriarIndiceFone() {
    db::Query q(banco());
    q.setSql(
        "SELECT name \n"
        "FROM sqlite_master \n"
        "WHERE type = 'index' \n"
        "AND name = 'IDX_pessoa_fone_pessoa_id' ");
    q.open();
    if (!q.eof()) return false;
    q.close();
    // No transaction or logging wraps this, so an error from execSql reaches the caller directly.
    q.setSql("CREATE INDEX IDX_pessoa_fone_pessoa_id ON pessoas_fone(pessoa_id, ativo)");
    q.execSql();
    return true;
}

}  // namespace pdv::startup
