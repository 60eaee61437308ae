// The child of the emission kill test: opens the terminal's database in the folder given on its
// command line and, as the program does after login, resolves the fiscal copies a stop left
// pending; then, with "emitir", makes NFC-e copies of the prepared sale one after the other until
// it is killed, answering No to every question; with "resolver", it ends there. Its steps are
// marked for the test that kills it (kill_moments.h).
#include <QCoreApplication>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "printing/fiscal/notas_pendentes.h"
#include "sale/closing/conversao_fiscal.h"
#include "sale/kill/notas_preparadas.h"
#include "startup/loja_local.h"
#include "support/child_terminal.h"
#include "support/kill_moments.h"

int main(int argc, char** argv) {
    pdv::test::marcos::instalar();
    QCoreApplication app(argc, argv);
    const auto linha = pdv::test::lerLinhaDoFilho(argc, argv, "emitir|resolver");
    if (!linha) return 2;
    const pdv::test::TerminalDoFilho terminal(*linha);
    pdv::startup::TSessao& s = pdv::startup::Sessao();
    s.UsuarioId = 1;
    s.Config.set("printDireto", false);
    s.Config.set("satMFE", false);

    pdv::printing::ResolverNotasPendentes(s.UsuarioId);
    if (linha->modo == "emitir") {
        for (;;) {
            pdv::platform::json::Object origem = pdv::test::notas::venda();
            pdv::platform::json::Object copia = origem;
            pdv::sale::ConverterVendaFiscal(copia, 0, 2, origem);
        }
    }
    return 0;
}
