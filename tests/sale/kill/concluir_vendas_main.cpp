// The child of the kill test: opens the terminal's database in the folder given on its command
// line and finishes every draft there, one after the other, printing on a file port and answering
// No to every question. Its steps are marked for the test that kills it (kill_moments.h); it is
// then started again.
#include <QCoreApplication>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "sale/kill/vendas_preparadas.h"
#include "startup/loja_local.h"
#include "support/child_terminal.h"
#include "support/kill_moments.h"
#include "support/shop/caixa_de_teste.h"

int main(int argc, char** argv) {
    pdv::test::marcos::instalar();
    const pdv::test::RelogioFixo relogio(pdv::test::preparadas::relogioDasVendas());
    QCoreApplication app(argc, argv);
    const auto linha = pdv::test::lerLinhaDoFilho(argc, argv);
    if (!linha) return 2;
    namespace startup = pdv::startup;
    int falhas = 0;
    {
        const pdv::test::TerminalDoFilho terminal(*linha);
        pdv::test::imprimirNaPorta((linha->pasta / "cupom.prn").string());
        for (;;) {
            const std::vector<std::string> ids = pdv::test::rows(
                startup::banco(), "select hibrido_id from vendas where status = 'rascunho' order by 1", {});
            if (ids.empty()) break;
            for (const std::string& id : ids) {
                try {
                    if (!pdv::test::preparadas::concluir(std::stoll(id))) ++falhas;
                } catch (const std::exception& e) {
                    std::fprintf(stderr, "venda %s: %s\n", id.c_str(), e.what());
                    ++falhas;
                }
            }
            if (falhas > 0) break;
        }
    }
    if (falhas == 0) pdv::test::marcos::fim();
    return falhas == 0 ? 0 : 1;
}
