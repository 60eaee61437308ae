// The local SQL helper every routine creates for one piece of work, uses and frees.
//
// It gives ready query objects on this thread's connection to the local database, runs SQL
// scripts with their failures logged, turns rows into JSON and JSON objects into rows, and
// carries the batch routines that merge back-office rows into local tables. Creating one raises
// the data and picture download requests.
//
// Values always travel as bound parameters. Table names are checked against the plain identifier
// form and column names are taken only from the table's own columns, so neither can change what
// a statement does.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/db/query.h"
#include "platform/json/json.h"
#include "platform/table/table.h"

namespace pdv::startup {

namespace json = platform::json;

// A row key ("id", "hibrido_id") of rows that come from the back office, read one way everywhere:
// a whole number within 64 bits, as a JSON number or as digits in text. Absent, null and blank
// text are no key; anything else (a fraction, a number out of range, a boolean, other text) is
// not a key at all.
struct RowKey {
    enum class Form { None, Whole, Invalid };
    Form form = Form::None;
    int64_t value = 0;  // when Whole

    bool whole() const { return form == Form::Whole; }
    bool invalid() const { return form == Form::Invalid; }
};
RowKey rowKey(const json::Value* v);

class TConexao {
  public:
    // Never raises: a failure is logged "Create Conexao:" + message.
    TConexao();
    ~TConexao();
    TConexao(const TConexao&) = delete;
    TConexao& operator=(const TConexao&) = delete;

    platform::db::Query QryExec;  // INSERT and UPDATE built from JSON
    platform::db::Query Qry;      // the main query
    platform::db::Query Qry2;     // a second result set
    json::Array Colunas;  // column names of the table CarregarColunas loaded last: {"column_name": name}
    platform::db::Query* QryAtual;  // the query RegistroAtualJson reads (Qry after creation)

    // Runs a script of one or more statements, stopping at the first failure, which is logged
    // (" ExecutaSQL : " + origin + " " + message, then the SQL text) and not raised. Returns
    // false when a statement failed; erro, when given, then holds SQLite's message and the
    // statement that failed.
    bool ExecutaSQL(std::string_view sql, std::string_view origem, std::string* erro = nullptr);

    // Runs one statement on QryExec with its values bound in order; a failure is raised.
    void Executar(const std::string& sql, std::initializer_list<platform::db::Param> valores);

    // Loads the table's column names; raises "Tabela Invalida <name>" for an unknown table.
    void CarregarColunas(std::string_view tabela);
    bool ColunaExiste(std::string_view nome) const;
    // False (and logged) when the table does not exist locally.
    bool TabelaExiste(std::string_view tabela);

    // One object per row from the first; the query is left at its end. Null fields read as
    // empty text, 0 or false by their kind.
    static json::Array DataSetParaJson(platform::db::Query& consulta);
    static json::Array DataSetParaJson(platform::table::Table& tabela);
    json::Array ConsultaParaJson(bool segunda);
    json::Object RegistroJson();
    json::Object RegistroAtualJson();

    // Builds in QryExec (without running it) the INSERT of the members that are columns of the
    // table, in member order; an empty text is written as null.
    void MontarInsert(std::string_view tabela, json::Object& objeto);
    // MontarInsert and run it; with devolverId the new row's local key goes into "hibrido_id".
    void InserirJson(std::string_view tabela, json::Object& objeto, bool devolverId);
    // Removes "datacriacao" and updates the row by "id" ("hibrido_id" for vendas and
    // venda_itens) with every other member that is a column; null is written as ''.
    void AtualizarJson(std::string_view tabela, json::Object& objeto);
    // What a single-row update bound: its statement and its values in order, the row's key last.
    struct LinhaGravada {
        std::string sql;
        std::vector<platform::db::Param> valores;
    };
    // AtualizarJson, unless what it would bind stores exactly what anterior stored: anterior is
    // this connection's own last update of the same row, and the caller knows that nothing wrote
    // the row since. Values are the same when they are equal, or when one is an integer and the
    // other the same number as a double and the column's affinity is numeric (INTEGER, REAL or
    // NUMERIC), which stores both alike. True when the row was written; anterior becomes what
    // the row holds.
    bool AtualizarJsonSeMudou(std::string_view tabela, json::Object& objeto, LinhaGravada& anterior);

    // Turns objeto, once AtualizarJson wrote it to its row, into the row as a read of all the
    // table's columns gives it back (select *: the columns in table order, each read by its
    // declared kind as DataSetParaJson reads it), without reading: each bound value becomes what
    // its column's affinity stores, read back; members that are no column go. The columns the
    // update does not set (ColunasNaoGravadas) are taken from lidos, those columns of the row as
    // read. guardados receives the stored value of each column named in nomes. False when some
    // value's stored form is not derived here (a text with digits in a numeric column, a real in a
    // text column, an integral real of 2^51 or beyond or -0.0 in a numeric column) or lidos lacks
    // a column: objeto is then left as it was, and the caller reads the row instead.
    bool LerComoGravado(std::string_view tabela, json::Object& objeto, const json::Object& lidos,
                        const std::vector<std::string>& nomes, std::vector<platform::db::Param>& guardados);
    // The same, objeto left as it stands and linha receiving the row as read. A column lidos holds
    // is taken from lidos (the update does not set it) even where a member names it.
    bool LerComoGravado(std::string_view tabela, const json::Object& objeto, json::Object& linha,
                        const json::Object& lidos, const std::vector<std::string>& nomes,
                        std::vector<platform::db::Param>& guardados);
    // What LerComoGravado makes of objeto, found without changing it, when objeto's first members
    // are the table's columns in table order, spelt as the table spells them (each the first
    // member of its name): the members to replace, by place, and the count of columns;
    // AplicarTrocas then turns objeto into the row (the replaced values, the members after the
    // columns gone). ForaDeOrdem when objeto is not laid out so (LerComoGravado makes the row
    // beside it); NaoDerivado where LerComoGravado gives false.
    enum class NoLugar { Derivado, ForaDeOrdem, NaoDerivado };
    struct TrocasDaLinha {
        std::vector<std::pair<std::size_t, json::Value>> valores;
        std::size_t colunas = 0;
    };
    NoLugar TrocasComoGravado(std::string_view tabela, const json::Object& objeto, const json::Object& lidos,
                              const std::vector<std::string>& nomes,
                              std::vector<platform::db::Param>& guardados, TrocasDaLinha& trocas);
    static void AplicarTrocas(json::Object& objeto, TrocasDaLinha&& trocas);
    // InserirJson with devolverId, and linha the new row as a read of all the table's columns gives
    // it back (select *, as LerComoGravado reads), without reading: the rowid key column takes the
    // new rowid, each bound value its stored form read back, a column nothing is bound to (or
    // bound an empty text or null) a null read by its kind. False when some value's stored form is
    // not derived here, the caller bound the key, or an unbound column has a default: the row is
    // inserted all the same, and the caller reads it instead of linha.
    bool InserirJsonComoGravado(std::string_view tabela, json::Object& objeto, json::Object& linha);
    // How the column's stored values compare with a literal: numerica when its affinity is
    // INTEGER, REAL or NUMERIC (a literal number is compared as it is, a stored text is greater than
    // any number), binaria when its collation is BINARY (texts compare byte by byte). Empty when the
    // table has no such column.
    struct ComparacaoDaColuna {
        bool numerica = false;
        bool binaria = false;
    };
    std::optional<ComparacaoDaColuna> Comparacao(std::string_view tabela, std::string_view coluna);
    // A column of tabela that a join compares with a column of another table (outra.comparada).
    struct ChaveDaJuncao {
        const char* coluna;
        const char* outra;
        const char* comparada;
    };
    // Whether each join compares two numeric columns (Comparacao): then the row's stored key, bound
    // alone in its place, compares as the column did, and a query of the joined tables by the bound
    // keys reads what the join read. Asked once per database and schema version for each list (by
    // its address: a list that lives as long as the program).
    bool JuncoesNumericas(std::string_view tabela, std::span<const ChaveDaJuncao> chaves);
    // The columns of the table that AtualizarJson does not set when it writes objeto: the key id and
    // those no member names.
    std::vector<std::string> ColunasNaoGravadas(std::string_view tabela, const json::Object& objeto);

    // How the rows given to the batch routines below are formed. Livre: any rows. Unica: the caller knows
    // that every row is an object with the member names of the first row, in the same order, and that none
    // has a member named "update" (any case) but the key lookup's mark, which ChecaSQL appends as the last
    // member (a download's block is formed so). The routines then find a member's place once, in the first
    // row, instead of looking it up in every row; what they store is the same.
    enum class Forma { Livre, Unica };

    // Marks with "update" = true the rows that already exist locally; returns how many it marked.
    std::size_t ChecaSQL(std::string_view tabela, json::Array& linhas, Forma forma = Forma::Livre);
    // Inserts the rows not marked "update"; with a name, that member is first set to valor. A row
    // with no member that is a column of the table is left out and logged; returns how many were.
    // All or nothing: a failure is logged, rolled back and raised.
    std::size_t InserirLote(std::string_view tabela, json::Array& linhas, int64_t valor = 0,
                            std::string_view nome = {}, Forma forma = Forma::Livre);
    // InserirLote of rows not marked "update", and the rows inserted as a read of all the table's
    // columns gives them back, in the order inserted (the read form of each as
    // InserirJsonComoGravado derives it). Empty when some row's read form is not derived, a row was
    // left out or none was inserted: the rows are inserted all the same and the caller reads them.
    std::optional<json::Array> InserirLoteComoGravado(std::string_view tabela, json::Array& linhas);
    // Updates the rows marked "update" (every row with todas). All or nothing, as InserirLote.
    void AtualizarLote(std::string_view tabela, json::Array& linhas, bool todas, Forma forma = Forma::Livre);
    // For a caller whose own transaction is rolled back whole when InserirLote or AtualizarLote
    // raises (a download writing a table): they then open no savepoint of their own, which
    // would only copy the pages they change once more. Off by default.
    void setCallerRollsBack(bool sim) { chamadorDesfaz_ = sim; }
    // Empties every table but quv_pdv, then compacts the file (compacting waits when called
    // inside a transaction: the caller runs VACUUM after its commit).
    void LimparBanco();
    // Runs script.db beside the executable, allowing only data statements and table and index
    // creation, in one transaction. False (logged to "importacao") when it failed: then nothing
    // of it was applied.
    bool ImportarScript();

    // Local tables built from the back office's table definitions: a "ddl" array of
    // {"column_name", "data_type"} entries per table. Table and column names must be plain
    // identifiers; any other name is skipped, logged and listed in the result.
    struct SchemaResult {
        std::string tabela;
        bool ok = true;                      // false when a statement failed (logged)
        bool criada = false;                 // CriarTabela made the table
        std::vector<std::string> colunas;    // columns created or added
        std::string indice;                  // index created; empty when none
        std::vector<std::string> recusados;  // names that are not plain identifiers
        std::vector<std::string> ignorados;  // valid columns left out (see each routine)
        std::string erro;                    // message of the statement that failed
    };
    // Raised when creating a table or an index fails: SQLite's message and the statement.
    class SchemaError : public platform::db::Error {
      public:
        SchemaError(const std::string& mensagem, int codigo, std::string sql)
            : platform::db::Error(mensagem, codigo), sql_(std::move(sql)) {}
        const std::string& sql() const { return sql_; }

      private:
        std::string sql_;
    };
    // Creates the table (with the local key, the table's extra local columns) and its index, in
    // one transaction. A failing CREATE TABLE or CREATE INDEX is logged, rolled back and raised
    // as SchemaError.
    SchemaResult CriarTabela(std::string_view tabela, const json::Array& colunas);
    // Adds the columns the table lacks (never hibrido_id: a key cannot be added to an existing
    // table) and indexes the indexable ones under "IDX_" + table + ddmmyyhhmm, made unique with a
    // suffix when taken. A failing ALTER is logged (ok = false); a failing index raises.
    SchemaResult AlterarTabela(std::string_view tabela, const json::Array& colunas);
    // Adds the fixed text columns the table must have, when missing (failures logged).
    SchemaResult AjustarColunas(std::string_view tabela);
    // Appends the column (quoted, with its direction) to an index list when it is indexable in
    // that table; false when it is not.
    static bool MontarIndice(std::string_view coluna, std::string_view tabela, std::string& lista);
    // Creates IDX_pessoa_fone_pessoa_id on pessoas_fone(pessoa_id, ativo) when missing; raises on
    // SQL errors (pessoas_fone missing). True when it was created now.
    bool CriarIndiceFone();

    // Whether the name has the form of a plain SQL identifier (letters, digits, "_").
    static bool isPlainIdentifier(std::string_view nome);

    // Column names of one table, as the table declares them, with a lookup that ignores ASCII
    // case. Shared and never changed once built.
    struct TableColumns;

  private:
    // What CarregarColunas does but the Colunas list: the single-row writers need only the lookup.
    void usarColunas(std::string_view tabela);
    // The statement of a single-row insert or update of objeto's shape into the loaded table.
    struct FormaDeLinha;
    const FormaDeLinha& formaDeLinha(const json::Object& objeto, bool atualizacao);
    // InserirLote; with gravadas, the inserted rows' read forms go there (left empty when one is
    // not derived).
    std::size_t inserirLote(std::string_view tabela, json::Array& linhas, int64_t valor,
                            std::string_view nome, Forma forma, json::Array* gravadas);

    std::shared_ptr<const TableColumns> colunas_;
    std::string tabelaColunas_;
    bool chamadorDesfaz_ = false;
};

}  // namespace pdv::startup
