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
// includes a window. Nor does a layer run what a higher one holds without an include to show it: a
// routine declared in a header, a class's or one at namespace scope, is defined in that header's
// folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/caminhos.h"
#include "support/fonte.h"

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
    const std::vector<fs::path> lidos = pdv::test::fonte::arquivos(fontes);
    for (const fs::path& caminho : lidos) {
        const std::string arquivo = fs::relative(caminho, fontes).generic_string();
        const std::string de = pasta(arquivo);
        if (!ordem().contains(de)) {
            semLugar += arquivo + "\n";
            continue;
        }
        std::ifstream in(caminho);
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
    EXPECT_GT(lidos.size(), 100u) << "the source tree was not found at " << fontes;
    EXPECT_TRUE(semLugar.empty()) << "folders without a place in the order (give them one here):\n"
                                  << semLugar;
    EXPECT_TRUE(foraDeOrdem.empty()) << "includes that run up the order:\n" << foraDeOrdem;
}

// A source of src/: its path under src/ and its text.
struct Fonte {
    std::string arquivo;
    std::string texto;
};

// A routine at namespace scope: a line at the left margin (clang-format indents nothing else there)
// that opens with a type and names a routine, "<type> name(" or "<type> ns::name(", after an
// attribute ([[noreturn]]) if any; a member's definition, "<type> Class::routine(", reads the same
// with the class as the qualifier, and so do "Class::Class(" and "Class::~Class(".
struct Rotina {
    std::string qualificador;  // the last name before "::" ("" when there is none)
    std::string nome;
    bool interna;  // static: the file's own
};

std::optional<Rotina> rotinaNaMargem(const std::string& linha) {
    static const std::regex forma(
        R"(^(?:\[\[\w+\]\]\s*)?([A-Za-z_][\w:<>,&*\s]*?)[\s&*>](?:(?:\w+::)*(\w+)::)?(~?\w+)\s*\()");
    static const std::set<std::string> naoTipos = {"return", "using",  "typedef",  "namespace", "class",
                                                   "struct", "enum",   "template", "friend",    "else",
                                                   "case",   "delete", "new",      "throw",     "goto"};
    static const std::regex construtor(R"(^(\w+)::(~?\1)\s*\()");
    std::smatch m;
    if (std::regex_search(linha, m, construtor)) return Rotina{m[1].str(), m[2].str(), false};
    if (!std::regex_search(linha, m, forma)) return std::nullopt;
    const std::string tipo = m[1].str();
    const std::string primeira = tipo.substr(0, tipo.find_first_of(" \t:<&*"));
    if (naoTipos.contains(primeira)) return std::nullopt;
    return Rotina{m[2].str(), m[3].str(), primeira == "static"};
}

// The routines of the sources defined outside the folder of the header that declares them, one a
// line ("file:line: name is declared in folder"): a class's routines in the folder of the header
// that declares the class, a routine at namespace scope in the folder of a header that declares
// it. A name declared in several folders may be defined in any of them; a routine of a file's own
// (static, in an anonymous namespace) is no header's.
std::string definidasForaDaPasta(const std::vector<Fonte>& fontes) {
    const std::regex classe(R"(^\s*(?:class|struct)\s+(\w+)(?:\s+final)?\s*[:{])");
    const std::regex abreNamespace(R"(^\s*(?:inline\s+)?namespace\b\s*([\w:]*)\s*\{)");
    std::map<std::string, std::set<std::string>> pastasDaClasse, pastasDaRotina;
    // Each line of a source's code, with whether it starts at namespace scope outside an anonymous
    // namespace.
    struct Linha {
        std::string texto;
        bool noNamespace;
    };
    const auto linhas = [&abreNamespace](const std::string& texto) {
        std::vector<Linha> lidas;
        // The braces open at a point: 'n' a named namespace's, 'a' an anonymous one's, 'o' any other.
        std::string abertas;
        std::istringstream in(texto);
        for (const std::string& linha : pdv::test::fonte::linhasDeCodigo(in)) {
            const bool noNamespace = abertas.find_first_not_of('n') == std::string::npos;
            lidas.push_back({linha, noNamespace});
            std::smatch m;
            const bool ns = std::regex_search(linha, m, abreNamespace);
            bool primeira = true;
            for (const char ch : linha) {
                if (ch == '{') {
                    abertas += ns && primeira ? (m[1].length() ? 'n' : 'a') : 'o';
                    primeira = false;
                } else if (ch == '}' && !abertas.empty()) {
                    abertas.pop_back();
                }
            }
        }
        return lidas;
    };
    for (const Fonte& f : fontes) {
        if (!f.arquivo.ends_with(".h")) continue;
        const std::string de = pasta(f.arquivo);
        for (const Linha& l : linhas(f.texto)) {
            std::smatch m;
            if (std::regex_search(l.texto, m, classe)) pastasDaClasse[m[1].str()].insert(de);
            if (!l.noNamespace) continue;
            const std::optional<Rotina> r = rotinaNaMargem(l.texto);
            if (r && r->qualificador.empty() && !r->interna) pastasDaRotina[r->nome].insert(de);
        }
    }
    std::string foraDaPasta;
    for (const Fonte& f : fontes) {
        if (!f.arquivo.ends_with(".cpp")) continue;
        const std::string de = pasta(f.arquivo);
        int n = 0;
        for (const Linha& l : linhas(f.texto)) {
            ++n;
            if (!l.noNamespace) continue;
            const std::optional<Rotina> r = rotinaNaMargem(l.texto);
            if (!r || r->interna) continue;
            const bool membro = pastasDaClasse.contains(r->qualificador);
            const auto& pastas = membro ? pastasDaClasse : pastasDaRotina;
            const auto declarada = pastas.find(membro ? r->qualificador : r->nome);
            if (declarada == pastas.end() || declarada->second.contains(de)) continue;
            foraDaPasta += f.arquivo + ":" + std::to_string(n) + ": " + declarada->first +
                           " is declared in " + *declarada->second.begin() + "\n";
        }
    }
    return foraDaPasta;
}

// A class's routines are defined in the folder of the header that declares the class, and a
// routine at namespace scope in the folder of the header that declares it: one defined in a folder
// above would make the lower layer run what a higher one holds, with no include to show it.
TEST(IncludeOrder, RoutinesAreDefinedInTheirHeaderFolder) {
    const fs::path fontes = pdv::test::caminho::fontes;
    std::vector<Fonte> lidas;
    for (const fs::path& arquivo : pdv::test::fonte::arquivos(fontes)) {
        std::ifstream in(arquivo);
        std::ostringstream texto;
        texto << in.rdbuf();
        lidas.push_back({fs::relative(arquivo, fontes).generic_string(), texto.str()});
    }
    ASSERT_GT(lidas.size(), 100u) << "the source tree was not found at " << fontes;
    const std::string achadas = definidasForaDaPasta(lidas);
    EXPECT_TRUE(achadas.empty()) << "routines defined outside their header's folder:\n" << achadas;
}

// Planted routines: each one defined a folder above its declaration is found, in its forms; the
// routines defined where they are declared, and a file's own, are not.
TEST(IncludeOrder, TheDefinitionCheckFindsPlantedRoutines) {
    const std::vector<Fonte> fontes = {
        {"startup/base/rotinas.h",
         "namespace pdv::startup {\n"
         "class TPlantada {\n"
         "  public:\n"
         "    void Gravar();\n"
         "};\n"
         "int Plantada(int valor);\n"
         "[[noreturn]] void PlantadaSemVolta(const std::string& texto);\n"
         "std::vector<std::string> PlantadaLista(\n"
         "    int a, int b);\n"
         "int EmCasa();\n"
         "}  // namespace pdv::startup\n"},
        {"startup/base/rotinas.cpp",
         "namespace pdv::startup {\n"
         "int EmCasa() {\n"
         "    return 1;\n"
         "}\n"
         "}  // namespace pdv::startup\n"},
        {"startup/database/estrutura.cpp",
         "namespace pdv::startup {\n"
         "namespace {\n"
         "int Plantada(int valor) {  // a file's own, in an anonymous namespace\n"
         "    return valor;\n"
         "}\n"
         "}  // namespace\n"
         "static int EmCasa() { return 2; }\n"
         "const char* kTexto = R\"(\n"
         "int Plantada(int valor) {\n"
         ")\";\n"
         "int Plantada(int valor) {\n"
         "    return valor + 1;\n"
         "}\n"
         "void TPlantada::Gravar() {}\n"
         "TPlantada::~TPlantada() = default;\n"
         "[[noreturn]] void PlantadaSemVolta(const std::string& texto) {\n"
         "    throw texto;\n"
         "}\n"
         "std::vector<std::string> startup::PlantadaLista(int a,\n"
         "                                                 int b) {\n"
         "    return {};\n"
         "}\n"
         "}  // namespace pdv::startup\n"},
    };
    EXPECT_EQ(definidasForaDaPasta(fontes),
              "startup/database/estrutura.cpp:11: Plantada is declared in startup/base\n"
              "startup/database/estrutura.cpp:14: TPlantada is declared in startup/base\n"
              "startup/database/estrutura.cpp:15: TPlantada is declared in startup/base\n"
              "startup/database/estrutura.cpp:16: PlantadaSemVolta is declared in startup/base\n"
              "startup/database/estrutura.cpp:19: PlantadaLista is declared in startup/base\n");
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
