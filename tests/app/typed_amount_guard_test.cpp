// What an operator types as an amount, a rate or a quantity is read by one routine,
// platform::format::valorDigitado, which answers money or nothing. The check reads every .cpp and
// .h file of src/ statement by statement (support/fonte.h), comments left out, for the other ways
// a typed text could be read as a number (the forms below). Excepted by name: the reader's own
// unit, and the cheque's recorded reading (valorDoCheque: a plain number with ",", as the cheque
// page has always read its value).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <istream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/caminhos.h"
#include "support/fonte.h"

namespace {

namespace fs = std::filesystem;
using pdv::test::fonte::kArgumento;

// One way of reading a typed text as a number: its name, pieces of text (lower case) one of which
// any statement holding it holds, and the expression.
struct Forma {
    std::string nome;
    std::vector<std::string> pistas;
    std::regex padrao;
};

const std::string kTextoDeCampo = R"(\b(?:text|displayText|currentText|toPlainText|selectedText)\s*\(\s*\))";

const std::vector<Forma>& formas() {
    const auto c = std::regex::ECMAScript;
    static const std::vector<Forma> lista = {
        // Qt's readers of a number on a field's text, or given it (a QLocale's).
        {"toDouble(text())",
         {"todouble", "tofloat"},
         std::regex(
             kTextoDeCampo +
                 R"((?:\s*\.\s*(?:trimmed|simplified)\s*\(\s*\))*\s*\.\s*to(?:Double|Float)\s*\(|\bto(?:Double|Float)\s*\(\s*[\w.>:-]*?)" +
                 kTextoDeCampo,
             c)},
        // The C++ and C libraries' readers: the machine's locale, exponents, "inf".
        {"std::stod",
         {"stod", "stof", "atof", "strtod", "strtof", "strtold"},
         std::regex(R"((?:^|[^\w.>])(?:std\s*::\s*)?(?:stod|stof|stold|atof|strtod|strtof|strtold)\s*\()",
                    c)},
        // The typed forms as a double: a figure already shown, never a typed one.
        {"parseAmount", {"parseamount"}, std::regex(R"(\bparseAmount\s*\()", c)},
        // A number with "," as its decimal point is a person's text; one with "." (JSON, SQL, a
        // setting) is the machine's.
        {"parseFloat(',')",
         {"parsefloat"},
         std::regex(R"(\bparseFloat(?:Or)?\s*\(()" + kArgumento + "(?:," + kArgumento + R"()*)\))", c)},
        // The readers of old, gone: a typed text that is no number read as 0.
        {"TextoParaValor",
         {"textopara", "arredondartexto", "strtofloat", "strtocurr"},
         std::regex(
             R"(\b(?:TextoParaValor|TextoParaFloat|TextoParaDecimal|ArredondarTexto|StrToFloat(?:Def)?|StrToCurr(?:Def)?)\s*\()",
             c)},
    };
    return lista;
}

std::string minusculas(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char ch) { return std::tolower(ch); });
    return s;
}

// The names of the forms a statement holds; parseFloat given "." as its decimal point reads the
// machine's text.
std::vector<std::string> leituras(const std::string& texto) {
    static const std::regex pontoDecimal(R"(,\s*'\.'\s*$)");
    std::vector<std::string> achadas;
    const std::string baixo = minusculas(texto);
    for (const Forma& f : formas()) {
        if (std::none_of(f.pistas.begin(), f.pistas.end(),
                         [&](const std::string& p) { return baixo.find(p) != std::string::npos; }))
            continue;
        for (auto it = std::sregex_iterator(texto.begin(), texto.end(), f.padrao);
             it != std::sregex_iterator(); ++it) {
            if (f.nome == "parseFloat(',')" && std::regex_search((*it)[1].str(), pontoDecimal)) continue;
            achadas.push_back(f.nome);
            break;
        }
    }
    return achadas;
}

struct Achado {
    int linha;
    std::string forma;
    std::string texto;  // the statement
};

std::vector<Achado> leiturasDoArquivo(std::istream& in) {
    std::vector<Achado> achados;
    for (const pdv::test::fonte::Instrucao& i : pdv::test::fonte::instrucoes(in, true))
        for (const std::string& forma : leituras(i.texto))
            achados.push_back({i.linha, forma, i.texto});
    return achados;
}

std::vector<std::string> formasDe(const std::string& fonte) {
    std::istringstream in(fonte);
    std::vector<std::string> nomes;
    for (const Achado& a : leiturasDoArquivo(in))
        nomes.push_back(std::to_string(a.linha) + ": " + a.forma);
    return nomes;
}

// Each form planted as code would write it; the lines that look alike and read no typed text.
TEST(TypedAmounts, TheCheckKnowsEveryForm) {
    struct Caso {
        const char* linha;
        const char* forma;  // nullptr: nothing to find
    };
    const Caso casos[] = {
        {"const double v = ed_valor->text().toDouble();", "toDouble(text())"},
        {"double v = edit->text().trimmed().toDouble(&ok);", "toDouble(text())"},
        {"const float f = combo.currentText().toFloat();", "toDouble(text())"},
        {"const double v = QLocale().toDouble(ed->text(), &ok);", "toDouble(text())"},
        {"x = std::stod(ed_valor->text().toStdString());", "std::stod"},
        {"double v = atof(texto.c_str());", "std::stod"},
        {"auto v = ::strtod(s, nullptr);", "std::stod"},
        {"const auto v = platform::format::parseAmount(edtValor->text().toStdString());", "parseAmount"},
        {"if (fmt::parseFloat(texto).value_or(0) <= 0) return;", "parseFloat(',')"},
        {"const auto v = platform::format::parseFloat(valor, ',');", "parseFloat(',')"},
        {"double v = parseFloatOr(trim(texto), 0);", "parseFloat(',')"},
        {"if (startup::TextoParaValor(valor) <= 0)", "TextoParaValor"},
        {"const double v = TextoParaFloat(t);", "TextoParaValor"},
        {"return ArredondarTexto(texto, 2, \"T\");", "TextoParaValor"},
        {"TextoParaDecimal(parte)", "TextoParaValor"},
        // Look-alikes that read no typed text, or read it through the one reader.
        {"const auto v = fmt::valorDigitado(ed->text().toStdString());", nullptr},
        {"return platform::format::parseFloat(t, '.').value_or(0.0);", nullptr},
        {"double number(const QString& name) const { return value(name).toDouble(); }", nullptr},
        {"double toDouble(const QString& text) const;", nullptr},
        {"const double preco = item[\"valor\"].asNumber();", nullptr},
        {"const int64_t id = std::stoll(HibridoId);", nullptr},
        {"else if (platform::format::formaDeValor(parte))", nullptr},
        {"// TextoParaValor(texto) read a typed amount as 0 when it was none", nullptr},
        {"/* std::stod(texto) */ const auto v = fmt::valorDigitado(texto);", nullptr},
    };
    std::set<std::string> plantadas;
    for (const Caso& k : casos) {
        const std::vector<std::string> achadas = formasDe(k.linha);
        if (k.forma) {
            EXPECT_EQ(achadas, std::vector<std::string>{std::string("1: ") + k.forma}) << k.linha;
            plantadas.insert(k.forma);
        } else {
            EXPECT_TRUE(achadas.empty()) << k.linha << " read as " << achadas.front();
        }
    }
    for (const Forma& f : formas())
        EXPECT_TRUE(plantadas.count(f.nome)) << f.nome << " has no planted case";

    // A statement is read whole however many lines it takes, under its first line; a block
    // comment is left out over its lines.
    EXPECT_EQ(formasDe("const std::optional<double> v = platform::format::parseFloat(\n"
                       "    valorTexto,\n"
                       "    ',');\n"
                       "/* a note:\n"
                       "   parseAmount(texto) */\n"
                       "const double d = edtValor\n"
                       "    ->text()\n"
                       "    .toDouble();\n"),
              (std::vector<std::string>{"1: parseFloat(',')"}));
    EXPECT_EQ(formasDe("const double d = QLocale().toDouble(\n"
                       "    edtValor->text());\n"),
              (std::vector<std::string>{"1: toDouble(text())"}));
}

TEST(TypedAmounts, AreReadOnlyByTheOneReader) {
    const fs::path fontes = pdv::test::caminho::fontes;
    const fs::path raiz = fontes.parent_path();
    // The reader's own unit.
    const std::set<fs::path> arquivos = {"src/platform/format/format.h", "src/platform/format/format.cpp"};
    // The cheque's recorded reading, by the name its statement holds.
    struct PorNome {
        fs::path arquivo;
        std::string forma, nome;
    };
    const PorNome porNome[] = {{"src/sale/closing/pagamento.cpp", "parseFloat(',')", "valorDoCheque"}};
    for (const fs::path& e : arquivos)
        ASSERT_TRUE(fs::exists(raiz / e)) << "an exception names a file that is gone: " << e;
    std::map<std::string, int> usadas;
    std::string achados;
    const std::vector<fs::path> lidos = pdv::test::fonte::arquivos(fontes);
    for (const fs::path& arquivo : lidos) {
        const fs::path nome = fs::relative(arquivo, raiz);
        if (arquivos.count(nome)) continue;
        std::ifstream in(arquivo);
        for (const Achado& a : leiturasDoArquivo(in)) {
            const auto excecao = std::find_if(std::begin(porNome), std::end(porNome), [&](const PorNome& p) {
                return p.arquivo == nome && p.forma == a.forma && a.texto.find(p.nome) != std::string::npos;
            });
            if (excecao != std::end(porNome)) {
                ++usadas[excecao->nome];
                continue;
            }
            achados += nome.string() + ":" + std::to_string(a.linha) + ": " + a.forma + "\n";
        }
    }
    EXPECT_GT(lidos.size(), 300u) << "the program's sources were not found at " << fontes;
    // An exception by name stands for the one reading it names: gone or repeated, it is stale.
    for (const PorNome& p : porNome)
        EXPECT_EQ(usadas[p.nome], 1) << p.nome << " in " << p.arquivo;
    EXPECT_TRUE(achados.empty()) << "a typed text read as a number other than by valorDigitado:\n" << achados;
}

}  // namespace
