// What an operator types as an amount, a rate or a quantity is read by one routine,
// platform::format::valorDigitado, which answers money or nothing. The check reads every .cpp and
// .h file of src/ statement by statement (support/fonte.h), comments left out, for the other ways
// a typed text could be read as a number (the forms below); in window files (a ui/ folder) also
// for a field's text held in a variable and read later in the file, and for std::from_chars into
// a floating variable. Excepted by name: the reader's own unit, and the cheque's recorded reading
// (valorDoCheque: a plain number with ",", as the cheque page has always read its value).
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
#include <utility>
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

// The forms only a window file is read for: there a text comes from a field, and a number read
// from it by hand is a typed amount.
const char* const kTextoGuardado = "toDouble(texto guardado)";
const char* const kFromChars = "from_chars(double)";

// What a window file declared before the statement being read: the variables that hold a field's
// text, and the floating ones.
struct Janela {
    std::set<std::string> textos;
    std::set<std::string> reais;
};

// The variables a statement gives a field's text to (as it is, or through its own member calls:
// trimmed, replace...), each with where its statement goes on.
std::vector<std::pair<std::string, std::size_t>> textosGuardados(const std::string& texto) {
    static const std::regex guarda(R"((?:^|[^\w.>])(\w+)\s*(?:=|\{|\()\s*[\w.>:\[\]\s-]*?)" + kTextoDeCampo +
                                       R"((?:\s*\.\s*\w+\s*)" + pdv::test::fonte::kGrupo +
                                       R"()*\s*[)}]?\s*;)",
                                   std::regex::ECMAScript);
    std::vector<std::pair<std::string, std::size_t>> nomes;
    for (auto it = std::sregex_iterator(texto.begin(), texto.end(), guarda); it != std::sregex_iterator();
         ++it)
        nomes.emplace_back((*it)[1].str(), static_cast<std::size_t>(it->position() + it->length()));
    return nomes;
}

// Whether the statement, from de on, reads the variable nome as a number with Qt's readers.
bool leTextoGuardado(const std::string& texto, const std::string& nome, std::size_t de) {
    const std::regex uso(R"((?:^|[^\w.>])(?:)" + nome + R"(\s*(?:\.\s*\w+\s*)" + pdv::test::fonte::kGrupo +
                             R"(\s*)*\.\s*to(?:Double|Float)\s*\()|\bto(?:Double|Float)\s*\(\s*)" + nome +
                             R"(\s*[,)])",
                         std::regex::ECMAScript);
    return std::regex_search(texto.substr(std::min(de, texto.size())), uso);
}

// The floating variables (double, float, long double) a statement declares, each with where its
// declaration is.
std::vector<std::pair<std::string, std::size_t>> reaisDeclarados(const std::string& texto) {
    static const std::regex tipo(R"(\b(?:double|float)\s+([^;(){}]*))", std::regex::ECMAScript);
    static const std::regex nome(R"((?:^|,)\s*(\w+))", std::regex::ECMAScript);
    std::vector<std::pair<std::string, std::size_t>> nomes;
    for (auto it = std::sregex_iterator(texto.begin(), texto.end(), tipo); it != std::sregex_iterator();
         ++it) {
        // The declarators, an initialiser's commas inside its braces or parentheses left out.
        const std::string declaradores = (*it)[1].str();
        for (auto n = std::sregex_iterator(declaradores.begin(), declaradores.end(), nome);
             n != std::sregex_iterator(); ++n)
            nomes.emplace_back((*n)[1].str(), static_cast<std::size_t>(it->position()));
    }
    return nomes;
}

// Whether the statement calls std::from_chars into a floating variable: one declared so before,
// or any variable given a floating format (std::chars_format) as the fourth argument.
bool fromCharsEmReal(const std::string& texto, const std::set<std::string>& reais,
                     const std::vector<std::pair<std::string, std::size_t>>& aqui) {
    using pdv::test::fonte::kArgumento;
    static const std::regex chamada(
        R"(\bfrom_chars\s*\()" + kArgumento + "," + kArgumento + R"(,\s*(\w+)\s*(\)|,))",
        std::regex::ECMAScript);
    for (auto it = std::sregex_iterator(texto.begin(), texto.end(), chamada); it != std::sregex_iterator();
         ++it) {
        const std::string alvo = (*it)[1].str();
        if ((*it)[2].str() == ",") return true;
        if (reais.count(alvo)) return true;
        for (const auto& [declarado, onde] : aqui)
            if (declarado == alvo && onde < static_cast<std::size_t>(it->position())) return true;
    }
    return false;
}

std::string minusculas(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char ch) { return std::tolower(ch); });
    return s;
}

// The names of the forms a statement holds; parseFloat given "." as its decimal point reads the
// machine's text. janela: the statement is of a window file, with what the file declared before it
// (and what this statement declares is added).
std::vector<std::string> leituras(const std::string& texto, Janela* janela = nullptr) {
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
    if (!janela) return achadas;
    const auto textos = textosGuardados(texto);
    bool guardado = std::any_of(janela->textos.begin(), janela->textos.end(),
                                [&](const std::string& nome) { return leTextoGuardado(texto, nome, 0); });
    for (const auto& [nome, depois] : textos)
        guardado = guardado || leTextoGuardado(texto, nome, depois);
    if (guardado) achadas.push_back(kTextoGuardado);
    const auto reais = reaisDeclarados(texto);
    if (baixo.find("from_chars") != std::string::npos && fromCharsEmReal(texto, janela->reais, reais))
        achadas.push_back(kFromChars);
    for (const auto& t : textos)
        janela->textos.insert(t.first);
    for (const auto& r : reais)
        janela->reais.insert(r.first);
    return achadas;
}

struct Achado {
    int linha;
    std::string forma;
    std::string texto;  // the statement
};

// ehJanela: the file is a window's (a ui/ folder), read for the window forms too.
std::vector<Achado> leiturasDoArquivo(std::istream& in, bool ehJanela) {
    std::vector<Achado> achados;
    Janela janela;
    for (const pdv::test::fonte::Instrucao& i : pdv::test::fonte::instrucoes(in, true))
        for (const std::string& forma : leituras(i.texto, ehJanela ? &janela : nullptr))
            achados.push_back({i.linha, forma, i.texto});
    return achados;
}

std::vector<std::string> formasDe(const std::string& fonte, bool ehJanela = true) {
    std::istringstream in(fonte);
    std::vector<std::string> nomes;
    for (const Achado& a : leiturasDoArquivo(in, ehJanela))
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

    // The window forms, over the statements of a window file; each one's look-alikes beside it,
    // and both forms as a logic file holds them, which are not refused there.
    struct CasoDeJanela {
        const char* fonte;
        const char* achado;  // "line: form"; nullptr: nothing to find
        bool janela = true;
    };
    const CasoDeJanela deJanela[] = {
        {"QString t = ed->text(); const double v = t.toDouble();", "1: toDouble(texto guardado)"},
        {"const QString t = ed_valor->text().trimmed();\n"
         "if (t.isEmpty()) return;\n"
         "bool ok = false;\n"
         "const double v = t.toDouble(&ok);",
         "4: toDouble(texto guardado)"},
        {"QString t;\nt = combo->currentText();\nconst double v = QLocale().toDouble(t, &ok);",
         "3: toDouble(texto guardado)"},
        {"auto t = ui.ed->text();\nconst float v = t.replace(',', '.').trimmed().toFloat();",
         "2: toDouble(texto guardado)"},
        {"const QString t = edtValor->text().replace(\",\", \".\").trimmed();\n"
         "const double v = t.toDouble();",
         "2: toDouble(texto guardado)"},
        {"double v = 0;\nstd::from_chars(p, p + n, v);", "2: from_chars(double)"},
        {"float a = 0, f{};\nauto [fim, erro] = std::from_chars(s.data(), s.data() + s.size(), f);",
         "2: from_chars(double)"},
        {"const auto r = std::from_chars(b, e, valor, std::chars_format::fixed);", "1: from_chars(double)"},
        {"double v; const auto r = std::from_chars(b, e, v);", "1: from_chars(double)"},
        // Look-alikes: a field's text held and read by the one reader, or not as a number; a text
        // that is no field's; a number read into a whole one; both forms in a logic file.
        {"QString t = ed->text();\nconst auto v = fmt::valorDigitado(t.toStdString());", nullptr},
        {"const QString t = ed->text().trimmed();\nif (t.isEmpty()) return;\nconst int n = t.size();",
         nullptr},
        {"QString t = QString::number(total);\nconst double v = t.toDouble();", nullptr},
        {"const QString t = modelo->data(i).toString();\nconst double v = t.toDouble();", nullptr},
        {"QString t = ed->text();\nconst double v = outro.toDouble();", nullptr},
        {"int64_t n = 0;\nstd::from_chars(p, p + n, n);", nullptr},
        {"double total = 0;\nstd::from_chars(b, e, quantidade);", nullptr},
        {"QString t = ed->text(); const double v = t.toDouble();", nullptr, false},
        {"double v = 0;\nstd::from_chars(p, p + n, v);", nullptr, false},
    };
    for (const CasoDeJanela& k : deJanela) {
        const std::vector<std::string> achadas = formasDe(k.fonte, k.janela);
        if (k.achado) {
            EXPECT_EQ(achadas, std::vector<std::string>{k.achado}) << k.fonte;
        } else {
            EXPECT_TRUE(achadas.empty()) << k.fonte << " read as " << achadas.front();
        }
    }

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
        const bool ehJanela = std::find(nome.begin(), nome.end(), fs::path("ui")) != nome.end();
        for (const Achado& a : leiturasDoArquivo(in, ehJanela)) {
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
