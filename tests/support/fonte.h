// The tree's sources as the source checks read them (the shop clock's, the typed amounts', Tab's
// order's and the include order's): the files of a tree, and a source statement by statement, where
// a statement is a line, or the lines a statement takes while its parentheses stay open, however
// many; or line by line with its comments and the insides of its literals blanked, so names in them
// count for nothing.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <filesystem>
#include <initializer_list>
#include <istream>
#include <string>
#include <utility>
#include <vector>

namespace pdv::test::fonte {

// The files below pasta whose names end in one of fins, in the order of their paths.
inline std::vector<std::filesystem::path> arquivos(const std::filesystem::path& pasta,
                                                   std::initializer_list<std::string> fins = {".cpp", ".h"}) {
    std::vector<std::filesystem::path> lista;
    for (const auto& entrada : std::filesystem::recursive_directory_iterator(pasta)) {
        const std::string fim = entrada.path().extension().string();
        if (entrada.is_regular_file() && std::find(fins.begin(), fins.end(), fim) != fins.end())
            lista.push_back(entrada.path());
    }
    std::sort(lista.begin(), lista.end());
    return lista;
}

// The arguments of a call as a regular expression reads them: text without parentheses or commas,
// or parenthesised groups (two levels deep) that may hold commas.
inline const std::string kGrupo = R"(\((?:[^()]|\([^()]*\))*\))";
inline const std::string kArgumento = "(?:[^(),]|" + kGrupo + ")*";

// What goes on from one line to the next: a block comment, or a raw string literal (R"x( ... )x")
// that has not met its end.
struct Continua {
    bool emBloco = false;
    std::string fimDoBruto;  // inside a raw string literal: what ends it, )x" for R"x(
};

// The line with its comments blanked (each of their characters a blank) and, with literais, the
// insides of its string and character literals too, raw ones included; continua: what goes on from
// the line before (and on to the next). A literal other than a raw one ends at its closing quote on
// the line, or with the line.
inline std::string limpa(const std::string& linha, Continua& continua, bool literais) {
    std::string saida = linha;
    const auto brancoAte = [&](std::size_t de, std::size_t ate) {
        if (!literais) return;
        for (; de < ate && de < saida.size(); ++de)
            saida[de] = ' ';
    };
    std::size_t i = 0;
    if (!continua.fimDoBruto.empty()) {
        const std::size_t fim = linha.find(continua.fimDoBruto);
        if (fim == std::string::npos) {
            brancoAte(0, linha.size());
            return saida;
        }
        brancoAte(0, fim);
        i = fim + continua.fimDoBruto.size();
        continua.fimDoBruto.clear();
    }
    for (; i < linha.size(); ++i) {
        const char ch = linha[i];
        const char seguinte = i + 1 < linha.size() ? linha[i + 1] : '\0';
        const char anterior = i > 0 ? linha[i - 1] : '\0';
        if (continua.emBloco) {
            saida[i] = ' ';
            if (ch == '*' && seguinte == '/') {
                continua.emBloco = false;
                saida[++i] = ' ';
            }
        } else if (ch == '/' && seguinte == '/') {
            for (; i < linha.size(); ++i)
                saida[i] = ' ';
        } else if (ch == '/' && seguinte == '*') {
            continua.emBloco = true;
            saida[i] = ' ';
            saida[++i] = ' ';
        } else if (ch == 'R' && seguinte == '"' && !std::isalnum(static_cast<unsigned char>(anterior)) &&
                   anterior != '_' && linha.find('(', i + 2) != std::string::npos) {
            const std::size_t abre = linha.find('(', i + 2);
            const std::string fim = ")" + linha.substr(i + 2, abre - i - 2) + "\"";
            const std::size_t fecha = linha.find(fim, abre);
            if (fecha == std::string::npos) {
                brancoAte(abre + 1, linha.size());
                continua.fimDoBruto = fim;
                return saida;
            }
            brancoAte(abre + 1, fecha);
            i = fecha + fim.size() - 1;
        } else if (ch == '\'' && std::isxdigit(static_cast<unsigned char>(anterior))) {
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
inline int saldoDeParenteses(const std::string& linha, Continua& continua) {
    int saldo = 0;
    for (const char ch : limpa(linha, continua, true)) {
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
    Continua continua;
    Continua continuaTexto;  // the same for the text kept without comments
    std::string linha;
    const auto texto = [&](const std::string& l) {
        return semComentarios ? limpa(l, continuaTexto, false) : l;
    };
    for (int n = 1; std::getline(in, linha); ++n) {
        Instrucao i{texto(linha), n};
        for (int aberto = saldoDeParenteses(linha, continua); aberto > 0 && std::getline(in, linha);) {
            ++n;
            i.texto += "\n" + texto(linha);
            aberto += saldoDeParenteses(linha, continua);
        }
        lista.push_back(std::move(i));
    }
    return lista;
}

// Every line of a source, the first one first, with its comments and the insides of its literals
// blanked (the line keeps its length, so a column is where it was).
inline std::vector<std::string> linhasDeCodigo(std::istream& in) {
    std::vector<std::string> linhas;
    Continua continua;
    std::string linha;
    while (std::getline(in, linha))
        linhas.push_back(limpa(linha, continua, true));
    return linhas;
}

}  // namespace pdv::test::fonte
