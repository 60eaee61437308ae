/*
 * Adapts a Table to Qt's item model so that grid views can show and edit it. The constructor
 * registers a TableObserver whose callbacks turn the table's reset, insert, remove, reorder, cell
 * and field notifications into the matching QAbstractItemModel calls and signals, and the
 * destructor unregisters it. Cells are read through Table::cell by visible position: displayText
 * builds the shown text with comma decimals and day/month/year dates, while data also serves typed
 * edit values, check states and alignment. setData converts editor values back through FieldRef
 * setters, and sort hands a single key to the table.
 */
#include "platform/table/table_model.h"

#include <QDate>
#include <QDateTime>
#include <algorithm>
#include <charconv>
#include <stdexcept>

#include "platform/format/shop_clock.h"

namespace pdv::platform::table {

namespace {

bool isNumeric(FieldType t) {
    return t == FieldType::Integer || t == FieldType::Float || t == FieldType::Currency;
}

QString fromStd(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// "yyyy-mm-dd[ hh:nn:ss.zzz]" as "dd/mm/yyyy[ hh:nn:ss]".
QString localDate(const std::string& iso) {
    // Text too short to hold a whole date is shown unchanged.
    if (iso.size() < 10) return fromStd(iso);
    // Year is at positions 0 to 3, month at 5 and 6, day at 8 and 9 of the stored ISO text.
    std::string out = iso.substr(8, 2) + "/" + iso.substr(5, 2) + "/" + iso.substr(0, 4);
    // With a time part only hh:nn:ss is kept, so the milliseconds after position 19 are not shown.
    if (iso.size() >= 19) out += " " + iso.substr(11, 8);
    return fromStd(out);
}

}  // namespace

TableModel::TableModel(Table& table, QObject* parent) : QAbstractTableModel(parent), table_(table) {
    TableObserver o;
    o.beginReset = [this] { beginResetModel(); };
    o.endReset = [this] { endResetModel(); };
    o.beginInsertRows = [this](int first, int last) { beginInsertRows(QModelIndex(), first, last); };
    o.endInsertRows = [this](int, int) { endInsertRows(); };
    o.beginRemoveRows = [this](int first, int last) { beginRemoveRows(QModelIndex(), first, last); };
    o.endRemoveRows = [this](int, int) { endRemoveRows(); };
    o.beginReorder = [this] {
        emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        // Persistent indexes are captured before the table moves any row, so they still name the
        // old positions that endReorder maps.
        reorderFrom_ = persistentIndexList();
    };
    o.endReorder = [this](const std::vector<int>& newRowOfOld) {
        QModelIndexList to;
        to.reserve(reorderFrom_.size());
        for (const QModelIndex& from : reorderFrom_) {
            // Each saved index moves to its row's new position through newRowOfOld and keeps its
            // column, so selections and editors follow their rows.
            to.append(index(newRowOfOld[static_cast<std::size_t>(from.row())], from.column()));
        }
        changePersistentIndexList(reorderFrom_, to);
        // The captured list is only needed between the two reorder callbacks.
        reorderFrom_.clear();
        emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    };
    o.cellChanged = [this](int row, int column) {
        QModelIndex i = index(row, column);
        emit dataChanged(i, i);
    };
    o.fieldChanged = [this](int column) {
        emit headerDataChanged(Qt::Horizontal, column, column);
        // With no rows, index(0, column) would be invalid, so the cell range is emitted only when
        // rows exist.
        if (table_.recordCount() > 0)
            emit dataChanged(index(0, column), index(table_.recordCount() - 1, column));
    };
    observer_ = table_.addObserver(std::move(o));
}

TableModel::~TableModel() {
    table_.removeObserver(observer_);
}

void TableModel::setNumberFormatter(NumberFormatter formatter) {
    formatter_ = std::move(formatter);
    // Only DisplayRole changes because the formatter affects shown text alone. An empty formatter
    // tests false in displayText, which then uses defaultNumberFormat.
    if (table_.recordCount() > 0 && table_.fieldCount() > 0) {
        emit dataChanged(index(0, 0), index(table_.recordCount() - 1, table_.fieldCount() - 1),
                         {Qt::DisplayRole});
    }
}

std::string TableModel::defaultNumberFormat(std::string_view, double value) {
    char buf[64];
    // Fixed notation with precision 2 rounds to two decimals: 1234.567 gives "1234.57", then
    // "1234,57". A value whose fixed text does not fit the 64-byte buffer gives empty text.
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 2);
    if (r.ec != std::errc()) return {};
    std::string out(buf, r.ptr);
    // Small negatives such as -0.001 round to "-0.00" and are shown as "0,00".
    if (out == "-0.00") out = "0.00";
    for (char& c : out) {
        if (c == '.') c = ',';
    }
    return out;
}

int TableModel::rowCount(const QModelIndex& parent) const {
    // The model is flat: only the invisible root has rows and columns.
    return parent.isValid() ? 0 : table_.recordCount();
}

int TableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : table_.fieldCount();
}

bool TableModel::validCell(const QModelIndex& index) const {
    // Rejects child indexes and positions beyond the table's current size, such as indexes kept
    // after rows were removed.
    return index.isValid() && !index.parent().isValid() && index.row() < table_.recordCount() &&
           index.column() < table_.fieldCount();
}

QString TableModel::displayText(int row, int column) const {
    FieldValue f = table_.cell(row, column);
    if (f.isNull()) return QString();
    const Field& def = f.def();
    switch (def.type) {
        case FieldType::Float:
        case FieldType::Currency:
            // With a mask the formatter receives the value as a double from asFloat.
            if (!def.displayFormat.empty()) {
                double value = f.asFloat();
                return fromStd(formatter_ ? formatter_(def.displayFormat, value)
                                          : defaultNumberFormat(def.displayFormat, value));
            } else {
                // Without a mask the table's own text is used with "," for ".": "12.5" is shown as
                // "12,5".
                std::string text = f.asString();
                for (char& c : text) {
                    if (c == '.') c = ',';
                }
                return fromStd(text);
            }
        case FieldType::Date:
        case FieldType::DateTime:
            return localDate(f.asString());
        case FieldType::Boolean:
            // Boolean cells show no text; their check box comes from CheckStateRole.
            return QString();
        case FieldType::String:
        case FieldType::Integer:
            break;
    }
    return fromStd(f.asString());
}

QVariant TableModel::data(const QModelIndex& index, int role) const {
    if (!validCell(index)) return QVariant();
    FieldValue f = table_.cell(index.row(), index.column());
    FieldType type = f.type();
    switch (role) {
        case Qt::DisplayRole:
            return displayText(index.row(), index.column());
        case Qt::EditRole: {
            // Null cells give an invalid QVariant, and setData stores an invalid value back as
            // null.
            if (f.isNull()) return QVariant();
            switch (type) {
                case FieldType::String:
                    return fromStd(f.asString());
                case FieldType::Integer:
                    return QVariant::fromValue(static_cast<qlonglong>(f.asInteger()));
                case FieldType::Float:
                case FieldType::Currency:
                    return f.asFloat();
                case FieldType::Boolean:
                    return f.asBoolean();
                case FieldType::Date:
                    // Date text is parsed in the ISO form the table stores, and setData writes it
                    // back in that same form.
                    return QDate::fromString(fromStd(f.asString()), QStringLiteral("yyyy-MM-dd"));
                case FieldType::DateTime:
                    return platform::format::readShopWallTime(fromStd(f.asString()),
                                                              QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
            }
            return QVariant();
        }
        case Qt::CheckStateRole:
            if (type != FieldType::Boolean) return QVariant();
            // A null Boolean cell reads as false and so shows unchecked.
            return static_cast<int>(f.asBoolean() ? Qt::Checked : Qt::Unchecked);
        case Qt::TextAlignmentRole:
            if (isNumeric(type)) return static_cast<int>(Qt::AlignRight | Qt::AlignVCenter);
            if (type == FieldType::Boolean) return static_cast<int>(Qt::AlignCenter);
            return static_cast<int>(Qt::AlignLeft | Qt::AlignVCenter);
        default:
            return QVariant();
    }
}

QVariant TableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Only horizontal sections name fields; vertical headers fall back to the base class.
    if (orientation == Qt::Horizontal && section >= 0 && section < table_.fieldCount()) {
        const Field& def = table_.fieldDef(section);
        if (role == Qt::DisplayRole) return fromStd(def.title());
        if (role == Qt::TextAlignmentRole && isNumeric(def.type)) {
            return static_cast<int>(Qt::AlignRight | Qt::AlignVCenter);
        }
        return QVariant();
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags TableModel::flags(const QModelIndex& index) const {
    if (!validCell(index)) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
    const Field& def = table_.fieldDef(index.column());
    // Boolean columns are changed by check box rather than by an editor; either way the model must
    // be editable and the field not read-only.
    if (editable_ && !def.readOnly)
        f |= def.type == FieldType::Boolean ? Qt::ItemIsUserCheckable : Qt::ItemIsEditable;
    return f;
}

bool TableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    // Repeats the checks behind flags, so setData called from code cannot write to a read-only
    // field or a model that is not editable.
    if (!validCell(index) || !editable_) return false;
    const Field& def = table_.fieldDef(index.column());
    if (def.readOnly) return false;
    FieldRef f = table_.cell(index.row(), index.column());
    try {
        if (role == Qt::CheckStateRole) {
            if (def.type != FieldType::Boolean) return false;
            // Any check state other than Checked, including partly checked, stores false.
            f.setBoolean(value.toInt() == Qt::Checked);
            return true;
        }
        if (role != Qt::EditRole) return false;
        // An invalid value, as from a cleared editor, makes the cell null.
        if (!value.isValid()) {
            f.setNull();
            return true;
        }
        // Dispatches on the variant's own type and leaves conversion to the field's type to the
        // FieldRef setters, so an integer typed into a Float field still goes through setInteger.
        switch (value.typeId()) {
            case QMetaType::Bool:
                f.setBoolean(value.toBool());
                break;
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::Long:
            case QMetaType::LongLong:
            case QMetaType::Short:
            case QMetaType::UShort:
                f.setInteger(value.toLongLong());
                break;
            case QMetaType::Double:
            case QMetaType::Float:
                f.setFloat(value.toDouble());
                break;
            case QMetaType::QDate:
                f.setString(value.toDate().toString(QStringLiteral("yyyy-MM-dd")).toStdString());
                break;
            case QMetaType::QDateTime:
                f.setString(
                    value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toStdString());
                break;
            default: {
                // Text and any other variant type go through their string form and the field's
                // text conversion.
                std::string text = value.toString().toStdString();
                // Typed by an operator: "12,5" means 12.5.
                if (def.type == FieldType::Float || def.type == FieldType::Currency) {
                    // Only text with no "." and exactly one "," is rewritten: "1,234.5" and
                    // "1,2,3" are left as they are, and text that is then not a number fails
                    // below.
                    if (text.find('.') == std::string::npos &&
                        std::count(text.begin(), text.end(), ',') == 1) {
                        std::replace(text.begin(), text.end(), ',', '.');
                    }
                }
                f.setString(text);
                break;
            }
        }
        return true;
    } catch (const std::invalid_argument&) {
        return false;
    }
}

void TableModel::sort(int column, Qt::SortOrder order) {
    // A column outside the table, such as -1, drops the sort.
    if (column < 0 || column >= table_.fieldCount()) {
        table_.clearSort();
        return;
    }
    // Replaces any earlier keys with this one key; Table::setSort keeps the cursor on its row and
    // reports the move through the reorder callbacks above.
    table_.setSort({SortKey{table_.fieldDef(column).name, order == Qt::DescendingOrder}});
}

}  // namespace pdv::platform::table
