#include "startup/base/held_rows.h"

#include <exception>
#include <mutex>
#include <set>
#include <utility>

namespace pdv::startup {

namespace {

std::mutex holdsMutex;
std::set<std::pair<std::string, int64_t>, std::less<>> holds;

}  // namespace

bool RowHold::hold(std::string_view table, int64_t id) {
    if (id_ != 0) return false;
    std::lock_guard lock(holdsMutex);
    if (!holds.emplace(std::string(table), id).second) return false;
    table_ = std::string(table);
    id_ = id;
    return true;
}

RowHold::~RowHold() {
    if (id_ == 0) return;
    std::lock_guard lock(holdsMutex);
    holds.erase({table_, id_});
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
        if (!hold.hold(table, id)) continue;
        bool done = false;
        reporting(id, report, [&] { done = attempt(id); });
        if (done) ++ended;
    }
    return ended;
}

}  // namespace detail

}  // namespace pdv::startup
