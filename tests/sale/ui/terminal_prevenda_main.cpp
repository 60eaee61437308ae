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
// ("T-1:7896000000019*1+7896000000163*2@4.50:10%:0:0:4": items as code*quantity joined by "+", a
// price after "@" being the one the terminal's price table then gives that product; the discount
// as a rate "10%" or a value "4.50", the surcharge and the delivery fee as values, the payment
// term's id), it parks each at the pre-sale closing window by keys, as the counter's operator
// does: the term chosen in the list, Enter, the amounts typed, F6, the comanda (a supervisor
// approving whatever is asked); then uploads them. It prints each one's "Total Pagar" as the
// window showed it ("pagar:<comanda> R$ 20,00"), the total it queued ("prevenda:<comanda> 20.00")
// and how many approvals were asked ("aprovacoes N").
#include <QApplication>
#include <QtTest>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "accounts/ui/terminal_clientes.h"
#include "platform/format/format.h"
#include "platform/text/ascii.h"
#include "platform/ui/qt_dialogs.h"
#include "sale/draft/venda_aberta.h"
#include "sale/item/item_add.h"
#include "sale/prevenda/fecha_prevenda.h"
#include "sale/ui/frmFechaPreVenda.h"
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
#include "support/modal.h"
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

// The counter's answers: the comanda asked when a pre-sale is concluded, No to every question.
class Balcao : public pdv::test::SemPerguntas {
  public:
    std::string comanda;
    std::optional<std::string> input(const std::string& titulo, const std::string& texto,
                                     const std::string& inicial, bool senha) override {
        if (texto == "Informe o Numero da Comanda") return comanda;
        return SemPerguntas::input(titulo, texto, inicial, senha);
    }
};

// What the counter showed and queued for a pre-sale.
struct Estacionada {
    std::string pagar;  // "Total Pagar", as the window showed it
    double total = 0;   // the queued pre-sale's total_nota
};

// An amount of the table as the operator types it: "4.50" as "4,50".
QString digitado(std::string valor) {
    for (char& c : valor)
        if (c == '.') c = ',';
    return QString::fromStdString(valor);
}

// Tab from field to field until alvo has the focus; whether it got it.
bool irPara(QWidget* alvo) {
    for (int n = 0; n < 16 && pdv::test::foco() != alvo; ++n)
        pdv::test::tecla(Qt::Key_Tab);
    return pdv::test::foco() == alvo;
}

// One pre-sale of the table parked at the closing window by keys; nothing when a step failed
// (said on stderr).
std::optional<Estacionada> estacionar(const std::string& teclas, Balcao& balcao) {
    namespace sale = pdv::sale;
    using pdv::test::digitar;
    using pdv::test::tecla;
    const std::vector<std::string> campo = partes(teclas, ':');
    if (campo.size() != 6) {
        std::fprintf(stderr, "pré-venda mal escrita: %s\n", teclas.c_str());
        return std::nullopt;
    }
    const int64_t venda = sale::InserirVenda("", sale::DAV, 1).hibridoId;
    for (const std::string& item : partes(campo[1], '+')) {
        const std::vector<std::string> preco = partes(item, '@');
        const std::vector<std::string> codigo = partes(preco[0], '*');
        if (preco.size() == 2)
            pdv::test::loja::sql(
                "update produtos_preco_venda set valor = ? where tabela_id = 1 and produto_id = (select id "
                "from produtos where gtin = ?)",
                {std::stod(preco[1]), codigo[0]});
        if (codigo.size() != 2 ||
            !sale::AdicionarItemVenda(codigo[0], venda, false, std::stod(codigo[1]), 0, -1)) {
            std::fprintf(stderr, "item recusado: %s\n", item.c_str());
            return std::nullopt;
        }
    }
    // The totals the sale window hands to the closing.
    const sale::TotaisVenda t = sale::CarregarItensVenda(venda, false).totais;
    const sale::TotaisFechamento totais{.TotalBruto = sale::dinheiro(t.TotalBruto),
                                        .TotalDescontavel = sale::dinheiro(t.TotalDescontavel),
                                        .TotalPromocional = sale::dinheiro(t.TotalPromocional),
                                        .DescontoItens = sale::dinheiro(t.DescontoItens)};
    balcao.comanda = campo[0];
    const std::string& desconto = campo[2];
    const bool porAliquota = !desconto.empty() && desconto.back() == '%';
    const int64_t prazo = std::stoll(campo[5]);
    std::string pagar, falha;
    pdv::test::onNextModal<sale::TfrmFechaPreVenda>([&](sale::TfrmFechaPreVenda& j) {
        pdv::test::Fechar fechar{j};
        if (!pdv::test::ativa(j)) {
            falha = "janela inativa";
            return;
        }
        // The term: Down or Up from the draft's to the one asked, then Enter to the discount rate.
        int linha = -1;
        for (std::size_t i = 0; i < j.qPagamento.size(); ++i)
            if (j.qPagamento[i].id == prazo) linha = static_cast<int>(i);
        for (int n = 0; n < 16 && j.gridPrazo->currentRow() != linha; ++n)
            tecla(j.gridPrazo->currentRow() < linha ? Qt::Key_Down : Qt::Key_Up);
        if (linha < 0 || j.gridPrazo->currentRow() != linha) {
            falha = "prazo " + campo[5];
            return;
        }
        tecla(Qt::Key_Return);
        if (pdv::test::foco() != j.ed_AliqDesconto) {
            falha = "Enter nos prazos";
            return;
        }
        if (porAliquota) digitar(digitado(desconto.substr(0, desconto.size() - 1)));
        if (!irPara(j.ed_valorDesconto)) falha = "desconto";
        if (!porAliquota) digitar(digitado(desconto));
        if (!irPara(j.ed_acrescimo)) falha = "acréscimo";
        digitar(digitado(campo[3]));
        if (!irPara(j.ed_entrega)) falha = "entrega";
        digitar(digitado(campo[4]));
        tecla(Qt::Key_Tab);
        if (!falha.empty()) return;
        pagar = j.lTotalPagar->text().toStdString();
        tecla(Qt::Key_F6);
        if (!j.Concluida) falha = "Concluir(F6)";
    });
    const bool concluida = sale::TfrmFechaPreVenda::Executar(std::to_string(venda), totais);
    if (!concluida || !falha.empty()) {
        std::fprintf(stderr, "%s: %s\n", campo[0].c_str(), falha.empty() ? "não concluída" : falha.c_str());
        return std::nullopt;
    }
    pdv::platform::json::Object entrada = pdv::platform::json::parseObject(
        pdv::test::value(pdv::startup::banco(), "select json from sincronizacao order by id desc limit 1"));
    return Estacionada{pagar, entrada.obj("preVenda").number("total_nota")};
}

}  // namespace

int main(int argc, char** argv) {
    // The counter's window is driven off screen when no platform is named.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    pdv::platform::ui::Application app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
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
    if (!pdv::test::verificarIndicesProdutos()) return falhou("índices dos produtos");

    int codigo = 0;
    if (tabela) {
        int aprovacoes = 0;
        startup::seams::approvalWindow.fill([&aprovacoes](startup::tLiberacao& l) {
            ++aprovacoes;
            l.Autorizado = true;
        });
        const auto balcao = std::make_shared<Balcao>();
        pdv::platform::dialogs::install(balcao);
        try {
            std::string totais;
            for (int i = 2; i < argc - 1 && codigo == 0; ++i) {
                const std::optional<Estacionada> pre = estacionar(argv[i], *balcao);
                if (!pre) {
                    codigo = falhou("pré-venda");
                    break;
                }
                const std::string comanda = partes(argv[i], ':')[0];
                char linha[240];
                std::snprintf(linha, sizeof linha, "pagar:%s %s\nprevenda:%s %.2f\n", comanda.c_str(),
                              pre->pagar.c_str(), comanda.c_str(), pre->total);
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
