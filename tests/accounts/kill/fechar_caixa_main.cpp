// The child of the closing kill test: opens the terminal's database in the folder given on its
// command line and, as the program does after login, resolves the register closings a stop left
// stored; then, with "fechar", finishes a prepared sale into the open register, as the counter
// would, and closes the register, as the closing window does; with "resolver", it ends there. Its
// steps are marked for the test that kills it (kill_moments.h).
#include <QCoreApplication>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "accounts/caixa_operacoes.h"
#include "sale/kill/vendas_preparadas.h"
#include "startup/loja_local.h"
#include "support/child_terminal.h"
#include "support/kill_moments.h"
#include "support/shop/caixa_de_teste.h"

int main(int argc, char** argv) {
    pdv::test::marcos::instalar();
    const pdv::test::RelogioFixo relogio(pdv::test::preparadas::relogioDasVendas());
    QCoreApplication app(argc, argv);
    const auto linha = pdv::test::lerLinhaDoFilho(argc, argv, "fechar|resolver");
    if (!linha) return 2;
    namespace startup = pdv::startup;
    int falhas = 0;
    {
        const pdv::test::TerminalDoFilho terminal(*linha);
        pdv::test::imprimirNaPorta((linha->pasta / "cupom.prn").string());
        startup::TSessao& s = startup::Sessao();

        pdv::accounts::ResolverFechamentosPendentes();
        const int64_t local = s.CaixaAberto(false);
        if (linha->modo == "fechar" && local > 0) {
            const std::vector<std::string> rascunhos = pdv::test::rows(
                startup::banco(), "select hibrido_id from vendas where status = 'rascunho' order by 1", {});
            if (!rascunhos.empty() && !pdv::test::preparadas::concluir(std::stoll(rascunhos.front())))
                ++falhas;
            pdv::accounts::ValoresFechamento valores;
            valores.efetivo = 1'000'000;
            valores.obs = "contado";
            const pdv::accounts::ResultadoFechamento r =
                pdv::accounts::FecharCaixa(local, s.CaixaAberto(true), valores);
            if (r.envio != pdv::accounts::EnvioFechamento::Aceito) {
                std::fprintf(stderr, "fechamento: %s\n", r.resposta.c_str());
                ++falhas;
            }
        }
    }
    if (falhas == 0) pdv::test::marcos::fim();
    return falhas == 0 ? 0 : 1;
}
