/*
 * Turns the result of a sent closing into the closing window's next step, its box and its log
 * line. The result starts from the defaults (close, no box, no log), and each case below changes
 * only what differs from them.
 */
#include "accounts/desfecho_fechamento.h"

namespace pdv::accounts {

DesfechoFechamento AvaliarResultadoFechamento(const ResultadoFechamento& r) {
    DesfechoFechamento d;
    // The log line is set before the switch, so every outcome except a first-time acceptance
    // carries it, including an acceptance found by asking (jaFechado).
    if (r.envio != EnvioFechamento::Aceito || r.jaFechado) d.log = "erro fechar caixa " + r.resposta;
    switch (r.envio) {
        case EnvioFechamento::Recusado:
            // The back office answered and holds the register open: it stays open here too.
            d.passo = PassoFechamento::Permanecer;
            d.aviso = AvisoFechamento::Erro;
            d.mensagem = r.mensagem;
            return d;
        case EnvioFechamento::Pendente:
            d.aviso = AvisoFechamento::Erro;
            d.mensagem = r.mensagem + "\rO fechamento será conferido com o servidor no próximo início.";
            return d;
        case EnvioFechamento::SemConexao:
            if (r.gravado) {
                d.aviso = AvisoFechamento::Informacao;
                d.mensagem = "Caixa Fechado OFF Line Sem Conexão com servidor";
            }
            return d;
        case EnvioFechamento::Aceito:
            break;
    }
    // Reached only for an accepted closing; without a preview the window still closes, because
    // passo keeps its default.
    if (!r.previa) {
        d.aviso = AvisoFechamento::Erro;
        d.mensagem = "Erro ao Gerar Previw do fechamento de caixa \r" + r.falhaPrevia;
        return d;
    }
    d.passo = PassoFechamento::Comparar;
    return d;
}

}  // namespace pdv::accounts
