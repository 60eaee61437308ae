/*
 * Builds the receipt of a conditional sale or reservation as tagged receipt text from the back
 * office's JSON report. ImprimirCondicional writes the header, then has secaoItens print each item
 * list with its piece and value totals, and for a reservation adds a second tag after the closing
 * lines. dataCriacao feeds both the issue date and the due date, so a creation date that does not
 * parse leaves both blank instead of stopping the print. pecas is shared by the section totals and
 * the reservation tag, so both count an item without a quantidade as one piece.
 */
#include "conditional/untReciboCondicional.h"

#include <QDateTime>

#include <stdexcept>

#include "platform/format/format.h"
#include "platform/format/money.h"
#include "platform/text/ascii.h"
#include "startup/base/rotinas.h"

namespace pdv::conditional {

namespace {

namespace fmt = platform::format;
using platform::json::Object;
using printing::E;
using printing::EscaparTexto;
using printing::FormatarInteiro;
using printing::PadRight;
using printing::ReceiptWriter;
using printing::TamanhoCaracteres;

// The report's creation date at the back office's offset; invalid when it does not read.
QDateTime dataCriacao(Object& relatorio) {
    // A date that does not read becomes a default, invalid QDateTime; the caller checks isValid
    // before formatting anything from it.
    try {
        return startup::DataBackOffice(relatorio.str("datacriacao"));
    } catch (const std::invalid_argument&) {
        return {};
    }
}

// The pieces an item stands for: its quantidade; one when the report gives none.
double pecas(Object& item) {
    // A quantidade that is absent or JSON null counts as one piece; any other value is read
    // through number().
    const platform::json::Value* q = item.find("quantidade");
    return q && !q->isNull() ? item.number("quantidade") : 1.0;
}

double pecasDaLista(Object& relatorio, std::string_view lista) {
    double total = 0;
    // Only object entries count here, while secaoItens still prints a line for a non-object entry,
    // so this total can be lower than that section's "Total Itens".
    for (platform::json::Value& v : relatorio[lista].asArray())
        if (v.isObject()) total += pecas(v.asObject());
    return total;
}

void secaoItens(ReceiptWriter& r, Object& relatorio, std::string_view lista, std::string_view titulo) {
    platform::json::Array& itens = relatorio[lista].asArray();
    // An empty list prints nothing, not even its title or separator lines.
    if (itens.empty()) return;
    r.add("</linha_simples>");
    r.add("</FN></ce>" + std::string(titulo));
    r.add("</linha_simples>");
    double pecasTotal = 0;
    // Starts as a present zero in the optional type that paraFixoSeCouber and somaSeCouber work
    // with, and is handed as it ends up to r.dinheiro.
    std::optional<platform::format::Centesimos4> valorTotal = 0;
    for (platform::json::Value& v : itens) {
        Object vazio;
        // A non-object entry is printed through an empty object, so its line shows the defaults of
        // an item with no members.
        Object& item = v.isObject() ? v.asObject() : vazio;
        const double valor = item.number("valor_final");
        const std::string V = r.money(valor);
        // Room left for the description: the receipt width minus the value's characters and 8
        // (six-digit code and two spaces). With a width of 48 and "12,50", L is 35, and 6+1+35+1+5
        // fills the 48 exactly.
        const int L = r.W() - TamanhoCaracteres(V) - 8;
        const std::string descricao = EscaparTexto(platform::text::trimBlanks(item.str("descricao")));
        r.add("</fn>" + FormatarInteiro(item.integer("produto_id"), "000000") + " " + PadRight(descricao, L) +
              " " + V);
        pecasTotal += pecas(item);
        // Each line's value at four places (halves to even, as the sale's rows), so the sum carries no
        // binary residue of the products; summed with the checked sum of money.
        valorTotal = platform::format::somaSeCouber(
            valorTotal,
            platform::format::paraFixoSeCouber(valor * pecas(item), platform::format::Metades::Par));
    }
    r.add("</linha_simples>");
    r.linhaValor("<ad>", "Total Itens:", 25, r.qty(pecasTotal), "</ad>");
    r.linhaValor("<ad>", "Total Valor:", 25, r.dinheiro(valorTotal), "</ad>");
}

}  // namespace

std::string ImprimirCondicional(Object& relatorio, const printing::ReceiptSettings& conf, int64_t dias) {
    ReceiptWriter r(conf);
    // tipo_operacao 2 selects the reservation title and the extra tag printed after the closing
    // lines.
    const bool reserva = relatorio.integer("tipo_operacao") == 2;
    Object& empresa = relatorio.obj("empresa");
    Object& cliente = relatorio.obj("cliente");
    const QDateTime criacao = dataCriacao(relatorio);
    // Both dates depend on the same parsed creation date; when it is invalid the labels print with
    // nothing after them.
    const std::string emissao = criacao.isValid() ? fmt::formatDateTime("dd/mm/yyyy hh:mm", criacao) : "";
    const std::string devolverAte =
        criacao.isValid() ? fmt::formatDateTime("dd/mm/yyyy", criacao.addDays(dias)) : "";

    r.cabecalhoEmpresa(empresa, empresa.str("nomeresumido"));
    r.add(reserva ? "</ce><n>*** R E S E R V A ***</N>" : "</ce><n>*** C O N D I C I O N A L ***</N>");
    r.add("</ce><n> Documento Gerencial</N>");
    r.add("<in><e></ce>    SEM VALOR FISCAL    </e></in>");
    r.add("</linha_simples>");
    const std::string documento = "N. Doc.:" + E(relatorio, "id");
    // Width left beside the document number, e.g. "N. Doc.:123" (11 characters) on a 48-wide
    // receipt leaves 37 for the dates.
    const int largura = r.W() - TamanhoCaracteres(documento);
    // The dates right-aligned in the width the number leaves; a date wider than that takes more
    // room (the issue date the next line), never cut.
    r.linhaColunas("</fn><ae>", {{documento}, {"Emissão:" + emissao, largura}}, r.W(), "</ae>");
    r.linhaColunas("<n><ae>", {{"Devolver até:" + devolverAte, largura}}, r.W(), "</ae></n>");
    r.add("</linha_simples>");
    r.add("</fn><ae>OPERADOR: " + E(relatorio, "operador_id") + " " + E(relatorio, "n_operador") + "</ae>");
    r.add("</fn><ae>VENDEDOR: " + E(relatorio, "vendedor_id") + " " + E(relatorio, "n_vendedor") + "</ae>");
    r.blocoCliente(cliente, "", "TELEFONE:", "DOCUMENTO:");

    // The three sections print in this order: pending, given back, invoiced.
    secaoItens(r, relatorio, "itens", "I T E N S   P E N D E N T E S");
    secaoItens(r, relatorio, "devolvido", "I T E N S   D E V O L V I D O S");
    secaoItens(r, relatorio, "faturado", "I T E N S   F A T U R A D O");

    r.add("</linha_simples>");
    r.add("</ce><n>" + E(relatorio, "obs") + "</N>");
    r.add("");
    // The conditional's id zero-padded to twelve digits inside the code128 tag.
    r.add("<code128>" + FormatarInteiro(relatorio.integer("id"), "000000000000") + "</code128>");
    r.add("");
    r.add("</ce><n>Autorizo a Emitir Nota Fiscal e </N>");
    r.add("</ce><n>NOTAS PROMISSORIAS caso as mercadorias</N>");
    r.add("</ce><n>mencionadas acima não seja devolvidas</N>");
    r.add("</ce><n>dentro do prazo estabelecido (" + std::to_string(dias) + ") dias</N>");
    r.add("</pular_linhas>");
    r.add("</ce><n>----------------------------</N>");
    r.add("</ce><n>Assinatura</N>");
    const std::string observacao = relatorio.str("observacao");
    // "obs" prints above in every case; "observacao" gets its own framed block only when it is
    // non-empty.
    if (!observacao.empty()) {
        r.add("</pular_linhas>");
        r.add("</linha_simples>");
        r.add("</ce><n>" + EscaparTexto(observacao) + "</N>");
        r.add("</linha_simples>");
    }
    r.fechamento();

    // The reservation tag follows the closing lines and ends with its own full cut.
    if (reserva) {
        r.add("</fn><ae>VENDEDOR: " + E(relatorio, "vendedor_id") + " " + E(relatorio, "n_vendedor") +
              "</ae>");
        r.add("</fn><ae>CLIENTE:(" + E(cliente, "id") + ")" + E(cliente, "nome") + "</ae>");
        r.add("</lf>");
        r.add("<in><e><a>RESERVA: " + E(relatorio, "id") + "</a></e></in>");
        r.add("</lf>");
        r.add("<e><n>" + emissao + "</n></e>");
        // Counts only the pending "itens" list, not the given-back or invoiced ones.
        r.add("</fn></ce>PEÇAS(" + r.qty(pecasDaLista(relatorio, "itens")) + ")");
        r.add("</pular_linhas>");
        r.add("</corte_total>");
    }
    return r.texto();
}

}  // namespace pdv::conditional
