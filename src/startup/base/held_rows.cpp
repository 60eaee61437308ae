#include "startup/base/held_rows.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <set>
#include <stdexcept>
#include <utility>

#include "platform/db/query.h"
#include "startup/base/udm.h"

namespace pdv::startup {

namespace {

std::mutex holdsMutex;
std::set<std::pair<std::string, int64_t>, std::less<>> holds;

}  // namespace

bool RowHold::hold(std::string_view table, int64_t id) {
    if (held_) return false;
    auto row = std::make_unique<const Row>(std::string(table), id);
    std::lock_guard lock(holdsMutex);
    if (!holds.insert(*row).second) return false;
    held_.reset(row.release());
    return true;
}

void RowHold::Release::operator()(const Row* row) const {
    {
        std::lock_guard lock(holdsMutex);
        holds.erase(*row);
    }
    delete row;
}

std::vector<int64_t> storedRowIds(std::string_view table) {
    const bool plain = !table.empty() && std::all_of(table.begin(), table.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    });
    if (!plain) throw std::invalid_argument("nome de tabela inválido: " + std::string(table));
    std::vector<int64_t> ids;
    if (!platform::db::tableExists(banco(), table)) return ids;
    platform::db::Query q(banco());
    q.setSql("select id from \"" + std::string(table) + "\" order by id");
    for (q.open(); !q.eof(); q.next())
        ids.push_back(q.field(0).asInteger());
    q.close();
    return ids;
}

namespace detail {

namespace {

// The failure's words, whatever was raised.
template <class F>
bool reporting(int64_t id, const std::function<void(int64_t, const std::string&)>& failed, F&& step) {
    try {
        step();
        return true;
    } catch (const std::exception& e) {
        failed(id, e.what());
    } catch (...) {
        failed(id, "erro desconhecido");
    }
    return false;
}

}  // namespace

int resolveHeld(std::string_view table, const std::function<std::vector<int64_t>()>& ids,
                const std::function<bool(int64_t id)>& attempt,
                const std::function<void(int64_t id, const std::string& why)>& failed,
                const std::atomic<bool>* stop) {
    // A report that fails too must not stop the others.
    const auto report = [&failed](int64_t id, const std::string& why) {
        try {
            failed(id, why);
        } catch (...) {
        }
    };
    std::vector<int64_t> stored;
    if (!reporting(0, report, [&] { stored = ids(); })) return 0;
    int ended = 0;
    for (const int64_t id : stored) {
        if (stop && stop->load()) break;
        RowHold hold;
        if (!table.empty() && !hold.hold(table, id)) continue;
        bool done = false;
        reporting(id, report, [&] { done = attempt(id); });
        if (done) ++ended;
    }
    return ended;
}

}  // namespace detail

}  // namespace pdv::startup
