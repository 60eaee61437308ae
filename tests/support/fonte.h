// The tree's sources as the source checks read them (the shop clock's, the typed amounts'): a
// source statement by statement, where a statement is a line, or the lines a statement takes while
// its parentheses stay open, however many.
#pragma once

#include <cctype>
#include <cstddef>
#include <istream>
#include <string>
#include <utility>
#include <vector>

namespace pdv::test::fonte {

// The arguments of a call as a regular expression reads them: text without parentheses or commas,
// or parenthesised groups (two levels deep) that may hold commas.
inline const std::string kGrupo = R"(\((?:[^()]|\([^()]*\))*\))";
inline const std::string kArgumento = "(?:[^(),]|" + kGrupo + ")*";

// The line with its comments blanked (each of their characters a blank) and, with literais, the
// insides of its string and character literals too; emBloco: a block comment goes on from the line
// before (and on to the next). A literal ends at its closing quote on the line, or with the line.
inline std::string limpa(const std::string& linha, bool& emBloco, bool literais) {
    std::string saida = linha;
    for (std::size_t i = 0; i < linha.size(); ++i) {
        const char ch = linha[i];
        const char seguinte = i + 1 < linha.size() ? linha[i + 1] : '\0';
        if (emBloco) {
            saida[i] = ' ';
            if (ch == '*' && seguinte == '/') {
                emBloco = false;
                saida[++i] = ' ';
            }
        } else if (ch == '/' && seguinte == '/') {
            for (; i < linha.size(); ++i)
                saida[i] = ' ';
        } else if (ch == '/' && seguinte == '*') {
            emBloco = true;
            saida[i] = ' ';
            saida[++i] = ' ';
        } else if (ch == '\'' && i > 0 && std::isxdigit(static_cast<unsigned char>(linha[i - 1]))) {
            // A digit separator (1'000).
        } else if (ch == '"' || ch == '\'') {
            for (++i; i < linha.size() && linha[i] != ch; ++i) {
                if (linha[i] == '\\' && i + 1 < linha.size()) {
                    if (literais) saida[i] = ' ';
                    ++i;
                }
                if (literais) saida[i] = ' ';
            }
        }
    }
    return saida;
}

// How far a line moves the depth of parentheses, leaving out its literals and its comments.
inline int saldoDeParenteses(const std::string& linha, bool& emBloco) {
    int saldo = 0;
    for (const char ch : limpa(linha, emBloco, true)) {
        if (ch == '(') ++saldo;
        if (ch == ')') --saldo;
    }
    return saldo;
}

struct Instrucao {
    std::string texto;  // its lines, "\n" between them
    int linha = 0;      // the number of its first line
};

// Every statement of a source; with semComentarios its comments blanked (its literals kept).
inline std::vector<Instrucao> instrucoes(std::istream& in, bool semComentarios = false) {
    std::vector<Instrucao> lista;
    bool emBloco = false;
    bool emBlocoTexto = false;  // the same for the text kept without comments
    std::string linha;
    const auto texto = [&](const std::string& l) {
        return semComentarios ? limpa(l, emBlocoTexto, false) : l;
    };
    for (int n = 1; std::getline(in, linha); ++n) {
        Instrucao i{texto(linha), n};
        for (int aberto = saldoDeParenteses(linha, emBloco); aberto > 0 && std::getline(in, linha);) {
            ++n;
            i.texto += "\n" + texto(linha);
            aberto += saldoDeParenteses(linha, emBloco);
        }
        lista.push_back(std::move(i));
    }
    return lista;
}

}  // namespace pdv::test::fonte
