// Tab's order is chained in one place, platform::ui::ordemTab (src/platform/ui/tab_order.*): no
// other source of src/ names QWidget::setTabOrder, by any form (a call, a member's call, its
// address), so every window lists its stops the one way. Comments and string literals may name it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <istream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "support/caminhos.h"

namespace {

namespace fs = std::filesystem;

// A line's code without its comments and its string and character literals; emBloco: a block
// comment goes on from the line before (and on to the next).
std::string codigoDaLinha(const std::string& linha, bool& emBloco) {
    std::string codigo;
    for (std::size_t i = 0; i < linha.size(); ++i) {
        const char ch = linha[i];
        const char seguinte = i + 1 < linha.size() ? linha[i + 1] : '\0';
        if (emBloco) {
            if (ch == '*' && seguinte == '/') {
                emBloco = false;
                ++i;
            }
        } else if (ch == '/' && seguinte == '/') {
            break;
        } else if (ch == '/' && seguinte == '*') {
            emBloco = true;
            ++i;
        } else if (ch == '"' || ch == '\'') {
            // A literal ends at its closing quote on the line (or with the line).
            for (++i; i < linha.size() && linha[i] != ch; ++i)
                if (linha[i] == '\\') ++i;
            codigo += ' ';
        } else {
            codigo += ch;
        }
    }
    return codigo;
}

// The lines of a source that name setTabOrder in code, as "name:line".
std::string chamadas(std::istream& in, const std::string& nome) {
    static const std::regex forma(R"(\bsetTabOrder\b)");
    std::string achadas;
    bool emBloco = false;
    std::string linha;
    for (int n = 1; std::getline(in, linha); ++n)
        if (std::regex_search(codigoDaLinha(linha, emBloco), forma))
            achadas += nome + ":" + std::to_string(n) + "\n";
    return achadas;
}

// Each form planted in a source; the look-alikes that chain nothing.
TEST(TabOrder, TheCheckSeesEveryForm) {
    struct Caso {
        const char* linha;
        bool achada;
    };
    const Caso casos[] = {
        {"    setTabOrder(edtCep, edtEndereco);", true},
        {"        if (anterior) QWidget::setTabOrder(anterior, b);", true},
        {"    this->setTabOrder(a, b);", true},
        {"    janela->setTabOrder(a, b);", true},
        {"    QWidget::setTabOrder({edtCodigo, edtVendedor, RxDBGrid1});", true},
        {"    const auto encadear = &QWidget::setTabOrder;", true},
        {"    setTabOrder (a, b);  // the old way", true},
        {"    platform::ui::ordemTab({edtCep, edtEndereco});", false},
        {"    // setTabOrder(a, b) chains two controls", false},
        {"    const char* nome = \"setTabOrder\"; /* setTabOrder(a, b) */", false},
        {"    meuSetTabOrder(a, b); setTabOrdem(a, b);", false},
    };
    for (const Caso& c : casos) {
        std::istringstream fonte(c.linha);
        EXPECT_EQ(!chamadas(fonte, "f.cpp").empty(), c.achada) << c.linha;
    }
    // A block comment over several lines hides what it holds, and only that.
    std::istringstream fonte(
        "/* the bar's order:\n"
        "   setTabOrder(a, b);\n"
        "*/ setTabOrder(b, c);\n");
    EXPECT_EQ(chamadas(fonte, "f.cpp"), "f.cpp:3\n");
}

TEST(TabOrder, OnlyTheHelperChainsControls) {
    const fs::path fontes = pdv::test::caminho::fontes;
    const std::set<std::string> helper = {"platform/ui/tab_order.h", "platform/ui/tab_order.cpp"};
    for (const std::string& h : helper)
        ASSERT_TRUE(fs::exists(fontes / h)) << "the helper is gone from " << h;
    std::string achadas;
    int lidos = 0;
    for (const auto& entrada : fs::recursive_directory_iterator(fontes)) {
        if (!entrada.is_regular_file()) continue;
        const std::string ext = entrada.path().extension().string();
        if (ext != ".cpp" && ext != ".h") continue;
        ++lidos;
        const std::string nome = fs::relative(entrada.path(), fontes).generic_string();
        if (helper.contains(nome)) continue;
        std::ifstream in(entrada.path());
        achadas += chamadas(in, nome);
    }
    EXPECT_GT(lidos, 100) << "the source tree was not found at " << fontes;
    EXPECT_TRUE(achadas.empty()) << "Tab's order chained outside platform::ui::ordemTab:\n" << achadas;
}

}  // namespace
