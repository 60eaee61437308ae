/*
 * Builds the voucher-like receipts of a sale document: a promissory note listing the installments,
 * a credit voucher from "valeCredito", and a gift voucher slip for each sold item. Each one writes
 * a shared header (company, title, date line, customer), its body, and then fechamento. Gift
 * vouchers repeat the header and the closing for every item within one text, so each item ends
 * with its own cut.
 */
#include "printing/comprovantes_vale.h"

#include <vector>

#include "platform/text/ascii.h"

namespace pdv::printing {

using platform::json::Object;
using platform::text::trimBlanks;

namespace {

// H: company, title, "Documento Gerencial" and the given date line (its columns, never cut); then
// C: the customer, street and number joined by ",".
void cabecalhoCliente(ReceiptWriter& r, Object& doc, const char* titulo,
                      const std::vector<ColunaRecibo>& linhaData) {
    Object& empresa = doc.obj("empresa");
    r.cabecalhoEmpresa(empresa, empresa.str("nomeresumido"));
    r.add("</fn>");
    r.add(titulo);
    r.add("</fn>");
    r.add("</ce><n> Documento Gerencial</N>");
    r.add("</linha_simples>");
    // The date line goes through linhaColunas at full width, so a long date moves down a line
    // rather than being cut.
    r.linhaColunas("</fn><ae>", linhaData, r.W(), "</ae>");
    r.add("</linha_simples>");
    r.blocoCliente(doc.obj("cliente"), ",", "Telefone:", "Documento:");
    r.add("</linha_simples>");
}

// Code, value and the code's bar code.
void codigoValor(ReceiptWriter& r, const std::string& codigo, double valor) {
    r.add("</fn><ae>Codigo: " + EscaparTexto(codigo) + "</ae>");
    r.add("</fn><ae>Valor: " + r.money(valor) + "</ae>");
    r.add("</pular_linhas>");
    // The bar code holds the code with its blanks trimmed, while the printed Codigo line keeps
    // them.
    r.add("<code128>" + EscaparTexto(trimBlanks(codigo)) + "</code128>");
}

}  // namespace

std::string ImprimirPromissoria(Object& doc, const ReceiptSettings& conf) {
    ReceiptWriter r(conf);
    // The label is 15 characters and 17 bytes; the date field is W - 17 wide.
    cabecalhoCliente(r, doc, "</ce><n>*** P R O M I S S O R I A ***</N>",
                     {{"OPERAÇÃO: VENDA"}, {"Emissão:" + r.dataHora(doc.str("data_emissao")), r.W() - 17}});

    r.cabecalhoParcelas();
    // With an empty desdobramento, only the column header row is printed.
    for (auto& v : doc.arr("desdobramento"))
        r.linhaParcela(v.asObject());
    r.add("</linha_simples>");

    r.add("</ce><n>Reconheço(emos) a exatidão desta duplicata</N>");
    r.add("</ce><n>de venda mercantil, na importancia acima, que </N>");
    r.add("</ce><n> pagarei a empresa: </N>");
    r.add("<c></ce>" + E(doc.obj("empresa"), "empresa") + "</c>");
    r.add("</ce><n>ou a sua ordem na praça e vencimentos indicados.</N>");
    r.add("</pular_linhas>");
    r.add("</ce><n>----------------------------</N>");
    Object& cliente = doc.obj("cliente");
    r.add("</ce><c>(" + E(cliente, "id") + ")" + E(cliente, "nome") + "</c>");
    r.fechamento();
    return r.texto();
}

std::string ImprimirContraVale(Object& doc, const ReceiptSettings& conf) {
    ReceiptWriter r(conf);
    Object& vale = doc.obj("valeCredito");
    cabecalhoCliente(r, doc, "</ce><n>*** C O N T R A - V A L E ***</N>",
                     {{"Emissão:" + r.dataHora(vale.str("dataemissao")), r.W()}});
    const std::string codigo = vale.str("codigooff");
    codigoValor(r, codigo, vale.number("valor"));
    r.fechamento();
    return r.texto();
}

std::string ImprimirValePresente(Object& doc, const ReceiptSettings& conf) {
    ReceiptWriter r(conf);
    // One complete slip per item; a document with no items adds no lines.
    for (auto& v : doc.arr("itens")) {
        Object& item = v.asObject();
        cabecalhoCliente(r, doc, "</ce><n>*** V A L E - P R E S E N T E ***</N>",
                         {{"Emissão:" + r.dataHora(doc.str("data_emissao")), r.W()}});
        const std::string codigo = item.str("gtin");
        codigoValor(r, codigo, item.number("valor"));
        // Closing inside the loop gives every voucher its own footer and cut.
        r.fechamento();
    }
    return r.texto();
}

}  // namespace pdv::printing
