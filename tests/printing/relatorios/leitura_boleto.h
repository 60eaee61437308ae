// Reading an express bank slip back, for the tests that fetch slips from the sample back office:
// the bar code and digitable line computed by the published interbank rules, and the PDF read
// back (its text with pdftotext, its pages rendered with pdftoppm and every Interleaved 2 of 5
// bar code on them decoded).
#pragma once

#include <gtest/gtest.h>

#include <QDate>
#include <QImage>
#include <QProcess>
#include <QString>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/json/json.h"

namespace pdv::test::boleto {

namespace json = platform::json;

// ---- the interbank rules, written for the test

inline int dv10(const std::string& s) {
    int soma = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        int p = (s[s.size() - 1 - i] - '0') * (i % 2 == 0 ? 2 : 1);
        soma += p > 9 ? p - 9 : p;
    }
    return (10 - soma % 10) % 10;
}

inline int soma11(const std::string& s, int max) {
    int soma = 0;
    for (size_t i = 0; i < s.size(); ++i)
        soma += (s[s.size() - 1 - i] - '0') * (2 + int(i) % (max - 1));
    return soma;
}

inline std::string zeros(const std::string& s, size_t n) {
    return std::string(n - s.size(), '0') + s;
}

inline std::string codigo(const std::string& banco, const QDate& venc, int64_t centavos,
                          const std::string& livre) {
    int n = int(QDate(1997, 10, 7).daysTo(venc));
    while (n > 9999)
        n -= 9000;
    const std::string sem =
        banco + "9" + zeros(std::to_string(n), 4) + zeros(std::to_string(centavos), 10) + livre;
    const int dv = 11 - soma11(sem, 9) % 11;
    return sem.substr(0, 4) + std::to_string(dv == 0 || dv > 9 ? 1 : dv) + sem.substr(4);
}

inline std::string linha(const std::string& c) {
    auto f = [](const std::string& s) {
        return s.substr(0, 5) + "." + s.substr(5) + std::to_string(dv10(s));
    };
    return f(c.substr(0, 4) + c.substr(19, 5)) + " " + f(c.substr(24, 10)) + " " + f(c.substr(34, 10)) + " " +
           c.substr(4, 1) + " " + c.substr(5, 14);
}

inline int64_t centavos(double v) {
    return int64_t(v * 100 + 0.5);
}

// The code of an item of the sample's Itaú wallet (agency 0577, account 45678, wallet 109).
inline std::string codigoItau(json::Object& item) {
    const std::string nn = zeros(std::to_string(item.integer("id")), 8);
    const std::string livre = "109" + nn + std::to_string(dv10("057745678109" + nn)) + "0577" + "45678" +
                              std::to_string(dv10("057745678")) + "000";
    return codigo("341", QDate::fromString(QString::fromStdString(item.str("vencimento")), "yyyy-MM-dd"),
                  centavos(item.number("valor")), livre);
}

// The code of an item of the sample's Bradesco wallet (agency 3064, account 0112233, wallet 09).
inline std::string codigoBradesco(json::Object& item) {
    const std::string livre =
        "3064" + std::string("09") + zeros(std::to_string(item.integer("id")), 11) + "0112233" + "0";
    return codigo("237", QDate::fromString(QString::fromStdString(item.str("vencimento")), "yyyy-MM-dd"),
                  centavos(item.number("valor")), livre);
}

// ---- reading the PDF back

inline QString pdftotext(const QString& pdf) {
    QProcess p;
    p.start("pdftotext", {"-layout", pdf, "-"});
    EXPECT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

constexpr int kDpi = 400;

inline QImage pagina(const QString& pdf, int n, const QString& pasta) {
    const QString saida = pasta + QStringLiteral("/pagina%1").arg(n);
    QProcess p;
    p.start("pdftoppm", {"-r", QString::number(kDpi), "-gray", "-png", "-f", QString::number(n), "-l",
                         QString::number(n), "-singlefile", pdf, saida});
    EXPECT_TRUE(p.waitForFinished(120000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QImage(saida + ".png").convertToFormat(QImage::Format_Grayscale8);
}

struct Leitura {
    std::string codigo;
    double moduloMm = 0;    // the narrow element's width
    double silencioMm = 0;  // white before the start
};

// Interleaved 2 of 5 read along one row of pixels, from the dark run at i: start (four narrow
// elements), 22 pairs of digits (bars carry the first digit, spaces the second; two of five
// elements wide), stop (wide bar, narrow space, narrow bar).
inline bool decodificar(const std::vector<std::pair<bool, int>>& runs, size_t i, Leitura& out) {
    if (i + 4 + 220 + 3 > runs.size() || !runs[i].first) return false;
    const double n = (runs[i].second + runs[i + 1].second + runs[i + 2].second + runs[i + 3].second) / 4.0;
    if (n < 2) return false;
    for (size_t k = i; k < i + 4; ++k)
        if (runs[k].second > 1.6 * n) return false;
    static const char* kPadroes[] = {"nnwwn", "wnnnw", "nwnnw", "wwnnn", "nnwnw",
                                     "wnwnn", "nwwnn", "nnnww", "wnnwn", "nwnwn"};
    auto digito = [](const std::string& p) {
        for (int d = 0; d < 10; ++d)
            if (p == kPadroes[d]) return d;
        return -1;
    };
    std::string codigo;
    size_t j = i + 4;
    for (int par = 0; par < 22; ++par, j += 10) {
        std::string barras, espacos;
        for (int e = 0; e < 5; ++e) {
            barras += runs[j + 2 * size_t(e)].second > 2 * n ? 'w' : 'n';
            espacos += runs[j + 2 * size_t(e) + 1].second > 2 * n ? 'w' : 'n';
        }
        const int a = digito(barras), b = digito(espacos);
        if (a < 0 || b < 0) return false;
        codigo += char('0' + a);
        codigo += char('0' + b);
    }
    if (!(runs[j].first && runs[j].second > 2 * n && runs[j + 1].second < 2 * n &&
          runs[j + 2].second < 2 * n))
        return false;
    out.codigo = codigo;
    out.moduloMm = n * 25.4 / kDpi;
    out.silencioMm = i > 0 ? runs[i - 1].second * 25.4 / kDpi : 0;
    return true;
}

// Every bar code drawn on the page, top to bottom.
inline std::vector<Leitura> barrasDaPagina(const QImage& img) {
    std::vector<Leitura> lidas;
    for (int y = 0; y < img.height(); y += 3) {
        const uchar* px = img.constScanLine(y);
        std::vector<std::pair<bool, int>> runs;
        for (int x = 0; x < img.width(); ++x) {
            const bool escuro = px[x] < 128;
            if (runs.empty() || runs.back().first != escuro)
                runs.emplace_back(escuro, 1);
            else
                ++runs.back().second;
        }
        for (size_t i = 0; i < runs.size(); ++i) {
            Leitura l;
            if (!decodificar(runs, i, l)) continue;
            bool nova = true;
            for (const Leitura& v : lidas)
                nova = nova && v.codigo != l.codigo;
            if (nova) lidas.push_back(l);
        }
    }
    return lidas;
}

}  // namespace pdv::test::boleto
