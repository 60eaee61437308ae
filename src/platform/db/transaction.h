// What belongs together is written in one transaction.
//
// A Transaction on a connection that is not in one begins a write transaction at once
// (BEGIN IMMEDIATE, so it never fails half-way for want of the write lock); inside an open
// transaction it becomes a savepoint, so routines that need atomicity compose. Unless commit()
// is called, the destructor rolls everything back.
#pragma once

#include <string>

#include "platform/db/database.h"

namespace pdv::platform::db {

class Transaction {
  public:
    explicit Transaction(Database& db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void commit();
    void rollback();
    bool nested() const { return !savepoint_.empty(); }

  private:
    Database& db_;
    std::string savepoint_;
    bool open_ = true;
};

// True when this thread's connection is inside a transaction.
bool inTransaction(Database& db);

}  // namespace pdv::platform::db
