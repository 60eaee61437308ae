#include "platform/db/query.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <utility>
#include <vector>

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

// Each value goes to its own place whatever the order it was bound in, and a place bound again
// keeps the last value; values by name sit among them.
TEST_F(QueryTest, ValuesBoundInAnyOrderTakeTheirOwnPlaces) {
    struct Case {
        std::vector<std::pair<int, std::string>> binds;
        const char* expected;
    };
    const Case cases[] = {
        {{{1, "a"}, {2, "b"}, {3, "c"}}, "a|b|c|n"},
        {{{3, "c"}, {1, "a"}, {2, "b"}}, "a|b|c|n"},
        {{{2, "b"}, {3, "c"}, {1, "a"}, {3, "z"}}, "a|b|z|n"},
        {{{1, "a"}, {0, "m"}, {3, "c"}, {2, "b"}, {1, "y"}}, "y|b|c|m"},
    };
    for (const Case& c : cases) {
        Query q(db_);
        q.setSql("select ?1 || '|' || ?2 || '|' || ?3 || '|' || coalesce(:n, 'n')");
        for (const auto& [i, v] : c.binds) {
            if (i == 0) {
                q.bind("n", v);
            } else {
                q.bind(i, v);
            }
        }
        q.open();
        EXPECT_EQ(q.field(0).asString(), c.expected);
    }
}

// A list of values fills the places from the first in its order; a place bound before is taken.
TEST_F(QueryTest, AListOfValuesFillsThePlacesInItsOrder) {
    Query q(db_);
    q.setSql("select ?1 || '|' || ?2 || '|' || ?3 || '|' || coalesce(:n, 'n')");
    q.bind(2, std::string("z"));
    q.bindAll({std::string("a"), std::string("b"), int64_t{3}});
    q.open();
    EXPECT_EQ(q.field(0).asString(), "a|b|3|n");
}

// On its first row the cursor stays there; further on, it goes back to the first row.
TEST_F(QueryTest, FirstGivesTheFirstRowFromAnywhere) {
    exec(db_, "insert into t (id, v) values (1, 'um'), (2, 'dois')");
    Query q(db_);
    q.setSql("select v from t order by id");
    q.open();
    q.first();
    EXPECT_EQ(q.field(0).asString(), "um");
    q.next();
    EXPECT_EQ(q.field(0).asString(), "dois");
    q.first();
    EXPECT_EQ(q.field(0).asString(), "um");
    q.next();
    q.next();
    EXPECT_TRUE(q.eof());
    q.first();
    EXPECT_EQ(q.field(0).asString(), "um");
    EXPECT_EQ(q.recordCount(), 2);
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

namespace {

namespace statement_cache = pdv::platform::db::statement_cache;

class KeptStatementTest : public QueryTest {};

TEST_F(KeptStatementTest, ASecondQueryOfTheSameTextRunsTheKeptStatementWithItsOwnValues) {
    exec(db_, "insert into t (id, v) values (1, 'um'), (2, 'dois')");
    const std::string sql = "select v from t where id = ?";
    const int antes = statement_cache::kept(db_);
    sqlite3_stmt* primeiro = nullptr;
    {
        Query q(db_);
        q.setSql(sql);
        q.bind(1, int64_t{1});
        q.open();
        EXPECT_EQ(q.field(0).asString(), "um");
        primeiro = q.statement();
        // Left in the middle of its rows: kept reset, holding no read.
    }
    EXPECT_EQ(statement_cache::kept(db_), antes + 1);

    Query q(db_);
    q.setSql(sql);
    q.open();  // no value bound this time: the first query's value is gone
    EXPECT_EQ(q.statement(), primeiro);
    EXPECT_TRUE(q.eof());
    q.bind(1, int64_t{2});
    q.open();
    EXPECT_EQ(q.field(0).asString(), "dois");
    EXPECT_EQ(statement_cache::kept(db_), antes);
}

TEST_F(KeptStatementTest, AKeptStatementFollowsTheSchemaAndTheConnectionItBelongsTo) {
    const std::string sql = "select * from t";
    { Query(db_).setSql(sql); }
    {
        Query q(db_);
        q.setSql(sql);
        q.open();
    }
    exec(db_, "alter table t add column w text");
    exec(db_, "insert into t (id, v, w) values (1, 'um', 'novo')");
    {
        Query q(db_);
        q.setSql(sql);
        q.open();
        EXPECT_EQ(q.fieldCount(), 3);
        EXPECT_EQ(q.fieldByName("w").asString(), "novo");
    }

    // Closing the connection finalizes what it kept; a query still holding a statement of the
    // closed connection finalizes it when it ends, and the next connection prepares anew.
    Query viva(db_);
    viva.setSql("select id from t");
    viva.open();
    db_.closeThisThread();
    EXPECT_EQ(statement_cache::kept(db_), 0);
    { Query morta = std::move(viva); }
    EXPECT_EQ(statement_cache::kept(db_), 0);
    EXPECT_EQ(scalar(db_, "select count(*) from t"), "1");

    // Never more than the kept number per connection.
    for (std::size_t i = 0; i < statement_cache::kKeptPerConnection + 20; ++i) {
        Query q(db_);
        q.setSql("select " + std::to_string(i));
        q.open();
    }
    EXPECT_EQ(static_cast<std::size_t>(statement_cache::kept(db_)), statement_cache::kKeptPerConnection);
    EXPECT_GT(statement_cache::kept(db_), 0);
    // The oldest went and the most recent stayed: the last text is taken from what is kept, the
    // first is prepared anew.
    const int cheio = statement_cache::kept(db_);
    {
        Query recente(db_);
        recente.setSql("select " + std::to_string(statement_cache::kKeptPerConnection + 19));
        recente.open();
        EXPECT_EQ(statement_cache::kept(db_), cheio - 1);
        Query antiga(db_);
        antiga.setSql("select 0");
        antiga.open();
        EXPECT_EQ(statement_cache::kept(db_), cheio - 1);
    }
    // Two statements of one text are both kept, and each is handed out once.
    sqlite3_stmt* um = nullptr;
    sqlite3_stmt* outro = nullptr;
    {
        Query a(db_), b(db_);
        a.setSql("select 'par'");
        b.setSql("select 'par'");
        a.open();
        b.open();
        um = a.statement();
        outro = b.statement();
        EXPECT_NE(um, outro);
    }
    Query a(db_), b(db_), c(db_);
    for (Query* q : {&a, &b, &c}) {
        q->setSql("select 'par'");
        q->open();
    }
    EXPECT_TRUE((a.statement() == um && b.statement() == outro) ||
                (a.statement() == outro && b.statement() == um));
    EXPECT_NE(c.statement(), um);
    EXPECT_NE(c.statement(), outro);
}

// A row read into JSON: each column by its declared type (any case, with sizes), or by the value
// itself when the column has none. Nulls read as 0 in number columns and as "" in text ones; a
// number stored in a text column is its text; a boolean column holds 'true' (blanks and case
// aside) or a number.
class RowJsonTest : public QueryTest {
  protected:
    void SetUp() override {
        exec(db_,
             "create table r (n integer primary key, i int, f numeric(15,2), t varchar(10), b boolean, "
             "d Date, dt DATETIME, h time, x blob, u, m money, s Text)");
        exec(db_,
             "insert into r values "
             "(1, 7, 3.5, 'a/b', 'true', '2024-01-02', '2024-01-02 10:00:00', '10:00', x'41', 2.5, 1.25, "
             "'x'), "
             "(2, null, null, null, null, null, null, null, null, null, null, null), "
             "(3, '', '', 5.25, ' TRUE ', 0, 1.5, 3, '', 'abc', '12.30', 8), "
             "(4, 9007199254740993, 0.1, '', 'falso', '', '', '', null, 4, 123456789.123456789, 2.0), "
             "(5, -1, -0.0, 'é', 2, 'x', 'y', 'z', 'w', '', 1e20, null)");
    }
};

TEST_F(RowJsonTest, EachColumnByItsDeclaredTypeOrItsValue) {
    const std::vector<std::string> expected = {
        R"({"n":1,"i":7,"f":3.5,"t":"a\/b","b":true,"d":"2024-01-02","dt":"2024-01-02 10:00:00","h":"10:00","x":"A","u":2.5,"m":1.25,"s":"x"})",
        R"({"n":2,"i":0,"f":0,"t":"","b":false,"d":"","dt":"","h":"","x":"","u":"","m":0,"s":""})",
        R"({"n":3,"i":0,"f":0,"t":"5.25","b":true,"d":"0","dt":"1.5","h":"3","x":"","u":"abc","m":12.3,"s":"8"})",
        R"({"n":4,"i":9007199254740993,"f":0.1,"t":"","b":false,"d":"","dt":"","h":"","x":"","u":4,"m":123456789.123457,"s":"2.0"})",
        R"({"n":5,"i":-1,"f":0,"t":"é","b":true,"d":"x","dt":"y","h":"z","x":"w","u":"","m":1e+20,"s":""})",
    };
    Query q(db_);
    q.setSql("select * from r order by n");
    q.open();
    std::size_t row = 0;
    for (; !q.eof(); q.next(), ++row) {
        ASSERT_LT(row, expected.size());
        pdv::platform::json::Object byField;
        for (int i = 0; i < q.fieldCount(); ++i)
            byField.put(q.fieldName(i), q.field(i).toJson());
        EXPECT_EQ(byField.toJson(), expected[row]);
        pdv::platform::json::Object whole;
        q.appendRow(whole);
        EXPECT_EQ(whole.toJson(), expected[row]);
    }
    EXPECT_EQ(row, expected.size());
}

}  // namespace
