#include "startup/database/quv_conexao.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "platform/db/script.h"
#include "platform/db/transaction.h"
#include "platform/paths/paths.h"
#include "platform/text/ascii.h"
#include "platform/text/numbers.h"
#include "startup/base/rotinas.h"
#include "startup/base/sync_flags.h"
#include "startup/base/udm.h"
#include "startup/database/estrutura.h"
#include "startup/database/forma_gravada.h"

namespace pdv::startup {

namespace db = platform::db;

namespace {

using platform::text::containsIgnoreCase;
using platform::text::toLowerAscii;
using platform::text::trimBlanks;
const auto aspas = platform::text::quoteIdentifier;

std::string trim(std::string_view s) {
    return Aparar(s);
}

struct NomeHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept {
        std::size_t h = 1469598103934665603ull;
        for (char c : s) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
            h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
        }
        return h;
    }
};
struct NomeIgual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const noexcept {
        return json::equalsIgnoreCase(a, b);
    }
};
using ConjuntoNomes = std::unordered_set<std::string, NomeHash, NomeIgual>;

// A prepared statement used for one batch, taken from and given back to the connection's kept
// statements (a finish inserts its payment lines through a batch); values bound straight from
// JSON.
class Stmt {
  public:
    // Given back reset and without values when it ends: nothing bound from the batch's JSON
    // outlives it.
    Stmt(db::Database& base, std::string sql)
        : h_(base.handle()), kept_(base, std::move(sql)), st_(kept_.get()) {}
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;

    // Insert rendering: empty text and null are NULL.
    void bindInsert(int i, const json::Value& v) {
        if (v.isString() && v.stringRef().empty()) {
            sqlite3_bind_null(st_, i);
        } else {
            bind(i, v, false);
        }
    }
    // Update rendering: null is ''.
    void bindUpdate(int i, const json::Value& v) { bind(i, v, true); }
    // A query value, bound where it stands: it outlives the step that reads it.
    void bindParam(int i, const db::Param& p) {
        const int rc = db::bindParam(st_, i, p, false);
        if (rc != SQLITE_OK) throw db::Error(sqlite3_errmsg(h_), rc);
    }

    void run() {
        int rc;
        do {
            rc = sqlite3_step(st_);
        } while (rc == SQLITE_ROW);
        if (rc != SQLITE_DONE) {
            std::string msg = sqlite3_errmsg(h_);
            sqlite3_reset(st_);
            throw db::Error(msg, rc);
        }
        sqlite3_reset(st_);
    }

  private:
    void bind(int i, const json::Value& v, bool nullAsEmpty) {
        switch (v.type()) {
            case json::Type::Null:
                if (nullAsEmpty) {
                    sqlite3_bind_text(st_, i, "", 0, SQLITE_STATIC);
                } else {
                    sqlite3_bind_null(st_, i);
                }
                break;
            case json::Type::Boolean:
                sqlite3_bind_text(st_, i, v.asBoolean() ? "true" : "false", -1, SQLITE_STATIC);
                break;
            case json::Type::Integer:
                sqlite3_bind_int64(st_, i, v.asInteger());
                break;
            case json::Type::Number:
                sqlite3_bind_double(st_, i, v.asNumber());
                break;
            case json::Type::String: {
                // The JSON outlives the step that reads it.
                const std::string& s = v.stringRef();
                sqlite3_bind_text(st_, i, s.data(), static_cast<int>(s.size()), SQLITE_STATIC);
                break;
            }
            default: {
                std::string s = v.toJson();
                sqlite3_bind_text(st_, i, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
                break;
            }
        }
    }

    sqlite3* h_;
    db::statement_cache::Kept kept_;
    sqlite3_stmt* st_;
};

bool marcadoUpdate(const json::Object& row) {
    const json::Value* v = row.find("update");
    return v && v->asBoolean();
}

// Whether the last member is the key lookup's mark: in rows of TConexao::Forma::Unica the only
// member that can be named "update".
bool marcaNoFim(const json::Object& row) {
    return !row.empty() && row.name(row.size() - 1) == "update";
}

// marcadoUpdate for rows formed as forma says.
bool marcadoUpdate(const json::Object& row, TConexao::Forma forma) {
    if (forma == TConexao::Forma::Livre) return marcadoUpdate(row);
    return marcaNoFim(row) && row.value(row.size() - 1).asBoolean();
}

// The place of a member in rows formed as forma says: with Forma::Unica it is found once, in the
// first row, and read there in every row; otherwise (or in a row too short for it, which that
// form rules out) the member is looked up by name in each row.
class Lugar {
  public:
    Lugar(const json::Array& linhas, TConexao::Forma forma, std::string_view nome) : nome_(nome) {
        if (forma == TConexao::Forma::Unica && !linhas.empty() && linhas[0].isObject()) {
            unica_ = true;
            k_ = linhas[0].asObject().indexOf(nome);
        }
    }
    // The member of that name in row; null when it has none.
    const json::Value* em(const json::Object& row) const {
        if (!unica_) return row.find(nome_);
        if (k_ < 0) return nullptr;
        const auto k = static_cast<std::size_t>(k_);
        return k < row.size() ? &row.value(k) : row.find(nome_);
    }

  private:
    std::string_view nome_;
    bool unica_ = false;
    int k_ = -1;
};

// Sets the key lookup's mark, as set("update", marca) would, through a lookup that builds no name
// index: a downloaded row is looked up a few times and then written, so an index would cost more
// than it saves.
void marcarUpdate(json::Object& row, bool marca) {
    if (const int k = row.indexOf("update"); k >= 0) {
        row.value(static_cast<std::size_t>(k)) = marca;
    } else {
        row.put("update", marca);
    }
}

int64_t idOuZero(const json::Value* v) {
    if (!v) return 0;
    try {
        return v->asInteger();
    } catch (const json::ConversionError&) {
        return 0;
    }
}

std::string textoDe(const json::Value* v) {
    return v ? v->asString() : std::string();
}

using forma_gravada::Afinidade;

}  // namespace

struct TConexao::TableColumns {
    std::string tabela;                // as sqlite_master names it
    std::vector<std::string> colunas;  // as declared, in table order
    // Whether the column's affinity (by SQLite's rules on its declared type) is INTEGER, REAL or
    // NUMERIC: an integer and a double of the same value are stored alike.
    std::vector<char> numericas;
    std::vector<Afinidade> afinidades;    // the affinities of the declared types
    std::vector<db::FieldKind> leituras;  // the kinds a query reads them by
    std::vector<std::string> citadas;     // the same, trimmed and quoted for SQL text
    std::vector<char> comPadrao;          // whether the column declares a DEFAULT
    std::vector<char> chaves;             // whether the column is the key id
    // The column that is the rowid (the only key column, declared INTEGER); -1 when none is.
    std::ptrdiff_t chaveRowid = -1;
    // The trimmed names, looked up ignoring ASCII case, and their place in colunas.
    std::unordered_map<std::string, std::size_t, NomeHash, NomeIgual> posicoes;
    int64_t versao = -1;  // schema version they were read at

    bool contem(std::string_view nome) const { return posicoes.find(trimBlanks(nome)) != posicoes.end(); }
    // The column's place (a member name, blanks around ignored); -1 when the table has none.
    std::ptrdiff_t posicao(std::string_view nome) const {
        auto it = posicoes.find(trimBlanks(nome));
        return it == posicoes.end() ? -1 : static_cast<std::ptrdiff_t>(it->second);
    }
};

RowKey rowKey(const json::Value* v) {
    if (!v) return {};
    switch (v->type()) {
        case json::Type::Null:
            return {};
        case json::Type::Integer:
            return {RowKey::Form::Whole, v->asInteger()};
        case json::Type::Number: {
            // Whole and within [-2^63, 2^63): exactly representable as int64.
            const double d = v->asNumber();
            if (std::trunc(d) == d && d >= -9223372036854775808.0 && d < 9223372036854775808.0)
                return {RowKey::Form::Whole, static_cast<int64_t>(d)};
            return {RowKey::Form::Invalid};
        }
        case json::Type::String: {
            if (trimBlanks(v->stringRef()).empty()) return {};
            if (const auto n = platform::text::parseWhole(v->stringRef())) return {RowKey::Form::Whole, *n};
            return {RowKey::Form::Invalid};
        }
        default:
            return {RowKey::Form::Invalid};
    }
}

bool TConexao::isPlainIdentifier(std::string_view nome) {
    if (nome.empty()) return false;
    auto letra = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
    if (!letra(nome.front())) return false;
    return std::all_of(nome.begin(), nome.end(), [&](char c) { return letra(c) || (c >= '0' && c <= '9'); });
}

TConexao::TConexao() : QryExec(banco()), Qry(banco()), Qry2(banco()), QryAtual(&Qry) {
    try {
        SincronizarDados = true;
        SincronizarImagens = true;
    } catch (const std::exception& e) {
        try {
            GravarLog(std::string("Create Conexao:") + e.what());
        } catch (...) {
        }
    }
}

TConexao::~TConexao() = default;

void TConexao::Executar(const std::string& sql, std::initializer_list<platform::db::Param> valores) {
    QryExec.clearSql();
    QryExec.setSql(sql);
    QryExec.bindAll(valores);
    QryExec.execSql();
}

bool TConexao::ExecutaSQL(std::string_view sql, std::string_view origem, std::string* erro) {
    db::ScriptResult r;
    try {
        r = db::runScript(banco(), sql);
    } catch (const std::exception& e) {
        GravarLog(std::string(e.what()) + " " + std::string(sql), "logSql");
        if (erro) *erro = e.what();
        return false;
    }
    if (!r.ok) {
        GravarLog(" ExecutaSQL : " + std::string(origem) + " " + r.error);
        GravarLog(std::string(sql));
        if (erro) *erro = r.failedSql.empty() ? r.error : r.error + "\n\n" + trim(r.failedSql);
    }
    return r.ok;
}

void TConexao::CarregarColunas(std::string_view tabela) {
    Colunas.clear();
    usarColunas(tabela);
    Colunas.reserve(colunas_->colunas.size());
    for (const auto& c : colunas_->colunas)
        Colunas.addObject().put("column_name", c);
}

void TConexao::usarColunas(std::string_view tabela) {
    db::Database& base = banco();
    const int64_t versao = db::schemaVersion(base);
    // The table the thread loaded last, asked for by the same text: a batch of rows of one table
    // loads it for every row.
    struct Ultima {
        uint64_t base = 0;
        std::string pedida;
        std::shared_ptr<const TableColumns> colunas;
    };
    thread_local Ultima ultima;
    if (ultima.colunas && ultima.base == base.id() && ultima.colunas->versao == versao &&
        ultima.pedida == tabela) {
        colunas_ = ultima.colunas;
        tabelaColunas_ = colunas_->tabela;
        return;
    }
    const std::string nome = trim(tabela);
    colunas_.reset();
    tabelaColunas_.clear();
    if (!isPlainIdentifier(nome)) throw std::runtime_error("Tabela Invalida " + std::string(tabela));

    // Column lists are kept per thread and read again only when the schema changed, so the
    // single-row routines do not query the catalogue on every call.
    thread_local std::unordered_map<std::string, std::shared_ptr<const TableColumns>> cache;
    std::string chave = std::to_string(base.id()) + '\x1f' + toLowerAscii(nome);
    auto& entrada = cache[chave];
    if (!entrada || entrada->versao != versao) {
        auto nova = std::make_shared<TableColumns>();
        nova->versao = versao;
        db::Query q(base);
        q.setSql(
            "select m.name as tabela, p.name as column_name, p.type, p.dflt_value is not null, p.pk "
            "from sqlite_master m join pragma_table_info(m.name) p"
            " where m.type = 'table' and lower(m.name) = lower(:tabela) order by p.cid");
        q.bind("tabela", nome);
        int chaves = 0;
        for (q.open(); !q.eof(); q.next()) {
            if (q.field(4).asInteger() > 0) {
                ++chaves;
                if (toLowerAscii(trimBlanks(q.field(2).asString())) == "integer")
                    nova->chaveRowid = static_cast<std::ptrdiff_t>(nova->colunas.size());
            }
            nova->comPadrao.push_back(q.field(3).asInteger() != 0);
            nova->tabela = q.field(0).asString();
            std::string coluna = q.field(1).asString();
            const std::string aparada = trim(coluna);
            nova->posicoes.emplace(aparada, nova->colunas.size());
            nova->chaves.push_back(json::equalsIgnoreCase(aparada, "id"));
            nova->citadas.push_back(aspas(aparada));
            nova->colunas.push_back(std::move(coluna));
            const Afinidade af = forma_gravada::afinidade(q.field(2).asString());
            nova->numericas.push_back(forma_gravada::numerica(af));
            nova->afinidades.push_back(af);
            nova->leituras.push_back(db::kindFromDeclaredType(q.field(2).asString()));
        }
        if (chaves != 1) nova->chaveRowid = -1;
        entrada = std::move(nova);
    }
    if (entrada->colunas.empty()) {
        cache.erase(chave);
        throw std::runtime_error("Tabela Invalida " + std::string(tabela));
    }
    colunas_ = entrada;
    tabelaColunas_ = colunas_->tabela;
    ultima = {base.id(), std::string(tabela), colunas_};
}

bool TConexao::ColunaExiste(std::string_view nome) const {
    return colunas_ && colunas_->contem(nome);
}

bool TConexao::TabelaExiste(std::string_view tabela) {
    try {
        CarregarColunas(tabela);
        return true;
    } catch (const std::exception&) {
        GravarLog("Tabela: " + std::string(tabela) + " Não existe localmente ");
        return false;
    }
}

json::Array TConexao::DataSetParaJson(db::Query& consulta) {
    json::Array out;
    if (consulta.eof()) return out;
    consulta.first();
    for (; !consulta.eof(); consulta.next())
        consulta.appendRow(out.addObject());
    return out;
}

json::Array TConexao::DataSetParaJson(platform::table::Table& tabela) {
    using platform::table::FieldType;
    json::Array out;
    if (tabela.eof()) return out;
    const std::size_t n = tabela.fieldCount();
    for (tabela.first(); !tabela.eof(); tabela.next()) {
        json::Object& row = out.addObject();
        row.reserve(n);
        for (std::size_t i = 0; i < n; ++i) {
            const auto& def = tabela.fieldDef(static_cast<int>(i));
            auto f = tabela.field(static_cast<int>(i));
            switch (def.type) {
                case FieldType::Integer:
                    row.put(def.name, f.asInteger());
                    break;
                case FieldType::Float:
                case FieldType::Currency:
                    row.put(def.name, f.asFloat());
                    break;
                case FieldType::Boolean:
                    row.put(def.name, f.asBoolean());
                    break;
                default:
                    row.put(def.name, f.asString());
                    break;
            }
        }
    }
    return out;
}

json::Array TConexao::ConsultaParaJson(bool segunda) {
    return DataSetParaJson(segunda ? Qry2 : Qry);
}

namespace {
json::Object linhaAtual(db::Query& q) {
    json::Object row;
    q.appendRow(row);
    return row;
}
}  // namespace

json::Object TConexao::RegistroJson() {
    return linhaAtual(Qry);
}

json::Object TConexao::RegistroAtualJson() {
    return linhaAtual(QryAtual ? *QryAtual : Qry);
}

// The statement of a single-row write for one shape of row: the members' names in order, the
// places of the members that become columns (the first member naming each column), and the SQL
// text. A row with the same names in the same order, for the same columns of the same table,
// takes it as it is; the last few shapes are kept per thread.
struct TConexao::FormaDeLinha {
    std::shared_ptr<const TConexao::TableColumns> colunas;
    bool atualizacao = false;
    std::vector<std::string> nomes;
    std::vector<std::size_t> membros;
    std::vector<char> numericas;  // per bound member: its column's affinity is numeric
    std::string sql;

    bool serve(const TConexao::TableColumns* t, bool update, const json::Object& objeto) const {
        if (colunas.get() != t || atualizacao != update || nomes.size() != objeto.size()) return false;
        for (std::size_t k = 0; k < nomes.size(); ++k)
            if (nomes[k] != objeto.name(k)) return false;
        return true;
    }
};

const TConexao::FormaDeLinha& TConexao::formaDeLinha(const json::Object& objeto, bool atualizacao) {
    thread_local std::vector<FormaDeLinha> formas;
    const TableColumns& t = *colunas_;
    for (std::size_t i = 0; i < formas.size(); ++i) {
        if (!formas[i].serve(&t, atualizacao, objeto)) continue;
        // The shape used last goes to the front.
        if (i)
            std::rotate(formas.begin(), formas.begin() + static_cast<std::ptrdiff_t>(i),
                        formas.begin() + static_cast<std::ptrdiff_t>(i) + 1);
        return formas.front();
    }
    FormaDeLinha f;
    f.colunas = colunas_;
    f.atualizacao = atualizacao;
    std::vector<char> usadas(t.colunas.size(), 0);
    std::string lista, valores;
    for (std::size_t k = 0; k < objeto.size(); ++k) {
        const std::string& nome = objeto.name(k);
        f.nomes.push_back(nome);
        const std::ptrdiff_t c = t.posicao(nome);
        // Each column once: the first member that names it; an update never sets the id.
        if (c < 0 || usadas[static_cast<std::size_t>(c)] ||
            (atualizacao && json::equalsIgnoreCase(trimBlanks(nome), "id")))
            continue;
        usadas[static_cast<std::size_t>(c)] = 1;
        if (!f.membros.empty()) {
            lista += ',';
            valores += ',';
        }
        lista += t.citadas[static_cast<std::size_t>(c)];
        if (atualizacao) lista += "=?";
        valores += '?';
        f.membros.push_back(k);
        f.numericas.push_back(t.numericas[static_cast<std::size_t>(c)]);
    }
    if (atualizacao) {
        const std::string nomeTabela = toLowerAscii(tabelaColunas_);
        const bool porHibrido = nomeTabela == "vendas" || nomeTabela == "venda_itens";
        f.sql = "update " + aspas(tabelaColunas_) + " set " + lista + " where " +
                aspas(porHibrido ? "hibrido_id" : "id") + " = ?";
    } else {
        f.sql = "insert into " + aspas(tabelaColunas_) + "(" + lista + ") values (" + valores + ")";
    }
    constexpr std::size_t kFormas = 8;
    if (formas.size() >= kFormas) formas.pop_back();
    formas.insert(formas.begin(), std::move(f));
    return formas.front();
}

void TConexao::MontarInsert(std::string_view tabela, json::Object& objeto) {
    usarColunas(tabela);
    const FormaDeLinha& forma = formaDeLinha(objeto, false);
    QryExec.clearSql();
    QryExec.setSql(forma.sql);
    int i = 1;
    for (const std::size_t k : forma.membros) {
        const json::Value& valor = objeto.value(k);
        QryExec.bind(i++, valor.isString() && valor.stringRef().empty() ? db::Param(nullptr)
                                                                        : db::paramFromJson(valor));
    }
}

void TConexao::InserirJson(std::string_view tabela, json::Object& objeto, bool devolverId) {
    MontarInsert(tabela, objeto);
    QryExec.execSql();
    if (devolverId) objeto.set("hibrido_id", QryExec.lastInsertRowId());
}

namespace {

using forma_gravada::ligadoNaAtualizacao;

// An integer and a double store alike in a column of numeric affinity when the double is exactly
// that integer and within the range SQLite turns into an integer (below 2^51 in magnitude); -0.0
// is not taken for 0.
bool inteiroIgualAoReal(int64_t i, double d) {
    constexpr int64_t kLimite = int64_t{1} << 51;
    if (i <= -kLimite || i >= kLimite) return false;
    const double r = static_cast<double>(i);
    return std::memcmp(&r, &d, sizeof r) == 0;
}

bool guardaIgual(const db::Param& a, const db::Param& b, bool numerica) {
    if (a.index() == b.index()) {
        if (const double* x = std::get_if<double>(&a)) {
            const double y = std::get<double>(b);
            return std::memcmp(x, &y, sizeof y) == 0;
        }
        return a == b;
    }
    if (!numerica) return false;
    if (const int64_t* i = std::get_if<int64_t>(&a))
        if (const double* d = std::get_if<double>(&b)) return inteiroIgualAoReal(*i, *d);
    if (const double* d = std::get_if<double>(&a))
        if (const int64_t* i = std::get_if<int64_t>(&b)) return inteiroIgualAoReal(*i, *d);
    return false;
}

// guardaIgual(ligadoNaAtualizacao(valor), guardado, numerica), without copying a text to compare it.
bool guardaIgual(const json::Value& valor, const db::Param& guardado, bool numerica) {
    if (valor.isString()) {
        const std::string* texto = std::get_if<std::string>(&guardado);
        return texto && *texto == valor.stringRef();
    }
    return guardaIgual(ligadoNaAtualizacao(valor), guardado, numerica);
}

}  // namespace

void TConexao::AtualizarJson(std::string_view tabela, json::Object& objeto) {
    LinhaGravada nenhuma;
    AtualizarJsonSeMudou(tabela, objeto, nenhuma);
}

bool TConexao::AtualizarJsonSeMudou(std::string_view tabela, json::Object& objeto, LinhaGravada& anterior) {
    objeto.removeAll("datacriacao");
    usarColunas(tabela);
    const FormaDeLinha& forma = formaDeLinha(objeto, true);
    const std::string nome = toLowerAscii(tabelaColunas_);
    const bool porHibrido = nome == "vendas" || nome == "venda_itens";
    const json::Value& chave = objeto[porHibrido ? "hibrido_id" : "id"];
    const std::size_t n = forma.membros.size();

    if (anterior.sql == forma.sql && anterior.valores.size() == n + 1) {
        bool igual = true;
        for (std::size_t i = 0; igual && i < n; ++i)
            igual = guardaIgual(objeto.value(forma.membros[i]), anterior.valores[i], forma.numericas[i]);
        // The key is compared as it is: it names the row, it stores nothing.
        if (igual && guardaIgual(chave, anterior.valores[n], false)) return false;
    }
    std::vector<db::Param> valores;
    valores.reserve(n + 1);
    for (const std::size_t k : forma.membros)
        valores.push_back(ligadoNaAtualizacao(objeto.value(k)));
    valores.push_back(ligadoNaAtualizacao(chave));
    {
        // The values are bound where they stand, kept below as what this update stored.
        Stmt st(banco(), forma.sql);
        for (std::size_t i = 0; i < valores.size(); ++i)
            st.bindParam(static_cast<int>(i) + 1, valores[i]);
        st.run();
    }
    anterior.sql = forma.sql;
    anterior.valores = std::move(valores);
    return true;
}

namespace {

bool ehChave(const std::string& coluna) {
    return json::equalsIgnoreCase(trimBlanks(coluna), "id");
}

using forma_gravada::Leitura;

// The read form of v, bound for column c of t by an update, in place (forma_gravada::leitura);
// false when it is not derived here.
bool comoLido(const TConexao::TableColumns& t, std::size_t c, json::Value& v, db::Param* guardado) {
    json::Value troca;
    switch (forma_gravada::leitura(t.afinidades[c], t.leituras[c], v, troca, guardado)) {
        case Leitura::Falha:
            return false;
        case Leitura::Troca:
            v = std::move(troca);
            return true;
        case Leitura::Igual:
            return true;
    }
    return false;
}

using forma_gravada::nuloLido;

}  // namespace

namespace {

// Where the members of the last object of a table laid out here went: objects of one table written
// by the same code carry the same names in the same order, so their names are compared byte by
// byte with the last ones instead of being looked up again. Kept per thread.
struct Disposicao {
    std::shared_ptr<const TConexao::TableColumns> tabela;
    std::vector<std::string> membros;  // the member names, as they stood
    // For each column, the first member naming it; -1: none.
    std::vector<std::ptrdiff_t> membro;
    std::vector<std::string> nomes;      // the names asked for
    std::vector<std::ptrdiff_t> pedido;  // for each column, its place in nomes; -1: not asked for
    // The members begin with the table's columns, in table order and spelt as the table spells
    // them, each the first member of its name.
    bool noLugar = false;

    bool mesmosMembros(const json::Object& objeto) const {
        if (membros.size() != objeto.size()) return false;
        for (std::size_t k = 0; k < membros.size(); ++k)
            if (!platform::text::sameText(membros[k], objeto.name(k))) return false;
        return true;
    }
};

}  // namespace

namespace {

constexpr std::size_t kSemLido = static_cast<std::size_t>(-1);

// Lays objeto, nomes and lidos out against the table: where each column's member and name asked
// for stand (kept per thread for the next object of the same names), and lido, for each column,
// the first member of lidos naming it (kSemLido: none).
const Disposicao& dispor(const std::shared_ptr<const TConexao::TableColumns>& tabela,
                         const json::Object& objeto, const json::Object& lidos,
                         const std::vector<std::string>& nomes, std::vector<std::size_t>& lido) {
    const TConexao::TableColumns& t = *tabela;
    const std::size_t n = t.colunas.size();
    // One layout per table: the finish lays out a sale's header and its items in turn.
    constexpr std::size_t kTabelas = 4;
    thread_local std::vector<Disposicao> disposicoes;
    auto achada = std::find_if(disposicoes.begin(), disposicoes.end(),
                               [&](const Disposicao& x) { return x.tabela == tabela; });
    if (achada == disposicoes.end()) {
        if (disposicoes.size() >= kTabelas) disposicoes.erase(disposicoes.begin());
        Disposicao nova;
        nova.tabela = tabela;
        nova.membro.assign(n, -1);
        nova.pedido.assign(n, -1);
        disposicoes.push_back(std::move(nova));
        achada = std::prev(disposicoes.end());
    }
    Disposicao& d = *achada;
    if (!d.mesmosMembros(objeto)) {
        d.membros.clear();
        d.membro.assign(n, -1);
        for (std::size_t k = 0; k < objeto.size(); ++k) {
            d.membros.push_back(objeto.name(k));
            const std::ptrdiff_t c = t.posicao(objeto.name(k));
            if (c >= 0 && d.membro[static_cast<std::size_t>(c)] < 0)
                d.membro[static_cast<std::size_t>(c)] = static_cast<std::ptrdiff_t>(k);
        }
        d.noLugar = objeto.size() >= n;
        for (std::size_t c = 0; c < n && d.noLugar; ++c)
            d.noLugar = d.membro[c] == static_cast<std::ptrdiff_t>(c) && objeto.name(c) == t.colunas[c];
    }
    if (d.nomes != nomes) {
        d.nomes = nomes;
        d.pedido.assign(n, -1);
        for (std::size_t i = 0; i < nomes.size(); ++i)
            if (const std::ptrdiff_t c = t.posicao(nomes[i]); c >= 0)
                d.pedido[static_cast<std::size_t>(c)] = static_cast<std::ptrdiff_t>(i);
    }
    lido.assign(n, kSemLido);
    for (std::size_t k = 0; k < lidos.size(); ++k) {
        const std::ptrdiff_t c = t.posicao(lidos.name(k));
        if (c >= 0 && lido[static_cast<std::size_t>(c)] == kSemLido) lido[static_cast<std::size_t>(c)] = k;
    }
    return d;
}

}  // namespace

bool TConexao::LerComoGravado(std::string_view tabela, const json::Object& objeto, json::Object& linha,
                              const json::Object& lidos, const std::vector<std::string>& nomes,
                              std::vector<db::Param>& guardados) {
    usarColunas(tabela);
    const TableColumns& t = *colunas_;
    const std::size_t n = t.colunas.size();
    thread_local std::vector<std::size_t> lido;
    const Disposicao& d = dispor(colunas_, objeto, lidos, nomes, lido);
    guardados.assign(nomes.size(), db::Param(nullptr));
    linha = json::Object();
    // Room for one member more: a caller may add what its query computes after the columns.
    linha.reserve(n + 1);
    for (std::size_t c = 0; c < n; ++c) {
        const std::ptrdiff_t m = d.membro[c];
        if (lido[c] != kSemLido || m < 0 || t.chaves[c]) {
            if (lido[c] == kSemLido) return false;
            linha.putCopying(t.colunas[c], json::Value(lidos.value(lido[c])));
            continue;
        }
        json::Value v = objeto.value(static_cast<std::size_t>(m));
        const std::ptrdiff_t i = d.pedido[c];
        if (!comoLido(t, c, v, i >= 0 ? &guardados[static_cast<std::size_t>(i)] : nullptr)) return false;
        linha.putCopying(t.colunas[c], std::move(v));
    }
    return true;
}

TConexao::NoLugar TConexao::TrocasComoGravado(std::string_view tabela, const json::Object& objeto,
                                              const json::Object& lidos,
                                              const std::vector<std::string>& nomes,
                                              std::vector<db::Param>& guardados, TrocasDaLinha& trocas) {
    usarColunas(tabela);
    const TableColumns& t = *colunas_;
    const std::size_t n = t.colunas.size();
    thread_local std::vector<std::size_t> lido;
    const Disposicao& d = dispor(colunas_, objeto, lidos, nomes, lido);
    if (!d.noLugar) return NoLugar::ForaDeOrdem;
    guardados.assign(nomes.size(), db::Param(nullptr));
    trocas.colunas = n;
    trocas.valores.clear();
    trocas.valores.reserve(n);
    for (std::size_t c = 0; c < n; ++c) {
        if (lido[c] != kSemLido || t.chaves[c]) {
            if (lido[c] == kSemLido) return NoLugar::NaoDerivado;
            trocas.valores.emplace_back(c, json::Value(lidos.value(lido[c])));
            continue;
        }
        const std::ptrdiff_t i = d.pedido[c];
        json::Value troca;
        switch (forma_gravada::leitura(t.afinidades[c], t.leituras[c], objeto.value(c), troca,
                                       i >= 0 ? &guardados[static_cast<std::size_t>(i)] : nullptr)) {
            case Leitura::Falha:
                return NoLugar::NaoDerivado;
            case Leitura::Troca:
                trocas.valores.emplace_back(c, std::move(troca));
                break;
            case Leitura::Igual:
                break;
        }
    }
    return NoLugar::Derivado;
}

void TConexao::AplicarTrocas(json::Object& objeto, TrocasDaLinha&& trocas) {
    for (auto& [c, valor] : trocas.valores)
        objeto.value(c) = std::move(valor);
    objeto.truncate(trocas.colunas);
}

bool TConexao::LerComoGravado(std::string_view tabela, json::Object& objeto, const json::Object& lidos,
                              const std::vector<std::string>& nomes, std::vector<db::Param>& guardados) {
    json::Object linha;
    if (!LerComoGravado(tabela, objeto, linha, lidos, nomes, guardados)) return false;
    objeto = std::move(linha);
    return true;
}

namespace {

// The row a read of all the table's columns gives back for a row just inserted with rowid, where
// porColuna holds the value bound to each column (nullptr: none). False when some value's stored
// form is not derived here, a key was bound to the rowid column, or an unbound column has a
// default.
bool linhaComoGravada(const TConexao::TableColumns& t, const std::vector<const json::Value*>& porColuna,
                      int64_t rowid, json::Object& linha) {
    const std::size_t n = t.colunas.size();
    linha = json::Object();
    linha.reserve(n);
    for (std::size_t c = 0; c < n; ++c) {
        const json::Value* ligado = porColuna[c];
        if (static_cast<std::ptrdiff_t>(c) == t.chaveRowid) {
            // A key given by the caller may be stored otherwise than bound.
            if (ligado) return false;
            linha.putCopying(t.colunas[c], json::Value(rowid));
        } else if (!ligado || ligado->isNull() || (ligado->isString() && ligado->stringRef().empty())) {
            // Nothing bound takes the default; an insert binds an empty text as null.
            if (!ligado && t.comPadrao[c]) return false;
            linha.putCopying(t.colunas[c], nuloLido(t.leituras[c]));
        } else {
            json::Value& v = linha.putCopying(t.colunas[c], json::Value(*ligado));
            if (!comoLido(t, c, v, nullptr)) return false;
        }
    }
    return true;
}

}  // namespace

bool TConexao::InserirJsonComoGravado(std::string_view tabela, json::Object& objeto, json::Object& linha) {
    InserirJson(tabela, objeto, false);
    const int64_t rowid = QryExec.lastInsertRowId();
    const TableColumns& t = *colunas_;
    // For each column, the member the insert bound to it (the first naming it).
    std::vector<const json::Value*> porColuna(t.colunas.size(), nullptr);
    for (std::size_t k = 0; k < objeto.size(); ++k) {
        const std::ptrdiff_t c = t.posicao(objeto.name(k));
        if (c >= 0 && !porColuna[static_cast<std::size_t>(c)])
            porColuna[static_cast<std::size_t>(c)] = &objeto.value(k);
    }
    const bool derivada = linhaComoGravada(t, porColuna, rowid, linha);
    objeto.set("hibrido_id", rowid);
    return derivada;
}

std::optional<TConexao::ComparacaoDaColuna> TConexao::Comparacao(std::string_view tabela,
                                                                 std::string_view coluna) {
    usarColunas(tabela);
    const TableColumns& t = *colunas_;
    const std::ptrdiff_t c = t.posicao(coluna);
    if (c < 0) return std::nullopt;
    const std::size_t k = static_cast<std::size_t>(c);
    ComparacaoDaColuna r;
    r.numerica = t.numericas[k] != 0;
    const char* colacao = nullptr;
    if (sqlite3_table_column_metadata(banco().handle(), nullptr, t.tabela.c_str(), trim(t.colunas[k]).c_str(),
                                      nullptr, &colacao, nullptr, nullptr, nullptr) != SQLITE_OK)
        return std::nullopt;
    r.binaria = colacao && json::equalsIgnoreCase(colacao, "BINARY");
    return r;
}

bool TConexao::JuncoesNumericas(std::string_view tabela, std::span<const ChaveDaJuncao> chaves) {
    // One schema version of one database's file is one schema, as for the column lists.
    struct Visto {
        uint64_t base = 0;
        int64_t esquema = -1;
        bool numericas = false;
    };
    thread_local std::unordered_map<const ChaveDaJuncao*, Visto> vistos;
    db::Database& base = banco();
    const int64_t esquema = db::schemaVersion(base);
    Visto& visto = vistos[chaves.data()];
    if (visto.base == base.id() && visto.esquema == esquema) return visto.numericas;
    bool numericas = true;
    for (const ChaveDaJuncao& k : chaves) {
        const auto lado = Comparacao(tabela, k.coluna);
        const auto outro = Comparacao(k.outra, k.comparada);
        numericas = numericas && lado && lado->numerica && outro && outro->numerica;
    }
    visto = {base.id(), esquema, numericas};
    return numericas;
}

std::vector<std::string> TConexao::ColunasNaoGravadas(std::string_view tabela, const json::Object& objeto) {
    usarColunas(tabela);
    const TableColumns& t = *colunas_;
    std::vector<char> nomeadas(t.colunas.size(), 0);
    for (std::size_t k = 0; k < objeto.size(); ++k) {
        const std::ptrdiff_t c = t.posicao(objeto.name(k));
        if (c >= 0) nomeadas[static_cast<std::size_t>(c)] = 1;
    }
    std::vector<std::string> out;
    for (std::size_t c = 0; c < t.colunas.size(); ++c)
        if (!nomeadas[c] || ehChave(t.colunas[c])) out.push_back(t.colunas[c]);
    return out;
}

std::size_t TConexao::ChecaSQL(std::string_view tabela, json::Array& linhas, Forma forma) {
    const std::string nome = trim(tabela);
    if (!isPlainIdentifier(nome)) {
        GravarLog(" ChecaSQL : " + nome + ":nome de tabela recusado");
        return 0;
    }
    std::string sql;
    const Lugar lugarId(linhas, forma, "id");
    std::size_t marcadas = 0;
    try {
        if (toLowerAscii(nome) != "produtos") {
            // The first row of each id, by integer id.
            std::unordered_map<int64_t, std::size_t> primeira;
            primeira.reserve(linhas.size());
            json::Array ids;
            ids.reserve(linhas.size());
            for (std::size_t i = 0; i < linhas.size(); ++i) {
                if (!linhas[i].isObject()) continue;
                const json::Value* id = lugarId.em(std::as_const(linhas[i]).asObject());
                if (!id || id->isNull()) continue;
                ids.add(*id);
                try {
                    primeira.emplace(id->asInteger(), i);
                } catch (const json::ConversionError&) {
                }
            }
            sql = "select id from " + aspas(nome) + " where id in (select value from json_each(:ids))";
            db::Query q(banco());
            q.setSql(sql);
            q.bind("ids", ids.toJson());
            try {
                q.open();
            } catch (const std::exception& e) {
                GravarLog(" ChecaSQL : " + nome + ":" + e.what());
                return marcadas;
            }
            for (; !q.eof(); q.next()) {
                auto it = primeira.find(q.field(0).asInteger());
                if (it == primeira.end()) continue;
                // A row is counted once, however many local rows have its id.
                marcarUpdate(linhas[it->second].asObject(), true);
                primeira.erase(it);
                ++marcadas;
            }
        } else {
            // The grade takes part in the match: read every local variant of the ids at once.
            json::Array ids;
            ids.reserve(linhas.size());
            for (const json::Value& v : std::as_const(linhas)) {
                if (!v.isObject()) continue;
                const json::Value* id = lugarId.em(v.asObject());
                if (id && !id->isNull()) ids.add(*id);
            }
            sql = "select id, gradeamento_id from " + aspas(nome) +
                  " where id in (select value from json_each(:ids))";
            std::unordered_map<int64_t, std::vector<std::string>> locais;
            const Lugar lugarGrade(linhas, forma, "gradeamento_id");
            db::Query q(banco());
            q.setSql(sql);
            q.bind("ids", ids.toJson());
            for (q.open(); !q.eof(); q.next())
                locais[q.field(0).asInteger()].push_back(q.field(1).asString());
            for (auto& v : linhas) {
                if (!v.isObject()) continue;
                json::Object& row = v.asObject();
                auto it = locais.end();
                if (const json::Value* id = lugarId.em(std::as_const(row)); id && !id->isNull()) {
                    try {
                        it = locais.find(id->asInteger());
                    } catch (const json::ConversionError&) {
                    }
                }
                bool presente = false;
                if (it != locais.end()) {
                    const std::string grade = trim(textoDe(lugarGrade.em(std::as_const(row))));
                    const auto& grades = it->second;
                    presente =
                        grade.empty() || std::find(grades.begin(), grades.end(), grade) != grades.end();
                }
                // A row not present needs no mark (none reads as false): only one it brought is
                // cleared.
                if (presente) {
                    marcarUpdate(row, true);
                    ++marcadas;
                } else if (forma == Forma::Unica ? marcaNoFim(row) : row.contains("update")) {
                    marcarUpdate(row, false);
                }
            }
        }
    } catch (const std::exception& e) {
        GravarLog(" insert sql : " + nome + " " + e.what());
        GravarLog(sql);
    }
    return marcadas;
}

namespace {

// Where each column of a statement finds its value in rows of one shape: the member index in
// the row the plan was made from. Rows of the same shape (the usual case in a download) bind
// straight by index; any other row is looked up by name.
struct Plano {
    std::vector<std::string> nomes;     // member names of the row the plan was made from
    std::vector<std::size_t> posicoes;  // member index of each bound column
    std::vector<std::size_t> colunas;   // the table column each binds (insert plans only)
    std::unique_ptr<Stmt> st;

    bool mesmaForma(const json::Object& row) const {
        if (row.size() != nomes.size()) return false;
        for (std::size_t k = 0; k < nomes.size(); ++k) {
            if (row.name(k) != nomes[k]) return false;
        }
        return true;
    }
};

// mesmaForma: the row has the plan's names (then the value is at its place).
const json::Value& valorNaPosicao(const json::Object& row, const Plano& plano, std::size_t c,
                                  bool mesmaForma) {
    static const json::Value nulo;
    std::size_t k = plano.posicoes[c];
    if (mesmaForma) return row.value(k);
    if (k < row.size() && json::equalsIgnoreCase(row.name(k), plano.nomes[k])) return row.value(k);
    const json::Value* v = row.find(trimBlanks(plano.nomes[k]));
    return v ? *v : nulo;
}

// A savepoint for a batch, unless the caller's transaction is rolled back whole on failure.
void abrirLote(std::optional<db::Transaction>& tx, db::Database& base, bool chamadorDesfaz) {
    if (!chamadorDesfaz || !db::inTransaction(base)) tx.emplace(base);
}

}  // namespace

std::size_t TConexao::InserirLote(std::string_view tabela, json::Array& linhas, int64_t valor,
                                  std::string_view nome, Forma forma) {
    return inserirLote(tabela, linhas, valor, nome, forma, nullptr);
}

std::optional<json::Array> TConexao::InserirLoteComoGravado(std::string_view tabela, json::Array& linhas) {
    json::Array gravadas;
    const bool derivadas =
        inserirLote(tabela, linhas, 0, {}, Forma::Livre, &gravadas) == 0 && !gravadas.empty();
    if (!derivadas) return std::nullopt;
    return gravadas;
}

std::size_t TConexao::inserirLote(std::string_view tabela, json::Array& linhas, int64_t valor,
                                  std::string_view nome, Forma forma, json::Array* gravadas) {
    usarColunas(tabela);
    db::Database& base = banco();
    std::size_t ignorados = 0;
    // Whether some member of the row is a column; rows of the plan's shape have one.
    auto temColuna = [&](const json::Object& row, bool mesmaForma) {
        if (mesmaForma) return true;
        for (std::size_t k = 0; k < row.size(); ++k) {
            if (colunas_->contem(row.name(k))) return true;
        }
        return false;
    };
    try {
        std::optional<db::Transaction> tx;
        abrirLote(tx, base, chamadorDesfaz_);
        Plano plano;  // from the first inserted row, kept for the whole call
        // With gravadas: the value bound to each column of the table, for the row's read form.
        std::vector<const json::Value*> porColuna(gravadas ? colunas_->colunas.size() : 0, nullptr);
        bool derivadas = true;
        for (auto& v : linhas) {
            if (!v.isObject()) throw std::runtime_error("linha que não é um objeto JSON");
            json::Object& row = v.asObject();
            if (marcadoUpdate(row, forma)) continue;
            if (!nome.empty()) row.set(nome, valor);
            // In rows of one form, every row left unmarked has the names of the plan's row.
            const bool mesmaForma =
                plano.st &&
                ((forma == Forma::Unica && row.size() == plano.nomes.size()) || plano.mesmaForma(row));
            if (!temColuna(row, mesmaForma)) {
                // Nothing of it could be written: an insert without columns is not SQL.
                ++ignorados;
                std::string membros;
                for (std::size_t k = 0; k < row.size() && membros.size() < 200; ++k)
                    membros += (k ? "," : "") + row.name(k);
                GravarLog(" InserirLote : " + tabelaColunas_ + ": registro sem coluna da tabela ignorado (" +
                          membros + ")");
                continue;
            }
            if (!plano.st) {
                // Each column once: the first member that names it.
                std::vector<char> usadas(colunas_->colunas.size(), 0);
                std::string cols, marcas;
                for (std::size_t k = 0; k < row.size(); ++k) {
                    plano.nomes.push_back(row.name(k));
                    const std::ptrdiff_t c = colunas_->posicao(row.name(k));
                    if (c < 0 || usadas[static_cast<std::size_t>(c)]) continue;
                    usadas[static_cast<std::size_t>(c)] = 1;
                    plano.posicoes.push_back(k);
                    plano.colunas.push_back(static_cast<std::size_t>(c));
                    if (!cols.empty()) {
                        cols += ',';
                        marcas += ',';
                    }
                    cols += colunas_->citadas[static_cast<std::size_t>(c)];
                    marcas += '?';
                }
                plano.st = std::make_unique<Stmt>(
                    base, "insert into " + aspas(tabelaColunas_) + " (" + cols + ") values (" + marcas + ")");
            }
            for (std::size_t c = 0; c < plano.posicoes.size(); ++c) {
                const json::Value& v = valorNaPosicao(row, plano, c, mesmaForma);
                plano.st->bindInsert(static_cast<int>(c + 1), v);
                if (gravadas) porColuna[plano.colunas[c]] = &v;
            }
            plano.st->run();
            if (gravadas && derivadas) {
                json::Object linha;
                derivadas =
                    linhaComoGravada(*colunas_, porColuna, sqlite3_last_insert_rowid(base.handle()), linha);
                if (derivadas) gravadas->add(std::move(linha));
            }
        }
        if (gravadas && !derivadas) *gravadas = json::Array();
        plano.st.reset();
        if (tx) tx->commit();
    } catch (const std::exception& e) {
        GravarLog(" ExecutaSQL : InserirLote " + tabelaColunas_ + " " + e.what());
        throw;
    }
    return ignorados;
}

void TConexao::AtualizarLote(std::string_view tabela, json::Array& linhas, bool todas, Forma forma) {
    usarColunas(tabela);
    const std::string nome = toLowerAscii(tabelaColunas_);
    const bool trocaId = nome == "vendas" || nome == "venda_itens" || nome == "financeiro_caixa";
    const bool produtos = nome == "produtos";
    db::Database& base = banco();
    try {
        std::optional<db::Transaction> tx;
        abrirLote(tx, base, chamadorDesfaz_);
        // One plan per row shape and condition; statements prepared once per plan.
        std::unordered_map<std::string, std::unique_ptr<Stmt>> preparados;
        Plano plano;
        bool planoComGrade = false;
        Stmt* st = nullptr;
        static const json::Value vazio{std::string()};
        const Lugar lugarId(linhas, forma, "id");
        const Lugar lugarHibrido(linhas, forma, "hibrido_id");
        const Lugar lugarGrade(linhas, forma, "gradeamento_id");
        for (auto& v : linhas) {
            if (!v.isObject()) throw std::runtime_error("linha que não é um objeto JSON");
            const json::Object& row = std::as_const(v).asObject();
            if (!todas && !marcadoUpdate(row, forma)) continue;
            const json::Value* id = lugarId.em(row);
            const json::Value* hid = lugarHibrido.em(row);
            if (idOuZero(id) <= 0 && idOuZero(hid) <= 0) continue;
            const json::Value* grade = produtos ? lugarGrade.em(row) : nullptr;
            const bool comGrade = grade && !grade->asString().empty();
            // In rows of one form, the rows written (all, or those marked) have the same names.
            bool mesmaForma =
                st && ((forma == Forma::Unica && row.size() == plano.nomes.size()) || plano.mesmaForma(row));
            if (!mesmaForma || comGrade != planoComGrade) {
                plano.nomes.clear();
                plano.posicoes.clear();
                ConjuntoNomes usadas;
                std::string sql = "update " + aspas(tabelaColunas_) + " set ";
                for (std::size_t k = 0; k < row.size(); ++k) {
                    plano.nomes.push_back(row.name(k));
                    std::string_view coluna = trimBlanks(row.name(k));
                    if (json::equalsIgnoreCase(coluna, "id") || !colunas_->contem(coluna) ||
                        !usadas.emplace(coluna).second) {
                        continue;
                    }
                    if (!plano.posicoes.empty()) sql += ',';
                    sql += aspas(coluna) + "=?";
                    plano.posicoes.push_back(k);
                }
                planoComGrade = comGrade;
                st = nullptr;
                if (plano.posicoes.empty()) continue;  // nothing of this row is a column
                if (trocaId) {
                    sql += ", \"id\" = ? where \"hibrido_id\" = ?";
                } else {
                    sql += " where \"id\" = ?";
                    if (comGrade) sql += " and \"gradeamento_id\" = ?";
                }
                auto& preparado = preparados[sql];
                if (!preparado) preparado = std::make_unique<Stmt>(base, sql);
                st = preparado.get();
                mesmaForma = true;  // the plan was made from this row
            }
            int i = 1;
            for (std::size_t c = 0; c < plano.posicoes.size(); ++c)
                st->bindUpdate(i++, valorNaPosicao(row, plano, c, mesmaForma));
            st->bindUpdate(i++, id ? *id : vazio);
            if (trocaId) {
                st->bindUpdate(i++, hid ? *hid : vazio);
            } else if (comGrade) {
                st->bindUpdate(i++, *grade);
            }
            st->run();
        }
        preparados.clear();
        if (tx) tx->commit();
    } catch (const std::exception& e) {
        GravarLog(" ExecutaSQL : AtualizarLote " + tabelaColunas_ + " " + e.what());
        throw;
    }
}

void TConexao::LimparBanco() {
    db::Database& base = banco();
    RemoverIndiceBuscaProdutos();
    std::vector<std::string> tabelas;
    {
        db::Query q(base);
        q.setSql("SELECT m.name\nFROM\n  sqlite_master AS m\n  where m.name <> :pdv\n and type = 'table' ");
        q.bind("pdv", std::string("quv_pdv"));
        for (q.open(); !q.eof(); q.next())
            tabelas.push_back(q.field(0).asString());
    }
    {
        db::Transaction tx(base);
        for (const auto& t : tabelas) {
            if (!isPlainIdentifier(t)) {
                GravarLog(" LimparBanco : tabela ignorada " + t);
                continue;
            }
            ExecutaSQL("delete from " + aspas(t) + ";", "LimparBanco");
        }
        tx.commit();
    }
    if (!db::inTransaction(base)) ExecutaSQL("VACUUM", "LimparBanco");
}

namespace {

// An index put off until its table's rows are in.
struct IndiceAdiado {
    std::string nome;
    std::string sql;
};

sqlite3_stmt* preparar(sqlite3* h, const std::string& sql) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(h, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
        sqlite3_finalize(st);
        throw std::runtime_error(sqlite3_errmsg(h));
    }
    return st;
}

void executar(sqlite3* h, const std::string& sql) {
    char* erro = nullptr;
    if (sqlite3_exec(h, sql.c_str(), nullptr, nullptr, &erro) != SQLITE_OK) {
        std::string texto = erro ? erro : sqlite3_errmsg(h);
        sqlite3_free(erro);
        throw std::runtime_error(texto + " (" + sql + ")");
    }
}

// Drops the indexes of the tables that hold no row, but those that keep rows unique (a table's
// own key and UNIQUE constraints, unique indexes): filling a table and then building each index
// once, sorted, costs far less than keeping every index in step row by row. Returns what was
// dropped, to be made again by refazerIndices in the same transaction.
std::vector<IndiceAdiado> adiarIndicesDeTabelasVazias(sqlite3* h) {
    std::vector<IndiceAdiado> indices;
    std::vector<std::string> tabelas;
    {
        sqlite3_stmt* st = preparar(h,
                                    "select m.name, m.tbl_name, m.sql from sqlite_master m"
                                    " join pragma_index_list(m.tbl_name) l on l.name = m.name"
                                    " where m.type = 'index' and m.sql is not null and l.\"unique\" = 0"
                                    " order by m.rowid");
        while (sqlite3_step(st) == SQLITE_ROW) {
            indices.push_back({reinterpret_cast<const char*>(sqlite3_column_text(st, 0)),
                               reinterpret_cast<const char*>(sqlite3_column_text(st, 2))});
            tabelas.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
        }
        const int rc = sqlite3_finalize(st);
        if (rc != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(h));
    }
    std::unordered_map<std::string, bool> vazia;
    std::vector<IndiceAdiado> adiados;
    for (std::size_t i = 0; i < indices.size(); ++i) {
        auto [it, nova] = vazia.try_emplace(tabelas[i], false);
        if (nova) {
            sqlite3_stmt* st = preparar(h, "select 1 from " + aspas(tabelas[i]) + " limit 1");
            const int rc = sqlite3_step(st);
            sqlite3_finalize(st);
            if (rc != SQLITE_ROW && rc != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(h));
            it->second = rc == SQLITE_DONE;
        }
        if (!it->second) continue;
        executar(h, "drop index " + aspas(indices[i].nome));
        adiados.push_back(std::move(indices[i]));
    }
    return adiados;
}

// Makes the dropped indexes again from their own statements. One the script made itself under
// the same name (it found none there) gives way to the one the structure had, as it would have
// had the index stayed in place.
void refazerIndices(sqlite3* h, const std::vector<IndiceAdiado>& adiados) {
    sqlite3_stmt* existente = preparar(h, "select sql from sqlite_master where type = 'index' and name = ?");
    try {
        for (const IndiceAdiado& indice : adiados) {
            sqlite3_bind_text(existente, 1, indice.nome.data(), static_cast<int>(indice.nome.size()),
                              SQLITE_TRANSIENT);
            std::optional<std::string> sql;
            if (sqlite3_step(existente) == SQLITE_ROW) {
                const unsigned char* texto = sqlite3_column_text(existente, 0);
                sql = texto ? reinterpret_cast<const char*>(texto) : "";
            }
            sqlite3_reset(existente);
            if (sql == indice.sql) continue;
            if (sql) executar(h, "drop index " + aspas(indice.nome));
            executar(h, indice.sql);
        }
    } catch (...) {
        sqlite3_finalize(existente);
        throw;
    }
    sqlite3_finalize(existente);
}

}  // namespace

bool TConexao::ImportarScript() {
    db::Database& base = banco();
    const auto arquivo = platform::paths::applicationFolder() / "script.db";
    try {
        db::Transaction tx(base);
        // The product search's index follows produtos through triggers that the script's
        // data-only rules would refuse (its module reads a pragma); it is dropped first.
        RemoverIndiceBuscaProdutos();
        // The tables the script fills from empty get their indexes after their rows, inside this
        // transaction: an import that fails or stops leaves the indexes as they were.
        const std::vector<IndiceAdiado> adiados = adiarIndicesDeTabelasVazias(base.handle());
        db::ScriptResult r = db::runScriptFile(base, arquivo, db::ScriptPolicy::DataOnly);
        if (!r.ok) {
            GravarLog(" Importação SQL :  " + r.error, "importacao");
            return false;
        }
        refazerIndices(base.handle(), adiados);
        // Made empty here; the rows are indexed after the login, slice by slice (estrutura.h).
        IniciarIndiceBuscaProdutos();
        tx.commit();
        return true;
    } catch (const std::exception& e) {
        GravarLog(std::string(" Importação SQL :  ") + e.what(), "importacao");
        return false;
    }
}

}  // namespace pdv::startup
