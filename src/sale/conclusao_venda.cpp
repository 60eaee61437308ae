#include "sale/conclusao_venda.h"

#include "platform/dialogs/dialogs.h"

namespace pdv::sale {

bool ConcluirVenda(ConclusaoVenda&, TPagamento&, const startup::WaitFor&) {
    platform::dialogs::information("Fechamento de venda não disponível nesta versão");
    return false;
}

}  // namespace pdv::sale
