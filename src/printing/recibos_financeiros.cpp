/*
 * Builds two tagged receipt texts from a back-office report object through one ReceiptWriter each:
 * the open-instalments list and the settlement receipt. Both start with the shared header, then
 * lay out one row per item in columns fitted to the writer's width W, then print totals and finish
 * with fechamento before texto is taken. The totals are optional fixed-point sums that stay empty
 * once any figure or partial sum cannot be held, so one bad value voids its total and every total
 * derived from it.
 */
#include "printing/recibos_financeiros.h"

#include "platform/format/format.h"
#include "platform/format/money.h"

namespace pdv::printing {

namespace fmt = platform::format;
using fmt::Centesimos4;
using platform::json::Object;

namespace {

// A sum of money on a receipt: nothing once a figure or the sum leaves money, printed "Valor
// Invalido".
using Soma = std::optional<Centesimos4>;
// The double is converted on its own before it is added, so a row whose figure cannot be held
// empties the sum even when the sum so far was fine.
Soma mais(const Soma& soma, double valor) {
    return fmt::somaSeCouber(soma, fmt::paraFixoSeCouber(valor));
}

// The company block takes segundoNome as its second line; titulo arrives already tagged by the
// caller and is framed by "</fn>" lines, and the customer block uses "," as its separator with the
// given phone and document labels.
void cabecalho(ReceiptWriter& r, Object& relatorio, const std::string& segundoNome, const char* titulo) {
    r.cabecalhoEmpresa(relatorio.obj("empresa"), segundoNome);
    r.add("</fn>");
    r.add(titulo);
    r.add("</fn>");
    r.add("</ce><n> Documento Gerencial</N>");
    r.add("<in><e></ce>    SEM VALOR FISCAL    </e></in>");
    r.add("</linha_simples>");
    r.blocoCliente(relatorio.obj("cliente"), ",", "Telefone:", "Documento:");
    r.add("</linha_simples>");
}

}  // namespace

std::string MontarComprovantePendencias(Object& relatorio, const ReceiptSettings& conf) {
    ReceiptWriter r(conf);
    cabecalho(r, relatorio, relatorio.obj("empresa").str("nomeresumido"),
              "</ce><n>* P E N D E N C I A S   F I N A N C E I R A *</N>");

    // The header's fixed columns take 10+1+3+1+10+1 = 26 characters, so the value column gets the
    // rest: with W = 48 it is 22 wide, the same width the rows use below.
    const int W = r.W();
    r.add("</fn><ad>" + PadRight("DOCUMENTO", 10) + " " + PadLeft("PARC.", 3) + " " +
          PadLeft("VENCIMENTO", 10) + " " + PadLeft("VALOR", W - 26) + "</ad>");
    r.add("</linha_simples>");

    // Due on or before today's date (at midnight) is overdue; a due date that does not read is
    // "now", later than today's midnight, so it is still to fall due.
    QDateTime hoje = r.agora();
    hoje.setTime(QTime(0, 0));
    // The totals are added as money.
    Soma vencida = 0;
    Soma vencer = 0;
    // Rows print in the reply's order; each value goes to exactly one of the two sums, chosen by
    // its due date.
    for (auto& v : relatorio.arr("itens")) {
        Object& item = v.asObject();
        const QDateTime vencimento = r.textoParaData(item.str("vencimento"));
        const double valor = item.number("valor");
        const std::string colunas = PadRight(E(item, "documento"), 10) + " " +
                                    PadCenter(FormatarInteiro(item.integer("parcela"), "000"), 3) + " " +
                                    PadCenter(fmt::formatDateTime("dd/mm/yyyy", vencimento), 10) + " ";
        r.linhaColunas("</fn><ad>", {{colunas}, {r.money(valor), W - 26}}, W, "</ad>");
        // With hoje at today's 00:00, an instalment due today reads as today at midnight, which is
        // not later than hoje, so it counts as overdue.
        Soma& soma = vencimento <= hoje ? vencida : vencer;
        soma = mais(soma, valor);
    }

    r.add("</linha_simples>");
    r.linhaSoma("Total Vencida:", vencida);
    r.linhaSoma("Total Vencer:", vencer);
    // The grand total is the sum of the two totals, so it is empty whenever either of them is.
    r.linhaSoma("Total Geral:", fmt::somaSeCouber(vencida, vencer));
    r.add("</linha_simples>");
    r.add("</ce><n>* SUJEITO ENCARGOS EM CASO DE INADIMPLENCIA *</N>");
    r.fechamento();
    return r.texto();
}

std::string MontarReciboBaixa(Object& relatorio, const ReceiptSettings& conf) {
    ReceiptWriter r(conf);
    cabecalho(r, relatorio, relatorio.str("unidade"), "</ce><n>*** R E C I B O ***</N>");

    const int W = r.W();
    const std::string protocolo = "Protocolo:" + E(relatorio, "id");
    const std::string baixa = "Data Baixa:" + r.dataHora(relatorio.str("datacriacao"));
    // The protocol's width is taken in bytes.
    r.linhaColunas("</fn><ae>", {{protocolo}, {baixa, W - TamanhoBytes(protocolo)}}, W, "</ae>");
    r.add("</fn><ae>OPERADOR:" + E(relatorio, "n_usuario") + "</ae>");
    r.add("</fn><ae>CONTA:" + E(relatorio, "n_conta_corrente") +
          "   (ID Caixa : " + E(relatorio, "caixa_id") + ")</ae>");
    r.add({"</linha_dupla>", "</FN></ce>D E T A L H A M E N T O", "</linha_dupla>"});

    // The totals are added as money.
    Soma base = 0;
    Soma acrescimo = 0;
    Soma desconto = 0;
    Soma pago = 0;
    platform::json::Array& itens = relatorio.arr("itens");
    for (std::size_t i = 0; i < itens.size(); ++i) {
        Object& item = itens[i].asObject();
        // The separator goes only between instalments, never before the first.
        if (i > 0) r.add("</linha_simples>");
        const std::string parcela = "Parc.:" + FormatarInteiro(item.integer("parcela"), "000") + "/" +
                                    FormatarInteiro(item.integer("parcela_de"), "000");
        const std::string vencimento =
            "Venc:" + fmt::formatDateTime("dd/mm/yyyy", r.textoParaData(item.str("vencimento")));
        // The left column is 15+1+13 = 29 characters and the suffix " </ad>" adds one more, so the
        // due date takes W-30 to fill the line exactly.
        r.linhaColunas("</fn><ad>",
                       {{PadLeft("Doc.:" + E(item, "documento"), 15) + " " + PadRight(parcela, 13)},
                        {vencimento, W - 30, true, " "}},
                       W, " </ad>");

        const double valorPago = item.number("valor_pago");
        r.linhaColunas("</fn><ad>",
                       {{"S/Enc.:" + r.money(item.number("valor")), 15},
                        {"Pagar.:" + r.money(item.number("valor_pagar")), 15, true, " "},
                        {"Pago.:" + r.money(valorPago), W - 32, false, " "}},
                       W, "</ad>");

        // The totals come from valor_original, multa plus juros and valor_desconto, not from the
        // valor and valor_pagar printed on each row.
        base = mais(base, item.number("valor_original"));
        acrescimo = mais(mais(acrescimo, item.number("valor_multa")), item.number("valor_juros"));
        desconto = mais(desconto, item.number("valor_desconto"));
        pago = mais(pago, valorPago);
    }

    r.add("</linha_dupla>");
    r.linhaSoma("Total Original:", base);
    r.linhaSoma("Total Acrescimo:", acrescimo);
    r.linhaSoma("Total Desconto:", desconto);
    // Amount to pay is derived from the totals, not summed from the rows: base 100, acrescimo 3,
    // desconto 5 gives 98; with 90 paid the residue printed below is 8.
    const Soma pagar = fmt::diferencaSeCouber(fmt::somaSeCouber(base, acrescimo), desconto);
    r.linhaSoma("Total Pagar:", pagar);
    r.linhaSoma("Total Pago:", pago);
    r.linhaSoma("Total Residuos:", fmt::diferencaSeCouber(pagar, pago));

    r.add({"</linha_simples>", "</FN></ce>Inf. Pagamento", "</linha_simples>"});
    // Each settlement kind prints one line, after the totals.
    for (auto& v : relatorio.arr("liquidacoes")) {
        Object& liquidacao = v.asObject();
        r.linhaLiquidacao(liquidacao.str("tipo_liquidacao"), liquidacao.number("valor"));
    }
    r.fechamento();
    return r.texto();
}

}  // namespace pdv::printing
