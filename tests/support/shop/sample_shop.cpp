/*
 * Turns the sample shop's JSON data (table definitions in ddl.json, rows under rows/, accounts in
 * accounts.json) into an SQL script. SampleShop loads and holds the data, and writeScript walks
 * the defined tables in ddl order. It hands each row's values to InsertStatements, which batches
 * rows into multi-row INSERT statements and flushes each statement as it completes. An optional
 * deterministic catalogue of generated products follows, then one UPDATE of the terminal's quv_pdv
 * row. The generator first resolves its product kinds against the loaded rows (loadCatalogue) and
 * checks its column lists against the table definitions. It then writes products in blocks, each
 * table's rows after the rows they point to by id.
 */
#include "support/shop/sample_shop.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <stdexcept>

#include "support/backoffice/backoffice_clock.h"

namespace pdv::test {

namespace json = platform::json;
namespace fs = std::filesystem;

namespace {

// Rows per INSERT statement, and also the size of each block of generated products; a block's
// tables are all written before the next block is drawn.
constexpr std::size_t kRowsPerStatement = 200;

// Columns of quv_pdv that the terminal fills itself at registration and first import.
constexpr std::array<std::string_view, 5> kTerminalOwned = {"token_local", "token_remoto", "apelido",
                                                            "first_sinc", "id"};

// Reads the whole file as bytes; a missing or unreadable file throws with its path, so a broken
// data directory stops the load.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The file must hold a JSON array; a parse error is rethrown as a runtime_error naming the file
// and the byte offset, so the bad spot can be found in the data.
json::Array readArray(const fs::path& path) {
    try {
        return json::parseArray(readFile(path));
    } catch (const json::ParseError& e) {
        throw std::runtime_error(path.string() + ": " + e.what() + " at byte " +
                                 std::to_string(e.position()));
    }
}

// ---- SQL literals

void appendText(std::string& out, std::string_view text) {
    // Single quotes inside the text are doubled, so O'BRIEN becomes 'O''BRIEN'; no other character
    // is escaped.
    out += '\'';
    for (char c : text) {
        if (c == '\'') out += '\'';
        out += c;
    }
    out += '\'';
}

void appendInteger(std::string& out, int64_t value) {
    // 24 characters hold any int64 in decimal (at most 19 digits and a sign), so to_chars cannot
    // run out of room here.
    char buffer[24];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

// Shortest text that reads back as the same double, always with a "." or an exponent so that it
// stays a real; NaN and infinities have no SQL literal and become NULL.
void appendReal(std::string& out, double value) {
    if (!std::isfinite(value)) {
        out += "NULL";
        return;
    }
    // Large enough for the shortest form of any finite double.
    char buffer[32];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
    out += text;
    // to_chars prints 3.0 as "3", which would read back as an integer; the suffix turns it into
    // "3.0", while "2.5" or "1e+20" are left as they are.
    if (text.find_first_of(".e") == std::string_view::npos) out += ".0";
}

// Maps a JSON value to an SQL literal: booleans become the quoted text 'true' or 'false' (the same
// text the generator writes for its flags), integers and reals stay numbers, strings are quoted,
// and objects or arrays are stored as their JSON text in a quoted literal.
void appendValue(std::string& out, const json::Value& value) {
    switch (value.type()) {
        case json::Type::Null:
            out += "NULL";
            break;
        case json::Type::Boolean:
            out += value.asBoolean() ? "'true'" : "'false'";
            break;
        case json::Type::Integer:
            appendInteger(out, value.asInteger());
            break;
        case json::Type::Number:
            appendReal(out, value.asNumber());
            break;
        case json::Type::String:
            appendText(out, value.stringRef());
            break;
        case json::Type::Object:
        case json::Type::Array:
            appendText(out, value.toJson());
            break;
    }
}

// Multi-row INSERT statements of one table: a statement holds at most kRowsPerStatement rows of
// one column list and is written (and the stream flushed) as soon as it is complete.
class InsertStatements {
  public:
    // The stream is held by reference and must outlive this object.
    InsertStatements(std::ostream& out, std::string table) : out_(out), table_(std::move(table)) {}

    // Starts a row; the values follow in the order of columns, separated by value().
    void beginRow(const std::vector<std::string>& columns) {
        // A statement is closed when it reaches kRowsPerStatement rows or when this row's column
        // list differs from the open one, since one VALUES list serves a single column list; rows
        // with columns (a,b), (a,b), (a) give two statements.
        if (rows_ == kRowsPerStatement || (rows_ > 0 && columns != columns_)) finish();
        if (rows_ == 0) {
            // The column list is kept so the next row can be compared against it.
            columns_ = columns;
            sql_ = "INSERT INTO ";
            sql_ += table_;
            sql_ += " (";
            for (std::size_t i = 0; i < columns.size(); ++i) {
                if (i > 0) sql_ += ',';
                sql_ += columns[i];
            }
            sql_ += ") VALUES ";
        } else {
            // Later rows join the open statement after a comma.
            sql_ += ',';
        }
        sql_ += '(';
        // Reset so that value() puts no comma before the row's first value.
        firstValue_ = true;
        ++rows_;
    }

    // The text to append the next value to (after the separator).
    std::string& value() {
        // The caller appends exactly one literal to the returned text before calling value()
        // again; the number of values must equal the number of columns given to beginRow, which
        // nothing here checks.
        if (!firstValue_) sql_ += ',';
        firstValue_ = false;
        return sql_;
    }
    void null() { value() += "NULL"; }
    void integer(int64_t v) { appendInteger(value(), v); }
    void real(double v) { appendReal(value(), v); }
    void text(std::string_view v) { appendText(value(), v); }

    // Every beginRow needs its endRow before the next beginRow or finish, or the parentheses of
    // the statement do not balance.
    void endRow() { sql_ += ')'; }

    // Rows reach the stream only here (beginRow calls it when a statement is full or its columns
    // change), so each caller calls finish after its last row; with no open rows it does nothing.
    void finish() {
        if (rows_ == 0) return;
        sql_ += ";\n";
        out_.write(sql_.data(), static_cast<std::streamsize>(sql_.size()));
        // Flushing after each statement leaves every complete statement on the stream even if
        // later work throws.
        out_.flush();
        sql_.clear();
        rows_ = 0;
    }

  private:
    std::ostream& out_;
    std::string table_;
    std::vector<std::string> columns_;
    std::string sql_;
    std::size_t rows_ = 0;
    bool firstValue_ = true;
};

// A missing key, a null, or a value asInteger cannot convert all give the fallback, so a row with
// no id or a non-numeric id is treated as having the fallback id.
int64_t integerOr(const json::Value* value, int64_t fallback) {
    if (!value || value->isNull()) return fallback;
    try {
        return value->asInteger();
    } catch (const json::ConversionError&) {
        return fallback;
    }
}

// Rows without a usable id count as 0, so an empty table gives 0 and its generated ids start at 1.
int64_t maxId(const json::Array& rows) {
    int64_t result = 0;
    for (const json::Value& row : rows)
        result = std::max(result, integerOr(row.asObject().find("id"), 0));
    return result;
}

// Rounds to cents, so 13.679 becomes 13.68; round3 below rounds weights to thousandths.
double round2(double v) {
    return std::round(v * 100.0) / 100.0;
}
double round3(double v) {
    return std::round(v * 1000.0) / 1000.0;
}

// ---- generated products

// A small, fast and well-spread hash: the generated catalogue depends only on the seed and the
// product's position.
uint64_t mix(uint64_t x) {
    // The only source of randomness for the generated catalogue; changing any constant or shift
    // changes every generated product.
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

// A deterministic stream whose state passes through mix on every call, so the n-th value depends
// only on the starting state.
class Draw {
  public:
    explicit Draw(uint64_t state) : state_(state) {}
    uint64_t next() { return state_ = mix(state_); }
    // Value in [0, n) by remainder; n must be above zero, and every list indexed this way (kinds,
    // brands, qualifiers, measures, sizes, colours) has at least one element when it is used.
    std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }
    // The top 53 bits of the next value divided by 2 to the 53rd, giving a double in [0, 1) whose
    // steps are all exactly representable.
    double unit() { return static_cast<double>(next() >> 11) / 9007199254740992.0; }

  private:
    uint64_t state_;
};

// Weights 1 and 3 alternate from the first digit and the check digit tops the sum up to a multiple
// of ten; for 789700000001 the sum is 7+24+9+21+3 = 64, so the code is 7897000000016. The input
// must be digits only.
std::string gtin13(std::string_view twelveDigits) {
    int sum = 0;
    for (std::size_t i = 0; i < twelveDigits.size(); ++i)
        sum += (twelveDigits[i] - '0') * (i % 2 ? 3 : 1);
    std::string code(twelveDigits);
    // The outer % 10 makes a sum that is already a multiple of ten give the digit 0, not 10.
    code += static_cast<char>('0' + (10 - sum % 10) % 10);
    return code;
}

// The kinds of generated products: the words of their descriptions ("|" separates choices), their
// NCM, sale unit, subgroup and brands (looked up by name among the sample rows) and a cost range.
struct Kind {
    std::string_view name;
    std::string_view ncm;
    std::string_view unit;
    std::string_view subgroup;
    // Cost range in currency units; a plain product's cost is drawn uniformly between the two.
    double minCost;
    double maxCost;
    // These three lists are split on "|" by choices(), which always yields at least one entry.
    std::string_view qualifiers;
    std::string_view measures;
    std::string_view brands;
};

// Products draw their kind uniformly from this list, so its order and length are part of the
// output for a given seed; kinds whose unit is "KG" are the ones sold by weight.
constexpr std::array<Kind, 35> kKinds = {{
    {"PARAFUSO SEXTAVADO ZINCADO", "73181500", "CX", "FERRAMENTAS", 8, 40, "ROSCA INTEIRA|ROSCA PARCIAL",
     "M6 X 30MM C/ 50|M8 X 40MM C/ 50|M10 X 60MM C/ 25|1/4\" X 2\" C/ 50", "FERRO FORTE"},
    {"ARRUELA LISA", "73181500", "PC", "FERRAMENTAS", 2, 12, "GALVANIZADA|INOX",
     "M6 C/ 100|M8 C/ 100|M10 C/ 50", "FERRO FORTE"},
    {"BROCA ACO RAPIDO", "82054000", "UN", "FERRAMENTAS", 4, 30, "PARA METAL|PARA MADEIRA",
     "3MM|5MM|8MM|10MM", "FERRO FORTE"},
    {"LIXA D'AGUA", "96034090", "UN", "TINTAS", 0.8, 3, "GRAO FINO|GRAO MEDIO|GRAO GROSSO",
     "Nº 100|Nº 220|Nº 400|Nº 600", "CORES DO VALE"},
    {"MASSA ACRILICA", "32091010", "GL", "TINTAS", 20, 90, "PARA PAREDES|LISA", "900ML|3,6L|18L",
     "CORES DO VALE"},
    {"SELADOR ACRILICO", "32091010", "GL", "TINTAS", 25, 120, "PIGMENTADO|INCOLOR", "3,6L|18L",
     "CORES DO VALE"},
    {"VERNIZ MARITIMO", "32081010", "UN", "TINTAS", 20, 90, "BRILHANTE|ACETINADO", "900ML|3,6L",
     "CORES DO VALE"},
    {"TOMADA 2P+T 10A", "85444200", "UN", "ELETRICA", 4, 18, "COM PLACA|SEM PLACA|DUPLA",
     "BRANCA|PRETA|CINZA", "LUZ FORTE"},
    {"INTERRUPTOR SIMPLES", "85444200", "UN", "ELETRICA", 4, 16, "COM PLACA|PARALELO", "BRANCO|PRETO",
     "LUZ FORTE"},
    {"CABO FLEXIVEL PP 2 X 1,5MM", "85444200", "MT", "ELETRICA", 2, 6, "750V|500V", "PRETO|BRANCO",
     "LUZ FORTE"},
    {"LAMPADA LED TUBULAR", "85395200", "UN", "ELETRICA", 8, 30, "BRANCA FRIA|BRANCA NEUTRA",
     "9W 60CM|18W 120CM", "LUZ FORTE"},
    {"BISCOITO AMANTEIGADO", "19053100", "PC", "MERCEARIA", 2, 8, "COCO|CHOCOLATE|LEITE", "200G|330G",
     "BOM SABOR|AURORA"},
    {"BARRA DE CEREAL", "19059020", "UN", "MERCEARIA", 1, 4, "BANANA|MORANGO COM CHOCOLATE|CASTANHA",
     "22G|25G", "BOM SABOR"},
    {"CHOCOLATE AO LEITE", "18069000", "UN", "MERCEARIA", 3, 15, "TRADICIONAL|COM AMENDOIM|COM FLOCOS",
     "90G|150G", "BOM SABOR"},
    {"ARROZ PARBOILIZADO", "10063021", "PC", "MERCEARIA", 4, 28, "TIPO 1|TIPO 2", "1KG|5KG",
     "AURORA|FAZENDA BOA"},
    {"CAFE SOLUVEL", "09012100", "UN", "MERCEARIA", 8, 30, "TRADICIONAL|EXTRA FORTE", "100G|200G",
     "SERRA AZUL"},
    {"SUCO NECTAR", "20096100", "UN", "SUCOS", 3, 10, "UVA|PESSEGO|MANGA|GOIABA", "200ML|1L", "VALE VERDE"},
    {"CHA GELADO", "22021000", "UN", "REFRIGERANTES E AGUAS", 2, 7, "LIMAO|PESSEGO", "300ML|1,5L",
     "SERRA AZUL"},
    {"BEBIDA ISOTONICA", "22021000", "UN", "REFRIGERANTES E AGUAS", 2, 6, "TANGERINA|LIMAO|UVA", "500ML",
     "SERRA AZUL"},
    {"SABAO EM BARRA", "34011190", "PC", "LIMPEZA", 4, 15, "GLICERINADO|NEUTRO|COCO", "5 X 200G",
     "BRILHO LAR|CASA NOBRE"},
    {"AMACIANTE CONCENTRADO", "34022000", "UN", "LIMPEZA", 6, 25, "BRISA|LAVANDA|TALCO", "500ML|1,5L",
     "BRILHO LAR"},
    {"LIMPA VIDROS", "34022000", "UN", "LIMPEZA", 4, 12, "COM ALCOOL|ANTIEMBACANTE", "500ML",
     "BRILHO LAR|CASA NOBRE"},
    {"LENCO UMEDECIDO", "48181000", "PC", "HIGIENE PESSOAL", 4, 15, "INFANTIL|SEM PERFUME", "C/ 50|C/ 100",
     "PELE SUAVE"},
    {"FIO DENTAL", "33061000", "UN", "HIGIENE PESSOAL", 3, 12, "MENTA|SEM SABOR", "25M|50M", "PELE SUAVE"},
    {"CADERNO ESPIRAL", "48202000", "UN", "ESCOLAR", 5, 30, "CAPA DURA|CAPA FLEXIVEL",
     "1 MATERIA 96 FOLHAS|10 MATERIAS 200 FOLHAS", "PAPEL & CIA"},
    {"GRAMPEADOR DE MESA", "84729010", "UN", "ESCOLAR", 8, 35, "METALICO|PLASTICO", "26/6|MINI",
     "PAPEL & CIA"},
    {"TESOURA ESCOLAR", "82130000", "UN", "ESCOLAR", 3, 12, "PONTA REDONDA|SEM PONTA", "13CM", "PAPEL & CIA"},
    {"TOALHA DE BANHO", "63026000", "UN", "UTILIDADES DOMESTICAS", 20, 70, "FELPUDA|FIO PENTEADO",
     "70 X 140CM|80 X 150CM", "TECELAGEM SUL"},
    {"PANO DE PRATO", "63026000", "UN", "UTILIDADES DOMESTICAS", 3, 12, "ESTAMPADO|LISO", "45 X 70CM",
     "TECELAGEM SUL|CASA NOBRE"},
    {"BALDE PLASTICO", "39241000", "UN", "UTILIDADES DOMESTICAS", 6, 25, "COM ALCA|REFORCADO", "8L|12L|20L",
     "CASA NOBRE"},
    {"FRIGIDEIRA ANTIADERENTE", "76151000", "UN", "UTILIDADES DOMESTICAS", 25, 90, "COM TAMPA|CABO BAQUELITE",
     "20CM|24CM|28CM", "CASA NOBRE"},
    {"CHINELO SLIDE", "64022000", "PAR", "CALCADOS", 12, 45, "UNISSEX|INFANTIL", "PRETO|BRANCO|AZUL",
     "PES LEVES"},
    {"BONE ABA CURVA", "65050090", "UN", "ACESSORIOS", 15, 60, "BORDADO|LISO", "PRETO|AZUL MARINHO",
     "TECELAGEM SUL"},
    {"TOMATE", "07020000", "KG", "HORTIFRUTI", 2, 6, "CEREJA|ITALIANO|CARMEM", "KG", "VALE VERDE"},
    {"MACA", "08081000", "KG", "HORTIFRUTI", 4, 9, "FUJI|GALA|VERDE", "KG", "VALE VERDE"},
}};

// Splits on "|" and keeps empty pieces: "CX|PC" gives {"CX","PC"} and text without a bar gives one
// element. The views point into the given text, which must outlive them (here the constexpr
// literals of kKinds).
std::vector<std::string_view> choices(std::string_view list) {
    std::vector<std::string_view> result;
    for (std::size_t start = 0;;) {
        const std::size_t bar = list.find('|', start);
        result.push_back(list.substr(start, bar == std::string_view::npos ? list.npos : bar - start));
        if (bar == std::string_view::npos) return result;
        start = bar + 1;
    }
}

// A kind of product with its references resolved against the sample rows.
struct ResolvedKind {
    // Points into kKinds, which lives for the whole program.
    const Kind* kind;
    std::vector<std::string_view> qualifiers;
    std::vector<std::string_view> measures;
    // Each brand's id with its name; the id is 1 when the name is not found among produtos_marcas.
    std::vector<std::pair<int64_t, std::string_view>> brands;
    // Unit, subgroup and group ids come from the sample rows and default to 1.
    int64_t unit;
    int64_t subgroup;
    int64_t group;
    bool byWeight;  // sold by the kilogram, with a scale code
};

// Returns the id of the first row whose column text equals text exactly (case matters), or the
// fallback when no row matches or the matching row has no usable id.
int64_t idByText(const json::Array& rows, std::string_view column, std::string_view text, int64_t fallback) {
    for (const json::Value& v : rows) {
        const json::Object& row = v.asObject();
        if (row[column].asString() == text) return integerOr(row.find("id"), fallback);
    }
    return fallback;
}

// The next free id of a table, counted on as the generated rows take them.
struct NextId {
    // 1 for a default-built Catalogue; after() starts it just past a table's largest id.
    int64_t value = 1;
    // Hands out the current id and advances, so generated ids rise without gaps in the order they
    // are taken.
    int64_t take() { return value++; }
};

// Where the generated products live: the terminal's company, stock location and price tables,
// the grades their variants use, the running campaigns they join and the next free id of each
// table.
struct Catalogue {
    std::vector<ResolvedKind> kinds;
    // These ids fall back to 1 when the sample has no rows to take them from.
    int64_t collection = 1;
    int64_t company = 1;
    int64_t storage = 1;
    int64_t kitUnit = 1;
    std::vector<int64_t> priceTables;  // the active tables of the company, the terminal's first
    std::vector<int64_t> sizes;        // grade items of the first grade (variants' first item)
    std::vector<int64_t> colours;      // grade items of the second grade (variants' second item)
    int64_t percentCampaign = 0;       // a running campaign of a percentage off, 0 when none
    int64_t fixedCampaign = 0;         // a running campaign of a fixed price, 0 when none
    // One counter per table the generator writes.
    NextId product, companyLink, stock, stockGrade, price, variant, campaignItem, kitComponent, kitPrice;
};

// The first id above every sample row's id, so generated rows never reuse a loaded id.
NextId after(const json::Array& rows) {
    return NextId{maxId(rows) + 1};
}

// A campaign that runs today and for years to come, with the company and the price table.
bool running(const SampleShop& shop, const json::Object& campaign, int64_t company, int64_t table) {
    // A campaign without a usable id is taken as 0, which matches no link row.
    const int64_t id = integerOr(campaign.find("id"), 0);
    // Dates are compared as text on their yyyy-MM-dd prefix, which orders the same as the dates;
    // an inactive campaign or one starting after 2025-01-01 is skipped.
    if (campaign["ativo"].asString() != "true" ||
        campaign["datainicio"].asString().substr(0, 10) > "2025-01-01")
        return false;
    // An end that is not open-ended must fall in 2090 or later, so only campaigns with an open end
    // or a far end year count.
    if (campaign["fimindeterminado"].asString() != "true" &&
        campaign["datafim"].asString().substr(0, 4) < "2090")
        return false;
    // True when an active row of the links table joins this campaign to the given value in the
    // given column.
    auto listed = [&](std::string_view links, std::string_view column, int64_t value) {
        return std::any_of(shop.rows(links).begin(), shop.rows(links).end(), [&](const json::Value& v) {
            const json::Object& row = v.asObject();
            return integerOr(row.find("promocao_id"), 0) == id && integerOr(row.find(column), 0) == value &&
                   row["ativo"].asString() == "true";
        });
    };
    // The campaign must be linked to both the company and the terminal's price table.
    return listed("promocao_empresas", "empresa_id", company) &&
           listed("promocao_tabelas", "tabela_id", table);
}

// Resolves every kind and reads the company, storage, price tables, grades and campaigns from the
// sample rows. A lookup that finds nothing falls back to id 1 (or 0 for grades and campaigns), so
// a nearly empty sample still yields a catalogue.
Catalogue loadCatalogue(const SampleShop& shop) {
    Catalogue c;
    const json::Array& subgroups = shop.rows("produtos_subgrupos");
    for (const Kind& kind : kKinds) {
        ResolvedKind r{&kind, choices(kind.qualifiers), choices(kind.measures), {}, 1, 1,
                       1,     kind.unit == "KG"};
        for (std::string_view brand : choices(kind.brands))
            r.brands.emplace_back(idByText(shop.rows("produtos_marcas"), "descricao", brand, 1), brand);
        r.unit = idByText(shop.rows("produtos_unidades"), "un", kind.unit, 1);
        r.subgroup = idByText(subgroups, "descricao", kind.subgroup, 1);
        // The group comes from the subgroup row's grupo_id and stays 1 when no subgroup has that
        // id.
        for (const json::Value& v : subgroups) {
            if (integerOr(v.asObject().find("id"), 0) == r.subgroup)
                r.group = integerOr(v.asObject().find("grupo_id"), 1);
        }
        c.kinds.push_back(std::move(r));
    }
    if (!shop.rows("produtos_colecoes").empty())
        c.collection = integerOr(shop.rows("produtos_colecoes")[0].asObject().find("id"), 1);
    // The first company row is the one all generated products are linked to.
    if (!shop.companies().empty()) c.company = integerOr(shop.companies()[0].asObject().find("id"), 1);
    c.kitUnit = idByText(shop.rows("produtos_unidades"), "un", "UN", 1);
    int64_t terminalTable = 1;
    // The first quv_pdv row supplies the stock location and the terminal's own price table.
    if (!shop.rows("quv_pdv").empty()) {
        const json::Object& terminal = shop.rows("quv_pdv")[0].asObject();
        c.storage = integerOr(terminal.find("produtos_armazenamento_id"), 1);
        terminalTable = integerOr(terminal.find("tabela_preco_id"), 1);
    }
    // The terminal's table goes first, so priceIn gives it the full price; the company's other
    // active tables follow in row order, each 7% lower than the last. A table without empresa_id
    // counts as the company's.
    c.priceTables.push_back(terminalTable);
    for (const json::Value& v : shop.rows("tabela_preco")) {
        const json::Object& table = v.asObject();
        const int64_t id = integerOr(table.find("id"), 0);
        if (id != terminalTable && table["ativo"].asString() == "true" &&
            integerOr(table.find("empresa_id"), c.company) == c.company)
            c.priceTables.push_back(id);
    }

    const json::Array& grades = shop.rows("produtos_grades");
    // The ids of the first two grade rows, or 0 when there are fewer rows.
    const int64_t firstGrade = grades.size() > 0 ? integerOr(grades[0].asObject().find("id"), 0) : 0;
    const int64_t secondGrade = grades.size() > 1 ? integerOr(grades[1].asObject().find("id"), 0) : 0;
    for (const json::Value& v : shop.rows("produtos_grades_itens")) {
        const json::Object& item = v.asObject();
        const int64_t grade = integerOr(item.find("grade_id"), 0);
        // Items of the first grade serve as sizes and those of the second as colours; both lists
        // keep row order.
        if (grade == firstGrade) c.sizes.push_back(integerOr(item.find("id"), 0));
        if (grade == secondGrade) c.colours.push_back(integerOr(item.find("id"), 0));
    }

    for (const json::Value& v : shop.rows("promocao")) {
        const json::Object& campaign = v.asObject();
        if (!running(shop, campaign, c.company, terminalTable)) continue;
        // A valor of zero or below marks a percentage campaign and a positive one a fixed price;
        // only the first running campaign of each sort is kept.
        const bool percentage = campaign["valor"].asNumber() <= 0;
        int64_t& slot = percentage ? c.percentCampaign : c.fixedCampaign;
        if (slot == 0) slot = integerOr(campaign.find("id"), 0);
    }

    // Each counter starts above the sample's largest id in its table.
    c.product = after(shop.rows("produtos"));
    c.companyLink = after(shop.rows("produtos_empresa"));
    c.stock = after(shop.rows("produtos_estoque"));
    c.stockGrade = after(shop.rows("produtos_estoque_grade"));
    c.price = after(shop.rows("produtos_preco_venda"));
    c.variant = after(shop.rows("produtos_gradeamento"));
    c.campaignItem = after(shop.rows("promocao_itens"));
    c.kitComponent = after(shop.rows("produtos_kits"));
    c.kitPrice = after(shop.rows("produtos_kits_tabela"));
    return c;
}

// The column list of a generated row, checked against the table so that a change of the
// structure that the generator does not follow fails loudly instead of writing a bad script.
std::vector<std::string> generatedColumns(const SampleShop& shop, std::string_view table,
                                          std::initializer_list<std::string_view> names) {
    // Walks the table's insert columns in their own order and keeps those named in names, ignoring
    // case. The result must be names itself in the same order, or the call throws: if ddl.json
    // dropped "cest" from produtos, 29 of 30 would match and generation would stop before any
    // generated row is written.
    const std::vector<std::string> columns = shop.insertColumns(table);
    std::vector<std::string> result;
    for (const std::string& column : columns) {
        for (std::string_view name : names) {
            if (json::equalsIgnoreCase(column, name)) result.push_back(column);
        }
    }
    if (result.size() != names.size() ||
        !std::equal(result.begin(), result.end(), names.begin(),
                    [](const std::string& a, std::string_view b) { return json::equalsIgnoreCase(a, b); }))
        throw std::runtime_error("the generated rows of " + std::string(table) +
                                 " do not match the table's columns in ddl.json");
    // The names come back in the table's own spelling, which is what the INSERT uses.
    return result;
}

// Shares of the generated catalogue, in thousandths of the products.
constexpr std::size_t kKitShare = 5;      // kits of three products generated just before
constexpr std::size_t kGradedShare = 80;  // products sold in 2 to 4 variants of size and colour
// Each share is compared against draw.below(1000), so 100 means about one product in ten gets a
// price from a quantity on.
constexpr std::size_t kQuantityPriceShare = 100;
constexpr std::size_t kClubShare = 60;
constexpr std::size_t kPercentCampaignShare = 30;
// The two campaign shares are consecutive ranges of one draw: 0 to 29 joins the percentage
// campaign, 30 to 39 the fixed-price one, the rest none.
constexpr std::size_t kFixedCampaignShare = 10;
constexpr std::size_t kIgnoreCampaignShare = 10;
constexpr std::size_t kNoDiscountShare = 10;
// The products drawn for cashback get 5 or 2 at even odds.
constexpr std::size_t kCashbackShare = 100;
constexpr std::size_t kReferenceShare = 2;

// One generated product: everything its rows in the other tables need.
struct Generated {
    int64_t id;
    const ResolvedKind* kind;
    int64_t brand;
    std::string description;
    bool kit;
    double cost;
    double price;  // in the first price table
    double stock;
    double minimum;
    int64_t quantityFrom;  // 0: no quantity price
    bool club;
    int64_t campaign;  // 0: none
    bool ignoreCampaigns;
    bool noDiscount;
    double cashback;
    bool reference;
    struct Variant {
        // id is the produtos_gradeamento row; size and colour are grade item ids.
        int64_t id, size, colour;
        double stock;
    };
    std::vector<Variant> variants;
    // Filled only for kits; the products always come from the same block.
    std::array<std::pair<int64_t, double>, 3> components;  // kits: product and quantity
    // Ids of the product's produtos_empresa and produtos_estoque rows.
    int64_t companyLink = 0, stockRow = 0;
    std::vector<int64_t> kitComponentRows;
};

// The price of a product in the n-th price table: the wholesale tables a little lower.
double priceIn(const Generated& g, std::size_t table) {
    // Table 0 gets the full price and each later table 7% more off: 10.00 gives 10.00, 9.30 and
    // 8.60 in tables 0, 1 and 2.
    return round2(g.price * (1.0 - 0.07 * static_cast<double>(table)));
}

// Writes options.extraProducts products in blocks of kRowsPerStatement. Each block is drawn
// completely first, then written table by table. Every product's draws come only from the seed and
// its position, so the same seed and sample rows give the same script.
void writeGeneratedProducts(std::ostream& out, const SampleShop& shop, const ScriptOptions& options) {
    Catalogue c = loadCatalogue(shop);
    // The order of these names is the order in which the value calls below must append each row's
    // values; the check ties the list to ddl.json, but the calls must be kept in step by hand.
    const std::vector<std::string> productColumns = generatedColumns(shop, "produtos",
                                                                     {"id",
                                                                      "descricao",
                                                                      "tipo_produto",
                                                                      "gtin",
                                                                      "referencia",
                                                                      "ncm_id",
                                                                      "cest",
                                                                      "origemmercadoria",
                                                                      "pesobruto",
                                                                      "pesoliquido",
                                                                      "grupo_id",
                                                                      "subgrupo_id",
                                                                      "marca_id",
                                                                      "unidade_id",
                                                                      "colecao_id",
                                                                      "preco_custo",
                                                                      "ignorar_campanhas",
                                                                      "clube_desconto",
                                                                      "cashback_ativo",
                                                                      "requisitar_referencia",
                                                                      "ativo",
                                                                      "datacriacao",
                                                                      "gradeamento_id",
                                                                      "gtin_grade",
                                                                      "gtin_interno",
                                                                      "descricao_1",
                                                                      "preco_custo_f",
                                                                      "preco_custo_g",
                                                                      "saldo_disponivel",
                                                                      "localizacao"});
    const std::vector<std::string> companyColumns =
        generatedColumns(shop, "produtos_empresa", {"id", "produto_id", "empresa_id", "ativo"});
    const std::vector<std::string> stockColumns =
        generatedColumns(shop, "produtos_estoque",
                         {"id", "produto_empresa_id", "produto_armazenamento_id", "saldo_gerencial",
                          "saldo_disponivel", "estoque_minimo"});
    const std::vector<std::string> priceColumns =
        generatedColumns(shop, "produtos_preco_venda",
                         {"id", "produto_empresa_id", "tabela_id", "valor", "acima_de", "valor_acima",
                          "clube", "permitir_desconto", "cashback", "ativo", "produto_id"});
    const std::vector<std::string> variantColumns = generatedColumns(
        shop, "produtos_gradeamento", {"id", "produto_id", "grade_item_id", "grade_item2_id", "ativo"});
    const std::vector<std::string> stockGradeColumns =
        generatedColumns(shop, "produtos_estoque_grade",
                         {"id", "produto_estoque_id", "produto_gradeamento_id", "saldo_gerencial"});
    const std::vector<std::string> campaignColumns =
        generatedColumns(shop, "promocao_itens", {"id", "promocao_id", "produto_id", "ativo"});
    const std::vector<std::string> kitColumns = generatedColumns(
        shop, "produtos_kits", {"id", "produto_kit_id", "produto_id", "quantidade", "ativo"});
    const std::vector<std::string> kitPriceColumns =
        generatedColumns(shop, "produtos_kits_tabela", {"id", "produto_kit_id", "tabela_id", "valor"});
    // Variants need at least one size and one colour.
    const bool canGrade = !c.sizes.empty() && !c.colours.empty();

    std::vector<Generated> block;
    block.reserve(kRowsPerStatement);
    // Holds only products of the current block that are not kits, have no variants and are not
    // sold by weight; kits take the last three as components.
    std::vector<std::size_t> plain;  // positions in the block of products a kit may hold
    // Shared by every snprintf below; each result is copied into a string or a literal before the
    // buffer is reused.
    char buffer[64];

    // Ids keep counting across blocks through c.product, and the last block is just shorter: 450
    // extra products give blocks of 200, 200 and 50.
    for (int64_t start = 0; start < options.extraProducts; start += static_cast<int64_t>(kRowsPerStatement)) {
        const int64_t end = std::min(options.extraProducts, start + static_cast<int64_t>(kRowsPerStatement));
        block.clear();
        plain.clear();

        // What each product of the block is; the rows of every table follow from it.
        for (int64_t i = start; i < end; ++i) {
            // Seeded from the seed and the position i, not from the id. The order of the draw
            // calls below is part of the output: adding or moving one changes every later value of
            // that product.
            Draw draw(mix(options.seed) ^ mix(static_cast<uint64_t>(i) + 0x5eedULL));
            Generated g{};
            g.id = c.product.take();
            g.kind = &c.kinds[draw.below(c.kinds.size())];
            const auto& [brand, brandName] = g.kind->brands[draw.below(g.kind->brands.size())];
            g.brand = brand;
            const std::size_t roll = draw.below(1000);
            // About 0.5% of products become kits, and only once the block already holds three
            // plain products; the roll is drawn either way, so later draws keep their place.
            g.kit = roll < kKitShare && plain.size() >= 3;
            if (g.kit) {
                double price = 0;
                for (std::size_t k = 0; k < 3; ++k) {
                    // The components are the three most recent plain products, newest first.
                    const Generated& part = block[plain[plain.size() - 1 - k]];
                    g.components[k] = {part.id, static_cast<double>(draw.below(2) + 1)};
                    // Parts at 10.00, 4.00 and 6.00 with quantities 1, 2 and 1 sum to 24.00; 95%
                    // of that gives a kit price of 22.80 and a cost of 13.68.
                    price += part.price * g.components[k].second;
                }
                g.description = "KIT ";
                g.description += g.kind->kind->name;
                g.description += " C/ 3 ITENS";
                g.price = round2(price * 0.95);
                g.cost = round2(g.price * 0.6);
                g.ignoreCampaigns = true;
            } else {
                // The description joins the kind, a qualifier, a measure and the brand, such as
                // "TOMATE CEREJA KG VALE VERDE".
                g.description.assign(g.kind->kind->name);
                g.description += ' ';
                g.description += g.kind->qualifiers[draw.below(g.kind->qualifiers.size())];
                g.description += ' ';
                g.description += g.kind->measures[draw.below(g.kind->measures.size())];
                g.description += ' ';
                g.description += brandName;
                // Cost is uniform in the kind's range and the price is the cost times a markup in
                // [1.35, 2.15); a cost of 10.00 with a draw of 0.5 gives 17.50.
                g.cost = round2(g.kind->kind->minCost +
                                draw.unit() * (g.kind->kind->maxCost - g.kind->kind->minCost));
                g.price = round2(g.cost * (1.35 + draw.unit() * 0.8));
            }
            // Stock is 0 to 299 and the minimum 0, 5, 10 or 15.
            g.stock = static_cast<double>(draw.below(300));
            g.minimum = static_cast<double>(draw.below(4) * 5);
            // Drawn for every product, even one that cannot be graded, so the draws after it keep
            // their place.
            const std::size_t share = draw.below(1000);
            // Only plain unit products become graded: 2 to 4 consecutive sizes from a random
            // start, wrapping round, all in one colour. With three sizes, start 2 and count 4 the
            // sizes are 2, 0 and 1, the loop stopping at the number of sizes.
            if (!g.kit && !g.kind->byWeight && canGrade && share < kGradedShare) {
                const std::size_t count = 2 + draw.below(3);
                const int64_t colour = c.colours[draw.below(c.colours.size())];
                const std::size_t first = draw.below(c.sizes.size());
                for (std::size_t v = 0; v < count && v < c.sizes.size(); ++v)
                    g.variants.push_back({c.variant.take(), c.sizes[(first + v) % c.sizes.size()], colour,
                                          static_cast<double>(draw.below(40))});
            }
            // Quantity price, club, campaign and flags are drawn only for non-kits, so a kit's
            // draw sequence is shorter from here on.
            if (!g.kit) {
                if (draw.below(1000) < kQuantityPriceShare)
                    g.quantityFrom = std::array{6, 10, 12, 24}[draw.below(4)];
                g.club = draw.below(1000) < kClubShare;
                const std::size_t campaign = draw.below(1000);
                if (campaign < kPercentCampaignShare)
                    g.campaign = c.percentCampaign;
                else if (campaign < kPercentCampaignShare + kFixedCampaignShare)
                    g.campaign = c.fixedCampaign;
                g.ignoreCampaigns = draw.below(1000) < kIgnoreCampaignShare;
                g.noDiscount = draw.below(1000) < kNoDiscountShare;
                g.reference = draw.below(1000) < kReferenceShare;
            }
            // Cashback is drawn for kits too.
            if (draw.below(1000) < kCashbackShare) g.cashback = draw.below(2) ? 5 : 2;
            g.companyLink = c.companyLink.take();
            g.stockRow = c.stock.take();
            // Recorded after the product's own draws, so a kit never holds itself; positions index
            // block rather than pointing into it, so they stay valid as the block grows.
            if (!g.kit && g.variants.empty() && !g.kind->byWeight) plain.push_back(block.size());
            block.push_back(std::move(g));
        }

        // A second stream per product, keyed on its id with a different offset, gives weight,
        // creation time and location without disturbing the first stream.
        InsertStatements products(out, "produtos");
        for (const Generated& g : block) {
            Draw draw(mix(options.seed) ^ mix(static_cast<uint64_t>(g.id) + 0xd1ceULL));
            // Products sold by weight weigh 1.0; others weigh 0.05 to 2.05, rounded to
            // thousandths, and the gross weight is 5% above the net.
            const double weight = g.kind->byWeight ? 1.0 : round3(0.05 + draw.unit() * 2.0);
            // A creation time in 2025, on days 1 to 28 so every month is valid, between 08:00 and
            // 18:59.
            std::snprintf(buffer, sizeof buffer, "2025-%02d-%02d %02d:%02d:00",
                          static_cast<int>(draw.below(12) + 1), static_cast<int>(draw.below(28) + 1),
                          static_cast<int>(draw.below(11) + 8), static_cast<int>(draw.below(60)));
            const std::string created = buffer;
            std::snprintf(buffer, sizeof buffer, "CORREDOR %d - PRAT. %c",
                          static_cast<int>(draw.below(30) + 1), static_cast<char>('A' + draw.below(6)));
            const std::string place = buffer;
            // Prefix 7897, the id's last eight digits and a check digit; ids that differ by a
            // multiple of 100000000 share a GTIN.
            std::snprintf(buffer, sizeof buffer, "7897%08lld", static_cast<long long>(g.id % 100000000));
            const std::string gtin = gtin13(buffer);
            // One produtos row per variant, all with the same product id, GTIN and description,
            // told apart by gradeamento_id; a product without variants gets one row with
            // gradeamento_id 0.
            const std::size_t rows = std::max<std::size_t>(1, g.variants.size());
            for (std::size_t v = 0; v < rows; ++v) {
                const Generated::Variant* variant = g.variants.empty() ? nullptr : &g.variants[v];
                products.beginRow(productColumns);
                // Values follow productColumns exactly; a change to either needs the same change
                // to the other.
                products.integer(g.id);
                products.text(g.description);
                products.text(g.kit ? "K" : "P");
                products.text(gtin);
                std::snprintf(buffer, sizeof buffer, "REF%07lld", static_cast<long long>(g.id));
                products.text(buffer);
                products.text(g.kind->kind->ncm);
                products.null();
                products.text("0");
                products.real(round3(weight * 1.05));
                products.real(weight);
                products.integer(g.kind->group);
                products.integer(g.kind->subgroup);
                products.integer(g.brand);
                // Kits use the "UN" unit whatever their kind's unit is.
                products.integer(g.kit ? c.kitUnit : g.kind->unit);
                products.integer(c.collection);
                products.real(g.cost);
                // Flags are written as the text 'true' or 'false'.
                products.text(g.ignoreCampaigns ? "true" : "false");
                products.text(g.club ? "true" : "false");
                products.text(g.cashback > 0 ? "true" : "false");
                products.text(g.reference ? "true" : "false");
                products.text("true");
                products.text(created);
                products.integer(variant ? variant->id : 0);
                if (variant) {
                    // A variant's own GTIN is built the same way from prefix 7898 and the variant
                    // id.
                    std::snprintf(buffer, sizeof buffer, "7898%08lld",
                                  static_cast<long long>(variant->id % 100000000));
                    products.text(gtin13(buffer));
                } else {
                    products.null();
                }
                // a product sold by weight carries its scale code: the product id in six digits
                if (g.kind->byWeight && g.id < 1000000) {
                    std::snprintf(buffer, sizeof buffer, "%06lld", static_cast<long long>(g.id));
                    products.text(buffer);
                } else {
                    products.null();
                }
                products.text(g.description);
                // Both further cost columns repeat the cost.
                products.real(g.cost);
                products.real(g.cost);
                // A variant's row carries the variant's own stock; otherwise the product's.
                products.real(variant ? variant->stock : g.stock);
                products.text(place);
                products.endRow();
            }
        }
        products.finish();

        // One company link per product, not per variant; stock and prices refer to it.
        InsertStatements links(out, "produtos_empresa");
        for (const Generated& g : block) {
            links.beginRow(companyColumns);
            links.integer(g.companyLink);
            links.integer(g.id);
            links.integer(c.company);
            links.text("true");
            links.endRow();
        }
        links.finish();

        // One stock row per product and, for each variant, a produtos_gradeamento row and a
        // produtos_estoque_grade row pointing at that stock row; the three statements batch
        // independently.
        InsertStatements stock(out, "produtos_estoque");
        InsertStatements stockGrade(out, "produtos_estoque_grade");
        InsertStatements variants(out, "produtos_gradeamento");
        for (const Generated& g : block) {
            stock.beginRow(stockColumns);
            stock.integer(g.stockRow);
            stock.integer(g.companyLink);
            stock.integer(c.storage);
            stock.real(g.stock);
            stock.real(g.stock);
            stock.real(g.minimum);
            stock.endRow();
            for (const Generated::Variant& v : g.variants) {
                variants.beginRow(variantColumns);
                variants.integer(v.id);
                variants.integer(g.id);
                variants.integer(v.size);
                variants.integer(v.colour);
                variants.text("true");
                variants.endRow();
                stockGrade.beginRow(stockGradeColumns);
                stockGrade.integer(c.stockGrade.take());
                stockGrade.integer(g.stockRow);
                stockGrade.integer(v.id);
                stockGrade.real(v.stock);
                stockGrade.endRow();
            }
        }
        stock.finish();
        variants.finish();
        stockGrade.finish();

        // One price row per product and price table, so with two tables 200 products give 400 rows
        // split over two statements.
        InsertStatements prices(out, "produtos_preco_venda");
        for (const Generated& g : block) {
            for (std::size_t t = 0; t < c.priceTables.size(); ++t) {
                const double price = priceIn(g, t);
                prices.beginRow(priceColumns);
                prices.integer(c.price.take());
                prices.integer(g.companyLink);
                prices.integer(c.priceTables[t]);
                prices.real(price);
                // acima_de 0 together with valor_acima 0 means no quantity price; a price of 9.30
                // from 12 units gives 8.56 above that quantity.
                prices.real(static_cast<double>(g.quantityFrom));
                prices.real(g.quantityFrom > 0 ? round2(price * 0.92) : 0.0);
                // The club price is 10% off the table's price, or 0 when the product is not in the
                // club.
                prices.real(g.club ? round2(price * 0.9) : 0.0);
                prices.text(g.noDiscount ? "false" : "true");
                prices.real(g.cashback);
                prices.text("true");
                prices.integer(g.id);
                prices.endRow();
            }
        }
        prices.finish();

        // Campaign items, kit components and kit table prices are interleaved, each in its own
        // batched statement.
        InsertStatements campaigns(out, "promocao_itens");
        InsertStatements kits(out, "produtos_kits");
        InsertStatements kitPrices(out, "produtos_kits_tabela");
        for (const Generated& g : block) {
            if (g.campaign > 0) {
                campaigns.beginRow(campaignColumns);
                campaigns.integer(c.campaignItem.take());
                campaigns.integer(g.campaign);
                campaigns.integer(g.id);
                campaigns.text("true");
                campaigns.endRow();
            }
            if (!g.kit) continue;
            for (const auto& [part, quantity] : g.components) {
                const int64_t row = c.kitComponent.take();
                kits.beginRow(kitColumns);
                kits.integer(row);
                kits.integer(g.id);
                kits.integer(part);
                kits.real(quantity);
                kits.text("true");
                kits.endRow();
                // Ids within a block are consecutive from its first product, so the difference is
                // the component's position; components always come from the same block because
                // plain is cleared for each block.
                const Generated& component = block[static_cast<std::size_t>(part - block.front().id)];
                for (std::size_t t = 0; t < c.priceTables.size(); ++t) {
                    kitPrices.beginRow(kitPriceColumns);
                    kitPrices.integer(c.kitPrice.take());
                    kitPrices.integer(row);
                    kitPrices.integer(c.priceTables[t]);
                    // Each component costs 95% of its own price in that table inside the kit, so
                    // 10.00 in table 0 becomes 9.50.
                    kitPrices.real(round2(priceIn(component, t) * 0.95));
                    kitPrices.endRow();
                }
            }
        }
        campaigns.finish();
        kits.finish();
        kitPrices.finish();
    }
}

}  // namespace

// ---- SampleShop

SampleShop::SampleShop(const fs::path& dataDir) {
    // ddl.json must be an array whose every item names a table in "item" and lists its columns in
    // "ddl"; any other shape throws before any rows load.
    ddl_ = readArray(dataDir / "ddl.json");
    for (const json::Value& item : ddl_) {
        const json::Object& def = item.asObject();
        if (def["item"].asString().empty() || !def["ddl"].isArray())
            throw std::runtime_error((dataDir / "ddl.json").string() +
                                     ": an item without \"item\" or \"ddl\"");
    }

    // Keyed by file stem; a std::map, so tables without a definition end up in name order.
    std::map<std::string, fs::path> files;
    const fs::path rowsDir = dataDir / "rows";
    // A missing rows directory means no rows, not an error.
    if (fs::is_directory(rowsDir)) {
        for (const fs::directory_entry& entry : fs::directory_iterator(rowsDir)) {
            if (entry.is_regular_file() && entry.path().extension() == ".json")
                files.emplace(entry.path().stem().string(), entry.path());
        }
    }
    // ddl order first, so that rows_ follows the creation order; files of unknown tables after
    for (const json::Value& item : ddl_) {
        // The stem must match the ddl item exactly (a map lookup), unlike rows(), which ignores
        // case; a file differing only in case lands among the leftovers.
        auto it = files.find(item.asObject()["item"].asString());
        if (it == files.end()) continue;
        rows_.emplace_back(it->first, readArray(it->second));
        // Erased so the loop below sees only tables without a definition.
        files.erase(it);
    }
    // These tables can still be read through rows(), but writeScript never writes them, since it
    // walks ddl_.
    for (const auto& [table, path] : files)
        rows_.emplace_back(table, readArray(path));

    // The sample certificate falls due ten years after the day the shop is loaded, on the back
    // office's clock (the one a test sets), as the certificate the back office makes for it.
    const std::string vencimento = hojeBackOffice().addYears(10).toString("yyyy-MM-dd").toStdString();
    for (auto& [table, rows] : rows_) {
        // Only rows that are objects get the date, which replaces any date the sample row had.
        if (!json::equalsIgnoreCase(table, "parametros_certificado")) continue;
        for (json::Value& row : rows)
            if (row.isObject()) row.asObject().set("vencimento", vencimento);
    }

    // accounts.json is required; each account's companies must be integers, or asInteger fails.
    for (const json::Value& value : readArray(dataDir / "accounts.json")) {
        const json::Object& account = value.asObject();
        SampleAccount a{account["email"].asString(), account["password"].asString(), {}};
        for (const json::Value& company : account["companies"].asArray())
            a.companies.push_back(company.asInteger());
        accounts_.push_back(std::move(a));
    }
}

// The "ddl" array of the first definition whose item matches table ignoring case, or nullptr when
// none does; the pointer lives as long as the shop.
const json::Array* SampleShop::columns(std::string_view table) const {
    for (const json::Value& item : ddl_) {
        const json::Object& def = item.asObject();
        if (json::equalsIgnoreCase(def["item"].asString(), table)) return &def["ddl"].asArray();
    }
    return nullptr;
}

// Unknown tables read as a static empty array, so callers need no null check; the first name
// matching ignoring case wins.
const json::Array& SampleShop::rows(std::string_view table) const {
    static const json::Array empty;
    for (const auto& [name, rows] : rows_) {
        if (json::equalsIgnoreCase(name, table)) return rows;
    }
    return empty;
}

// Extra columns that insertColumns adds for a few tables, with SQL types it does not use; for
// produtos they are the last eight names the generator checks for, and produto_id is the last of
// its price columns.
std::vector<std::pair<std::string, std::string>> SampleShop::terminalColumns(std::string_view table) {
    if (json::equalsIgnoreCase(table, "vendas") || json::equalsIgnoreCase(table, "venda_itens") ||
        json::equalsIgnoreCase(table, "financeiro_caixa"))
        return {{"finalizado", "text"}};
    if (json::equalsIgnoreCase(table, "produtos"))
        return {{"gradeamento_id", "integer"}, {"gtin_grade", "text"},    {"gtin_interno", "text"},
                {"descricao_1", "text"},       {"preco_custo_f", "REAL"}, {"preco_custo_g", "REAL"},
                {"saldo_disponivel", "REAL"},  {"localizacao", "text"}};
    if (json::equalsIgnoreCase(table, "produtos_preco_venda")) return {{"produto_id", "integer"}};
    return {};
}

// The definition's columns in their order, then each extra name not already among them (ignoring
// case); a table without a definition gets only the extras, possibly none.
std::vector<std::string> SampleShop::insertColumns(std::string_view table) const {
    std::vector<std::string> result;
    if (const json::Array* ddl = columns(table)) {
        for (const json::Value& column : *ddl)
            result.push_back(column.asObject()["column_name"].asString());
    }
    for (auto& [name, type] : terminalColumns(table)) {
        const bool known = std::any_of(result.begin(), result.end(),
                                       [&](const std::string& c) { return json::equalsIgnoreCase(c, name); });
        if (!known) result.push_back(name);
    }
    return result;
}

// For every defined table but quv_pdv that has rows, inserts the rows in ddl order; then the
// generated products; then one UPDATE of the terminal's parameters.
void SampleShop::writeScript(std::ostream& out, const ScriptOptions& options) const {
    // Reused for every row and cleared before each.
    std::vector<std::string> present;
    std::vector<const json::Value*> values;
    for (const json::Value& item : ddl_) {
        const std::string table = item.asObject()["item"].asString();
        if (json::equalsIgnoreCase(table, "quv_pdv")) continue;  // the terminal's row is updated, below
        const json::Array& tableRows = rows(table);
        if (tableRows.empty()) continue;
        const std::vector<std::string> names = insertColumns(table);
        InsertStatements insert(out, table);
        for (const json::Value& rowValue : tableRows) {
            const json::Object& row = rowValue.asObject();
            present.clear();
            values.clear();
            for (const std::string& name : names) {
                // Only the columns a row actually has are inserted, so missing keys take the
                // table's defaults and keys that are not columns are ignored.
                if (const json::Value* value = row.find(name)) {
                    present.push_back(name);
                    values.push_back(value);
                }
            }
            // A row with none of the table's columns is skipped.
            if (present.empty()) continue;
            // Rows with different key sets split the statement, as beginRow decides.
            insert.beginRow(present);
            for (const json::Value* value : values)
                appendValue(insert.value(), *value);
            insert.endRow();
        }
        insert.finish();
    }

    // Written after the sample rows, so the generated ids, which start above theirs, and the
    // company, storage and tables they refer to already exist in the script.
    if (options.extraProducts > 0) writeGeneratedProducts(out, *this, options);

    // The terminal's parameters: one UPDATE of the single quv_pdv row, whichever token it holds.
    const json::Array& terminal = rows("quv_pdv");
    // Without a quv_pdv row there is nothing to update.
    if (terminal.empty()) return;
    // Only the first row is used, and the UPDATE has no WHERE, so it sets every row of quv_pdv.
    const json::Object& parameters = terminal[0].asObject();
    std::string sql = "UPDATE quv_pdv SET ";
    bool any = false;
    // Columns the terminal fills itself (kTerminalOwned) are left out, as are columns the row does
    // not have.
    for (const std::string& name : insertColumns("quv_pdv")) {
        if (std::any_of(kTerminalOwned.begin(), kTerminalOwned.end(),
                        [&](std::string_view owned) { return json::equalsIgnoreCase(owned, name); }))
            continue;
        const json::Value* value = parameters.find(name);
        if (!value) continue;
        if (any) sql += ',';
        sql += name;
        sql += '=';
        appendValue(sql, *value);
        any = true;
    }
    // No statement at all when no column is left to set.
    if (!any) return;
    sql += ";\n";
    out.write(sql.data(), static_cast<std::streamsize>(sql.size()));
    out.flush();
}

}  // namespace pdv::test
