// The first row of one query, for getters that read a single parameter row: the query runs on a
// local-database object of its own (created, used and freed by the call) with bound values.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/database.h"
#include "platform/db/query.h"
#include "platform/json/json.h"

namespace pdv::startup {

// The state of the local database that the settings, the fiscal rules and the other rows read for
// a sale depend on, as this thread's connection sees it: it changes at every commit of another
// connection, every schema change and every row this connection writes (pending, committed or
// rolled back), except rows of the draft items (venda_itens), which adding an item writes and no
// setting or rule is read from.
platform::db::ChangeStamp EstadoDasLeituras();

class FirstRow {
  public:
    // How a read reads: by what the values hold (read), by the columns' kinds (readByKind), or every
    // row by kind (readAllByKind).
    enum class Forma : unsigned char { Conteudo, Tipo, TodasPorTipo };

    // Runs the query and keeps its first row; no row leaves every column NULL.
    static FirstRow read(const std::string& sql, std::initializer_list<platform::db::Param> params = {});
    static FirstRow read(const std::string& sql, std::span<const platform::db::Param> params);
    // The same, with the row's values read as a query reads them by the columns' declared kinds
    // (platform::db::Query::appendRow: NULL as '', 0 or false by kind) instead of by what they hold.
    static FirstRow readByKind(const std::string& sql, std::span<const platform::db::Param> params);
    // Every row of the query, each read as readByKind reads the first (TConexao::DataSetParaJson),
    // kept under a memo as a first row is.
    static platform::json::Array readAllByKind(const std::string& sql,
                                               std::span<const platform::db::Param> params);

    bool found() const { return found_; }
    // One member per column, by what it holds: text, integer, number; NULL as null.
    const platform::json::Object& row() const;

    // Missing columns and NULL read as empty text and 0.
    std::string text(std::string_view column) const;
    std::string trimmed(std::string_view column) const;  // blanks removed at both ends
    bool isTrue(std::string_view column) const;          // the whole text is "true"
    bool isTrueTrimmed(std::string_view column) const;   // the trimmed text is "true"
    // The column read by the whole-number rule: an integer as it is, a real without a fractional
    // part, or text holding a whole number (platform::text::parseWhole: blanks around, an optional
    // sign). Anything else (7.9, "7,0", "sete", NULL, a missing column) is not a whole number and
    // reads as the fallback.
    int64_t wholeOr(std::string_view column, int64_t fallback) const;
    int64_t whole(std::string_view column) const { return wholeOr(column, 0); }
    // A number: numbers as they are, text read with "." or ","; 0 when it is not one.
    double number(std::string_view column) const;

    // While one lives on a thread, read() of a text and values it already ran there (under this
    // memo or an earlier one) gives the row it read then, as long as nothing that row may depend
    // on changed since: no other connection committed, the schema is the same and this
    // connection wrote no row to the tables the text reads (to any table but the draft items,
    // EstadoDasLeituras, when the tables it reads are not known). An operation that asks for the
    // same settings several times, and the next operation after it, read each once; a row kept
    // before a write transaction holds inside it until the transaction writes one of its tables.
    // What was read is kept across memos, a few dozen rows per thread. A row read inside a write
    // transaction is kept only when a Transaction began it and it has written none of the tables
    // the text reads (known ones): the row is then as committed, whether the transaction commits
    // or rolls back. A read whose text names the draft items (venda_itens) is never kept.
    // esquecer() drops what the thread kept. Memos nest.
    class Memo {
      public:
        Memo();
        ~Memo();
        Memo(const Memo&) = delete;
        Memo& operator=(const Memo&) = delete;
        // Forgets what this thread kept.
        static void esquecer();

      private:
        bool dono_ = false;
    };

  private:
    static FirstRow ler(const std::string& sql, std::span<const platform::db::Param> params, Forma forma);
    static FirstRow lerAgora(const std::string& sql, std::span<const platform::db::Param> params,
                             Forma forma);
    const platform::json::Value* value(std::string_view column) const;

    // Shared by the copies: a kept row is handed out without copying its columns.
    std::shared_ptr<const platform::json::Object> row_;
    std::shared_ptr<const platform::json::Array> rows_;  // readAllByKind's
    bool found_ = false;
};

}  // namespace pdv::startup
