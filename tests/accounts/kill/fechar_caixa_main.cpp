// The child of the closing kill test: opens the terminal's database in the folder given on its
// command line and, as the program does after login, resolves the register closings a stop left
// stored; then, with "fechar", finishes a prepared sale into the open register, as the counter
// would, and closes the register, as the closing window does; with "resolver", it ends there.
#include <QCoreApplication>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "accounts/caixa_operacoes.h"
#include "sale/kill/vendas_preparadas.h"
#include "startup/loja_local.h"
#include "support/child_terminal.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const auto linha = pdv::test::lerLinhaDoFilho(argc, argv, "fechar|resolver");
    if (!linha) return 2;
    namespace startup = pdv::startup;
    const pdv::test::TerminalDoFilho terminal(*linha);
    pdv::test::imprimirNaPasta(linha->pasta);
    startup::TSessao& s = startup::Sessao();

    pdv::accounts::ResolverFechamentosPendentes();
    int falhas = 0;
    const int64_t local = s.CaixaAberto(false);
    if (linha->modo == "fechar" && local > 0) {
        const std::vector<std::string> rascunhos = pdv::test::rows(
            startup::banco(), "select hibrido_id from vendas where status = 'rascunho' order by 1", {});
        if (!rascunhos.empty() && !pdv::test::preparadas::concluir(std::stoll(rascunhos.front()))) ++falhas;
        // The test that kills this child aims at the closing by these lines.
        std::printf("fechar\n");
        std::fflush(stdout);
        pdv::accounts::ValoresFechamento valores;
        valores.efetivo = 1'000'000;
        valores.obs = "contado";
        const pdv::accounts::ResultadoFechamento r =
            pdv::accounts::FecharCaixa(local, s.CaixaAberto(true), valores);
        std::printf("fechado\n");
        std::fflush(stdout);
        if (r.envio != pdv::accounts::EnvioFechamento::Aceito) {
            std::fprintf(stderr, "fechamento: %s\n", r.resposta.c_str());
            ++falhas;
        }
    }
    return falhas == 0 ? 0 : 1;
}
