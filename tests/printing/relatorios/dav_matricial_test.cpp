// The dot-matrix sale document: what lands where on the laid-out pages, the quote's question,
// the memo of payment terms and instalments, a real PDF read back with pdftotext, and the
// session's document print through the layout dispatcher.
#include <gtest/gtest.h>

#include <QProcess>

#include <stdexcept>

#include "app/seams.h"
#include "platform/format/shop_clock.h"
#include "platform/report/gui_application.h"
#include "platform/report/layout.h"
#include "printing/relatorios/dav_matricial.h"
#include "startup/base/rotinas.h"
#include "startup/database/quv_conexao.h"
#include "startup/database/tabelas_terminal.h"
#include "startup/session/tobrik_pdv_sessao.h"
#include "support/relogio.h"
#include "support/scripted_dialogs.h"
#include "support/temp_home.h"

using namespace pdv::printing;
namespace json = pdv::platform::json;
namespace report = pdv::platform::report;

namespace {

// Builds one instalment entry in the shape the memo reads: number, due date and value.
json::Object parcela(int numero, const char* vencimento, double valor) {
    return json::Object{{"parcela", numero}, {"vencimento", vencimento}, {"valor", valor}};
}

// A DAV of two items to a customer, with payment terms and `parcelas` instalments of 10,00 due a
// month apart from 10/01/2027.
json::Object documento(const char* modelo = "DAV", int parcelas = 2) {
    // The month is zero-padded, so instalment 1 falls due on 2027-01-10 and instalment 5 on
    // 2027-05-10. With 0 the list stays empty.
    json::Array crediario;
    for (int i = 1; i <= parcelas; ++i)
        crediario.add(
            parcela(i, QStringLiteral("2027-%1-10").arg(i, 2, 10, QChar('0')).toUtf8().constData(), 10));
    // Codes and the second quantity are texts, so the layout reads numbers from strings: "1.5"
    // prints as 1,50 and "7" as 7.
    json::Array itens{
        json::Object{{"produto_id", "501"},
                     {"quantidade", 2},
                     {"medida_descricao", "UN"},
                     {"descricao", "Camiseta básica"},
                     {"valor_unitario", 12.5},
                     {"valor_final", 11.25},
                     {"aliq_desconto", 10},
                     {"vl_produtos", 22.5}},
        json::Object{{"produto_id", "7"},
                     {"quantidade", "1.5"},
                     {"medida_descricao", "KG"},
                     {"descricao", "Café"},
                     {"valor_unitario", 3.3333},
                     {"valor_final", 3.3333},
                     {"aliq_desconto", 0},
                     {"vl_produtos", 5}},
    };
    // The totals agree with the items. Gross is 2 × 12,50 + 1,5 × 3,3333 (5,00 once rounded) =
    // 30,00, equal to total_nota, and to pay is 30 − 5 = 25.
    return json::Object{
        {"n_modelo_documento", "Documento Auxiliar de Venda"},
        {"n_modelo_documento_abreviado", modelo},
        {"serie_id", 1},
        {"documento", "123"},
        {"data_emissao", "2026-12-14T13:30:00.000Z"},
        {"vendedor_id", 9},
        {"n_vendedor", "Ana"},
        {"cliente_id", 42},
        {"empresa", json::Object{{"fantasia", "Loja Exemplo"},
                                 {"endereco", "Rua A"},
                                 {"numero", "10"},
                                 {"bairro", "Centro"},
                                 {"telefone", "(11) 5555-0000"}}},
        {"cliente", json::Object{{"nome", "Maria Souza"},
                                 {"endereco", "Rua B"},
                                 {"numero", "20"},
                                 {"bairro", "Jardim"},
                                 {"cidade", "Campinas"},
                                 {"uf", "SP"},
                                 {"fone", "(19) 4444-0000"}}},
        {"itens", std::move(itens)},
        {"total_desconto", 2.5},
        {"total_frete", 4},
        {"total_outras_despesas", 1},
        {"total_entrada", 5},
        {"total_nota", 30},
        {"dados_adicionais", "Entregar à tarde"},
        {"n_meio_pagamento", "Crediário"},
        {"n_prazo", "30/60"},
        {"dados_crediario", std::move(crediario)},
    };
}

// Each test gets the GUI application its layout needs and a fixed shop clock, so dates that fall
// back to today are known.
class DavMatricialTest : public ::testing::Test {
  protected:
    void SetUp() override { pdv::test::guiApplication(); }

    // "Today", for a due date that does not read, is the shop clock's: 23:30 on 15 December 2026.
    pdv::test::RelogioFixo relogio_{pdv::test::horaLoja(QDate(2026, 12, 15), QTime(23, 30))};

    // Builds the report and its item lines with default settings, then lays both out into pages.
    // With valoresUnitarios false the item value columns carry zeros.
    report::Document montar(json::Object doc, bool valoresUnitarios = true) {
        const DavMatricial dav = MontarDavMatricial(doc, valoresUnitarios, AjustesDav{});
        return report::layout(dav.relatorio, dav.linhas);
    }
};

// Gathers a name's texts across every page in page order, so rows split over pages are counted
// together.
QStringList textos(const report::Document& d, const QString& nome) {
    QStringList out;
    for (const report::Page& p : d.pages)
        for (const report::DrawnItem* i : p.named(nome))
            out << i->text;
    return out;
}

// Returns null unless exactly one item has the name, so a missing or doubled field fails the
// ASSERT where it is used.
const report::DrawnItem* unico(const report::Page& p, const QString& nome) {
    const auto itens = p.named(nome);
    return itens.size() == 1 ? itens.front() : nullptr;
}

TEST_F(DavMatricialTest, HeaderItemsAndTotalsLandInTheirBandsAndColumns) {
    const report::Document d = montar(documento());
    ASSERT_EQ(d.pages.size(), 1u);
    const report::Page& p = d.pages.front();
    // A page 210 × 139 mm, within one unit each way.
    EXPECT_NEAR(p.size.width(), report::mm(210), 1);
    EXPECT_NEAR(p.size.height(), report::mm(139), 1);
    EXPECT_EQ(d.title, "Tobrik Sistemas");

    // Each header and total field must be drawn exactly once with this text. The document field
    // pads the series to three digits and the number to nine (001 + 000000123).
    const std::pair<const char*, const char*> cabecalho[] = {
        {"lTipoRelatorio", "Documento Auxiliar de Venda"},
        {"lRazao", "Loja Exemplo"},
        {"lEndereco", "Rua A,10,Centro"},
        {"lTelefone", "(11) 5555-0000"},
        {"lDocumento", "DAV:001000000123"},
        {"lData", "Data: 14-12-2026 10:30"},
        {"lVendedor", "Vendedor: 9 Ana"},
        {"lClienteRazao", "Nome: 000042 Maria Souza"},
        {"lClienteEndereco", "Endereco: Rua B,20,Jardim"},
        {"lClienteCidade", "Cidade: Campinas,SP"},
        {"lClienteTelefone", "Telefone: (19) 4444-0000"},
        // 2 × 12,50 + 1,5 × 3,3333 (5,00 rounded) = 30,00 gross; 30 to pay less 5 paid in.
        {"lTotalBruto", "R$ 30,00"},
        {"lTotalDesconto", "R$ 2,50"},
        {"lTotalFrete", "R$ 4,00"},
        {"lTotalOutros", "R$ 1,00"},
        {"lTotalEntrada", "R$ 5,00"},
        {"lTotalPagar", "R$ 25,00"},
        {"lUltimaPagina", "1"},
    };
    for (const auto& [nome, texto] : cabecalho) {
        const report::DrawnItem* i = unico(p, nome);
        ASSERT_TRUE(i) << nome;
        EXPECT_EQ(i->text, QString::fromUtf8(texto)) << nome;
    }
    // The header lines come before the customer, the customer before the columns.
    EXPECT_LT(unico(p, "lTelefone")->rect.top(), unico(p, "lDocumento")->rect.top());
    EXPECT_LT(unico(p, "lDocumento")->rect.top(), unico(p, "lClienteRazao")->rect.top());
    EXPECT_LT(unico(p, "lClienteTelefone")->rect.bottom(), p.named("lProdutoID").front()->rect.top());

    // One row per item; the right-aligned columns end where the captions end.
    const std::pair<const char*, QStringList> colunas[] = {
        {"lProdutoID", {"501", "7"}},
        {"lQuantidade", {"2,00", "1,50"}},
        {"lUnidadeMedida", {"UN", "KG"}},
        {"lDescricao", {"Camiseta básica", "Café"}},
        {"lUnitario", {"12,50", "3,3333"}},
        {"lDescontoAliquota", {"10,00", "0,00"}},
        {"lUnitarioFinal", {"11,25", "3,3333"}},
        {"lSubTotal", {"22,50", "5,00"}},
    };
    for (const auto& [nome, esperado] : colunas)
        EXPECT_EQ(textos(d, nome), esperado) << nome;
    // Right edges are measured from the 3 mm left margin. Each cell and its caption ("titulo_" +
    // name) must end within half a unit of the same edge, and the cells align right.
    const std::pair<const char*, double> direitas[] = {{"lQuantidade", 107},    {"lUnidadeMedida", 134},
                                                       {"lUnitario", 536},      {"lDescontoAliquota", 610},
                                                       {"lUnitarioFinal", 684}, {"lSubTotal", 748}};
    const double esquerda = report::mm(3);
    for (const auto& [nome, direita] : direitas) {
        const report::DrawnItem* celula = p.named(nome).front();
        EXPECT_NEAR(celula->rect.right(), esquerda + direita, 0.5) << nome;
        EXPECT_EQ(celula->align, report::Align::Right) << nome;
        EXPECT_NEAR(unico(p, QStringLiteral("titulo_") + nome)->rect.right(), esquerda + direita, 0.5)
            << nome;
    }
    // The description column, aligned left, starts 139 past the margin and is 323 wide, filling
    // the gap between the unit column at 134 and the unit value column.
    EXPECT_NEAR(p.named("lDescricao").front()->rect.left(), esquerda + 139, 0.5);
    EXPECT_NEAR(p.named("lDescricao").front()->rect.width(), 323, 0.5);
    EXPECT_TRUE(p.texts().contains("Valor Unitario"));
    EXPECT_TRUE(p.texts().contains("Total Pagar :"));
}

// A quote printed without unit values: zeros in the four value columns, the totals real.
TEST_F(DavMatricialTest, WithoutUnitValuesTheColumnsShowZeroButTheTotalsDoNot) {
    const report::Document d = montar(documento("ORC"), false);
    // Both rows show 0,00 in the four value columns, while quantity and the real totals stay as in
    // the default print.
    EXPECT_EQ(textos(d, "lUnitario"), (QStringList{"0,00", "0,00"}));
    EXPECT_EQ(textos(d, "lUnitarioFinal"), (QStringList{"0,00", "0,00"}));
    EXPECT_EQ(textos(d, "lDescontoAliquota"), (QStringList{"0,00", "0,00"}));
    EXPECT_EQ(textos(d, "lSubTotal"), (QStringList{"0,00", "0,00"}));
    EXPECT_EQ(textos(d, "lQuantidade"), (QStringList{"2,00", "1,50"}));
    EXPECT_EQ(textos(d, "lTotalBruto"), QStringList{"R$ 30,00"});
    EXPECT_EQ(textos(d, "lTotalPagar"), QStringList{"R$ 25,00"});
}

TEST_F(DavMatricialTest, AdditionalDataTermsAndInstalmentsTwoToALine) {
    // Five instalments pair into lines of two after the heading, and the fifth stands alone. Each
    // piece starts with a space inside its own parentheses.
    json::Object cinco = documento("DAV", 5);
    const QStringList linhas = LinhasDadosAdicionais(cinco, AjustesDav{});
    const QString p1 = " (Parc: 001 Vcto: 10/01/2027 Valor: R$ 10,00)";
    const QString p2 = " (Parc: 002 Vcto: 10/02/2027 Valor: R$ 10,00)";
    const QString p3 = " (Parc: 003 Vcto: 10/03/2027 Valor: R$ 10,00)";
    const QString p4 = " (Parc: 004 Vcto: 10/04/2027 Valor: R$ 10,00)";
    const QString p5 = " (Parc: 005 Vcto: 10/05/2027 Valor: R$ 10,00)";
    EXPECT_EQ(linhas, (QStringList{"Entregar à tarde", "CONDIÇÃO :Crediário", "PRAZO :30/60",
                                   "-- Parcelamento ", p1 + p2, p3 + p4, p5}));

    // Empty terms leave their lines out; empty additional data still takes the first line; no
    // instalments, no instalment heading.
    json::Object vazio = documento("DAV", 0);
    // No instalments, empty data and condition, and no terms leave only the empty first line.
    vazio.set("dados_adicionais", "");
    vazio.set("n_meio_pagamento", "");
    vazio.remove("n_prazo");
    EXPECT_EQ(LinhasDadosAdicionais(vazio, AjustesDav{}), QStringList{""});
    // Terms alone add their line after the empty first line, with no instalment heading.
    vazio.set("n_prazo", "À vista");
    EXPECT_EQ(LinhasDadosAdicionais(vazio, AjustesDav{}), (QStringList{"", "PRAZO :À vista"}));

    // The memo on the page carries the same lines; an unreadable due date reads as today.
    json::Object doc = documento("DAV", 1);
    // An unreadable due date prints as the shop's today, which relogio_ fixes for this test.
    doc.arr("dados_crediario")[0].asObject().set("vencimento", "amanhã");
    const report::Document d = montar(doc);
    const QString memo = textos(d, "lDadosAdicionais").join('\n');
    EXPECT_TRUE(memo.startsWith("Entregar à tarde\nCONDIÇÃO :Crediário\nPRAZO :30/60\n-- Parcelamento"))
        << memo;
    // The expected date is taken from the same shop clock, so the check holds even near midnight.
    EXPECT_TRUE(memo.contains("Vcto: " + pdv::platform::format::shopToday().toString("dd/MM/yyyy"))) << memo;
}

// Many items go on over pages: the column captions repeat, the totals come once at the end and
// the last page's number is printed there.
TEST_F(DavMatricialTest, ALongDocumentGoesOnOverPages) {
    // Forty copies of the first item join the two originals, 42 rows, which no longer fit on one
    // page.
    json::Object doc = documento();
    json::Array& itens = doc.arr("itens");
    const json::Object modelo = itens[0].asObject();
    for (int i = 0; i < 40; ++i)
        itens.add(modelo);
    const report::Document d = montar(doc);
    ASSERT_GE(d.pages.size(), 2u);
    EXPECT_EQ(textos(d, "lProdutoID").size(), 42u);
    for (const report::Page& p : d.pages)
        EXPECT_EQ(p.named("titulo_lSubTotal").size(), 1u);
    EXPECT_EQ(textos(d, "lTotalPagar").size(), 1u);
    EXPECT_EQ(d.pages.back().named("lTotalPagar").size(), 1u);
    // The last page's number equals the page count and is printed once, with the totals.
    EXPECT_EQ(textos(d, "lUltimaPagina"), QStringList{QString::number(d.pages.size())});
    // 41 camisetas × 2 × 12,50 = 1.025,00, plus the café's 5,00, gives 1.030,00.
    EXPECT_EQ(textos(d, "lTotalBruto"), QStringList{"R$ 1.030,00"});  // 41 × 2 × 12,50 + 5,00
}

TEST_F(DavMatricialTest, ATextWhereANumberIsReadRaises) {
    json::Object doc = documento();
    // "dois" where a quantity is read makes the build throw instead of printing a guess.
    doc.arr("itens")[0].asObject().set("quantidade", "dois");
    EXPECT_THROW(montar(doc), std::exception);
}

// ---------------------------------------------------------------------------------------------
// Printing through the session: masks from the shop's tables, the question, the PDF.

class DavMatricialImpressao : public DavMatricialTest {
  protected:
    // Order matters: the data module and connection come before the tables the session reads, and
    // the session before the printer setting. The tables are dropped first so an earlier run's
    // rows cannot change the masks.
    void SetUp() override {
        DavMatricialTest::SetUp();
        pdv::startup::DataModuleCreate();
        pdv::startup::TConexao c;
        // The tables the session's masks read: 2 places for totals, the currency "R$".
        ASSERT_TRUE(
            c.ExecutaSQL("drop table if exists quv_pdv; drop table if exists parametros_venda;"
                         "drop table if exists parametros_geral; drop table if exists moeda;"
                         "drop table if exists empresa;"
                         "create table quv_pdv (token_local text, apelido text, id integer);"
                         "create table parametros_venda (id integer, casadecimal_totalizador integer,"
                         " casadecimal_unitario integer, casadecimal_quantidade integer);"
                         "create table parametros_geral (id integer, moeda_padrao_id integer);"
                         "create table moeda (id integer, simbolo text);"
                         "create table empresa (id integer, parametros_venda_id integer,"
                         " parametros_geral_id integer);"
                         "insert into parametros_venda values (1, 2, 2, 3);"
                         "insert into parametros_geral values (1, 3);"
                         "insert into moeda values (3, 'R$');"
                         "insert into empresa values (1, 1, 1);",
                         "teste"));
        pdv::startup::createSession();
        // Prints go to the PDF in the temporary home, so each test reads what was actually
        // printed.
        pdv::startup::GravarConf(pdv::startup::setting("relatorios", "impressora"), pdf().string());
    }
    // Both seams are emptied, then the session is released before the data module it uses is
    // destroyed.
    void TearDown() override {
        pdv::startup::seams::documentLayouts.fill({});
        seams::reportPreview.fill({});
        pdv::startup::releaseSession();
        pdv::startup::Tdm::destroy();
    }

    std::filesystem::path pdf() const { return home_ / "dav.pdf"; }
    // The PDF's first page as pdftotext reads it, in its layout.
    QString textoPdf() const {
        QProcess p;
        // Only the first page is read, in layout mode, so the column order on a line can be
        // compared.
        p.start("pdftotext", {"-f", "1", "-l", "1", "-layout", QString::fromStdString(pdf().string()), "-"});
        EXPECT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        return QString::fromUtf8(p.readAllStandardOutput());
    }
    // The PDF line that holds that text, its runs of blanks made one.
    QString linhaCom(const QString& texto, const QString& pdf) const {
        // Returns the first matching line with its blanks made one, or an empty string when none
        // matches.
        for (QString l : pdf.split('\n'))
            if (l.contains(texto)) return l.simplified();
        return {};
    }

    pdv::test::TempHome home_;
    pdv::test::ScopedDialogs dialogs_;
};

TEST_F(DavMatricialImpressao, AQuoteAnsweredNoPrintsZerosInTheItemColumnsToThePdf) {
    json::Object doc = documento("ORC", 3);
    // The "no" is queued before the print that asks; true sends the quote to the printer, here the
    // PDF.
    dialogs_->answer(false);
    ImprimirDavMatricial(doc, true);
    ASSERT_EQ(dialogs_->texts(), std::vector<std::string>{"Imprimir Valores Unitario?"});
    EXPECT_EQ(dialogs_->calls().front().icon, pdv::platform::dialogs::Icon::Warning);

    const QString texto = textoPdf();
    EXPECT_TRUE(texto.contains("Documento Auxiliar de Venda")) << texto;
    // The model name replaces "DAV" in the document field, and the date and seller share its line.
    EXPECT_EQ(linhaCom("ORC:001", texto), "ORC:001000000123 Data: 14-12-2026 10:30 Vendedor: 9 Ana") << texto;
    EXPECT_EQ(linhaCom("Camiseta", texto), "501 2,00 UN Camiseta básica 0,00 0,00 0,00 0,00") << texto;
    // The caption line keeps the column order of the rows below it.
    EXPECT_EQ(linhaCom("Codigo", texto), "Codigo Qtde UN Descrição S/Desconto ALiq % Valor Unitario SubTotal")
        << texto;
    EXPECT_TRUE(linhaCom("Total S/Desc :", texto).endsWith("Total S/Desc : R$ 30,00")) << texto;
    EXPECT_TRUE(linhaCom("Total Pagar :", texto).endsWith("Total Pagar : R$ 25,00")) << texto;
    // Two instalments share one line in the printed memo as well.
    EXPECT_TRUE(
        texto.contains("(Parc: 001 Vcto: 10/01/2027 Valor: R$ 10,00) (Parc: 002 Vcto: 10/02/2027 Valor: "
                       "R$ 10,00)"))
        << texto;
    EXPECT_TRUE(texto.contains("Nome: 000042 Maria Souza")) << texto;
}

// Other models are printed without the question (the scripted dialogs refuse one not queued);
// a preview goes to the preview seam, and without one the print fails with a message.
TEST_F(DavMatricialImpressao, OtherModelsDoNotAskAndAPreviewGoesToThePreviewWindow) {
    json::Object doc = documento("DAV");
    std::vector<QStringList> previas;
    seams::reportPreview.fill([&](const report::Document& d) { previas.push_back(textos(d, "lUnitario")); });
    // With false the document goes to the preview seam and no PDF is written. The unit values are
    // real, since a DAV does not ask.
    ImprimirDavMatricial(doc, false);
    EXPECT_TRUE(dialogs_->calls().empty());
    EXPECT_EQ(previas, (std::vector<QStringList>{QStringList{"12,50", "3,3333"}}));
    EXPECT_FALSE(std::filesystem::exists(pdf()));

    // With the seam empty the print throws ReportError carrying the message the operator sees.
    seams::reportPreview.fill({});
    try {
        ImprimirDavMatricial(doc, false);
        FAIL() << "a preview without a window printed";
    } catch (const report::ReportError& e) {
        EXPECT_STREQ(e.what(), "Visualização de relatório não disponível");
    }
}

// The session's document print with model 1 and no preview goes through the program's layout
// dispatcher to the matrix layout, straight to the PDF; model 2 to the mirrored layout.
TEST_F(DavMatricialImpressao, TheSessionPrintsModelOneThroughTheDispatcher) {
    // The seam is pointed at the program's dispatcher so the session's print reaches the real
    // layouts.
    pdv::startup::seams::documentLayouts.fill(&pdv::app::ImprimirLayoutDocumento);
    json::Object doc = documento("DAV");
    // Model 1 with no preview goes to the PDF with unit values, and no question is asked for a
    // DAV.
    pdv::startup::Sessao().ImprimirDocumento(doc, json::Object{{"modelo", 1}, {"visualizar", false}});
    ASSERT_TRUE(std::filesystem::exists(pdf()));
    const QString texto = textoPdf();
    EXPECT_EQ(linhaCom("Camiseta", texto), "501 2,00 UN Camiseta básica 12,50 10,00 11,25 22,50") << texto;
    EXPECT_TRUE(dialogs_->calls().empty());

    // Model 2 goes to the mirrored A4 layout (its "Unidade :" caption), an unknown name raises.
    std::filesystem::remove(pdf());
    // The old PDF is removed first, so finding it again proves model 2 printed. The streamed text
    // is only read when a dialog was called.
    pdv::startup::Sessao().ImprimirDocumento(doc, json::Object{{"modelo", 2}, {"visualizar", false}});
    EXPECT_TRUE(dialogs_->calls().empty()) << dialogs_->texts().front();
    ASSERT_TRUE(std::filesystem::exists(pdf()));
    EXPECT_TRUE(textoPdf().contains("Unidade :"));
    // An unknown layout name throws std::invalid_argument instead of falling back to a layout.
    EXPECT_THROW(pdv::app::ImprimirLayoutDocumento("outro", doc, true), std::invalid_argument);
}

}  // namespace
