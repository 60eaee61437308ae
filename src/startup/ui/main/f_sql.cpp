/*
 * An SQL console dialog over the local database, where F5 and F12 are wired through guarded
 * actions in the constructor. F5 closes and reopens the connection's query with the editor's text,
 * reads every row as optional text through readRows and builds a typed table through buildTable.
 * It then swaps the new table and its model into the grid in an order that never leaves the view
 * pointing at a destroyed model. F12 hands the text to the connection as a script and shows any
 * error message in a dialog.
 */
#include "startup/ui/main/f_sql.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QVBoxLayout>

#include <charconv>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/dialogs/dialogs.h"
#include "platform/ui/qt_dialogs.h"
#include "platform/ui/window_action.h"
#include "startup/ui/base/OrdenarGrade.h"

namespace pdv::startup {

namespace db = platform::db;
namespace table = platform::table;

namespace {

// Integer and float columns keep a numeric type; every other kind, blobs included, becomes text.
table::FieldType typeOfKind(db::FieldKind kind) {
    switch (kind) {
        case db::FieldKind::Integer:
            return table::FieldType::Integer;
        case db::FieldKind::Float:
            return table::FieldType::Float;
        default:  // dates and booleans are shown as the database holds them
            return table::FieldType::String;
    }
}

// Numbers as SQLite holds them, "," as decimal separator, no digits lost.
std::string plainNumber(std::string_view, double value) {
    // Sixty-four bytes is enough for the shortest round-trip form of any double, so to_chars is
    // not expected to fail here.
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    std::string out(buf, r.ptr);
    for (char& c : out) {
        if (c == '.') c = ',';
    }
    return out;
}

// One result column: its unique display name, the table type tried for it, and whether its cells
// are replaced by a blob marker.
struct Column {
    std::string name;
    table::FieldType type;
    bool blob = false;
};

// The open query's rows as text, and its columns typed from their declared types (or from the
// first row's values when a column has none).
void readRows(db::Query& q, std::vector<Column>& columns,
              std::vector<std::vector<std::optional<std::string>>>& rows) {
    const int n = q.fieldCount();
    for (int i = 0; i < n; ++i) {
        // A column without a name is numbered from 1, so the third unnamed column becomes
        // "campo3".
        std::string base = q.fieldName(i).empty() ? "campo" + std::to_string(i + 1) : q.fieldName(i);
        std::string name = base;
        // Joins give the same column name twice; a table field name is unique.
        for (int k = 1;; ++k) {
            // The name check ignores case, so "ID" clashes with "id". Two "id" columns give "id"
            // and "id_1", and a third gives "id_2".
            bool taken = false;
            for (const auto& c : columns)
                taken = taken || platform::json::equalsIgnoreCase(c.name, name);
            if (!taken) break;
            name = base + "_" + std::to_string(k);
        }
        const db::FieldKind kind = q.fieldKind(i);
        columns.push_back({name, typeOfKind(kind), kind == db::FieldKind::Blob});
    }
    for (; !q.eof(); q.next()) {
        std::vector<std::optional<std::string>> row;
        for (int i = 0; i < n; ++i) {
            // A null cell stays an empty optional, so the table can later leave it unset instead
            // of storing text.
            const db::Field f = q.field(i);
            if (f.isNull())
                row.emplace_back();
            else if (columns[static_cast<std::size_t>(i)].blob)
                row.emplace_back("(BLOB)");
            else
                row.emplace_back(f.asString());
        }
        rows.push_back(std::move(row));
    }
}

// A table of the rows; a column whose values do not all fit its type unchanged is shown as text.
std::unique_ptr<table::Table> buildTable(std::vector<Column>& columns,
                                         const std::vector<std::vector<std::optional<std::string>>>& rows) {
    // Each pass builds the whole table from scratch. A value that does not fit turns its column
    // into text and starts over, so a pass that finishes has stored every value unchanged.
    for (;;) {
        auto t = std::make_unique<table::Table>();
        for (const auto& c : columns)
            t->addField(c.name, c.type);
        int failed = -1;
        for (const auto& row : rows) {
            t->append();
            // Once a cell has failed, the rest of the row is skipped; the row is never posted and
            // the pass ends below.
            for (std::size_t i = 0; i < row.size() && failed < 0; ++i) {
                if (!row[i]) continue;
                auto cell = t->field(static_cast<int>(i));
                try {
                    cell.setString(*row[i]);
                    // 1.5 in an integer column would be rounded.
                    if (cell.type() == table::FieldType::Integer && cell.asString() != *row[i])
                        failed = static_cast<int>(i);
                } catch (const std::invalid_argument&) {
                    // A value the column's type cannot parse, such as "abc" in an integer column,
                    // sends that column to text.
                    failed = static_cast<int>(i);
                }
            }
            if (failed >= 0) break;
            t->post();
        }
        if (failed < 0) {
            // The finished table is positioned on its first row before the model sees it.
            t->first();
            return t;
        }
        // For example, an integer column holding "7" and then "1.5" fails on the second row and is
        // retried as text, together with every other column.
        columns[static_cast<std::size_t>(failed)].type = table::FieldType::String;
    }
}

}  // namespace

Tf_sql::Tf_sql(QWidget* parent) : QDialog(parent), tabela_(std::make_unique<table::Table>()) {
    setObjectName("f_sql");
    setWindowTitle("f_sql");
    resize(900, 600);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    acAbrir = platform::ui::windowAction(this, "acAbrir", "Abrir (F5)", QKeySequence(Qt::Key_F5),
                                         [this] { platform::ui::guard([this] { acAbrirExecute(); }); });
    acexecute = platform::ui::windowAction(this, "acexecute", "Executar (F12)", QKeySequence(Qt::Key_F12),
                                           [this] { platform::ui::guard([this] { acexecuteExecute(); }); });

    Panel1 = new QFrame(this);
    Panel1->setObjectName("Panel1");
    auto* bar = new QHBoxLayout(Panel1);
    bar->setContentsMargins(4, 4, 4, 4);
    SpeedButton1 = new QToolButton(Panel1);
    SpeedButton1->setObjectName("SpeedButton1");
    SpeedButton1->setDefaultAction(acAbrir);
    SpeedButton1->setAutoRaise(true);
    SpeedButton2 = new QToolButton(Panel1);
    SpeedButton2->setObjectName("SpeedButton2");
    SpeedButton2->setDefaultAction(acexecute);
    SpeedButton2->setAutoRaise(true);
    bar->addWidget(SpeedButton1);
    bar->addWidget(SpeedButton2);
    bar->addStretch(1);
    layout->addWidget(Panel1);

    Splitter1 = new QSplitter(Qt::Vertical, this);
    Splitter1->setObjectName("Splitter1");
    Memo1 = new QPlainTextEdit(Splitter1);
    Memo1->setObjectName("Memo1");
    Memo1->setFont(QFont("Monospace"));
    DBGrid1 = new QTableView(Splitter1);
    DBGrid1->setObjectName("DBGrid1");
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Splitter1->addWidget(Memo1);
    Splitter1->addWidget(DBGrid1);
    // The grid takes any extra height, and the editor keeps its own size.
    Splitter1->setStretchFactor(1, 1);
    layout->addWidget(Splitter1, 1);

    // The connection and an empty model are created last, once DBGrid1 exists to receive the
    // model.
    FormCreate();
}

// The grid lets go of the model before the model and its table go.
Tf_sql::~Tf_sql() {
    delete DBGrid1;
}

void Tf_sql::FormCreate() {
    conexao_ = std::make_unique<TConexao>();
    // The model refers to the table it is given, so tabela_ must outlive modelo_.
    modelo_ = std::make_unique<table::TableModel>(*tabela_);
    DBGrid1->setModel(modelo_.get());
}

void Tf_sql::acAbrirExecute() {
    // If the query fails to open, an exception leaves this method before anything is swapped, and
    // the grid keeps its previous rows.
    db::Query& q = conexao_->Qry;
    q.close();
    q.setSql(Memo1->toPlainText().toStdString());
    q.open();

    std::vector<Column> columns;
    std::vector<std::vector<std::optional<std::string>>> rows;
    readRows(q, columns, rows);
    auto tabela = buildTable(columns, rows);
    auto modelo = std::make_unique<table::TableModel>(*tabela);
    modelo->setNumberFormatter(plainNumber);
    for (const auto& c : columns) {
        // Blob columns only show a marker, so sorting them is turned off.
        if (c.blob) markFieldUnsortable(modelo.get(), c.name);
    }
    QItemSelectionModel* selecao = DBGrid1->selectionModel();
    DBGrid1->setModel(modelo.get());
    // The view does not delete the selection model it had for the old model, so it is deleted here
    // once the new model is set.
    delete selecao;
    // The old model is destroyed before the old table it refers to, because modelo_ is replaced
    // before tabela_.
    modelo_ = std::move(modelo);
    tabela_ = std::move(tabela);
    DBGrid1->resizeColumnsToContents();
}

void Tf_sql::acexecuteExecute() {
    std::string erro;
    // On failure, erro carries the message that is shown to the operator.
    if (!conexao_->ExecutaSQL(Memo1->toPlainText().toStdString(), "Tf_sql", &erro))
        platform::dialogs::error(erro);
}

}  // namespace pdv::startup
