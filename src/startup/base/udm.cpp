/*
 * Keeps the single data module behind one mutex. criar builds a new Tdm, replacing any earlier
 * one, then points the shop clock at LerFusoEmpresa. instance and exists read the module under the
 * same lock, and instance raises before criar or after destroy. destroy frees the module and
 * clears the clock's reader.
 */
#include "startup/base/udm.h"

#include <mutex>
#include <stdexcept>

#include "platform/format/shop_clock.h"
#include "platform/paths/paths.h"
#include "startup/base/rotinas.h"

namespace pdv::startup {

namespace {
std::mutex mutex;
std::unique_ptr<Tdm> current;
}  // namespace

Tdm::Tdm() {
    namespace fs = std::filesystem;
    fs::path folder = platform::paths::workingFolder() / "tabela";
    fs::create_directories(folder);
    fs::path file = folder / "quv.db";
    // Tested before the Database is made on this path.
    novoBanco_ = !fs::exists(file);
    database_ = std::make_unique<platform::db::Database>(file);
}

Tdm& Tdm::criar() {
    Tdm* modulo = nullptr;
    {
        std::lock_guard lock(mutex);
        current.reset(new Tdm());
        // Taken under the lock; the reference returned stays valid only until the next criar or
        // destroy.
        modulo = current.get();
    }
    // The shop clock reads the company's offset from this database (and forgets one kept from
    // another).
    platform::format::setShopOffsetReader(LerFusoEmpresa);
    return *modulo;
}

Tdm& Tdm::instance() {
    std::lock_guard lock(mutex);
    if (!current) throw std::logic_error("módulo de dados não foi criado");
    return *current;
}

bool Tdm::exists() {
    std::lock_guard lock(mutex);
    return current != nullptr;
}

void Tdm::destroy() {
    {
        std::lock_guard lock(mutex);
        current.reset();
    }
    platform::format::setShopOffsetReader(nullptr);
}

}  // namespace pdv::startup
