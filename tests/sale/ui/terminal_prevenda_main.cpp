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
//
// With several pre-sales after the folder, each "comanda:items:discount:surcharge:fee:term"
// ("T-1:7896000000019*1+7896000000163*2:10%:0:0:4": items as code*quantity joined by "+", the
// discount as a rate "10%" or a value "4.50", the surcharge and the delivery fee as values, the
// payment term's id), it parks each as the pre-sale closing window does: the discount worked out
// over what may be discounted, the term's ceiling checked (a supervisor approving whatever is
// asked), the amounts spread and the pre-sale queued; then uploads them. It prints each one's
// total ("prevenda:<comanda> <total>") and how many approvals were asked ("aprovacoes N").
#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/format/format.h"
#include "platform/text/ascii.h"
#include "sale/draft/venda_aberta.h"
#include "sale/item/item_add.h"
#include "sale/prevenda/fecha_prevenda.h"
#include "startup/approval/controller_liberacao.h"
#include "startup/base/rotinas.h"
#include "startup/database/estrutura.h"
#include "startup/loja_importada.h"
#include "startup/loja_local.h"
#include "startup/sync/data_download.h"
#include "startup/sync/fila_envio.h"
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

std::vector<std::string> partes(const std::string& texto, char separador) {
    std::vector<std::string> out;
    std::size_t inicio = 0;
    for (;;) {
        const std::size_t fim = texto.find(separador, inicio);
        out.push_back(texto.substr(inicio, fim == std::string::npos ? std::string::npos : fim - inicio));
        if (fim == std::string::npos) return out;
        inicio = fim + 1;
    }
}

// One pre-sale of the table parked as the closing window parks it; its total, or nothing when a
// step failed (said on stderr).
std::optional<double> estacionar(const std::string& especificacao) {
    namespace sale = pdv::sale;
    const std::vector<std::string> campo = partes(especificacao, ':');
    if (campo.size() != 6) {
        std::fprintf(stderr, "pré-venda mal escrita: %s\n", especificacao.c_str());
        return std::nullopt;
    }
    const int64_t venda = sale::InserirVenda("", sale::DAV, 1).hibridoId;
    for (const std::string& item : partes(campo[1], '+')) {
        const std::vector<std::string> codigo = partes(item, '*');
        if (codigo.size() != 2 ||
            !sale::AdicionarItemVenda(codigo[0], venda, false, std::stod(codigo[1]), 0, -1)) {
            std::fprintf(stderr, "item recusado: %s\n", item.c_str());
            return std::nullopt;
        }
    }
    const sale::TotaisVenda t = sale::CarregarItensVenda(venda, false).totais;
    sale::ConclusaoPreVenda c;
    c.comanda = campo[0];
    for (const sale::PrazoPreVenda& p : sale::CarregarPrazosPreVenda())
        if (p.id == std::stoll(campo[5])) c.prazo = p;
    c.TotalBruto = sale::dinheiro(t.TotalBruto);
    const double descontavel = sale::dinheiro(t.TotalDescontavel);
    const std::string& desconto = campo[2];
    if (!desconto.empty() && desconto.back() == '%') {
        c.aliqDesconto = std::stod(desconto.substr(0, desconto.size() - 1));
        c.desconto = pdv::startup::ValorPercentual(descontavel, c.aliqDesconto);
    } else {
        c.desconto = std::stod(desconto);
        c.aliqDesconto = pdv::startup::Percentual(descontavel, c.desconto);
    }
    c.acrescimo = std::stod(campo[3]);
    c.entrega = std::stod(campo[4]);
    pdv::platform::json::Object documento = pdv::startup::MontarJsonVenda(std::to_string(venda));
    sale::VerificarTetoDescontoPreVenda(venda, documento, c);
    const pdv::platform::json::Object pre = sale::ConcluirPreVenda(venda, c);
    return pre["total_nota"].asNumber();
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const bool baixa = argc == 5 && std::string(argv[2]) == "--baixar";
    const bool tabela = !baixa && argc >= 4 && std::string(argv[2]).find(':') != std::string::npos;
    const auto agora = argc == (baixa ? 5 : 4) || (tabela && argc > 3)
                           ? pdv::platform::format::parseIso8601(argv[argc - 1])
                           : std::nullopt;
    if (!agora) {
        std::fprintf(
            stderr,
            "uso: %s <pasta do terminal> {<comanda> | --baixar <token> | <pré-venda>...} <agora, ISO "
            "8601>\n",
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
    if (tabela) {
        int aprovacoes = 0;
        startup::seams::approvalWindow.fill([&aprovacoes](startup::tLiberacao& l) {
            ++aprovacoes;
            l.Autorizado = true;
        });
        try {
            std::string totais;
            for (int i = 2; i < argc - 1 && codigo == 0; ++i) {
                const std::optional<double> total = estacionar(argv[i]);
                if (!total) {
                    codigo = falhou("pré-venda");
                    break;
                }
                char linha[160];
                std::snprintf(linha, sizeof linha, "prevenda:%s %.2f\n", partes(argv[i], ':')[0].c_str(),
                              *total);
                totais += linha;
            }
            if (codigo == 0) {
                startup::TSendJsonApi envio(token, {});
                envio.EnviarFila();
                if (envio.Falhou()) codigo = falhou("envio da fila");
            }
            if (codigo == 0)
                std::printf("terminal %lld\ntoken %s\n%saprovacoes %d\n", static_cast<long long>(s.PdvId()),
                            token.c_str(), totais.c_str(), aprovacoes);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            codigo = falhou("pré-venda");
        }
        startup::seams::approvalWindow.clear();
        startup::releaseSession();
        startup::Tdm::destroy();
        return codigo;
    }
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
