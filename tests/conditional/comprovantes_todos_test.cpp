// Every receipt builder there is, in printing and in the conditional sales alike, drawn from a
// sample document whose amounts are made long, at the widths the printers use: an amount is never
// cut nor broken, and no date is cut. The builders are found in the sources, so a new one cannot
// be left out: a builder is a function of a header that returns a receipt's text and takes the
// receipt's settings (ReceiptSettings) or the fiscal receipt's options (OpcoesDanfeNfce).
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "conditional/comprovante_devolucao.h"
#include "conditional/untReciboCondicional.h"
#include "platform/escpos/escpos.h"
#include "platform/fiscal/leitura.h"
#include "printing/comprovante_caixa.h"
#include "printing/comprovante_venda.h"
#include "printing/comprovantes_vale.h"
#include "printing/documentos_exemplo.h"
#include "printing/nfce_cupom.h"
#include "printing/notas_exemplo.h"
#include "printing/recibos_financeiros.h"
#include "support/caminhos.h"

namespace todos_comprovantes {

namespace escpos = pdv::platform::escpos;
namespace fiscal = pdv::platform::fiscal;
namespace fs = std::filesystem;
namespace json = pdv::platform::json;
using namespace pdv::printing;
using pdv::test::DocumentosExemplo;

const DocumentosExemplo& docs() {
    static const DocumentosExemplo d;
    return d;
}

// Every amount of a document (members named valor..., vl_..., total..., t_..., sub_total) times
// the factor.
void ampliarValores(json::Value& v, double fator) {
    if (v.isObject()) {
        for (auto& m : v.asObject()) {
            const std::string& nome = m.first;
            const bool valor = nome.starts_with("valor") || nome.starts_with("vl_") ||
                               nome.starts_with("total") || nome.starts_with("t_") || nome == "sub_total";
            if (valor && m.second.isNumber())
                m.second = m.second.asNumber() * fator;
            else
                ampliarValores(m.second, fator);
        }
    } else if (v.isArray()) {
        for (auto& e : v.asArray())
            ampliarValores(e, fator);
    }
}

std::string decimal(double valor, const char* formato = "%.2f") {
    char buf[64];
    std::snprintf(buf, sizeof buf, formato, valor);
    return buf;
}

// Every amount of a fiscal XML (the elements v...) times the factor, with two places.
std::string ampliarXml(const std::string& xml, double fator) {
    static const std::regex valor(R"(<(v[A-Za-z0-9]*)>(-?[0-9]+(\.[0-9]+)?)</\1>)");
    std::string out;
    auto inicio = xml.cbegin();
    for (std::sregex_iterator it(xml.begin(), xml.end(), valor), fim; it != fim; ++it) {
        const std::smatch& m = *it;
        out.append(inicio, m[0].first);
        out += "<" + m[1].str() + ">" + decimal(std::stod(m[2].str()) * fator) + "</" + m[1].str() + ">";
        inicio = m[0].second;
    }
    out.append(inicio, xml.cend());
    return out;
}

// The sample NFC-e with its amounts times the factor, and the contributor's texts a sale leaves in
// it: the approximate taxes ("Fonte IBPT") with its figure, the law, and additional data with the
// customer's cashback.
fiscal::ReadNote notaAmpliada(double fator) {
    char ibpt[64];
    const auto r = std::to_chars(ibpt, ibpt + sizeof ibpt, 5.4 * fator);
    pdv::test::Nota n;
    n.infAdicExtra =
        "<obsCont xCampo=\"Fonte IBPT: \"><xTexto>Valor Aprox.tributos " + std::string(ibpt, r.ptr) +
        " (18,70 %)</xTexto></obsCont><obsCont xCampo=\"Lei\"><xTexto>(Lei nº 12.741/12, de 8 de "
        "dezembro de 2012)</xTexto></obsCont>";
    std::string xml = ampliarXml(n.xml(), fator);
    const std::string infCpl = "<infCpl>Obrigado pela preferencia</infCpl>";
    xml.replace(
        xml.find(infCpl), infCpl.size(),
        "<infCpl>Entregar após as 18h, portão lateral, com o porteiro do prédio.\r\n Credito CASHBACK: " +
            decimal(12.5 * fator) + "\r\n</infCpl>");
    return fiscal::readNote(xml);
}

OpcoesDanfeNfce opcoesCupom(int colunas) {
    OpcoesDanfeNfce o = pdv::test::opcoes(colunas);
    o.tributosFederais = 1.1;
    return o;
}

struct Montador {
    // A fiscal receipt lays its lines out for the paper itself (W its condensed columns).
    bool fiscal;
    std::function<std::string(double fator, int colunas)> montar;
};

template <class Builder>
Montador deDocumento(json::Object (DocumentosExemplo::*exemplo)() const, Builder builder) {
    return {false, [exemplo, builder](double fator, int colunas) {
                json::Value doc = (docs().*exemplo)();
                ampliarValores(doc, fator);
                return builder(doc.asObject(), docs().settings(colunas));
            }};
}

// Every builder, by the name it has in the sources.
const std::map<std::string, Montador>& montadores() {
    using D = DocumentosExemplo;
    static const std::map<std::string, Montador> m = {
        {"MontarComprovanteVenda", deDocumento(&D::venda, MontarComprovanteVenda)},
        {"MontarComprovanteTroca", deDocumento(&D::venda, MontarComprovanteTroca)},
        {"MontarComplementoNfce", deDocumento(&D::venda, MontarComplementoNfce)},
        {"MontarComprovantePendencias", deDocumento(&D::pendencias, MontarComprovantePendencias)},
        {"MontarReciboBaixa", deDocumento(&D::reciboBaixa, MontarReciboBaixa)},
        {"ImprimirPromissoria", deDocumento(&D::venda, ImprimirPromissoria)},
        {"ImprimirContraVale", deDocumento(&D::vendaContraVale, ImprimirContraVale)},
        {"ImprimirValePresente", deDocumento(&D::vendaValePresente, ImprimirValePresente)},
        {"MontarComprovanteMovimentoCaixa", deDocumento(&D::movimentoCaixa,
                                                        [](json::Object& o, const ReceiptSettings& c) {
                                                            return MontarComprovanteMovimentoCaixa(o, true,
                                                                                                   c);
                                                        })},
        {"MontarComprovanteDevolucao", deDocumento(&D::devolucao,
                                                   [](json::Object& o, const ReceiptSettings& c) {
                                                       return pdv::conditional::MontarComprovanteDevolucao(
                                                           o, c, "Troca em até 30 dias");
                                                   })},
        {"ImprimirCondicional", deDocumento(&D::condicional,
                                            [](json::Object& o, const ReceiptSettings& c) {
                                                return pdv::conditional::ImprimirCondicional(o, c, 7);
                                            })},
        {"MontarDanfeNfce",
         {true, [](double fator,
                   int colunas) { return MontarDanfeNfce(notaAmpliada(fator), opcoesCupom(colunas)); }}},
        {"MontarEventoNfce",
         {true,
          [](double fator, int colunas) {
              return MontarEventoNfce(notaAmpliada(fator), pdv::test::cancelamentoExemplo(),
                                      opcoesCupom(colunas));
          }}},
        {"MontarInutilizacaoNfe",
         {true,
          [](double fator, int colunas) {
              const fiscal::ReadNote nota = notaAmpliada(fator);
              return MontarInutilizacaoNfe(&nota, pdv::test::inutilizacaoExemplo(), opcoesCupom(colunas));
          }}},
        {"MontarExtratoSat",
         {true,
          [](double fator, int colunas) {
              return MontarExtratoSat(fiscal::readCfe(ampliarXml(pdv::test::cfeExemplo(), fator)),
                                      opcoesCupom(colunas));
          }}},
    };
    return m;
}

std::string lerArquivo(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The builders the sources declare: in every header, a function returning std::string with a
// parameter of ReceiptSettings or OpcoesDanfeNfce.
std::set<std::string> montadoresNasFontes() {
    static const std::regex declaracao(R"(std::string\s+([A-Za-z_]\w*)\s*\(((?:[^;{}]|\{\})*)\)\s*;)");
    std::set<std::string> nomes;
    for (const auto& e : fs::recursive_directory_iterator(pdv::test::caminho::fontes)) {
        if (e.path().extension() != ".h") continue;
        const std::string texto = lerArquivo(e.path());
        for (std::sregex_iterator it(texto.begin(), texto.end(), declaracao), fim; it != fim; ++it) {
            const std::string parametros = (*it)[2].str();
            if (parametros.find("ReceiptSettings&") != std::string::npos ||
                parametros.find("OpcoesDanfeNfce&") != std::string::npos)
                nomes.insert((*it)[1].str());
        }
    }
    return nomes;
}

TEST(TodosComprovantes, TheListHoldsEveryBuilderOfTheSources) {
    std::set<std::string> daLista;
    for (const auto& [nome, m] : montadores())
        daLista.insert(nome);
    const std::set<std::string> dasFontes = montadoresNasFontes();
    EXPECT_GE(dasFontes.size(), 15u) << "the search of the sources finds the builders";
    EXPECT_EQ(daLista, dasFontes);
}

std::string semBrancosNoFim(std::string l) {
    while (!l.empty() && l.back() == ' ')
        l.pop_back();
    return l;
}

// A column heading may name the currency alone: capitals, no figure.
bool titulo(const std::string& linha) {
    return std::none_of(linha.begin(), linha.end(),
                        [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'); });
}

std::vector<std::string> linhasDe(const std::string& texto) {
    std::vector<std::string> out;
    std::size_t inicio = 0;
    for (std::size_t p; (p = texto.find('\n', inicio)) != std::string::npos; inicio = p + 1)
        out.push_back(texto.substr(inicio, p > inicio && texto[p - 1] == '\r' ? p - 1 - inicio : p - inicio));
    if (inicio < texto.size()) out.push_back(texto.substr(inicio));
    return out;
}

// An amount is never cut nor broken: with the amounts of every receipt's document made long, at
// 48, 42, 40 and 32 columns, each "R$" of a line as printed (fitted to the paper) is followed by a
// whole amount (thousands, comma and its places) on that line; a fiscal receipt's line that holds
// an amount already fits (the fitting changes it at most by its blanks at the end); a line that
// pairs a label with its value ("<ad>") fits the paper; and a date after "Emissão:", "Devolver
// até:" or "Data Baixa:" is whole.
TEST(TodosComprovantes, AnAmountIsNeverCut) {
    static const std::regex inteiro(R"(^ +-?[0-9]{1,3}(\.[0-9]{3})*,[0-9]{2,7}(?![0-9.,]))");
    static const std::regex montante(R"(R\$|[0-9],[0-9]{2})");
    static const std::regex tag("<[^>]*>");
    static const std::regex data(
        R"(^ *([0-9]{2}/[0-9]{2}/[0-9]{4}( [0-9]{2}:[0-9]{2}(:[0-9]{2})?)?)?(?![0-9/:]| [0-9]))");
    for (const auto& [nome, m] : montadores()) {
        for (double fator : {1.0, 1000.0, 100000.0}) {
            for (int W : {48, 42, 40, 32}) {
                SCOPED_TRACE(nome + " " + std::to_string(W) + " x" + decimal(fator, "%.0f"));
                escpos::Settings papel;
                papel.columns = W;
                const std::string texto = m.montar(fator, W);
                std::set<std::string> impressas;
                for (const std::string& l : linhasDe(escpos::fitToPaper(texto, papel))) {
                    impressas.insert(semBrancosNoFim(l));
                    const std::string visto = std::regex_replace(l, tag, "");
                    for (std::size_t p = visto.find("R$"); p != std::string::npos;
                         p = visto.find("R$", p + 2))
                        EXPECT_TRUE(std::regex_search(visto.substr(p + 2), inteiro) || titulo(visto))
                            << "[" << l << "]";
                }
                for (const std::string& l : linhasDe(texto)) {
                    const std::string visto = std::regex_replace(l, tag, "");
                    if (m.fiscal && std::regex_search(visto, montante)) {
                        EXPECT_TRUE(impressas.count(semBrancosNoFim(l)))
                            << "wider than the paper: [" << l << "]";
                    }
                    if (l.starts_with("<ad>")) {
                        EXPECT_LE(TamanhoCaracteres(visto), W) << l;
                    }
                    for (const char* rotulo : {"Emissão:", "Devolver até:", "Data Baixa:"}) {
                        const std::size_t p = visto.find(rotulo);
                        if (p == std::string::npos) continue;
                        EXPECT_TRUE(std::regex_search(visto.substr(p + std::string(rotulo).size()), data))
                            << "[" << l << "]";
                    }
                }
            }
        }
    }
}

}  // namespace todos_comprovantes
