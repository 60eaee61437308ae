#include "startup/database/first_row.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>

#include "platform/format/format.h"
#include "platform/text/ascii.h"
#include "platform/text/numbers.h"
#include "startup/base/udm.h"
#include "startup/database/quv_conexao.h"

namespace pdv::startup {

namespace json = platform::json;
using platform::text::trimBlanks;

namespace {

// The table of the draft items, which every add writes and no kept read may depend on.
constexpr std::string_view kItensRascunho = "venda_itens";
constexpr std::size_t kMantidas = 64;

struct Lida {
    std::string sql;
    std::vector<platform::db::Param> params;
    platform::db::ChangeStamp estado;  // at the read
    FirstRow linha;
};

thread_local bool memoAtivo = false;
thread_local std::vector<Lida> lidas;

bool nomeiaItensRascunho(const std::string& sql) {
    return platform::text::toLowerAscii(sql).find(kItensRascunho) != std::string::npos;
}

}  // namespace

platform::db::ChangeStamp EstadoDasLeituras() {
    return platform::db::changeStamp(banco(), {kItensRascunho});
}

FirstRow::Memo::Memo() {
    if (!memoAtivo) {
        memoAtivo = true;
        dono_ = true;
    }
}

FirstRow::Memo::~Memo() {
    if (dono_) memoAtivo = false;
}

void FirstRow::Memo::esquecer() {
    lidas.clear();
}

FirstRow FirstRow::read(const std::string& sql, std::initializer_list<platform::db::Param> params) {
    if (!memoAtivo || nomeiaItensRascunho(sql)) return lerAgora(sql, params);
    // The state is taken before the read: a commit between the two makes the row newer than its
    // state, so it is read again, never kept past a change.
    const platform::db::ChangeStamp agora = EstadoDasLeituras();
    for (const Lida& l : lidas) {
        if (l.estado == agora && l.sql == sql &&
            std::equal(l.params.begin(), l.params.end(), params.begin(), params.end()))
            return l.linha;
    }
    FirstRow r = lerAgora(sql, params);
    // A row read inside a write transaction may be rolled back with it.
    if (sqlite3_txn_state(banco().handle(), "main") != SQLITE_TXN_WRITE) {
        std::erase_if(lidas, [&](const Lida& l) { return !(l.estado == agora); });
        if (lidas.size() >= kMantidas) lidas.erase(lidas.begin());
        lidas.push_back({sql, std::vector<platform::db::Param>(params), agora, r});
    }
    return r;
}

FirstRow FirstRow::lerAgora(const std::string& sql, std::initializer_list<platform::db::Param> params) {
    FirstRow r;
    TConexao c;
    c.Qry.clearSql();
    c.Qry.setSql(sql);
    c.Qry.bindAll(params);
    c.Qry.open();
    r.found_ = !c.Qry.eof();
    if (r.found_) {
        // By what the row holds, not by the declared type, so texts stay as stored.
        sqlite3_stmt* st = c.Qry.statement();
        const int n = c.Qry.fieldCount();
        auto linha = std::make_shared<json::Object>();
        for (int k = 0; k < n; ++k) {
            json::Value v;
            switch (sqlite3_column_type(st, k)) {
                case SQLITE_NULL:
                    break;
                case SQLITE_INTEGER:
                    v = json::Value(static_cast<long long>(sqlite3_column_int64(st, k)));
                    break;
                case SQLITE_FLOAT:
                    v = json::Value(sqlite3_column_double(st, k));
                    break;
                default:
                    v = json::Value(c.Qry.field(k).asString());
                    break;
            }
            linha->put(c.Qry.fieldName(k), std::move(v));
        }
        r.row_ = std::move(linha);
    }
    c.Qry.close();
    return r;
}

const json::Object& FirstRow::row() const {
    static const json::Object kVazia;
    return row_ ? *row_ : kVazia;
}

const json::Value* FirstRow::value(std::string_view column) const {
    if (!row_) return nullptr;
    const json::Value* v = row_->find(column);
    return v && !v->isNull() ? v : nullptr;
}

std::string FirstRow::text(std::string_view column) const {
    const json::Value* v = value(column);
    return v ? v->asString() : std::string();
}

std::string FirstRow::trimmed(std::string_view column) const {
    return std::string(trimBlanks(text(column)));
}

bool FirstRow::isTrue(std::string_view column) const {
    return text(column) == "true";
}

bool FirstRow::isTrueTrimmed(std::string_view column) const {
    return trimmed(column) == "true";
}

int64_t FirstRow::wholeOr(std::string_view column, int64_t fallback) const {
    const json::Value* v = value(column);
    if (!v) return fallback;
    if (v->isInteger()) return v->asInteger();
    if (v->isNumber()) {
        const double d = v->asNumber();
        return std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.2e18 ? static_cast<int64_t>(d)
                                                                               : fallback;
    }
    return platform::text::parseWhole(v->asString()).value_or(fallback);
}

double FirstRow::number(std::string_view column) const {
    const json::Value* v = value(column);
    if (!v) return 0;
    if (v->isNumber()) return v->asNumber();
    std::string t(trimBlanks(v->asString()));
    for (char& ch : t)
        if (ch == ',') ch = '.';
    return platform::format::parseFloat(t, '.').value_or(0.0);
}

}  // namespace pdv::startup
