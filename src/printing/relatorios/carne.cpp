/*
 * Builds the instalment booklet, one payment slip per instalment. faixaCarne draws a single band
 * once: a stub on the left and the slip on the right, with each value label named after a record
 * field. parcelaCarne fills a record under those same field names from one instalment, the company
 * and the customer. RelatorioCarne passes the band and parcelaCarne to relatorioParcelas. A field
 * name in the band with no matching key in the record has no value to print, so the names in the
 * two functions must stay in step.
 */
#include "printing/relatorios/carne.h"

#include "platform/format/format.h"
#include "platform/format/shop_clock.h"

namespace pdv::printing {

namespace json = platform::json;
namespace rep = platform::report;
using namespace relatorios;

namespace {

// The height of one band, in report pixels. The frame stops 10 short of this height, and the cut
// line sits 4 above its bottom.
constexpr double kAlturaCarne = 256;
// The stub's width. The dividing rule is at 174 (170 + 4), and the slip starts at 180 (170 + 10).
constexpr double kLarguraCanhoto = 170;

// The caption of a box, in small letters.
rep::Item rotulo(double x, double y, double w, const char* texto) {
    // A caption has no name and fixed text, so no record field reaches it. It is 12 high in a 6.5
    // font.
    return rep::Item::label({}, x, y, w, 12, texto, rep::fontOf(6.5));
}

// A value label, named and bound to the record field of the same name, 16 high, bold 9 unless a
// font is given.
rep::Item campo(const QString& nome, double x, double y, double w, rep::Align a = rep::Align::Left,
                rep::Font f = rep::fontOf(9, true)) {
    return rep::Item::label(nome, x, y, w, 16, rep::field(nome), f, a);
}

rep::Band faixaCarne(const QImage& logo) {
    rep::Band b;
    b.height = kAlturaCarne;
    // The frame, the stub's rules and the divider end at 246, leaving a gap before the next slip's
    // band.
    const double altura = kAlturaCarne - 10;
    b.add(rep::Item::rect(0, 0, kLarguraFaixa, altura));

    // The stub the shop keeps.
    if (!logo.isNull())
        b.add(rep::Item::picture("imgLogoCanhoto", 4, 4, kLarguraCanhoto - 8, 40, logo, true));
    // Five stub rows, 38 apart. Each row has a rule at its y, a caption at y + 2 and a value at y
    // + 16.
    const double yCanhoto[] = {48, 86, 124, 162, 200};
    const char* rotulosCanhoto[] = {"Parcela", "Vencimento", "Documento", "Valor Documento",
                                    "Data Pagamento"};
    const char* camposCanhoto[] = {"lCanhotoParcela", "lCanhotoVencimento", "lCanhotoDocumento",
                                   "lCanhotoValor"};
    for (int i = 0; i < 5; ++i) {
        b.add(rep::Item::line(0, yCanhoto[i], kLarguraCanhoto, yCanhoto[i]));
        b.add(rotulo(4, yCanhoto[i] + 2, kLarguraCanhoto - 8, rotulosCanhoto[i]));
        // Only the first four rows get a value, because camposCanhoto has four entries. The fifth
        // row ("Data Pagamento") stays blank.
        if (i < 4) b.add(campo(camposCanhoto[i], 4, yCanhoto[i] + 16, kLarguraCanhoto - 8));
    }
    // The vertical rule between stub and slip, at x = 174, running the frame's full height.
    b.add(rep::Item::line(kLarguraCanhoto + 4, 0, kLarguraCanhoto + 4, altura, 1, true));

    // The slip.
    const double x = kLarguraCanhoto + 10;
    // The right-hand column starts at 572. Its width is whatever remains up to kLarguraFaixa, less
    // a 4-pixel margin.
    const double xDireita = 572;
    const double larguraDireita = kLarguraFaixa - xDireita - 4;
    if (!logo.isNull()) b.add(rep::Item::picture("imgLogo", x, 4, 90, 50, logo, true));
    // The issuer's block sits right of the 90-wide logo, starting at x + 96 = 276. Its width is
    // xDireita - x - 100 = 572 - 180 - 100 = 292, so it ends at 568, before the column rule at
    // 570.
    b.add(campo("lEmitente", x + 96, 6, xDireita - x - 100));
    b.add(campo("lEmitenteEndereco", x + 96, 24, xDireita - x - 100, rep::Align::Left, rep::fontOf(8)));
    b.add(campo("lEmitenteCidade", x + 96, 40, xDireita - x - 100, rep::Align::Left, rep::fontOf(8)));
    // The rule at 570 closes the right column from the top down to the 110 rule.
    b.add(rep::Item::line(xDireita - 2, 0, xDireita - 2, 110));
    b.add(rotulo(xDireita + 2, 2, larguraDireita, "Parcela"));
    b.add(campo("lParcela", xDireita + 2, 14, larguraDireita, rep::Align::Right));
    b.add(rep::Item::line(xDireita - 2, 34, kLarguraFaixa, 34));
    b.add(rotulo(xDireita + 2, 36, larguraDireita, "Vencimento"));
    b.add(campo("lVencimento", xDireita + 2, 48, larguraDireita, rep::Align::Right));

    // The horizontal rules start at x - 6 = 174, so they meet the stub divider.
    b.add(rep::Item::line(x - 6, 72, kLarguraFaixa, 72));
    b.add(rotulo(x, 74, 110, "Documento"));
    b.add(campo("lDocumento", x, 88, 110));
    b.add(rep::Item::line(x + 114, 72, x + 114, 110));
    b.add(rotulo(x + 118, 74, 60, "Espécie"));
    // The kind of the slip is always "R$", a fixed text and not a field.
    b.add(rep::Item::label({}, x + 118, 88, 60, 16, "R$", rep::fontOf(9, true)));
    b.add(rep::Item::line(x + 182, 72, x + 182, 110));
    b.add(rotulo(x + 186, 74, 150, "Data Processamento"));
    b.add(campo("lProcessamento", x + 186, 88, 150));
    b.add(rotulo(xDireita + 2, 74, larguraDireita, "Valor Documento"));
    b.add(campo("lValor", xDireita + 2, 88, larguraDireita, rep::Align::Right));

    b.add(rep::Item::line(x - 6, 110, kLarguraFaixa, 110));
    b.add(rotulo(x, 112, 200, "Observação Geral"));
    b.add(rep::Item::line(xDireita - 2, 110, xDireita - 2, 150));
    b.add(rotulo(xDireita + 2, 112, larguraDireita, "Data Pagamento"));

    b.add(rep::Item::line(x - 6, 150, kLarguraFaixa, 150));
    b.add(rotulo(x, 152, 100, "Sacado"));
    b.add(campo("lSacado", x, 166, kLarguraFaixa - x - 4));
    b.add(campo("lSacadoEndereco", x, 184, kLarguraFaixa - x - 4, rep::Align::Left, rep::fontOf(9)));
    b.add(campo("lSacadoCidade", x, 202, kLarguraFaixa - x - 4, rep::Align::Left, rep::fontOf(9)));
    // Where the slips are cut apart.
    b.add(rep::Item::line(0, kAlturaCarne - 4, kLarguraFaixa, kAlturaCarne - 4, 1, true));
    return b;
}

// The processing date: datacriacao is a moment stored in UTC, printed at the shop's date of that
// moment (a date without a time is that day); a text that reads as no moment is read by its first
// ten characters.
QString dataProcessamento(const std::string& datacriacao) {
    const QDateTime momento = platform::format::readShopMoment(datacriacao);
    // A text that does not read as a moment is printed by dataDoTexto instead.
    if (!momento.isValid()) return dataDoTexto(datacriacao, "dd/mm/yyyy");
    return QString::fromStdString(platform::format::formatDateTime("dd/mm/yyyy", momento));
}

rep::Record parcelaCarne(json::Object& parcela, json::Object& empresa, json::Object& cliente,
                         const AjustesRelatorio& ajustes) {
    rep::Record r;
    // The instalment number is "parcela/parcela_de".
    const QString numero = texto(parcela, "parcela") + "/" + texto(parcela, "parcela_de");
    const QString vencimento = dataDoTexto(parcela.str("vencimento"), "dd/mm/yyyy");
    const QString valor = dinheiro(parcela.number("valor"), ajustes);
    const QString documento = texto(parcela, "documento");
    // Chained assignments give the stub and the slip identical values for number, due date,
    // document and amount.
    r.fields["lCanhotoParcela"] = r.fields["lParcela"] = numero;
    r.fields["lCanhotoVencimento"] = r.fields["lVencimento"] = vencimento;
    r.fields["lCanhotoDocumento"] = r.fields["lDocumento"] = documento;
    r.fields["lCanhotoValor"] = r.fields["lValor"] = valor;
    r.fields["lProcessamento"] = dataProcessamento(parcela.str("datacriacao"));
    r.fields["lEmitente"] = texto(empresa, "empresa");
    r.fields["lEmitenteEndereco"] = enderecoNumero(empresa);
    r.fields["lEmitenteCidade"] =
        texto(empresa, "bairro") + ", " + texto(empresa, "cidade") + ", " + texto(empresa, "uf");
    r.fields["lSacado"] = texto(cliente, "nome");
    r.fields["lSacadoEndereco"] = enderecoNumero(cliente);
    r.fields["lSacadoCidade"] =
        texto(cliente, "bairro") + ", " + texto(cliente, "cidade") + ", " + texto(cliente, "uf");
    return r;
}

}  // namespace

// The band is built once, with the logo from ajustes, and shared by every slip. parcelaCarne is
// passed as the filler for each instalment.
rep::Document RelatorioCarne(json::Object& contexto, const AjustesRelatorio& ajustes) {
    return relatorioParcelas(contexto, ajustes, faixaCarne(ajustes.logo), &parcelaCarne);
}

}  // namespace pdv::printing
