// The cash-register closing's outcome once it was sent: the box, the log and the window's next
// step for every way the back office took the closing.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "accounts/desfecho_fechamento.h"

namespace {

// Each case fills one ResultadoFechamento and checks the step, the notice, the message and the log
// that AvaliarResultadoFechamento derives from it. The reply, the message and the preview failure
// are the same text in every case, so only the send outcome, the preview, the already-closed flag
// and the saved flag tell the cases apart.
TEST(DesfechoFechamento, EachWayTheClosingWasTakenHasItsStep) {
    using namespace pdv::accounts;
    struct Caso {
        const char* nome;
        EnvioFechamento envio;
        bool previa;
        bool jaFechado;
        bool gravado;
        PassoFechamento passo;
        AvisoFechamento aviso;
        std::string mensagem;
        bool loga;
    };
    // The expected message of the Pendente case: the back office's message, a carriage return,
    // then the sentence about checking the closing with the server at the next start.
    const std::string pendente = "recusado\rO fechamento será conferido com o servidor no próximo início.";
    // The first two cases differ only in jaFechado, and only the one found closed expects a log. A
    // missing preview turns an accepted closing into Fechar with an error built from the preview
    // failure. SemConexao shows the offline notice only when the closing was saved here, yet logs
    // either way.
    const Caso casos[] = {
        {"accepted with its preview", EnvioFechamento::Aceito, true, false, false, PassoFechamento::Comparar,
         AvisoFechamento::Nenhum, "", false},
        {"accepted, found closed by asking", EnvioFechamento::Aceito, true, true, false,
         PassoFechamento::Comparar, AvisoFechamento::Nenhum, "", true},
        {"accepted without a preview", EnvioFechamento::Aceito, false, false, false, PassoFechamento::Fechar,
         AvisoFechamento::Erro, "Erro ao Gerar Previw do fechamento de caixa \rsem previa", false},
        {"refused: the register stays open", EnvioFechamento::Recusado, false, false, false,
         PassoFechamento::Permanecer, AvisoFechamento::Erro, "recusado", true},
        {"refused, not known whether closed", EnvioFechamento::Pendente, false, false, false,
         PassoFechamento::Fechar, AvisoFechamento::Erro, pendente, true},
        {"not reached, closed here and queued", EnvioFechamento::SemConexao, false, false, true,
         PassoFechamento::Fechar, AvisoFechamento::Informacao,
         "Caixa Fechado OFF Line Sem Conexão com servidor", true},
        {"not reached, nothing closed here", EnvioFechamento::SemConexao, false, false, false,
         PassoFechamento::Fechar, AvisoFechamento::Nenhum, "", true},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        ResultadoFechamento r;
        r.envio = c.envio;
        // The fixed reply lets every logging case expect one text: "erro fechar caixa " followed
        // by this reply.
        r.resposta = "{\"msg\":\"recusado\"}";
        r.mensagem = "recusado";
        // The preview is set only for the cases that ask for it; otherwise it is left unset, which
        // is what the "without a preview" case relies on.
        if (c.previa) r.previa = pdv::platform::json::Object();
        r.falhaPrevia = "sem previa";
        r.jaFechado = c.jaFechado;
        r.gravado = c.gravado;
        const DesfechoFechamento d = AvaliarResultadoFechamento(r);
        EXPECT_EQ(d.passo, c.passo);
        EXPECT_EQ(d.aviso, c.aviso);
        EXPECT_EQ(d.mensagem, c.mensagem);
        EXPECT_EQ(d.log, c.loga ? "erro fechar caixa {\"msg\":\"recusado\"}" : "");
    }
}

}  // namespace
