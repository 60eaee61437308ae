// The drafts the kill test finishes, shared by the child that finishes them and the test that
// kills it and checks: how each draft is made and how it is paid, and what its queued document
// must then hold. The shape follows the draft's local id, so a restarted child pays each draft
// the way the first one would have. The child and the test stand at one shop clock, so the
// instalments fall due on the same days in every run and on both sides.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <QDate>

#include "platform/format/shop_clock.h"
#include "sale/closing/conclusao_de_teste.h"
#include "sale/closing/conclusao_venda.h"
#include "startup/base/rotinas.h"
#include "startup/loja_local.h"
#include "support/relogio.h"
#include "support/shop/item_de_rascunho.h"

namespace pdv::test::preparadas {

// The shop clock of the child that finishes the drafts and of the test (and its back office):
// 23:30 on 15 December 2026 at -03:00.
inline QDateTime relogioDasVendas() {
    return horaLoja(QDate(2026, 12, 15), QTime(23, 30));
}

struct Forma {
    double devido;  // paid now (the payment frame's amount due)
    int parcelas;   // instalments of 30.00 each
    bool contraVale;
    std::vector<std::pair<std::string, double>> linhas;
};

// Cash with change; cash, card and PIX with the change as a credit voucher; a down payment in
// cash and by card with three instalments.
inline Forma formaDaVenda(int64_t id) {
    switch (id % 3) {
        case 0:
            return {40, 0, false, {{"efetivo", 50}}};
        case 1:
            return {40, 0, true, {{"efetivo", 30}, {"credito", 15}, {"pix", 5}}};
        default:
            return {30, 3, false, {{"efetivo", 20}, {"credito", 10}}};
    }
}
// Lines in financeiro_liquidacao: the frame's, and the change line unless the change became a voucher.
inline std::size_t linhasLiquidacao(int64_t id) {
    const Forma f = formaDaVenda(id);
    double pago = 0;
    for (const auto& l : f.linhas)
        pago += l.second;
    return f.linhas.size() + (pago > f.devido && !f.contraVale ? 1 : 0);
}

// A DAV draft of customer 2 with two items (20.00 and 2 x 10.00); returns its local id.
inline int64_t criarRascunho() {
    const int64_t venda = loja::novoRascunho(2);
    loja::sql("update vendas set id = ?1, documento = ?1, entrada_saida = 'S' where hibrido_id = ?2",
              {1000 + venda, venda});
    for (double quantidade : {1.0, 2.0})
        gravarItem({venda,
                    20,
                    "BISCOITO",
                    quantidade,
                    20 / quantidade,
                    {{"custo_unitario", 1},
                     {"promocional", "false"},
                     {"permitir_desconto", "true"},
                     {"medida_descricao", "UN"},
                     {"tributavel_unidade", "UN"}}});
    return venda;
}

// Finishes the draft as the wizard would for its shape.
inline bool concluir(int64_t venda) {
    const Forma f = formaDaVenda(venda);
    sale::ConclusaoVenda d;
    d.vendaId = std::to_string(venda);
    d.prazo_id = 3;
    d.meio_pagamento_id = 3;
    d.teto_desconto = 5;
    d.trocoContraVale = f.contraVale;
    d.total_entrada = f.parcelas > 0 ? f.devido : 0;
    d.calculo.setTotalBruto(40);
    d.calculo.setTotalDescontavel(40);
    d.calculo.Calcular();
    d.calculo.setValorReceber(f.devido);
    d.serieTexto = "1";
    d.documentoTexto = std::to_string(1000 + venda);
    for (int i = 1; i <= f.parcelas; ++i) {
        sale::ParcelaCrediario p;
        p.Parcela = i;
        p.Vencimento = pdv::platform::format::shopToday().addDays(30 * i);
        p.valor = pdv::platform::format::paraFixo(30);
        d.parcelas.push_back(p);
    }
    sale::TPagamento pagamento;
    pagamento.IniciarPagamento(6, 2, f.devido, true, "venda", 1000 + venda);
    adicionarLinhas(pagamento, f.linhas);
    return sale::ConcluirVenda(d, pagamento);
}

}  // namespace pdv::test::preparadas
