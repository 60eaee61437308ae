// The rows a test puts on a draft directly, as the item lookup leaves them in venda_itens: for the
// draft set-up of the sale tests (rascunho_de_teste.h) and for the drafts the kill tests' children
// finish.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/db/query.h"
#include "startup/base/udm.h"

namespace pdv::test {

// Columns of a row by name, each with its value.
using Colunas = std::vector<std::pair<std::string, platform::db::Param>>;

// Writes a row of the draft venda in venda_itens with the columns given; its hibrido_id.
inline int64_t gravarLinha(int64_t venda, const Colunas& colunas) {
    std::string nomes = "hibrido_venda_id", marcas = "?";
    for (const auto& [nome, valor] : colunas) {
        nomes += ", " + nome;
        marcas += ", ?";
    }
    platform::db::Query q(startup::banco());
    q.setSql("insert into venda_itens (" + nomes + ") values (" + marcas + ")");
    q.bind(1, venda);
    int i = 2;
    for (const auto& [nome, valor] : colunas)
        q.bind(i++, valor);
    q.execSql();
    return q.lastInsertRowId();
}

// An item on a draft (status 'rascunho'): quantidade of produto at the unit price valor (valor,
// valor_unitario and valor_final), vl_produtos their product; outras, the further columns the
// test's case needs, or one of those given another value.
struct ItemDeRascunho {
    int64_t venda = 0;
    int64_t produto = 20;
    std::string descricao = "BISCOITO";
    double quantidade = 1;
    double valor = 0;
    Colunas outras;
};

// Writes the item; its hibrido_id.
inline int64_t gravarItem(const ItemDeRascunho& item) {
    Colunas colunas = {{"produto_id", item.produto},
                       {"descricao", item.descricao},
                       {"quantidade", item.quantidade},
                       {"valor", item.valor},
                       {"valor_unitario", item.valor},
                       {"valor_final", item.valor},
                       {"vl_produtos", item.quantidade * item.valor},
                       {"status", std::string("rascunho")}};
    for (const auto& [nome, valor] : item.outras) {
        const auto igual = [&nome](const auto& coluna) { return coluna.first == nome; };
        if (const auto dada = std::find_if(colunas.begin(), colunas.end(), igual); dada != colunas.end())
            dada->second = valor;
        else
            colunas.emplace_back(nome, valor);
    }
    return gravarLinha(item.venda, colunas);
}

// An item as the counter puts it on a draft (the sample shop's biscuit, product 20, unless the test
// names another): cost 1,00, not promotional, discounts allowed, a cashback of 2 % (0,20), sold by
// the unit.
inline ItemDeRascunho itemDoBalcao(int64_t venda, double quantidade, double valor) {
    return {venda,
            20,
            "BISCOITO",
            quantidade,
            valor,
            {{"custo_unitario", 1},
             {"promocional", "false"},
             {"permitir_desconto", "true"},
             {"aliq_cashback", 2},
             {"vl_cashback", 0.2},
             {"medida_descricao", "UN"},
             {"tributavel_unidade", "UN"}}};
}

}  // namespace pdv::test
