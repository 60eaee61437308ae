// The store-credit collection and gift vouchers against the sample back office: the totals of the
// instalments as the operator takes amounts and waives interest and fine, the approval request of
// a waiver, the settlement (body, protocol, what stays open afterwards, its receipt), the approval
// log queued for upload, and a gift voucher's check and history.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "accounts/crediario.h"
#include "accounts/vale_presente.h"
#include "platform/json/json.h"
#include "printing/sessao_servicos.h"
#include "startup/approval/controller_liberacao.h"
#include "startup/session/tobrik_pdv_sessao.h"
#include "terminal_caixa.h"

namespace {

namespace accounts = pdv::accounts;
namespace json = pdv::platform::json;
using accounts::TCrediario;
using pdv::startup::Sessao;
using pdv::test::loja::sql;
using pdv::test::loja::valor;

class CrediarioTest : public pdv::test::TerminalCaixaTest {
  protected:
    // Types an amount into a row as the instalment dialog leaves it.
    static void pagar(TCrediario& c, int linha, int64_t valor4) {
        c.qPendencias.setRecNo(linha + 1);
        c.qPendencias.field("valor_pago").setCurrency(valor4);
        c.qPendencias.post();
    }
    static void dispensar(TCrediario& c, int linha, bool ligar) {
        c.qPendencias.setRecNo(linha + 1);
        c.DispensarJuros(ligar);
    }
    static int64_t campo(const TCrediario& c, int linha, const char* nome) {
        return c.qPendencias.cell(linha, c.qPendencias.fieldIndex(nome)).asCurrency();
    }
};

// Customer 2 owes 31,44 (30,52 + 0,31 interest + 0,61 fine), 30,52 and 30,53. An amount above
// what is due is cut to it, a negative one is 0; "Total Pagar" is the general total plus the
// additions; a waiver lowers the instalment and the additions by its interest and fine, and
// switched off restores them; only a waived instalment being paid counts as waived.
TEST_F(CrediarioTest, TotaisEDispensa) {
    TCrediario c;
    ASSERT_TRUE(c.Carregar("2"));
    ASSERT_EQ(c.qPendencias.recordCount(), 3);
    EXPECT_EQ(c.Hash.size(), 32u);
    TCrediario::Totais t = c.RecalcularTotais();
    EXPECT_EQ(t.geral, 915'700);
    EXPECT_EQ(t.acrescimo, 9'200);
    EXPECT_EQ(t.pagar, 924'900);
    EXPECT_EQ(t.pago, 0);
    EXPECT_EQ(t.pendente, 924'900);

    // A waived instalment that is not being paid waives nothing.
    dispensar(c, 0, true);
    c.RecalcularTotais();
    EXPECT_FALSE(c.PrecisaLiberacao());
    dispensar(c, 0, false);

    pagar(c, 0, 1'000'000);
    pagar(c, 1, -50'000);
    pagar(c, 2, 100'000);
    t = c.RecalcularTotais();
    EXPECT_EQ(campo(c, 0, "valor_pago"), 314'400);
    EXPECT_EQ(campo(c, 0, "valor_pendente"), 0);
    EXPECT_EQ(campo(c, 1, "valor_pago"), 0);
    EXPECT_EQ(campo(c, 1, "valor_pendente"), 305'200);
    EXPECT_EQ(campo(c, 2, "valor_pendente"), 205'300);
    EXPECT_EQ(t.pago, 414'400);
    EXPECT_EQ(c.TotalPago, 414'400);
    EXPECT_FALSE(c.PrecisaLiberacao());

    dispensar(c, 0, true);
    t = c.RecalcularTotais();
    EXPECT_EQ(campo(c, 0, "valor_pagar"), 305'200);
    EXPECT_EQ(campo(c, 0, "valor_juros"), 0);
    EXPECT_EQ(t.acrescimo, 0);
    EXPECT_EQ(t.pagar, 915'700);
    EXPECT_EQ(c.TotalJurosDispensado, 3'100);
    EXPECT_EQ(c.TotalMultaDispensada, 6'100);
    EXPECT_TRUE(c.PrecisaLiberacao());
    // The amount paid is cut to the waived amount due.
    EXPECT_EQ(campo(c, 0, "valor_pago"), 305'200);

    pdv::startup::tLiberacao l;
    c.PrepararLiberacao(l, "Maria");
    EXPECT_EQ(l.Tipo, 9);
    EXPECT_EQ(l.Hash, c.Hash);
    const std::string detalhes = l.TextoDetalhes();
    EXPECT_NE(detalhes.find("Total Dispensa: " + Sessao().DinheiroNaTela(0.92)), std::string::npos)
        << detalhes;
    EXPECT_NE(detalhes.find("Valor Pago: " + Sessao().DinheiroNaTela(30.52)), std::string::npos) << detalhes;
    EXPECT_NE(detalhes.find("Dias Atraso: 10"), std::string::npos) << detalhes;
    // One instalment's lines: the waived one not being paid has none.
    EXPECT_EQ(detalhes.find("Vencimento"), detalhes.rfind("Vencimento"));

    dispensar(c, 0, false);
    t = c.RecalcularTotais();
    EXPECT_EQ(campo(c, 0, "valor_pagar"), 314'400);
    EXPECT_EQ(t.acrescimo, 9'200);
}

// Instalments whose sum money cannot hold give totals that say so: every total 0 and nothing to
// pay, never a wrapped figure.
TEST_F(CrediarioTest, TotaisAlemDoDinheiro) {
    TCrediario c;
    ASSERT_TRUE(c.Carregar("2"));
    for (int linha : {0, 1}) {
        c.qPendencias.setRecNo(linha + 1);
        for (const char* campo : {"valor", "valor_pagar"})
            c.qPendencias.field(campo).setCurrency(9'000'000'000'000'000'000);  // 900.000.000.000.000,00
        c.qPendencias.post();
    }
    pagar(c, 0, 1'000'000);
    TCrediario::Totais t = c.RecalcularTotais();
    EXPECT_FALSE(t.cabe);
    EXPECT_EQ(t.geral, 0);
    EXPECT_EQ(t.pagar, 0);
    EXPECT_EQ(t.pendente, 0);
    EXPECT_EQ(c.TotalPago, 0);

    // One of them back within money: the totals hold again.
    c.qPendencias.setRecNo(2);
    for (const char* campo : {"valor", "valor_pagar"})
        c.qPendencias.field(campo).setCurrency(305'200);
    c.qPendencias.post();
    t = c.RecalcularTotais();
    EXPECT_TRUE(t.cabe);
    EXPECT_EQ(t.pago, 1'000'000);
    EXPECT_EQ(c.TotalPago, 1'000'000);
}

// The settlement carries the payment lines, the register and every row being paid (a waived one
// with what it waives); the back office gives its protocol, the paid instalments leave the
// customer's open ones, and the receipt prints; the approval rows of the collection go to the
// upload queue one entry each, and none of another collection.
TEST_F(CrediarioTest, BaixaEFilaDeLiberacoes) {
    const int64_t caixa = abrirCaixa();
    TCrediario c;
    ASSERT_TRUE(c.Carregar("2"));
    pagar(c, 0, 314'400);
    pagar(c, 2, 100'000);
    dispensar(c, 0, true);
    c.RecalcularTotais();

    const json::Array liquidacoes{json::Object{{"tipo_liquidacao", "efetivo"}, {"valor", 40.52}}};
    std::string falha;
    const std::optional<int64_t> protocolo = c.EnviarBaixa(liquidacoes, caixa, falha);
    ASSERT_TRUE(protocolo) << falha;
    EXPECT_GT(*protocolo, 0);
    EXPECT_TRUE(c.Pago);
    json::Object corpo = json::parseObject(pedidos("/finance/bill/credit/pay").back().body);
    std::vector<std::string> membros;
    for (const auto& [nome, v] : corpo)
        membros.push_back(nome);
    EXPECT_EQ(membros, (std::vector<std::string>{"liquidacoes", "caixa_id", "conta_corrente_id",
                                                 "data_quitacao", "tipo_registro", "pdv_id", "itens"}));
    EXPECT_EQ(corpo["caixa_id"].asInteger(), caixa);
    EXPECT_EQ(corpo["tipo_registro"].asString(), "recebimento");
    json::Array itens = corpo["itens"].asArray();
    ASSERT_EQ(itens.size(), 2u);
    json::Object primeiro = itens[0].asObject();
    EXPECT_EQ(primeiro["financeiro_id"].asInteger(), 8101);
    EXPECT_DOUBLE_EQ(primeiro["valor_pago"].asNumber(), 30.52);
    EXPECT_TRUE(primeiro["dispensa_juros"].asBoolean());
    EXPECT_DOUBLE_EQ(primeiro["dispensas_juros_multa"].asNumber(), 0.92);
    json::Object segundo = itens[1].asObject();
    EXPECT_EQ(segundo.find("dispensas_juros_multa"), nullptr);

    TCrediario depois;
    ASSERT_TRUE(depois.Carregar("2"));
    ASSERT_EQ(depois.qPendencias.recordCount(), 2);
    EXPECT_EQ(campo(depois, 0, "valor_pagar"), 305'200);
    EXPECT_EQ(campo(depois, 1, "valor_pagar"), 205'300);

    // The receipt says who paid: the customer the settlement is for, with her address.
    dialogs_->answer(false);
    pdv::printing::ImprimirRecibo(*protocolo);
    const std::string recibo = impresso();
    EXPECT_NE(recibo.find("40,52"), std::string::npos);
    EXPECT_NE(recibo.find("CLIENTE:(2)Francisca Silva Costa"), std::string::npos) << recibo;
    EXPECT_NE(recibo.find("ENDERECO:Avenida Orosimbo Maia,91"), std::string::npos) << recibo;

    const std::string fila = valor("select count(*) from sincronizacao");
    sql("insert into log_hibrido (hash, tipo_liberacao) values (?, 'Dispensa de Juros e Multa'), (?, "
        "'outra'),"
        " (?, 'Dispensa de Juros e Multa')",
        {c.Hash, std::string("OUTRA"), c.Hash});
    c.FinalizarLiberacoes();
    EXPECT_EQ(valor("select count(*) from sincronizacao"), std::to_string(std::stoi(fila) + 2));
    EXPECT_EQ(valor("select count(*) from sincronizacao where json like '{\"logFinanceiro\":{%'"), "2");
    EXPECT_EQ(valor("select count(*) from log_hibrido where hash = ?", {c.Hash}), "0");
    EXPECT_EQ(valor("select count(*) from log_hibrido"), "1");
}

// A collection that was not paid queues nothing and still drops its approval rows; one without a
// customer touches nothing.
TEST_F(CrediarioTest, SemBaixaNadaNaFila) {
    TCrediario vazio;
    vazio.FinalizarLiberacoes();
    // A customer without open instalments: said, and no collection.
    TCrediario semPendencias;
    EXPECT_FALSE(semPendencias.Carregar("1"));
    EXPECT_EQ(semPendencias.Hash, "");
    EXPECT_EQ(textos(), std::vector<std::string>{"Nenhuma pendência para o cliente"});
    TCrediario c;
    ASSERT_TRUE(c.Carregar("3"));
    const std::string fila = valor("select count(*) from sincronizacao");
    sql("insert into log_hibrido (hash) values (?)", {c.Hash});
    c.FinalizarLiberacoes();
    EXPECT_EQ(valor("select count(*) from sincronizacao"), fila);
    EXPECT_EQ(valor("select count(*) from log_hibrido"), "0");
}

// A refused settlement says the back office's reply and leaves the collection unpaid.
TEST_F(CrediarioTest, BaixaRecusada) {
    TCrediario c;
    ASSERT_TRUE(c.Carregar("3"));
    pagar(c, 0, 10'000);
    c.RecalcularTotais();
    std::string falha;
    EXPECT_FALSE(c.EnviarBaixa(json::Array{json::Object{{"tipo_liquidacao", "efetivo"}, {"valor", 1}}},
                               424242, falha));
    EXPECT_EQ(falha, "Caixa não localizado");
    EXPECT_FALSE(c.Pago);
}

// A gift voucher is refused without a value above 0 or with a card code of 1 to 9 characters; a
// value money cannot hold is no value either, refused in the words of every typed amount.
TEST_F(CrediarioTest, ValidarValePresente) {
    struct Caso {
        std::string valor, codigo;
        accounts::CampoValePresente campo;
        const char* mensagem = nullptr;  // the field's own when not given
    };
    const std::vector<Caso> casos = {
        {"0,00", "", accounts::CampoValePresente::Valor},
        {"", "", accounts::CampoValePresente::Valor},
        {"-10,00", "", accounts::CampoValePresente::Valor},
        {"abc", "", accounts::CampoValePresente::Valor},
        {"50,00", "123456789", accounts::CampoValePresente::Codigo},
        {"50,00", " 1 ", accounts::CampoValePresente::Codigo},
        {"50,00", "1234567890", accounts::CampoValePresente::Nenhum},
        // Characters are counted, not bytes: five accented letters are five.
        {"50,00", "çãéíó", accounts::CampoValePresente::Codigo},
        {"50,00", "çãéíó12345", accounts::CampoValePresente::Nenhum},
        {"50,00", "   ", accounts::CampoValePresente::Nenhum},
        {"0,01", "", accounts::CampoValePresente::Nenhum},
        {"1.234,56", "", accounts::CampoValePresente::Nenhum},
        {"99999999999999999", "", accounts::CampoValePresente::Valor, "Valor Invalido"},
        {"1e5", "", accounts::CampoValePresente::Valor},
    };
    for (const Caso& c : casos) {
        const accounts::ValidacaoValePresente v = accounts::ValidarValePresente(c.valor, c.codigo);
        EXPECT_EQ(v.campo, c.campo) << c.valor << "|" << c.codigo;
        const char* mensagem =
            c.mensagem                                       ? c.mensagem
            : c.campo == accounts::CampoValePresente::Valor  ? "Valor Presente não informado"
            : c.campo == accounts::CampoValePresente::Codigo ? "Codigo Vale Credito Invalido"
                                                             : "";
        EXPECT_EQ(v.mensagem, mensagem);
    }
}

// A card's movements with its balance; a card without any; a second search lists only its own.
TEST_F(CrediarioTest, HistoricoValePresente) {
    pdv::platform::table::Table movimentos;
    platform::table::DefinirColunas(movimentos, accounts::CamposMovimentosValePresente());
    std::string falha;
    EXPECT_EQ(accounts::ConsultarValePresente(movimentos, " 7000000000042 ", falha),
              "Saldo Disponivel: " + Sessao().DinheiroNaTela(100));
    ASSERT_EQ(movimentos.recordCount(), 2);
    EXPECT_EQ(movimentos.cell(0, 0).asString().substr(0, 16), "2026-11-02 10:15");
    EXPECT_EQ(accounts::ConsultarValePresente(movimentos, "7000000000028", falha),
              "Saldo Disponivel: " + Sessao().DinheiroNaTela(50));
    EXPECT_EQ(movimentos.recordCount(), 1);
    EXPECT_EQ(accounts::ConsultarValePresente(movimentos, "99", falha), "Sem Movimentação ou invalido");
    EXPECT_EQ(movimentos.recordCount(), 0);
    backoffice_.failNext(500, "erro interno");
    EXPECT_FALSE(accounts::ConsultarValePresente(movimentos, "99", falha));
    EXPECT_EQ(falha, "erro interno");
}

}  // namespace
