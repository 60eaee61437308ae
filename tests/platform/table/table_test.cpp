/*
 * Tests Table, an in-memory dataset of typed fields and rows, moved through with a 1-based cursor
 * that has bof and eof flags. The tests cover insert, append and delete; field lookup that ignores
 * case; conversions between the field types; dates held as ISO text; sorting by up to three keys,
 * where new or changed rows take their place on post; JSON load and dump; and observers told of
 * each change. Helpers walk the cursor to collect one field, append a named row and capture an
 * exception's message. Each test builds its own Table or uses a fixture with fixed fields and
 * rows.
 */
#include "platform/table/table.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace json = pdv::platform::json;
using namespace pdv::platform::table;
using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// Names of the rows in visible order, walked with the cursor.
std::vector<std::string> walk(Table& t, const char* field = "nome") {
    // Side effect: the cursor ends on the last row with eof set, so the caller must reposition it
    // before editing.
    std::vector<std::string> out;
    t.first();
    while (!t.eof()) {
        // A null field is shown as "<null>" so it can be told apart from an empty string.
        out.push_back(t.field(field).isNull() ? "<null>" : t.field(field).asString());
        t.next();
    }
    return out;
}

// A null name pointer appends a row whose nome stays null.
void addRow(Table& t, const char* nome) {
    t.append();
    if (nome) t.field("nome").setString(nome);
}

// Returns what() of an E thrown by f. If nothing is thrown, it records a non-fatal failure and
// returns an empty string. Exceptions of any other type propagate.
template <typename E, typename F>
std::string messageOf(F f) {
    try {
        f();
    } catch (const E& e) {
        return e.what();
    }
    ADD_FAILURE() << "no exception";
    return {};
}

}  // namespace

TEST(TableCursor, WalksForwardAndBackwardLikeADataset) {
    Table t;
    t.addField("nome", FieldType::String);
    EXPECT_TRUE(t.isEmpty());
    // An empty table is both eof and bof, and its recNo is 0.
    EXPECT_TRUE(t.eof());
    EXPECT_TRUE(t.bof());
    EXPECT_EQ(t.recNo(), 0);
    // On an empty table, first() and next() change nothing.
    t.first();
    t.next();
    EXPECT_TRUE(t.eof() && t.bof());

    for (const char* n : {"a", "b", "c"})
        addRow(t, n);
    EXPECT_EQ(t.recordCount(), 3);
    EXPECT_EQ(t.recNo(), 3);  // append leaves the cursor on the new row
    EXPECT_THAT(walk(t), ElementsAre("a", "b", "c"));
    EXPECT_TRUE(t.eof());
    EXPECT_EQ(t.recNo(), 3);  // next() past the end stays on the last row
    t.next();
    EXPECT_EQ(t.field("nome").asString(), "c");

    t.first();
    EXPECT_TRUE(t.bof());
    EXPECT_FALSE(t.eof());
    // prior() on row 1 cannot move, so it sets bof and stays at recNo 1.
    t.prior();
    EXPECT_TRUE(t.bof());
    EXPECT_EQ(t.recNo(), 1);

    std::vector<std::string> backwards;
    // last() sets eof. The loop then pushes "c", "b" and "a", because bof is set only by the
    // prior() that fails to move off row 1.
    t.last();
    EXPECT_TRUE(t.eof());
    while (!t.bof()) {
        backwards.push_back(t.field("nome").asString());
        t.prior();
    }
    EXPECT_THAT(backwards, ElementsAre("c", "b", "a"));

    t.setRecNo(2);
    EXPECT_FALSE(t.bof() || t.eof());
    EXPECT_EQ(t.field("nome").asString(), "b");
    // currentRow() counts from 0, so recNo 2 is row 1.
    EXPECT_EQ(t.currentRow(), 1);
    // recNo must be between 1 and recordCount; 0 and 4 are rejected.
    EXPECT_THROW(t.setRecNo(0), std::out_of_range);
    EXPECT_THROW(t.setRecNo(4), std::out_of_range);
}

TEST(TableEditing, InsertDeleteAndClearKeepTheCursorWhereADatasetWould) {
    Table t;
    t.addField("nome", FieldType::String);
    for (const char* n : {"a", "b", "c"})
        addRow(t, n);

    t.setRecNo(2);
    // The new row goes before the current one and the cursor moves onto it.
    t.insert();  // before "b"
    t.field("nome").setString("x");
    EXPECT_EQ(t.recNo(), 2);
    EXPECT_THAT(walk(t), ElementsAre("a", "x", "b", "c"));

    t.setRecNo(2);
    // After a delete the cursor keeps its recNo, which now points to the row that followed.
    t.deleteRow();  // same position: now "b"
    EXPECT_EQ(t.recNo(), 2);
    EXPECT_EQ(t.field("nome").asString(), "b");

    t.last();
    t.deleteRow();  // the last row: the cursor goes to the new last row
    EXPECT_EQ(t.recNo(), 2);
    EXPECT_EQ(t.field("nome").asString(), "b");
    EXPECT_FALSE(t.eof());

    t.first();
    while (!t.isEmpty())
        t.deleteRow();
    EXPECT_TRUE(t.eof() && t.bof());
    EXPECT_EQ(t.recNo(), 0);
    // Deleting from an empty table throws logic_error.
    EXPECT_THROW(t.deleteRow(), std::logic_error);

    // Inserting into an empty table creates one row with every field null.
    t.insert();  // into an empty table
    EXPECT_EQ(t.recordCount(), 1);
    EXPECT_TRUE(t.field("nome").isNull());

    // clear() removes the rows but keeps the fields.
    t.clear();
    EXPECT_TRUE(t.isEmpty());
    EXPECT_EQ(t.fieldCount(), 1);
}

TEST(TableFields, LookupIgnoresCaseAndUnknownNamesAreNamed) {
    Table t;
    // addField returns the new field's index.
    EXPECT_EQ(t.addField("Produto_Id", FieldType::Integer), 0);
    EXPECT_EQ(t.addField("descricao", FieldType::String, "Descrição"), 1);
    EXPECT_EQ(t.fieldIndex("PRODUTO_ID"), 0);
    EXPECT_TRUE(t.hasField("Descricao"));
    EXPECT_EQ(t.fieldIndex("preco"), -1);
    // A field without a title falls back to its name.
    EXPECT_EQ(t.fieldDef(1).title(), "Descrição");
    EXPECT_EQ(t.fieldDef(0).title(), "Produto_Id");
    // A name that differs from an existing one only in case is rejected, and so is an empty name.
    EXPECT_THROW(t.addField("produto_id", FieldType::String), std::invalid_argument);
    EXPECT_THROW(t.addField("", FieldType::String), std::invalid_argument);

    t.append();
    t.field("produto_ID").setInteger(7);
    EXPECT_EQ(t.field("Produto_Id").asInteger(), 7);
    // Reading or writing through an unknown name throws out_of_range, and the message contains
    // that name.
    EXPECT_THAT(messageOf<std::out_of_range>([&] { t.field("preco_venda").asString(); }),
                HasSubstr("preco_venda"));
    EXPECT_THAT(messageOf<std::out_of_range>([&] { t.field("preco_venda").setInteger(1); }),
                HasSubstr("preco_venda"));

    // A field added once rows exist starts null in them.
    t.addField("marca", FieldType::String);
    EXPECT_TRUE(t.field("marca").isNull());
    EXPECT_EQ(t.field("produto_id").asInteger(), 7);
}

TEST(TableFields, NullReadsAsEmptyZeroOrFalseForEveryType) {
    Table t;
    for (FieldType type : {FieldType::String, FieldType::Integer, FieldType::Float, FieldType::Currency,
                           FieldType::Boolean, FieldType::Date, FieldType::DateTime}) {
        // Fields are named f0 to f6, one for each FieldType in list order.
        t.addField("f" + std::to_string(t.fieldCount()), type);
    }
    // No current row reads as null; writing needs a row.
    EXPECT_EQ(t.field("f0").asString(), "");
    EXPECT_THROW(t.field("f0").setString("x"), std::logic_error);

    t.append();
    for (int c = 0; c < t.fieldCount(); ++c) {
        SCOPED_TRACE(c);
        FieldRef f = t.field(c);
        EXPECT_TRUE(f.isNull());
        EXPECT_EQ(f.asString(), "");
        EXPECT_EQ(f.asBoolean(), false);
        EXPECT_TRUE(f.toJson().isNull());
        // The numeric readers are checked only for the first five types, String through Boolean.
        if (c <= 4) {
            EXPECT_EQ(f.asInteger(), 0);
            EXPECT_EQ(f.asFloat(), 0.0);
            EXPECT_EQ(f.asCurrency(), 0);
        }
    }
}

// One write and what each reader then gives.
struct ConversionCase {
    const char* what;
    FieldType type;
    std::function<void(FieldRef)> write;
    const char* asString;
    int64_t asInteger;
    double asFloat;
    // Currency is read as a whole number of ten-thousandths, so 12.5 is 125000.
    int64_t asCurrency;
};

TEST(TableFields, ConversionsBehaveLikeDatasetFields) {
    // Worked cases: 2.5 stored in an Integer rounds half to even, giving 2. The text "3.5" gives
    // 4. Currency -125000 is -12.5 and gives -12. Float 0.1 + 0.2 prints as "0.3" because only 15
    // digits are kept. Currency from 1.23456 rounds to 12346. Boolean true reads as 1 and as
    // currency 10000.
    const std::vector<ConversionCase> cases = {
        {"integer from text", FieldType::Integer, [](FieldRef f) { f.setString(" 42 "); }, "42", 42, 42,
         420000},
        {"integer from half rounds to even", FieldType::Integer, [](FieldRef f) { f.setFloat(2.5); }, "2", 2,
         2, 20000},
        {"integer from decimal text", FieldType::Integer, [](FieldRef f) { f.setString("3.5"); }, "4", 4, 4,
         40000},
        {"integer from currency", FieldType::Integer, [](FieldRef f) { f.setCurrency(-125000); }, "-12", -12,
         -12, -120000},
        {"float text uses a dot", FieldType::Float, [](FieldRef f) { f.setFloat(1234.5); }, "1234.5", 1234,
         1234.5, 12345000},
        {"float text has 15 digits", FieldType::Float, [](FieldRef f) { f.setFloat(0.1 + 0.2); }, "0.3", 0,
         0.1 + 0.2, 3000},
        {"float from exponent text", FieldType::Float, [](FieldRef f) { f.setString("-1.5e2"); }, "-150",
         -150, -150, -1500000},
        {"float reads as integer half to even", FieldType::Float, [](FieldRef f) { f.setFloat(3.5); }, "3.5",
         4, 3.5, 35000},
        {"currency from float rounds to 1/10000", FieldType::Currency,
         [](FieldRef f) { f.setFloat(1.23456); }, "1.2346", 1, 1.2346, 12346},
        {"currency text trims zeros", FieldType::Currency, [](FieldRef f) { f.setCurrency(125000); }, "12.5",
         12, 12.5, 125000},
        {"currency negative", FieldType::Currency, [](FieldRef f) { f.setCurrency(-5); }, "-0.0005", 0,
         -0.0005, -5},
        {"currency from text", FieldType::Currency, [](FieldRef f) { f.setString("19.99"); }, "19.99", 20,
         19.99, 199900},
        {"currency from integer", FieldType::Currency, [](FieldRef f) { f.setInteger(3); }, "3", 3, 3, 30000},
        {"string from integer", FieldType::String, [](FieldRef f) { f.setInteger(-7); }, "-7", -7, -7,
         -70000},
        {"string from float", FieldType::String, [](FieldRef f) { f.setFloat(2.25); }, "2.25", 2, 2.25,
         22500},
        {"string from currency", FieldType::String, [](FieldRef f) { f.setCurrency(10); }, "0.001", 0, 0.001,
         10},
        {"string from boolean", FieldType::String, [](FieldRef f) { f.setBoolean(true); }, "true", 0, 0, 0},
        {"boolean from text", FieldType::Boolean, [](FieldRef f) { f.setString("TRUE"); }, "true", 1, 1,
         10000},
        {"boolean from number", FieldType::Boolean, [](FieldRef f) { f.setInteger(0); }, "false", 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Table t;
        t.addField("v", FieldType::String);
        t.addField("x", c.type);
        t.append();
        c.write(t.field("x"));
        EXPECT_FALSE(t.field("x").isNull());
        EXPECT_EQ(t.field("x").asString(), c.asString);
        if (c.type == FieldType::String && std::string(c.asString) == "true") continue;  // text, not a number
        EXPECT_EQ(t.field("x").asInteger(), c.asInteger);
        // DOUBLE_EQ allows for the inexact 0.1 + 0.2 case.
        EXPECT_DOUBLE_EQ(t.field("x").asFloat(), c.asFloat);
        EXPECT_EQ(t.field("x").asCurrency(), c.asCurrency);
    }
}

TEST(TableFields, TextThatIsNotANumberRaisesAndLeavesTheCellAlone) {
    Table t;
    t.addField("quantidade", FieldType::Float);
    t.addField("preco", FieldType::Currency);
    t.addField("descricao", FieldType::String);
    t.addField("ativo", FieldType::Boolean);
    t.append();
    t.field("quantidade").setFloat(2);
    // setString takes only a dot as the decimal mark. "2,5" is rejected with a message naming both
    // the text and the field, and the value stays 2.
    EXPECT_THAT(messageOf<std::invalid_argument>([&] { t.field("quantidade").setString("2,5"); }),
                AllOf(HasSubstr("2,5"), HasSubstr("quantidade")));
    EXPECT_EQ(t.field("quantidade").asFloat(), 2.0);
    // A currency sign, an exponent out of range, two signs in a row, NaN and "sim" for a Boolean
    // are all rejected.
    EXPECT_THROW(t.field("preco").setString("R$ 10"), std::invalid_argument);
    EXPECT_THROW(t.field("preco").setString("1e999"), std::invalid_argument);
    EXPECT_THROW(t.field("preco").setString("+-1"), std::invalid_argument);
    EXPECT_THROW(t.field("quantidade").setFloat(std::numeric_limits<double>::quiet_NaN()),
                 std::invalid_argument);
    EXPECT_THROW(t.field("ativo").setString("sim"), std::invalid_argument);

    // Blank text into a numeric field is null; blank text reads as 0.
    t.field("preco").setString("  ");
    EXPECT_TRUE(t.field("preco").isNull());
    t.field("descricao").setString("");
    EXPECT_FALSE(t.field("descricao").isNull());
    EXPECT_EQ(t.field("descricao").asInteger(), 0);

    t.field("descricao").setString("abc");
    // Text that is not a number, stored in a String field, makes the numeric and Boolean readers
    // throw, with a message naming the text and the field.
    EXPECT_THAT(messageOf<std::invalid_argument>([&] { t.field("descricao").asFloat(); }),
                AllOf(HasSubstr("abc"), HasSubstr("descricao")));
    EXPECT_THROW(t.field("descricao").asCurrency(), std::invalid_argument);
    EXPECT_THROW(t.field("descricao").asBoolean(), std::invalid_argument);

    // INT64_MAX / 100 no longer fits once scaled to ten-thousandths, so it is rejected.
    EXPECT_THROW(t.field("preco").setInteger(INT64_MAX / 100), std::invalid_argument);
    EXPECT_TRUE(t.field("preco").isNull());  // the overflow above left it as it was
}

TEST(TableFields, DatesAreHeldAsIsoText) {
    Table t;
    t.addField("data", FieldType::Date);
    t.addField("hora", FieldType::DateTime);
    t.append();

    struct Case {
        const char* in;
        const char* date;
        const char* dateTime;
    };
    for (const Case& c : {
             // Accepted inputs include ISO dates, ISO date-times with T and Z (cut to
             // milliseconds), short fractions (padded to three digits), a trailing offset
             // (dropped, keeping the wall time) and day/month/year with an optional time. A Date
             // field keeps only the date.
             Case{"2024-02-29", "2024-02-29", "2024-02-29 00:00:00.000"},
             Case{"2024-01-31T10:20:30.123456Z", "2024-01-31", "2024-01-31 10:20:30.123"},
             Case{"2024-01-31 10:20:30.5", "2024-01-31", "2024-01-31 10:20:30.500"},
             Case{"2024-01-31T10:20-03:00", "2024-01-31", "2024-01-31 10:20:00.000"},
             Case{"31/01/2024", "2024-01-31", "2024-01-31 00:00:00.000"},
             Case{"31/01/2024 08:05:09", "2024-01-31", "2024-01-31 08:05:09.000"},
         }) {
        SCOPED_TRACE(c.in);
        t.field("data").setString(c.in);
        t.field("hora").setString(c.in);
        EXPECT_EQ(t.field("data").asString(), c.date);
        EXPECT_EQ(t.field("hora").asString(), c.dateTime);
    }
    for (const char* bad :
         {"2023-02-29", "2024-13-01", "2024-1-5", "hoje", "2024-01-31 25:00", "2024-01-31x"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(t.field("hora").setString(bad), std::invalid_argument);
    }
    // Numbers are not accepted into a Date field, and a Date cannot be read as a number.
    EXPECT_THROW(t.field("data").setInteger(45000), std::invalid_argument);
    EXPECT_THROW(t.field("data").asFloat(), std::invalid_argument);
    // Empty text stores null in a Date field.
    t.field("data").setString("");
    EXPECT_TRUE(t.field("data").isNull());
}

// ---------------------------------------------------------------------------------------------
// Sorting

class TableSort : public ::testing::Test {
  protected:
    void SetUp() override {
        t.addField("nome", FieldType::String);
        t.addField("grupo", FieldType::Integer);
        t.addField("preco", FieldType::Currency);
        t.addField("peso", FieldType::Float);
        // Row 3 has a null name and "Caqui" has a null price, so every key has a null to sort.
        row("banana", 2, 50000, 1.5);
        row("Abacaxi", 1, 90000, 2.0);
        row(nullptr, 2, 10000, 0.5);
        row("abacate", 10, 90000, 9.25);
        row("Caqui", 9, 0, 0.75, true);
        row("ábaco", 1, 90000, 2.0);  // UTF-8 bytes sort after ASCII
    }
    void row(const char* nome, int64_t grupo, int64_t preco, double peso, bool nullPrice = false) {
        t.append();
        if (nome) t.field("nome").setString(nome);
        t.field("grupo").setInteger(grupo);
        if (!nullPrice) t.field("preco").setCurrency(preco);
        t.field("peso").setFloat(peso);
    }
    Table t;
};

TEST_F(TableSort, OneKeyOrdersNullsFirstAndIgnoresAsciiCase) {
    // The key's name is matched without regard to case and stored as the field's declared name.
    // Nulls come first when ascending and last when descending.
    t.setSort({{"NOME"}});
    EXPECT_THAT(walk(t), ElementsAre("<null>", "abacate", "Abacaxi", "banana", "Caqui", "ábaco"));
    ASSERT_EQ(t.sortKeys().size(), 1u);
    EXPECT_EQ(t.sortKeys()[0].field, "nome");

    t.setSort({{"nome", true}});
    EXPECT_THAT(walk(t), ElementsAre("ábaco", "Caqui", "banana", "Abacaxi", "abacate", "<null>"));

    // Grupo order is 1, 1, 2, 2, 9, 10. "Abacaxi" stays ahead of "ábaco", and "banana" ahead of
    // the null name, because ties keep insertion order.
    t.setSort({{"grupo"}});  // numbers numerically (10 after 9); ties keep insertion order
    EXPECT_THAT(walk(t), ElementsAre("Abacaxi", "ábaco", "banana", "<null>", "Caqui", "abacate"));

    // Peso is 9.25, 2.0, 2.0, 1.5, 0.75, 0.5. The tie at 2.0 keeps insertion order even when
    // descending.
    t.setSort({{"peso", true}});
    EXPECT_THAT(walk(t), ElementsAre("abacate", "Abacaxi", "ábaco", "banana", "Caqui", "<null>"));
}

TEST_F(TableSort, UpToThreeKeysWithMixedDirections) {
    // Price descending gives three rows at 90000. Within them, peso ascending puts the two rows at
    // 2.0 before "abacate", and nome descending puts "ábaco" before "Abacaxi".
    t.setSort({{"preco", true}, {"peso"}, {"nome", true}});
    EXPECT_THAT(walk(t), ElementsAre("ábaco", "Abacaxi", "abacate", "banana", "<null>", "Caqui"));

    // Within price 90000, grupo descending puts "abacate" (10) first, and the tie at 1 keeps
    // insertion order.
    t.setSort({{"preco"}, {"grupo", true}});  // the null price first
    EXPECT_THAT(walk(t), ElementsAre("Caqui", "<null>", "banana", "abacate", "Abacaxi", "ábaco"));

    // Four keys are rejected with invalid_argument and an unknown field with out_of_range.
    EXPECT_THROW(t.setSort({{"nome"}, {"grupo"}, {"preco"}, {"peso"}}), std::invalid_argument);
    EXPECT_THROW(t.setSort({{"marca"}}), std::out_of_range);
    EXPECT_EQ(t.sortKeys().size(), 2u);  // a rejected sort leaves the one in force
}

TEST_F(TableSort, CursorFollowsItsRowAndClearSortRestoresInsertionOrder) {
    t.setRecNo(4);  // abacate
    // The cursor stays on "abacate", whose group of 10 sorts first, so its recNo becomes 1.
    t.setSort({{"grupo", true}});
    EXPECT_EQ(t.field("nome").asString(), "abacate");
    EXPECT_EQ(t.recNo(), 1);

    t.clearSort();
    EXPECT_TRUE(t.sortKeys().empty());
    // After clearSort the cursor is still on the same row, back at its insertion position 4.
    EXPECT_EQ(t.recNo(), 4);
    EXPECT_THAT(walk(t), ElementsAre("banana", "Abacaxi", "<null>", "abacate", "Caqui", "ábaco"));
}

TEST_F(TableSort, NewAndChangedRowsTakeTheirPlaceOnPost) {
    t.setSort({{"nome"}});
    t.append();
    t.field("nome").setString("Amora");
    EXPECT_EQ(t.recNo(), 7);  // until posted the new row stays where it was added
    t.post();
    EXPECT_EQ(t.field("nome").asString(), "Amora");
    // On post, "Amora" moves to position 4 and the cursor goes with it.
    EXPECT_EQ(t.recNo(), 4);
    EXPECT_THAT(walk(t), ElementsAre("<null>", "abacate", "Abacaxi", "Amora", "banana", "Caqui", "ábaco"));

    // A change to a field that is not sorted moves nothing.
    t.setRecNo(2);
    t.field("grupo").setInteger(99);
    t.post();
    EXPECT_EQ(t.recNo(), 2);

    // Two changed rows: both move on refreshSort.
    t.setRecNo(1);
    // Both edits are left unposted while the cursor moves, and they are placed only when
    // refreshSort runs. The cursor stays on "b".
    t.field("nome").setString("zz");
    t.setRecNo(2);
    t.field("nome").setString("b");
    t.refreshSort();
    EXPECT_EQ(t.field("nome").asString(), "b");
    EXPECT_THAT(walk(t), ElementsAre("Abacaxi", "Amora", "b", "banana", "Caqui", "zz", "ábaco"));

    // Rows added while sorted come after the older rows once the sort is cleared.
    t.clearSort();
    // Original rows keep their places, with edited values in them; "Amora", added while sorted,
    // comes last.
    EXPECT_THAT(walk(t), ElementsAre("banana", "Abacaxi", "zz", "b", "Caqui", "ábaco", "Amora"));
}

TEST_F(TableSort, APostedRowMovesUpOrDownAndObserversGetThePermutation) {
    t.setSort({{"nome"}});  // <null>, abacate, Abacaxi, banana, Caqui, ábaco
    std::vector<std::vector<int>> moves;
    TableObserver o;
    // The permutation gives the new position of each old row: p[old] = new.
    o.endReorder = [&](const std::vector<int>& p) { moves.push_back(p); };
    t.addObserver(o);

    t.setRecNo(2);
    t.field("nome").setString("Cereja");
    t.post();
    // "abacate" becomes "Cereja" and moves from position 1 to 4, giving 0 4 1 2 3 5.
    EXPECT_EQ(t.recNo(), 5);
    EXPECT_EQ(t.field("nome").asString(), "Cereja");

    t.field("nome").setString("Aa");
    t.post();
    // "Cereja" becomes "Aa" and moves from 4 back to 1, giving 0 2 3 4 1 5.
    EXPECT_EQ(t.recNo(), 2);

    t.field("nome").setString("Ab");  // still in its place: nothing moves
    t.post();
    EXPECT_EQ(t.recNo(), 2);

    EXPECT_THAT(walk(t), ElementsAre("<null>", "Ab", "Abacaxi", "banana", "Caqui", "ábaco"));
    // Only two permutations arrive, because the post that moved nothing sent no reorder.
    EXPECT_THAT(moves, ElementsAre(ElementsAre(0, 4, 1, 2, 3, 5), ElementsAre(0, 2, 3, 4, 1, 5)));
}

TEST_F(TableSort, RowsInsertedBeforeSortingKeepTheirPlaceWhenTheSortIsCleared) {
    t.setRecNo(2);
    t.insert();
    t.field("nome").setString("novo");
    t.setSort({{"nome"}});
    t.clearSort();
    // A row inserted before sorting keeps its place between "banana" and "Abacaxi" once the sort
    // is cleared.
    EXPECT_THAT(walk(t), ElementsAre("banana", "novo", "Abacaxi", "<null>", "abacate", "Caqui", "ábaco"));
}

TEST_F(TableSort, DeletingInASortedTableKeepsTheOrder) {
    t.setSort({{"nome"}});
    t.append();  // pending, then deleted before being posted
    // The pending appended row is removed before post, so it never takes a place in the sort.
    t.deleteRow();
    t.setRecNo(2);
    t.deleteRow();
    t.post();
    // Deleting "abacate" at recNo 2, followed by a post with nothing pending, leaves the rest in
    // order.
    EXPECT_THAT(walk(t), ElementsAre("<null>", "Abacaxi", "banana", "Caqui", "ábaco"));
}

// ---------------------------------------------------------------------------------------------
// JSON

class TableJson : public ::testing::Test {
  protected:
    void SetUp() override {
        t.addField("id", FieldType::Integer);
        t.addField("descricao", FieldType::String);
        t.addField("preco", FieldType::Currency);
        t.addField("quantidade", FieldType::Float);
        t.addField("ativo", FieldType::Boolean);
        t.addField("emissao", FieldType::DateTime);
    }
    Table t;
};

TEST_F(TableJson, LoadMatchesMembersByNameAndConvertsTypes) {
    json::Array rows = json::parseArray(R"([
        {"ID": 1, "Descricao": "Camisa", "preco": 59.9, "quantidade": "2.5", "ativo": true,
         "emissao": "2024-03-01T12:00:00.000Z", "marca": "ignored"},
        {"id": "2", "descricao": 7891234, "preco": "10", "ativo": "false", "extra": {"x": 1}},
        {"id": 3, "descricao": 1.5, "preco": null, "quantidade": 3, "id": 99}
    ])");
    // Members match fields regardless of case. Unknown members are ignored, even nested objects.
    // Values are converted to each field's type.
    t.loadJson(rows);
    ASSERT_EQ(t.recordCount(), 3);
    // After a load the cursor is on the first row.
    EXPECT_EQ(t.recNo(), 1);

    EXPECT_EQ(t.field("id").asInteger(), 1);
    // 59.9 is stored as 599000 ten-thousandths.
    EXPECT_EQ(t.field("preco").asCurrency(), 599000);
    EXPECT_EQ(t.field("quantidade").asFloat(), 2.5);
    EXPECT_TRUE(t.field("ativo").asBoolean());
    EXPECT_EQ(t.field("emissao").asString(), "2024-03-01 12:00:00.000");

    t.next();
    EXPECT_EQ(t.field("id").asInteger(), 2);
    // A number loaded into a String field becomes its text.
    EXPECT_EQ(t.field("descricao").asString(), "7891234");
    EXPECT_EQ(t.field("preco").asCurrency(), 100000);
    EXPECT_TRUE(t.field("quantidade").isNull());  // missing member
    EXPECT_FALSE(t.field("ativo").isNull());
    EXPECT_FALSE(t.field("ativo").asBoolean());

    t.next();
    EXPECT_EQ(t.field("id").asInteger(), 3);  // the first of duplicate members
    EXPECT_EQ(t.field("descricao").asString(), "1.5");
    EXPECT_TRUE(t.field("preco").isNull());
    EXPECT_EQ(t.field("quantidade").asFloat(), 3.0);
}

TEST_F(TableJson, DumpIsTypedInFieldOrderAndRoundTrips) {
    t.append();
    t.field("ativo").setBoolean(false);
    t.field("descricao").setString("Calça \"jeans\" 1/2");
    t.field("id").setInteger(12);
    t.field("preco").setCurrency(1234500);
    t.field("quantidade").setFloat(0.25);
    t.field("emissao").setString("2024-03-01 08:09:10.011");
    t.append();  // all null

    const std::string expected =
        R"([{"id":12,"descricao":"Calça \"jeans\" 1\/2","preco":123.45,"quantidade":0.25,"ativo":false,)"
        R"("emissao":"2024-03-01 08:09:10.011"},)"
        R"({"id":null,"descricao":null,"preco":null,"quantidade":null,"ativo":null,"emissao":null}])";
    // Members come out in field order, whatever order they were set in. Currency is written as a
    // decimal, "/" is escaped as "\/", and a row that is all null writes explicit nulls.
    EXPECT_EQ(t.toJson().toJson(), expected);
    EXPECT_EQ(t.rowToJson(0).toJson(), json::parseArray(expected)[0].asObject().toJson());
    // rowToJson counts from 0, so index 2 of two rows throws.
    EXPECT_THROW(t.rowToJson(2), std::out_of_range);

    // A table with the same fields gives the same dump after loading this one's output.
    Table copy;
    for (const Field& f : t.fields())
        copy.addField(f.name, f.type);
    copy.loadJson(t.toJson());
    EXPECT_EQ(copy.toJson().toJson(), expected);
}

TEST_F(TableJson, ABadValueRejectsTheWholeArray) {
    t.loadJson(json::parseArray(R"([{"id": 1}])"));
    json::Array rows = json::parseArray(R"([{"id": 2}, {"id": 3, "preco": "dez"}])");
    std::string message = messageOf<std::invalid_argument>([&] { t.loadJson(rows); });
    // One bad value rejects the whole array, and the table keeps the row it already had.
    EXPECT_THAT(message, AllOf(HasSubstr("dez"), HasSubstr("preco"), HasSubstr("2")));
    EXPECT_EQ(t.recordCount(), 1);

    // An element that is not an object, or an object given for a Boolean, is also rejected.
    EXPECT_THROW(t.loadJson(json::parseArray(R"([{"id": 4}, 5])")), std::invalid_argument);
    EXPECT_THROW(t.loadJson(json::parseArray(R"([{"ativo": {"a": 1}}])")), std::invalid_argument);
    EXPECT_EQ(t.recordCount(), 1);
}

TEST_F(TableJson, LoadingIntoASortedTablePutsRowsInOrder) {
    t.setSort({{"descricao"}});
    t.loadJson(json::parseArray(R"([{"descricao": "c"}, {"descricao": "A"}])"));
    // Loaded rows take their sorted places, and clearSort brings back the order in which they were
    // loaded.
    t.loadJson(json::parseArray(R"([{"descricao": "b"}])"));
    EXPECT_THAT(walk(t, "descricao"), ElementsAre("A", "b", "c"));
    t.clearSort();
    EXPECT_THAT(walk(t, "descricao"), ElementsAre("c", "A", "b"));
}

TEST_F(TableJson, ManyRowsWithVaryingMemberOrder) {
    json::Array rows;
    for (int i = 0; i < 5000; ++i) {
        json::Object& o = rows.addObject();
        // Every third object puts descricao before an upper-case ID and has no preco. The others
        // carry preco = i * 0.5.
        if (i % 3 == 0) {
            o.put("descricao", "item " + std::to_string(i));
            o.put("ID", i);
        } else {
            o.put("id", i);
            o.put("Descricao", "item " + std::to_string(i));
            o.put("preco", i * 0.5);
        }
    }
    t.loadJson(rows);
    ASSERT_EQ(t.recordCount(), 5000);
    for (int i : {0, 1, 2, 3, 4999}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(t.cell(i, 0).asInteger(), i);
        EXPECT_EQ(t.cell(i, 1).asString(), "item " + std::to_string(i));
        EXPECT_EQ(t.cell(i, 2).isNull(), i % 3 == 0);
    }
    // Row 4999 has preco 2499.5, stored as 24995000.
    EXPECT_EQ(t.cell(4999, 2).asCurrency(), 24995000);
}

// ---------------------------------------------------------------------------------------------
// Notifications

TEST(TableNotifications, ObserversHearEachChangeAndNothingWhileControlsAreDisabled) {
    Table t;
    t.addField("nome", FieldType::String);
    std::vector<std::string> log;
    TableObserver o;
    o.beginReset = [&] { log.push_back("reset"); };
    o.endInsertRows = [&](int a, int b) {
        log.push_back("insert " + std::to_string(a) + "-" + std::to_string(b));
    };
    o.endRemoveRows = [&](int a, int b) {
        log.push_back("remove " + std::to_string(a) + "-" + std::to_string(b));
    };
    o.cellChanged = [&](int r, int c) {
        log.push_back("cell " + std::to_string(r) + "," + std::to_string(c));
    };
    o.endReorder = [&](const std::vector<int>& p) {
        std::string s = "reorder";
        for (int i : p)
            s += " " + std::to_string(i);
        log.push_back(s);
    };
    Table::ObserverId id = t.addObserver(o);

    addRow(t, "b");
    addRow(t, "a");
    t.setSort({{"nome"}});
    t.deleteRow();
    t.loadJson(json::parseArray(R"([{"nome": "c"}, {"nome": "d"}])"));
    t.clear();
    // The trace: each addRow gives an insert and then a cell change. Sorting moves "b" to 1,
    // giving reorder 1 0. The cursor is on "a", now row 0, so the delete removes row 0. The load
    // inserts rows 1-2 in one batch and then reports an unchanged order. clear() resets.
    EXPECT_THAT(log, ElementsAre("insert 0-0", "cell 0,0", "insert 1-1", "cell 1,0", "reorder 1 0",
                                 "remove 0-0", "insert 1-2", "reorder 0 1 2", "reset"));

    log.clear();
    // Disabling is counted: the first enableControls still reports nothing, and only the second
    // reports a single reset.
    t.disableControls();
    t.disableControls();
    addRow(t, "x");
    t.enableControls();
    EXPECT_TRUE(log.empty());
    t.enableControls();
    EXPECT_THAT(log, ElementsAre("reset"));

    // Once removed, the observer hears nothing more.
    t.removeObserver(id);
    log.clear();
    addRow(t, "y");
    EXPECT_TRUE(log.empty());
}
