// In-memory typed table: the buffered dataset that windows show in grids and logic fills from
// the back office's JSON replies and from local SQL.
//
// A table has a list of typed fields and rows of cells; every cell may be null. A cursor walks the
// rows in their visible order (insertion order, or the sort order while a sort is set), the way a
// dataset does:
//
//     t.first();
//     while (!t.eof()) { total += t.field("valor").asCurrency(); t.next(); }
//
// Conversions follow dataset fields: null reads as "", 0 or false; numbers are written as text
// with "." whatever the locale; text that is not a number raises std::invalid_argument when read
// or stored as a number; an unknown field name raises std::out_of_range.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "platform/format/money.h"
#include "platform/json/json.h"

namespace pdv::platform::table {

enum class FieldType { String, Integer, Float, Currency, Boolean, Date, DateTime };

struct Field {
    std::string name;
    FieldType type = FieldType::String;
    std::string label;          // column title; the name when empty
    std::string displayFormat;  // mask used by the grid for Float and Currency fields
    bool readOnly = false;      // the grid does not edit it

    const std::string& title() const { return label.empty() ? name : label; }
};

struct SortKey {
    std::string field;
    bool descending = false;

    friend bool operator==(const SortKey&, const SortKey&) = default;
};

// Change notifications for views (the Qt model). Callbacks left empty are not called. Row numbers
// are 0-based visible positions; "last" is inclusive.
struct TableObserver {
    std::function<void()> beginReset;
    std::function<void()> endReset;
    std::function<void(int first, int last)> beginInsertRows;
    std::function<void(int first, int last)> endInsertRows;
    std::function<void(int first, int last)> beginRemoveRows;
    std::function<void(int first, int last)> endRemoveRows;
    // Rows change places (sort, re-sort after a post). newRowOfOld[i] is the new position of the
    // row that was at position i.
    std::function<void()> beginReorder;
    std::function<void(const std::vector<int>& newRowOfOld)> endReorder;
    std::function<void(int row, int column)> cellChanged;
    // A field's label, display format or read-only flag changed.
    std::function<void(int column)> fieldChanged;
};

class Table;

namespace detail {
using Cell = std::variant<std::monostate, int64_t, double, bool, std::string>;
struct Row {
    std::vector<Cell> cells;
    uint64_t ordinal = 0;  // insertion order, kept while a sort is set
    bool pending = false;  // out of its sorted place until the next post() or refreshSort()
};
}  // namespace detail

// Read access to one cell. Short-lived: it refers to a row position and a column, not to the row
// itself, so it must not be kept across cursor moves, deletes or sorts.
class FieldValue {
  public:
    const Field& def() const;
    const std::string& name() const { return def().name; }
    FieldType type() const { return def().type; }
    bool hasRow() const { return row_ >= 0; }

    bool isNull() const;
    // Text as a dataset gives it: Integer in decimal, Float with up to 15 significant digits and
    // ".", Currency with up to 4 decimals and ".", Boolean "true"/"false", dates in ISO form.
    std::string asString() const;
    // Float and Currency are rounded half to even; text must hold a number.
    int64_t asInteger() const;
    double asFloat() const;
    int64_t asCurrency() const;  // value x 10000
    // Numbers: non-zero is true. Text: "true"/"1" and "false"/"0" (any case, blanks ignored).
    bool asBoolean() const;
    // The cell as a JSON value of the field's type (null cells give null).
    json::Value toJson() const;

  protected:
    FieldValue(const Table* table, int row, int column) : table_(table), row_(row), column_(column) {}
    const detail::Cell* cell() const;

    const Table* table_;
    int row_;  // visible position, -1 when there is no current row
    int column_;

    friend class Table;
};

// Read and write access to one cell. Writing when there is no current row raises
// std::logic_error.
class FieldRef : public FieldValue {
  public:
    void setString(std::string_view text);
    void setInteger(int64_t value);
    void setFloat(double value);
    void setCurrency(int64_t value);  // value x 10000
    void setBoolean(bool value);
    void setNull();
    // Stores a JSON value by the rules of Table::loadJson.
    void setJson(const json::Value& value);

  private:
    FieldRef(Table* table, int row, int column) : FieldValue(table, row, column) {}
    Table* mutableTable() const { return const_cast<Table*>(table_); }
    detail::Cell& target() const;
    void changed() const;

    friend class Table;
};

class Table {
  public:
    using ObserverId = int;

    Table() = default;
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;
    ~Table();

    // ---- Fields
    // Adds a field and gives its column. A name already present (ASCII case ignored) or an empty
    // name raises std::invalid_argument. Rows already present get a null cell.
    int addField(std::string name, FieldType type, std::string label = {}, std::string displayFormat = {});
    int fieldCount() const { return static_cast<int>(fields_.size()); }
    const std::vector<Field>& fields() const { return fields_; }
    const Field& fieldDef(int column) const;
    // Column of a field (ASCII case ignored), -1 when absent.
    int fieldIndex(std::string_view name) const;
    bool hasField(std::string_view name) const { return fieldIndex(name) >= 0; }
    void setFieldLabel(int column, std::string label);
    void setFieldDisplayFormat(int column, std::string format);
    void setFieldReadOnly(int column, bool readOnly);

    // ---- Cursor (recNo is 1-based, 0 when the table is empty)
    void first();
    void last();
    void next();
    void prior();
    bool eof() const { return eof_; }
    bool bof() const { return bof_; }
    int recNo() const { return cursor_ + 1; }
    void setRecNo(int recNo);                   // std::out_of_range outside 1..recordCount()
    int currentRow() const { return cursor_; }  // 0-based, -1 when empty
    int recordCount() const { return static_cast<int>(rows_.size()); }
    bool isEmpty() const { return rows_.empty(); }

    // ---- Editing
    // New empty row after the last visible row; the cursor goes to it.
    void append();
    // New empty row before the current row; the cursor goes to it.
    void insert();
    // Deletes the current row; the cursor stays at the same position, or moves to the new last
    // row. std::logic_error on an empty table.
    void deleteRow();
    // Deletes all rows (fields and sort stay).
    void clear();
    // Ends the edit of the current row: while a sort is set, rows appended, inserted or changed in
    // a sort field take their sorted place, and the cursor follows the current row.
    void post();

    // ---- Cell access
    // The current row's cell; std::out_of_range naming the field when there is no such field.
    // On an empty table it reads as null and raises std::logic_error when written.
    FieldRef field(std::string_view name);
    FieldValue field(std::string_view name) const;
    FieldRef field(int column);
    FieldValue field(int column) const;
    // Any row's cell by visible position; std::out_of_range outside the table.
    FieldRef cell(int row, int column);
    FieldValue cell(int row, int column) const;

    // ---- Sorting
    // Up to three keys (std::invalid_argument beyond; std::out_of_range for an unknown field). Nulls
    // are the smallest values; text compares ignoring ASCII case; ties keep insertion order. An
    // empty list is clearSort(). The cursor stays on its row.
    void setSort(std::vector<SortKey> keys);
    void clearSort();
    const std::vector<SortKey>& sortKeys() const { return sortKeys_; }
    bool isSorted() const { return !sortKeys_.empty(); }
    // Puts every row in its sorted place (all pending rows at once).
    void refreshSort();

    // ---- JSON
    // Appends one row per object of the array: members go to the field of the same name (ASCII case
    // ignored; the first of duplicate members wins), members without a field are ignored, fields
    // without a member stay null. Conversions: null -> null; a number into a String field stores its
    // JSON text; text into a numeric field is converted (std::invalid_argument when it is not a
    // number, and then no row of the array is added). Elements that are not objects raise
    // std::invalid_argument. The cursor goes to the first row.
    void loadJson(const json::Array& rows);
    // All rows in visible order, one object per row with one member per field in field order.
    json::Array toJson() const;
    json::Object rowToJson(int row) const;

    // ---- Notifications
    ObserverId addObserver(TableObserver observer);
    void removeObserver(ObserverId id);
    // Stops notifications (nested calls count); the last enableControls() sends one reset.
    void disableControls();
    void enableControls();
    bool controlsDisabled() const { return disabled_ > 0; }

  private:
    struct CaseInsensitiveHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const noexcept;
    };
    struct CaseInsensitiveEqual {
        using is_transparent = void;
        bool operator()(std::string_view a, std::string_view b) const noexcept {
            return json::equalsIgnoreCase(a, b);
        }
    };

    int requireField(std::string_view name) const;
    void checkColumn(int column) const;
    detail::Row* newRow();
    void insertRowAt(int position);
    bool isSortColumn(int column) const;
    void markPending(int row);
    bool rowLess(const detail::Row& a, const detail::Row& b) const;
    // Reorders rows_ (a stable permutation chosen by `arrange`), keeps the cursor on its row and
    // notifies observers.
    template <typename Arrange>
    void reorder(Arrange arrange);
    void sortAll();
    // Moves one row from one position to another, shifting the rows between.
    void moveRow(int from, int to);
    void cellWritten(int row, int column);

    bool notifying() const { return disabled_ == 0 && !observers_.empty(); }
    template <typename Member, typename... Args>
    void notify(Member member, const Args&... args);

    std::vector<Field> fields_;
    std::unordered_map<std::string, int, CaseInsensitiveHash, CaseInsensitiveEqual> fieldIndex_;
    std::vector<std::unique_ptr<detail::Row>> rows_;  // visible order
    std::vector<SortKey> sortKeys_;
    std::vector<int> sortColumns_;
    std::size_t pendingCount_ = 0;
    uint64_t nextOrdinal_ = 0;
    int cursor_ = -1;
    bool bof_ = true;
    bool eof_ = true;
    int disabled_ = 0;
    std::vector<std::pair<ObserverId, TableObserver>> observers_;
    ObserverId nextObserverId_ = 1;

    friend class FieldValue;
    friend class FieldRef;
};

}  // namespace pdv::platform::table
