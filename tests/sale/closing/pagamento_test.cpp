// The payment record without a window: each kind of line built and checked, the display text,
// the acceptance check, the JSON of the settlement, the vouchers against the sample back office
// and the cashback figures, on a terminal of the sample shop.
#include "sale/closing/pagamento.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dialogs/dialogs.h"
#include "support/backoffice/recorded_requests.h"
#include "support/backoffice/upload_routes.h"
#include "support/shop/rascunho_de_teste.h"

namespace {

namespace json = pdv::platform::json;
namespace sale = pdv::sale;
using pdv::platform::dialogs::SilentAbort;
using sale::Registro;
using Textos = std::vector<std::string>;

class PagamentoTest : public pdv::test::VendaNoBackOfficeTest {
  protected:
    // A payment of due for a registered customer (3) in a sale, at most 6 card instalments; change
    // beyond the cash lines as troco allows (never by default).
    sale::TPagamento pagamento(double devido, int maxParcelas = 6, bool venda = true,
                               sale::PermissaoTroco troco = {}) {
        sale::TPagamento p;
        p.IniciarPagamento(maxParcelas, 3, devido, venda, "Compra", 123, std::move(troco));
        return p;
    }
    Textos textos() { return dialogs_->texts(); }
    int pedidos(const std::string& caminho) {
        int n = 0;
        for (const auto& r : backoffice_.requests())
            if (r.path.find(caminho) != std::string::npos) ++n;
        return n;
    }

    const sale::OpcaoPagamento visa_{1, "Visa"};
    const sale::OpcaoPagamento real_{1, "Real"};
    const sale::OpcaoPagamento dolar_{2, "Dólar Americano"};
    const sale::OpcaoPagamento contaPix_{2, "Conta digital - chave e-mail"};
};

// ---------------------------------------------------------------------------------------------
// Display, figures, acceptance

TEST_F(PagamentoTest, TheDisplayTellsWhatIsMissingPaidOrTheChange) {
    const std::string mascara = pdv::startup::Sessao().MascaraTotalizador(true);
    struct Caso {
        const char* pago;
        const char* display;
        double valorPago, troco;
    };
    for (const Caso& c : {Caso{"70,00", "Falta pagar R$ 30,00", 70, 0}, Caso{"100", "Pago", 100, 0},
                          Caso{"1.234,56", "Troco R$ 1.134,56", 100, 1134.56}}) {
        SCOPED_TRACE(c.pago);
        sale::TPagamento p = pagamento(100);
        ASSERT_EQ(p.RegistrarEfetivo(c.pago, &real_, 1), Registro::Lancado);
        EXPECT_EQ(p.TextoDisplay(mascara), c.display);
        EXPECT_DOUBLE_EQ(pdv::platform::format::deFixo(p.ValorPago()), c.valorPago);
        EXPECT_DOUBLE_EQ(pdv::platform::format::deFixo(p.ValorTroco()), c.troco);
    }
}

// Near what money holds (99.999.999.999.999,00 is beyond what a double holds at four places) the
// amount due is the one typed to the cent: paid exactly it is "Pago" and accepted with no change
// line; a cent over or under is told, accepted or refused, and the change line is that cent.
TEST_F(PagamentoTest, AnAmountNearMoneysLimitIsPaidToTheCent) {
    const std::string mascara = pdv::startup::Sessao().MascaraTotalizador(true);
    struct Caso {
        double devido;
        const char* pago;
        const char* display;
        bool aceito;
        pdv::platform::format::Centesimos4 troco;  // the change line's valor; 0 for none
    };
    const Caso casos[] = {
        {99999999999999.00, "99.999.999.999.999,00", "Pago", true, 0},
        {99999999999999.00, "99999999999999", "Pago", true, 0},
        {99999999999998.00, "99.999.999.999.999,00", "Troco R$ 1,00", true, -10000},
        {99999999999999.00, "99.999.999.999.999,01", "Troco R$ 0,01", true, -100},
        {99999999999999.00, "99.999.999.999.998,99", "Falta pagar R$ 0,01", false, 0},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.pago);
        dialogs_->clear();
        sale::TPagamento p = pagamento(c.devido);
        EXPECT_EQ(p.ValorAPagar(), pdv::platform::format::Centesimos4{999999999999990000} -
                                       (c.devido == 99999999999998.00 ? 10000 : 0));
        ASSERT_EQ(p.RegistrarEfetivo(c.pago, &real_, 1), Registro::Lancado);
        EXPECT_EQ(p.TextoDisplay(mascara), c.display);
        EXPECT_EQ(p.ValidarPagamento(), c.aceito);
        if (!c.aceito) continue;
        const json::Array linhas = p.GerarQuitacao(7, 1, false);
        ASSERT_EQ(linhas.size(), c.troco ? 2u : 1u);
        if (c.troco) {
            EXPECT_EQ(p.Linhas().back().valor, c.troco);
        }
    }
}

TEST_F(PagamentoTest, ChangeIsAcceptedOnlyWhenTheCashLinesCoverIt) {
    // Change the cash lines cover needs no permission; too little paid is refused whatever the
    // permission says.
    struct Caso {
        const char* dinheiro;
        const char* cartao;
        bool permitir;
        bool aceito;
        const char* mensagem;
    };
    const Caso casos[] = {
        {"20", "90", false, true, ""},  // change 10, cash 20
        {"49,99", "50", true, false, "Valor Pago Insuficiente"},
        {"49,99", "50", false, false, "Valor Pago Insuficiente"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::string(c.dinheiro) + " + " + c.cartao);
        dialogs_->clear();
        sale::TPagamento p = pagamento(100, 6, true, [&c] { return c.permitir; });
        ASSERT_EQ(p.RegistrarEfetivo(c.dinheiro, &real_, 1), Registro::Lancado);
        ASSERT_EQ(p.RegistrarDebito(c.cartao, &visa_, "NSU"), Registro::Lancado);
        EXPECT_EQ(p.ValidarPagamento(), c.aceito);
        EXPECT_EQ(textos(), *c.mensagem ? Textos{c.mensagem} : Textos{});
    }
}

// Change no cash covers: the one rule, from the one permission the payment was started with,
// answers alike when a line is registered and at F6 (a credit voucher is taken whole, so only F6
// sees the change it makes), in the same words.
TEST_F(PagamentoTest, OnePermissionAnswersAtRegistrationAndAtF6) {
    const Textos troco{"troco permitido somente atraves de vale crédito"};
    for (const bool permitir : {false, true}) {
        SCOPED_TRACE(permitir);
        const sale::PermissaoTroco permissao = [permitir] { return permitir; };
        {
            dialogs_->clear();
            sale::TPagamento p = pagamento(100, 6, true, permissao);
            ASSERT_EQ(p.RegistrarEfetivo("5", &real_, 1), Registro::Lancado);
            // Change 10, cash 5.
            EXPECT_EQ(p.RegistrarDebito("105", &visa_, "NSU"),
                      permitir ? Registro::Lancado : Registro::ValorRecusado);
            EXPECT_EQ(textos(), permitir ? Textos{} : troco);
        }
        {
            sale::TPagamento p = pagamento(40, 6, true, permissao);
            dialogs_->answer(true);
            ASSERT_TRUE(p.LancarValeCredito("5001"));
            ASSERT_EQ(p.Linhas().size(), 1u);
            // Change 10, no cash.
            dialogs_->clear();
            EXPECT_EQ(p.ValidarPagamento(), permitir);
            EXPECT_EQ(textos(), permitir ? Textos{} : troco);
        }
    }
}

// A card or PIX amount that would make change no cash covers is refused when it is registered,
// in F6's own words, unless change beyond the cash may be given; an amount that would take the
// paid total past what money holds is refused as no amount.
TEST_F(PagamentoTest, ChangeNoCashCoversIsRefusedWhenRegistered) {
    // The permission is asked each time: the host may give it during the payment.
    bool permitido = false;
    sale::TPagamento p = pagamento(100, 6, true, [&permitido] { return permitido; });
    const std::string troco = "troco permitido somente atraves de vale crédito";
    EXPECT_EQ(p.RegistrarDebito("99999999999", &visa_, "NSU"), Registro::ValorRecusado);
    EXPECT_EQ(p.RegistrarCredito("100,01", &visa_, "NSU", "1"), Registro::ValorRecusado);
    EXPECT_EQ(p.RegistrarPix("105", &contaPix_), Registro::ValorRecusado);
    EXPECT_EQ(textos(), (Textos{troco, troco, troco}));
    EXPECT_TRUE(p.Linhas().empty());

    dialogs_->clear();
    ASSERT_EQ(p.RegistrarEfetivo("20", &real_, 1), Registro::Lancado);
    EXPECT_EQ(p.RegistrarDebito("90", &visa_, "NSU"), Registro::Lancado);  // change 10, cash 20
    EXPECT_EQ(p.RegistrarPix("10,01", &contaPix_), Registro::ValorRecusado);
    EXPECT_EQ(textos(), Textos{troco});
    EXPECT_TRUE(p.ValidarPagamento());

    dialogs_->clear();
    permitido = true;
    EXPECT_EQ(p.RegistrarPix("10,01", &contaPix_), Registro::Lancado);
    EXPECT_EQ(p.RegistrarEfetivo("500000000000000", &real_, 1), Registro::Lancado);
    EXPECT_EQ(p.RegistrarEfetivo("500000000000000", &real_, 1), Registro::ValorRecusado);
    EXPECT_EQ(p.RegistrarDebito("500000000000000", &visa_, "NSU"), Registro::ValorRecusado);
    EXPECT_EQ(textos(), (Textos{"Valor Invalido", "Valor Invalido"}));
    EXPECT_EQ(p.Linhas().size(), std::size_t{4});
}

// ---------------------------------------------------------------------------------------------
// Lines of each kind

TEST_F(PagamentoTest, ValueEditsIgnoreZeroAndRefuseWhatIsNotAnAmount) {
    sale::TPagamento p = pagamento(100);
    EXPECT_EQ(p.RegistrarEfetivo("0,00", &real_, 1), Registro::Ignorado);
    EXPECT_EQ(p.RegistrarEfetivo("", &real_, 1), Registro::Ignorado);
    EXPECT_TRUE(textos().empty());
    EXPECT_EQ(p.RegistrarEfetivo("doze", &real_, 1), Registro::ValorRecusado);
    EXPECT_EQ(p.RegistrarPix("-10", &contaPix_), Registro::ValorRecusado);
    // More than money holds: the same words, not the conversion's error.
    EXPECT_EQ(p.RegistrarEfetivo("99999999999999999999", &real_, 1), Registro::ValorRecusado);
    EXPECT_EQ(textos(), (Textos{"Valor Invalido", "Valor Invalido", "Valor Invalido"}));
    EXPECT_TRUE(p.Linhas().empty());

    ASSERT_EQ(p.RegistrarEfetivo("30.00", &real_, 1), Registro::Lancado);
    ASSERT_EQ(p.RegistrarEfetivo("10", &dolar_, 1), Registro::Lancado);
    ASSERT_EQ(p.RegistrarPix("5", &contaPix_), Registro::Lancado);
    EXPECT_EQ(p.RegistrarPix("5", nullptr), Registro::SemSelecao);
    EXPECT_EQ(textos().back(), "Banco Pix Não selecionado");
    ASSERT_EQ(p.Linhas().size(), 3u);
    EXPECT_EQ(p.Linhas()[0].display, "Efetivo");
    EXPECT_EQ(p.Linhas()[1].display, "Efetivo (Dólar Americano)");
    EXPECT_EQ(p.Linhas()[1].moeda_id, 2);
    EXPECT_EQ(p.Linhas()[2].cartao_bandeira_id, 2);
    EXPECT_TRUE(p.TemPix());
    EXPECT_FALSE(p.TemCartao());
    EXPECT_DOUBLE_EQ(pdv::platform::format::deFixo(p.ValorPagoTotal()), 45);
}

TEST_F(PagamentoTest, CardInstalmentsAreCheckedAgainstTheTerm) {
    struct Caso {
        int maxParcelas;
        const char* parcelas;
        bool comBandeira;
        Registro resultado;
        const char* mensagem;
    };
    const Caso casos[] = {
        {6, "3", true, Registro::Lancado, ""},
        {6, "7", true, Registro::Recusado,
         "Numero de parcelas Excede maximo permitido\r Verifique prazo de pagamento "},
        {0, "1", true, Registro::Recusado,
         "Numero de parcelas Excede maximo permitido\r Verifique prazo de pagamento "},
        {6, "0", true, Registro::Recusado, "Numero de parcelas invalida"},
        {6, "x", true, Registro::Recusado, "Numero de parcelas invalida"},
        {6, "-2", true, Registro::Recusado, "Numero de parcelas invalida"},
        {6, "2", false, Registro::SemSelecao, "Bandeira Não selecionada"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::string(c.parcelas) + " of " + std::to_string(c.maxParcelas));
        dialogs_->clear();
        sale::TPagamento p = pagamento(100, c.maxParcelas);
        EXPECT_EQ(p.RegistrarCredito("100", c.comBandeira ? &visa_ : nullptr, "AUT1", c.parcelas),
                  c.resultado);
        EXPECT_EQ(textos(), *c.mensagem ? Textos{c.mensagem} : Textos{});
        if (c.resultado == Registro::Lancado) {
            ASSERT_EQ(p.Linhas().size(), 1u);
            EXPECT_EQ(p.Linhas()[0].cartao_parcela, 3);
            EXPECT_EQ(p.Linhas()[0].display, "Crédito(Visa) ");
            EXPECT_TRUE(p.TemCartao());
        } else {
            EXPECT_TRUE(p.Linhas().empty());
        }
    }
    // A debit line records the term's instalment count.
    sale::TPagamento p = pagamento(100, 4);
    ASSERT_EQ(p.RegistrarDebito("100", &visa_, "AUT2"), Registro::Lancado);
    EXPECT_EQ(p.Linhas()[0].cartao_parcela, 4);
    EXPECT_EQ(p.Linhas()[0].display, "Débito(Visa) ");
}

TEST_F(PagamentoTest, ChequeChecksInTheirOrder) {
    const sale::DadosCheque bom{"000123", "Banco X", "123.456.789-09", "Fulano", "1200,00",
                                "0001",   "2",       "4455",           "7",      "10/01/2027"};
    struct Caso {
        const char* nome;
        sale::DadosCheque cheque;
        int64_t pessoa;
        const char* mensagem;
    };
    auto com = [&](auto campo, const char* valor) {
        sale::DadosCheque c = bom;
        c.*campo = valor;
        return c;
    };
    const Caso casos[] = {
        {"consumer", bom, 1, "Não Aceito cheque de cliente sem cadastro"},
        {"date", com(&sale::DadosCheque::vencimento, "//"), 3, "Vencimento Cheque invalido"},
        {"number", com(&sale::DadosCheque::numero, "  "), 3, "Numero Cheque invalido"},
        {"bank", com(&sale::DadosCheque::banco, ""), 3, "Nome Banco invalido"},
        {"document", com(&sale::DadosCheque::documento, ""), 3, "Documento Emissor Cheque"},
        {"name", com(&sale::DadosCheque::nome, ""), 3, "Nome Emissor Cheque"},
        {"thousands", com(&sale::DadosCheque::valor, "1.200,00"), 3, "Valor do Cheque Invalido"},
        {"text", com(&sale::DadosCheque::valor, "mil"), 3, "Valor do Cheque Invalido"},
        {"beyond money", com(&sale::DadosCheque::valor, "99999999999999999999"), 3,
         "Valor do Cheque Invalido"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        dialogs_->clear();
        sale::TPagamento p;
        p.IniciarPagamento(1, c.pessoa, 1200, true, "Compra", 1);
        // A refused amount is told apart: its edit takes the focus back.
        const bool doValor = std::string_view(c.mensagem) == "Valor do Cheque Invalido";
        EXPECT_EQ(p.RegistrarCheque(c.cheque), doValor ? Registro::ValorRecusado : Registro::Recusado);
        EXPECT_EQ(textos(), Textos{c.mensagem});
    }
    sale::TPagamento p = pagamento(1200);
    EXPECT_EQ(p.RegistrarCheque(com(&sale::DadosCheque::valor, "0,00")), Registro::Ignorado);
    ASSERT_EQ(p.RegistrarCheque(bom), Registro::Lancado);
    const json::Object linha = sale::LinhaParaJson(p.Linhas()[0]);
    EXPECT_EQ(
        linha.toJson(),
        "{\"valor\":1200,\"display\":\"Cheque: 10\\/01\\/2027\",\"moeda_id\":null,\"cambio\":null,"
        "\"valor_moeda\":null,\"tipo_liquidacao\":\"cheque\",\"pdv_id\":null,\"hibrido_baixa_id\":null,"
        "\"cartao_bandeira_id\":null,\"vale_id\":null,\"cheque_numero\":\"000123\",\"cheque_pessoa_id\":3,"
        "\"cheque_cpf_cnpj\":\"123.456.789-09\",\"cheque_emitente\":\"Fulano\",\"cheque_agencia\":\"0001\","
        "\"cheque_conta\":\"4455\",\"cheque_agencia_digito\":\"2\",\"cheque_conta_digito\":\"7\","
        "\"chequeBanco\":\"Banco X\",\"cheque_vencimento\":\"2027-01-10\",\"cartao_nsu\":null,"
        "\"cartao_parcela\":null,\"codigo_vale_presente\":null}");
}

// ---------------------------------------------------------------------------------------------
// The settlement's JSON

TEST_F(PagamentoTest, GerarQuitacaoAddsTheChangeAndStampsTheSettlement) {
    auto pago = [&] {
        sale::TPagamento p = pagamento(100);
        EXPECT_EQ(p.RegistrarCredito("50", &visa_, " 77 ", "2"), Registro::Lancado);
        EXPECT_EQ(p.RegistrarEfetivo("62,50", &real_, 1), Registro::Lancado);
        return p;
    };
    {
        sale::TPagamento p = pago();
        const json::Array a = p.GerarQuitacao(-1, 9, false);
        ASSERT_EQ(a.size(), 2u);
        for (const json::Value& v : a) {
            EXPECT_TRUE(v.asObject()["pdv_id"].isNull());
            EXPECT_TRUE(v.asObject()["hibrido_baixa_id"].isNull());
        }
        EXPECT_EQ(a[0].asObject()["cartao_nsu"].asString(), "77");
        EXPECT_EQ(a[0].asObject()["display"].asString(), "Crédito(Visa)");
    }
    // The totals once the change line is among the lines: paid exactly what was due, nothing
    // missing, no change left.
    const auto quitado = [](const sale::TPagamento& p) {
        EXPECT_EQ(p.ValorPagoTotal(), pdv::platform::format::paraFixo(100));
        EXPECT_EQ(p.ValorPago(), pdv::platform::format::paraFixo(100));
        EXPECT_EQ(p.ValorTroco(), 0);
        EXPECT_EQ(p.ValorFaltante(), 0);
        EXPECT_EQ(p.TotalEfetivo(), pdv::platform::format::paraFixo(62.5));
        EXPECT_EQ(p.TotalDoTipo("troco"), pdv::platform::format::paraFixo(-12.5));
        EXPECT_EQ(p.TextoDisplay("#0.00"), "Pago");
    };
    {
        sale::TPagamento p = pago();
        const json::Array a = p.GerarQuitacao(5, 12, false);
        quitado(p);
        ASSERT_EQ(a.size(), 3u);
        const json::Object& troco = a[2].asObject();
        EXPECT_EQ(troco["tipo_liquidacao"].asString(), "troco");
        EXPECT_EQ(troco["display"].asString(), "troco");
        EXPECT_DOUBLE_EQ(troco["valor"].asNumber(), -12.5);
        for (const json::Value& v : a) {
            EXPECT_EQ(v.asObject()["pdv_id"].asInteger(), 5);
            EXPECT_EQ(v.asObject()["hibrido_baixa_id"].asInteger(), 12);
        }
        // A second call (a retry of the saving) adds no second change line.
        EXPECT_EQ(p.GerarQuitacao(5, 13, false).size(), 3u);
        EXPECT_EQ(p.GerarQuitacao(-1, 0, false).size(), 3u);
        quitado(p);
    }
    {
        sale::TPagamento p = pago();
        const json::Array a = p.GerarQuitacao(5, 12, true);
        ASSERT_EQ(a.size(), 2u);
        EXPECT_EQ(a[1].asObject()["pdv_id"].asInteger(), 5);
        EXPECT_DOUBLE_EQ(pdv::platform::format::deFixo(p.ValorTroco()), 12.5);
    }
}

// ---------------------------------------------------------------------------------------------
// Vouchers on the sample back office

TEST_F(PagamentoTest, CreditVoucherIsTakenWholeAndOnlyOnce) {
    sale::TPagamento p = pagamento(40);
    dialogs_->answer(true);
    EXPECT_TRUE(p.LancarValeCredito(" 5001 "));
    ASSERT_EQ(p.Linhas().size(), 1u);
    EXPECT_EQ(p.Linhas()[0].tipo_liquidacao, "vale");
    EXPECT_EQ(p.Linhas()[0].vale_id, 101);
    EXPECT_EQ(p.Linhas()[0].display, "Vale Credito  5001 ");
    EXPECT_DOUBLE_EQ(pdv::platform::format::deFixo(p.Linhas()[0].valor),
                     50);  // the whole voucher, not what was missing
    EXPECT_EQ(textos(), Textos{"Registrar Vale\rValor:R$ 50,00"});
    // The change beyond the cash lines needs the permission, which this payment has not.
    EXPECT_FALSE(p.ValidarPagamento());

    // The number is not the voucher's id: the reply's id finds it among the lines.
    dialogs_->clear();
    EXPECT_THROW(p.LancarValeCredito("5001"), SilentAbort);
    EXPECT_EQ(textos(), Textos{"Vale Ja Lançado"});
    EXPECT_EQ(p.Linhas().size(), 1u);

    // A number that is the id is refused before asking the back office again.
    dialogs_->answer(true);
    EXPECT_TRUE(p.LancarValeCredito("106"));
    dialogs_->clear();
    EXPECT_THROW(p.LancarValeCredito("106"), SilentAbort);
    EXPECT_EQ(textos(), Textos{"Vale Ja Lançado"});
    EXPECT_EQ(pedidos("/finance/voucher-credit/106"), 1);
}

TEST_F(PagamentoTest, CreditVoucherRefusals) {
    struct Caso {
        const char* numero;
        bool pergunta;
        bool abort;
        bool limpa;
        Textos mensagens;
    };
    const Caso casos[] = {
        {"", false, false, false, {"Numero do vale não informado"}},
        {"5002", false, true, false, {"Vale Credito BLOQUEADO"}},
        {"5003", false, true, false, {"Vale Credito Ja UTILIZADO"}},
        {"5004", false, true, false, {"Vale Credito Ja CANCELADO"}},
        {"5005", true, false, false, {"Registrar Vale\rValor:R$ 0,00", "Vale crédito com saldo zero "}},
        {"9999", false, false, true, {"Vale Invalido: {\"msg\":\"Vale não localizado\"}"}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.numero);
        dialogs_->clear();
        if (c.pergunta) dialogs_->answer(true);
        sale::TPagamento p = pagamento(40);
        if (c.abort) {
            EXPECT_THROW(p.LancarValeCredito(c.numero), SilentAbort);
        } else {
            EXPECT_EQ(p.LancarValeCredito(c.numero), c.limpa);
        }
        EXPECT_EQ(textos(), c.mensagens);
        EXPECT_TRUE(p.Linhas().empty());
    }
    // Declined by the operator: nothing registered, the number is cleared.
    dialogs_->clear();
    dialogs_->answer(false);
    sale::TPagamento p = pagamento(40);
    EXPECT_TRUE(p.LancarValeCredito("5001"));
    EXPECT_TRUE(p.Linhas().empty());
}

TEST_F(PagamentoTest, GiftVoucherTakesAtMostWhatIsMissing) {
    // 30,00 missing of a balance of 100,00.
    sale::TPagamento p = pagamento(130);
    ASSERT_EQ(p.RegistrarEfetivo("100", &real_, 1), Registro::Lancado);
    dialogs_->answer(true);
    EXPECT_TRUE(p.LancarValePresente(" 7000000000042 "));
    ASSERT_EQ(p.Linhas().size(), 2u);
    const sale::LinhaPagamento& l = p.Linhas()[1];
    EXPECT_EQ(l.display, "Vale Presente 7000000000042 Saldo : R$ 70,00");
    EXPECT_DOUBLE_EQ(pdv::platform::format::deFixo(l.valor), 30);
    EXPECT_EQ(l.vale_id, 42);
    EXPECT_EQ(l.codigo_vale_presente, "7000000000042");
    EXPECT_EQ(textos(), Textos{"Registrar Vale\rValor:R$ 100,00"});
    dialogs_->clear();
    EXPECT_THROW(p.LancarValePresente("7000000000042"), SilentAbort);
    EXPECT_EQ(textos(), Textos{"Vale Presente Ja Lançado"});

    // 150,00 missing: the whole balance, no balance text.
    sale::TPagamento q = pagamento(150);
    dialogs_->answer(true);
    EXPECT_TRUE(q.LancarValePresente("7000000000042"));
    EXPECT_EQ(q.Linhas()[0].display, "Vale Presente 7000000000042");
    EXPECT_DOUBLE_EQ(pdv::platform::format::deFixo(q.Linhas()[0].valor), 100);
}

// A voucher spent in part answers, at the next check, what is left: the sale that spent it (its
// settlement as the terminal sends it) reaches the back office, and the next sale can take at most
// the rest.
TEST_F(PagamentoTest, AGiftVoucherSpentInPartAnswersWhatIsLeft) {
    sale::TPagamento p = pagamento(30);
    dialogs_->answer(true);
    ASSERT_TRUE(p.LancarValePresente("7000000000042"));
    const json::Array quitacao = p.GerarQuitacao(1, 9, false);
    json::Object venda;
    venda.put("pagamento", quitacao);
    pdv::test::uploadStore(backoffice_.server()).store("T", "venda", json::Object{{"venda", venda}}.toJson());

    sale::TPagamento q = pagamento(150);
    dialogs_->answer(true);
    ASSERT_TRUE(q.LancarValePresente("7000000000042"));
    EXPECT_DOUBLE_EQ(pdv::platform::format::deFixo(q.Linhas()[0].valor), 70);

    // Spent once more, to the last cent: nothing is left to take.
    json::Object resto;
    resto.put("pagamento", q.GerarQuitacao(1, 10, false));
    pdv::test::uploadStore(backoffice_.server()).store("T", "venda", json::Object{{"venda", resto}}.toJson());
    sale::TPagamento r = pagamento(10);
    dialogs_->clear();
    EXPECT_FALSE(r.LancarValePresente("7000000000042"));
    EXPECT_TRUE(r.Linhas().empty());
    EXPECT_EQ(textos(), Textos{"Vale presente sem saldo !!!"});
}

TEST_F(PagamentoTest, GiftVoucherRefusals) {
    struct Caso {
        const char* codigo;
        bool venda;
        double pagoAntes;
        bool pergunta;
        bool abort;
        Textos mensagens;
        const char* resposta = nullptr;  // the back office's reply, when not the sample's own
    };
    // A balance of nothing or below it is refused before the operator is asked to register it.
    const Caso casos[] = {
        {"7000000000042", false, 0, false, false, {"Operação valida somente para Venda"}},
        {" ", true, 0, false, false, {"Numero do vale presente não informado"}},
        {"7000000000028", true, 0, false, true, {"Vale Presente BLOQUEADO"}},
        {"7000000000059", true, 0, false, true, {"Vale Presente Livre"}},
        {"7000000000011", true, 0, false, false, {"Vale presente sem saldo !!!"}},
        {"7000000000073",
         true,
         0,
         false,
         false,
         {"Vale presente sem saldo !!!"},
         R"({"id": 73, "codigo": "7000000000073", "tipo_vale_presente": "C", "status": "A", "saldo": -5})"},
        {"7000000000042",
         true,
         100,
         true,
         false,
         {"Registrar Vale\rValor:R$ 100,00", "Valor Ja liquidado !!!"}},
        {"404", true, 0, false, false, {"Vale Presente Invalido"}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.codigo);
        dialogs_->clear();
        if (c.pergunta) dialogs_->answer(true);
        if (c.resposta) backoffice_.failNext(200, c.resposta, 1, "/finance/gift-voucher/");
        sale::TPagamento p = pagamento(100, 1, c.venda);
        if (c.pagoAntes > 0) {
            ASSERT_EQ(p.RegistrarEfetivo(std::to_string(int(c.pagoAntes)), &real_, 1), Registro::Lancado);
        }
        const std::size_t antes = p.Linhas().size();
        if (c.abort) {
            EXPECT_THROW(p.LancarValePresente(c.codigo), SilentAbort);
        } else {
            p.LancarValePresente(c.codigo);
        }
        EXPECT_EQ(textos(), c.mensagens);
        EXPECT_EQ(p.Linhas().size(), antes);
    }
}

// ---------------------------------------------------------------------------------------------
// Cashback

TEST_F(PagamentoTest, CashbackFiguresAndCeiling) {
    const json::Object venda = json::parseObject(R"({"itens": [
        {"vl_produtos": 100, "vl_desconto": 0, "aliq_cashback": 2, "cachBackEstimado": 1.8},
        {"vl_produtos": 50, "vl_desconto": 5, "aliq_cashback": 0},
        {"vl_produtos": 20, "vl_desconto": 0, "aliq_cashback": 0}]})");
    sale::TPagamento p = pagamento(500);
    ASSERT_EQ(p.RegistrarEfetivo("10", &real_, 1), Registro::Lancado);
    p.CalcularCashback(venda, 10);
    // Products without a discount of their own lose the order's 10 %.
    EXPECT_DOUBLE_EQ(pdv::platform::format::deFixo(p.Cashback.TotalProdutosCashback), 90);
    EXPECT_DOUBLE_EQ(pdv::platform::format::deFixo(p.Cashback.TotalProdutosSemCashback), 68);
    EXPECT_DOUBLE_EQ(pdv::platform::format::deFixo(p.Cashback.CashbackEstimado), 1.8);
    EXPECT_EQ(p.Cashback.CashbackLancado, 0);

    const std::string mascara = pdv::startup::Sessao().MascaraTotalizador(true);
    std::string rotulo;
    // A ceiling of 150 % shows 150 and allows 100 % of the products (158), not 237.
    ASSERT_TRUE(p.AplicarTetoCashback(150, 1000, mascara, rotulo));
    EXPECT_EQ(rotulo, "( 150 %)R$ 158,00");
    EXPECT_DOUBLE_EQ(pdv::platform::format::deFixo(p.Cashback.CashbackUtilizavel), 158);
    // The available cashback bounds it.
    ASSERT_TRUE(p.AplicarTetoCashback(50, 12.5, mascara, rotulo));
    EXPECT_DOUBLE_EQ(pdv::platform::format::deFixo(p.Cashback.CashbackUtilizavel), 12.5);
    EXPECT_FALSE(p.AplicarTetoCashback(0, 12.5, mascara, rotulo));
    EXPECT_EQ(textos(), Textos{"Não possui teto informado para uso cashback"});

    dialogs_->clear();
    EXPECT_EQ(p.LancarCashback("0"), Registro::Recusado);
    EXPECT_EQ(p.LancarCashback("12,51"), Registro::Recusado);
    EXPECT_EQ(p.LancarCashback("12,50"), Registro::Lancado);
    EXPECT_EQ(textos(), (Textos{"Valor Invalido!", "Saldo Insuficiente/ Ou superior A Pagar!"}));
    EXPECT_EQ(p.Linhas().back().display, "CashBack");
    // What was used counts against the next use.
    p.CalcularCashback(venda, 10);
    EXPECT_DOUBLE_EQ(pdv::platform::format::deFixo(p.Cashback.CashbackLancado), 12.5);
    ASSERT_TRUE(p.AplicarTetoCashback(50, 12.5, mascara, rotulo));
    EXPECT_EQ(p.Cashback.CashbackUtilizavel, 0);
}

}  // namespace
