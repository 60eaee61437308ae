// The data module: where the local database lives and whether it was new at start.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>

#include "platform/db/database.h"

namespace pdv::startup {

class Tdm {
  public:
    // Creates the module at program start: makes the folder tabela/ under the working folder when
    // missing and notes whether tabela/quv.db existed. A later call replaces the module (tests).
    static Tdm& DataModuleCreate();
    // The module; raises when it was never created.
    static Tdm& instance();
    static bool exists();
    // Frees the module (end of the program, tests).
    static void destroy();

    platform::db::Database& database() { return *database_; }
    // True when tabela/quv.db did not exist when the module was created; never reset.
    bool isNewDatabase() const { return novoBanco_; }
    const std::filesystem::path& arquivo() const { return database_->file(); }

    // The terminal table of a new database is created once per process.
    std::once_flag tabelaPdvCriada;

  private:
    Tdm();
    std::unique_ptr<platform::db::Database> database_;
    bool novoBanco_ = false;
};

// Short form used everywhere: the local database.
inline platform::db::Database& banco() {
    return Tdm::instance().database();
}

}  // namespace pdv::startup
