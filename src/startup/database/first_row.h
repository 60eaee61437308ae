// The first row of one query, for getters that read a single parameter row: the query runs on a
// local-database object of its own (created, used and freed by the call) with bound values.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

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

  private:
    const platform::json::Value* value(std::string_view column) const;

    platform::json::Object row_;
    bool found_ = false;
};

}  // namespace pdv::startup
