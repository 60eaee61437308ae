// The raw-SQLite side of the benchmarks: plain values bound straight to a statement on this
// thread's connection to the local database, with no layer of the program in between.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <type_traits>
#include <variant>

#include "startup/base/udm.h"

namespace pdv::bench {

using Cell = std::variant<std::nullptr_t, int64_t, double, std::string>;

inline void exec(const std::string& sql) {
    sqlite3_exec(startup::banco().handle(), sql.c_str(), nullptr, nullptr, nullptr);
}

inline void bindCell(sqlite3_stmt* st, int i, const Cell& cell) {
    std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::nullptr_t>) {
                sqlite3_bind_null(st, i);
            } else if constexpr (std::is_same_v<T, int64_t>) {
                sqlite3_bind_int64(st, i, v);
            } else if constexpr (std::is_same_v<T, double>) {
                sqlite3_bind_double(st, i, v);
            } else {
                sqlite3_bind_text(st, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
            }
        },
        cell);
}

}  // namespace pdv::bench
