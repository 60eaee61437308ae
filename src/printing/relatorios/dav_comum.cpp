/*
 * Holds what the sale-document layouts share. AjustesDav keeps the four number masks, the footer
 * and the logo file, and each formatter passes a value through one mask with FormatFloatBr.
 * ajustesDavDaSessao reads these from the session, so layouts can also be given their own
 * settings. The text helpers read members of the document object. Money goes through the checked
 * sums, and a sum that cannot be held becomes an empty optional, printed as "Valor Invalido".
 * ImprimirRelatorioDav sends finished pages to a printer, a PDF file or the preview seam.
 */
#include "printing/relatorios/dav_comum.h"

#include <QImage>

#include <filesystem>
#include <system_error>

#include "platform/dialogs/dialogs.h"
#include "platform/format/format.h"
#include "platform/format/money.h"
#include "platform/report/painter.h"
#include "printing/texto_impressao.h"
#include "startup/base/rotinas.h"
#include "startup/base/settings.h"
#include "startup/session/tobrik_pdv_sessao.h"
#include "startup/session/untCasasDecimais.h"

namespace pdv::printing {

namespace fmt = platform::format;
using platform::json::Object;

std::string AjustesDav::money(double x) const {
    return FormatFloatBr(x, mascaraTotalizador);
}

std::string AjustesDav::dinheiro(std::optional<fmt::Centesimos4> valor) const {
    // An empty optional means the sum did not fit, so it prints the fixed text "Valor Invalido"
    // instead of a number.
    return valor ? fmt::formatMoney(mascaraTotalizador, *valor) : "Valor Invalido";
}

std::string AjustesDav::amount(double x) const {
    return FormatFloatBr(x, mascaraValor);
}

std::string AjustesDav::pct(double x) const {
    return FormatFloatBr(x, mascaraPercentual);
}

std::string AjustesDav::unit(double x) const {
    return FormatFloatBr(x, mascaraUnitario);
}

AjustesDav ajustesDavDaSessao() {
    startup::TSessao& sessao = startup::Sessao();
    AjustesDav a;
    a.mascaraTotalizador = sessao.MascaraTotalizador(true);
    a.mascaraValor = sessao.MascaraTotalizador(false);
    a.mascaraPercentual = sessao.MascaraPercentual(false);
    // The unit mask comes from MascaraDecimal, not from the session object as the other three
    // masks do.
    a.mascaraUnitario = startup::MascaraDecimal(7, "U", false, true);
    a.rodape = sessao.RodapeImpressao();
    a.logo = sessao.LogoEmpresa();
    return a;
}

bool PerguntarValoresUnitarios(Object& documento) {
    // Only the abbreviation "ORC" asks the question. Every other document prints unit values
    // without asking.
    if (documento.str("n_modelo_documento_abreviado") != "ORC") return true;
    return platform::dialogs::service().question(platform::dialogs::Icon::Warning,
                                                 platform::dialogs::kDefaultTitle,
                                                 "Imprimir Valores Unitario?", true);
}

std::string DataEmissaoDav(Object& documento) {
    // DataBackOffice converts the stored text before formatting; a date that does not read raises,
    // and the callers decide whether to catch it.
    return fmt::formatDateTime("dd-mm-yyyy hh:mm", startup::DataBackOffice(documento.str("data_emissao")));
}

std::string VendedorDav(Object& documento) {
    return "Vendedor: " + documento.str("vendedor_id") + " " + documento.str("n_vendedor");
}

std::string ClienteNomeDav(Object& documento) {
    // cliente_id is padded to six digits by the "000000" mask.
    return "Nome: " + FormatarInteiro(documento.integer("cliente_id"), "000000") + " " +
           documento.obj("cliente").str("nome");
}

std::optional<fmt::Centesimos4> TotalBrutoDav(Object& documento) {
    // The total starts at zero, so a document with no items gives zero rather than an empty
    // optional.
    std::optional<fmt::Centesimos4> total = 0;
    for (auto& v : documento.arr("itens")) {
        Object& item = v.asObject();
        total = fmt::somaSeCouber(
            total, startup::FixoEmCentavos(item.number("quantidade") * item.number("valor_unitario")));
    }
    return total;
}

std::optional<fmt::Centesimos4> DinheiroDav(Object& documento, const char* membro) {
    return fmt::paraFixoSeCouber(documento.number(membro));
}

std::vector<std::string> LinhasCondicaoDav(Object& documento) {
    // The first line is always dados_adicionais, even when it is empty, so the condition lines
    // never move up into its place.
    std::vector<std::string> linhas{documento.str("dados_adicionais")};
    const std::string meio = documento.str("n_meio_pagamento");
    if (!meio.empty()) linhas.push_back("CONDIÇÃO :" + meio);
    const std::string prazo = documento.str("n_prazo");
    if (!prazo.empty()) linhas.push_back("PRAZO :" + prazo);
    // Only the heading is added here. Each layout appends its own instalment lines after it.
    if (!documento.arr("dados_crediario").empty()) linhas.push_back("-- Parcelamento ");
    return linhas;
}

std::string NumeroParcelaDav(Object& parcela) {
    return FormatarInteiro(parcela.integer("parcela"), "000");
}

std::string VencimentoParcelaDav(Object& parcela) {
    return fmt::formatDateTime("dd/mm/yyyy", startup::TextoParaData(parcela.str("vencimento")));
}

QImage LogoDav(const std::string& arquivo) {
    std::error_code ec;
    // The error_code form of is_regular_file does not throw. A missing file, an empty name or a
    // filesystem error therefore all give an empty image.
    if (arquivo.empty() || !std::filesystem::is_regular_file(arquivo, ec)) return {};
    QImage logo;
    if (!logo.load(QString::fromStdString(arquivo))) return {};  // a picture that does not load: no logo
    return logo;
}

void ImprimirRelatorioDav(const platform::report::Document& paginas, bool direto) {
    // The destination is read from the configuration on every direct print and trimmed of
    // surrounding spaces.
    if (direto) {
        const QString destino =
            QString::fromStdString(startup::LerConf(startup::setting("relatorios", "impressora"))).trimmed();
        // A destination ending in ".pdf", in any letter case, is written as a PDF file instead of
        // being sent to a printer.
        if (destino.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive))
            platform::report::writePdf(paginas, destino);
        else
            platform::report::printDocument(paginas, destino);
        return;
    }
    // The preview is a seam. When nothing is installed in it, this throws instead of printing
    // silently.
    const auto previa = seams::reportPreview.get();
    if (!previa) throw platform::report::ReportError("Visualização de relatório não disponível");
    previa(paginas);
}

}  // namespace pdv::printing
