// Reads that belong together see one state of the database and take one lock.
//
// A ReadSnapshot on a connection outside any transaction opens a deferred one (BEGIN): the first
// read takes the shared lock and the snapshot, the reads after it share them, instead of each
// statement taking and dropping its own. It ends (end(), or the destructor) before anything is
// written on the connection or the operator is asked anything: a write inside it could meet a
// commit another connection made meanwhile and fail, and a snapshot held open keeps the WAL from
// being checkpointed. Inside a transaction it does nothing.
#pragma once

#include "platform/db/database.h"

namespace pdv::platform::db {

class ReadSnapshot {
  public:
    explicit ReadSnapshot(Database& db);
    ~ReadSnapshot();
    ReadSnapshot(const ReadSnapshot&) = delete;
    ReadSnapshot& operator=(const ReadSnapshot&) = delete;

    // Ends the snapshot (nothing when it was not opened or has ended).
    void end();
    bool open() const { return open_; }

  private:
    Database& db_;
    bool open_ = false;
};

}  // namespace pdv::platform::db
