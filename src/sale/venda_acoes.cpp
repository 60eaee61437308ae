/*
 * Placeholder bodies for the sale window's approval-gated actions: each of the first four only
 * shows an error box through MsgErro, and CancelarVendaLocal has an empty body.
 */
#include "sale/venda_acoes.h"

#include "startup/base/rotinas.h"

namespace pdv::sale {

bool CancelarVenda(int64_t) {
    startup::MsgErro("Cancelamento não disponível nesta versão");
}
bool RemoverItem(int64_t, const LinhasDaGrade&) {
    startup::MsgErro("Remoção de item não disponível nesta versão");
}
bool AlterarPreco(int64_t, const LinhasDaGrade&) {
    startup::MsgErro("Alteração de preço não disponível nesta versão");
}
void VerCusto(int64_t) {
    startup::MsgErro("Análise de custos não disponível nesta versão");
}
void CancelarVendaLocal(int64_t, const std::string&) {}

}  // namespace pdv::sale
