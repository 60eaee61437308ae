/*
 * Runs SQL scripts, given as text or as a file, against a database whose fixture table t exists
 * before each test. The tests check that the DataOnly policy lets data statements through and
 * refuses other statements with an authorization error. They also check that statements are split
 * where SQLite ends them, and that a failure stops the script and reports the statement that
 * failed. Each ScriptResult carries ok, the count of statements that succeeded, the error text and
 * the failing SQL.
 */
#include "platform/db/script.h"

#include <gtest/gtest.h>

#include <string>

#include "db_fixture.h"

using pdv::platform::db::Database;
using pdv::platform::db::runScript;
using pdv::platform::db::runScriptFile;
using pdv::platform::db::ScriptPolicy;
using pdv::platform::db::ScriptResult;
using pdv::test::exec;
using pdv::test::scalar;

namespace {

class ScriptTest : public pdv::test::DbTest {
  protected:
    // Every test starts with table t so that scripts have a table to write to.
    void SetUp() override { exec(db_, "create table t (id integer primary key)"); }

    Database db_{file()};
};

TEST_F(ScriptTest, DataOnlyRunsDataStatements) {
    // The script has six statements; the trailing "-- end" comment is not counted. Rows 1 to 5 are
    // inserted, ids 3 to 5 get n = x3, x4 and x5, and row 1 is deleted. That leaves id 2 with a
    // null n, shown as '-'. The unique index accepts that null alongside the distinct texts.
    ScriptResult r = runScript(db_,
                               "create table m (id integer primary key, n text);\n"
                               "with recursive c(i) as (select 1 union all select i + 1 from c where i < 5)\n"
                               "  insert into m (id) select i from c;\n"
                               "update m set n = 'x' || id where id > 2;\n"
                               "delete from m where id = 1;\n"
                               "create unique index ix_m on m (n);\n"
                               "select count(*) from m;\n"
                               "-- end\n",
                               ScriptPolicy::DataOnly);
    EXPECT_TRUE(r.ok) << r.error << " in " << r.failedSql;
    // Under DataOnly the create table, create index and select statements are also accepted and
    // counted.
    EXPECT_EQ(r.statements, 6);
    EXPECT_EQ(scalar(db_, "select group_concat(coalesce(n, '-'), ',') from m"), "-,x3,x4,x5");
}

// Each refused statement follows an insert that succeeds, so a refusal must leave statements at 1
// and name only the refused line.
TEST_F(ScriptTest, DataOnlyRefusesEverythingElseAndIsLiftedAfterwards) {
    exec(db_, "create temp table scratch (a)");
    const char* refused[] = {
        "insert into temp.scratch values (1);",  // only the main database
        "create temp table t2 (a);",
        "alter table t add column b;",
        "create virtual table v using fts5(a);",
        "savepoint s;",
        "vacuum;",
    };
    int id = 0;
    for (const char* statement : refused) {
        ++id;
        ScriptResult r =
            runScript(db_, "insert into t values (" + std::to_string(id) + ");\n" + statement + "\n",
                      ScriptPolicy::DataOnly);
        EXPECT_FALSE(r.ok) << statement;
        EXPECT_EQ(r.statements, 1) << statement;
        EXPECT_EQ(r.failedSql, statement);
        // A refused statement shows up as an authorization error from the authorizer, not as an
        // SQL syntax error.
        EXPECT_NE(r.error.find("authoriz"), std::string::npos) << statement << ": " << r.error;
    }
    // The runner has no transaction of its own: what ran before the refusal stays.
    EXPECT_EQ(scalar(db_, "select count(*) from t"), std::to_string(id));
    // The refused insert into temp.scratch left the temp table empty, even though the table
    // exists.
    EXPECT_EQ(scalar(db_, "select count(*) from scratch"), "0");

    // The connection is back to normal once the script ends.
    EXPECT_TRUE(runScript(db_, "create view v as select 1; pragma user_version = 3;").ok);
    EXPECT_EQ(scalar(db_, "pragma user_version"), "3");
}

TEST_F(ScriptTest, FileStatementsEndWhereSqliteSaysTheyEnd) {
    // The file mixes semicolons inside a trigger body, inside a quoted string spanning two lines
    // and inside a comment. Its last statement also has no final semicolon. Six statements result,
    // and the trigger fires once on the insert into t, logging 'a;' and then 1.
    home_.write("script.sql",
                "create table log (msg text);\n"
                "create trigger t_log after insert on t begin\n"
                "  insert into log values ('a;');\n"
                "  insert into log values (new.id);\n"
                "end;\n"
                "create table s (v text);\n"
                "insert into s values ('line end;\n"
                "next line');  -- the first line's ';' is inside the text\n"
                "-- a comment;\n"
                "insert into t values (1);\n"
                "insert into s values ('no line end')");
    ScriptResult r = runScriptFile(db_, file("script.sql"), ScriptPolicy::Any);
    EXPECT_TRUE(r.ok) << r.error << " in " << r.failedSql;
    EXPECT_EQ(r.statements, 6);
    EXPECT_EQ(scalar(db_, "select group_concat(msg, '|') from log"), "a;|1");
    EXPECT_EQ(scalar(db_, "select group_concat(v, '|') from s"), "line end;\nnext line|no line end");
}

TEST_F(ScriptTest, AFailureStopsTheScriptAndNamesTheStatement) {
    const std::string script =
        "insert into t values (1);\n"
        "insert into missing values (2);\n"
        "insert into t values (3);\n";
    home_.write("script.sql", script);
    // The same failing script runs once as text and once as a file. Both must stop at the second
    // statement.
    for (bool fromFile : {false, true}) {
        ScriptResult r =
            fromFile ? runScriptFile(db_, file("script.sql"), ScriptPolicy::Any) : runScript(db_, script);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.statements, 1);
        EXPECT_EQ(r.failedSql, "insert into missing values (2);");
        EXPECT_NE(r.error.find("missing"), std::string::npos) << r.error;
        // Clears row 1 so the next pass can insert id 1 again without a primary-key conflict.
        exec(db_, "delete from t");
    }
    EXPECT_EQ(scalar(db_, "select count(*) from t"), "0");

    // A file that cannot be read fails with an error that names the file.
    ScriptResult absent = runScriptFile(db_, file("absent.sql"), ScriptPolicy::Any);
    EXPECT_FALSE(absent.ok);
    EXPECT_NE(absent.error.find("absent.sql"), std::string::npos) << absent.error;
}

}  // namespace
