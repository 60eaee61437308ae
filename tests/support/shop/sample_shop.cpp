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

namespace pdv::test {

namespace json = platform::json;
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kRowsPerStatement = 200;

// Columns of quv_pdv that the terminal fills itself at registration and first import.
constexpr std::array<std::string_view, 5> kTerminalOwned = {"token_local", "token_remoto", "apelido",
                                                            "first_sinc", "id"};

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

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
    out += '\'';
    for (char c : text) {
        if (c == '\'') out += '\'';
        out += c;
    }
    out += '\'';
}

void appendInteger(std::string& out, int64_t value) {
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
    char buffer[32];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
    out += text;
    if (text.find_first_of(".e") == std::string_view::npos) out += ".0";
}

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
    InsertStatements(std::ostream& out, std::string table) : out_(out), table_(std::move(table)) {}

    // Starts a row; the values follow in the order of columns, separated by value().
    void beginRow(const std::vector<std::string>& columns) {
        if (rows_ == kRowsPerStatement || (rows_ > 0 && columns != columns_)) finish();
        if (rows_ == 0) {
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
            sql_ += ',';
        }
        sql_ += '(';
        firstValue_ = true;
        ++rows_;
    }

    // The text to append the next value to (after the separator).
    std::string& value() {
        if (!firstValue_) sql_ += ',';
        firstValue_ = false;
        return sql_;
    }
    void null() { value() += "NULL"; }
    void integer(int64_t v) { appendInteger(value(), v); }
    void real(double v) { appendReal(value(), v); }
    void text(std::string_view v) { appendText(value(), v); }

    void endRow() { sql_ += ')'; }

    void finish() {
        if (rows_ == 0) return;
        sql_ += ";\n";
        out_.write(sql_.data(), static_cast<std::streamsize>(sql_.size()));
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

int64_t integerOr(const json::Value* value, int64_t fallback) {
    if (!value || value->isNull()) return fallback;
    try {
        return value->asInteger();
    } catch (const json::ConversionError&) {
        return fallback;
    }
}

int64_t maxId(const json::Array& rows) {
    int64_t result = 0;
    for (const json::Value& row : rows)
        result = std::max(result, integerOr(row.asObject().find("id"), 0));
    return result;
}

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
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

class Draw {
  public:
    explicit Draw(uint64_t state) : state_(state) {}
    uint64_t next() { return state_ = mix(state_); }
    std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }
    double unit() { return static_cast<double>(next() >> 11) / 9007199254740992.0; }

  private:
    uint64_t state_;
};

std::string gtin13(std::string_view twelveDigits) {
    int sum = 0;
    for (std::size_t i = 0; i < twelveDigits.size(); ++i)
        sum += (twelveDigits[i] - '0') * (i % 2 ? 3 : 1);
    std::string code(twelveDigits);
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
    double minCost;
    double maxCost;
    std::string_view qualifiers;
    std::string_view measures;
    std::string_view brands;
};

constexpr std::array<Kind, 33> kKinds = {{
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
}};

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
    const Kind* kind;
    std::vector<std::string_view> qualifiers;
    std::vector<std::string_view> measures;
    std::vector<std::pair<int64_t, std::string_view>> brands;
    int64_t unit;
    int64_t subgroup;
    int64_t group;
};

int64_t idByText(const json::Array& rows, std::string_view column, std::string_view text, int64_t fallback) {
    for (const json::Value& v : rows) {
        const json::Object& row = v.asObject();
        if (row[column].asString() == text) return integerOr(row.find("id"), fallback);
    }
    return fallback;
}

// Where the generated products live: the terminal's company, stock location and price table, and
// the first free id of each table.
struct Catalogue {
    std::vector<ResolvedKind> kinds;
    int64_t collection = 1;
    int64_t company = 1;
    int64_t storage = 1;
    int64_t priceTable = 1;
    int64_t firstProduct = 1;
    int64_t firstCompanyLink = 1;
    int64_t firstStock = 1;
    int64_t firstPrice = 1;
};

Catalogue loadCatalogue(const SampleShop& shop) {
    Catalogue c;
    const json::Array& subgroups = shop.rows("produtos_subgrupos");
    for (const Kind& kind : kKinds) {
        ResolvedKind r{&kind, choices(kind.qualifiers), choices(kind.measures), {}, 1, 1, 1};
        for (std::string_view brand : choices(kind.brands))
            r.brands.emplace_back(idByText(shop.rows("produtos_marcas"), "descricao", brand, 1), brand);
        r.unit = idByText(shop.rows("produtos_unidades"), "un", kind.unit, 1);
        r.subgroup = idByText(subgroups, "descricao", kind.subgroup, 1);
        for (const json::Value& v : subgroups) {
            if (integerOr(v.asObject().find("id"), 0) == r.subgroup)
                r.group = integerOr(v.asObject().find("grupo_id"), 1);
        }
        c.kinds.push_back(std::move(r));
    }
    if (!shop.rows("produtos_colecoes").empty())
        c.collection = integerOr(shop.rows("produtos_colecoes")[0].asObject().find("id"), 1);
    if (!shop.companies().empty()) c.company = integerOr(shop.companies()[0].asObject().find("id"), 1);
    if (!shop.rows("quv_pdv").empty()) {
        const json::Object& terminal = shop.rows("quv_pdv")[0].asObject();
        c.storage = integerOr(terminal.find("produtos_armazenamento_id"), 1);
        c.priceTable = integerOr(terminal.find("tabela_preco_id"), 1);
    }
    c.firstProduct = maxId(shop.rows("produtos")) + 1;
    c.firstCompanyLink = maxId(shop.rows("produtos_empresa")) + 1;
    c.firstStock = maxId(shop.rows("produtos_estoque")) + 1;
    c.firstPrice = maxId(shop.rows("produtos_preco_venda")) + 1;
    return c;
}

// The column list of a generated row, checked against the table so that a change of the
// structure that the generator does not follow fails loudly instead of writing a bad script.
std::vector<std::string> generatedColumns(const SampleShop& shop, std::string_view table,
                                          std::initializer_list<std::string_view> names) {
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
    return result;
}

void writeGeneratedProducts(std::ostream& out, const SampleShop& shop, const ScriptOptions& options) {
    const Catalogue c = loadCatalogue(shop);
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

    // What one product needs besides its own columns, kept for the other tables of its block.
    struct Generated {
        double cost;
        double price;
        double stock;
        double minimum;
    };
    std::vector<Generated> block;
    block.reserve(kRowsPerStatement);
    std::string description;
    std::string text;
    char buffer[64];

    for (int64_t start = 0; start < options.extraProducts; start += static_cast<int64_t>(kRowsPerStatement)) {
        const int64_t end = std::min(options.extraProducts, start + static_cast<int64_t>(kRowsPerStatement));
        block.clear();

        InsertStatements products(out, "produtos");
        for (int64_t i = start; i < end; ++i) {
            Draw draw(mix(options.seed) ^ mix(static_cast<uint64_t>(i) + 0x5eedULL));
            const int64_t id = c.firstProduct + i;
            const ResolvedKind& kind = c.kinds[draw.below(c.kinds.size())];
            const auto& [brand, brandName] = kind.brands[draw.below(kind.brands.size())];
            description.assign(kind.kind->name);
            description += ' ';
            description += kind.qualifiers[draw.below(kind.qualifiers.size())];
            description += ' ';
            description += kind.measures[draw.below(kind.measures.size())];
            description += ' ';
            description += brandName;
            const double cost =
                round2(kind.kind->minCost + draw.unit() * (kind.kind->maxCost - kind.kind->minCost));
            const double weight = round3(0.05 + draw.unit() * 2.0);
            Generated g{cost, round2(cost * (1.35 + draw.unit() * 0.8)), static_cast<double>(draw.below(300)),
                        static_cast<double>(draw.below(4) * 5)};
            block.push_back(g);

            products.beginRow(productColumns);
            products.integer(id);
            products.text(description);
            products.text("P");
            std::snprintf(buffer, sizeof buffer, "7897%08lld", static_cast<long long>(id % 100000000));
            products.text(gtin13(buffer));
            std::snprintf(buffer, sizeof buffer, "REF%07lld", static_cast<long long>(id));
            products.text(buffer);
            products.text(kind.kind->ncm);
            products.null();
            products.text("0");
            products.real(round3(weight * 1.05));
            products.real(weight);
            products.integer(kind.group);
            products.integer(kind.subgroup);
            products.integer(brand);
            products.integer(kind.unit);
            products.integer(c.collection);
            products.real(cost);
            products.text("false");
            products.text("false");
            products.text("true");
            products.text("false");
            products.text("true");
            std::snprintf(buffer, sizeof buffer, "2025-%02d-%02d %02d:%02d:00",
                          static_cast<int>(draw.below(12) + 1), static_cast<int>(draw.below(28) + 1),
                          static_cast<int>(draw.below(11) + 8), static_cast<int>(draw.below(60)));
            products.text(buffer);
            products.integer(0);
            products.null();
            products.null();
            products.text(description);
            products.real(cost);
            products.real(cost);
            products.real(g.stock);
            std::snprintf(buffer, sizeof buffer, "CORREDOR %d - PRAT. %c",
                          static_cast<int>(draw.below(30) + 1), static_cast<char>('A' + draw.below(6)));
            products.text(buffer);
            products.endRow();
        }
        products.finish();

        InsertStatements links(out, "produtos_empresa");
        for (int64_t i = start; i < end; ++i) {
            links.beginRow(companyColumns);
            links.integer(c.firstCompanyLink + i);
            links.integer(c.firstProduct + i);
            links.integer(c.company);
            links.text("true");
            links.endRow();
        }
        links.finish();

        InsertStatements stock(out, "produtos_estoque");
        for (int64_t i = start; i < end; ++i) {
            const Generated& g = block[static_cast<std::size_t>(i - start)];
            stock.beginRow(stockColumns);
            stock.integer(c.firstStock + i);
            stock.integer(c.firstCompanyLink + i);
            stock.integer(c.storage);
            stock.real(g.stock);
            stock.real(g.stock);
            stock.real(g.minimum);
            stock.endRow();
        }
        stock.finish();

        InsertStatements prices(out, "produtos_preco_venda");
        for (int64_t i = start; i < end; ++i) {
            const Generated& g = block[static_cast<std::size_t>(i - start)];
            prices.beginRow(priceColumns);
            prices.integer(c.firstPrice + i);
            prices.integer(c.firstCompanyLink + i);
            prices.integer(c.priceTable);
            prices.real(g.price);
            prices.real(0);
            prices.real(0);
            prices.real(0);
            prices.text("true");
            prices.real(0);
            prices.text("true");
            prices.integer(c.firstProduct + i);
            prices.endRow();
        }
        prices.finish();
    }
}

}  // namespace

// ---- SampleShop

SampleShop::SampleShop(const fs::path& dataDir) {
    ddl_ = readArray(dataDir / "ddl.json");
    for (const json::Value& item : ddl_) {
        const json::Object& def = item.asObject();
        if (def["item"].asString().empty() || !def["ddl"].isArray())
            throw std::runtime_error((dataDir / "ddl.json").string() +
                                     ": an item without \"item\" or \"ddl\"");
    }

    std::map<std::string, fs::path> files;
    const fs::path rowsDir = dataDir / "rows";
    if (fs::is_directory(rowsDir)) {
        for (const fs::directory_entry& entry : fs::directory_iterator(rowsDir)) {
            if (entry.is_regular_file() && entry.path().extension() == ".json")
                files.emplace(entry.path().stem().string(), entry.path());
        }
    }
    // ddl order first, so that rows_ follows the creation order; files of unknown tables after
    for (const json::Value& item : ddl_) {
        auto it = files.find(item.asObject()["item"].asString());
        if (it == files.end()) continue;
        rows_.emplace_back(it->first, readArray(it->second));
        files.erase(it);
    }
    for (const auto& [table, path] : files)
        rows_.emplace_back(table, readArray(path));

    for (const json::Value& value : readArray(dataDir / "accounts.json")) {
        const json::Object& account = value.asObject();
        SampleAccount a{account["email"].asString(), account["password"].asString(), {}};
        for (const json::Value& company : account["companies"].asArray())
            a.companies.push_back(company.asInteger());
        accounts_.push_back(std::move(a));
    }
}

const json::Array* SampleShop::columns(std::string_view table) const {
    for (const json::Value& item : ddl_) {
        const json::Object& def = item.asObject();
        if (json::equalsIgnoreCase(def["item"].asString(), table)) return &def["ddl"].asArray();
    }
    return nullptr;
}

const json::Array& SampleShop::rows(std::string_view table) const {
    static const json::Array empty;
    for (const auto& [name, rows] : rows_) {
        if (json::equalsIgnoreCase(name, table)) return rows;
    }
    return empty;
}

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

void SampleShop::writeScript(std::ostream& out, const ScriptOptions& options) const {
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
                if (const json::Value* value = row.find(name)) {
                    present.push_back(name);
                    values.push_back(value);
                }
            }
            if (present.empty()) continue;
            insert.beginRow(present);
            for (const json::Value* value : values)
                appendValue(insert.value(), *value);
            insert.endRow();
        }
        insert.finish();
    }

    if (options.extraProducts > 0) writeGeneratedProducts(out, *this, options);

    // The terminal's parameters: one UPDATE of the single quv_pdv row, whichever token it holds.
    const json::Array& terminal = rows("quv_pdv");
    if (terminal.empty()) return;
    const json::Object& parameters = terminal[0].asObject();
    std::string sql = "UPDATE quv_pdv SET ";
    bool any = false;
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
    if (!any) return;
    sql += ";\n";
    out.write(sql.data(), static_cast<std::streamsize>(sql.size()));
    out.flush();
}

}  // namespace pdv::test
