/*
 * Tests the Qt item model that shows a Table as a grid, with one column per field and one model
 * row per table row. The fixture loads three rows into a six-field table, wraps it in a TableModel
 * and attaches a QAbstractItemModelTester. A message handler keeps every Qt message above info
 * level so that TearDown can fail the test on any complaint from the tester. The tests change the
 * Table and check the model's signals and roles, or call setData and sort on the model and check
 * the Table.
 */
#include "platform/table/table_model.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QDate>
#include <QDateTime>
#include <QPersistentModelIndex>
#include <QSignalSpy>
#include <QStringList>
#include <memory>
#include <string>

#include "platform/format/shop_clock.h"
#include "support/relogio.h"

namespace json = pdv::platform::json;
using namespace pdv::platform::table;

namespace {

// Collects what the model tester complains about.
QStringList g_modelWarnings;

// Debug and info output is dropped. Every other message is kept with its category as a prefix, and
// a null category gives an empty prefix.
void recordWarning(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type != QtDebugMsg && type != QtInfoMsg) {
        g_modelWarnings << QString::fromUtf8(context.category ? context.category : "") + ": " + message;
    }
}

class TableModelTest : public ::testing::Test {
  protected:
    void SetUp() override {
        g_modelWarnings.clear();
        // The previous handler is kept so TearDown can restore it. It is installed before the
        // tester is built, so warnings from the tester's first checks are caught too.
        previous_ = qInstallMessageHandler(recordWarning);
        t.addField("id", FieldType::Integer, "Código");
        t.addField("descricao", FieldType::String, "Descrição");
        t.addField("preco", FieldType::Currency, "Preço", "#,##0.00");
        t.addField("quantidade", FieldType::Float);
        t.addField("ativo", FieldType::Boolean);
        t.addField("emissao", FieldType::Date);
        // Row 2 has no quantidade, ativo or emissao, and row 3 has only id and descricao, so the
        // tests have null cells to check.
        t.loadJson(json::parseArray(R"([
            {"id": 1, "descricao": "Camisa", "preco": 59.9, "quantidade": 2.5, "ativo": true, "emissao": "2024-01-31"},
            {"id": 2, "descricao": "Bermuda", "preco": 1234.5, "quantidade": 1, "ativo": false},
            {"id": 3, "descricao": "Meia"}
        ])"));
        model = std::make_unique<TableModel>(t);
        // Warning mode makes the tester report through Qt's warning messages instead of aborting,
        // so recordWarning collects its reports.
        tester = std::make_unique<QAbstractItemModelTester>(
            model.get(), QAbstractItemModelTester::FailureReportingMode::Warning);
    }
    void TearDown() override {
        // The tester holds a pointer to the model, so it is destroyed first. The handler is
        // restored only after both are gone, so messages from their teardown are still recorded.
        tester.reset();
        model.reset();
        qInstallMessageHandler(previous_);
        EXPECT_TRUE(g_modelWarnings.isEmpty()) << g_modelWarnings.join("\n").toStdString();
    }
    QString text(int row, int column) const { return model->data(model->index(row, column)).toString(); }
    // Gathers the display text of one column in visible row order, so a whole column can be
    // compared after a sort or delete.
    QStringList column(int c) const {
        QStringList out;
        for (int r = 0; r < model->rowCount(); ++r)
            out << text(r, c);
        return out;
    }

    Table t;
    // Built after the table is loaded, so it starts with three rows.
    std::unique_ptr<TableModel> model;
    std::unique_ptr<QAbstractItemModelTester> tester;
    QtMessageHandler previous_ = nullptr;
};

}  // namespace

// A date-time's edit value is its wall time as held, at the shop's offset, even one the machine's
// clock skips (Chatham's daylight-saving night).
TEST(TableModelDates, ADateTimeIsEditedAsHeldWhateverTheMachinesZone) {
    pdv::test::FusoDaMaquina chatham("Pacific/Chatham");
    Table t;
    t.addField("quando", FieldType::DateTime);
    t.loadJson(
        json::parseArray(R"([{"quando": "2026-09-27 03:00:00.250"}, {"quando": "2026-12-31 23:59:59"}])"));
    TableModel model(t);
    // Row 0 holds 03:00:00.250 on the night of the change, and the edit value must give back
    // exactly that wall time, milliseconds included.
    const QDateTime pulada = model.data(model.index(0, 0), Qt::EditRole).toDateTime();
    EXPECT_EQ(pulada.date(), QDate(2026, 9, 27));
    EXPECT_EQ(pulada.time(), QTime(3, 0, 0, 250));
    // The offset must be the shop's, not the one the machine's zone would give for that instant.
    EXPECT_EQ(pulada.offsetFromUtc(), pdv::platform::format::shopOffset().seconds);
    EXPECT_EQ(model.data(model.index(1, 0), Qt::EditRole).toDateTime().time(), QTime(23, 59, 59));
}

TEST_F(TableModelTest, ShowsFieldsAsColumnsWithTypedRoles) {
    EXPECT_EQ(model->rowCount(), 3);
    // Six fields give six columns. Column 3 has no label, so its header falls back to the field
    // name.
    EXPECT_EQ(model->columnCount(), 6);
    EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), "Código");
    EXPECT_EQ(model->headerData(3, Qt::Horizontal).toString(), "quantidade");

    // Display: formatted with the mask through the formatter, otherwise plain with ",".
    EXPECT_EQ(text(0, 0), "1");
    EXPECT_EQ(text(0, 1), "Camisa");
    // The default formatter turns 1234.5 with the mask "#,##0.00" into "1234,50": two decimals, a
    // comma and no grouping.
    EXPECT_EQ(text(1, 2), "1234,50");
    EXPECT_EQ(text(0, 3), "2,5");
    // The Date held as ISO text is displayed as day/month/year.
    EXPECT_EQ(text(0, 5), "31/01/2024");
    EXPECT_EQ(text(2, 2), "");
    EXPECT_EQ(text(2, 3), "");

    QModelIndex price = model->index(0, 2);
    // The edit role is typed by field: Currency as double, Integer as LongLong, String as QString,
    // Date as QDate, and a null cell as an invalid QVariant.
    EXPECT_EQ(model->data(price, Qt::EditRole).typeId(), QMetaType::Double);
    EXPECT_DOUBLE_EQ(model->data(price, Qt::EditRole).toDouble(), 59.9);
    EXPECT_EQ(model->data(model->index(0, 0), Qt::EditRole).typeId(), QMetaType::LongLong);
    EXPECT_EQ(model->data(model->index(0, 1), Qt::EditRole).typeId(), QMetaType::QString);
    EXPECT_EQ(model->data(model->index(0, 5), Qt::EditRole).toDate(), QDate(2024, 1, 31));
    EXPECT_FALSE(model->data(model->index(2, 2), Qt::EditRole).isValid());

    // Only the Boolean column answers CheckStateRole.
    EXPECT_EQ(model->data(model->index(0, 4), Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_EQ(model->data(model->index(1, 4), Qt::CheckStateRole).toInt(), Qt::Unchecked);
    EXPECT_FALSE(model->data(model->index(0, 1), Qt::CheckStateRole).isValid());

    auto alignment = [&](int c) { return model->data(model->index(0, c), Qt::TextAlignmentRole).toInt(); };
    // Numeric columns are right-aligned and text columns left-aligned.
    EXPECT_TRUE(alignment(2) & Qt::AlignRight);
    EXPECT_TRUE(alignment(0) & Qt::AlignRight);
    EXPECT_TRUE(alignment(1) & Qt::AlignLeft);
}

TEST_F(TableModelTest, UsesTheGivenNumberFormatterWithTheFieldsMask) {
    std::string seenMask;
    // The formatter is given the field's mask and the value. Casting to int drops the fraction, so
    // 1234.5 becomes "R$ 1234".
    model->setNumberFormatter([&](std::string_view mask, double value) {
        seenMask = mask;
        return "R$ " + std::to_string(static_cast<int>(value));
    });
    EXPECT_EQ(text(1, 2), "R$ 1234");
    EXPECT_EQ(seenMask, "#,##0.00");
    EXPECT_EQ(text(1, 3), "1");  // no mask: plain text

    // Setting a mask on field 3 sends it through the custom formatter, so 2.5 shows as "R$ 2".
    t.setFieldDisplayFormat(3, "0.000");
    EXPECT_EQ(text(0, 3), "R$ 2");
    model->setNumberFormatter(nullptr);
    // With the default back, a masked field shows two decimals even though this mask asks for
    // three.
    EXPECT_EQ(text(0, 3), "2,50");
    // -0.001 rounds to zero and loses its minus sign. -1234.567 rounds to "-1234,57".
    EXPECT_EQ(TableModel::defaultNumberFormat("", -0.001), "0,00");
    EXPECT_EQ(TableModel::defaultNumberFormat("", -1234.567), "-1234,57");
}

TEST_F(TableModelTest, FollowsAppendsDeletesAndClears) {
    QSignalSpy inserted(model.get(), &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(model.get(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);

    // Appending gives one rowsInserted for row 3. Setting the field then gives one dataChanged for
    // cell (3,1).
    t.append();
    t.field("descricao").setString("Boné");
    EXPECT_EQ(model->rowCount(), 4);
    ASSERT_EQ(inserted.count(), 1);
    EXPECT_EQ(inserted[0][1].toInt(), 3);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].toModelIndex(), model->index(3, 1));
    EXPECT_EQ(text(3, 1), "Boné");

    t.setRecNo(1);
    // setRecNo counts from 1, so this deletes model row 0, "Camisa", and rowsRemoved reports first
    // row 0.
    t.deleteRow();
    ASSERT_EQ(removed.count(), 1);
    EXPECT_EQ(removed[0][1].toInt(), 0);
    EXPECT_EQ(column(1), QStringList({"Bermuda", "Meia", "Boné"}));

    // loadJson adds its rows after the existing three, giving four rows.
    t.loadJson(json::parseArray(R"([{"id": 9, "descricao": "Cinto"}])"));
    EXPECT_EQ(model->rowCount(), 4);
    EXPECT_EQ(text(3, 1), "Cinto");

    t.clear();
    EXPECT_EQ(model->rowCount(), 0);

    // No per-row signals are emitted while controls are disabled, yet the model still shows all
    // five rows once they are enabled.
    t.disableControls();
    for (int i = 0; i < 5; ++i)
        t.append();
    t.enableControls();
    EXPECT_EQ(model->rowCount(), 5);
}

TEST_F(TableModelTest, FollowsTheSortAndKeepsPersistentIndexesOnTheirRows) {
    QPersistentModelIndex camisa(model->index(0, 1));
    QSignalSpy layout(model.get(), &QAbstractItemModel::layoutChanged);

    // The sort reaches the model as a single layoutChanged, and the persistent index follows
    // "Camisa" to row 1.
    t.setSort({{"descricao"}});
    EXPECT_EQ(layout.count(), 1);
    EXPECT_EQ(column(1), QStringList({"Bermuda", "Camisa", "Meia"}));
    EXPECT_EQ(camisa.row(), 1);
    EXPECT_EQ(camisa.data().toString(), "Camisa");

    // The appended row takes its sorted place only on post(), and it lands ahead of "Camisa".
    t.append();
    t.field("descricao").setString("Avental");
    t.post();
    EXPECT_EQ(column(1), QStringList({"Avental", "Bermuda", "Camisa", "Meia"}));
    EXPECT_EQ(camisa.data().toString(), "Camisa");

    // Sorting through the model sorts the table by column 0's field, with the null id last in
    // descending order.
    model->sort(0, Qt::DescendingOrder);
    EXPECT_EQ(column(0), QStringList({"3", "2", "1", ""}));  // the new row has no id: null is smallest
    EXPECT_EQ(camisa.row(), 2);

    // Clearing the sort restores insertion order, where the row appended while sorted comes last.
    t.clearSort();
    EXPECT_EQ(column(1), QStringList({"Camisa", "Bermuda", "Meia", "Avental"}));
    EXPECT_EQ(camisa.row(), 0);
}

TEST_F(TableModelTest, EditsOnlyWhenEditableAndConvertsTheValue) {
    QModelIndex qty = model->index(1, 3);
    // A new model is read-only, so flags lack ItemIsEditable and setData returns false.
    EXPECT_FALSE(model->flags(qty) & Qt::ItemIsEditable);
    EXPECT_FALSE(model->setData(qty, 3.0));

    model->setEditable(true);
    // A read-only field keeps its column uneditable even after the model is made editable.
    t.setFieldReadOnly(1, true);
    EXPECT_TRUE(model->flags(qty) & Qt::ItemIsEditable);
    EXPECT_FALSE(model->flags(model->index(1, 1)) & Qt::ItemIsEditable);
    EXPECT_FALSE(model->setData(model->index(1, 1), QString("x")));
    EXPECT_TRUE(model->flags(model->index(1, 4)) & Qt::ItemIsUserCheckable);

    QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);
    // The model accepts a comma as the decimal mark, so "12,5" is stored as 12.5.
    EXPECT_TRUE(model->setData(qty, QString("12,5")));
    EXPECT_EQ(t.cell(1, 3).asFloat(), 12.5);
    EXPECT_EQ(changed.count(), 1);
    // Text that does not parse makes setData return false and leaves the stored value unchanged.
    EXPECT_FALSE(model->setData(qty, QString("muito")));
    EXPECT_EQ(t.cell(1, 3).asFloat(), 12.5);
    EXPECT_TRUE(model->setData(model->index(1, 0), 42));
    EXPECT_EQ(t.cell(1, 0).asInteger(), 42);
    EXPECT_TRUE(model->setData(model->index(1, 5), QDate(2024, 2, 29)));
    EXPECT_EQ(t.cell(1, 5).asString(), "2024-02-29");
    // An invalid QVariant writes null.
    EXPECT_TRUE(model->setData(model->index(1, 2), QVariant()));
    EXPECT_TRUE(t.cell(1, 2).isNull());
    // CheckStateRole writes the Boolean from the check state.
    EXPECT_TRUE(model->setData(model->index(1, 4), Qt::Checked, Qt::CheckStateRole));
    EXPECT_TRUE(t.cell(1, 4).asBoolean());
}

TEST_F(TableModelTest, NewFieldsResetTheColumns) {
    QSignalSpy reset(model.get(), &QAbstractItemModel::modelReset);
    // Adding a field after the model exists resets the model once and adds a seventh column.
    t.addField("marca", FieldType::String, "Marca");
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(model->columnCount(), 7);
    EXPECT_EQ(model->headerData(6, Qt::Horizontal).toString(), "Marca");
    // A later label change shows up in headerData.
    t.setFieldLabel(6, "Fabricante");
    EXPECT_EQ(model->headerData(6, Qt::Horizontal).toString(), "Fabricante");
}
