/*
 * Builds the receipt text for a cash movement from the report's JSON object through ReceiptWriter:
 * a company header, a heading the sangria flag chooses, the operator, the cash register, the
 * document number and issue time, the amount, the remark, a code128 barcode of the id and a
 * signature line. The strings carry the writer's markup tags, and fechamento closes the receipt
 * before texto returns the whole text.
 */
#include "printing/comprovante_caixa.h"

namespace pdv::printing {

using platform::json::Object;

std::string MontarComprovanteMovimentoCaixa(Object& relatorio, bool sangria, const ReceiptSettings& conf) {
    ReceiptWriter r(conf);
    Object& empresa = relatorio.obj("empresa");
    r.cabecalhoEmpresa(empresa, empresa.str("nomeresumido"));
    r.add(sangria ? "</ce><n>*** S A N G R I A ***</N>" : "</ce><n>*** S U P R I M E N T O ***</N>");
    r.add("</ce><n> Documento Gerencial</N>");
    r.add("<in><e></ce>    SEM VALOR FISCAL    </e></in>");
    r.add("</linha_simples>");
    r.add("</fn><ae>Operador :" + E(relatorio, "operador_id") + " " + E(relatorio, "n_operador") + "</ae>");
    r.add("</fn><n><ae>Caixa ID: " + E(relatorio, "caixa_id") + "</ae></n>");

    const std::string documento = "N. Doc.:" + E(relatorio, "id");
    const std::string emissao = "Emissão:" + r.dataHora(relatorio.str("datacriacao"));
    // The document label's width is taken in bytes.
    r.linhaColunas("</fn><ae>", {{documento}, {emissao, r.W() - TamanhoBytes(documento)}}, r.W(), "</ae>");
    r.add("</linha_simples>");

    r.linhaValor("<ad>", "Valor:", 30, r.money(relatorio.number("valor")), "</ad>");
    r.add("</linha_simples>");
    r.add("</ce><n>" + E(relatorio, "obs") + "</N>");
    r.add("");
    // The barcode carries the id formatted with a twelve-zero mask, so its width does not depend
    // on how many digits the id has.
    r.add("<code128>" + FormatarInteiro(relatorio.integer("id"), "000000000000") + "</code128>");

    r.add("</pular_linhas>");
    r.add("</ce><n>----------------------------</N>");
    r.add("</ce><c>(" + E(relatorio, "pessoa_id") + ")" + E(relatorio, "n_pessoa") + "</c>");
    // fechamento is called before texto, so the returned text includes the receipt's closing
    // lines.
    r.fechamento();
    return r.texto();
}

}  // namespace pdv::printing
