// The sale window's closing action (F6, "Fecha Venda"): the window gathers what it shows of the
// current draft, the sale library's closing rules (AvaliarFechamento) decide, and the window opens
// the receiving window (the rest of Tform_venda is in form_venda.cpp).
#include "sale/closing/fechamento_acao.h"
#include "sale/ui/form_venda.h"
#include "sale/ui/grade_balcao.h"
#include "startup/ui/base/frmWait.h"

namespace pdv::sale {

PedidoFechamento Tform_venda::PedidoDeFechamento() {
    PedidoFechamento p;
    p.vendaId = VendaAtual();
    p.venda = Venda;
    p.totais = Totais;
    p.balcao = balcao_;
    p.grade = itens_.linhas;
    if (balcao_) {
        p.entregaVisivel = !cb_entrega->isHidden();
        p.entregaEscolhida = cb_entrega->currentIndex() >= 0;
        for (int i = 0; i < qbalcaoitens->rowCount(); ++i)
            p.valoresBalcao.push_back(qbalcaoitens->Registro(i)["vl_produtos"].asNumber());
    }
    return p;
}

void Tform_venda::ac_fechavendaExecute() {
    PedidoFechamento pedido = PedidoDeFechamento();
    const DestinoFechamento destino =
        AvaliarFechamento(pedido, startup::TfrmWait::waitForWindow(this), [this](PedidoFechamento& p) {
            CarregarVendaAtual();
            p = PedidoDeFechamento();
        });
    if (destino != DestinoFechamento::Assistente && destino != DestinoFechamento::PreVenda) return;
    const TotaisFechamento totais{.TotalBruto = dinheiro(pedido.totais.TotalBruto),
                                  .TotalDescontavel = dinheiro(pedido.totais.TotalDescontavel),
                                  .TotalPromocional = dinheiro(pedido.totais.TotalPromocional),
                                  .DescontoItens = dinheiro(pedido.totais.DescontoItens),
                                  .DespesasPreVenda = dinheiro(pedido.totais.DespesasPreVenda),
                                  .FretePreVenda = dinheiro(pedido.totais.FretePreVenda),
                                  .DescontoPreVenda = dinheiro(pedido.totais.DescontoPreVenda)};
    const auto& fechar = destino == DestinoFechamento::PreVenda ? acoes.fechamentoPreVenda : acoes.fechamento;
    if (fechar(std::to_string(pedido.vendaId), totais)) CarregarVendas(false);
}

}  // namespace pdv::sale
