#include "platform/db/transaction.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "db_fixture.h"
#include "platform/db/query.h"

using pdv::platform::db::afterCommit;
using pdv::platform::db::Database;
using pdv::platform::db::Error;
using pdv::platform::db::inTransaction;
using pdv::platform::db::Query;
using pdv::platform::db::Transaction;
using pdv::test::exec;
using pdv::test::scalar;

namespace {

class TransactionTest : public pdv::test::DbTest {
  protected:
    void SetUp() override { exec(db_, "create table t (id integer primary key)"); }

    void insert(int id) { exec(db_, "insert into t values (" + std::to_string(id) + ")"); }
    std::string ids() { return scalar(db_, "select coalesce(group_concat(id, ','), '') from t"); }

    Database db_{file()};
};

// What two writers on two threads tell each other. Every wait gives up after a long while so a
// broken run fails instead of hanging.
class Handshake {
  public:
    void set(bool Handshake::*flag) {
        {
            std::lock_guard lock(mutex_);
            this->*flag = true;
        }
        cv_.notify_all();
    }
    template <typename Ready>
    void waitUntil(Ready ready) {
        std::unique_lock lock(mutex_);
        cv_.wait_for(lock, std::chrono::seconds(30), ready);
    }

    bool firstHasRead = false;
    bool firstDone = false;
    bool secondIsWaiting = false;  // blocked on the write lock
    bool secondHasRead = false;
    bool secondDone = false;

  private:
    std::mutex mutex_;
    std::condition_variable cv_;
};

// The second writer's busy handler: tells the first writer it is waiting for the lock, then
// waits the way the busy time-out would.
int waitForLock(void* arg, int count) {
    static_cast<Handshake*>(arg)->set(&Handshake::secondIsWaiting);
    if (count >= Database::kBusyTimeoutMs) return 0;
    sqlite3_sleep(1);
    return 1;
}

// Reads the counter and writes it back one higher, inside a Transaction.
void increment(Database& db, Handshake& h, bool first) {
    Transaction tx(db);
    Query q(db);
    q.setSql("select n from counter");
    q.open();
    const int64_t n = q.field(0).asInteger();
    q.close();
    if (first) {
        // Keep this transaction open until the second writer is inside its own (it has read
        // the counter) or blocked waiting to begin it.
        h.set(&Handshake::firstHasRead);
        h.waitUntil([&] { return h.secondIsWaiting || h.secondHasRead || h.secondDone; });
    } else {
        h.set(&Handshake::secondHasRead);
    }
    q.setSql("update counter set n = ?");
    q.bind(1, n + 1);
    q.execSql();
    tx.commit();
}

TEST_F(TransactionTest, TwoWritersThatReadThenWriteTakeTurns) {
    exec(db_, "create table counter (n integer)");
    exec(db_, "insert into counter values (0)");

    Handshake h;
    std::string firstError, secondError;
    std::thread first([&] {
        try {
            increment(db_, h, true);
        } catch (const std::exception& e) {
            firstError = e.what();
        }
        h.set(&Handshake::firstHasRead);
        h.set(&Handshake::firstDone);
    });
    std::thread second([&] {
        try {
            h.waitUntil([&] { return h.firstHasRead; });
            sqlite3_busy_handler(db_.handle(), waitForLock, &h);
            increment(db_, h, false);
        } catch (const std::exception& e) {
            secondError = e.what();
        }
        h.set(&Handshake::secondDone);
    });
    first.join();
    second.join();

    // A transaction that began deferred would let both read 0: the second write then fails
    // (SQLITE_BUSY) or writes 1 over 1.
    EXPECT_EQ(firstError, "");
    EXPECT_EQ(secondError, "");
    EXPECT_TRUE(h.secondIsWaiting) << "the second writer must wait for the lock at its BEGIN";
    EXPECT_EQ(scalar(db_, "select n from counter"), "2");
}

TEST_F(TransactionTest, NestedTransactionsAreSavepoints) {
    {
        Transaction outer(db_);
        EXPECT_FALSE(outer.nested());
        insert(1);
        {
            Transaction kept(db_);
            EXPECT_TRUE(kept.nested());
            insert(2);
            {
                Transaction dropped(db_);
                insert(3);
            }  // never committed: only its own row goes
            kept.commit();
        }
        {
            Transaction dropped(db_);
            insert(4);
            dropped.rollback();
        }
        EXPECT_TRUE(inTransaction(db_));
        EXPECT_EQ(ids(), "1,2");
        outer.commit();
    }
    EXPECT_FALSE(inTransaction(db_));
    EXPECT_EQ(ids(), "1,2");

    // An inner commit goes with its outer transaction's rollback.
    {
        Transaction outer(db_);
        Transaction inner(db_);
        insert(5);
        inner.commit();
    }
    EXPECT_FALSE(inTransaction(db_));
    EXPECT_EQ(ids(), "1,2");
}

TEST_F(TransactionTest, AnExceptionRollsEverythingBack) {
    auto failing = [&](const std::string& lastStatement) {
        Transaction tx(db_);
        insert(1);
        {
            Transaction inner(db_);
            insert(2);
            inner.commit();
        }
        if (lastStatement.empty()) throw std::runtime_error("falhou");
        exec(db_, lastStatement);
        tx.commit();
    };
    EXPECT_THROW(failing(""), std::runtime_error);
    EXPECT_THROW(failing("insert into missing values (1)"), Error);
    EXPECT_FALSE(inTransaction(db_));
    EXPECT_EQ(ids(), "");

    // A statement may end the transaction itself; rolling back afterwards is still fine.
    insert(7);
    Transaction tx(db_);
    insert(8);
    EXPECT_THROW(exec(db_, "insert or rollback into t values (7)"), Error);
    EXPECT_FALSE(inTransaction(db_));
    EXPECT_NO_THROW(tx.rollback());
    EXPECT_EQ(ids(), "7");
}

// What waits for the commit runs once the rows are there for another connection: at once
// outside a transaction, after the outermost commit inside one (a savepoint's release is not a
// commit), in order; a rollback drops it, a savepoint's rollback only what came under it.
TEST_F(TransactionTest, AfterCommitRunsOnceTheRowsAreCommitted) {
    std::vector<std::string> ran;
    // What another thread's connection reads when the routine runs.
    auto seen = [&](const std::string& name) {
        return [&, name] {
            std::string rows;
            std::thread other([&] {
                rows = ids();
                db_.closeThisThread();
            });
            other.join();
            ran.push_back(name + ":" + rows);
        };
    };

    insert(1);
    afterCommit(db_, seen("fora"));
    EXPECT_EQ(ran, std::vector<std::string>{"fora:1"});

    ran.clear();
    {
        Transaction outer(db_);
        insert(2);
        afterCommit(db_, seen("a"));
        {
            Transaction kept(db_);
            insert(3);
            afterCommit(db_, seen("b"));
            kept.commit();
        }
        {
            Transaction dropped(db_);
            insert(4);
            afterCommit(db_, seen("perdido"));
        }
        afterCommit(db_, seen("c"));
        EXPECT_TRUE(ran.empty());
        outer.commit();
    }
    EXPECT_EQ(ran, (std::vector<std::string>{"a:1,2,3", "b:1,2,3", "c:1,2,3"}));

    ran.clear();
    {
        Transaction rolledBack(db_);
        insert(5);
        afterCommit(db_, seen("perdido"));
    }
    {
        Transaction next(db_);
        insert(6);
        next.commit();
    }
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(ids(), "1,2,3,6");
}

}  // namespace
