/*
 * Builds the tagged text of a return voucher from a back office return document. A ReceiptWriter,
 * configured by the receipt settings, collects the lines in the order they are added. This
 * function only picks the content and the column layout, then returns the writer's text once its
 * closing lines are added.
 */
#include "conditional/comprovante_devolucao.h"

#include <stdexcept>
#include <utility>
#include <vector>

#include "printing/texto_impressao.h"

namespace pdv::conditional {

namespace {

using platform::json::Object;
using printing::E;
using printing::EscaparTexto;
using printing::FormatarInteiro;
using printing::ReceiptWriter;
using printing::TamanhoCaracteres;

}  // namespace

std::string MontarComprovanteDevolucao(Object& documento, const printing::ReceiptSettings& conf,
                                       const std::string& display) {
    // Checked before anything is written, so a document without a valid credit gives no partial
    // voucher.
    const int64_t credito = documento.integer("credito_id");
    if (credito <= 0) throw std::invalid_argument("Devolução sem número de vale crédito");
    ReceiptWriter r(conf);
    // W is the writer's line width in characters; the last column of each table and the date
    // column are sized from it.
    const int W = r.W();
    Object& empresa = documento.obj("empresa");
    r.cabecalhoEmpresa(empresa, empresa.str("nomeresumido"));
    r.add({"</ce><n>*** D E V O L U Ç Ã O  (TROCA) ***</N>", "</ce><n> Documento Gerencial</N>",
           "<in><e></ce>    SEM VALOR FISCAL    </e></in>"});
    r.blocoCliente(documento.obj("cliente"), "", "Telefone:", "Documento:");
    r.add("</linha_simples>");
    r.add("</fn><ae>Vendedor :" + E(documento, "n_vendedor") + "</ae>");
    // The number on the left, the issue date filling the rest of the line (or the next line).
    const std::string numero = "N. DEVOLUÇÃO:" + E(documento, "id");
    // The date column gets what the number leaves of the line. With W 48 and a 20-character
    // number, the date has 28 characters.
    r.linhaColunas(
        "</fn><ae>",
        {{numero}, {"Emissão:" + r.dataHora(documento.str("data_emissao")), W - TamanhoCaracteres(numero)}},
        W, "</ae>");
    r.add({"</linha_simples>", "</FN></ce>ITENS", "</linha_simples>",
           "</fn><ae>Codigo   Descrição Produtos</ae>"});
    // Quantity, unit value and subtotal in columns of 10, 12 and W - 25; a column that does not
    // fit goes to the next line, so no value is cut.
    const auto colunas = [W](std::string quantidade, std::string unitario, std::string subtotal) {
        // The widths add up to W - 3. For W 48 they are 10, 12 and 23.
        return std::vector<printing::ColunaRecibo>{{std::move(quantidade), 10},
                                                   {std::move(unitario), 12, true, " x "},
                                                   {std::move(subtotal), W - 25}};
    };
    r.linhaColunas("</fn><ad>", colunas("Quantidade", "V. Unit", "Sub-Total"), W, "</ad>");
    r.add("</linha_simples>");
    double pecas = 0;
    for (platform::json::Value& v : documento["itens"].asArray()) {
        // A non-object entry in "itens" is read as an empty object, so it prints as an empty or
        // zero line instead of failing.
        Object vazio;
        Object& item = v.isObject() ? v.asObject() : vazio;
        const double quantidade = item.number("quantidade");
        r.add("<c><ae>" + FormatarInteiro(item.integer("produto_id"), "000000") + " " + E(item, "descricao") +
              "</ae></c>");
        r.linhaColunas(
            "</fn><ad>",
            colunas(r.qty(quantidade), r.unit(item.number("valor_final")), r.money(item.number("sub_total"))),
            W, "</ad>");
        // The count adds quantities, not lines. Items of 2 and 1.5 give 3.5, shown both in the
        // total line and in "Qtde Itens".
        pecas += quantidade;
    }
    r.add("</linha_simples>");
    r.add("</FN></ce>Total Itens : (" + r.qty(pecas) + ")");
    r.add("</linha_simples>");
    r.linhaValor("<ad>", "Qtde Itens:", 30, r.qty(pecas), "</ad>");
    r.linhaValor("<ad>", "Sub-Total:", 30, r.money(documento.number("total_devolucao")), "</ad>");
    r.add({"<in><e></ce>   DADOS VALE CRÉDITO   </e></in>", ""});
    // Zero-padded to twelve digits; credit 4521 prints as 000000004521.
    r.add("<code128>" + FormatarInteiro(credito, "000000000000") + "</code128>");
    r.add({"</linha_simples>", "</ce><n>É NECESSARIO a apresentação deste</N>",
           "</ce><n>documento, para utilizar o credito</N>", "</ce><n>pertinente a esta troca/devolução</N>",
           "</linha_simples>"});
    r.add("</fn><ae>" + EscaparTexto(display));
    r.fechamento();
    return r.texto();
}

}  // namespace pdv::conditional
