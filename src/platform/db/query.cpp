/*
 * Query runs one statement at a time on this thread's connection to a Database, and Field reads
 * one column of its current row. setSql and addSql build the text, and bind keeps values by
 * position or by name until open or execSql runs. Those calls close, then prepare (a statement
 * from the statement cache when one of the same text is kept, otherwise a new one), apply the
 * values and step. Column names and kinds are read once per statement and again after SQLite
 * prepares it anew. They go back to the cache with the statement when the text changes or the
 * Query ends.
 */
#include "platform/db/query.h"
#include "platform/text/ascii.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <iterator>

namespace pdv::platform::db {

// Asked for every column of a statement when its columns are read (once, and again after SQLite
// prepares it anew): the declared type is searched in place, without a copy.
FieldKind kindFromDeclaredType(std::string_view t) {
    // An empty declared type (an expression column, or a column declared without one) is Unknown,
    // so fieldKind and columnJson fall back on each value's storage class.
    if (t.empty()) return FieldKind::Unknown;
    const auto contains = [t](std::string_view part) { return text::containsIgnoreCase(t, part); };
    // The first match wins, so the order matters: DATETIME hits "datetime" before "date", a bare
    // TIME becomes Text, and VARCHAR(20) becomes Text.
    if (contains("bool")) return FieldKind::Boolean;
    if (contains("int")) return FieldKind::Integer;
    if (contains("char") || contains("clob") || contains("text")) return FieldKind::Text;
    if (contains("datetime") || contains("timestamp")) return FieldKind::DateTime;
    if (contains("date")) return FieldKind::Date;
    if (contains("time")) return FieldKind::Text;
    if (contains("blob")) return FieldKind::Blob;
    // "floa" and "doub" cover FLOAT and DOUBLE; DECIMAL(10,2) and MONEY read as Float.
    if (contains("real") || contains("floa") || contains("doub") || contains("numeric") ||
        contains("decimal") || contains("money") || contains("currency")) {
        return FieldKind::Float;
    }
    return FieldKind::Unknown;
}

Param paramFromJson(const json::Value& v) {
    switch (v.type()) {
        case json::Type::Null:
            return nullptr;
        case json::Type::Boolean:
            // Booleans are bound as text through boolText; objects and arrays are bound as their
            // JSON text.
            return boolText(v.asBoolean());
        case json::Type::Integer:
            return v.asInteger();
        case json::Type::Number:
            return v.asNumber();
        case json::Type::String:
            return v.stringRef();
        case json::Type::Object:
        case json::Type::Array:
            return v.toJson();
    }
    // Reached only if v.type() gives a value that none of the cases names.
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Field

const std::string& Field::name() const {
    return q_->fieldName(index_);
}

FieldKind Field::kind() const {
    return q_->fieldKind(index_);
}

bool Field::isNull() const {
    // Before open and past the last row, every field reads as null, because column values are only
    // defined while the statement stands on a row.
    if (q_->eof()) return true;
    return sqlite3_column_type(q_->stmt_, index_) == SQLITE_NULL;
}

namespace {

// A column's value as text, by its storage class: a real number as its shortest text, null as "".
std::string columnText(sqlite3_stmt* st, int i, int storage) {
    if (storage == SQLITE_NULL) return {};
    // A real number goes through json::writeNumber, so its text is the same shortest form the JSON
    // output uses.
    if (storage == SQLITE_FLOAT) {
        std::string out;
        json::writeNumber(out, sqlite3_column_double(st, i));
        return out;
    }
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
    // The length is asked after sqlite3_column_text, so it counts the bytes of the text form that
    // call produced.
    const auto len = static_cast<std::size_t>(sqlite3_column_bytes(st, i));
    return text ? std::string(text, len) : std::string();
}

// A column's value as a boolean: 'true' (case and blanks aside) in a text, a non-zero number
// otherwise; null is false.
bool columnBoolean(sqlite3_stmt* st, int i, int storage) {
    if (storage == SQLITE_NULL) return false;
    if (storage == SQLITE_TEXT) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
        const auto len = static_cast<std::size_t>(sqlite3_column_bytes(st, i));
        // Example: " TRUE " is true, but the text "1" is false, since a text counts only when it
        // equals true.
        return text != nullptr &&
               json::equalsIgnoreCase(text::trimBlanks(std::string_view(text, len)), "true");
    }
    // Integers, reals and blobs go through SQLite's conversion to double: 2 is true, 0.0 is false.
    return sqlite3_column_double(st, i) != 0;
}

}  // namespace

std::string Field::asString() const {
    if (isNull()) return {};
    return columnText(q_->stmt_, index_, sqlite3_column_type(q_->stmt_, index_));
}

int64_t Field::asInteger() const {
    // Null, and any column read past the end, is 0.
    return isNull() ? 0 : sqlite3_column_int64(q_->stmt_, index_);
}

double Field::asFloat() const {
    return isNull() ? 0.0 : sqlite3_column_double(q_->stmt_, index_);
}

bool Field::asBoolean() const {
    if (isNull()) return false;
    return columnBoolean(q_->stmt_, index_, sqlite3_column_type(q_->stmt_, index_));
}

namespace {

// A column of the current row as JSON by its declared kind and the value's storage class: text as
// text (a real number as its shortest text, null as ""), integers and reals as numbers (null as
// 0), booleans as booleans ('true', case and blanks aside, or a non-zero number); in a column
// without a declared type the value's own class says.
json::Value columnJson(sqlite3_stmt* st, int i, FieldKind declared, int storage) {
    switch (declared) {
        case FieldKind::Integer:
            // A null in an Integer or Float column becomes the number 0, not JSON null.
            return storage == SQLITE_NULL ? json::Value(0)
                                          : json::Value(static_cast<int64_t>(sqlite3_column_int64(st, i)));
        case FieldKind::Float:
            return storage == SQLITE_NULL ? json::Value(0) : json::Value(sqlite3_column_double(st, i));
        case FieldKind::Boolean:
            return json::Value(columnBoolean(st, i, storage));
        case FieldKind::Unknown:
            // An undeclared column keeps integers and reals as numbers; text, blob and null fall
            // through to text, with null as "".
            if (storage == SQLITE_INTEGER)
                return json::Value(static_cast<int64_t>(sqlite3_column_int64(st, i)));
            if (storage == SQLITE_FLOAT) return json::Value(sqlite3_column_double(st, i));
            break;
        // Text, Date, DateTime and Blob columns all come out as text.
        default:
            break;
    }
    return json::Value(columnText(st, i, storage));
}

}  // namespace

json::Value Field::toJson() const {
    // Past the end, the value counts as null: an Integer column gives 0 and a Text column gives
    // "". Before open, kinds() is empty, so at() throws.
    const int storage = q_->eof() ? SQLITE_NULL : sqlite3_column_type(q_->stmt_, index_);
    return columnJson(q_->stmt_, index_, q_->kinds().at(static_cast<std::size_t>(index_)), storage);
}

// ---------------------------------------------------------------------------------------------
// Query

Query::Query(Database& db) : db_(&db) {}

Query::~Query() {
    // A moved-from Query has no statement and gives nothing back.
    if (stmt_) statement_cache::give(stmt_, std::move(preparedSql_), keptColumns());
}

Query::Query(Query&& o) noexcept
    : db_(o.db_),
      sql_(std::move(o.sql_)),
      preparedSql_(std::move(o.preparedSql_)),
      stmt_(o.stmt_),
      params_(std::move(o.params_)),
      active_(o.active_),
      eof_(o.eof_),
      rowsSeen_(o.rowsSeen_),
      changes_(o.changes_),
      columns_(std::move(o.columns_)) {
    // Only the new owner gives the statement back to the cache.
    o.stmt_ = nullptr;
    o.active_ = false;
}

void Query::close() {
    // The reset keeps the statement and its bindings, so prepare can reuse them when the text is
    // unchanged.
    if (stmt_) sqlite3_reset(stmt_);
    active_ = false;
    eof_ = true;
    rowsSeen_ = 0;
}

void Query::clearSql() {
    close();
    // Unlike setSql, which keeps the bound values, clearSql drops them too.
    sql_.clear();
    params_.clear();
}

void Query::addSql(std::string_view line) {
    if (!sql_.empty()) sql_ += '\n';
    sql_ += line;
}

void Query::setSql(std::string sql) {
    close();
    sql_ = std::move(sql);
}

Query& Query::bind(int index, Param value) {
    // Values by position are kept in ascending order of position (those by name, of position 0,
    // anywhere): a statement bound from its first "?" to its last appends each value at once.
    auto at = params_.end();
    // Walks back from the end to find the place for the index. Example: bound [1, :name, 3], then
    // bind 2: it passes 3 and :name, stops at 1 and inserts after it, giving [1, 2, :name, 3]. An
    // index already bound only has its value replaced.
    while (at != params_.begin()) {
        auto b = std::prev(at);
        if (b->index == index) {
            b->value = std::move(value);
            return *this;
        }
        if (b->index != 0 && b->index < index) break;
        at = b;
    }
    params_.insert(at, {index, {}, std::move(value)});
    return *this;
}

Query& Query::bindAll(std::span<const Param> values) {
    // Positions start at 1, as SQLite's do; values already bound at higher positions stay.
    int i = 1;
    for (const Param& v : values)
        bind(i++, v);
    return *this;
}

Query& Query::bind(std::string_view name, Param value) {
    std::string n(name);
    // One leading ':', '@' or '$' is dropped, so ":id" and "id" name the same value; applyParams
    // tries each prefix.
    if (!n.empty() && (n[0] == ':' || n[0] == '@' || n[0] == '$')) n.erase(0, 1);
    for (auto& b : params_) {
        if (b.index == 0 && b.name == n) {
            b.value = std::move(value);
            return *this;
        }
    }
    params_.push_back({0, std::move(n), std::move(value)});
    return *this;
}

void Query::clearParams() {
    params_.clear();
}

void Query::fail(int rc) const {
    sqlite3* h = sqlite3_db_handle(stmt_);
    // Uses the connection's message when there is a connection, and SQLite's generic text for the
    // code otherwise.
    std::string msg = h ? sqlite3_errmsg(h) : sqlite3_errstr(rc);
    throw Error(msg, rc);
}

void Query::prepare() {
    // Same text as the one prepared: the statement is reset and its old values cleared, and
    // columns_ stays valid.
    if (stmt_ && preparedSql_ == sql_) {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
        return;
    }
    if (stmt_) {
        // A different text: the old statement goes back to the cache with its own columns before
        // another is taken.
        statement_cache::give(stmt_, std::move(preparedSql_), keptColumns());
        stmt_ = nullptr;
        preparedSql_.clear();
    }
    // Columns read of another statement are not this one's, even at the same address.
    columns_.reset();
    // Opens this thread's connection first (db::Error if it cannot), so h serves both prepare and
    // its error message.
    sqlite3* h = db_->handle();
    // A kept statement comes reset and without values; columns_ gets whatever columns were given
    // back with it, possibly none.
    if ((stmt_ = statement_cache::take(*db_, sql_, &columns_))) {
        preparedSql_ = sql_;
        return;
    }
    const char* tail = nullptr;
    int rc = sqlite3_prepare_v2(h, sql_.c_str(), static_cast<int>(sql_.size()), &stmt_, &tail);
    if (rc != SQLITE_OK) {
        stmt_ = nullptr;
        throw Error(sqlite3_errmsg(h), rc);
    }
    // A text of only blanks or comments prepares with SQLITE_OK to no statement.
    if (!stmt_) throw Error("comando SQL vazio", SQLITE_MISUSE);
    // A second statement in the text would be ignored silently; refuse it instead.
    if (tail && *tail) {
        sqlite3_stmt* extra = nullptr;
        const char* rest = nullptr;
        rc = sqlite3_prepare_v2(h, tail, -1, &extra, &rest);
        if (extra || rc != SQLITE_OK) {
            if (extra) sqlite3_finalize(extra);
            sqlite3_finalize(stmt_);
            stmt_ = nullptr;
            throw Error("o texto tem mais de um comando SQL; use um script", SQLITE_MISUSE);
        }
    }
    preparedSql_ = sql_;
}

int bindParam(sqlite3_stmt* statement, int i, const Param& value, bool copyText) {
    return std::visit(
        [&](const auto& v) -> int {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::nullptr_t>) {
                return sqlite3_bind_null(statement, i);
            } else if constexpr (std::is_same_v<T, int64_t>) {
                return sqlite3_bind_int64(statement, i, v);
            } else if constexpr (std::is_same_v<T, double>) {
                return sqlite3_bind_double(statement, i, v);
            } else {
                // With copyText, SQLITE_TRANSIENT makes SQLite copy the bytes. With SQLITE_STATIC,
                // the caller must keep them alive while the statement uses them.
                return sqlite3_bind_text(statement, i, v.data(), static_cast<int>(v.size()),
                                         copyText ? SQLITE_TRANSIENT : SQLITE_STATIC);
            }
        },
        value);
}

void Query::applyParams() {
    for (const auto& b : params_) {
        int idx = b.index;
        if (idx == 0) {
            for (const char* prefix : {":", "@", "$"}) {
                // The first of ":name", "@name" and "$name" the statement knows is used; a name it
                // lacks throws SQLITE_RANGE before anything runs.
                idx = sqlite3_bind_parameter_index(stmt_, (prefix + b.name).c_str());
                if (idx) break;
            }
            if (idx == 0) throw Error("parâmetro :" + b.name + " não existe no comando", SQLITE_RANGE);
        }
        // Text is copied, so the statement does not depend on params_ staying unchanged while it
        // runs. A position beyond the statement's parameters fails here.
        const int rc = bindParam(stmt_, idx, b.value, true);
        if (rc != SQLITE_OK) fail(rc);
    }
}

void Query::step() {
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) {
        eof_ = false;
        // rowsSeen_ counts rows since the last start, which lets first() tell whether it already
        // stands on row one.
        ++rowsSeen_;
    } else if (rc == SQLITE_DONE) {
        eof_ = true;
    } else {
        // On error, the message is taken before the reset. The Query is left inactive and past the
        // end, so its fields read as null.
        active_ = false;
        eof_ = true;
        std::string msg = sqlite3_errmsg(sqlite3_db_handle(stmt_));
        sqlite3_reset(stmt_);
        throw Error(msg, rc);
    }
}

void Query::readColumns() {
    // SQLite's count of automatic re-preparations. Example: columns read at count 0; a schema
    // change makes the next step prepare again, the count becomes 1, and the columns are read
    // again.
    const int reprepared = sqlite3_stmt_status(stmt_, SQLITE_STMTSTATUS_REPREPARE, 0);
    if (columns_ && columns_->statement == stmt_ && columns_->reprepared == reprepared) return;
    auto columns = std::make_shared<ResultColumns>();
    columns->statement = stmt_;
    columns->reprepared = reprepared;
    const int n = sqlite3_column_count(stmt_);
    columns->names.reserve(static_cast<std::size_t>(n));
    columns->kinds.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const char* name = sqlite3_column_name(stmt_, i);
        const char* decl = sqlite3_column_decltype(stmt_, i);
        columns->names.emplace_back(name ? name : "");
        columns->kinds.push_back(kindFromDeclaredType(decl ? decl : ""));
    }
    columns_ = std::move(columns);
}

const std::vector<std::string>& Query::names() const {
    // A static empty list lets names() return a reference before any columns are read.
    static const std::vector<std::string> none;
    return columns_ ? columns_->names : none;
}

const std::vector<FieldKind>& Query::kinds() const {
    static const std::vector<FieldKind> none;
    return columns_ ? columns_->kinds : none;
}

// What goes back to the statement cache with the statement: the columns read of that statement.
std::shared_ptr<const ResultColumns> Query::keptColumns() const {
    // Null when columns_ was read of another statement, so the cache never pairs a statement with
    // someone else's columns.
    return columns_ && columns_->statement == stmt_ ? columns_ : nullptr;
}

void Query::open() {
    close();
    prepare();
    applyParams();
    active_ = true;
    rowsSeen_ = 0;
    // Moves to the first row; eof() is true at once when there is none.
    step();
    // After the first step: a statement prepared before the schema changed is prepared again
    // by that step, and its columns are the new ones.
    readColumns();
}

int Query::execSql() {
    close();
    prepare();
    applyParams();
    rowsSeen_ = 0;
    active_ = true;
    // Runs to the end, discarding any rows.
    do {
        step();
    } while (!eof_);
    active_ = false;
    // sqlite3_changes counts the rows of the connection's most recent INSERT, UPDATE or DELETE.
    changes_ = sqlite3_changes(sqlite3_db_handle(stmt_));
    // The reset ends the statement's run, while the statement stays prepared for reuse.
    sqlite3_reset(stmt_);
    return changes_;
}

void Query::next() {
    // Past the end, next does nothing.
    if (eof()) return;
    step();
}

void Query::first() {
    if (!stmt_) return;
    // Already on the first row: running the statement again would only give it again.
    if (active_ && !eof_ && rowsSeen_ == 1) return;
    // Going back runs the statement again from the start with the same values, so the rows are
    // those the database holds now.
    sqlite3_reset(stmt_);
    active_ = true;
    rowsSeen_ = 0;
    step();
}

int Query::recordCount() {
    // Counts by running the statement to its end, then runs it again to stand on the first row.
    // Example: 3 rows gives n = 3, with the Query back on row one. Not open gives 0.
    if (!active_) return 0;
    first();
    int n = 0;
    while (!eof_) {
        ++n;
        step();
    }
    first();
    return n;
}

int Query::fieldCount() const {
    return static_cast<int>(names().size());
}

const std::string& Query::fieldName(int i) const {
    return names().at(static_cast<std::size_t>(i));
}

FieldKind Query::fieldKind(int i) const {
    FieldKind k = kinds().at(static_cast<std::size_t>(i));
    // A declared kind wins. Otherwise the current row's storage class decides, so the result can
    // differ from row to row, and a null is Unknown.
    if (k != FieldKind::Unknown || eof()) return k;
    switch (sqlite3_column_type(stmt_, i)) {
        case SQLITE_INTEGER:
            return FieldKind::Integer;
        case SQLITE_FLOAT:
            return FieldKind::Float;
        case SQLITE_TEXT:
            return FieldKind::Text;
        case SQLITE_BLOB:
            return FieldKind::Blob;
        default:
            return FieldKind::Unknown;
    }
}

int Query::fieldIndex(std::string_view name) const {
    const std::vector<std::string>& nomes = names();
    for (std::size_t i = 0; i < nomes.size(); ++i) {
        // Names are compared with case ignored, the first of two equal names wins, and -1 means
        // none.
        if (json::equalsIgnoreCase(nomes[i], name)) return static_cast<int>(i);
    }
    return -1;
}

Field Query::fieldByName(std::string_view name) const {
    int i = fieldIndex(name);
    if (i < 0) throw std::out_of_range("Campo " + std::string(name) + " não encontrado");
    return Field(*this, i);
}

void Query::appendRow(json::Object& row) const {
    // Past the end, nothing is added.
    if (eof()) return;
    const std::vector<std::string>& nomes = names();
    const std::vector<FieldKind>& tipos = kinds();
    const std::size_t n = nomes.size();
    row.reserve(row.size() + n);
    for (std::size_t i = 0; i < n; ++i) {
        const int c = static_cast<int>(i);
        row.putCopying(nomes[i], columnJson(stmt_, c, tipos[i], sqlite3_column_type(stmt_, c)));
    }
}

int64_t Query::lastInsertRowId() {
    // The rowid of the last insert made on this thread's connection, by whatever statement made
    // it.
    return sqlite3_last_insert_rowid(db_->handle());
}

bool tableExists(Database& database, std::string_view name) {
    Query q(database);
    q.setSql("select 1 from sqlite_master where type = 'table' and name = ?");
    q.bind(1, std::string(name));
    q.open();
    const bool existe = !q.eof();
    // The reset ends the read; the destructor then gives the statement back to the cache.
    q.close();
    return existe;
}

}  // namespace pdv::platform::db
