// A store-credit closing of the sample shop as the closing wizard hands it over, for tests that
// finish a draft on credit directly: the credit term with its down payment and its instalments.
#pragma once

#include <QDate>

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

#include "platform/format/money.h"
#include "platform/format/shop_clock.h"
#include "sale/closing/calculo_venda.h"
#include "sale/closing/conclusao_venda.h"

namespace pdv::test {

// The closing d turned to the shop's store-credit term (term 5, payment method 5, no discount):
// entrada paid now, the rest financed in the instalments given (their sum), numbered from 1, the
// i-th due on vencimento(i); without vencimento, every 30 days from the shop's today.
inline void crediarioDeTeste(sale::ConclusaoVenda& d, double entrada, const std::vector<double>& parcelas,
                             const std::function<QDate(int)>& vencimento = {}) {
    d.prazo_id = 5;
    d.meio_pagamento_id = 5;
    d.crediario = true;
    d.teto_desconto = 0;
    d.total_entrada = entrada;
    d.calculo.setValorReceber(entrada);
    const QDate hoje = platform::format::shopToday();
    std::optional<platform::format::Centesimos4> financiado = 0;
    for (std::size_t i = 0; i < parcelas.size(); ++i) {
        sale::ParcelaCrediario p;
        p.Parcela = static_cast<int>(i) + 1;
        p.Vencimento = vencimento ? vencimento(p.Parcela) : hoje.addDays(30 * p.Parcela);
        p.valor = platform::format::paraFixo(parcelas[i]);
        financiado = platform::format::somaSeCouber(financiado.value(), p.valor);
        d.parcelas.push_back(p);
    }
    d.calculo.setValorFinanciado(platform::format::deFixo(financiado.value()));
}

}  // namespace pdv::test
