// What the page layouts of a sale document share: the value formats of their labels, the question
// of unit values on a quote, the texts of the header and the payment-terms lines, and printing or
// previewing the laid-out pages.
//
// The layouts read the session once (ajustesDavDaSessao) and build their pages from the document
// and those settings alone, so tests lay them out with settings of their own.
#pragma once

#include <QImage>

#include <optional>
#include <string>
#include <vector>

#include "platform/format/money.h"
#include "platform/json/json.h"
#include "platform/report/layout.h"
#include "platform/seam/seam.h"

namespace pdv::printing {

struct AjustesDav {
    // Masks as the session gives them (the number-mask language of the receipts, FormatFloatBr):
    std::string mascaraTotalizador = "R$ #,##0.00,";  // MascaraTotalizador(with symbol): money(x)
    std::string mascaraValor = "#,##0.00,";           // MascaraTotalizador(without symbol): amount(x)
    std::string mascaraPercentual = "#0.00,";         // MascaraPercentual(without sign): pct(x)
    std::string mascaraUnitario = "0.00#####,";       // MascaraDecimal(7, "U", no symbol, grouping): unit(x)
    std::string rodape;                               // TSessao::RodapeImpressao()
    std::string logo;                                 // TSessao::LogoEmpresa(): the logo's file, or ""

    std::string money(double x) const;
    // A sum of money through mascaraTotalizador, every digit it holds (formatMoney); "Valor
    // Invalido" for a sum money cannot hold.
    std::string dinheiro(std::optional<platform::format::Centesimos4> valor) const;
    std::string amount(double x) const;
    std::string pct(double x) const;
    std::string unit(double x) const;
};

// The settings of the process's session, read now.
AjustesDav ajustesDavDaSessao();

// A quote ("ORC" in n_modelo_documento_abreviado) asks "Imprimir Valores Unitario?" (warning,
// Yes/No): false when the operator answers No. Any other document: true, without asking.
bool PerguntarValoresUnitarios(platform::json::Object& documento);

// The emission date as the layouts print it: TSessao::ConverterData(data_emissao) as
// "dd-mm-yyyy hh:mm". Raises std::invalid_argument when the date does not read.
std::string DataEmissaoDav(platform::json::Object& documento);
// "Vendedor: " + vendedor_id + " " + n_vendedor.
std::string VendedorDav(platform::json::Object& documento);
// "Nome: " + cliente_id as "000000" + " " + cliente.nome (a cliente_id that is not a number
// raises platform::json::ConversionError).
std::string ClienteNomeDav(platform::json::Object& documento);
// The running sum of the items' quantidade x valor_unitario, each rounded to 2 places
// (ArredondarDecimal, kind "T"), added with the checked sum of money: nothing when it is more than
// money holds.
std::optional<platform::format::Centesimos4> TotalBrutoDav(platform::json::Object& documento);
// A member of the document as money (paraFixoSeCouber): nothing for one money cannot hold.
std::optional<platform::format::Centesimos4> DinheiroDav(platform::json::Object& documento,
                                                         const char* membro);

// The first lines of the additional-data memo: dados_adicionais (also when empty), "CONDIÇÃO :" +
// n_meio_pagamento and "PRAZO :" + n_prazo when not empty, and "-- Parcelamento " when
// dados_crediario has elements. The instalment lines follow, each layout its own way.
std::vector<std::string> LinhasCondicaoDav(platform::json::Object& documento);
// An instalment's number as "000" and its due date (TextoParaData(vencimento): today when it does
// not read) as "dd/mm/yyyy".
std::string NumeroParcelaDav(platform::json::Object& parcela);
std::string VencimentoParcelaDav(platform::json::Object& parcela);

// The logo picture of the file, or an empty picture when there is none or it does not load.
QImage LogoDav(const std::string& arquivo);

// Prints the pages directly on conf.ini's [relatorios] impressora (a CUPS destination, the default
// one when empty, or a PDF file written there when the name ends in ".pdf"), or shows them in the
// preview window (seams below).
// A failing print raises platform::report::ReportError with the reason.
void ImprimirRelatorioDav(const platform::report::Document& paginas, bool direto);

namespace seams {
// The preview window of laid-out pages (from which the operator prints or saves them). Empty: the
// preview raises "Visualização de relatório não disponível".
inline platform::seam::Seam<void(const platform::report::Document&)> reportPreview{"reportPreview"};
}  // namespace seams

}  // namespace pdv::printing
