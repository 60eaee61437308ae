/*
 * Defines the fields of three conditional lists: the summary list, the full list with items, and
 * the product list. It also sums the pending total and checks whether a report template file
 * exists. It builds three A4 landscape reports from those tables. Each report builder turns table
 * rows into rep::Record entries: formatted text for display, plus raw "v_" numbers that the sum
 * expressions total. It then sorts the rows where needed, puts together the bands (page header
 * from relatorio, column titles, detail, groups, summary) and passes the report and rows to
 * rep::layout.
 */
#include "conditional/listagem_condicional.h"

#include <QDateTime>
#include <QString>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <span>
#include <vector>

#include "platform/format/money.h"
#include "platform/format/shop_clock.h"
#include "platform/table/campos_lista.h"
#include "startup/base/rotinas.h"

namespace pdv::conditional {

namespace {

namespace rep = platform::report;
using platform::table::FieldType;
using platform::table::Table;

using namespace platform::table::abreviacoes;

// A field to add. An empty titulo leaves the field without a caption.
struct Campo {
    const char* nome;
    FieldType tipo;
    const char* titulo = "";
};

// The list's fields: the grid's columns first, in its order, then the rest.
const Campo kLista[] = {
    {"id", I, "Documento"},
    {"old_id", I, "OLD ID"},
    {"data_emissao", DT, "Emissão"},
    {"data_conclusao", DT, "Conclusão"},
    {"dataatualizacao", DT, "Atualização"},
    {"cli_nome", S, "Cliente"},
    {"vend_nome", S, "Vendedor"},
    {"status", S, "Status"},
    {"dias", S, "Dias"},
    {"total_pendente", M, "Total Pendente"},
    {"total_vendido", M, "Total Vendido"},
    {"n_operacao", S, "Operação"},
    {"nomeresumido", S, "Empresa"},
    {"n_operador", S, "Operador"},
    {"cliente_id", I},
    {"pecas", F},
    {"endereco", S},
    {"numero", S},
    {"bairro", S},
    {"cidade", S},
    {"uf", S},
    {"cpf_cnpj", S},
    {"rg_ie", S},
    {"fone", S},
    {"complemento", S},
};

// The item fields added to the full list after the conditional's own fields.
const Campo kItensCompleta[] = {
    {"quantidade", F}, {"descricao", S}, {"produto_id", I}, {"grade_id", I}, {"valor_unitario", F},
    {"subtotal", F},   {"gtin", S},      {"n_marca", S},    {"un", S},       {"grade_1", S},
    {"grade_2", S},
};

// The fields of the product list, with one row per product held on a conditional.
const Campo kProdutos[] = {
    {"produto_id", I}, {"descricao", S},  {"n_marca", S},      {"n_cliente", S},    {"valor_unitario", F},
    {"quantidade", F}, {"un", S},         {"nomeresumido", S}, {"saldo_global", F}, {"saldo_grade", F},
    {"grade_1", S},    {"grade_2", S},    {"dias", S},         {"fone", S},         {"id", I},
    {"status", S},     {"cliente_id", I},
};

// Names already present are skipped, so overlapping arrays or repeated calls never add a field
// twice.
void definir(Table& t, std::span<const Campo> campos) {
    for (const Campo& c : campos)
        if (!t.hasField(c.nome)) t.addField(c.nome, c.tipo, c.titulo);
}

// ---- rows of a report

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

// A field missing from the table reads as empty text, and numero reads it as 0, so the reports
// also work on tables that lack some fields.
std::string celula(const Table& t, int linha, const char* campo) {
    const int c = t.fieldIndex(campo);
    return c < 0 ? std::string() : t.cell(linha, c).asString();
}

double numero(const Table& t, int linha, const char* campo) {
    const int c = t.fieldIndex(campo);
    return c < 0 ? 0.0 : t.cell(linha, c).asFloat();
}

// A stored date and time ("yyyy-mm-dd hh:mm:ss.zzz") as "dd/mm/yyyy hh:mm"; empty stays empty.
QString dataHora(const std::string& texto) {
    // Only the first 19 characters are read, so milliseconds are dropped. Empty or unreadable text
    // gives an invalid time and so an empty string.
    const QDateTime d = platform::format::readShopWallTime(q(texto.substr(0, 19)), "yyyy-MM-dd HH:mm:ss");
    return d.isValid() ? d.toString("dd/MM/yyyy HH:mm") : QString();
}

QString inteiro(double v) {
    // Rounds to the nearest whole number, with halves away from zero, so 2.5 shows as 3.
    return QString::number(static_cast<int64_t>(std::llround(v)));
}

// A quantity: whole numbers without places, otherwise three.
QString quantidade(double v) {
    // A value within 1e-9 of a whole number counts as whole, so 2.0000000001 shows as "2" while
    // 2.5 keeps three places.
    return std::fabs(v - std::round(v)) < 1e-9 ? inteiro(v) : rep::decimalBr(v, 3);
}

// Copies each named field as text under the same key, giving the detail band's field expressions
// their values.
rep::Record registro(const Table& t, int linha, std::initializer_list<const char*> textos) {
    rep::Record r;
    for (const char* nome : textos)
        r.fields[QString::fromUtf8(nome)] = q(celula(t, linha, nome));
    return r;
}

// ---- bands

struct Coluna {
    // Used both as the record field shown and as the label item's name.
    const char* campo;
    const char* titulo;
    // Width in report units; each column starts where the previous one ends.
    double largura;
    rep::Align alinhamento = rep::Align::Left;
};

// The printable width: page width less both margins, changed from millimetres to report units.
double larguraUtil(const rep::PageSettings& p) {
    return rep::mm(p.widthMm - p.leftMm - p.rightMm);
}

// Each title is 4 units narrower than its column, which leaves a gap before the next one. The rule
// sits at y 19 in a band 20 high.
rep::Band cabecalhoColunas(std::span<const Coluna> colunas, double largura) {
    rep::Band b;
    b.height = 20;
    double x = 0;
    for (const Coluna& c : colunas) {
        b.add(rep::Item::label(QString("t_") + c.campo, x, 2, c.largura - 4, 16, c.titulo,
                               rep::fontOf(8, true), c.alinhamento));
        x += c.largura;
    }
    b.add(rep::Item::line(0, 19, largura, 19));
    return b;
}

// Each label reads the record field of the same name, at the same x positions as cabecalhoColunas,
// so titles and values line up.
rep::Band detalhe(std::span<const Coluna> colunas) {
    rep::Band b;
    b.height = 16;
    double x = 0;
    for (const Coluna& c : colunas) {
        b.add(rep::Item::label(c.campo, x, 1, c.largura - 4, 14, rep::field(c.campo), rep::fontOf(8),
                               c.alinhamento));
        x += c.largura;
    }
    return b;
}

// The title takes the left 70% of the width, and the page number and print time share the right
// 30%. The time is read once, when this band is built.
rep::Band cabecalhoPagina(const QString& titulo, double largura) {
    rep::Band b;
    b.height = 40;
    b.add(rep::Item::label("titulo", 0, 0, largura * 0.7, 22, titulo, rep::fontOf(13, true)));
    b.add(rep::Item::label("pagina", largura * 0.7, 4, largura * 0.3, 16, rep::pageNumber(), rep::fontOf(8),
                           rep::Align::Right));
    const QString agora = platform::format::shopNow().toString("dd/MM/yyyy HH:mm");
    b.add(rep::Item::label("emitido", largura * 0.7, 20, largura * 0.3, 14, "Emitido em " + agora,
                           rep::fontOf(7), rep::Align::Right));
    b.add(rep::Item::line(0, 38, largura, 38, 1.5));
    return b;
}

// Every report shares the A4 landscape page and this page header sized to its printable width.
rep::Report relatorio(const QString& titulo) {
    rep::Report r;
    r.title = titulo;
    r.page = rep::PageSettings::a4Landscape();
    r.pageHeader = cabecalhoPagina(titulo, larguraUtil(r.page));
    return r;
}

// Zero places shows a whole number, rounded; any other count uses decimalBr with that many places.
std::function<QString(double)> comCasas(int casas) {
    return [casas](double v) { return casas == 0 ? inteiro(v) : rep::decimalBr(v, casas); };
}

}  // namespace

void DefinirListaCondicional(Table& lista) {
    definir(lista, kLista);
}

// Adds the list fields except old_id and pecas, without captions, then the item fields.
void DefinirListaCompleta(Table& lista) {
    for (const Campo& c : kLista)
        if (std::string(c.nome) != "old_id" && std::string(c.nome) != "pecas" && !lista.hasField(c.nome))
            lista.addField(c.nome, c.tipo);
    definir(lista, kItensCompleta);
}

void DefinirListaProdutos(Table& lista) {
    definir(lista, kProdutos);
}

// Without a total_pendente column the loop never runs and the total is 0. Otherwise each row is
// added through somaSeCouber.
std::optional<int64_t> TotalPendente(const Table& lista) {
    const int c = lista.fieldIndex("total_pendente");
    std::optional<int64_t> total = 0;
    for (int r = 0; c >= 0 && r < lista.recordCount(); ++r)
        total = platform::format::somaSeCouber(total, lista.cell(r, c).asCurrency());
    return total;
}

// The template is looked for in the frx folder under the application folder. The error_code form
// means a filesystem error is reported as a missing template rather than thrown.
std::optional<std::string> ModeloAusente(const char* arquivo) {
    const std::filesystem::path caminho = std::filesystem::path(startup::PastaAplicacao()) / "frx" / arquivo;
    std::error_code erro;
    if (std::filesystem::is_regular_file(caminho, erro)) return std::nullopt;
    return std::string("Modelo de relatório não encontrado: frx/") + arquivo;
}

// One row per conditional, sorted by client name. The summary shows the row count, total pieces
// and total pending.
rep::Document RelatorioSimples(const Table& lista) {
    rep::Rows linhas;
    for (int l = 0; l < lista.recordCount(); ++l) {
        rep::Record r =
            registro(lista, l, {"id", "cli_nome", "vend_nome", "status", "n_operacao", "fone", "dias"});
        // The display fields hold formatted text, and the "v_" fields hold the numbers the summary
        // sums.
        r.fields["data_emissao"] = dataHora(celula(lista, l, "data_emissao"));
        r.fields["pecas"] = inteiro(numero(lista, l, "pecas"));
        r.fields["total_pendente"] = rep::decimalBr(numero(lista, l, "total_pendente"));
        r.fields["v_pendente"] = numero(lista, l, "total_pendente");
        r.fields["v_pecas"] = static_cast<double>(std::llround(numero(lista, l, "pecas")));
        // The street, number, city and state come out as "Rua A, 10 - Cidade/UF". The number is
        // added only after a street, and the city part only when there is a city.
        QString endereco = q(celula(lista, l, "endereco"));
        if (!endereco.isEmpty()) endereco += ", " + q(celula(lista, l, "numero"));
        if (!celula(lista, l, "cidade").empty())
            endereco += " - " + q(celula(lista, l, "cidade")) + "/" + q(celula(lista, l, "uf"));
        r.fields["endereco"] = endereco;
        linhas.push_back(std::move(r));
    }
    // A stable, case-insensitive sort: rows of the same client keep their table order.
    std::stable_sort(linhas.begin(), linhas.end(), [](const rep::Record& a, const rep::Record& b) {
        return a.text("cli_nome").compare(b.text("cli_nome"), Qt::CaseInsensitive) < 0;
    });
    // The widths add up to 1047, the span the summary's total label ends at.
    static const Coluna colunas[] = {
        {"id", "Documento", 70},
        {"data_emissao", "Emissão", 100},
        {"cli_nome", "Cliente", 200},
        {"fone", "Fone", 95},
        {"endereco", "Endereço", 220},
        {"vend_nome", "Vendedor", 130},
        {"status", "Status", 70},
        {"pecas", "Peças", 45, rep::Align::Right},
        {"dias", "Dias", 40, rep::Align::Right},
        {"total_pendente", "Total Pendente", 77, rep::Align::Right},
    };
    rep::Report r = relatorio("Condicionais - Lista Simples");
    const double largura = larguraUtil(r.page);
    r.body.columnHeader = cabecalhoColunas(colunas, largura);
    r.body.detail = detalhe(colunas);
    rep::Band fim;
    fim.height = 24;
    fim.add(rep::Item::line(0, 2, largura, 2));
    // Counts the rows handed to the report.
    fim.add(rep::Item::label("registros", 0, 6, 300, 16, rep::Expr([](const rep::Context& c) {
                                 return "Registro(s): " + QString::number(c.reportRows.size());
                             }),
                             rep::fontOf(8, true)));
    fim.add(rep::Item::label("total_pecas", 835, 6, 45, 16,
                             rep::sumOf("v_pecas", rep::SumScope::Report, comCasas(0)), rep::fontOf(8, true),
                             rep::Align::Right));
    // Sums v_pendente as money, and the label ends at 1047, the right edge of the Total Pendente
    // column.
    fim.add(rep::Item::label("total_geral", 880, 6, 167, 16,
                             rep::moneySumOf("v_pendente", rep::SumScope::Report,
                                             [](std::optional<platform::format::Centesimos4> v) {
                                                 return "Total Pendente: " + rep::moneyBr(v);
                                             }),
                             rep::fontOf(8, true), rep::Align::Right));
    r.body.summary = fim;
    return rep::layout(r, linhas);
}

// One row per item of each conditional, grouped by document with its header and totals; the rows
// are not sorted here, so they keep the table's order.
rep::Document RelatorioCompleto(const Table& completa) {
    rep::Rows linhas;
    for (int l = 0; l < completa.recordCount(); ++l) {
        rep::Record r = registro(completa, l,
                                 {"id", "cli_nome", "vend_nome", "status", "n_operacao", "fone", "cpf_cnpj",
                                  "descricao", "un", "gtin", "n_marca", "dias"});
        // A row with no produto_id above 0 carries only its conditional: its detail line is hidden
        // below, but it still feeds the group header.
        const bool temItem = numero(completa, l, "produto_id") > 0;
        r.fields["tem_item"] = temItem;
        r.fields["produto_id"] = temItem ? q(celula(completa, l, "produto_id")) : QString();
        QString grade = q(celula(completa, l, "grade_1"));
        if (!celula(completa, l, "grade_2").empty()) grade += " / " + q(celula(completa, l, "grade_2"));
        r.fields["grade"] = grade;
        r.fields["data_emissao"] = dataHora(celula(completa, l, "data_emissao"));
        r.fields["quantidade"] = quantidade(numero(completa, l, "quantidade"));
        r.fields["valor_unitario"] = rep::decimalBr(numero(completa, l, "valor_unitario"));
        r.fields["subtotal"] = rep::decimalBr(numero(completa, l, "subtotal"));
        r.fields["v_quantidade"] = numero(completa, l, "quantidade");
        r.fields["v_subtotal"] = numero(completa, l, "subtotal");
        // Unlike the simple list, the separators are always written, even when parts are empty.
        QString endereco = q(celula(completa, l, "endereco")) + ", " + q(celula(completa, l, "numero"));
        if (!celula(completa, l, "complemento").empty())
            endereco += ", " + q(celula(completa, l, "complemento"));
        endereco += " - " + q(celula(completa, l, "bairro")) + " - " + q(celula(completa, l, "cidade")) +
                    "/" + q(celula(completa, l, "uf"));
        r.fields["endereco"] = endereco;
        linhas.push_back(std::move(r));
    }
    // The widths add up to 1020.
    static const Coluna colunas[] = {
        {"produto_id", "Código", 70},
        {"descricao", "Descrição", 330},
        {"grade", "Grade", 130},
        {"n_marca", "Marca", 120},
        {"un", "UN", 40},
        {"quantidade", "Quantidade", 90, rep::Align::Right},
        {"valor_unitario", "Valor Unitário", 120, rep::Align::Right},
        {"subtotal", "Subtotal", 120, rep::Align::Right},
    };
    rep::Report r = relatorio("Condicionais - Lista Completa");
    const double largura = larguraUtil(r.page);
    rep::Group g = rep::groupBy("id");
    rep::Band cab;
    cab.height = 52;
    // A box 30 high holds the document, client, date, address, phone and seller lines; the column
    // titles go under it in the same 52-high group header.
    cab.add(rep::Item::rect(0, 2, largura, 30));
    cab.add(rep::Item::label("g_documento", 4, 4, 250, 14, rep::Expr([](const rep::Context& c) {
                                 return c.row->text("n_operacao") + " " + c.row->text("id") + " - " +
                                        c.row->text("status");
                             }),
                             rep::fontOf(9, true)));
    cab.add(rep::Item::label("g_cliente", 260, 4, 420, 14, rep::field("cli_nome"), rep::fontOf(9, true)));
    cab.add(rep::Item::label("g_emissao", 690, 4, 200, 14, rep::Expr([](const rep::Context& c) {
                                 return "Emissão: " + c.row->text("data_emissao");
                             })));
    cab.add(rep::Item::label("g_dias", 900, 4, 140, 14, rep::Expr([](const rep::Context& c) {
                                 return "Dias: " + c.row->text("dias");
                             })));
    cab.add(rep::Item::label("g_endereco", 4, 17, 560, 14, rep::field("endereco"), rep::fontOf(8)));
    cab.add(rep::Item::label("g_fone", 570, 17, 200, 14, rep::Expr([](const rep::Context& c) {
                                 return "Fone: " + c.row->text("fone");
                             })));
    cab.add(rep::Item::label("g_vendedor", 780, 17, 260, 14, rep::Expr([](const rep::Context& c) {
                                 return "Vendedor: " + c.row->text("vend_nome");
                             })));
    rep::Band titulos = cabecalhoColunas(colunas, largura);
    // Moves the column titles down by 32, so the titles sit at y 34 and their rule at 51, below
    // the box.
    for (rep::Item& i : titulos.items)
        i.y += 32;
    cab.items.insert(cab.items.end(), titulos.items.begin(), titulos.items.end());
    g.header = cab;
    rep::Band rodape;
    rodape.height = 24;
    // The group footer shows the pieces and the money total of one document, summed from the raw
    // "v_" fields.
    rodape.add(rep::Item::label(
        "g_pecas", 0, 2, 860, 16,
        rep::sumOf("v_quantidade", rep::SumScope::Group, [](double v) { return "Peças: " + quantidade(v); }),
        rep::fontOf(8, true), rep::Align::Right));
    rodape.add(rep::Item::label("g_total", 860, 2, 187, 16,
                                rep::moneySumOf("v_subtotal", rep::SumScope::Group,
                                                [](std::optional<platform::format::Centesimos4> v) {
                                                    return "Total: " + rep::moneyBr(v);
                                                }),
                                rep::fontOf(8, true), rep::Align::Right));
    g.footer = rodape;
    r.body.groups.push_back(std::move(g));
    r.body.detail = detalhe(colunas);
    // Hides every detail item on rows without an item, so a conditional with no items shows only
    // its header and footer.
    for (rep::Item& i : r.body.detail.items)
        i.visible = [](const rep::Context& c) { return c.row && c.row->value("tem_item").toBool(); };
    rep::Band fim;
    fim.height = 24;
    fim.add(rep::Item::line(0, 2, largura, 2, 1.5));
    fim.add(rep::Item::label("total_pecas", 0, 6, 860, 16,
                             rep::sumOf("v_quantidade", rep::SumScope::Report,
                                        [](double v) { return "Total de peças: " + quantidade(v); }),
                             rep::fontOf(8, true), rep::Align::Right));
    fim.add(rep::Item::label("total_geral", 860, 6, 187, 16,
                             rep::moneySumOf("v_subtotal", rep::SumScope::Report,
                                             [](std::optional<platform::format::Centesimos4> v) {
                                                 return "Total Geral: " + rep::moneyBr(v);
                                             }),
                             rep::fontOf(8, true), rep::Align::Right));
    r.body.summary = fim;
    return rep::layout(r, linhas);
}

// One row per held product, grouped by product with a footer of pieces and balance, plus a report
// total of pieces.
rep::Document RelatorioItens(const Table& produtos) {
    rep::Rows linhas;
    for (int l = 0; l < produtos.recordCount(); ++l) {
        rep::Record r = registro(
            produtos, l,
            {"produto_id", "descricao", "n_marca", "n_cliente", "un", "dias", "fone", "id", "status"});
        QString grade = q(celula(produtos, l, "grade_1"));
        if (!celula(produtos, l, "grade_2").empty()) grade += " / " + q(celula(produtos, l, "grade_2"));
        r.fields["grade"] = grade;
        r.fields["quantidade"] = quantidade(numero(produtos, l, "quantidade"));
        r.fields["valor_unitario"] = rep::decimalBr(numero(produtos, l, "valor_unitario"));
        r.fields["saldo_global"] = quantidade(numero(produtos, l, "saldo_global"));
        r.fields["v_quantidade"] = numero(produtos, l, "quantidade");
        // The product id as a number, used to break ties when sorting.
        r.fields["v_produto"] = static_cast<qlonglong>(numero(produtos, l, "produto_id"));
        linhas.push_back(std::move(r));
    }
    // Sorts by description, without regard to case, and then by product id, so the rows of one
    // product are next to each other for the produto_id grouping.
    std::stable_sort(linhas.begin(), linhas.end(), [](const rep::Record& a, const rep::Record& b) {
        const int c = a.text("descricao").compare(b.text("descricao"), Qt::CaseInsensitive);
        if (c != 0) return c < 0;
        return a.value("v_produto").toLongLong() < b.value("v_produto").toLongLong();
    });
    // The widths add up to 1047.
    static const Coluna colunas[] = {
        {"produto_id", "Código", 65},
        {"descricao", "Descrição", 270},
        {"grade", "Grade", 110},
        {"n_marca", "Marca", 100},
        {"n_cliente", "Cliente", 190},
        {"fone", "Fone", 95},
        {"id", "Documento", 65},
        {"dias", "Dias", 37, rep::Align::Right},
        {"quantidade", "Qtde", 50, rep::Align::Right},
        {"valor_unitario", "Valor", 65, rep::Align::Right},
    };
    rep::Report r = relatorio("Condicionais - Lista de Itens");
    const double largura = larguraUtil(r.page);
    r.body.columnHeader = cabecalhoColunas(colunas, largura);
    r.body.detail = detalhe(colunas);
    rep::Group g = rep::groupBy("produto_id");
    rep::Band rodape;
    rodape.height = 20;
    rodape.add(rep::Item::line(600, 1, largura, 1, 1, true));
    // Gives the pieces the group holds, with the description and saldo_global taken from the row
    // in context, e.g. "Peças de CAMISA: 3   Saldo: 10".
    rodape.add(rep::Item::label("g_pecas", 0, 3, 982, 14, rep::Expr([](const rep::Context& c) {
                                    return "Peças de " + c.row->text("descricao") + ": " +
                                           quantidade(c.sum("v_quantidade", rep::SumScope::Group)) +
                                           "   Saldo: " + c.row->text("saldo_global");
                                }),
                                rep::fontOf(8, true), rep::Align::Right));
    g.footer = rodape;
    r.body.groups.push_back(std::move(g));
    rep::Band fim;
    fim.height = 24;
    fim.add(rep::Item::line(0, 2, largura, 2, 1.5));
    // The report total of pieces over every row, in the same format as quantidade.
    fim.add(rep::Item::label("total_pecas", 0, 6, 982, 16,
                             rep::sumOf("v_quantidade", rep::SumScope::Report,
                                        [](double v) { return "Total de peças: " + quantidade(v); }),
                             rep::fontOf(8, true), rep::Align::Right));
    r.body.summary = fim;
    return rep::layout(r, linhas);
}

}  // namespace pdv::conditional
