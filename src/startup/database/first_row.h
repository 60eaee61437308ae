// The first row of one query, for getters that read a single parameter row: the query runs on a
// local-database object of its own (created, used and freed by the call) with bound values.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/query.h"
#include "platform/json/json.h"

namespace pdv::startup {

class FirstRow {
  public:
    // Runs the query and keeps its first row; no row leaves every column NULL.
    static FirstRow read(const std::string& sql, std::initializer_list<platform::db::Param> params = {});

    bool found() const { return found_; }
    // One member per column, by what it holds: text, integer, number; NULL as null.
    const platform::json::Object& row() const { return row_; }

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

    // While one lives on a thread, read() of a text and values it already ran there gives the row
    // it read then, as long as this thread's connection changed nothing in between (no row
    // written, whatever the outcome of its transaction): an operation that asks for the same
    // settings several times reads each once, as if it had read them all at its start. Commits of
    // other connections in that time are not seen. The operation forgets what it read (esquecer)
    // where it waited for the operator. Memos nest; the outermost keeps the rows.
    class Memo {
      public:
        Memo();
        ~Memo();
        Memo(const Memo&) = delete;
        Memo& operator=(const Memo&) = delete;
        // Forgets what the memo of this thread holds.
        static void esquecer();

      private:
        friend class FirstRow;
        struct Lida;
        std::vector<Lida> lidas_;
        bool dono_ = false;
    };

  private:
    static FirstRow lerAgora(const std::string& sql, std::initializer_list<platform::db::Param> params);
    const platform::json::Value* value(std::string_view column) const;

    platform::json::Object row_;
    bool found_ = false;
};

}  // namespace pdv::startup
