/*
 * Draws the promissory note as one detail band and fills it once per instalment. faixaNota places
 * a blank guarantor column on the left, from x 0 to 92, and the note from x 102 rightwards. Each
 * field item carries a name that is bound to the Record field of that name. nota fills those
 * fields from the instalment, the company and the merged payer. RelatorioPromissoria hands the
 * band and nota to relatorioParcelas, which reads the items and lays out the pages.
 */
#include "printing/relatorios/promissoria.h"

#include <stdexcept>

#include "platform/format/format.h"
#include "startup/base/rotinas.h"

namespace pdv::printing {

namespace json = platform::json;
namespace rep = platform::report;
using namespace relatorios;

namespace {

// Band height in pixels; the dashed cutting line sits 4 pixels above its bottom edge, at y 262.
constexpr double kAlturaNota = 266;

// A fixed caption with no field name, 16 pixels high and regular 9-point unless a font is given.
rep::Item fixo(double x, double y, double w, const char* texto, rep::Font f = rep::fontOf(9)) {
    return rep::Item::label({}, x, y, w, 16, texto, f);
}

// A caption whose text is the record's field of the same name; bold 9-point and left-aligned
// unless told otherwise.
rep::Item campo(const QString& nome, double x, double y, double w, rep::Font f = rep::fontOf(9, true),
                rep::Align a = rep::Align::Left) {
    return rep::Item::label(nome, x, y, w, 16, rep::field(nome), f, a);
}

rep::Band faixaNota(const QImage& logo) {
    rep::Band b;
    b.height = kAlturaNota;
    // The guarantor's column on the left, its rows left blank.
    b.add(rep::Item::rect(0, 2, 92, 250));
    b.add(fixo(4, 6, 84, "AVALISTA", rep::fontOf(9, true)));
    b.add(rep::Item::line(0, 26, 92, 26));
    b.add(fixo(4, 32, 84, "NOME", rep::fontOf(7)));
    b.add(rep::Item::line(4, 90, 88, 90, 1, true));
    b.add(fixo(4, 100, 84, "CPF / CNPJ :", rep::fontOf(7)));
    b.add(rep::Item::line(4, 150, 88, 150, 1, true));
    b.add(fixo(4, 160, 84, "ENDEREÇO :", rep::fontOf(7)));
    b.add(rep::Item::line(4, 230, 88, 230, 1, true));

    // The note.
    const double x = 102;
    // With no logo the picture item is left out altogether, so that corner stays blank rather than
    // showing an empty frame.
    if (!logo.isNull()) b.add(rep::Item::picture("imgLogo", x, 4, 80, 44, logo));
    b.add(fixo(x + 90, 6, 20, "N:"));
    b.add(campo("lDocumento", x + 112, 6, 220, rep::fontOf(10, true)));
    b.add(fixo(470, 6, 30, "R$:"));
    // The value box runs from x 500 to 712, 6 pixels short of the 718-pixel band, and the
    // right-aligned value sits 4 pixels inside it.
    b.add(rep::Item::rect(500, 2, 212, 24));
    b.add(campo("lValor", 504, 6, 202, rep::fontOf(10, true), rep::Align::Right));
    b.add(fixo(x + 90, 30, 36, "Ao(s)"));
    b.add(campo("lVencimento", x + 128, 30, 380));
    b.add(fixo(x, 56, 400, "Pagarei por esta unica via de NOTA PROMISSÓRIA", rep::fontOf(10, true)));
    b.add(fixo(x, 78, 12, "a"));
    b.add(campo("lFavorecido", x + 14, 78, 596));
    b.add(fixo(x, 100, 200, "ou á sua ordem, a quantia de "));
    b.add(rep::Item::rect(x, 118, 610, 24));
    b.add(campo("lValorExtenso", x + 4, 122, 602));
    b.add(fixo(x, 150, 240, "em moeda corrente deste pais, pagágel em "));
    b.add(campo("lFavorecidoCidade", x + 242, 150, 368));
    b.add(fixo(x, 176, 70, "EMITENTE:", rep::fontOf(9, true)));
    b.add(campo("lSacado", x + 72, 176, 538));
    b.add(fixo(x, 196, 70, "Endereço"));
    b.add(campo("lSacadoEndereco", x + 72, 196, 538, rep::fontOf(9)));
    b.add(fixo(x, 216, 70, "Cidade:"));
    b.add(campo("lSacadoCidade", x + 72, 216, 250, rep::fontOf(9)));
    b.add(fixo(x + 72, 236, 80, "Data Emissão"));
    b.add(campo("lDataEmissao", x + 154, 236, 90));
    // The signature line spans x 440 to 712, with its caption centred under it.
    b.add(rep::Item::line(440, 236, 712, 236));
    b.add(rep::Item::label({}, 440, 238, 272, 16, "Assinatura", rep::fontOf(8), rep::Align::Center));
    // Where the notes are cut apart.
    b.add(rep::Item::line(0, kAlturaNota - 4, kLarguraFaixa, kAlturaNota - 4, 1, true));
    return b;
}

rep::Record nota(json::Object& parcela, json::Object& empresa, json::Object& cliente,
                 const AjustesRelatorio& ajustes) {
    rep::Record r;
    // Read once and used for both the figure and the words, so the two cannot disagree.
    const double valor = parcela.number("valor");
    // documento "123", parcela "2" and parcela_de "5" give "123  (2/5)".
    r.fields["lDocumento"] = texto(parcela, "documento") + "  (" + texto(parcela, "parcela") + "/" +
                             texto(parcela, "parcela_de") + ")";
    r.fields["lValor"] = dinheiro(valor, ajustes);
    // The quoted "de" parts are literal text, so 2024-03-05 prints as day, "de", month name, "de",
    // year.
    r.fields["lVencimento"] = dataDoTexto(parcela.str("vencimento"), "dd \"de\" mmmm \"de\" yyyy");
    r.fields["lFavorecido"] = texto(empresa, "empresa");
    r.fields["lValorExtenso"] = QString::fromStdString(startup::ValorExtenso(valor));
    r.fields["lFavorecidoCidade"] = texto(empresa, "cidade") + ", " + texto(empresa, "uf");
    r.fields["lSacado"] = texto(cliente, "nome");
    r.fields["lSacadoEndereco"] = enderecoNumero(cliente);
    r.fields["lSacadoCidade"] = texto(cliente, "cidade") + ", " + texto(cliente, "uf");
    // Only std::invalid_argument is caught here; any other error from reading or formatting the
    // time leaves nota and stops the whole report.
    QString emissao;
    try {
        emissao = QString::fromStdString(platform::format::formatDateTime(
            "dd/mm/yyyy", startup::DataBackOffice(parcela.str("datacriacao"))));
    } catch (const std::invalid_argument&) {
        // a creation time that does not read leaves the date empty
    }
    r.fields["lDataEmissao"] = emissao;
    return r;
}

}  // namespace

rep::Document RelatorioPromissoria(json::Object& contexto, const AjustesRelatorio& ajustes) {
    // The band is built once, logo included, and serves every instalment; nota converts to
    // RegistroParcela as a plain function pointer.
    return relatorioParcelas(contexto, ajustes, faixaNota(ajustes.logo), &nota);
}

}  // namespace pdv::printing
