// Qt item model over a Table, for grids. It shows the table's rows in their visible (sorted)
// order and follows the table's changes through its notifications. The table must outlive the
// model.
#pragma once

#include <QAbstractTableModel>
#include <functional>
#include <string>
#include <string_view>

#include "platform/table/table.h"

namespace pdv::platform::table {

class TableModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    // Formats a Float or Currency value for display with a field's display format (mask).
    using NumberFormatter = std::function<std::string(std::string_view mask, double value)>;

    explicit TableModel(Table& table, QObject* parent = nullptr);
    ~TableModel() override;

    Table& table() const { return table_; }

    // Cells can be edited through setData (fields marked read-only excepted). Off by default.
    void setEditable(bool editable) { editable_ = editable; }
    bool isEditable() const { return editable_; }

    // An empty formatter restores the default one.
    void setNumberFormatter(NumberFormatter formatter);
    // The default formatter: two decimals, "," as decimal separator, no thousands separator; the
    // mask is not read.
    static std::string defaultNumberFormat(std::string_view mask, double value);

    // The text a grid shows for a cell.
    QString displayText(int row, int column) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    // DisplayRole: text (Boolean fields show a check box instead, through CheckStateRole);
    // EditRole: typed value (QString, qlonglong, double, bool, QDate, QDateTime; invalid for null);
    // TextAlignmentRole: numbers to the right.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Stores the value with the field's conversions; false when the model is not editable, the
    // field is read-only or the value does not convert.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    // Sorts the table by one column.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

  private:
    bool validCell(const QModelIndex& index) const;

    Table& table_;
    Table::ObserverId observer_ = 0;
    bool editable_ = false;
    NumberFormatter formatter_;
    QModelIndexList reorderFrom_;
};

}  // namespace pdv::platform::table
