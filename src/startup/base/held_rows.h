// Rows a terminal stores before it asks someone to make them real (a fiscal copy before its note
// is sent, a register closing before it is sent), resolved after a stop: one routine holds each
// row, reads it again once held and resolves it, for every such table.
//
// The hold is process-wide: two resolutions at once, or the one who stored a row and a resolution,
// never work on one row together. A row read again after its hold is what is stored now; one gone
// meanwhile was ended by another. One row that cannot be read or resolved is reported and kept,
// and the others go on.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pdv::startup {

// Holds one stored row of a table for the one working on it, until the object ends; another hold
// of the same row is refused meanwhile.
class RowHold {
  public:
    // Holds the row (one row per object); false when another holds it.
    bool hold(std::string_view table, int64_t id);

  private:
    using Row = std::pair<std::string, int64_t>;  // table and id
    struct Release {
        void operator()(const Row* row) const;
    };
    std::unique_ptr<const Row, Release> held_;
};

// The ids of a table's rows, oldest first; none before the table exists. The table is one of the
// code's own names.
std::vector<int64_t> storedRowIds(std::string_view table);

// How a table's stored rows are listed, read and resolved. Each step may raise.
template <class Row>
struct StoredRows {
    std::string_view table;                              // the rows' table: the name a hold takes
    std::function<std::vector<int64_t>()> ids;           // the stored rows' ids, oldest first
    std::function<std::optional<Row>(int64_t id)> read;  // the row as stored now; nothing when gone
    // Why a row could not be read (row null) or resolved; it stays stored. Id 0: the list.
    std::function<void(int64_t id, const Row* row, const std::string& why)> failed;
    std::function<bool(Row& row)> resolve = {};  // works on the row: true when it ended
};

namespace detail {
// The routine without the row's type: each row is held (an empty table name holds nothing) and
// attempted; attempt gives whether the row ended.
int resolveHeld(std::string_view table, const std::function<std::vector<int64_t>()>& ids,
                const std::function<bool(int64_t id)>& attempt,
                const std::function<void(int64_t id, const std::string& why)>& failed,
                const std::atomic<bool>* stop);
}  // namespace detail

// Every stored row that can be read, oldest first, each read on its own: one that cannot be read
// is reported through failed and left stored. Never raises.
template <class Row>
std::vector<Row> readStoredRows(const StoredRows<Row>& rows) {
    std::vector<Row> out;
    detail::resolveHeld(
        {}, rows.ids,
        [&](int64_t id) {
            if (std::optional<Row> row = rows.read(id)) out.push_back(std::move(*row));
            return false;
        },
        [&](int64_t id, const std::string& why) { rows.failed(id, nullptr, why); }, nullptr);
    return out;
}

// Hold, read again, resolve: every stored row, oldest first, until stop is raised, is held (left
// to the one holding it), read again once held (left when gone) and resolved. A row that cannot be
// read or resolved is reported through failed and kept; the rest go on. Returns how many ended.
// Never raises.
template <class Row>
int resolveStoredRows(const StoredRows<Row>& rows, const std::atomic<bool>* stop = nullptr) {
    std::optional<Row> lida;
    return detail::resolveHeld(
        rows.table, rows.ids,
        [&](int64_t id) {
            lida.reset();
            lida = rows.read(id);
            return lida && rows.resolve(*lida);
        },
        [&](int64_t id, const std::string& why) { rows.failed(id, lida ? &*lida : nullptr, why); }, stop);
}

}  // namespace pdv::startup
