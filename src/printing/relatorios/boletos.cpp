/*
 * Turns the back office's bank-slip reply into a laid-out report of bank slips.
 * ConfigurarCedenteBoleto empties the titles and sets the bank and payee, AdicionarTituloBoleto
 * appends one title per element of itens, and MontarBoletos calls them in that order before
 * handing the set and the layout to the slip component. The configuring call must come first
 * because it clears the titles. GerarBoletos writes that layout as a PDF with the logos folder
 * beside the executable.
 */
#include "printing/relatorios/boletos.h"

#include <QDate>

#include <filesystem>

#include "platform/format/format.h"
#include "platform/report/painter.h"
#include "platform/text/numbers.h"
#include "startup/base/rotinas.h"
#include "startup/session/tobrik_pdv_sessao.h"

namespace pdv::printing {

namespace json = platform::json;
namespace bol = platform::boleto;

namespace {

// Two codes map to the same bank; any code not listed leaves the bank undefined.
bol::TipoBanco tipoBanco(int64_t codigo) {
    switch (codigo) {
        case 11:
        case 237:
            return bol::TipoBanco::Bradesco;
        case 104:
            return bol::TipoBanco::CaixaEconomica;
        case 341:
            return bol::TipoBanco::Itau;
        case 748:
            return bol::TipoBanco::Sicredi;
        case 756:
            return bol::TipoBanco::Bancoob;
        default:
            return bol::TipoBanco::NaoDefinido;
    }
}

// The value rounded to two places (half away from zero on its decimal text), in centavos.
int64_t centavos(double valor) {
    const platform::format::NumberFormat ponto{'.', ','};
    std::string texto = platform::format::formatFloat("0.00", valor, ponto);
    // The decimal point is always third from the end of the "0.00" text, so removing it leaves the
    // amount in centavos: 12.5 gives "12.50", then "1250".
    texto.erase(texto.size() - 3, 1);
    const std::optional<int64_t> c = platform::text::parseWhole(texto);
    // Text that does not parse as a whole number raises instead of giving a slip of a wrong value.
    if (!c) throw bol::BoletoError("Valor do boleto inválido: " + texto);
    return *c;
}

}  // namespace

void ConfigurarCedenteBoleto(bol::Boletos& boletos, json::Object& resposta) {
    // Clearing here keeps titles from an earlier reply out of a reused Boletos.
    boletos.titulos.clear();
    json::Object& carteira = resposta.obj("carteira");
    json::Object& empresa = resposta.obj("empresa");
    boletos.tipoBanco = tipoBanco(carteira.integer("codigo_banco"));
    bol::Cedente& c = boletos.cedente;
    c.agencia = carteira.str("agencia");
    c.agenciaDigito = carteira.str("digito_agencia");
    c.conta = carteira.str("conta_corrente");
    c.contaDigito = carteira.str("digito_cc");
    c.codigoCedente = carteira.str("codigo_cedente");
    c.nome = carteira.str("nome_correntista");
    c.modalidade = carteira.str("modalidade");
    c.bairro = empresa.str("bairro");
    c.cep = startup::SomenteNumeros(empresa.str("cep"));
    c.cidade = empresa.str("cidade");
    c.cnpj = startup::SomenteNumeros(empresa.str("cnpj"));
    c.complemento = empresa.str("complemento");
}

void AdicionarTituloBoleto(bol::Boletos& boletos, json::Object& titulo, json::Object& carteira) {
    // A due date that does not read would print a slip due today: it is refused instead.
    const std::string vencimento = titulo.str("vencimento");
    // Only the first ten characters are checked, so a time after the date is allowed, but the date
    // itself must be exactly yyyy-MM-dd.
    if (!QDate::fromString(QString::fromStdString(vencimento.substr(0, 10)), QStringLiteral("yyyy-MM-dd"))
             .isValid())
        throw bol::BoletoError("Vencimento inválido no documento " + titulo.str("documento") + ": \"" +
                               vencimento + "\"");
    bol::Titulo& t = boletos.novoTitulo();
    t.vencimento = startup::TextoParaData(vencimento).date();
    // The document and processing dates both take the title's creation date.
    const QDateTime criacao = startup::Sessao().ConverterData(titulo.str("datacriacao"));
    t.dataDocumento = criacao.date();
    t.dataProcessamento = criacao.date();
    t.numeroDocumento = titulo.str("documento");
    t.especie = "DM";
    t.aceite = true;
    t.carteira = carteira.str("carteira");
    t.nossoNumero = titulo.str("id");
    json::Object& cliente = titulo.obj("cliente");
    t.sacado.nome = cliente.str("nome");
    t.sacado.cpfCnpj = startup::SomenteNumeros(cliente.str("cpf_cnpj"));
    t.sacado.logradouro = cliente.str("endereco");
    t.sacado.numero = cliente.str("numero");
    t.sacado.bairro = cliente.str("bairro");
    t.sacado.cidade = cliente.str("cidade");
    t.sacado.uf = cliente.str("uf");
    t.sacado.cep = startup::SomenteNumeros(cliente.str("cep"));
    // Interest and fine are fixed for every title, whatever the reply says.
    t.jurosPercentualMes = 2;
    t.multaPercentual = 1;
    t.diasProtesto = int(carteira.integer("protesto"));
    // The value is rounded to two places before it becomes centavos.
    t.valorCentavos = centavos(titulo.number("valor"));
}

platform::report::Document MontarBoletos(json::Object& resposta, const std::string& pastaLogos) {
    bol::Boletos boletos;
    ConfigurarCedenteBoleto(boletos, resposta);
    json::Array& itens = resposta.arr("itens");
    for (size_t i = 0; i < itens.size(); ++i)
        AdicionarTituloBoleto(boletos, itens[i].asObject(), resposta.obj("carteira"));
    bol::AjustesBoleto ajustes;
    ajustes.pastaLogos = QString::fromStdString(pastaLogos);
    ajustes.titulo = QString::fromUtf8(kTituloBoletos);
    ajustes.softwareHouse = QString::fromUtf8(kSoftwareHouseBoletos);
    const bol::LayoutBoleto layout =
        resposta.str("layout") == "carne" ? bol::LayoutBoleto::Carne : bol::LayoutBoleto::Padrao;
    return bol::relatorioBoletos(boletos, layout, ajustes);
}

std::string PastaLogosBoletos() {
    return (std::filesystem::path(startup::PastaAplicacao()) / "logos").string();
}

void GerarBoletos(json::Object& resposta, const std::string& arquivoPdf) {
    // The report is built completely before writing starts, so a build error raises before the
    // file is touched.
    platform::report::writePdf(MontarBoletos(resposta, PastaLogosBoletos()),
                               QString::fromStdString(arquivoPdf));
}

}  // namespace pdv::printing
