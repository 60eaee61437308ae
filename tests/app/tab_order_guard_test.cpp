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
#include "support/fonte.h"

namespace {

namespace fs = std::filesystem;

// The lines of a source that name setTabOrder in code (support/fonte.h: comments and literals
// count for nothing), as "name:line".
std::string chamadas(std::istream& in, const std::string& nome) {
    static const std::regex forma(R"(\bsetTabOrder\b)");
    std::string achadas;
    int n = 0;
    for (const std::string& linha : pdv::test::fonte::linhasDeCodigo(in)) {
        ++n;
        if (std::regex_search(linha, forma)) achadas += nome + ":" + std::to_string(n) + "\n";
    }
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
    // A block comment or a raw string over several lines hides what it holds, and only that.
    std::istringstream fonte(
        "/* the bar's order:\n"
        "   setTabOrder(a, b);\n"
        "*/ setTabOrder(b, c);\n"
        "const char* ajuda = R\"x(\n"
        "   setTabOrder(c, d);\n"
        ")x\"; setTabOrder(d, e);\n");
    EXPECT_EQ(chamadas(fonte, "f.cpp"), "f.cpp:3\nf.cpp:6\n");
}

TEST(TabOrder, OnlyTheHelperChainsControls) {
    const fs::path fontes = pdv::test::caminho::fontes;
    const std::set<std::string> helper = {"platform/ui/tab_order.h", "platform/ui/tab_order.cpp"};
    for (const std::string& h : helper)
        ASSERT_TRUE(fs::exists(fontes / h)) << "the helper is gone from " << h;
    std::string achadas;
    const std::vector<fs::path> lidos = pdv::test::fonte::arquivos(fontes);
    for (const fs::path& arquivo : lidos) {
        const std::string nome = fs::relative(arquivo, fontes).generic_string();
        if (helper.contains(nome)) continue;
        std::ifstream in(arquivo);
        achadas += chamadas(in, nome);
    }
    EXPECT_GT(lidos.size(), 100u) << "the source tree was not found at " << fontes;
    EXPECT_TRUE(achadas.empty()) << "Tab's order chained outside platform::ui::ordemTab:\n" << achadas;
}

}  // namespace
