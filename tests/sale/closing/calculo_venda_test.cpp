#include "sale/closing/calculo_venda.h"

#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <stdexcept>
#include "platform/dialogs/dialogs.h"
#include "support/scripted_dialogs.h"

using namespace pdv::sale;

namespace {

struct Entradas {
    double descontavel = 0, promocional = 0, bruto = 0, descontoItens = 0;
    double aliqDescontoPadrao = 0, aliqDesconto = 0, aliqAcrescimoPadrao = 0, aliqAcrescimo = 0;
    double entrega = 0, entrada = 0;
    bool descontarEntrada = false;
};

TCalculoVenda calcular(const Entradas& e) {
    TCalculoVenda c;
    c.setTotalDescontavel(e.descontavel);
    c.setTotalPromocional(e.promocional);
    c.setTotalBruto(e.bruto);
    c.setDescontoItens(e.descontoItens);
    c.setAliqDescontoPadrao(e.aliqDescontoPadrao);
    c.setAliqDesconto(e.aliqDesconto);
    c.setAliqAcrescimoPadrao(e.aliqAcrescimoPadrao);
    c.setAliqAcrescimo(e.aliqAcrescimo);
    c.setValorEntrega(e.entrega);
    c.setValorEntrada(e.entrada);
    c.setDescontarEntrada(e.descontarEntrada);
    c.Calcular();
    return c;
}

}  // namespace

TEST(CalculoVenda, CasosDosPassos) {
    struct Caso {
        const char* nome;
        Entradas e;
        double descontoPadrao, desconto, liquido, acrescimoPadrao, acrescimo, pagar, operacao;
        double aliqDescontoEfetiva, aliqAcrescimoEfetiva, aliqEntrega, aliqDescontoGeral;
    };
    const Caso casos[] = {
        // The closing's worked example; the gross total 160 carries 10.00 of item discounts.
        {"exemplo",
         {100, 50, 160, 10, 10, 5, 2, 0, 10, 0, false},
         10,
         4.5,
         135.5,
         2.71,
         0,
         148.21,
         148.21,
         14.5,
         2,
         7.2353665,
         15.3125},
        // The typed surcharge applies over the amount with the default one.
        {"acrescimos", {100, 0, 100, 0, 0, 0, 10, 10, 0, 0, false}, 0, 0, 100, 10, 11, 121, 121, 0, 21, 0, 0},
        // A deducted down payment: both surcharges over what is left to pay.
        {"entrada descontada",
         {100, 0, 100, 0, 0, 0, 10, 0, 0, 20, true},
         0,
         0,
         100,
         8,
         0,
         88,
         108,
         0,
         8,
         0,
         0},
        // Without DescontarEntrada the down payment changes nothing.
        {"entrada ignorada",
         {100, 0, 100, 0, 0, 0, 10, 0, 0, 20, false},
         0,
         0,
         100,
         10,
         0,
         110,
         110,
         0,
         10,
         0,
         0},
        // Zero denominators give 0 rates.
        {"nada", {}, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {"so promocional", {0, 50, 0, 5, 30, 0, 0, 0, 0, 0, false}, 0, 0, 50, 0, 0, 50, 50, 0, 0, 0, 0},
        {"liquido zero com entrega",
         {100, 0, 100, 0, 100, 0, 5, 0, 7, 0, false},
         100,
         0,
         0,
         0,
         0,
         7,
         7,
         100,
         0,
         0,
         100},
        // Only the delivery fee: the operation without it is 0.
        {"so entrega", {0, 0, 0, 0, 0, 0, 0, 0, 7, 0, false}, 0, 0, 0, 0, 0, 7, 7, 0, 0, 0, 0},
    };
    for (const Caso& k : casos) {
        SCOPED_TRACE(k.nome);
        const TCalculoVenda c = calcular(k.e);
        EXPECT_DOUBLE_EQ(c.ValorDescontoPadrao(), k.descontoPadrao);
        EXPECT_DOUBLE_EQ(c.BaseDesconto(), k.e.descontavel - k.descontoPadrao);
        EXPECT_DOUBLE_EQ(c.ValorDesconto(), k.desconto);
        EXPECT_DOUBLE_EQ(c.TotalLiquido(), k.liquido);
        EXPECT_DOUBLE_EQ(c.ValorAcrescimoPadrao(), k.acrescimoPadrao);
        EXPECT_DOUBLE_EQ(c.ValorAcrescimo(), k.acrescimo);
        EXPECT_DOUBLE_EQ(c.TotalPagar(), k.pagar);
        EXPECT_DOUBLE_EQ(c.ValorOperacao(), k.operacao);
        EXPECT_DOUBLE_EQ(c.TotalDescontos(), k.desconto + k.descontoPadrao + k.e.descontoItens);
        EXPECT_DOUBLE_EQ(c.AliqDescontoEfetiva(), k.aliqDescontoEfetiva);
        EXPECT_DOUBLE_EQ(c.AliqAcrescimoEfetiva(), k.aliqAcrescimoEfetiva);
        EXPECT_DOUBLE_EQ(c.AliqEntrega(), k.aliqEntrega);
        EXPECT_DOUBLE_EQ(c.AliqDescontoGeral(), k.aliqDescontoGeral);
        EXPECT_DOUBLE_EQ(c.ValorReceber(), 0);
        EXPECT_DOUBLE_EQ(c.ValorFinanciado(), 0);
    }
}

TEST(CalculoVenda, ValoresGuardadosArredondados) {
    TCalculoVenda c;
    c.setTotalBruto(1.0 / 3);
    c.setAliqDesconto(1.0 / 3);
    c.setValorEntrega(0.125);
    EXPECT_DOUBLE_EQ(c.TotalBruto(), 0.33);
    EXPECT_DOUBLE_EQ(c.AliqDesconto(), 0.3333333);
    EXPECT_DOUBLE_EQ(c.ValorEntrega(), 0.12);
    // Calcular keeps what the closing set after it.
    c.setValorReceber(12.346);
    c.setValorFinanciado(50);
    c.Calcular();
    EXPECT_DOUBLE_EQ(c.ValorReceber(), 12.35);
    EXPECT_DOUBLE_EQ(c.ValorFinanciado(), 50);
    // A NaN is replaced by the next value.
    c.setValorEntrada(std::nan(""));
    c.setValorEntrada(3);
    EXPECT_DOUBLE_EQ(c.ValorEntrada(), 3);
}

// ---------------------------------------------------------------------------------------------

namespace {

TCalculoVenda financiado(double valor) {
    TCalculoVenda c;
    c.setValorFinanciado(valor);
    return c;
}

CondicaoCrediario crediario(int parcelas, int primeiro = 30, int entre = 30) {
    return {true, parcelas, primeiro, entre, "3x crediário"};
}

const DadosResumoVenda venda{"1", "123", "João", "Maria", "123.456.789-09"};
const std::string mascara = "R$ #,##0.00,";

std::vector<double> valores(const ResumoCrediario& r) {
    std::vector<double> v;
    for (const ParcelaCrediario& p : r.qCrediario)
        v.push_back(static_cast<double>(p.valor) / 10000);
    return v;
}

}  // namespace

// An amount money cannot hold, typed or worked out from a rate, makes the calculation say so.
TEST(CalculoVenda, ValorQueNaoCabeEmDinheiro) {
    const std::pair<Entradas, bool> casos[] = {
        {{.descontavel = 100, .promocional = 50, .bruto = 150, .aliqAcrescimo = 900000000000000}, false},
        {{.descontavel = 100, .promocional = 50, .bruto = 150, .aliqAcrescimo = 90000000000}, true},
        {{.descontavel = 100, .promocional = 50, .bruto = 150, .entrega = 922337203685477}, false},
        {{.descontavel = 100, .promocional = 50, .bruto = 150, .aliqAcrescimoPadrao = 2.5}, true},
    };
    for (const auto& [e, cabe] : casos) {
        TCalculoVenda c = calcular(e);
        EXPECT_EQ(c.Calcular(), cabe) << e.aliqAcrescimo << " " << e.entrega;
    }
}

// The pre-sale closing's totals at their cents: a rate's discount is rounded, never cut (10 % of
// 42,65 takes 4,26 off, of 42,69 4,27), the figure the discount edit shows; a discount above what
// may be discounted is dropped; a rate, or an amount summed, that money cannot hold gives nothing.
TEST(CalculoPreVenda, CadaValorEmCentavos) {
    using pdv::platform::format::paraFixo;
    struct Caso {
        double descontavel, aliquota, desconto, pagar;
    };
    const Caso casos[] = {
        {42.65, 10, 4.26, 38.39},
        {42.69, 10, 4.27, 38.42},
        {0.15, 10, 0.02, 0.13},
    };
    EntradasPreVenda e;
    std::optional<TotaisPreVenda> t;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.descontavel);
        e.TotalDescontavel = paraFixo(c.descontavel);
        e.descontoPorAliquota = true;
        e.aliqDesconto = c.aliquota;
        t = CalcularPreVenda(e);
        ASSERT_TRUE(t);
        EXPECT_EQ(t->desconto, paraFixo(c.desconto));
        EXPECT_EQ(t->TotalPagar, paraFixo(c.pagar));
        EXPECT_FALSE(t->descontoRecusado);
    }

    // The term's 5 % and a typed value; a surcharge over the items less the term's discount.
    e = {};
    e.TotalDescontavel = paraFixo(100);
    e.TotalPromocional = paraFixo(50);
    e.aliqDescontoPrazo = 5;
    e.desconto = paraFixo(9.5);
    e.acrescimo = paraFixo(14.5);
    e.entrega = paraFixo(1.005);
    t = CalcularPreVenda(e);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->ValorDescontoPadrao, paraFixo(5));
    EXPECT_DOUBLE_EQ(t->aliqDesconto, 10);
    EXPECT_DOUBLE_EQ(t->aliqAcrescimo, 10);
    EXPECT_EQ(t->entrega, paraFixo(1.00));
    EXPECT_EQ(t->TotalPagar, paraFixo(100 + 50 - 5 - 9.5 + 14.5 + 1.00));
    EXPECT_EQ(AcrescimoPreVenda(e, 10), std::optional(paraFixo(14.5)));

    e.desconto = paraFixo(100.01);
    t = CalcularPreVenda(e);
    ASSERT_TRUE(t);
    EXPECT_TRUE(t->descontoRecusado);
    EXPECT_EQ(t->desconto, 0);

    e.desconto = 0;
    e.entrega = paraFixo(922337203685477);
    EXPECT_FALSE(CalcularPreVenda(e));
    e.entrega = 0;
    e.descontoPorAliquota = true;
    e.aliqDesconto = 990000000000000;
    EXPECT_FALSE(CalcularPreVenda(e));
    e.TotalDescontavel = paraFixo(1000);
    e.TotalPromocional = 0;
    e.aliqDescontoPrazo = 0;
    EXPECT_FALSE(AcrescimoPreVenda(e, 100000000000000));
}

// A typed discount lies between 0 and what may be discounted, at the money's places; no discount
// is always one. Its refusal names what may be discounted as plain number text.
TEST(CalculoVenda, DescontoAceitoEntreZeroEODescontavel) {
    struct Caso {
        double valor, aliquota, descontavel;
        bool aceito;
    };
    const Caso casos[] = {
        {10, 10, 100, true},
        {100, 100, 100, true},
        {0.1 + 0.7, 100, 0.8, true},
        {100.00004, 100, 100, true},
        {100.01, 100.01, 100, false},
        {-0.01, -0.01, 100, false},
        {0, -0.0001, 100, false},
        {std::numeric_limits<double>::quiet_NaN(), 0, 100, false},
        {1e300, 0, 100, false},
        {0, 0, -10, true},
        {0, 0, 0, true},
        {0.01, 0, 0, false},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(testing::Message() << c.valor << " " << c.aliquota << " " << c.descontavel);
        EXPECT_EQ(DescontoAceito(c.valor, c.aliquota, c.descontavel), c.aceito);
    }
    EXPECT_EQ(RecusaDesconto(27.9), "Valor Desconto(27,9) Invalido");
    EXPECT_EQ(RecusaDesconto(100), "Valor Desconto(100) Invalido");
}

// A spread adds up to its amount: each part its share at its cents, the rest on the first part
// with a weight; no part below 0 nor above its ceiling, the next ones taking what it cannot.
TEST(Repartir, AsPartesSomamOValor) {
    struct Caso {
        const char* nome;
        double valor;
        std::vector<double> pesos, tetos, esperado;
    };
    const Caso casos[] = {
        {"10,00 over three of 10,00", 10, {10, 10, 10}, {}, {3.34, 3.33, 3.33}},
        {"1,00 over three of 1,00", 1, {1, 1, 1}, {}, {0.34, 0.33, 0.33}},
        {"5,00 over seven of 3,00", 5, {3, 3, 3, 3, 3, 3, 3}, {}, {0.74, 0.71, 0.71, 0.71, 0.71, 0.71, 0.71}},
        {"shares short of the amount",
         0.08,
         {1, 1, 1, 1, 1, 1, 1},
         {},
         {0.02, 0.01, 0.01, 0.01, 0.01, 0.01, 0.01}},
        {"shares above the amount", 100, {1, 1, 1, 1, 1, 1}, {}, {16.65, 16.67, 16.67, 16.67, 16.67, 16.67}},
        {"more above it than the first part holds",
         0.04,
         {1, 1, 1, 1, 1, 1, 1},
         {},
         {0, 0, 0, 0.01, 0.01, 0.01, 0.01}},
        {"the first part without a weight", 0.01, {0, 10, 10}, {}, {0, 0.01, 0}},
        {"no weights", 1, {0, 0}, {}, {1, 0}},
        {"a first part at its ceiling", 2.96, {0.01, 1, 1, 1}, {0.01, 1, 1, 1}, {0.01, 0.99, 0.98, 0.98}},
        {"the whole of every part", 3, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}},
        {"nothing to spread over", 1, {}, {}, {}},
    };
    using pdv::platform::format::paraFixo;
    const auto fixos = [](const std::vector<double>& v) {
        std::vector<pdv::platform::format::Centesimos4> f;
        for (double x : v)
            f.push_back(paraFixo(x));
        return f;
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        EXPECT_EQ(RepartirEmCentavos(paraFixo(c.valor), fixos(c.pesos), fixos(c.tetos)), fixos(c.esperado));
    }
}

// What a spread takes is said: weights of 0 or more and ceilings of 0 or more, one per part, that
// hold the amount. Weights of both signs (whose sum would leave the amount's scale) and ceilings
// that cannot hold it are refused, never handed out below zero or above a ceiling.
TEST(Repartir, RecusaOQueNaoToma) {
    using pdv::platform::format::Centesimos4;
    using Partes = std::vector<Centesimos4>;
    const Centesimos4 maximo = std::numeric_limits<Centesimos4>::max();
    EXPECT_THROW(RepartirEmCentavos(100, {maximo, -maximo, 1}), std::invalid_argument);
    EXPECT_THROW(RepartirEmCentavos(100, {10, -1}), std::invalid_argument);
    EXPECT_THROW(RepartirEmCentavos(100, {10, 10}, {40, 50}), std::invalid_argument);
    EXPECT_THROW(RepartirEmCentavos(100, {10, 10}, {50}), std::invalid_argument);
    EXPECT_THROW(RepartirEmCentavos(100, {10, 10}, {150, -50}), std::invalid_argument);
    EXPECT_THROW(RepartirEmCentavos(100, {10, 10}, {maximo, maximo}), std::invalid_argument);
    EXPECT_THROW(RepartirEmCentavos(-100, {10, 10}, {100, 100}), std::invalid_argument);
    // A negative amount without ceilings is handed out as it comes, as a credit plan may be.
    EXPECT_EQ(RepartirEmCentavos(-300, {1, 1, 1}), (Partes{-100, -100, -100}));
}

TEST(Crediario, ValoresDasParcelas) {
    struct Caso {
        double financiado;
        int parcelas;
        std::vector<double> esperado;
    };
    const Caso casos[] = {
        {100, 3, {33.34, 33.33, 33.33}},
        {100, 6, {16.65, 16.67, 16.67, 16.67, 16.67, 16.67}},
        {100, 1, {100}},
        {100, 0, {}},
        {0.01, 2, {0.01, 0}},
        // A financed amount that is not a number of money: the plan stays empty.
        {std::numeric_limits<double>::infinity(), 3, {}},
    };
    for (const Caso& k : casos) {
        SCOPED_TRACE(k.parcelas);
        const ResumoCrediario r = GerarCrediario(financiado(k.financiado), crediario(k.parcelas), venda,
                                                 QDate(2025, 1, 10), mascara);
        EXPECT_TRUE(r.crediarioVisivel);
        EXPECT_EQ(valores(r), k.esperado);
    }
}

TEST(Crediario, VencimentosDocumentoERotulos) {
    TCalculoVenda c = financiado(90);
    c.setTotalBruto(1234.5);
    c.setTotalDescontavel(1234.5);
    c.setAliqAcrescimoPadrao(1);
    c.setValorEntrega(5);
    c.Calcular();
    c.setValorFinanciado(90);
    const ResumoCrediario r = GerarCrediario(c, crediario(3), venda, QDate(2025, 1, 31), mascara);
    ASSERT_EQ(r.qCrediario.size(), 3u);
    // Day counts, not calendar months.
    EXPECT_EQ(r.qCrediario[0].Vencimento, QDate(2025, 3, 2));
    EXPECT_EQ(r.qCrediario[1].Vencimento, QDate(2025, 4, 1));
    EXPECT_EQ(r.qCrediario[2].Vencimento, QDate(2025, 5, 1));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(r.qCrediario[i].Parcela, i + 1);
        EXPECT_EQ(r.qCrediario[i].Documento, "001-000123");
    }
    EXPECT_EQ(r.lCondicoes, "3x crediário");
    EXPECT_EQ(r.lVendedor, "João");
    EXPECT_EQ(r.lCliente, "Maria");
    EXPECT_EQ(r.lCPF, "123.456.789-09");
    EXPECT_EQ(r.lTotal, "R$ 1.234,50");
    EXPECT_EQ(r.lAcrescimo, "R$ 12,34");
    EXPECT_EQ(r.lEntrega, "R$ 5,00");
    EXPECT_EQ(r.lEntrada, "R$ 0,00");
    EXPECT_EQ(r.lTotalVenda, "R$ 1.251,84");

    // A series or number that is not a whole number counts as 0.
    const DadosResumoVenda semNumero{"A", "", "", "", ""};
    EXPECT_EQ(GerarCrediario(c, crediario(1), semNumero, QDate(2025, 1, 31), mascara).qCrediario[0].Documento,
              "000-000000");
}

TEST(Crediario, OutraCondicaoSemPlano) {
    CondicaoCrediario avista = crediario(3);
    avista.crediario = false;
    avista.display_resumo = "À vista";
    TCalculoVenda c = financiado(100);
    c.setTotalBruto(100);
    const ResumoCrediario r = GerarCrediario(c, avista, venda, QDate(2025, 1, 10), mascara);
    EXPECT_FALSE(r.crediarioVisivel);
    EXPECT_TRUE(r.qCrediario.empty());
    EXPECT_EQ(r.lCondicoes, "À vista");
    EXPECT_EQ(r.lTotal, "R$ 100,00");
}

TEST(Crediario, AlterarDia) {
    pdv::test::ScopedDialogs dialogs;
    ResumoCrediario r =
        GerarCrediario(financiado(90), crediario(3, 20, 30), venda, QDate(2025, 1, 10), mascara);
    ASSERT_EQ(r.qCrediario.size(), 3u);  // 30/01, 01/03, 31/03
    r.qCrediario[1].Vencimento = QDate(2025, 2, 14);
    AlterarDiaCrediario(r.qCrediario, "31");
    EXPECT_EQ(r.qCrediario[0].Vencimento, QDate(2025, 1, 31));
    EXPECT_EQ(r.qCrediario[1].Vencimento, QDate(2025, 2, 28));
    EXPECT_EQ(r.qCrediario[2].Vencimento, QDate(2025, 3, 31));
    AlterarDiaCrediario(r.qCrediario, "5");
    EXPECT_EQ(r.qCrediario[1].Vencimento, QDate(2025, 2, 5));

    // A day no month has changes nothing.
    const std::vector<const char*> invalidos = {"0", "32", "x", "-5", "-31", "", "5,5"};
    for (const char* invalido : invalidos) {
        EXPECT_THROW(AlterarDiaCrediario(r.qCrediario, invalido), pdv::platform::dialogs::SilentAbort)
            << invalido;
    }
    EXPECT_EQ(r.qCrediario[0].Vencimento, QDate(2025, 1, 5));
    EXPECT_EQ(r.qCrediario[1].Vencimento, QDate(2025, 2, 5));
    EXPECT_EQ(r.qCrediario[2].Vencimento, QDate(2025, 3, 5));
    EXPECT_EQ(dialogs->texts(), std::vector<std::string>(invalidos.size(), "Dia Invalido"));
}

namespace {

// The estimate of each item with a cashback rate, after the term's and the typed discounts, rounded
// plainly to two places, value / 0.01 to a whole number with ties to even: 100.51 at 1 % is 1.0051,
// so 1.01 (a first cut to three places would make it 1.005 and then 1.00); 0.50 at 1 % is the tie
// 0.005, so 0.00, and 1.50 at 1 %, 0.015, goes up to the even 0.02.
TEST(EstimativaCashback, CadaItemComTaxaArredondadoEmDuasCasas) {
    pdv::platform::json::Object venda = pdv::platform::json::parseObject(
        R"({"itens":[{"vl_produtos":100.51,"aliq_cashback":1},{"vl_produtos":50,"aliq_cashback":0},
                     {"vl_produtos":100,"aliq_cashback":10},{"vl_produtos":0.5,"aliq_cashback":1},
                     {"vl_produtos":1.5,"aliq_cashback":1}]})");
    EXPECT_DOUBLE_EQ(EstimarCashback(venda, 0, 0), 1.01 + 10 + 0 + 0.02);
    pdv::platform::json::Array& itens = venda.arr("itens");
    EXPECT_EQ(itens[0].asObject().number("cachBackEstimado"), 1.01);
    EXPECT_EQ(itens[1].asObject().number("cachBackEstimado"), 0);
    EXPECT_EQ(itens[3].asObject().number("cachBackEstimado"), 0);
    EXPECT_EQ(itens[4].asObject().number("cachBackEstimado"), 0.02);

    // 100 less 10 % (the term) less 5 % (typed) is 85.50; at 10 %, 8.55.
    EXPECT_DOUBLE_EQ(EstimarCashback(venda, 10, 5), 0.86 + 8.55 + 0 + 0.01);
    EXPECT_EQ(itens[2].asObject().number("cachBackEstimado"), 8.55);
}

// The estimates are added at the money's places: 0,10 and 0,20 make 0,30, not 0.30000000000000004.
TEST(EstimativaCashback, ASomaDosItensEExataEmCentavos) {
    pdv::platform::json::Object venda = pdv::platform::json::parseObject(
        R"({"itens":[{"vl_produtos":10,"aliq_cashback":1},{"vl_produtos":20,"aliq_cashback":1}]})");
    EXPECT_EQ(EstimarCashback(venda, 0, 0), 0.3);
}

}  // namespace
