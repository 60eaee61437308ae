/*
 * Lays out the sale document for a dot-matrix printer on a custom 210 × 139 page.
 * MontarDavMatricial puts the header as the title band, takes the column header and rows from the
 * kColunas table, and makes the totals footer the summary band. It returns these with one record
 * per item. ImprimirDavMatricial asks the unit-values question, builds, lays out and prints.
 * Because captions and detail labels both come from kColunas, they share edges. regua draws rules
 * as runs of a character measured in the printer font.
 */
#include "printing/relatorios/dav_matricial.h"

#include <QFontMetricsF>

#include <stdexcept>

#include "platform/report/font.h"
#include "platform/report/layout.h"
#include "printing/texto_impressao.h"

namespace pdv::printing {

namespace json = platform::json;
namespace report = platform::report;
using report::Align;
using report::Band;
using report::Item;

namespace {

// The dot-matrix printer's fonts: "Draft 6cpi" (wide) and "Draft 17cpi" (condensed), drawn with
// a monospaced face of about the same pitch.
const report::Font kDraft6{QStringLiteral("Courier New"), 11};
// The condensed draft font, used for most lines, the rows and the rules.
const report::Font kDraft17{QStringLiteral("Courier New"), 7};

// The column captions: a little narrower, so "Valor Unitario" fits its column.
const report::Font kTitulos{QStringLiteral("Courier New"), 6};

// The width the report's bands take, in report pixels.
constexpr double kLargura = 772;

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

// A rule of characters filling the width in that font.
Item regua(const QString& nome, double y, QChar caractere, const report::Font& fonte) {
    // regua measures the character on the layout device and fits whole copies into the width less
    // 2. For example, an advance of 5 gives int(770 / 5) = 154 characters. A zero advance gives an
    // empty label instead of a division by zero.
    const QFontMetricsF m(report::qtFont(fonte), &report::layoutDevice());
    const double passo = m.horizontalAdvance(caractere);
    const int quantos = passo > 0 ? int((kLargura - 2) / passo) : 0;
    return Item::label(nome, 0, y, kLargura, report::lineHeight(fonte), QString(quantos, caractere), fonte);
}

// A label whose right edge is at direita.
Item aDireita(const QString& nome, double direita, double y, double largura, report::Expr texto,
              const report::Font& fonte) {
    return Item::label(nome, direita - largura, y, largura, report::lineHeight(fonte), std::move(texto),
                       fonte, Align::Right);
}

Band cabecalho(json::Object& doc) {
    json::Object& empresa = doc.obj("empresa");
    json::Object& cliente = doc.obj("cliente");
    const double h6 = report::lineHeight(kDraft6);
    const double h17 = report::lineHeight(kDraft17);

    // The series (three digits) and the number (nine digits) are joined with no separator. For
    // example, series 3 and document 123 give "003000000123". Both are read as integers here.
    const QString documento = q(doc.str("n_modelo_documento_abreviado")) + ":" +
                              q(FormatarInteiro(doc.integer("serie_id"), "000")) +
                              q(FormatarInteiro(doc.integer("documento"), "000000000"));
    QString data;
    // Only std::invalid_argument is caught. Any other exception from the date still stops the
    // layout.
    try {
        data = q(DataEmissaoDav(doc));
    } catch (const std::invalid_argument&) {
        data.clear();  // a missing or unreadable date prints an empty field
    }

    Band b;
    b.height = 164;
    double y = 0;
    // Each centred line spans the whole width in the wide font and moves y down by its line
    // height.
    auto centrada = [&](const char* nome, const QString& texto) {
        b.add(Item::label(nome, 0, y, kLargura, h6, texto, kDraft6, Align::Center));
        y += h6;
    };
    centrada("lTipoRelatorio", q(doc.str("n_modelo_documento")));
    centrada("lRazao", q(empresa.str("fantasia")));
    centrada("lEndereco",
             q(empresa.str("endereco") + "," + empresa.str("numero") + "," + empresa.str("bairro")));
    centrada("lTelefone", q(empresa.str("telefone")));
    y += 2;
    b.add(Item::line(0, y, kLargura, y, 1, true));
    y += 2;
    b.add(Item::label("lDocumento", 3, y, 250, h17, documento, kDraft17));
    b.add(Item::label("lData", 260, y, 200, h17, "Data: " + data, kDraft17));
    b.add(Item::label("lVendedor", 470, y, kLargura - 470, h17, q(VendedorDav(doc)), kDraft17));
    y += h17;
    b.add(regua("reguaDocumento", y, '=', kDraft17));
    y += h17;
    b.add(Item::label("lClienteRazao", 3, y, kLargura - 3, h6, q(ClienteNomeDav(doc)), kDraft6));
    y += h6;
    auto linha17 = [&](const char* nome, const std::string& texto) {
        b.add(Item::label(nome, 3, y, kLargura - 3, h17, q(texto), kDraft17));
        y += h17;
    };
    linha17("lClienteEndereco", "Endereco: " + cliente.str("endereco") + "," + cliente.str("numero") + "," +
                                    cliente.str("bairro"));
    linha17("lClienteCidade", "Cidade: " + cliente.str("cidade") + "," + cliente.str("uf"));
    linha17("lClienteTelefone", "Telefone: " + cliente.str("fone"));
    b.add(regua("reguaCliente", y, '=', kDraft17));
    return b;
}

// The columns: caption, detail label, left edge or right edge, width.
struct Coluna {
    const char* titulo;
    const char* campo;
    double borda;  // left edge (left-aligned) or right edge (right-aligned)
    double largura;
    Align alinhamento;
};
// borda is read by coluna as the left edge for Left and the right edge for Right. For example,
// "Qtde" runs from 107 - 58 = 49 to 107.
const Coluna kColunas[] = {
    {"Codigo", "lProdutoID", 3, 44, Align::Left},
    {"Qtde", "lQuantidade", 107, 58, Align::Right},
    {"UN", "lUnidadeMedida", 134, 25, Align::Right},
    {"Descrição", "lDescricao", 139, 323, Align::Left},
    {"S/Desconto", "lUnitario", 536, 74, Align::Right},
    {"ALiq %", "lDescontoAliquota", 610, 74, Align::Right},
    {"Valor Unitario", "lUnitarioFinal", 684, 74, Align::Right},
    {"SubTotal", "lSubTotal", 748, 64, Align::Right},
};

Item coluna(const Coluna& c, const QString& nome, double y, report::Expr texto,
            const report::Font& fonte = kDraft17) {
    // Right-aligned columns go through aDireita, so their stored edge is the right one.
    if (c.alinhamento == Align::Right) return aDireita(nome, c.borda, y, c.largura, std::move(texto), fonte);
    return Item::label(nome, c.borda, y, c.largura, report::lineHeight(fonte), std::move(texto), fonte);
}

Band cabecalhoColunas() {
    Band b;
    b.height = 21;
    for (const Coluna& c : kColunas)
        b.add(coluna(c, QStringLiteral("titulo_") + c.campo, 0, QString::fromUtf8(c.titulo), kTitulos));
    // The rule sits at the bottom of the 21-high band, one condensed line height above its end.
    b.add(regua("reguaColunas", 21 - report::lineHeight(kDraft17), '=', kDraft17));
    return b;
}

Band detalhe() {
    Band b;
    b.height = 15;
    for (const Coluna& c : kColunas)
        b.add(coluna(c, c.campo, 1, report::field(c.campo)));
    return b;
}

Band rodape(json::Object& doc, const AjustesDav& f) {
    const double h17 = report::lineHeight(kDraft17);
    Band b;
    b.height = 128;
    b.add(regua("reguaRodape", 0, '=', kDraft17));
    // The memo starts one condensed line below the top rule, beside the totals.
    const QString memo = LinhasDadosAdicionais(doc, f).join('\n');
    b.add(Item::memo("lDadosAdicionais", 3, h17 + 2, 525, h17, memo, kDraft17));

    // The totals as money; the difference with the checked sum of money.
    const auto money = [&](std::optional<platform::format::Centesimos4> v) { return q(f.dinheiro(v)); };
    // Unlike the mirrored layout, these totals have no ICMS ST and no TOTAL NOTA row. "Outros" is
    // total_outras_despesas alone.
    const std::pair<const char*, QString> totais[] = {
        {"Total S/Desc :", money(TotalBrutoDav(doc))},
        {"Total Desconto :", money(DinheiroDav(doc, "total_desconto"))},
        {"Frete :", money(DinheiroDav(doc, "total_frete"))},
        {"Outros :", money(DinheiroDav(doc, "total_outras_despesas"))},
        {"Total Entradas :", money(DinheiroDav(doc, "total_entrada"))},
        {"Total Pagar :", money(platform::format::diferencaSeCouber(DinheiroDav(doc, "total_nota"),
                                                                    DinheiroDav(doc, "total_entrada")))},
    };
    const char* nomes[] = {"lTotalBruto",  "lTotalDesconto", "lTotalFrete",
                           "lTotalOutros", "lTotalEntrada",  "lTotalPagar"};
    double y = h17 + 2;
    for (std::size_t i = 0; i < std::size(totais); ++i) {
        // Captions end at 640 and values at 748. Rows are h17 + 2 apart, starting below the rule.
        b.add(aDireita(QStringLiteral("rotulo_") + nomes[i], 640, y, 105, QString::fromUtf8(totais[i].first),
                       kDraft17));
        b.add(aDireita(nomes[i], 748, y, 103, totais[i].second, kDraft17));
        y += h17 + 2;
    }
    report::Font negrito;
    negrito.bold = true;
    // The page count is placed at the bottom right of the footer, its label ending on the band's
    // last line.
    b.add(aDireita("lUltimaPagina", 748, 128 - report::lineHeight(negrito), 60,
                   report::Expr([](const report::Context& c) { return QString::number(c.pageCount); }, true),
                   negrito));
    return b;
}

}  // namespace

// Instalments are joined two to a line. A line is closed after each odd index or after the last
// one, so three instalments give one line with 1 and 2 and a second line with 3.
QStringList LinhasDadosAdicionais(json::Object& doc, const AjustesDav& f) {
    QStringList linhas;
    for (const std::string& linha : LinhasCondicaoDav(doc))
        linhas << q(linha);
    json::Array& parcelas = doc.arr("dados_crediario");
    QString linha;
    for (std::size_t i = 0; i < parcelas.size(); ++i) {
        json::Object& p = parcelas[i].asObject();
        linha += q(" (Parc: " + NumeroParcelaDav(p) + " Vcto: " + VencimentoParcelaDav(p) +
                   " Valor: " + f.money(p.number("valor")) + ")");
        if (i % 2 == 1 || i + 1 == parcelas.size()) {
            linhas << linha;
            linha.clear();
        }
    }
    return linhas;
}

// The item rows are built apart from the report, which is why DavMatricial carries both and
// ImprimirDavMatricial lays them out together.
DavMatricial MontarDavMatricial(json::Object& doc, bool valoresUnitarios, const AjustesDav& f) {
    DavMatricial r;
    r.relatorio.title = QStringLiteral("Tobrik Sistemas");
    r.relatorio.page = report::PageSettings::custom(210, 139).margins(3, 5, 3, 5);
    r.relatorio.body.title = cabecalho(doc);
    r.relatorio.body.columnHeader = cabecalhoColunas();
    r.relatorio.body.detail = detalhe();

    json::Array& itens = doc.arr("itens");
    for (std::size_t i = 0; i < itens.size(); ++i) {
        json::Object& item = itens[i].asObject();
        const double quantidade = item.number("quantidade");
        const double unitario = item.number("valor_unitario");
        report::Record linha;
        linha.fields["lProdutoID"] = q(item.str("produto_id"));
        linha.fields["lQuantidade"] = q(f.pct(quantidade));
        linha.fields["lUnidadeMedida"] = q(item.str("medida_descricao"));
        linha.fields["lDescricao"] = q(item.str("descricao"));
        // Without unit values, zero is formatted in the unit, discount and subtotal columns, while
        // quantity, unit of measure and description still print.
        linha.fields["lUnitario"] = q(f.unit(valoresUnitarios ? unitario : 0));
        linha.fields["lUnitarioFinal"] = q(f.unit(valoresUnitarios ? item.number("valor_final") : 0));
        linha.fields["lDescontoAliquota"] = q(f.pct(valoresUnitarios ? item.number("aliq_desconto") : 0));
        linha.fields["lSubTotal"] = q(f.amount(valoresUnitarios ? item.number("vl_produtos") : 0));
        r.linhas.push_back(std::move(linha));
    }
    r.relatorio.body.summary = rodape(doc, f);
    return r;
}

// The question is asked before the session's settings are read and the document is laid out.
void ImprimirDavMatricial(json::Object& documento, bool direto) {
    const bool valoresUnitarios = PerguntarValoresUnitarios(documento);
    const DavMatricial dav = MontarDavMatricial(documento, valoresUnitarios, ajustesDavDaSessao());
    ImprimirRelatorioDav(report::layout(dav.relatorio, dav.linhas), direto);
}

}  // namespace pdv::printing
