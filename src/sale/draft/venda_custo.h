// The cost view of a sale: cost, gross profit, margin and contribution of each of its items and
// of the whole sale, from its local item rows. Nothing is stored.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pdv::sale {

struct ItemCusto {
    int64_t produtoId = 0;
    std::string descricao;
    double valorFinal = 0;    // the item's vl_produtos
    double custo = 0;         // custo_unitario x quantidade
    double lucro = 0;         // valorFinal - custo
    double margem = 0;        // lucro / custo x 100; 0 without cost
    double contribuicao = 0;  // lucro / valorFinal x 100; 100 when valorFinal is 0
};

struct AnaliseCusto {
    std::vector<ItemCusto> itens;  // ordered by description
    double totalVenda = 0;         // four decimals
    double totalCusto = 0;         // four decimals
    double totalLucro = 0;
    double margemContribuicao = 100;  // totalLucro / totalVenda x 100; 100 when totalVenda is 0
    double margemCusto = 0;           // totalLucro / totalCusto x 100; 0 when totalCusto is 0
    // False when a value, a cost or a total is more than money holds (summed with the checked
    // sum): the totals and margins above are then 0 and the view says "Valor Invalido".
    bool cabe = true;
};

// The items of the sale (by hibrido_id) whose status is empty or 'rascunho': cancelled items are
// left out.
AnaliseCusto AnalisarCustoVenda(int64_t vendaId);

}  // namespace pdv::sale
