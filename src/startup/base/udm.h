// The data module: where the local database lives and whether it was new at start.
#pragma once

#include <filesystem>
#include <memory>

#include "platform/db/database.h"

namespace pdv::startup {

class Tdm {
  public:
    // Creates the module at program start: makes the folder tabela/ under the working folder when
    // missing, notes whether tabela/quv.db existed and brings the terminal's own tables to this
    // program's version (defined beside them, startup/database/tabelas_terminal.cpp). A later call
    // replaces the module (tests).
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

  private:
    Tdm();
    // The module made and installed, the database as it is.
    static Tdm& criar();
    std::unique_ptr<platform::db::Database> database_;
    bool novoBanco_ = false;
};

// Short form used everywhere: the local database.
inline platform::db::Database& banco() {
    return Tdm::instance().database();
}

}  // namespace pdv::startup
