// Terminal A of the two-terminal test, in a program folder of its own: registers there on the
// back office its conf.ini names (as the login window does, then the first import), makes a draft
// of two products of the sample shop the way the sale window adds them, parks it as a pre-sale
// under the comanda given, uploads its queue and exits. Its clock is held at the instant given
// (ISO 8601 with an offset), the test's own. Prints what the test checks, one "name value" per
// line: the terminal's id and token, the pre-sale's total. Answers No to every question; exits 1
// when a step failed, saying which.
//
// With "--baixar <token>" after the folder (and the instant last), the terminal registered there
// before runs one data download pass, as its data thread does while its windows are open, and
// prints whether it passed ("baixou 1") and how many registers its database holds ("caixas N").
#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/format/format.h"
#include "sale/draft/venda_aberta.h"
#include "sale/item/item_add.h"
#include "sale/prevenda/fecha_prevenda.h"
#include "startup/database/estrutura.h"
#include "startup/loja_importada.h"
#include "startup/loja_local.h"
#include "startup/sync/data_download.h"
#include "startup/sync/sendJsonApi.h"
#include "support/child_terminal.h"
#include "support/db_values.h"
#include "support/relogio.h"

namespace {

int falhou(const char* etapa) {
    std::fprintf(stderr, "falhou: %s\n", etapa);
    return 1;
}

int baixar(const std::filesystem::path& pasta, const std::string& token) {
    namespace startup = pdv::startup;
    pdv::test::abrirPastaDoTerminal(pasta);
    pdv::test::loja::abrirSessao(token);
    int codigo = 0;
    try {
        startup::DataDownloadPass passe(
            token,
            [](const std::string& texto, const std::string& tipo) {
                if (tipo == "erro") std::fprintf(stderr, "%s\n", texto.c_str());
            },
            [](std::chrono::milliseconds) {});
        passe.setStructurePause(std::chrono::milliseconds(0));
        const bool baixou = passe.BaixarAtualizacao();
        std::printf("baixou %d\ncaixas %s\n", baixou ? 1 : 0,
                    pdv::test::value(startup::banco(), "select count(*) from financeiro_caixa").c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        codigo = falhou("download");
    }
    startup::releaseSession();
    startup::Tdm::destroy();
    return codigo;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const bool baixa = argc == 5 && std::string(argv[2]) == "--baixar";
    const auto agora =
        argc == (baixa ? 5 : 4) ? pdv::platform::format::parseIso8601(argv[argc - 1]) : std::nullopt;
    if (!agora) {
        std::fprintf(stderr, "uso: %s <pasta do terminal> {<comanda> | --baixar <token>} <agora, ISO 8601>\n",
                     argv[0]);
        return 2;
    }
    const pdv::test::RelogioFixo relogio(*agora);
    if (baixa) return baixar(argv[1], argv[3]);
    namespace startup = pdv::startup;
    namespace sale = pdv::sale;
    const std::filesystem::path pasta = argv[1];
    pdv::test::abrirPastaDoTerminal(pasta);
    startup::createSession();
    const std::string token = pdv::test::registrarEImportar("Caixa A");
    if (token.empty()) return falhou("registro e carga inicial");
    startup::releaseSession();
    pdv::test::loja::abrirSessao(token);
    startup::TSessao& s = startup::Sessao();
    s.Config.set("porta", (pasta / "cupom.prn").string());
    {
        startup::StructureChecker indices(startup::StructureChecker::Origem::Dados,
                                          [](const std::string&, const std::string&) {}, {});
        if (!indices.VerificarIndicesProdutos()) return falhou("índices dos produtos");
    }

    int codigo = 0;
    try {
        const int64_t venda = sale::InserirVenda("", sale::DAV, 1).hibridoId;
        if (!sale::AdicionarItemVenda("7896000000118", venda, false, 1, 0, -1) ||
            !sale::AdicionarItemVenda("7896000000064", venda, false, 2, 0, -1))
            return falhou("itens");
        sale::ConclusaoPreVenda c;
        c.comanda = argv[2];
        c.prazo.id = 1;
        c.prazo.teto_desconto = 100;
        const pdv::platform::json::Object pre = sale::ConcluirPreVenda(venda, c);
        startup::TSendJsonApi envio(token, {});
        envio.EnviarFila();
        if (envio.Falhou()) return falhou("envio da fila");
        std::printf("terminal %lld\ntoken %s\ntotal %.2f\n", static_cast<long long>(s.PdvId()), token.c_str(),
                    pre["total_nota"].asNumber());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        codigo = falhou("pré-venda");
    }
    startup::releaseSession();
    startup::Tdm::destroy();
    return codigo;
}
