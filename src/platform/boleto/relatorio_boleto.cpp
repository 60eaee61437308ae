/*
 * Turns a set of bank-slip titles into a report document. relatorioBoletos builds one record of
 * named text fields per title with registro, copies some of those fields under the stub's and
 * receipt's names, and picks one detail band, bandaPadrao or bandaCarne, which the report layout
 * repeats for every record. The bands are drawn once, in millimetres, through Desenho, which
 * offsets each item by its corner before adding it to the band. Each item names the field it
 * prints, so the record's keys and the band's field names must match exactly. Both bands end with
 * fichaCompensacao, which returns its height so that the caller knows where its own drawing ends.
 */
#include "platform/boleto/relatorio_boleto.h"

#include <QDir>
#include <QImage>

#include "platform/format/format.h"

namespace pdv::platform::boleto {

namespace {

namespace rep = report;
using rep::mm;

constexpr double kLargura = 190;  // mm inside the margins of an A4 page

// Bridges the std::string values of the slip model to the QString fields of the report.
QString q(const std::string& s) {
    return QString::fromStdString(s);
}

// An invalid or null date prints as an empty field rather than as a malformed date.
QString data(const QDate& d) {
    return d.isValid() ? q(format::formatDateTime("dd/mm/yyyy", d)) : QString();
}

// Money is kept in integer centavos and only divided here: 123456 becomes 1234.56 before it is
// formatted with the grouping pattern.
QString dinheiro(int64_t centavos) {
    return q(format::formatFloat("#,##0.00", double(centavos) / 100.0));
}

// What one slip prints, by item name.
rep::Record registro(const Boletos& b, const Titulo& t, const DadosBoleto& d) {
    // Every field the bands name must be set here or in relatorioBoletos; a name missing from the
    // record is simply not filled.
    rep::Record r;
    auto& f = r.fields;
    const Cedente& c = b.cedente;
    // A slip with no bank defined still prints a bank box, with 000 in it.
    f["lBanco"] =
        b.tipoBanco == TipoBanco::NaoDefinido ? QStringLiteral("000") : q(numeroComDigito(b.banco()));
    // An empty digitable line means no bar code could be computed, so the header shows this notice
    // in its place.
    f["lLinhaDigitavel"] = d.linhaDigitavel.empty()
                               ? QStringLiteral("Banco não definido: boleto sem código de barras")
                               : q(d.linhaDigitavel);
    f["barras"] = q(d.codigoBarras);
    f["lCedente"] = q(c.nome);
    QString cnpj = q(c.cnpj);
    // Only a 14-character CNPJ is punctuated, so 12345678000190 becomes 12.345.678/0001-90; any
    // other length is printed as given.
    if (cnpj.size() == 14)
        cnpj = cnpj.left(2) + "." + cnpj.mid(2, 3) + "." + cnpj.mid(5, 3) + "/" + cnpj.mid(8, 4) + "-" +
               cnpj.mid(12);
    f["lCedenteDocumento"] = cnpj.isEmpty() ? QString() : QStringLiteral("CNPJ: ") + cnpj;
    QStringList endereco;
    // Empty parts are skipped so that the joined address never shows a doubled " - " separator.
    for (const std::string* s : {&c.complemento, &c.bairro, &c.cidade, &c.cep})
        if (!s->empty()) endereco << q(*s);
    f["lCedenteEndereco"] = endereco.join(QStringLiteral(" - "));
    f["lAgenciaCodigo"] = q(d.agenciaCodigo);
    f["lNossoNumero"] = q(d.nossoNumero);
    f["lVencimento"] = data(t.vencimento);
    f["lValor"] = dinheiro(t.valorCentavos);
    f["lDocumento"] = q(t.numeroDocumento);
    f["lEspecieDoc"] = q(t.especie);
    f["lAceite"] = t.aceite ? QStringLiteral("S") : QStringLiteral("N");
    f["lDataDocumento"] = data(t.dataDocumento);
    f["lDataProcessamento"] = data(t.dataProcessamento);
    f["lCarteira"] = q(t.carteira);
    const Sacado& s = t.sacado;
    QString doc = q(s.cpfCnpj);
    // An 11-character document is treated as a CPF (12345678901 becomes 123.456.789-01) and a
    // 14-character one as a CNPJ; other lengths stay as given.
    if (doc.size() == 11)
        doc = doc.left(3) + "." + doc.mid(3, 3) + "." + doc.mid(6, 3) + "-" + doc.mid(9);
    else if (doc.size() == 14)
        doc =
            doc.left(2) + "." + doc.mid(2, 3) + "." + doc.mid(5, 3) + "/" + doc.mid(8, 4) + "-" + doc.mid(12);
    f["lSacado"] = q(s.nome) + (doc.isEmpty() ? QString() : QStringLiteral(" - CPF/CNPJ: ") + doc);
    QString rua = q(s.logradouro);
    if (!s.numero.empty()) rua += QStringLiteral(", ") + q(s.numero);
    if (!s.bairro.empty()) rua += QStringLiteral(" - ") + q(s.bairro);
    f["lSacadoEndereco"] = rua;
    QString cep = q(s.cep);
    // An 8-character CEP gets its hyphen: 01310100 becomes 01310-100.
    if (cep.size() == 8) cep = cep.left(5) + "-" + cep.mid(5);
    f["lSacadoCidade"] = (cep.isEmpty() ? QString() : cep + QStringLiteral(" - ")) + q(s.cidade) +
                         (s.uf.empty() ? QString() : QStringLiteral(" / ") + q(s.uf));
    // Exactly three instruction fields are always written, so that the band's three labels always
    // have a value: missing ones are empty and any after the third are dropped.
    for (size_t i = 0; i < 3; ++i)
        f[QStringLiteral("lInstrucao%1").arg(i + 1)] =
            i < d.instrucoes.size() ? q(d.instrucoes[i]) : QString();
    return r;
}

// Draws in millimetres from a corner of the band.
struct Desenho {
    // The band is held by reference, so every Desenho drawing on it must not outlive it.
    rep::Band& band;
    // The corner that every coordinate passed to the methods below is relative to, which lets one
    // slip drawing be placed at any offset.
    double x0, y0;  // mm

    void linha(double x1, double y1, double x2, double y2, double pena = 1, bool pontilhada = false) {
        band.add(rep::Item::line(mm(x0 + x1), mm(y0 + y1), mm(x0 + x2), mm(y0 + y2), pena, pontilhada));
    }
    void texto(const QString& nome, double x, double y, double w, double h, rep::Expr valor, rep::Font f,
               rep::Align a = rep::Align::Left) {
        band.add(rep::Item::label(nome, mm(x0 + x), mm(y0 + y), mm(w), mm(h), std::move(valor), f, a));
    }
    // A box of the slip: its caption small on top, its value under it.
    void caixa(double x, double y, double w, const char* legenda, const QString& campo,
               rep::Align a = rep::Align::Left, rep::Font f = rep::fontOf(8.5, true)) {
        // The caption label has no name, so it is fixed text rather than a field.
        texto({}, x + 0.8, y + 0.3, w - 1.6, 2.6, QString::fromUtf8(legenda), rep::fontOf(5.5));
        // An empty field name leaves a box with its caption only, blank for handwriting or for the
        // bank's use.
        if (!campo.isEmpty()) texto(campo, x + 0.8, y + 3, w - 1.6, 4, rep::field(campo), f, a);
    }
    // The bank's logo (or name), its number and, on a compensation slip, the digitable line
    // (smaller on the narrow slip of a booklet, so that the whole line shows).
    void cabecalho(double y, double w, const QImage& logo, const QString& nomeBanco, bool comLinha,
                   bool compacta = false) {
        // The number box runs from 40 to 60 mm on the standard slip and from 28 to 45 mm on the
        // booklet's narrower slip; everything after it is left to the digitable line.
        const double xNumero = compacta ? 28 : 40, xLinha = xNumero + (compacta ? 17 : 20);
        // A null logo, which is what a missing or unreadable file leaves, falls back to the bank's
        // name in text.
        if (!logo.isNull())
            band.add(rep::Item::picture("imgLogo", mm(x0), mm(y0 + y), mm(xNumero - 2), mm(8), logo, true));
        else
            texto("lNomeBanco", 0, y + 2, xNumero, 6, nomeBanco, rep::fontOf(compacta ? 9 : 11, true));
        linha(xNumero, y + 1, xNumero, y + 8, 1.5);
        texto("lBanco", xNumero + 0.5, y + 2, xLinha - xNumero - 1, 6, rep::field("lBanco"),
              rep::fontOf(compacta ? 11 : 13, true), rep::Align::Center);
        linha(xLinha, y + 1, xLinha, y + 8, 1.5);
        if (comLinha)
            texto("lLinhaDigitavel", xLinha + 1, y + (compacta ? 3.2 : 2.6), w - xLinha - 1, 6,
                  rep::field("lLinhaDigitavel"), rep::fontOf(compacta ? 8.5 : 10.5, true), rep::Align::Right);
        // Every header is 8 mm tall; callers start their next row at y + 8.
        linha(0, y + 8, w, y + 8, 1.5);
    }
};

// The compensation slip, w mm wide, from y; returns its height.
double fichaCompensacao(Desenho& d, double y, double w, const QImage& logo, const QString& nomeBanco,
                        const QString& softwareHouse, bool compacta) {
    // Row and deduction-box heights shrink on the booklet slip so that it fits within its band
    // height.
    const double rh = compacta ? 7 : 7.5, dh = compacta ? 4 : 5;
    d.cabecalho(y, w, logo, nomeBanco, true, compacta);
    // On the standard slip, w = 190 gives xd = 145, so each of the five left columns below is c =
    // 29 mm wide; on the booklet, w = 142 gives xd = 97 and c = 19.4.
    const double xd = w - 45;  // the right-hand column of values
    double l = y + 8;
    auto regua = [&](double at) { d.linha(0, at, w, at, 0.8); };
    d.caixa(0, l, xd, "Local de pagamento", {});
    d.texto({}, 0.8, l + 3, xd - 1.6, 4, "Pagável em qualquer banco até o vencimento", rep::fontOf(8.5));
    d.caixa(xd, l, 45, "Vencimento", "lVencimento", rep::Align::Right);
    regua(l += rh);
    d.caixa(0, l, xd, "Beneficiário", "lCedente");
    d.caixa(xd, l, 45, "Agência / Código do Beneficiário", "lAgenciaCodigo", rep::Align::Right,
            rep::fontOf(8, true));
    regua(l += rh);
    const double c = xd / 5;
    d.caixa(0, l, c, "Data do documento", "lDataDocumento");
    d.caixa(c, l, c, "Nº do documento", "lDocumento");
    d.caixa(2 * c, l, c, "Espécie doc.", "lEspecieDoc");
    d.caixa(3 * c, l, c, "Aceite", "lAceite");
    d.caixa(4 * c, l, c, "Data processamento", "lDataProcessamento");
    d.caixa(xd, l, 45, "Nosso número", "lNossoNumero", rep::Align::Right);
    for (int i = 1; i < 5; ++i)
        d.linha(i * c, l, i * c, l + rh, 0.8);
    regua(l += rh);
    d.caixa(0, l, c, "Uso do banco", {});
    d.caixa(c, l, c, "Carteira", "lCarteira");
    d.caixa(2 * c, l, c, "Espécie", {});
    d.texto({}, 2 * c + 0.8, l + 3, c - 1.6, 4, "R$", rep::fontOf(8.5, true));
    d.caixa(3 * c, l, c, "Quantidade", {});
    d.caixa(4 * c, l, c, "Valor", {});
    d.caixa(xd, l, 45, "(=) Valor do documento", "lValor", rep::Align::Right);
    for (int i = 1; i < 5; ++i)
        d.linha(i * c, l, i * c, l + rh, 0.8);
    regua(l += rh);
    d.texto({}, 0.8, l + 0.3, xd - 1.6, 2.6, "Instruções (texto de responsabilidade do beneficiário)",
            rep::fontOf(5.5));
    for (int i = 0; i < 3; ++i)
        d.texto(QStringLiteral("lInstrucao%1").arg(i + 1), 0.8, l + 3.5 + i * 4, xd - 1.6, 4,
                rep::field(QStringLiteral("lInstrucao%1").arg(i + 1)), rep::fontOf(8));
    const char* deducoes[] = {"(-) Desconto / Abatimento", "(-) Outras deduções", "(+) Mora / Multa",
                              "(+) Outros acréscimos", "(=) Valor cobrado"};
    // The five deduction boxes stand beside the instructions, so the instruction area is 5 × dh
    // tall: 25 mm standard, 20 mm on the booklet.
    for (int i = 0; i < 5; ++i) {
        d.caixa(xd, l + i * dh, 45, deducoes[i], {});
        if (i > 0) d.linha(xd, l + i * dh, w, l + i * dh, 0.8);
    }
    // A single vertical rule separates the right-hand value column from the header line down to
    // the bottom of the deduction boxes.
    d.linha(xd, y + 8, xd, l + 5 * dh, 0.8);
    regua(l += 5 * dh);
    d.texto({}, 0.8, l + 0.3, 30, 2.6, "Pagador", rep::fontOf(5.5));
    d.texto("lSacado", 12, l + 0.5, w - 13, 4, rep::field("lSacado"), rep::fontOf(8.5, true));
    d.texto("lSacadoEndereco", 12, l + 4.3, w - 13, 4, rep::field("lSacadoEndereco"), rep::fontOf(8));
    d.texto("lSacadoCidade", 12, l + 8.1, w - 13, 4, rep::field("lSacadoCidade"), rep::fontOf(8));
    regua(l += compacta ? 11.5 : 12.5);
    d.texto({}, w - 70, l + 0.3, 70, 2.6, "Autenticação mecânica - Ficha de Compensação", rep::fontOf(5.5),
            rep::Align::Right);
    // The bar code after 5 mm of white, at the interbank module.
    rep::Item barras =
        rep::Item::barCode("barras", mm(d.x0 + 5), mm(d.y0 + l + 3), mm(kModuloMm * kModulosCodigo),
                           mm(kAlturaBarrasMm), rep::field("barras"), rep::BarCodeType::Interleaved2of5);
    // With no row or an empty code, nothing is drawn, which matches the notice shown in place of
    // the digitable line.
    barras.visible = [](const rep::Context& ctx) { return ctx.row && !ctx.row->text("barras").isEmpty(); };
    d.band.add(std::move(barras));
    l += 3 + kAlturaBarrasMm;
    if (!softwareHouse.isEmpty())
        d.texto({}, w - 70, l + 1, 70, 3, softwareHouse, rep::fontOf(5.5), rep::Align::Right);
    // The 4 mm leave room for the software-house line. Traced on the standard slip: 8 + 4 × 7.5 +
    // 25 + 12.5 + 3 + 13 + 4 = 95.5 mm; on the booklet, 87.5 mm.
    return l + 4 - y;
}

rep::Band bandaPadrao(const QImage& logo, const QString& nomeBanco, const QString& softwareHouse) {
    rep::Band b;
    Desenho d{b, 0, 0};
    const double w = kLargura;
    // The delivery-receipt stub, signed by whoever receives the slip.
    d.cabecalho(0, w, logo, nomeBanco, false);
    // The title starts at 61 mm, just past the number box, which ends at 60 mm because this header
    // has no digitable line.
    d.texto({}, 61, 2.6, w - 61, 6, "Recibo de Entrega", rep::fontOf(10, true), rep::Align::Right);
    double l = 8;
    d.caixa(0, l, 110, "Beneficiário", "lCanhotoCedente");
    d.caixa(110, l, 40, "Agência / Código", "lCanhotoAgencia", rep::Align::Left, rep::fontOf(8, true));
    d.caixa(150, l, 40, "Vencimento", "lCanhotoVencimento", rep::Align::Right);
    d.linha(0, l + 7.5, w, l + 7.5, 0.8);
    l += 7.5;
    d.caixa(0, l, 110, "Pagador", "lCanhotoSacado");
    d.caixa(110, l, 40, "Nosso número", "lCanhotoNossoNumero", rep::Align::Left, rep::fontOf(8, true));
    d.caixa(150, l, 40, "(=) Valor do documento", "lCanhotoValor", rep::Align::Right);
    d.linha(0, l + 7.5, w, l + 7.5, 0.8);
    l += 7.5;
    d.caixa(0, l, 60, "Nº do documento", "lCanhotoDocumento");
    d.caixa(60, l, 50, "Data de recebimento", {});
    d.caixa(110, l, 80, "Assinatura do recebedor", {});
    d.linha(0, l + 10, w, l + 10, 0.8);
    l += 10;
    d.linha(0, l + 4, w, l + 4, 1, true);
    d.texto({}, 0, l + 4.5, w, 3, "Corte na linha pontilhada", rep::fontOf(5.5), rep::Align::Right);
    // The delivery-receipt stub ends at 33 mm; the cut line and its caption take the band to 42
    // mm.
    l += 9;

    // The payer's receipt.
    d.cabecalho(l, w, logo, nomeBanco, false);
    d.texto({}, 61, l + 2.6, w - 61, 6, "Recibo do Pagador", rep::fontOf(10, true), rep::Align::Right);
    l += 8;
    d.caixa(0, l, 110, "Beneficiário", "lReciboCedente");
    d.caixa(110, l, 80, "CNPJ / Endereço", "lReciboCedenteDocumento", rep::Align::Left, rep::fontOf(8));
    d.texto("lReciboCedenteEndereco", 110.8, l + 6.5, 79, 4, rep::field("lReciboCedenteEndereco"),
            rep::fontOf(7));
    d.linha(0, l + 10.5, w, l + 10.5, 0.8);
    l += 10.5;
    d.caixa(0, l, 50, "Agência / Código", "lReciboAgenciaCodigo", rep::Align::Left, rep::fontOf(8, true));
    d.caixa(50, l, 50, "Nosso número", "lReciboNossoNumero", rep::Align::Left, rep::fontOf(8, true));
    d.caixa(100, l, 45, "Nº do documento", "lReciboDocumento");
    d.caixa(145, l, 45, "Vencimento", "lReciboVencimento", rep::Align::Right);
    d.linha(0, l + 7.5, w, l + 7.5, 0.8);
    l += 7.5;
    d.caixa(0, l, 145, "Pagador", "lReciboSacado");
    d.caixa(145, l, 45, "(=) Valor do documento", "lReciboValor", rep::Align::Right);
    d.linha(0, l + 7.5, w, l + 7.5, 0.8);
    l += 7.5;
    d.texto({}, w - 70, l + 0.3, 70, 2.6, "Autenticação mecânica", rep::fontOf(5.5), rep::Align::Right);
    // The 20 mm left blank below the receipt leave space for a mechanical authentication.
    l += 20;
    d.linha(0, l, w, l, 1, true);
    d.texto({}, 0, l + 0.5, w, 3, "Corte na linha pontilhada", rep::fontOf(5.5), rep::Align::Right);
    l += 6;

    // The receipt part ends at 101.5 mm; adding the slip's 95.5 mm makes the band 197 mm tall.
    l += fichaCompensacao(d, l, w, logo, nomeBanco, softwareHouse, false);
    b.height = mm(l);
    return b;
}

rep::Band bandaCarne(const QImage& logo, const QString& nomeBanco, const QString& softwareHouse) {
    rep::Band b;
    // The 190 mm are split into a 44 mm stub, a 4 mm gap and a 142 mm compensation slip.
    const double canhoto = 44, separacao = 4, ficha = kLargura - canhoto - separacao;
    // The payer's stub on the left.
    Desenho s{b, 0, 0};
    // The stub prints the bank's number only, not its logo.
    s.texto("lBanco", 0, 1, canhoto, 6, rep::field("lBanco"), rep::fontOf(12, true));
    s.texto({}, 0, 2, canhoto, 4, "Recibo do Pagador", rep::fontOf(6.5, true), rep::Align::Right);
    s.linha(0, 8, canhoto, 8, 1.5);
    double l = 8;
    const std::pair<const char*, const char*> campos[] = {
        {"Vencimento", "lCanhotoVencimento"},
        {"Agência / Código do Beneficiário", "lCanhotoAgencia"},
        {"Nosso número", "lCanhotoNossoNumero"},
        {"Nº do documento", "lCanhotoDocumento"},
        {"(=) Valor do documento", "lCanhotoValor"},
        {"(-) Desconto / Abatimento", nullptr},
        {"(+) Mora / Multa", nullptr},
        {"(=) Valor cobrado", nullptr},
        {"Pagador", "lCanhotoSacado"}};
    // Nine 7 mm boxes take the stub from 8 to 71 mm; entries with a null field name are left
    // blank.
    for (const auto& [legenda, campo] : campos) {
        s.caixa(0, l, canhoto, legenda, campo ? QString::fromUtf8(campo) : QString(), rep::Align::Right,
                rep::fontOf(8, true));
        l += 7;
        s.linha(0, l, canhoto, l, 0.8);
    }
    s.texto({}, 0, l + 0.5, canhoto, 3, "Autenticação mecânica", rep::fontOf(5.5));
    // The dotted cut line runs down the middle of the gap, at 46 mm, to 85 mm, the band's minimum
    // height before its margin.
    s.linha(canhoto + separacao / 2, 0, canhoto + separacao / 2, 85, 1, true);

    Desenho d{b, canhoto + separacao, 0};
    // The slip is drawn from x0 = 48 mm, and its height (87.5 mm) decides the band height together
    // with the stub's 85 mm.
    const double altura = fichaCompensacao(d, 0, ficha, logo, nomeBanco, softwareHouse, true);
    // max(87.5, 85) + 3 gives a band of 90.5 mm, so the horizontal cut below fits inside it.
    b.height = mm(std::max(altura, 85.0) + 3);
    // The cut between slips.
    b.add(rep::Item::line(0, b.height - mm(1.5), mm(kLargura), b.height - mm(1.5), 1, true));
    return b;
}

}  // namespace

report::Document relatorioBoletos(const Boletos& boletos, LayoutBoleto layout, const AjustesBoleto& ajustes) {
    // Titles and their computed data are paired by the same index i, so both lists are read in the
    // titles' order.
    const std::vector<DadosBoleto> dados = boletos.calcularTodos();
    rep::Rows linhas;
    for (size_t i = 0; i < dados.size(); ++i) {
        rep::Record r = registro(boletos, boletos.titulos[i], dados[i]);
        // Unlike lSacado, the stub shows the payer's bare name, without a CPF/CNPJ, so that it
        // fits the 44 mm box.
        r.fields["lCanhotoSacado"] = QString::fromStdString(boletos.titulos[i].sacado.nome);
        r.fields["lCanhotoCedente"] = r.fields["lCedente"];
        r.fields["lCanhotoNossoNumero"] = r.fields["lNossoNumero"];
        r.fields["lCanhotoValor"] = r.fields["lValor"];
        r.fields["lCanhotoDocumento"] = r.fields["lDocumento"];
        r.fields["lCanhotoVencimento"] = r.fields["lVencimento"];
        r.fields["lCanhotoAgencia"] = r.fields["lAgenciaCodigo"];
        for (const char* campo : {"lCedenteDocumento", "lCedenteEndereco", "lAgenciaCodigo", "lNossoNumero",
                                  "lDocumento", "lVencimento", "lSacado", "lValor", "lCedente"}) {
            const QString nome = QString::fromUtf8(campo);
            // Dropping the leading "l" builds the receipt's name: lValor becomes lReciboValor. The
            // copies are made after registro has filled every source field.
            r.fields[QStringLiteral("lRecibo") + nome.mid(1)] = r.fields[nome];
        }
        linhas.push_back(std::move(r));
    }
    const Banco& banco = boletos.banco();
    QImage logo;
    // A bank number of zero or no logo folder skips the lookup, leaving a null image so that the
    // headers print the bank's name.
    if (banco.numero > 0 && !ajustes.pastaLogos.isEmpty()) {
        const QString arquivo =
            QDir(ajustes.pastaLogos)
                .filePath(QStringLiteral("%1.png").arg(banco.numero, 3, 10, QLatin1Char('0')));
        // A failed load is reset to a null image, so the headers fall back to the bank's name.
        if (!logo.load(arquivo)) logo = QImage();
    }
    const QString nomeBanco = QString::fromUtf8(banco.nome);

    rep::Report r;
    r.title = ajustes.titulo;
    r.page = rep::PageSettings::a4Portrait();
    // Any layout other than Carne gets the standard band.
    r.body.detail = layout == LayoutBoleto::Carne ? bandaCarne(logo, nomeBanco, ajustes.softwareHouse)
                                                  : bandaPadrao(logo, nomeBanco, ajustes.softwareHouse);
    if (layout == LayoutBoleto::Padrao) {
        // One slip to a page: the band is taller than what is left of a page after another.
        r.body.detail.height = std::max(r.body.detail.height, mm(297 - 20) / 2 + 1);
    }
    // The layout repeats the single detail band once per record, filling each named field from
    // that record.
    return rep::layout(r, linhas);
}

}  // namespace pdv::platform::boleto
