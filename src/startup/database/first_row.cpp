#include "startup/database/first_row.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <unordered_map>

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
    FirstRow::Forma forma = FirstRow::Forma::Conteudo;
    platform::db::ChangeStamp estado;  // at the read
    // The tables the read's statement reads and the rows this connection had written to them at
    // the read; no tables when they are not known.
    std::optional<std::vector<std::string>> tabelas;
    uint64_t escritas = 0;
    FirstRow linha;
};

thread_local bool memoAtivo = false;
thread_local std::vector<Lida> lidas;

// The tables each text read reads, per connection and schema version.
struct TabelasLidas {
    uint64_t conexao = 0;
    int64_t esquema = 0;
    std::optional<std::vector<std::string>> tabelas;
};
constexpr std::size_t kTextosComTabelas = 256;
thread_local std::unordered_map<std::string, TabelasLidas> tabelasPorTexto;

const std::optional<std::vector<std::string>>& tabelasDe(const std::string& sql,
                                                         const platform::db::ChangeStamp& agora) {
    auto it = tabelasPorTexto.find(sql);
    if (it != tabelasPorTexto.end() && it->second.conexao == agora.connection &&
        it->second.esquema == agora.schema)
        return it->second.tabelas;
    if (it == tabelasPorTexto.end()) {
        if (tabelasPorTexto.size() >= kTextosComTabelas) tabelasPorTexto.clear();
        it = tabelasPorTexto.emplace(sql, TabelasLidas{}).first;
    }
    it->second = {agora.connection, agora.schema, platform::db::tablesRead(banco(), sql)};
    return it->second.tabelas;
}

// A kept row still holds while nothing it may depend on changed: the whole stamp is the same, or
// no other connection committed, the schema is the same and this connection wrote no row to the
// tables its statement reads. A row kept from before a write transaction so holds inside it until
// the transaction writes one of those tables.
bool vale(const Lida& l, const platform::db::ChangeStamp& agora) {
    if (l.estado == agora) return true;
    if (!l.tabelas || l.estado.connection != agora.connection || l.estado.others != agora.others ||
        l.estado.schema != agora.schema)
        return false;
    return platform::db::rowsWrittenTo(banco(), *l.tabelas) == l.escritas;
}

bool nomeiaItensRascunho(const std::string& sql) {
    return platform::text::containsIgnoreCase(sql, kItensRascunho);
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
    return ler(sql, std::span<const platform::db::Param>(params.begin(), params.size()), Forma::Conteudo);
}

FirstRow FirstRow::read(const std::string& sql, std::span<const platform::db::Param> params) {
    return ler(sql, params, Forma::Conteudo);
}

FirstRow FirstRow::readByKind(const std::string& sql, std::span<const platform::db::Param> params) {
    return ler(sql, params, Forma::Tipo);
}

json::Array FirstRow::readAllByKind(const std::string& sql, std::span<const platform::db::Param> params) {
    const FirstRow r = ler(sql, params, Forma::TodasPorTipo);
    return r.rows_ ? *r.rows_ : json::Array();
}

FirstRow FirstRow::ler(const std::string& sql, std::span<const platform::db::Param> params, Forma forma) {
    if (!memoAtivo) return lerAgora(sql, params, forma);
    // The state is taken before the read: a commit between the two makes the row newer than its
    // state, so it is read again, never kept past a change.
    const platform::db::ChangeStamp agora = EstadoDasLeituras();
    for (const Lida& l : lidas) {
        if (l.forma == forma && l.sql == sql &&
            std::equal(l.params.begin(), l.params.end(), params.begin(), params.end()) && vale(l, agora))
            return l.linha;
    }
    FirstRow r = lerAgora(sql, params, forma);
    // A read of the draft items is never kept, so none is ever found above.
    if (nomeiaItensRascunho(sql)) return r;
    // A row read inside a write transaction is kept only when it is as committed: the transaction
    // has written none of the tables it reads (nothing else commits while it holds the lock).
    const std::optional<std::vector<std::string>>& tabelas = tabelasDe(sql, agora);
    bool guardar = sqlite3_txn_state(banco().handle(), "main") != SQLITE_TXN_WRITE;
    if (!guardar && tabelas)
        guardar = platform::db::rowsWrittenInTransaction(banco(), *tabelas) == uint64_t{0};
    if (guardar) {
        std::erase_if(lidas, [&](const Lida& l) { return !vale(l, agora); });
        if (lidas.size() >= kMantidas) lidas.erase(lidas.begin());
        Lida lida{
            sql, std::vector<platform::db::Param>(params.begin(), params.end()), forma, agora, tabelas, 0, r};
        if (lida.tabelas) lida.escritas = platform::db::rowsWrittenTo(banco(), *lida.tabelas);
        lidas.push_back(std::move(lida));
    }
    return r;
}

FirstRow FirstRow::lerAgora(const std::string& sql, std::span<const platform::db::Param> params,
                            Forma forma) {
    FirstRow r;
    TConexao c;
    c.Qry.clearSql();
    c.Qry.setSql(sql);
    c.Qry.bindAll(params);
    c.Qry.open();
    r.found_ = !c.Qry.eof();
    if (forma == Forma::TodasPorTipo) {
        r.rows_ = std::make_shared<const json::Array>(TConexao::DataSetParaJson(c.Qry));
    } else if (r.found_ && forma == Forma::Tipo) {
        auto linha = std::make_shared<json::Object>();
        c.Qry.appendRow(*linha);
        r.row_ = std::move(linha);
    } else if (r.found_) {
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
