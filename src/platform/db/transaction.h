// What belongs together is written in one transaction.
//
// A Transaction on a connection that is not in one begins a write transaction at once
// (BEGIN IMMEDIATE, so it never fails half-way for want of the write lock); inside an open
// transaction it becomes a savepoint, so routines that need atomicity compose. Unless commit()
// is called, the destructor rolls everything back.
//
// What must happen only once a transaction's writes are visible to every other connection (a
// flag that wakes a thread which then reads them) is handed to afterCommit: it runs after the
// outermost commit of this thread's transaction on that database, and never when it is rolled
// back; a savepoint rolled back drops what was handed in since it began.
#pragma once

#include <cstddef>
#include <functional>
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
    std::size_t afterCommitMark_ = 0;  // what was waiting for the commit when this began
};

// True when this thread's connection is inside a transaction.
bool inTransaction(Database& db);

// Runs what once what this thread's connection to db wrote is committed: at once outside a
// transaction, else after the outermost Transaction's commit, in the order handed in. Dropped
// when that transaction, or the savepoint it was handed in under, is rolled back. What must not
// raise.
void afterCommit(Database& db, std::function<void()> what);

}  // namespace pdv::platform::db
