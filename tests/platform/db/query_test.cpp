#include "platform/db/query.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

#include "db_fixture.h"

using pdv::platform::db::Database;
using pdv::platform::db::Error;
using pdv::platform::db::Query;
using pdv::test::exec;
using pdv::test::scalar;
using pdv::test::Worker;

namespace {

class QueryTest : public pdv::test::DbTest {
  protected:
    void SetUp() override { exec(db_, "create table t (id integer primary key, v text)"); }

    Database db_{file()};
};

TEST_F(QueryTest, TextWithASecondStatementIsRefusedAndNothingRuns) {
    struct Case {
        const char* sql;
        bool accepted;
    };
    const Case cases[] = {
        {"insert into t (id) values (1)", true},
        {"insert into t (id) values (2);", true},
        {"insert into t (id) values (3);  \n\t", true},
        {"insert into t (id) values (4); -- note", true},
        {"insert into t (id) values (5); /* note */", true},
        {"insert into t (id) values (6); delete from t", false},
        {"insert into t (id) values (7);insert into t (id) values (8)", false},
        {"insert into t (id) values (9); not sql", false},
        {"select 1; drop table t", false},
    };
    for (const Case& c : cases) {
        Query q(db_);
        q.setSql(c.sql);
        if (c.accepted) {
            EXPECT_NO_THROW(q.execSql()) << c.sql;
            continue;
        }
        try {
            q.execSql();
            ADD_FAILURE() << "accepted: " << c.sql;
        } catch (const Error& e) {
            EXPECT_EQ(e.code(), SQLITE_MISUSE) << c.sql;
        }
        EXPECT_THROW(q.open(), Error) << c.sql;
    }
    EXPECT_EQ(scalar(db_, "select group_concat(id, ',') from t"), "1,2,3,4,5");
}

TEST_F(QueryTest, LastInsertRowIdIsThisConnectionsOwn) {
    Query mine(db_);
    mine.setSql("insert into t (v) values (?)");
    mine.bind(1, std::string("main")).execSql();  // id 1

    Worker other;
    int64_t theirs = 0;
    other.run([&] {
        Query q(db_);
        q.setSql("insert into t (v) values ('other')");
        q.execSql();
        q.execSql();
        theirs = q.lastInsertRowId();
    });
    EXPECT_EQ(theirs, 3);
    EXPECT_EQ(mine.lastInsertRowId(), 1);
    // Any query of this thread reads this thread's connection.
    EXPECT_EQ(Query(db_).lastInsertRowId(), 1);
}

}  // namespace
