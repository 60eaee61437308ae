// What the promissory-note and booklet reports share: their settings, their page, and the texts
// they both make from an instalment, the company and the customer.
//
// Their input is the object sale::CarregarContextoVenda builds (or the back office's reply with
// the same keys): "itens" (one instalment per note or slip: documento, parcela, parcela_de,
// vencimento "yyyy-mm-dd", datacriacao ISO 8601, valor), "empresa", "cliente" and the customer's
// address at the top level (see sacado). Missing members
// read as empty text or zero; an instalment without datacriacao gets the current time, written
// into the caller's object.
#pragma once

#include <QImage>

#include <functional>
#include <string>

#include "platform/json/json.h"
#include "platform/report/layout.h"
#include "platform/report/report.h"

namespace pdv::printing {

struct AjustesRelatorio {
    // The totals mask without the currency symbol (TSessao::MascaraTotalizador(false)).
    std::string mascaraTotalizador = "#,##0.00,";
    // The company logo; a null image leaves the report's logo frames empty.
    QImage logo;
};

// The totals mask of the process's session; the logo is left for the caller (it may need the
// back office).
AjustesRelatorio ajustesRelatorioDaSessao();
// The picture at that path; a null image when the path is empty or the file does not read.
QImage carregarLogo(const std::string& caminho);

namespace relatorios {

// The title of both reports.
inline constexpr const char* kTituloRelatorio = "Tobrik Sistemas";
// A4 portrait, 5 mm at top and bottom; the 718-pixel bands centred across the page.
platform::report::PageSettings paginaParcelas();
inline constexpr double kLarguraFaixa = 718;

// The payer as the reports print it: the context's "cliente" with the address the context puts
// beside it (endereco, numero, complemento, bairro, cidade, uf and cep at the top level, where
// sale::CarregarContextoVenda writes them); a context without a top-level endereco (a reply that
// nests the address in its customer) keeps the customer's own.
platform::json::Object sacado(platform::json::Object& contexto);
// endereco + ", " + numero, and ", " + complemento when there is one.
QString enderecoNumero(platform::json::Object& pessoa);
// The text of a member (as the JSON model reads it).
QString texto(platform::json::Object& o, std::string_view membro);
// The value through the totals mask.
QString dinheiro(double valor, const AjustesRelatorio& ajustes);
// A "yyyy-mm-dd" text (its first ten characters) as a date through a FormatDateTime pattern; the
// current date when they do not form one.
QString dataDoTexto(const std::string& texto, std::string_view formato);
// Sets datacriacao of each element of "itens" that has none to the current time (ISO 8601).
void preencherDataCriacao(platform::json::Array& itens);

// An instalment as a report's record, with the company and the payer.
using RegistroParcela =
    std::function<platform::report::Record(platform::json::Object& parcela, platform::json::Object& empresa,
                                           platform::json::Object& cliente, const AjustesRelatorio& ajustes)>;
// The report of the context's instalments, one detail band each (datacriacao filled first), on
// paginaParcelas under kTituloRelatorio.
platform::report::Document relatorioParcelas(platform::json::Object& contexto,
                                             const AjustesRelatorio& ajustes, platform::report::Band faixa,
                                             const RegistroParcela& registro);

}  // namespace relatorios
}  // namespace pdv::printing
