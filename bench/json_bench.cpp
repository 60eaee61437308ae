// Our JSON DOM against nlohmann::json on the same bytes: a ~5 MB document shaped like a download of
// changed rows (an object of tables, each an array of rows with 20-60 members of mixed types).
// Prints ours/nlohmann ratios for parse, write and a by-name read of every row.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"
#include "platform/json/json.h"

namespace {

namespace pj = pdv::platform::json;

// ---------------------------------------------------------------------------------------------
// Document

enum class Kind { Int, Money, Quantity, ShortText, LongText, Bool, Null, Date, DateTime };

// A member of a generated row: the name written as its key and the kind of value writeValue emits
// for it.
struct Column {
    std::string name;
    Kind kind;
};

// One table of the document: its name, which becomes the key of its array in the root object, and
// its columns, which give every row the same members in the same order.
struct TableShape {
    std::string name;
    std::vector<Column> columns;
    int rows;
};

// Word pool for the text values; several words carry non-ASCII letters and some carry a slash, so
// both parsers meet such bytes inside strings.
const char* const kWords[] = {"café",  "pão",     "açúcar", "feijão", "maçã",  "limão", "coração", "ração",
                              "arroz", "óleo",    "leite",  "queijo", "manga", "uva",   "frango",  "sabão",
                              "água",  "cerveja", "vinho",  "kg",     "un",    "cx/12", "pct/6",   "500g"};

// Joins count words drawn by rng with single spaces, e.g. count 2 may give "leite cx/12"; count 0
// gives the empty string.
std::string words(std::mt19937_64& rng, int count) {
    std::string s;
    for (int i = 0; i < count; ++i) {
        if (i) s += ' ';
        s += kWords[rng() % std::size(kWords)];
    }
    return s;
}

// Quotes text as a JSON string, escaping only '"' and '\\'; every other byte is copied unchanged,
// e.g. a"b becomes "a\"b".
void writeText(std::string& out, const std::string& text) {
    out += '"';
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    out += '"';
}

// Appends one value of the given kind; every case except Bool and Null draws from rng, so the same
// seed yields the same bytes.
void writeValue(std::string& out, Kind kind, std::mt19937_64& rng, int row) {
    char buf[64];
    switch (kind) {
        case Kind::Int:
            // The row number is added to the draw, so an Int value lies between row and row +
            // 9,999,999.
            out += std::to_string(static_cast<int64_t>(rng() % 10000000) + row);
            break;
        case Kind::Money:
            // A draw of 1,234,567 is written as 12345.67, so money values range from 0.00 to
            // 99999.99.
            std::snprintf(buf, sizeof buf, "%.2f", static_cast<double>(rng() % 10000000) / 100.0);
            out += buf;
            break;
        case Kind::Quantity:
            // Thousandths printed with four decimals, so the last digit is always 0, e.g. a draw
            // of 123,456 becomes 123.4560.
            std::snprintf(buf, sizeof buf, "%.4f", static_cast<double>(rng() % 1000000) / 1000.0);
            out += buf;
            break;
        case Kind::ShortText:
            writeText(out, words(rng, 1 + static_cast<int>(rng() % 3)));
            break;
        case Kind::LongText:
            // The appended phrase holds quotes, so every long text carries escaped quotes once
            // writeText has written it.
            writeText(out, words(rng, 12 + static_cast<int>(rng() % 30)) + " / obs.: \"sem glúten\"");
            break;
        case Kind::Bool:
            out += (rng() & 1) ? "true" : "false";
            break;
        case Kind::Null:
            out += "null";
            break;
        case Kind::Date:
            // Years 2015 to 2024, months 1 to 12 and days only 1 to 28, so every generated date
            // exists in every month.
            std::snprintf(buf, sizeof buf, "\"20%02d-%02d-%02d\"", static_cast<int>(15 + rng() % 10),
                          static_cast<int>(1 + rng() % 12), static_cast<int>(1 + rng() % 28));
            out += buf;
            break;
        case Kind::DateTime:
            // A date and time with no zone or fraction; hours 0 to 23, minutes and seconds 0 to
            // 59.
            std::snprintf(buf, sizeof buf, "\"20%02d-%02d-%02dT%02d:%02d:%02d\"",
                          static_cast<int>(15 + rng() % 10), static_cast<int>(1 + rng() % 12),
                          static_cast<int>(1 + rng() % 28), static_cast<int>(rng() % 24),
                          static_cast<int>(rng() % 60), static_cast<int>(rng() % 60));
            out += buf;
            break;
    }
}

// Returns count + 1 columns: "codigo" first, count - 1 middle ones, then "data_alteracao". E.g.
// count 20 with three names gives codigo, chave, valor, descricao, campo_4 up to campo_19,
// data_alteracao: 21 columns.
std::vector<Column> makeColumns(std::mt19937_64& rng, const std::vector<std::string>& named, int count) {
    // Repeated entries weight the draw: of 13 entries, Int and Money appear twice and ShortText
    // three times.
    static const Kind mix[] = {Kind::Int,      Kind::Int,       Kind::Money,     Kind::Money,
                               Kind::Quantity, Kind::ShortText, Kind::ShortText, Kind::ShortText,
                               Kind::LongText, Kind::Bool,      Kind::Null,      Kind::Date,
                               Kind::DateTime};
    std::vector<Column> cols;
    cols.push_back({"codigo", Kind::Int});
    for (int i = 1; i < count; ++i) {
        // The middle columns take the given names in order, then campo_<i> with i as the column's
        // position.
        std::string name = i - 1 < static_cast<int>(named.size()) ? named[static_cast<std::size_t>(i - 1)]
                                                                  : "campo_" + std::to_string(i);
        cols.push_back({name, mix[rng() % std::size(mix)]});
    }
    cols.push_back({"data_alteracao", Kind::DateTime});
    return cols;
}

// The generated text together with what the access benchmarks need to walk it: the tables' names
// in document order and, in the same order, the names to read from each row.
struct Document {
    std::string text;
    std::vector<std::string> tables;
    // Five member names read from every row of each table: first, early, middle, late, last.
    std::vector<std::vector<std::string>> reads;
};

// Each table gets its share of targetBytes, and rows are appended until the text passes that mark,
// so each table overshoots by less than one row and the whole comes out near targetBytes.
Document makeDocument(std::size_t targetBytes) {
    std::mt19937_64 rng(20240315);
    std::vector<TableShape> shapes = {
        {"produtos",
         makeColumns(rng,
                     {"descricao", "referencia", "codigo_barras", "unidade", "preco_venda", "preco_custo",
                      "estoque", "ncm", "cest", "ativo", "observacao"},
                     58),
         0},
        {"clientes",
         makeColumns(
             rng, {"nome", "cpf_cnpj", "endereco", "bairro", "cidade", "uf", "limite_credito", "bloqueado"},
             38),
         0},
        {"precos", makeColumns(rng, {"produto", "tabela", "preco", "inicio", "fim"}, 24), 0},
        {"parametros_venda", makeColumns(rng, {"chave", "valor", "descricao"}, 20), 0},
    };
    // Row shares of the bytes: mostly products and customers, as in a real refresh.
    const double share[] = {0.5, 0.3, 0.15, 0.05};

    Document doc;
    // A tenth of headroom keeps the overshoot from forcing a reallocation of the whole text.
    doc.text.reserve(targetBytes + targetBytes / 10);
    doc.text += '{';
    for (std::size_t t = 0; t < shapes.size(); ++t) {
        const TableShape& shape = shapes[t];
        if (t) doc.text += ',';
        writeText(doc.text, shape.name);
        doc.text += ":[";
        // The mark is counted from the table's start, e.g. produtos gets 0.5 × 5 MiB = 2,621,440
        // bytes of rows.
        const std::size_t tableEnd = doc.text.size() + static_cast<std::size_t>(share[t] * targetBytes);
        // The size is checked before each row, so a table with a positive share always holds at
        // least one row.
        for (int row = 0; doc.text.size() < tableEnd; ++row) {
            if (row) doc.text += ',';
            doc.text += '{';
            for (std::size_t c = 0; c < shape.columns.size(); ++c) {
                if (c) doc.text += ',';
                writeText(doc.text, shape.columns[c].name);
                doc.text += ':';
                writeValue(doc.text, shape.columns[c].kind, rng, row);
            }
            doc.text += '}';
        }
        doc.text += ']';
        doc.tables.push_back(shape.name);
        const auto& cols = shape.columns;
        const std::size_t n = cols.size();
        // For parametros_venda, n is 21, so the reads are codigo, valor (index 2), campo_10,
        // campo_18 and data_alteracao. Index 0 is always "codigo", an Int.
        doc.reads.push_back(
            {cols[0].name, cols[2].name, cols[n / 2].name, cols[n - 3].name, cols[n - 1].name});
    }
    doc.text += '}';
    return doc;
}

const Document& document() {
    // Built once on first call; main calls it before any benchmark runs, so building it is never
    // timed.
    static const Document doc = makeDocument(5 * 1024 * 1024);
    return doc;
}

// ---------------------------------------------------------------------------------------------
// Benchmarks

void BM_Parse_Ours(benchmark::State& state) {
    const std::string& text = document().text;
    for (auto _ : state) {
        pj::Value v = pj::parse(text);
        benchmark::DoNotOptimize(v);
    }
    // Bytes are the input length times iterations, so both parse benchmarks report throughput on
    // the same count.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_Parse_Nlohmann(benchmark::State& state) {
    const std::string& text = document().text;
    for (auto _ : state) {
        nlohmann::json v = nlohmann::json::parse(text);
        benchmark::DoNotOptimize(v);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_Write_Ours(benchmark::State& state) {
    // Parsed outside the loop, so only serialization is timed; the bytes reported are those of the
    // output.
    const pj::Value v = pj::parse(document().text);
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string out = v.toJson();
        bytes = out.size();
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void BM_Write_Nlohmann(benchmark::State& state) {
    const nlohmann::json v = nlohmann::json::parse(document().text);
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string out = v.dump();
        bytes = out.size();
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

// Walk every row of every table and read five members by name, as the code that applies a
// refresh does.
void BM_Access_Ours(benchmark::State& state) {
    const Document& doc = document();
    // Parsed once, outside the timed loop, so only the walk and the by-name reads are measured.
    pj::Value root = pj::parse(doc.text);
    pj::Object& tables = root.asObject();
    std::size_t rows = 0;
    for (auto _ : state) {
        int64_t ints = 0;
        std::size_t chars = 0;
        // Reset each iteration, so after the loop rows holds the count of one full walk.
        rows = 0;
        for (std::size_t t = 0; t < doc.tables.size(); ++t) {
            const auto& names = doc.reads[t];
            for (pj::Value& row : tables.arr(doc.tables[t])) {
                pj::Object& r = row.asObject();
                // Only the first name is read as an integer, since it always names the Int column
                // "codigo".
                ints += r.integer(names[0]);
                chars += r[names[1]].asString().size();
                chars += r[names[2]].asString().size();
                chars += r[names[3]].asString().size();
                chars += r[names[4]].asString().size();
                ++rows;
            }
        }
        benchmark::DoNotOptimize(ints);
        benchmark::DoNotOptimize(chars);
    }
    // Items are rows read, so per-row cost compares directly with the nlohmann side.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * rows));
}

// Strings come back as they are, null as empty and any other value as its dumped text, so every
// read yields a length to add.
std::string nlohmannText(const nlohmann::json& v) {
    if (v.is_string()) return v.get_ref<const std::string&>();
    if (v.is_null()) return {};
    return v.dump();
}

void BM_Access_Nlohmann(benchmark::State& state) {
    const Document& doc = document();
    const nlohmann::json root = nlohmann::json::parse(doc.text);
    std::size_t rows = 0;
    for (auto _ : state) {
        int64_t ints = 0;
        std::size_t chars = 0;
        rows = 0;
        for (std::size_t t = 0; t < doc.tables.size(); ++t) {
            const auto& names = doc.reads[t];
            for (const nlohmann::json& r : root[doc.tables[t]]) {
                // The first name is always "codigo", so get<int64_t> reads an integer just as the
                // other side does.
                ints += r[names[0]].get<int64_t>();
                chars += nlohmannText(r[names[1]]).size();
                chars += nlohmannText(r[names[2]]).size();
                chars += nlohmannText(r[names[3]]).size();
                chars += nlohmannText(r[names[4]]).size();
                ++rows;
            }
        }
        benchmark::DoNotOptimize(ints);
        benchmark::DoNotOptimize(chars);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * rows));
}

// Each pair is registered under the names main passes to printRatio.
BENCHMARK(BM_Parse_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Parse_Nlohmann)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Write_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Write_Nlohmann)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Access_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Access_Nlohmann)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

    // Forces the document to be built here, before the summary and before any timing.
    const Document& doc = document();
    std::size_t rows = 0;
    // A separate parse, used only to count rows for the printed summary.
    const nlohmann::json probe = nlohmann::json::parse(doc.text);
    for (const auto& t : doc.tables)
        rows += probe[t].size();
    std::printf("document: %.2f MB, %zu tables, %zu rows\n",
                static_cast<double>(doc.text.size()) / (1024 * 1024), doc.tables.size(), rows);

    // Keeps the results so printRatio can pair them by benchmark name once all have run.
    pdv::bench::CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\nours / nlohmann (lower is better)\n");
    using pdv::bench::printRatio;
    printRatio(reporter, "parse ratio:", "BM_Parse_Ours", "BM_Parse_Nlohmann", "  (goal <= 2x)");
    printRatio(reporter, "write ratio:", "BM_Write_Ours", "BM_Write_Nlohmann", "  (goal <= 2x)");
    printRatio(reporter, "access ratio:", "BM_Access_Ours", "BM_Access_Nlohmann", "");
    return 0;
}
