// A sale's closing as the closing wizard hands it over, for tests that finish a draft directly:
// the closing data and the payment with its lines.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "sale/closing/conclusao_venda.h"
#include "sale/closing/pagamento.h"

namespace pdv::test {

// Payment lines as (kind, amount): "efetivo", "credito", "pix"...
using LinhasPagamento = std::vector<std::pair<std::string, double>>;

// Adds the lines as the payment frame adds them: the kind shown as it is, currency 1, a "credito"
// line by card brand 1.
inline void adicionarLinhas(sale::TPagamento& pagamento, const LinhasPagamento& linhas) {
    for (const auto& [tipo, valor] : linhas) {
        sale::LinhaPagamento l;
        l.tipo_liquidacao = tipo;
        l.display = tipo;
        l.valor = pdv::platform::format::paraFixo(valor);
        l.moeda_id = 1;
        if (tipo == "credito") l.cartao_bandeira_id = 1;
        pagamento.Adicionar(l);
    }
}

// The closing data of a draft owing devido, paid in full: term 1, payment method 1, a discount of
// up to 10%, the series and number given.
inline sale::ConclusaoVenda conclusaoDeTeste(int64_t venda, double devido, std::string serie = "1",
                                             std::string documento = "123") {
    sale::ConclusaoVenda d;
    d.vendaId = std::to_string(venda);
    d.prazo_id = 1;
    d.meio_pagamento_id = 1;
    d.teto_desconto = 10;
    d.calculo.setTotalBruto(devido);
    d.calculo.setTotalDescontavel(devido);
    d.calculo.Calcular();
    d.calculo.setValorReceber(devido);
    d.serieTexto = std::move(serie);
    d.documentoTexto = std::move(documento);
    return d;
}

// The payment of devido for customer 2 in one instalment, with its lines.
inline sale::TPagamento pagamentoDeTeste(double devido, const LinhasPagamento& linhas,
                                         int64_t documento = 123) {
    sale::TPagamento p;
    p.IniciarPagamento(1, 2, devido, true, "venda", documento);
    adicionarLinhas(p, linhas);
    return p;
}

}  // namespace pdv::test
