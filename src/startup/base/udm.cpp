#include "startup/base/udm.h"

#include <mutex>
#include <stdexcept>

#include "platform/paths/paths.h"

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
    novoBanco_ = !fs::exists(file);
    database_ = std::make_unique<platform::db::Database>(file);
}

Tdm& Tdm::DataModuleCreate() {
    std::lock_guard lock(mutex);
    current.reset(new Tdm());
    return *current;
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
    std::lock_guard lock(mutex);
    current.reset();
}

}  // namespace pdv::startup
