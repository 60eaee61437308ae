#include "printing/comprovante_venda.h"

#include <algorithm>

#include "platform/format/money.h"
#include "platform/text/ascii.h"

namespace pdv::printing {

using platform::json::Object;
using platform::text::trimBlanks;

namespace {

constexpr const char* kOrcamento = "</ce><n> O R Ç A M E N T O </N>";
constexpr const char* kDav = "</ce><n> Documento Auxiliar de Vendas</N>";
constexpr const char* kGerencial = "</ce><n> Documento Gerencial</N>";
constexpr const char* kSemValorFiscal = "<in><e></ce>    SEM VALOR FISCAL    </e></in>";

// Reset, company block and the document's abbreviation.
void cabecalho(ReceiptWriter& r, Object& doc) {
    Object& empresa = doc.obj("empresa");
    r.cabecalhoEmpresa(empresa, empresa.str("nomeresumido"));
    r.add("</ce><n>*** " + E(doc, "n_modelo_documento_abreviado") + " ***</N>");
}

// The customer; street and number with nothing between.
void cliente(ReceiptWriter& r, Object& doc) {
    r.blocoCliente(doc.obj("cliente"), "", "TELEFONE:", "DOCUMENTO:");
}

// Rule, seller, and the document number with the issue date right-aligned.
void vendedorNumero(ReceiptWriter& r, Object& doc) {
    r.add("</linha_simples>");
    r.add("</fn><ae>Vendedor :" + E(doc, "n_vendedor") + "</ae>");
    const std::string numero =
        "N. " + E(doc, "n_modelo_documento_abreviado") + ":" + std::to_string(doc.integer("documento"));
    const std::string emissao = "Emissão:" + r.dataHora(doc.str("data_emissao"));
    // The number's width is taken in bytes.
    r.linhaColunas("</fn><ae>", {{numero}, {emissao, r.W() - TamanhoBytes(numero)}}, r.W(), "</ae>");
}

// The bar code: series id "000" and number "000000000".
void codigoBarras(ReceiptWriter& r, Object& doc) {
    const std::string conteudo = FormatarInteiro(doc.integer("serie_id"), "000") +
                                 FormatarInteiro(doc.integer("documento"), "000000000");
    r.add("<code128>" + std::string(trimBlanks(conteudo)) + "</code128>");
}

// The sale gives the customer a voucher: a credit voucher, or the gift vouchers it sold.
bool temVale(Object& doc) {
    return !trimBlanks(doc.str("contra_vale_off")).empty() || doc.boolean("vale_presente");
}

// The sale messages that are set, and the vouchers' message (their validity) when the sale gives
// a voucher.
void mensagens(ReceiptWriter& r, Object& doc, const ReceiptSettings& conf) {
    for (const std::string* m : {&conf.mensagem1, &conf.mensagem2})
        if (!m->empty()) r.add("</FN><n>" + EscaparTexto(*m) + "</n>");
    if (!conf.msgReportDevolucao.empty() && temVale(doc))
        r.add("</FN><n>" + EscaparTexto(conf.msgReportDevolucao) + "</n>");
}

// The additional data, when there is any.
void dadosAdicionais(ReceiptWriter& r, Object& doc) {
    const std::string dados = doc.str("dados_adicionais");
    if (dados.empty()) return;
    r.add("</linha_simples>");
    r.add("</FN>" + EscaparTexto(dados));
}

void grupoItem(ReceiptWriter& r, Object& item, std::size_t i) {
    const std::string gtinGrade = item.str("gtin_grade");
    const std::string codigo = trimBlanks(gtinGrade).empty()
                                   ? FormatarInteiro(item.integer("produto_id"), "000000")
                                   : EscaparTexto(gtinGrade);
    r.add("<c><ae>" + FormatarInteiro(static_cast<int64_t>(i) + 1, "000") + " " + codigo + " " +
          E(item, "descricao") + " " + E(item, "descricao_complementar") + "</ae></c>");

    const double aliqDesconto = item.number("aliq_desconto");
    std::string marca;
    if (aliqDesconto > 0)
        marca = "(-" + FormatFloatBr(aliqDesconto, "#0.00%,") + ")";
    else if (item.boolean("promocional"))
        marca = "*PROMO*";

    const double quantidade = item.number("quantidade");
    const double unitario = item.number("valor_unitario");
    const double produtos = item.number("vl_produtos");
    const double cashback = item.number("vl_cashback");
    // Nine characters wider than W: printed condensed. The value keeps up to two blanks after it
    // as room allows; a value that does not fit goes under the columns, right-aligned.
    const std::string valor = r.dinheiro(platform::format::somaSeCouber(
        platform::format::paraFixoSeCouber(produtos), platform::format::paraFixoSeCouber(cashback)));
    const std::string qtde = r.qty(quantidade), unidade = r.unit(unitario);
    const int largura = r.W() + 9;
    if (TamanhoCaracteres(qtde) > 10 || TamanhoCaracteres(unidade) > 16 || TamanhoCaracteres(marca) > 10) {
        // A figure wider than its column is never cut: the line breaks before its amounts, the
        // value at the right edge, as the fiscal receipts break theirs.
        const std::string linhas =
            EspalharComValor(qtde + " x " + unidade + " " + marca + "|" + valor, largura);
        for (std::size_t inicio = 0, fim = 0; inicio <= linhas.size(); inicio = fim + 2) {
            fim = std::min(linhas.find("\r\n", inicio), linhas.size());
            r.add("</ad><c><n>" + linhas.substr(inicio, fim - inicio) + "</n>");
        }
    } else {
        const int livre = r.W() - 30;
        const int brancos = std::clamp(livre - TamanhoCaracteres(valor), 0, 2);
        r.linhaColunas("</ad><c><n>",
                       {{PadLeft(qtde, 10) + " x " + PadLeft(unidade, 16) + PadLeft(marca, 10)},
                        {valor + std::string(static_cast<std::size_t>(brancos), ' '), livre}},
                       largura, "</n>");
    }
    if (cashback > 0) r.add("</ce><n>CashBack " + r.cash(cashback) + " </N>");
}

void blocoPagamento(ReceiptWriter& r, platform::json::Array& pagamentos) {
    r.add({"</linha_simples>", "</FN></ce>Inf. Pagamento", "</linha_simples>"});
    for (auto& p : pagamentos) {
        Object& pagamento = p.asObject();
        r.linhaLiquidacao(pagamento.str("tipo_liquidacao"), pagamento.number("valor"));
    }
    r.add("</linha_simples>");
}

void blocoParcelas(ReceiptWriter& r, platform::json::Array& parcelas) {
    r.add({"</linha_simples>", "</FN></ce>Dados Parcelamento", "</linha_simples>"});
    r.cabecalhoParcelas();
    for (auto& p : parcelas)
        r.linhaParcela(p.asObject());
}

}  // namespace

double OutrasDespesasVenda(const Object& venda) {
    const auto valor = [&](std::string_view membro) {
        const platform::json::Value* v = venda.find(membro);
        return v && v->isNumber() ? v->asNumber() : 0.0;
    };
    const double despesas = valor("total_outras_despesas");
    return despesas != 0 ? despesas : valor("total_outros_acrescimo");
}

std::string MontarComprovanteVenda(Object& doc, const ReceiptSettings& conf) {
    ReceiptWriter r(conf);
    cabecalho(r, doc);
    const bool preVenda = doc.str("status") == "pre-venda";
    if (preVenda) r.add("</ce><n>*** PRÉ-VENDA ***</N>");
    r.add(doc.integer("modeloid") == 4 ? kOrcamento : kDav);
    r.add(kGerencial);
    r.add(kSemValorFiscal);
    cliente(r, doc);
    vendedorNumero(r, doc);
    r.add("</fn><ae>CONDIÇÃO :" + E(doc, "n_meio_pagamento") + "</ae>");
    r.add("</fn><ae>PRAZO :" + E(doc, "n_prazo") + "</ae>");
    r.add({"</linha_simples>", "</FN></ce>ITENS", "</linha_simples>"});
    r.add("</fn><ae>Codigo   Descrição Produtos</ae>");
    r.add("<ad><c>" + PadLeft("Quantidade", 10) + " x " + PadLeft("V. Unit", 12) +
          PadLeft("Sub-Total", r.W() - 25) + "</ad>");
    r.add("</linha_simples>");

    platform::json::Array& itens = doc.arr("itens");
    double totalQuantidade = 0;
    for (std::size_t i = 0; i < itens.size(); ++i) {
        Object& item = itens[i].asObject();
        grupoItem(r, item, i);
        totalQuantidade += item.number("quantidade");
    }
    r.add("</linha_simples>");
    r.add("</FN></ce>Total Itens : (" + r.qty(totalQuantidade) + ")");
    r.add("</linha_simples>");

    // The products and the sale with the cashback given back: sums of money, printed to the cent.
    const double cashback = doc.number("t_cashback");
    const auto comCashback = [&doc, cashback](const char* membro) {
        return platform::format::somaSeCouber(platform::format::paraFixoSeCouber(doc.number(membro)),
                                              platform::format::paraFixoSeCouber(cashback));
    };
    r.linhaSoma("Total Produtos:", comCashback("total_produtos"));
    r.linhaTotal("Total Desconto:", doc.number("total_desconto"));
    // The surcharge the closing spreads over the items is what the total holds besides products,
    // freight, ST and IPI.
    r.linhaTotal("Total Outros:", OutrasDespesasVenda(doc));
    r.linhaTotal("Total Frete:", doc.number("total_frete"));
    r.linhaTotal("Total ICMS ST:", doc.number("total_icms_st"));
    r.linhaTotal("Total IPI:", doc.number("total_ipi"));
    r.linhaSoma("Total Venda:", comCashback("total_nota"));
    if (cashback > 0) {
        r.add("</lf>");
        r.linhaTotal("Total CashBack:", cashback);
    }

    if (!preVenda) {
        platform::json::Array& pagamentos = doc.arr("pagamento");
        if (!pagamentos.empty()) blocoPagamento(r, pagamentos);
        platform::json::Array& parcelas = doc.arr("desdobramento");
        if (!parcelas.empty()) blocoParcelas(r, parcelas);
    }

    r.add("</lf>");
    codigoBarras(r, doc);
    mensagens(r, doc, conf);
    dadosAdicionais(r, doc);
    r.fechamento();
    return r.texto();
}

std::string MontarComprovanteTroca(Object& doc, const ReceiptSettings& conf) {
    ReceiptWriter r(conf);
    cabecalho(r, doc);
    const bool orcamento = doc.integer("modelo_documento_id") == 4;
    r.add(orcamento ? kOrcamento : kDav);
    r.add(kGerencial);
    if (!orcamento) r.add("<in><e></ce>COMPROVANTE PARA TROCA</e></in>");
    cliente(r, doc);
    vendedorNumero(r, doc);
    r.add({"</linha_simples>", "</lf>"});
    codigoBarras(r, doc);
    mensagens(r, doc, conf);
    r.fechamento();
    return r.texto();
}

std::string MontarComplementoNfce(Object& doc, const ReceiptSettings& conf) {
    ReceiptWriter r(conf);
    if (doc.obj("cliente").integer("id") > 1) {
        cliente(r, doc);
        r.add("</linha_simples>");
    }
    const std::string vendedor = doc.str("n_vendedor");
    if (!trimBlanks(vendedor).empty()) r.add("</fn><ae>Vendedor :" + EscaparTexto(vendedor) + "</ae>");
    r.add("</lf>");
    codigoBarras(r, doc);
    dadosAdicionais(r, doc);
    // Not the non-fiscal receipt's footer: the fiscal receipt prints no shop messages, no footer text
    // and no second web address (its own footer has one); only the operator, the feed and the cut.
    r.add("</linha_simples>");
    r.add("</fb></ce>Usuario " + EscaparTexto(conf.usuarioEmail));
    r.add("</pular_linhas>");
    r.add("</corte_total>");
    return r.texto();
}

}  // namespace pdv::printing
