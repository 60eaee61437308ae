// The data module: where the local database lives and whether it was new at start.
#pragma once

#include <filesystem>
#include <memory>

#include "platform/db/database.h"

namespace pdv::startup {

class Tdm {
  public:
    // Makes the module and installs it: makes the folder tabela/ under the working folder when
    // missing and notes whether tabela/quv.db existed; the database is left as it is. A later call
    // replaces the module (tests). The program opens it with DataModuleCreate
    // (startup/database/tabelas_terminal.h), which also brings the terminal's own tables up to date.
    static Tdm& criar();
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
    std::unique_ptr<platform::db::Database> database_;
    bool novoBanco_ = false;
};

// Short form used everywhere: the local database.
inline platform::db::Database& banco() {
    return Tdm::instance().database();
}

}  // namespace pdv::startup
