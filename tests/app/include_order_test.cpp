// The libraries' order holds in the sources, windows included: a file includes headers of its own
// folder and of folders below it only. The order is the link order of the CMake files
// (docs/ARCHITECTURE.md, "The libraries"):
//
//   platform: text, dialogs, seam, loader, json, paths, ini, format, table, db, http, escpos,
//             fiscal, report, boleto (each may include those before it)
//   startup:  base <- database <- session <- backoffice <- sync, approval
//   printing <- sale <- conditional, accounts (the last two side by side: neither includes the other)
//   sale:     item <- consulta <- draft <- closing <- prevenda (a closing finishes a draft; a pre-sale
//             is closed apart from both)
//   app/ui (the main window) <- app (the seams filled at start, main())
//
// A window folder (<subsystem>/ui) stands at its subsystem's place above that subsystem's logic:
// it includes its own subsystem's logic and the logic and windows of lower subsystems; logic never
// includes a window.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "support/caminhos.h"

namespace {

namespace fs = std::filesystem;

struct Lugar {
    int nivel;               // higher may include lower
    std::string subsistema;  // a window folder includes its own subsystem's logic at its level
    bool janelas;            // a folder of windows
};

const std::map<std::string, Lugar>& ordem() {
    static const std::map<std::string, Lugar> lugares = [] {
        std::map<std::string, Lugar> m;
        int n = 0;
        for (const char* p : {"text", "dialogs", "seam", "loader", "json", "paths", "ini", "format", "table",
                              "db", "http", "escpos", "fiscal", "report", "boleto"})
            m[std::string("platform/") + p] = {n++, "platform", false};
        m["platform/ui"] = {n - 1, "platform", true};
        m["startup/base"] = {20, "startup", false};
        m["startup/database"] = {21, "startup", false};
        m["startup/session"] = {22, "startup", false};
        m["startup/backoffice"] = {23, "startup", false};
        m["startup/sync"] = {24, "startup", false};
        m["startup/approval"] = {24, "startup", false};
        m["startup/ui"] = {24, "startup", true};
        m["printing"] = {30, "printing", false};
        m["printing/ui"] = {30, "printing", true};
        m["sale/item"] = {40, "sale", false};
        m["sale/consulta"] = {41, "sale", false};
        m["sale/draft"] = {42, "sale", false};
        m["sale/closing"] = {43, "sale", false};
        m["sale/prevenda"] = {44, "sale", false};
        m["sale/ui"] = {44, "sale", true};
        m["conditional"] = {50, "conditional", false};
        m["conditional/ui"] = {50, "conditional", true};
        m["accounts"] = {50, "accounts", false};
        m["accounts/ui"] = {50, "accounts", true};
        m["app/ui"] = {100, "app", true};
        m["app"] = {101, "app", true};
        return m;
    }();
    return lugares;
}

// The folder of the order a path under src/ belongs to.
std::string pasta(const std::string& caminho) {
    std::vector<std::string> partes;
    for (const auto& p : fs::path(caminho))
        partes.push_back(p.string());
    if (partes.size() < 2) return caminho;
    if (partes[0] == "platform" || partes[0] == "startup") return partes[0] + "/" + partes[1];
    if (partes.size() > 2 && partes[1] == "ui") return partes[0] + "/ui";
    if (partes[0] == "sale" && partes.size() > 2) return partes[0] + "/" + partes[1];
    return partes[0];
}

bool permitido(const std::string& de, const std::string& para) {
    if (de == para) return true;
    const Lugar& a = ordem().at(de);
    const Lugar& b = ordem().at(para);
    if (b.janelas && !a.janelas) return false;
    if (b.nivel < a.nivel) return true;
    return b.nivel == a.nivel && a.janelas && !b.janelas && a.subsistema == b.subsistema;
}

TEST(IncludeOrder, NoIncludeRunsUpTheOrder) {
    const fs::path fontes = pdv::test::caminho::fontes;
    const std::regex include(R"(^\s*#\s*include\s*"([^"]+)\")");
    std::string foraDeOrdem, semLugar;
    int lidos = 0;
    for (const auto& entrada : fs::recursive_directory_iterator(fontes)) {
        if (!entrada.is_regular_file()) continue;
        const std::string ext = entrada.path().extension().string();
        if (ext != ".cpp" && ext != ".h") continue;
        ++lidos;
        const std::string arquivo = fs::relative(entrada.path(), fontes).generic_string();
        const std::string de = pasta(arquivo);
        if (!ordem().contains(de)) {
            semLugar += arquivo + "\n";
            continue;
        }
        std::ifstream in(entrada.path());
        std::string linha;
        std::smatch m;
        for (int n = 1; std::getline(in, linha); ++n) {
            if (!std::regex_search(linha, m, include)) continue;
            const std::string incluido = m[1].str();
            // Headers of the same folder by their bare name, and generated ones (moc), are local.
            if (incluido.find('/') == std::string::npos) continue;
            const std::string para = pasta(incluido);
            if (!ordem().contains(para)) {
                semLugar += arquivo + ":" + std::to_string(n) + ": " + incluido + "\n";
                continue;
            }
            if (permitido(de, para)) continue;
            foraDeOrdem += arquivo + ":" + std::to_string(n) + ": " + de + " includes " + incluido + "\n";
        }
    }
    EXPECT_GT(lidos, 100) << "the source tree was not found at " << fontes;
    EXPECT_TRUE(semLugar.empty()) << "folders without a place in the order (give them one here):\n"
                                  << semLugar;
    EXPECT_TRUE(foraDeOrdem.empty()) << "includes that run up the order:\n" << foraDeOrdem;
}

// A class's routines are defined in the folder of the header that declares it: one defined in a
// folder above would make the class's layer run what a higher one holds, with no include to show
// it. (A class name declared in several folders may be defined in any of them.)
TEST(IncludeOrder, MembersAreDefinedInTheirClassFolder) {
    const fs::path fontes = pdv::test::caminho::fontes;
    const std::regex classe(R"(^\s*(?:class|struct)\s+(\w+)(?:\s+final)?\s*[:{])");
    // A definition at file scope (clang-format indents nothing else at the left margin):
    // "<type> Class::routine(" or "Class::~Class(".
    const std::regex membro(R"(^[A-Za-z_][\w:<>,&*\s]*?\b(\w+)::~?\w+\()");
    std::map<std::string, std::set<std::string>> pastasDaClasse;
    std::vector<fs::path> fontesCpp;
    for (const auto& entrada : fs::recursive_directory_iterator(fontes)) {
        if (!entrada.is_regular_file()) continue;
        const std::string ext = entrada.path().extension().string();
        if (ext == ".cpp") fontesCpp.push_back(entrada.path());
        if (ext != ".h") continue;
        const std::string de = pasta(fs::relative(entrada.path(), fontes).generic_string());
        std::ifstream in(entrada.path());
        std::string linha;
        std::smatch m;
        while (std::getline(in, linha))
            if (std::regex_search(linha, m, classe)) pastasDaClasse[m[1].str()].insert(de);
    }
    ASSERT_TRUE(pastasDaClasse.contains("Tdm")) << "the source tree was not found at " << fontes;
    std::string foraDaPasta;
    for (const fs::path& cpp : fontesCpp) {
        const std::string arquivo = fs::relative(cpp, fontes).generic_string();
        const std::string de = pasta(arquivo);
        std::ifstream in(cpp);
        std::string linha;
        std::smatch m;
        for (int n = 1; std::getline(in, linha); ++n) {
            if (linha.find("::") == std::string::npos || !std::regex_search(linha, m, membro)) continue;
            const auto declarada = pastasDaClasse.find(m[1].str());
            if (declarada == pastasDaClasse.end() || declarada->second.contains(de)) continue;
            foraDaPasta += arquivo + ":" + std::to_string(n) + ": " + m[1].str() + " is declared in " +
                           *declarada->second.begin() + "\n";
        }
    }
    EXPECT_TRUE(foraDaPasta.empty()) << "routines defined outside their class's folder:\n" << foraDaPasta;
}

// The rule itself, on the cases that matter.
TEST(IncludeOrder, WindowsAndLogicFollowTheOrder) {
    struct Caso {
        const char* de;
        const char* para;
        bool permitido;
    };
    const Caso casos[] = {
        {"sale/ui/form_venda.cpp", "startup/ui/base/rotinas_ui.h", true},
        {"sale/ui/form_venda.cpp", "printing/ui/f_configPrinter.h", true},
        {"sale/ui/form_venda.cpp", "sale/draft/venda_aberta.h", true},
        {"sale/ui/form_venda.cpp", "accounts/ui/f_historico.h", false},
        {"sale/ui/form_venda.cpp", "conditional/controller_condicional.h", false},
        {"sale/draft/venda_aberta.cpp", "sale/ui/form_venda.h", false},  // logic never includes a window
        {"sale/ui/form_venda.cpp", "sale/prevenda/pedido.h", true},
        {"sale/closing/sorteio.cpp", "sale/draft/venda_aberta.h", true},
        {"sale/draft/venda_aberta.cpp", "sale/closing/pagamento.h", false},
        {"sale/draft/model_pessoa.cpp", "sale/consulta/consulta_produto.h", true},
        {"sale/item/item_add.cpp", "sale/draft/venda_aberta.h", false},
        {"sale/closing/fechamento_acao.cpp", "sale/prevenda/pedido.h", false},
        {"conditional/faturar_condicional.cpp", "sale/prevenda/pedido.h", true},
        {"sale/prevenda/pedido.cpp", "printing/texto_impressao.h", true},
        {"conditional/ui/view_condicional.cpp", "accounts/ui/f_historico.h", false},
        {"accounts/caixa_operacoes.cpp", "conditional/controller_condicional.h", false},
        {"accounts/ui/f_historico.cpp", "sale/ui/form_venda.h", true},
        {"startup/ui/start/frm_login.cpp", "app/ui/frmPrincipal.h", false},
        {"app/ui/frmPrincipal.cpp", "conditional/ui/view_condicional_filtrar.h", true},
        {"startup/session/sessao.cpp", "startup/sync/sync_thread.h", false},
        {"startup/sync/sync_thread.cpp", "startup/session/sessao.h", true},
        {"startup/sync/sincDados.cpp", "startup/approval/controller_liberacao.h", false},
        {"platform/json/json.cpp", "platform/db/db.h", false},
        {"platform/ui/named.cpp", "platform/boleto/boleto.h", true},
        {"platform/boleto/boleto.cpp", "platform/ui/named.h", false},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(permitido(pasta(c.de), pasta(c.para)), c.permitido) << c.de << " -> " << c.para;
}

}  // namespace
