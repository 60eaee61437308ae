/*
 * Builds sample JSON documents for printing tests (sales, quotes, pre-sales, consumer sales,
 * receipts, pending instalments, cash movements, returns and consignments) from the rows of a
 * sample shop. The shop is loaded once, on first use, from the directory named by PDV_SAMPLE_DIR,
 * and the `linha` helpers copy the first row matching one or two column values, throwing when none
 * match. Sale documents start from the shared header made by `base`, get their items from `item`,
 * and then `totalizar` derives the totals from those items. `orcamento` and `preVenda` start from
 * `venda` and overwrite some fields, and all dates and clock values are fixed literals.
 */
#include "printing/documentos_exemplo.h"

#include <QDate>
#include <QTime>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "support/relogio.h"
#include "support/shop/sample_shop.h"

namespace pdv::test {

namespace json = platform::json;
using json::Array;
using json::Object;

namespace {

// The function-local static is built on the first call. If PDV_SAMPLE_DIR is unset or empty, the
// lambda throws before the static exists, so every later call tries again and throws again.
const SampleShop& loja() {
    static const SampleShop shop([] {
        const char* dir = std::getenv("PDV_SAMPLE_DIR");
        if (!dir || !*dir) throw std::runtime_error("PDV_SAMPLE_DIR is not set");
        return std::filesystem::path(dir);
    }());
    return shop;
}

// A copy of the first row of a table whose column equals the value.
Object linha(std::string_view tabela, std::string_view coluna, const json::Value& valor) {
    for (const auto& r : loja().rows(tabela)) {
        const Object& o = r.asObject();
        if (o[coluna] == valor) return o;
    }
    // `cliente` catches this `runtime_error` to treat a missing address or phone as optional, so
    // changing the exception type would break that fallback.
    throw std::runtime_error("no row of " + std::string(tabela) + " with " + std::string(coluna));
}

// A copy of the first row matching two columns.
Object linha(std::string_view tabela, std::string_view c1, const json::Value& v1, std::string_view c2,
             const json::Value& v2) {
    for (const auto& r : loja().rows(tabela)) {
        const Object& o = r.asObject();
        if (o[c1] == v1 && o[c2] == v2) return o;
    }
    throw std::runtime_error("no row of " + std::string(tabela));
}

// Rounds to two decimals by scaling to cents. For example, 3.14159 becomes 314.159, rounds to 314,
// and comes back as 3.14.
double centavos(double v) {
    return std::round(v * 100.0) / 100.0;
}

// Totals and instalments of a sale from its items.
void totalizar(Object& doc) {
    double produtos = 0;
    double desconto = 0;
    double cashback = 0;
    for (auto& v : doc.arr("itens")) {
        Object& it = v.asObject();
        produtos += it.number("vl_produtos");
        // The per-item discount is the gross amount (quantity times unit price, rounded) minus the
        // net `vl_produtos` minus cashback, so cashback is not counted as discount. For the lamp
        // in `venda`, a gross of 35.60 minus 34.10 minus 1.50 gives a discount of 0.
        desconto += centavos(it.number("quantidade") * it.number("valor_unitario")) -
                    it.number("vl_produtos") - it.number("vl_cashback");
        cashback += it.number("vl_cashback");
    }
    doc.set("total_produtos", centavos(produtos));
    doc.set("total_desconto", centavos(desconto));
    // Other charges are zeroed so that `total_nota` equals the product total, which is already net
    // of discounts because `vl_produtos` is net.
    doc.set("total_outras_despesas", 0);
    doc.set("total_frete", 0);
    doc.set("total_icms_st", 0);
    doc.set("total_ipi", 0);
    doc.set("total_nota", centavos(produtos));
    doc.set("t_cashback", centavos(cashback));
}

// Header shared by the sale-type documents, with ids derived from the document number. For
// example, 1587 gives id 91587 and `hibrido_id` 87. The seller is always person 51, and the lookup
// throws if that row is missing.
Object base(const DocumentosExemplo& d, int64_t documento, int64_t pessoaId) {
    const Object vendedor = linha("pessoas", "id", 51);
    Object doc;
    doc.put("id", 90000 + documento);
    doc.put("hibrido_id", documento - 1500);
    doc.put("empresa_id", 1);
    doc.put("modeloid", 3);
    doc.put("modelo_documento_id", 3);
    doc.put("n_modelo_documento", "Documento Auxiliar de Venda");
    doc.put("n_modelo_documento_abreviado", "DAV");
    doc.put("status", "finalizada");
    doc.put("serie_id", 3);
    doc.put("documento", documento);
    doc.put("vendedor_id", 51);
    doc.put("n_vendedor", vendedor["nome"]);
    doc.put("cliente_id", pessoaId);
    doc.put("data_emissao", "2025-03-14T17:42:10.000Z");
    doc.put("empresa", d.empresa());
    doc.put("cliente", d.cliente(pessoaId));
    return doc;
}

}  // namespace

// Forces the shop to load at construction, so a missing PDV_SAMPLE_DIR fails when the fixture is
// created rather than inside a later test.
DocumentosExemplo::DocumentosExemplo() {
    (void)loja();
}

// All four masks are prefixed with the symbol from currency row 1. The footer text and `agora`
// name the same fixed moment, so printed output does not depend on the real clock.
printing::ReceiptSettings DocumentosExemplo::settings(int colunas) const {
    printing::ReceiptSettings s;
    s.colunas = colunas;
    Object venda = linha("parametros_venda", "id", 1);
    const std::string simbolo = linha("moeda", "id", 1).str("simbolo");
    s.mascaraTotalizador = simbolo + " #,##0.00,";
    s.mascaraQuantidade = "0.000####";
    s.mascaraUnitario = simbolo + " 0.00#####,";
    s.mascaraDinheiro = simbolo + " 0.00,";
    s.mensagem1 = venda.str("mensagem_1");
    s.mensagem2 = venda.str("mensagem_2");
    s.msgReportDevolucao = linha("parametros_devolucao", "id", 1).str("msg_report");
    s.usuarioEmail = linha("usuarios", "id", 1).str("usuario");
    s.rodape = "Impresso em 14/03/2025 15:00 Term: 001 Caixa 01";
    s.agora = horaLoja(QDate(2025, 3, 14), QTime(15, 0));
    return s;
}

// Copies a fixed list of columns from company row 1 and renames `codigo_municipio` to
// `ibge_cidade`.
Object DocumentosExemplo::empresa() const {
    const Object e = linha("empresa", "id", 1);
    Object o;
    for (const char* c : {"empresa", "fantasia", "nomeresumido", "cnpj", "ie", "telefone", "cep", "endereco",
                          "numero", "bairro", "cidade", "uf"})
        o.put(c, e[c]);
    o.put("ibge_cidade", e["codigo_municipio"]);
    return o;
}

// The address and phone are optional. When their rows are missing, those keys are left out
// entirely rather than set empty. Note that `principal` is matched against the string "true", not
// a boolean.
Object DocumentosExemplo::cliente(int64_t pessoaId) const {
    const Object p = linha("pessoas", "id", pessoaId);
    Object o;
    o.put("id", pessoaId);
    o.put("nome", p["nome"]);
    o.put("cpf_cnpj", p["cpf_cnpj"]);
    o.put("tipo_pessoa", p["tipo_pessoa"]);
    o.put("rg_ie", p["rg_ie"]);
    try {
        const Object e = linha("pessoas_endereco", "pessoa_id", pessoaId, "principal", "true");
        for (const char* c : {"cep", "endereco", "numero", "complemento", "bairro", "cidade", "uf", "pais"})
            o.put(c, e[c]);
        o.put("ibge", e["codigo_municipio"]);
    } catch (const std::runtime_error&) {
        // the final consumer has no address
    }
    try {
        o.put("fone", linha("pessoas_fone", "pessoa_id", pessoaId, "principal", "true")["fone"]);
    } catch (const std::runtime_error&) {
    }
    return o;
}

// The unit price comes from price table 1. `vl_produtos` is quantity × unit price × (1 −
// percentage/100), rounded to cents; a 12.5% discount multiplies the gross by 0.875. `promocional`
// is stored as the string "true" or "false".
Object DocumentosExemplo::item(int64_t produtoId, double quantidade, double aliqDesconto,
                               bool promocional) const {
    const Object p = linha("produtos", "id", produtoId);
    const double unitario =
        linha("produtos_preco_venda", "produto_id", produtoId, "tabela_id", 1).number("valor");
    Object o;
    o.put("produto_id", produtoId);
    o.put("gtin", p["gtin"]);
    o.put("gtin_grade", p["gtin_grade"]);
    o.put("descricao", p["descricao"]);
    o.put("descricao_complementar", "");
    o.put("quantidade", quantidade);
    o.put("valor_unitario", unitario);
    o.put("aliq_desconto", aliqDesconto);
    o.put("promocional", promocional ? "true" : "false");
    o.put("vl_produtos", centavos(quantidade * unitario * (1 - aliqDesconto / 100)));
    o.put("vl_cashback", 0);
    return o;
}

// Sale with five items, including one with a variant barcode and one with cashback, followed by a
// cash down payment and a credit remainder split into three instalments.
Object DocumentosExemplo::venda() const {
    Object doc = base(*this, 1587, 2);
    doc.put("n_meio_pagamento", linha("meios_pagamento", "id", 5)["descricao"]);
    doc.put("n_prazo", linha("prazo_pagamento", "id", 5)["descricao"]);
    doc.put("dados_adicionais", "Entregar após as 18h, portão lateral.");

    Array itens;
    itens.add(item(1, 2, 0, false));
    itens.add(item(11, 1, 12.5, true));  // discount wins over the promotion mark
    itens.add(item(65, 3, 0, true));
    Object camiseta = item(269, 1, 0, false);
    camiseta.set("gtin_grade", "7896000002693010");
    camiseta.set("descricao_complementar", "M / BRANCO");
    itens.add(camiseta);
    Object lampada = item(115, 4, 0, false);  // 35,60 of which 1,50 went back as cashback
    lampada.set("vl_cashback", 1.5);
    lampada.set("vl_produtos", 34.1);
    itens.add(lampada);
    doc.put("itens", std::move(itens));
    // Must run after the items are placed, because the payment split below reads `total_nota`.
    totalizar(doc);

    const double entrada = 50;
    const double resto = doc.number("total_nota") - entrada;
    // The first two instalments are floored to cents and the third takes what is left, so all
    // three add up to the remainder exactly. For example, a remainder of 100.00 splits into 33.33,
    // 33.33 and 33.34.
    const double parcela = std::floor(resto / 3 * 100) / 100;
    // The two payment entries always add up to `total_nota`: 50 in cash plus the rounded remainder
    // on credit.
    doc.put("pagamento", Array{Object{{"tipo_liquidacao", "efetivo"}, {"valor", entrada}},
                               Object{{"tipo_liquidacao", "credito"}, {"valor", centavos(resto)}}});
    Array desdobramento;
    for (int i = 1; i <= 3; ++i) {
        // The instalments are due 2025-04-13, 2025-05-13 and 2025-06-13.
        const double valor = i < 3 ? parcela : centavos(resto - 2 * parcela);
        desdobramento.add(Object{{"documento", "1587-" + std::to_string(i)},
                                 {"parcela", i},
                                 {"vencimento", "2025-0" + std::to_string(3 + i) + "-13"},
                                 {"valor", valor}});
    }
    doc.put("desdobramento", std::move(desdobramento));
    return doc;
}

// Keeps the items and totals of `venda` but switches the model, series and number. It drops the
// payment, instalments and additional data because the quote is still open.
Object DocumentosExemplo::orcamento() const {
    Object doc = venda();
    doc.set("modeloid", 4);
    doc.set("modelo_documento_id", 4);
    doc.set("n_modelo_documento", "Orçamento");
    doc.set("n_modelo_documento_abreviado", "ORC");
    doc.set("serie_id", 4);
    doc.set("documento", 212);
    doc.set("status", "aberto");
    doc.remove("pagamento");
    doc.remove("desdobramento");
    doc.remove("dados_adicionais");
    return doc;
}

// Unlike `orcamento`, this keeps the payment and instalment data of `venda`.
Object DocumentosExemplo::preVenda() const {
    Object doc = venda();
    doc.set("status", "pre-venda");
    doc.set("n_modelo_documento_abreviado", "PV");
    doc.set("documento", 48);
    return doc;
}

// Final-consumer sale for person 1, whose address lookup fails, with a blank seller name. The
// single PIX payment equals the computed total.
Object DocumentosExemplo::vendaConsumidor() const {
    Object doc = base(*this, 1601, 1);
    doc.set("n_vendedor", "   ");
    doc.set("n_modelo_documento_abreviado", "NFCE");
    doc.put("n_meio_pagamento", "PIX");
    doc.put("n_prazo", "À vista");
    Array itens;
    itens.add(item(42, 6, 0, false));
    doc.put("itens", std::move(itens));
    totalizar(doc);
    doc.put("pagamento", Array{Object{{"tipo_liquidacao", "pix"}, {"valor", doc.number("total_nota")}}});
    return doc;
}

// Exercises line wrapping and column widths with an overlong seller, model label and customer
// name, a 12-digit document number and a large fractional quantity (1234.5).
Object DocumentosExemplo::vendaNomesLongos() const {
    Object doc = base(*this, 1602, 49);
    doc.set("n_vendedor", "Marcos Antônio Ferreira de Albuquerque e Vasconcellos Júnior");
    doc.set("n_modelo_documento_abreviado", "DOCUMENTO AUXILIAR DE VENDA À PRAZO");
    doc.set("documento", 123456789012LL);
    // `obj` is used as a reference, so renaming the customer here changes the `cliente` already
    // stored in `doc`.
    Object& c = doc.obj("cliente");
    c.set("nome", "Clínica Bem Estar S/S — Unidade São João da Boa Vista, Atendimento Ortopédico");
    doc.put("n_meio_pagamento", "Cartão de crédito");
    doc.put("n_prazo", linha("prazo_pagamento", "id", 3)["descricao"]);
    Array itens;
    Object i1 = item(119, 12, 0, false);
    i1.set("descricao_complementar", "Embalagem econômica com 12 unidades, lote 2025/03");
    itens.add(std::move(i1));
    itens.add(item(269, 1234.5, 0, false));
    doc.put("itens", std::move(itens));
    totalizar(doc);
    doc.put("pagamento", Array{Object{{"tipo_liquidacao", "credito"}, {"valor", doc.number("total_nota")}}});
    return doc;
}

// Pending instalments are given as literals rather than computed. One has a non-date due value,
// "sem data", and a document code in a different format.
Object DocumentosExemplo::pendencias() const {
    Object r;
    r.put("empresa", empresa());
    r.put("cliente", cliente(3));
    r.put(
        "itens",
        Array{
            Object{{"documento", "1412-2"}, {"parcela", 2}, {"vencimento", "2025-02-10"}, {"valor", 123.45}},
            Object{{"documento", "1412-3"}, {"parcela", 3}, {"vencimento", "2025-03-14"}, {"valor", 123.45}},
            Object{{"documento", "1530-1"}, {"parcela", 1}, {"vencimento", "2025-03-15"}, {"valor", 1890.0}},
            Object{{"documento", "CARNE-ANTIGO-77"},
                   {"parcela", 12},
                   {"vencimento", "sem data"},
                   {"valor", 15.5}}});
    return r;
}

// Receipt of instalment payments. The first item pays 123.45 + 2.47 fine + 1.23 interest = 127.15.
// The second is partly paid: 100 with a 3.45 discount. The two settlements total 227.15, which
// matches the sum of `valor_pago`.
Object DocumentosExemplo::reciboBaixa() const {
    Object r;
    r.put("id", 7731);
    r.put("empresa", empresa());
    r.put("unidade", linha("empresa", "id", 1)["nomeresumido"]);
    r.put("cliente", cliente(3));
    r.put("datacriacao", "2025-03-14T18:05:00.000Z");
    r.put("n_usuario", linha("usuarios", "id", 1)["nome_completo"]);
    r.put("n_conta_corrente", "Caixa Loja Centro");
    r.put("caixa_id", 311);
    r.put("itens", Array{Object{{"documento", "1412-2"},
                                {"parcela", 2},
                                {"parcela_de", 3},
                                {"vencimento", "2025-02-10"},
                                {"valor", 123.45},
                                {"valor_pagar", 127.15},
                                {"valor_pago", 127.15},
                                {"valor_multa", 2.47},
                                {"valor_juros", 1.23},
                                {"valor_original", 123.45},
                                {"valor_desconto", 0}},
                         Object{{"documento", "1412-3"},
                                {"parcela", 3},
                                {"parcela_de", 3},
                                {"vencimento", "2025-03-14"},
                                {"valor", 123.45},
                                {"valor_pagar", 123.45},
                                {"valor_pago", 100},
                                {"valor_multa", 0},
                                {"valor_juros", 0},
                                {"valor_original", 123.45},
                                {"valor_desconto", 3.45}}});
    r.put("liquidacoes", Array{Object{{"tipo_liquidacao", "efetivo"}, {"valor", 127.15}},
                               Object{{"tipo_liquidacao", "pix"}, {"valor", 100}}});
    return r;
}

// Only the header plus voucher data, with no items or totals. `codigooff` keeps its surrounding
// spaces.
Object DocumentosExemplo::vendaContraVale() const {
    Object doc = base(*this, 1603, 54);
    doc.put("contra_vale_off", "CV-2025-0042");
    doc.put(
        "valeCredito",
        Object{{"dataemissao", "2025-03-14T17:50:00.000Z"}, {"codigooff", " CV20250042 "}, {"valor", 37.8}});
    return doc;
}

// Gift-voucher sale whose items carry only a barcode and a value. `totalizar` is not called, so no
// totals are set.
Object DocumentosExemplo::vendaValePresente() const {
    Object doc = base(*this, 1604, 2);
    doc.put("vale_presente", true);
    doc.put("itens", Array{Object{{"gtin", "2000000001016"}, {"valor", 50}},
                           Object{{"gtin", "2000000001023"}, {"valor", 150}}});
    return doc;
}

// Cash withdrawal record: the operator comes from user row 1 and the named person from person row
// 53.
Object DocumentosExemplo::movimentoCaixa() const {
    Object r;
    r.put("empresa", empresa());
    r.put("operador_id", 1);
    r.put("n_operador", linha("usuarios", "id", 1)["nome_completo"]);
    r.put("caixa_id", 311);
    r.put("id", 5);
    r.put("datacriacao", "2025-03-14T19:10:00.000Z");
    r.put("valor", 1250);
    r.put("obs", "Recolhimento para depósito bancário");
    r.put("pessoa_id", 53);
    r.put("n_pessoa", linha("pessoas", "id", 53)["nome"]);
    return r;
}

// Return of two items. Each copies its unit price into `valor_final` and its net amount into
// `sub_total`, and the total is the rounded sum of the net amounts.
Object DocumentosExemplo::devolucao() const {
    Object d;
    d.put("id", 57);
    d.put("n_vendedor", linha("pessoas", "id", 51)["nome"]);
    d.put("data_emissao", "2025-03-14T18:20:00.000Z");
    d.put("empresa", empresa());
    d.put("cliente", cliente(2));
    Object i1 = item(1, 2, 0, false);
    Object i2 = item(65, 1, 0, false);
    double total = 0;
    // Iterating over pointers makes the added fields land in `i1` and `i2` themselves before they
    // are moved into the array.
    for (Object* i : {&i1, &i2}) {
        i->put("valor_final", i->number("valor_unitario"));
        i->put("sub_total", i->number("vl_produtos"));
        total += i->number("vl_produtos");
    }
    d.put("itens", Array{std::move(i1), std::move(i2)});
    d.put("total_devolucao", centavos(total));
    d.put("credito_id", 4521);
    return d;
}

// Consignment with items split across three arrays: pieces taken, pieces returned, and an empty
// invoiced list.
Object DocumentosExemplo::condicional() const {
    Object r;
    r.put("id", 57);
    r.put("tipo_operacao", 1);
    r.put("datacriacao", "2025-03-14T14:30:00-03:00");
    r.put("operador_id", 1);
    r.put("n_operador", linha("usuarios", "id", 1)["nome_completo"]);
    r.put("vendedor_id", 51);
    r.put("n_vendedor", linha("pessoas", "id", 51)["nome"]);
    r.put("obs", "");
    r.put("observacao", "");
    r.put("empresa", empresa());
    r.put("cliente", cliente(2));
    // Builds an undiscounted item whose `valor_final` equals its unit price, the same as the items
    // in `devolucao`.
    const auto peca = [&](int64_t produtoId, double quantidade) {
        Object i = item(produtoId, quantidade, 0, false);
        i.put("valor_final", i.number("valor_unitario"));
        return i;
    };
    r.put("itens", Array{peca(269, 2), peca(1, 1)});
    r.put("devolvido", Array{peca(65, 1)});
    r.put("faturado", Array());
    return r;
}

}  // namespace pdv::test
