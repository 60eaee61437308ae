#include "platform/db/read_snapshot.h"

#include <gtest/gtest.h>

#include <string>

#include "db_fixture.h"
#include "platform/db/query.h"
#include "platform/db/transaction.h"

using pdv::platform::db::Database;
using pdv::platform::db::inTransaction;
using pdv::platform::db::ReadSnapshot;
using pdv::platform::db::Transaction;
using pdv::test::exec;
using pdv::test::scalar;
using pdv::test::Worker;

namespace {

class ReadSnapshotTest : public pdv::test::DbTest {
  protected:
    void SetUp() override { exec(db_, "create table t (id integer primary key)"); }
    std::string ids() { return scalar(db_, "select coalesce(group_concat(id, ','), '') from t"); }

    Database db_{file()};
};

// The reads share one state: another connection's commit shows only once the snapshot ended,
// and a write after the end begins a transaction of its own that takes the write lock at once.
TEST_F(ReadSnapshotTest, ReadsShareOneStateUntilItEnds) {
    Worker outro;
    ReadSnapshot instantaneo(db_);
    EXPECT_TRUE(instantaneo.open());
    EXPECT_EQ(ids(), "");
    outro.run([&] { exec(db_, "insert into t values (1)"); });
    EXPECT_EQ(ids(), "");  // the other connection's commit is after the snapshot

    instantaneo.end();
    EXPECT_FALSE(instantaneo.open());
    EXPECT_FALSE(inTransaction(db_));
    EXPECT_EQ(ids(), "1");
    {
        Transaction tx(db_);
        EXPECT_FALSE(tx.nested());
        exec(db_, "insert into t values (2)");
        tx.commit();
    }
    outro.run([&] { EXPECT_EQ(ids(), "1,2"); });
}

// Inside a transaction it leaves the transaction alone: its end neither commits nor rolls back.
TEST_F(ReadSnapshotTest, InsideATransactionItDoesNothing) {
    Transaction tx(db_);
    exec(db_, "insert into t values (1)");
    {
        ReadSnapshot instantaneo(db_);
        EXPECT_FALSE(instantaneo.open());
        EXPECT_EQ(ids(), "1");
    }
    EXPECT_TRUE(inTransaction(db_));
    tx.rollback();
    EXPECT_EQ(ids(), "");
}

}  // namespace
