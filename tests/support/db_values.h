// Reading and changing the local database from a test: the SQL runs on this thread's connection
// to the database given, with the values bound in order.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/db/database.h"
#include "platform/db/query.h"

namespace pdv::test {

using SqlValues = std::initializer_list<platform::db::Param>;

// What the readers give where a query has no row, and for a null where they show it.
inline const std::string kNoRow = "<sem linha>";
inline const std::string kNull = "<null>";

namespace detail {

inline void prepare(platform::db::Query& q, const std::string& sql, SqlValues values) {
    q.setSql(sql);
    int i = 1;
    for (const auto& v : values)
        q.bind(i++, v);
}

inline std::string firstValue(platform::db::Database& db, const std::string& sql, SqlValues values,
                              bool showNull) {
    platform::db::Query q(db);
    prepare(q, sql, values);
    q.open();
    if (q.eof()) return kNoRow;
    return showNull && q.field(0).isNull() ? kNull : q.field(0).asString();
}

}  // namespace detail

// Runs a statement that returns no rows.
inline void execute(platform::db::Database& db, const std::string& sql, SqlValues values = {}) {
    platform::db::Query q(db);
    detail::prepare(q, sql, values);
    q.execSql();
}

// The first column of the first row as text: "<sem linha>" without a row, "" for a null.
inline std::string value(platform::db::Database& db, const std::string& sql, SqlValues values = {}) {
    return detail::firstValue(db, sql, values, false);
}

// The same, with a null read as "<null>", for tests that tell a null from ''.
inline std::string valueShowingNull(platform::db::Database& db, const std::string& sql,
                                    SqlValues values = {}) {
    return detail::firstValue(db, sql, values, true);
}

// The stored values of the columns named, of each row the clause that follows "from" selects
// (with its values), each as SQLite holds it: null, an integer, a real or a text.
inline std::vector<std::vector<platform::db::Param>> storedValues(platform::db::Database& db,
                                                                  const std::vector<std::string>& columns,
                                                                  const std::string& fromClause,
                                                                  SqlValues values = {}) {
    std::string sql = "select ";
    for (const std::string& column : columns)
        sql += "typeof(" + column + "), " + column + ", ";
    sql += "1 from " + fromClause;
    platform::db::Query q(db);
    detail::prepare(q, sql, values);
    std::vector<std::vector<platform::db::Param>> out;
    for (q.open(); !q.eof(); q.next()) {
        std::vector<platform::db::Param> row;
        for (int k = 0; k + 1 < q.fieldCount(); k += 2) {
            const std::string type = q.field(k).asString();
            row.push_back(type == "null"      ? platform::db::Param(nullptr)
                          : type == "integer" ? platform::db::Param(q.field(k + 1).asInteger())
                          : type == "real"    ? platform::db::Param(q.field(k + 1).asFloat())
                                              : platform::db::Param(q.field(k + 1).asString()));
        }
        out.push_back(std::move(row));
    }
    return out;
}

// Every row, its columns joined by "|", a null column as "<null>".
inline std::vector<std::string> rows(platform::db::Database& db, const std::string& sql,
                                     SqlValues values = {}) {
    platform::db::Query q(db);
    detail::prepare(q, sql, values);
    std::vector<std::string> out;
    for (q.open(); !q.eof(); q.next()) {
        std::string row;
        for (int i = 0; i < q.fieldCount(); ++i) {
            if (i) row += '|';
            row += q.field(i).isNull() ? kNull : q.field(i).asString();
        }
        out.push_back(row);
    }
    return out;
}

// The rows of the table that match the filter (an SQL condition with "?" for the values).
inline int64_t count(platform::db::Database& db, const std::string& table,
                     const std::string& filter = "1 = 1", SqlValues values = {}) {
    return std::stoll(value(db, "select count(*) from " + table + " where " + filter, values));
}

}  // namespace pdv::test
