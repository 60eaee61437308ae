/*
 * Builds the give-back list of a conditional's items and marks returned quantities on it from
 * scanned codes. DefinirCamposDevolucao adds the fields from kCampos; CarregarItensDevolucao then
 * appends one row per JSON element with nothing given back yet. LerCodigoDevolucao raises
 * qtde_devolvida on the matching rows, and SomarDevolucao totals the two quantity columns for the
 * window. The loader, scanner and summer all find fields by name, so DefinirCamposDevolucao must
 * run on the table before any of them.
 */
#include "conditional/devolucao_condicional.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "platform/dialogs/dialogs.h"
#include "platform/format/format.h"
#include "platform/text/ascii.h"
#include "platform/text/numbers.h"
#include "startup/session/rotinas_entrada.h"
#include "startup/session/tobrik_pdv_sessao.h"
#include "startup/session/untCasasDecimais.h"

namespace pdv::conditional {

namespace {

namespace json = platform::json;
namespace table = platform::table;
using platform::text::trimBlanks;

// One list field: the name the other functions look it up by and its table type.
struct Campo {
    const char* nome;
    table::FieldType tipo;
};

// The fields are added in this order, so column indices follow it.
constexpr Campo kCampos[] = {
    {"produto_id", table::FieldType::Integer},   {"descricao", table::FieldType::String},
    {"id", table::FieldType::Integer},           {"gtin", table::FieldType::String},
    {"gtin_grade", table::FieldType::String},    {"codigo_interno", table::FieldType::String},
    {"valor_unitario", table::FieldType::Float}, {"data_inclusao", table::FieldType::String},
    {"grade_1", table::FieldType::String},       {"grade_2", table::FieldType::String},
    {"grade_id", table::FieldType::Integer},     {"qtde_devolvida", table::FieldType::Float},
    {"quantidade", table::FieldType::Float},
};

// Quantities are compared and kept at the places a quantity has.
double emQuantidade(double valor) {
    return startup::ArredondarDecimal(7, "Q", valor);
}

// Characters 2 to 7 of an 8-character code, when they are six digits.
std::optional<int64_t> seisDigitos(const std::string& codigo) {
    // Only called with 8-character codes, so this takes indices 1 to 6 and never reads the eighth
    // character; "90001234" gives "000123".
    const std::string meio = codigo.substr(1, 6);
    if (!std::all_of(meio.begin(), meio.end(), [](unsigned char c) { return std::isdigit(c); }))
        return std::nullopt;
    // Leading zeros fall away in the number: "000123" becomes 123.
    return platform::text::parseWhole(meio);
}

}  // namespace

void DefinirCamposDevolucao(table::Table& itens) {
    for (const Campo& c : kCampos) {
        const int coluna = itens.addField(c.nome, c.tipo);
        // Every field except qtde_devolvida is locked, so the operator can change only what is
        // given back.
        itens.setFieldReadOnly(coluna, std::string_view(c.nome) != "qtde_devolvida");
    }
}

void CarregarItensDevolucao(table::Table& itens, const json::Array& elementos) {
    // The session supplies the date format and the conversion used for data_inclusao below.
    startup::TSessao& sessao = startup::Sessao();
    for (const json::Value& v : elementos) {
        const json::Object& e = v.asObject();
        itens.append();
        itens.field("produto_id").setJson(e["produto_id"]);
        itens.field("descricao").setJson(e["descricao"]);
        itens.field("id").setJson(e["condicional_item_id"]);
        itens.field("gtin").setString(e["gtin"].asString());
        itens.field("gtin_grade").setString(e["gtin_grade"].asString());
        itens.field("codigo_interno").setString(e["codigo_grade"].asString());
        itens.field("valor_unitario").setJson(e["valor_final"]);
        const std::string inclusao = e["data_inclusao"].asString();
        // An empty date is not converted, so data_inclusao stays unset for that row.
        if (!inclusao.empty()) {
            try {
                itens.field("data_inclusao")
                    .setString(platform::format::formatDateTime(sessao.FormatoDataHora(),
                                                                sessao.ConverterData(inclusao)));
            } catch (const std::exception&) {
                // a date that does not read is shown empty
            }
        }
        itens.field("grade_1").setString(e["grade_1"].asString());
        itens.field("grade_2").setString(e["grade_2"].asString());
        itens.field("grade_id").setJson(e["grade_id"]);
        // Every loaded row starts with nothing given back; only scans or edits raise it.
        itens.field("qtde_devolvida").setFloat(0);
        itens.field("quantidade").setJson(e["quantidade"]);
        itens.post();
    }
    // Puts the cursor back on the first row after the appends.
    itens.first();
}

bool LerCodigoDevolucao(table::Table& itens, const std::string& texto) {
    std::string codigo = texto;
    // The code is upper-cased before the quantity is split off, so a lowercase "x" separator also
    // works, and letter codes are compared in upper case against gtin, gtin_grade and
    // codigo_interno.
    std::transform(codigo.begin(), codigo.end(), codigo.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    double quantidade = 1;
    bool porValor = false;
    startup::LerQuantidadeCodigo(codigo, quantidade, porValor);
    // The code left after the quantity is trimmed and cut to 20 characters.
    codigo = std::string(trimBlanks(codigo)).substr(0, 20);
    // resto is what is still to be placed; it goes down as matching rows take their share.
    double resto = quantidade;
    // A quantity of 0 places nothing, but its code must still name a row.
    const bool semQuantidade = resto <= 0;

    std::optional<std::string> chaveCodigo;
    std::optional<int64_t> chaveGrade;
    // "90001234" makes chaveGrade 123 (a grade_id); "80001234" makes chaveCodigo "123" (a product
    // id). An 8-character code with a non-digit among its middle six keeps neither key and is
    // matched whole below.
    if (codigo.size() == 8 && (codigo[0] == '9' || codigo[0] == '8')) {
        if (const std::optional<int64_t> numero = seisDigitos(codigo)) {
            if (codigo[0] == '9')
                chaveGrade = *numero;
            else
                chaveCodigo = std::to_string(*numero);
        }
    }
    if (!chaveCodigo && !chaveGrade) chaveCodigo = codigo;

    const int cProduto = itens.fieldIndex("produto_id");
    const int cGrade = itens.fieldIndex("grade_id");
    const int cDevolvida = itens.fieldIndex("qtde_devolvida");
    const int cQuantidade = itens.fieldIndex("quantidade");
    bool algum = false;
    bool ultimoCombinou = false;
    // The scan stops once everything is placed, or, for a quantity of 0, at the first matching
    // row.
    for (int r = 0; r < itens.recordCount() && (resto > 0 || (semQuantidade && !algum)); ++r) {
        bool combina = false;
        if (chaveCodigo) {
            const std::string chave(trimBlanks(*chaveCodigo));
            const std::optional<int64_t> numero = platform::text::parseWhole(chave);
            // The numeric form drops leading zeros, so "00042" matches produto_id 42; the other
            // three columns are compared as text exactly as typed.
            combina = std::to_string(numero.value_or(0)) == itens.cell(r, cProduto).asString() ||
                      chave == itens.cell(r, itens.fieldIndex("gtin")).asString() ||
                      chave == itens.cell(r, itens.fieldIndex("gtin_grade")).asString() ||
                      chave == itens.cell(r, itens.fieldIndex("codigo_interno")).asString();
        } else {
            combina = itens.cell(r, cGrade).asInteger() == *chaveGrade;
        }
        // Kept for the final result: when the loop ends with quantity left over it has run through
        // every row, so this tells whether the table's last row matched.
        ultimoCombinou = combina;
        if (!combina) continue;
        algum = true;
        // A quantity of 0 only checks that the code names a row; nothing is written.
        if (semQuantidade) break;
        const double devolvida = itens.cell(r, cDevolvida).asFloat();
        const double tem = itens.cell(r, cQuantidade).asFloat();
        // Whole remainder fits: with tem 3, devolvida 1, resto 1, the row becomes 2 and resto 0.
        if (emQuantidade(devolvida + resto) <= emQuantidade(tem)) {
            itens.cell(r, cDevolvida).setFloat(emQuantidade(devolvida + resto));
            resto = 0;
        } else if (emQuantidade(devolvida) < emQuantidade(tem)) {
            const double falta = emQuantidade(tem - devolvida);
            itens.cell(r, cDevolvida).setFloat(emQuantidade(tem));
            resto = emQuantidade(resto - falta);
        }
    }
    // Only reported when some row matched; quantities already placed stay marked.
    if (resto > 0 && algum)
        platform::dialogs::information(
            "Quantidade Superior ao esperado: " +
            platform::format::formatFloat(startup::MascaraDecimal(7, "Q", false, false), resto));
    if (!algum) platform::dialogs::information("Produto não localizado");
    // For a quantity of 0 the result is whether any row matched.
    if (semQuantidade) return algum;
    return resto <= 0 || ultimoCombinou;
}

TotaisDevolucao SomarDevolucao(const table::Table& itens) {
    TotaisDevolucao t;
    // Each row adds what the customer holds and what is being given back; pendente() on the result
    // is their difference.
    for (int r = 0; r < itens.recordCount(); ++r) {
        t.quantidade += itens.cell(r, itens.fieldIndex("quantidade")).asFloat();
        t.devolvendo += itens.cell(r, itens.fieldIndex("qtde_devolvida")).asFloat();
    }
    return t;
}

}  // namespace pdv::conditional
