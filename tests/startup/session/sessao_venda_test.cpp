// The session's sales, return, currency and fiscal parameters against the sample shop, the
// document numbers of the fiscal series and the masks built from them.
#include <gtest/gtest.h>

#include <algorithm>
#include <latch>
#include <thread>
#include <vector>

#include "platform/dialogs/dialogs.h"
#include "startup/base/sync_flags.h"
#include "startup/database/first_row.h"
#include "startup/database/quv_conexao.h"
#include "startup/loja_importada.h"
#include "startup/session/rotinas_entrada.h"
#include "startup/session/tobrik_pdv_sessao.h"

using namespace pdv::startup;
using pdv::test::LojaImportada;
using Abort = pdv::platform::dialogs::SilentAbort;

namespace {

class SessaoVendaTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(loja_.ok); }
    LojaImportada loja_;
};

TEST_F(SessaoVendaTest, ParametrosDaLojaExemplo) {
    TSessao& s = Sessao();
    EXPECT_EQ(s.ProdutoTrocaId(), "261");
    EXPECT_FALSE(s.VendaSemEstoque());
    EXPECT_FALSE(s.PermitirEditarPrecoCondicional());
    EXPECT_FALSE(s.CashbackAtivo());
    EXPECT_EQ(s.Cashback(), 0);
    EXPECT_TRUE(s.GerarNfceCartao());
    EXPECT_FALSE(s.GerarNfcePix());
    EXPECT_FALSE(s.GerarNfceCrediario());
    EXPECT_EQ(s.CondicionalDias(), 7);
    EXPECT_EQ(s.PrazoValidadeOrcamento(), 10);
    EXPECT_FALSE(s.ExigirLiberacaoSenha());
    EXPECT_EQ(s.CodigoBalanca(), "2CCCCCCTTTTTD");
    EXPECT_EQ(s.ModeloPromissoria(), "cupom");
    EXPECT_FALSE(s.InformarVendedor());
    EXPECT_EQ(s.Mensagem1(), "Trocas somente com a etiqueta e em até 30 dias.");
    EXPECT_EQ(s.Mensagem2(), "Obrigado pela preferência!");
    EXPECT_EQ(s.CasasDecimaisTotalizador(), 2);
    EXPECT_EQ(s.CasasDecimaisUnitario(), 2);
    EXPECT_EQ(s.CasasDecimaisQuantidade(), 3);
    EXPECT_EQ(s.MsgReportDevolucao(), "Vale válido por 90 dias a partir da emissão.");
    EXPECT_EQ(s.DevolucaoDisplay(), "Devolução de mercadoria");
    EXPECT_EQ(s.DiasMaximoDevolucao(), 30);
    EXPECT_EQ(s.SchemaInfoId(), "loja-exemplo");
    EXPECT_EQ(s.MoedaPadraoId(), 1);
    EXPECT_EQ(s.SimboloMoeda(), "R$");
    EXPECT_EQ(
        s.ParametrosFiscais().toJson(),
        R"({"csosn":"","cst_pis":"01","cst_cofins":"01","cst_icms":"00","cst_ipi":"53","aliq_pis":1.65,)"
        R"("aliq_cofins":7.6,"aliq_ipi":0,"aliq_icms":18,"cfop_estadual":5102,"cfop_interestadual":6102,)"
        R"("info_fisco":"","regime_id":3,"uf":"SP"})");
    EXPECT_EQ(s.SerieFiscal(3, false), "3");
    EXPECT_EQ(s.SerieFiscal(4, false), "4");
    EXPECT_EQ(s.SerieFiscal(2, true), "1");
    EXPECT_EQ(s.EmpresaSerieFiscal(3), 1);
    EXPECT_EQ(s.TipoEmissao(3), "normal");

    EXPECT_EQ(s.MascaraTotalizador(false), "#,##0.00,");
    EXPECT_EQ(s.MascaraTotalizador(true), "R$ #,##0.00,");
    EXPECT_EQ(s.MascaraMilhar(), "#,#######");
    EXPECT_EQ(s.MascaraPercentual(true), "% #0.00,");
    EXPECT_EQ(s.MascaraPercentual(false), "#0.00,");
    EXPECT_EQ(s.FormatoDataHora(), "dd/mm/yyyy hh:mm");
    EXPECT_EQ(s.ConverterData("2026-03-10T15:30:00.000Z").toString("dd/MM/yyyy HH:mm"), "10/03/2026 12:30");
    EXPECT_TRUE(loja_.dialogs->texts().empty());
}

TEST_F(SessaoVendaTest, TextosComparadosComoOPedem) {
    LojaImportada::executar(
        "update parametros_venda set codigo_produto_troca_id = '', venda_sem_estoque = ' true',"
        " exigir_liberacao_senha = ' true ', informar_vendedor = 'True', cashback = null,"
        " cashback_ativo = 'true', condicional_dias = 'sete', codigo_balanca = '  2CCCCCCVVVVVD ',"
        " mensagem_1 = null");
    LojaImportada::executar("update parametros_devolucao set dias_maximodevolucao = '30 dias'");
    TSessao& s = Sessao();
    EXPECT_EQ(s.ProdutoTrocaId(), "0");
    EXPECT_FALSE(s.VendaSemEstoque());  // not trimmed
    EXPECT_TRUE(s.ExigirLiberacaoSenha());
    EXPECT_FALSE(s.InformarVendedor());  // case-sensitive
    EXPECT_EQ(s.Cashback(), 0);
    EXPECT_TRUE(s.CashbackAtivo());
    EXPECT_EQ(s.CondicionalDias(), 0);
    EXPECT_EQ(s.CodigoBalanca(), "2CCCCCCVVVVVD");
    EXPECT_EQ(s.Mensagem1(), "");
    EXPECT_EQ(s.DiasMaximoDevolucao(), 0);
    LojaImportada::executar("update parametros_venda set codigo_produto_troca_id = 'abc', cashback = 2.5");
    EXPECT_EQ(s.ProdutoTrocaId(), "0");
    EXPECT_EQ(s.Cashback(), 2.5);
}

TEST_F(SessaoVendaTest, EtiquetaDeBalancaPeloLayoutDaLoja) {
    // The sample shop's layout is 2CCCCCCTTTTTD: a 13-digit label of the prefix 2 carries the code
    // and the total.
    std::string texto = "2001234123456";
    double q = 0;
    bool porValor = false;
    LerQuantidadeCodigo(texto, q, porValor);
    EXPECT_EQ(texto, "001234");
    EXPECT_DOUBLE_EQ(q, 123.45);
    EXPECT_TRUE(porValor);

    LojaImportada::executar("update parametros_venda set codigo_balanca = '2CCCCC0PPPPPD'");
    std::string codigo;
    LerEtiquetaBalanca("2012340015009", codigo, q, porValor);
    EXPECT_EQ(codigo, "01234");
    EXPECT_DOUBLE_EQ(q, 1.5);
    EXPECT_FALSE(porValor);

    releaseSession();  // without a session labels are not decoded
    texto = "2001234123456";
    LerQuantidadeCodigo(texto, q, porValor);
    EXPECT_EQ(texto, "2001234123456");
}

TEST_F(SessaoVendaTest, CachesValemAteLimparCache) {
    TSessao& s = Sessao();
    EXPECT_EQ(s.SimboloMoeda(), "R$");
    EXPECT_EQ(s.CasasDecimaisTotalizador(), 2);
    EXPECT_EQ(s.CasasDecimaisQuantidade(), 3);
    const std::string fiscais = s.ParametrosFiscais().toJson();

    LojaImportada::executar("update moeda set simbolo = ' US$ ' where id = 2");
    LojaImportada::executar("update parametros_geral set moeda_padrao_id = 2");
    LojaImportada::executar(
        "update parametros_venda set casadecimal_totalizador = 0, casadecimal_quantidade = 4");
    LojaImportada::executar("update parametros_fiscal set cst_icms = '20', aliq_icms = 12");
    EXPECT_EQ(s.SimboloMoeda(), "R$");
    EXPECT_EQ(s.MoedaPadraoId(), 1);
    EXPECT_EQ(s.MascaraTotalizador(true), "R$ #,##0.00,");

    s.LimparCache();
    EXPECT_EQ(s.MoedaPadraoId(), 2);
    EXPECT_EQ(s.SimboloMoeda(), "US$");
    EXPECT_EQ(s.CasasDecimaisQuantidade(), 4);
    EXPECT_EQ(s.MascaraTotalizador(false), "#,##0.,");  // whole numbers only
    EXPECT_EQ(s.MascaraTotalizador(true), "US$ #,##0.,");
    // The fiscal defaults are read once per process.
    EXPECT_EQ(s.ParametrosFiscais().toJson(), fiscais);
}

TEST_F(SessaoVendaTest, DestinoDaVenda) {
    LojaImportada::executar("update pessoas set finalidade_id = 2, regime_tributacao_id = 3 where id = 2");
    LojaImportada::executar("update pessoas_endereco set uf = ' mg ' where id = 1");
    LojaImportada::executar(
        "insert into vendas (hibrido_id, cliente_id, cliente_endereco_id, empresa_id) values"
        " (901, 2, 1, 1), (902, 2, null, 1), (903, null, null, 1), (904, 2, 2, 1)");
    LojaImportada::executar("update pessoas_endereco set uf = '' where id = 2");
    TSessao& s = Sessao();
    EXPECT_EQ(s.DestinoVenda("901"),
              R"({"finalidade_id":2,"regime_tributacao_id":3,"uf_destino":"MG","uf_emissor":"SP"})");
    EXPECT_EQ(s.DestinoVenda("902"),
              R"({"finalidade_id":2,"regime_tributacao_id":3,"uf_destino":"SP","uf_emissor":"SP"})");
    EXPECT_EQ(s.DestinoVenda("904"),
              R"({"finalidade_id":2,"regime_tributacao_id":3,"uf_destino":"SP","uf_emissor":"SP"})");
    EXPECT_EQ(s.DestinoVenda("903"), "{}");  // a sale without customer
    EXPECT_EQ(s.DestinoVenda("' or 1=1 --"), "{}");

    // Keys of no row, a text key and a digit text (stored as the number); under a memo the joined
    // rows are kept, and a change of the sale's keys or of those rows is seen.
    FirstRow::Memo memo;
    LojaImportada::executar(
        "insert into vendas (hibrido_id, cliente_id, cliente_endereco_id, empresa_id) values"
        " (905, 2, 0, 1), (906, 99, 1, 1), (907, 'x', 1, 1), (908, '2', 1, 1)");
    const std::string mg =
        R"({"finalidade_id":2,"regime_tributacao_id":3,"uf_destino":"MG","uf_emissor":"SP"})";
    EXPECT_EQ(s.DestinoVenda("905"),
              R"({"finalidade_id":2,"regime_tributacao_id":3,"uf_destino":"SP","uf_emissor":"SP"})");
    EXPECT_EQ(s.DestinoVenda("906"), "{}");
    EXPECT_EQ(s.DestinoVenda("907"), "{}");
    EXPECT_EQ(s.DestinoVenda("908"), mg);
    TConexao c;
    c.Executar("update vendas set cliente_endereco_id = 1 where hibrido_id = 905", {});
    EXPECT_EQ(s.DestinoVenda("905"), mg);
    c.Executar("update pessoas_endereco set uf = 'rj' where id = 1", {});
    EXPECT_EQ(s.DestinoVenda("905"),
              R"({"finalidade_id":2,"regime_tributacao_id":3,"uf_destino":"RJ","uf_emissor":"SP"})");
}

TEST_F(SessaoVendaTest, ProximoDocumentoDaSerie) {
    TSessao& s = Sessao();
    LojaImportada::executar("update serie_fiscal set documento = 41 where id = 3");
    LojaImportada::executar("update serie_fiscal set documento = null where id = 4");
    SincronizarDados = false;
    SincronizarImagens = false;
    EXPECT_EQ(s.ProximoDocumento(3), 42);
    EXPECT_EQ(LojaImportada::valor("select documento from serie_fiscal where id = 3"), "42");
    // Like every session read, taking a number asks for the back office's news.
    EXPECT_TRUE(SincronizarDados);
    EXPECT_TRUE(SincronizarImagens);
    EXPECT_EQ(s.ProximoDocumento(4), 1);
    EXPECT_EQ(LojaImportada::valor("select documento from serie_fiscal where id = 4"), "1");
    EXPECT_EQ(s.ProximoDocumento(4), 2);
    EXPECT_EQ(s.ProximoDocumento(2), 1);  // the sample's series start at 0
    EXPECT_TRUE(loja_.dialogs->texts().empty());

    // A series that does not exist is an error, not number 1.
    EXPECT_THROW(s.ProximoDocumento(99), Abort);
    EXPECT_EQ(loja_.dialogs->texts(), std::vector<std::string>{"Série fiscal 99 não encontrada"});
    EXPECT_EQ(LojaImportada::valor("select count(*) from serie_fiscal where id = 99"), "0");
    EXPECT_EQ(s.ProximoDocumento(3), 43);  // nothing left half-done

    loja_.dialogs->clear();
    EXPECT_THROW(s.SerieFiscal(9, false), Abort);
    EXPECT_THROW(s.EmpresaSerieFiscal(9), Abort);
    EXPECT_EQ(loja_.dialogs->texts(),
              std::vector<std::string>(2, "Modelo De Documento Default não definido"));
}

TEST_F(SessaoVendaTest, DuasThreadsTomamNumerosSemRepetirNemPular) {
    constexpr int kPorThread = 300;
    std::vector<int64_t> a, b;
    std::exception_ptr erroA, erroB;
    std::latch largada(2);  // both threads start taking numbers together
    auto tomar = [&largada](std::vector<int64_t>& numeros, std::exception_ptr& erro) {
        largada.arrive_and_wait();
        try {
            for (int i = 0; i < kPorThread; ++i)
                numeros.push_back(Sessao().ProximoDocumento(3));
        } catch (...) {
            erro = std::current_exception();
        }
    };
    std::thread t1(tomar, std::ref(a), std::ref(erroA));
    std::thread t2(tomar, std::ref(b), std::ref(erroB));
    t1.join();
    t2.join();
    ASSERT_FALSE(erroA);
    ASSERT_FALSE(erroB);

    EXPECT_TRUE(std::is_sorted(a.begin(), a.end()));
    EXPECT_TRUE(std::is_sorted(b.begin(), b.end()));
    std::vector<int64_t> todos(a);
    todos.insert(todos.end(), b.begin(), b.end());
    std::sort(todos.begin(), todos.end());
    std::vector<int64_t> esperados(2 * kPorThread);
    for (std::size_t i = 0; i < esperados.size(); ++i)
        esperados[i] = static_cast<int64_t>(i + 1);
    EXPECT_EQ(todos, esperados);
    EXPECT_EQ(LojaImportada::valor("select documento from serie_fiscal where id = 3"),
              std::to_string(2 * kPorThread));
}

}  // namespace
