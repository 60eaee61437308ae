// A query object in the shape the program's routines expect of a dataset query: build the SQL
// text line by line, bind the values, open it and walk the rows, or execute it.
//
// Values never go into the SQL text: every value is a bound parameter ("?" or ":name").
// The statement is prepared once and kept while the text does not change, so running the same
// text with new values costs no new preparation.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/db/database.h"
#include "platform/json/json.h"

struct sqlite3_stmt;

namespace pdv::platform::db {

// Raised for any SQLite failure; the message is SQLite's own text.
class Error : public std::runtime_error {
  public:
    Error(const std::string& what, int code) : std::runtime_error(what), code_(code) {}
    int code() const { return code_; }

  private:
    int code_;
};

// What a column holds, from its declared type (SQLite's affinity rules plus the names the back
// office uses), or from the value itself when the column has no declared type.
enum class FieldKind { Integer, Float, Text, Boolean, Date, DateTime, Blob, Unknown };
FieldKind kindFromDeclaredType(std::string_view declared);

// A statement's result columns, their names and kinds: read once for the statement and kept with
// it (statement_cache) while SQLite has not prepared it again, as it does after a schema change.
struct ResultColumns {
    sqlite3_stmt* statement = nullptr;
    int reprepared = 0;  // the statement's count of SQLITE_STMTSTATUS_REPREPARE when read
    std::vector<std::string> names;
    std::vector<FieldKind> kinds;
};

// A parameter value. Booleans are stored as the texts 'true' and 'false', as everywhere in the
// local database; use boolText() for them.
using Param = std::variant<std::nullptr_t, int64_t, double, std::string>;

// Binds a value to the statement's parameter i and gives SQLite's result code. A text is copied
// by SQLite when copyText is true; otherwise it must stay where it stands until the step has run.
int bindParam(sqlite3_stmt* statement, int i, const Param& value, bool copyText);
inline Param boolText(bool b) {
    return std::string(b ? "true" : "false");
}

// A JSON value as a parameter: numbers as numbers (integers exact), booleans as 'true'/'false',
// objects and arrays as their JSON text, text as text, null as NULL.
Param paramFromJson(const json::Value& v);

class Query;

// One column of the current row. At the end of the rows every field reads as null.
class Field {
  public:
    Field(const Query& q, int index) : q_(&q), index_(index) {}
    const std::string& name() const;
    FieldKind kind() const;
    bool isNull() const;
    std::string asString() const;  // a real number gives its shortest text with "."
    int64_t asInteger() const;
    double asFloat() const;
    bool asBoolean() const;  // 'true' (any case) or a non-zero number
    // The value as JSON by the field's kind: text as text, integers and reals as numbers,
    // booleans as booleans, anything else as its text; null as null.
    json::Value toJson() const;

  private:
    const Query* q_;
    int index_;
};

class Query {
  public:
    explicit Query(Database& db);
    ~Query();
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;
    Query(Query&& other) noexcept;

    Database& database() { return *db_; }

    // SQL text.
    void close();                        // ends the current result set; text and values stay
    void clearSql();                     // close, empty text, no values
    void addSql(std::string_view line);  // appends one line
    void setSql(std::string sql);
    const std::string& sql() const { return sql_; }

    // Parameters, 1-based positions or names (":name", with or without the colon).
    Query& bind(int index, Param value);
    Query& bind(std::string_view name, Param value);
    // Binds the values to the parameters 1, 2, ... in their order.
    Query& bindAll(std::span<const Param> values);
    Query& bindAll(std::initializer_list<Param> values) { return bindAll(std::span<const Param>(values)); }
    void clearParams();

    // Runs a statement that returns rows; the cursor is on the first row or at the end.
    void open();
    // Runs a statement to its end; returns the number of rows changed.
    int execSql();

    bool active() const { return active_; }
    bool eof() const { return !active_ || eof_; }
    bool isEmpty() const { return active_ && eof_ && rowsSeen_ == 0; }
    void next();
    // Back to the first row (the statement runs again, unless the cursor is on its first row).
    void first();
    // Number of rows of the result (the statement runs again to count; the cursor goes back to
    // the first row).
    int recordCount();

    int fieldCount() const;
    const std::string& fieldName(int i) const;
    FieldKind fieldKind(int i) const;
    int fieldIndex(std::string_view name) const;     // ASCII case ignored; -1 when absent
    Field fieldByName(std::string_view name) const;  // std::out_of_range when absent
    Field field(int i) const { return Field(*this, i); }
    // Appends the current row's columns to row, each a member of the column's name whose value is
    // what the field's toJson() gives; nothing at the end of the rows.
    void appendRow(json::Object& row) const;

    int64_t lastInsertRowId();
    int rowsAffected() const { return changes_; }

    sqlite3_stmt* statement() const { return stmt_; }

  private:
    friend class Field;
    void prepare();
    void applyParams();
    void step();
    void readColumns();
    std::shared_ptr<const ResultColumns> keptColumns() const;
    [[noreturn]] void fail(int rc) const;

    Database* db_;
    std::string sql_;
    std::string preparedSql_;
    sqlite3_stmt* stmt_ = nullptr;
    struct Bound {
        int index;  // 0 when by name
        std::string name;
        Param value;
    };
    std::vector<Bound> params_;
    bool active_ = false;
    bool eof_ = true;
    int rowsSeen_ = 0;
    int changes_ = 0;
    // The columns of the statement's result, from readColumns(); empty before the first open.
    const std::vector<std::string>& names() const;
    const std::vector<FieldKind>& kinds() const;
    std::shared_ptr<const ResultColumns> columns_;
};

// Whether the database holds a table of exactly that name (a table made on first use may be
// missing).
bool tableExists(Database& database, std::string_view name);

}  // namespace pdv::platform::db
