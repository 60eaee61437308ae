// Bank slips against the published rules, computed here on their own: for each bank a table of
// titles whose free field, general check digit, due-date factor and digitable line the test
// builds field by field; the factor around its rollover; the banks' own numbers and their limits;
// the instructions; and the slips laid out (one to a page, three to a booklet page).
#include <gtest/gtest.h>

#include <QDate>

#include <string>
#include <vector>

#include "platform/boleto/boleto.h"
#include "platform/boleto/relatorio_boleto.h"
#include "platform/report/gui_application.h"

namespace {

namespace bol = pdv::platform::boleto;

// ---- the rules, written again for the test

// Modulo 10 with a table of doubled digits (2 x d, digits summed).
int dv10(const std::string& s) {
    static const int dobro[] = {0, 2, 4, 6, 8, 1, 3, 5, 7, 9};
    int soma = 0;
    bool dobra = true;
    for (size_t i = s.size(); i-- > 0;) {
        const int d = s[i] - '0';
        soma += dobra ? dobro[d] : d;
        dobra = !dobra;
    }
    return soma % 10 == 0 ? 0 : 10 - soma % 10;
}

// The weighted sum with weights 2..max cycling from the right.
int soma11(const std::string& s, int max = 9) {
    int soma = 0;
    for (size_t i = 0; i < s.size(); ++i)
        soma += (s[s.size() - 1 - i] - '0') * (2 + int(i) % (max - 1));
    return soma;
}

int fator(const QDate& d) {
    int n = int(QDate(1997, 10, 7).daysTo(d));
    while (n > 9999)
        n -= 9000;
    return n;
}

std::string zeros(const std::string& s, size_t n) {
    return std::string(n - s.size(), '0') + s;
}

std::string codigo(const std::string& banco, const QDate& venc, int64_t centavos, const std::string& livre) {
    const std::string sem =
        banco + "9" + zeros(std::to_string(fator(venc)), 4) + zeros(std::to_string(centavos), 10) + livre;
    int dv = 11 - soma11(sem) % 11;
    if (dv == 0 || dv == 10 || dv == 11) dv = 1;
    return sem.substr(0, 4) + std::to_string(dv) + sem.substr(4);
}

std::string linha(const std::string& c) {
    const std::string f1 = c.substr(0, 4) + c.substr(19, 5), f2 = c.substr(24, 10), f3 = c.substr(34, 10);
    auto fmt = [](const std::string& f) {
        return f.substr(0, 5) + "." + f.substr(5) + std::to_string(dv10(f));
    };
    return fmt(f1) + " " + fmt(f2) + " " + fmt(f3) + " " + c.substr(4, 1) + " " + c.substr(5, 14);
}

int dv11zero(const std::string& s) {
    const int d = 11 - soma11(s) % 11;
    return d > 9 ? 0 : d;
}

struct Caso {
    std::string nossoNumero;
    QDate vencimento;
    int64_t centavos;
};

const std::vector<Caso> kCasos = {
    {"1", QDate(2025, 2, 21), 1},               // last day of the first cycle (9999)
    {"12345", QDate(2025, 2, 22), 3052},        // first day of the second (1000)
    {"99999", QDate(2026, 12, 15), 123456789},  // a value of seven figures
    {"00042", QDate(2000, 7, 3), 9999999999},   // factor 1000 of the first cycle, the largest value
    {"7", QDate(2031, 5, 1), 100},
};

bol::Titulo titulo(const Caso& c, const std::string& carteira) {
    bol::Titulo t;
    t.vencimento = c.vencimento;
    t.dataDocumento = t.dataProcessamento = QDate(2024, 11, 5);
    t.valorCentavos = c.centavos;
    t.nossoNumero = c.nossoNumero;
    t.carteira = carteira;
    return t;
}

void conferir(const bol::Boletos& b, const bol::Titulo& t, const std::string& banco, const std::string& livre,
              const std::string& nossoNumero) {
    const bol::DadosBoleto d = b.calcular(t);
    const std::string esperado = codigo(banco, t.vencimento, t.valorCentavos, livre);
    EXPECT_EQ(d.codigoBarras, esperado) << t.nossoNumero;
    EXPECT_EQ(d.linhaDigitavel, linha(esperado)) << t.nossoNumero;
    EXPECT_EQ(d.nossoNumero, nossoNumero) << t.nossoNumero;
}

TEST(Boleto, FatorDeVencimentoEViradaDe2025) {
    EXPECT_EQ(bol::fatorVencimento(QDate(1997, 10, 7)), 0);
    EXPECT_EQ(bol::fatorVencimento(QDate(2000, 7, 2)), 999);
    EXPECT_EQ(bol::fatorVencimento(QDate(2000, 7, 3)), 1000);
    EXPECT_EQ(bol::fatorVencimento(QDate(2025, 2, 21)), 9999);
    EXPECT_EQ(bol::fatorVencimento(QDate(2025, 2, 22)), 1000);
    EXPECT_EQ(bol::fatorVencimento(QDate(2025, 2, 23)), 1001);
    EXPECT_EQ(bol::fatorVencimento(QDate(2049, 10, 13)), 9999);  // the next rollover
    EXPECT_EQ(bol::fatorVencimento(QDate(2049, 10, 14)), 1000);
    for (QDate d(2024, 1, 1); d < QDate(2026, 1, 1); d = d.addDays(7))
        EXPECT_EQ(bol::fatorVencimento(d), fator(d)) << d.toString().toStdString();
    EXPECT_THROW(bol::fatorVencimento(QDate(1997, 10, 6)), bol::BoletoError);
}

TEST(Boleto, NumeroDoBancoComDigito) {
    EXPECT_EQ(bol::numeroComDigito(bol::banco(bol::TipoBanco::Bradesco)), "237-2");
    EXPECT_EQ(bol::numeroComDigito(bol::banco(bol::TipoBanco::Itau)), "341-7");
    EXPECT_EQ(bol::numeroComDigito(bol::banco(bol::TipoBanco::CaixaEconomica)), "104-0");
    EXPECT_EQ(bol::numeroComDigito(bol::banco(bol::TipoBanco::Sicredi)), "748-X");
    EXPECT_EQ(bol::numeroComDigito(bol::banco(bol::TipoBanco::Bancoob)), "756-0");
}

// Bradesco: agency, wallet, own number (11), account (7), "0"; own number digit modulo 11 with
// weights up to 7 over wallet and number, "P" for a remainder of 1.
TEST(Boleto, Bradesco) {
    bol::Boletos b;
    b.tipoBanco = bol::TipoBanco::Bradesco;
    b.cedente.agencia = "3064";
    b.cedente.conta = "112233";
    for (const Caso& c : kCasos) {
        const bol::Titulo t = titulo(c, "09");
        const std::string nn = zeros(c.nossoNumero, 11);
        const int r = soma11("09" + nn, 7) % 11;
        const std::string dv = r == 0 ? "0" : r == 1 ? "P" : std::to_string(11 - r);
        conferir(b, t, "237", "3064" + std::string("09") + nn + "0112233" + "0", "09/" + nn + "-" + dv);
    }
    // Some own number of the wallet leaves a remainder of 1, printed "P".
    bool vistoP = false;
    for (int n = 1; n < 40 && !vistoP; ++n) {
        bol::Titulo t = titulo({std::to_string(n), QDate(2026, 1, 5), 100}, "09");
        vistoP = b.calcular(t).nossoNumero.back() == 'P';
    }
    EXPECT_TRUE(vistoP);
}

// Itaú: wallet (3), own number (8), DAC over agency, account, wallet and number (wallet and number
// alone for 126, 131, 146, 150, 168), agency, account, DAC of agency and account, "000".
TEST(Boleto, Itau) {
    bol::Boletos b;
    b.tipoBanco = bol::TipoBanco::Itau;
    b.cedente.agencia = "0577";
    b.cedente.conta = "45678";
    for (const std::string carteira : {"109", "126"}) {
        for (const Caso& c : kCasos) {
            const bol::Titulo t = titulo(c, carteira);
            const std::string nn = zeros(c.nossoNumero, 8);
            const int dac =
                dv10(carteira == "126" ? carteira + nn : "0577" + std::string("45678") + carteira + nn);
            conferir(b, t, "341",
                     carteira + nn + std::to_string(dac) + "0577" + "45678" +
                         std::to_string(dv10("057745678")) + "000",
                     carteira + "/" + nn + "-" + std::to_string(dac));
        }
    }
    EXPECT_EQ(b.calcular(titulo(kCasos[0], "109")).agenciaCodigo, "0577 / 45678-3");
}

// Caixa (SIGCB): payee code (6) and its digit, own number 3-5, modality, 6-8, "4", 9-17, field
// digit; the own number is modality, "4" and 15 digits.
TEST(Boleto, CaixaEconomica) {
    bol::Boletos b;
    b.tipoBanco = bol::TipoBanco::CaixaEconomica;
    b.cedente.agencia = "1234";
    b.cedente.codigoCedente = "005507";
    for (const std::string carteira : {"RG", "SR"}) {
        const std::string modalidade = carteira == "SR" ? "2" : "1";
        for (const Caso& c : kCasos) {
            const bol::Titulo t = titulo(c, carteira);
            const std::string nn = modalidade + "4" + zeros(c.nossoNumero, 15);
            const std::string sem = "005507" + std::to_string(dv11zero("005507")) + nn.substr(2, 3) + nn[0] +
                                    nn.substr(5, 3) + nn[1] + nn.substr(8);
            conferir(b, t, "104", sem + std::to_string(dv11zero(sem)),
                     nn + "-" + std::to_string(dv11zero(nn)));
        }
    }
}

// Sicredi: "1", wallet, own number (year, "2", sequence, digit over cooperative, post, payee and
// the number), cooperative, post, payee, "1" with a value, "0", field digit (0 for remainders 0
// and 1).
TEST(Boleto, Sicredi) {
    bol::Boletos b;
    b.tipoBanco = bol::TipoBanco::Sicredi;
    b.cedente.agencia = "0718";
    b.cedente.agenciaDigito = "04";
    b.cedente.codigoCedente = "13515";
    for (const Caso& c : kCasos) {
        const bol::Titulo t = titulo(c, "1");
        const std::string base = "24" + std::string("2") + zeros(c.nossoNumero, 5);
        const int dvn = 11 - soma11("07180413515" + base) % 11;
        const std::string nn = base + std::to_string(dvn > 9 ? 0 : dvn);
        const std::string sem = "11" + nn + "0718" + "04" + "13515" + "1" + "0";
        const int r = soma11(sem) % 11;
        conferir(b, t, "748", sem + std::to_string(r <= 1 ? 0 : 11 - r),
                 nn.substr(0, 2) + "/" + nn.substr(2, 6) + "-" + nn.substr(8));
    }
}

// Sicoob: wallet, cooperative, modality, client (7), own number and its digit (weights 3, 1, 9, 7
// from the left over cooperative, client in 10 and number), instalment "001".
TEST(Boleto, Sicoob) {
    bol::Boletos b;
    b.tipoBanco = bol::TipoBanco::Bancoob;
    b.cedente.agencia = "4133";
    b.cedente.codigoCedente = "1234567";
    b.cedente.modalidade = "01";
    for (const Caso& c : kCasos) {
        const bol::Titulo t = titulo(c, "1");
        const std::string nn = zeros(c.nossoNumero, 7);
        const std::string chave = "4133" + std::string("0001234567") + nn;
        const int pesos[] = {3, 1, 9, 7};
        int soma = 0;
        for (size_t i = 0; i < chave.size(); ++i)
            soma += (chave[i] - '0') * pesos[i % 4];
        const int dv = soma % 11 <= 1 ? 0 : 11 - soma % 11;
        conferir(b, t, "756", "1" + std::string("4133") + "01" + "1234567" + nn + std::to_string(dv) + "001",
                 nn + "-" + std::to_string(dv));
    }
}

// The component's refusals: an own number longer than the bank takes, no titles, a value beyond
// ten digits; a bank outside the list makes slips without code or line.
TEST(Boleto, RecusasEBancoNaoDefinido) {
    bol::Boletos b;
    b.tipoBanco = bol::TipoBanco::Itau;
    b.cedente.agencia = "0577";
    b.cedente.conta = "45678";
    try {
        b.calcular(titulo({"123456789", QDate(2026, 1, 5), 100}, "109"));
        ADD_FAILURE() << "sem recusa";
    } catch (const bol::BoletoError& e) {
        EXPECT_STREQ(e.what(), "Tamanho Máximo do Nosso Número é: 8");
    }
    try {
        b.calcularTodos();
        ADD_FAILURE() << "sem recusa";
    } catch (const bol::BoletoError& e) {
        EXPECT_STREQ(e.what(), "Lista de Boletos está vazia");
    }
    EXPECT_THROW(b.calcular(titulo({"1", QDate(2026, 1, 5), 10'000'000'000}, "109")), bol::BoletoError);
    EXPECT_THROW(b.calcular(titulo({"1", QDate(2026, 1, 5), 100}, "1090")), bol::BoletoError);

    bol::Boletos n;
    const bol::DadosBoleto d = n.calcular(titulo({"8101", QDate(2026, 1, 5), 100}, "17"));
    EXPECT_EQ(bol::banco(n.tipoBanco).nome, std::string("Não definido"));
    EXPECT_TRUE(d.codigoBarras.empty());
    EXPECT_TRUE(d.linhaDigitavel.empty());
    EXPECT_EQ(d.nossoNumero, "00000000000000008101");
}

// Interest per month and its amount a day, the fine, and the protest on the given business day
// after the due date; no protest line without protest days.
TEST(Boleto, Instrucoes) {
    bol::Boletos b;
    b.tipoBanco = bol::TipoBanco::Bradesco;
    b.cedente.agencia = "3064";
    b.cedente.conta = "112233";
    bol::Titulo t = titulo({"1", QDate(2026, 1, 2), 3052}, "09");  // a Friday
    t.jurosPercentualMes = 2;
    t.multaPercentual = 1;
    t.diasProtesto = 5;
    EXPECT_EQ(t.dataProtesto(), QDate(2026, 1, 9));
    EXPECT_EQ(b.calcular(t).instrucoes,
              (std::vector<std::string>{"Após o vencimento cobrar juros de 2,00% ao mês (R$ 0,02 ao dia).",
                                        "Após o vencimento cobrar multa de 1,00% (R$ 0,31).",
                                        "Protestar no 5º dia útil após o vencimento (09/01/2026)."}));
    t.diasProtesto = 0;
    EXPECT_FALSE(t.dataProtesto().isValid());
    EXPECT_EQ(b.calcular(t).instrucoes.size(), 2u);
    EXPECT_EQ(bol::diasUteisApos(QDate(2026, 1, 9), 1), QDate(2026, 1, 12));  // Friday to Monday
}

// The standard layout puts one slip on a page, the booklet three; the bars are drawn at the
// interbank size (405 modules of 0.254 mm, 13 mm tall) with the code of the title.
TEST(Boleto, LayoutsEBarras) {
    pdv::test::guiApplication();
    bol::Boletos b;
    b.tipoBanco = bol::TipoBanco::Sicredi;
    b.cedente.agencia = "0718";
    b.cedente.agenciaDigito = "04";
    b.cedente.codigoCedente = "13515";
    b.cedente.nome = "Loja Exemplo Ltda";
    for (int i = 1; i <= 4; ++i) {
        bol::Titulo& t = b.novoTitulo();
        t = titulo({std::to_string(i), QDate(2026, 1, 5).addMonths(i), 5000 + i}, "1");
        t.sacado.nome = "Pagador " + std::to_string(i);
    }
    const auto padrao = bol::relatorioBoletos(b, bol::LayoutBoleto::Padrao, {});
    ASSERT_EQ(padrao.pages.size(), 4u);
    const auto carne = bol::relatorioBoletos(b, bol::LayoutBoleto::Carne, {});
    ASSERT_EQ(carne.pages.size(), 2u);
    EXPECT_EQ(carne.pages[0].named("barras").size(), 3u);
    EXPECT_EQ(carne.pages[1].named("barras").size(), 1u);
    for (int i = 0; i < 4; ++i) {
        const auto* barras = padrao.pages[size_t(i)].named("barras").at(0);
        EXPECT_EQ(barras->text.toStdString(), b.calcular(b.titulos[size_t(i)]).codigoBarras);
        EXPECT_EQ(barras->image.width(), bol::kModulosCodigo);
        EXPECT_NEAR(barras->rect.width(), pdv::platform::report::mm(102.87), 0.01);
        EXPECT_NEAR(barras->rect.height(), pdv::platform::report::mm(13), 0.01);
        EXPECT_EQ(padrao.pages[size_t(i)].named("lSacado").at(0)->text.toStdString(),
                  "Pagador " + std::to_string(i + 1));
    }
}

}  // namespace
