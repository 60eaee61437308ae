#include "startup/base/worker_thread.h"

#include "platform/db/database.h"
#include "platform/http/http.h"

namespace pdv::startup {

void releaseThreadHandles() noexcept {
    try {
        platform::http::releaseThreadHandle();
    } catch (...) {
    }
    try {
        platform::db::closeThreadConnections();
    } catch (...) {
    }
}

}  // namespace pdv::startup
