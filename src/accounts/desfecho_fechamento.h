// What the cash-register closing window does once a closing was sent (FecharCaixa): which box it
// shows, whether it logs the reply, and whether it stays open, closes, or shows the comparison of
// the expected and informed amounts. No window here: the closing window shows what this returns.
#pragma once

#include <string>

#include "accounts/caixa_operacoes.h"

namespace pdv::accounts {

// The window's next step.
enum class PassoFechamento {
    Permanecer,  // the register stays open: the window stays on its amounts
    Fechar,      // the window closes
    Comparar,    // the window shows the preview's expected and informed amounts
};

// The box the operator sees first.
enum class AvisoFechamento { Nenhum, Informacao, Erro };

struct DesfechoFechamento {
    PassoFechamento passo = PassoFechamento::Fechar;
    AvisoFechamento aviso = AvisoFechamento::Nenhum;
    std::string mensagem;  // the box's text
    std::string log;       // logged before the box when not empty
};

// The outcome of a sent closing, in order:
// - the reply is logged ("erro fechar caixa " + the reply) unless the back office accepted it the
//   first time (a refusal, no reply, or an acceptance found by asking: jaFechado);
// - refused: its words in an error box, the register stays open;
// - pending: its words and "O fechamento será conferido com o servidor no próximo início." in an
//   error box, the window closes;
// - not reached: "Caixa Fechado OFF Line Sem Conexão com servidor" when it was closed here and
//   queued (nothing said otherwise), the window closes;
// - accepted without a preview: "Erro ao Gerar Previw do fechamento de caixa " and why, the window
//   closes; with one, the comparison.
DesfechoFechamento AvaliarResultadoFechamento(const ResultadoFechamento& r);

}  // namespace pdv::accounts
