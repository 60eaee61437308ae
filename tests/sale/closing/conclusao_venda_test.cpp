// Finishing a sale closed in the wizard, on drafts of the sample shop: what the queued document
// carries (items, finance rows, payment lines, credit voucher, cash-desk object), the NFC-e
// hand-off, the prints on a printer port that is a file, the edited quote sent with PUT, and the
// one transaction: a failure anywhere in the finish leaves the draft and the finance tables
// exactly as they were, and a retry writes everything once.
// The note's issuer group is named emit, as the layout names it: Qt's keyword must not hide it.
#define QT_NO_EMIT

#include "sale/closing/conclusao_venda.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "platform/dialogs/dialogs.h"
#include "platform/format/shop_clock.h"
#include "platform/json/json.h"
#include "platform/report/gui_application.h"
#include "platform/report/layout.h"
#include "printing/fiscal/nfce.h"
#include "printing/fiscal/nota_teste.h"
#include "printing/relatorios/carne.h"
#include "printing/relatorios/dav_espelhado.h"
#include "printing/relatorios/dav_matricial.h"
#include "printing/relatorios/promissoria.h"
#include "sale/closing/conclusao_de_teste.h"
#include "sale/closing/conversao_fiscal.h"
#include "sale/draft/venda_aberta.h"
#include "sale/item/item_add.h"
#include "startup/backoffice/backoffice.h"
#include "startup/database/estrutura.h"
#include "startup/sync/sendJsonApi.h"
#include "startup/sync/sync_thread.h"
#include "support/backoffice/prevenda_routes.h"
#include "support/backoffice/recorded_requests.h"
#include "support/backoffice/upload_routes.h"
#include "support/caminhos.h"
#include "support/fiscal_cert.h"
#include "support/relogio.h"
#include "support/shop/caixa_de_teste.h"
#include "support/shop/crediario_de_teste.h"
#include "support/shop/rascunho_de_teste.h"

namespace {

namespace json = pdv::platform::json;
namespace loja = pdv::test::loja;
namespace sale = pdv::sale;
namespace startup = pdv::startup;
namespace test = pdv::test;
using pdv::platform::dialogs::SilentAbort;
using Linhas = std::vector<std::string>;

constexpr double kCentavo = 1e-6;

class ConclusaoVendaTest : public pdv::test::VendaNoBackOfficeTest {
  protected:
    void SetUp() override {
        VendaNoBackOfficeTest::SetUp();
        test::imprimirNaPorta(porta());
    }
    void TearDown() override {
        startup::seams::printModelChooser.clear();
        startup::seams::documentLayouts.clear();
        sale::seams::promissoryReport.clear();
        sale::seams::bookletReport.clear();
        VendaNoBackOfficeTest::TearDown();
    }

    std::string porta() const { return (home_ / "cupom.prn").string(); }
    std::string impresso() const {
        return std::filesystem::exists(porta()) ? home_.read("cupom.prn") : std::string();
    }
    static int vezes(const std::string& texto, const std::string& trecho) {
        int n = 0;
        for (auto p = texto.find(trecho); p != std::string::npos; p = texto.find(trecho, p + 1))
            ++n;
        return n;
    }

    // A DAV draft with document number 123.
    int64_t venda(int64_t cliente = 2) {
        const int64_t v = novaVenda(cliente);
        loja::sql("update vendas set id = 123, documento = 123, entrada_saida = 'S' where hibrido_id = ?",
                  {v});
        return v;
    }
    static int64_t item(int64_t venda, double quantidade, double valor, const std::string& gtin = {}) {
        test::ItemDeRascunho i = test::itemDoBalcao(venda, quantidade, valor);
        i.outras.emplace_back("gtin", gtin);
        return test::gravarItem(i);
    }
    static sale::ConclusaoVenda dados(int64_t venda, double devido) {
        return test::conclusaoDeTeste(venda, devido);
    }
    static sale::TPagamento pagamento(double devido, const test::LinhasPagamento& linhas) {
        return test::pagamentoDeTeste(devido, linhas);
    }
    // The queued sale documents, in queue order.
    static std::vector<json::Object> fila() {
        std::vector<json::Object> out;
        for (const std::string& t :
             pdv::test::rows(startup::banco(), "select json from sincronizacao order by id", {}))
            out.push_back(json::parseObject(t)["venda"].asObject());
        return out;
    }
    // Every row of the draft and of the finance tables, to compare before and after.
    static Linhas retrato() {
        Linhas out;
        for (const char* t : {"vendas", "venda_itens", "financeiro", "financeiro_baixa",
                              "financeiro_baixa_itens", "financeiro_liquidacao", "sincronizacao"}) {
            for (std::string& r : pdv::test::rows(startup::banco(), std::string("select * from ") + t, {}))
                out.push_back(std::string(t) + ": " + r);
        }
        return out;
    }
    static Linhas tipos(json::Array& linhas) {
        Linhas out;
        for (json::Value& l : linhas)
            out.push_back(l.asObject().str("tipo_liquidacao") + " " + l.asObject().str("valor"));
        return out;
    }
};

// A quote (model 4) is saved and queued with no finance row, no payment, no cash-desk object and
// no voucher, whatever the frame held.
TEST_F(ConclusaoVendaTest, UmOrcamentoNaoGravaNadaFinanceiro) {
    const int64_t v = venda();
    loja::sql("update vendas set serie_id = 4 where hibrido_id = ?", {v});
    item(v, 2, 50);
    loja::sql("update quv_pdv set active_checkout = 'false'");
    startup::Sessao().LimparCache();
    sale::ConclusaoVenda d = dados(v, 100);
    d.trocoContraVale = true;
    sale::TPagamento p = pagamento(100, {{"efetivo", 120}});
    dialogs_->answer(false);  // "Reemprimir venda?"

    ASSERT_TRUE(sale::ConcluirVenda(d, p));
    std::vector<json::Object> docs = fila();
    ASSERT_EQ(docs.size(), 1u);
    json::Object& doc = docs[0];
    EXPECT_EQ(doc.str("status"), "salva");
    for (const char* arr : {"financeiro", "financeiroBaixa", "financeiroBaixaItens", "financeiroLiquidacao",
                            "pagamento", "desdobramento"})
        EXPECT_TRUE(doc.arr(arr).empty()) << arr;
    EXPECT_FALSE(doc.contains("caixaBalcao"));
    EXPECT_FALSE(doc.contains("valeCredito"));
    EXPECT_EQ(loja::contar("vendas"), 0);
    EXPECT_EQ(p.Linhas().size(), 1u);  // no change line
}

// The items as stored: a quantity of 0 ends cancelled, cashback stays only for a customer in the
// programme (the consumer never has it), the order's effective rates go on every item.
TEST_F(ConclusaoVendaTest, ItensGravadosComCancelamentoECashback) {
    struct Caso {
        int64_t cliente;
        double aliqCashback;
    };
    for (const Caso& c : {Caso{1, 0}, Caso{3, 2}}) {
        SCOPED_TRACE("cliente " + std::to_string(c.cliente));
        loja::sql("delete from sincronizacao");
        const int64_t v = venda(c.cliente);
        loja::sql("update vendas set total_cashback = 0.4 where hibrido_id = ?", {v});
        item(v, 2, 10);
        item(v, 0, 10);
        sale::ConclusaoVenda d = dados(v, 20);
        sale::TPagamento p = pagamento(20, {{"efetivo", 20}});
        dialogs_->answer(false);
        ASSERT_TRUE(sale::ConcluirVenda(d, p));
        std::vector<json::Object> docs = fila();
        ASSERT_EQ(docs.size(), 1u);
        json::Array& itens = docs[0].arr("itens");
        ASSERT_EQ(itens.size(), 2u);
        EXPECT_NE(itens[0].asObject().str("status"), "cancelada");
        EXPECT_EQ(itens[1].asObject().str("status"), "cancelada");
        EXPECT_NEAR(itens[0].asObject().number("aliq_cashback"), c.aliqCashback, kCentavo);
        if (c.cliente == 1) {
            EXPECT_EQ(itens[0].asObject().number("vl_cashback"), 0);
            EXPECT_EQ(docs[0].number("total_cashback"), 0);
        }
        EXPECT_TRUE(itens[0].asObject().contains("aliq_frete"));
        EXPECT_TRUE(itens[0].asObject().contains("aliq_outras_despesas"));
    }
}

// An orange soda sold to Minas Gerais carries ICMS ST; a sale that does not apply ST stores it
// as 0 after the items are recomputed.
TEST_F(ConclusaoVendaTest, SemAplicarStOsValoresDeStFicamZero) {
    ASSERT_TRUE(pdv::test::verificarIndicesProdutos());
    struct Caso {
        const char* aplicarSt;
        double st;
    };
    for (const Caso& c : {Caso{"true", 1.05}, Caso{"false", 0}}) {
        SCOPED_TRACE(c.aplicarSt);
        loja::sql("delete from sincronizacao");
        const int64_t v = venda(58);
        loja::sql("update vendas set cliente_endereco_id = 68, aplicar_st = ? where hibrido_id = ?",
                  {std::string(c.aplicarSt), v});
        ASSERT_TRUE(sale::AdicionarItemVenda("7896000000361", v, false, 2, 0, -1));
        sale::ConclusaoVenda d = dados(v, 7.98);
        sale::TPagamento p = pagamento(7.98, {{"efetivo", 7.98}});
        dialogs_->answer(false);
        ASSERT_TRUE(sale::ConcluirVenda(d, p));
        std::vector<json::Object> docs = fila();
        ASSERT_EQ(docs.size(), 1u);
        json::Object& it = docs[0].arr("itens")[0].asObject();
        EXPECT_NEAR(it.number("vl_icms_st"), c.st, kCentavo);
        if (c.st == 0) {
            EXPECT_EQ(it.number("bc_icms_st"), 0);
        }
    }
}

// 120.00 paid on 100.00: with "Troco em Contra Vale" the change becomes a credit voucher (and is
// printed), without it the payment lines get the change line.
TEST_F(ConclusaoVendaTest, TrocoEmContraValeOuLinhaDeTroco) {
    for (bool contraVale : {true, false}) {
        SCOPED_TRACE(contraVale);
        loja::sql("delete from sincronizacao");
        std::filesystem::remove(porta());
        const int64_t v = venda();
        item(v, 1, 100);
        sale::ConclusaoVenda d = dados(v, 100);
        d.trocoContraVale = contraVale;
        sale::TPagamento p = pagamento(100, {{"efetivo", 120}});
        dialogs_->answer(false);                  // venda
        if (contraVale) dialogs_->answer(false);  // Contra - Vale
        ASSERT_TRUE(sale::ConcluirVenda(d, p));
        std::vector<json::Object> docs = fila();
        ASSERT_EQ(docs.size(), 1u);
        json::Object& doc = docs[0];
        if (contraVale) {
            json::Object& vale = doc.obj("valeCredito");
            EXPECT_NEAR(vale.number("valor"), 20, kCentavo);
            EXPECT_EQ(vale.str("referente"), "Vale Venda N. 123");
            EXPECT_EQ(vale.str("empresa_id"), "1");
            const std::string codigo = vale.str("codigooff");
            EXPECT_EQ(codigo.size(), 14u);
            EXPECT_EQ(codigo.find_first_not_of("0123456789"), std::string::npos);
            EXPECT_EQ(doc.str("contra_vale_off"), codigo);
            EXPECT_EQ(tipos(doc.arr("pagamento")), Linhas{"efetivo 120"});
            EXPECT_GE(vezes(impresso(), codigo), 1) << "the voucher's code on paper";
        } else {
            EXPECT_FALSE(doc.contains("valeCredito"));
            EXPECT_EQ(tipos(doc.arr("pagamento")), (Linhas{"efetivo 120", "troco -20"}));
        }
        EXPECT_NEAR(doc.arr("financeiro")[0].asObject().number("valor"), 100, kCentavo);
    }
    // Two voucher codes never repeat a code already kept (the queue holds the first).
    EXPECT_NE(sale::CodigoContraVale(), sale::CodigoContraVale());
}

// The change of 10,00 by card on 5,29 given as a credit voucher: once the sale reaches the back
// office, the voucher's code pays the next sale with its 4,71 (the check the "Vale Crédito"
// payment makes), and once that sale arrived the same code is refused as spent.
TEST_F(ConclusaoVendaTest, OContraValeDoTrocoPagaAProximaVendaUmaVez) {
    const auto enviar = [] {
        startup::setPauseScale(0);
        startup::TSendJsonApi envio(startup::Sessao().TokenRemoto(), {});
        envio.EnviarFila();
        startup::setPauseScale(1);
        ASSERT_FALSE(envio.Falhou()) << envio.Mensagem();
    };
    // A non-fiscal sale, though the sample shop makes card sales NFC-e.
    loja::sql("update parametros_venda set gerar_nfce_cartao = 'false'");
    startup::Sessao().LimparCache();
    const int64_t v = venda();
    item(v, 1, 5.29);
    sale::ConclusaoVenda d = dados(v, 5.29);
    d.trocoContraVale = true;
    sale::TPagamento p = pagamento(5.29, {{"debito", 10}});
    dialogs_->answer(false);  // venda
    dialogs_->answer(false);  // Contra - Vale
    ASSERT_TRUE(sale::ConcluirVenda(d, p));
    const std::vector<json::Object> docs = fila();
    ASSERT_EQ(docs.size(), 1u);
    const std::string codigo = json::Object(docs[0]).obj("valeCredito").str("codigooff");
    enviar();

    const int64_t seguinte = venda();
    item(seguinte, 1, 4.71);
    sale::ConclusaoVenda d2 = dados(seguinte, 4.71);
    sale::TPagamento p2 = pagamento(4.71, {});
    dialogs_->clear();
    dialogs_->answer(true);  // Registrar Vale
    EXPECT_TRUE(p2.LancarValeCredito(codigo));
    EXPECT_EQ(dialogs_->texts(), Linhas{"Registrar Vale\rValor:R$ 4,71"});
    ASSERT_EQ(p2.Linhas().size(), 1u);
    EXPECT_EQ(p2.Linhas()[0].tipo_liquidacao, "vale");
    EXPECT_EQ(p2.Linhas()[0].valor, pdv::platform::format::paraFixo(4.71));
    dialogs_->answer(false);  // venda
    ASSERT_TRUE(sale::ConcluirVenda(d2, p2));
    enviar();

    sale::TPagamento p3 = pagamento(20, {});
    dialogs_->clear();
    EXPECT_THROW(p3.LancarValeCredito(codigo), SilentAbort);
    EXPECT_EQ(dialogs_->texts(), Linhas{"Vale Credito Ja UTILIZADO"});
    EXPECT_TRUE(p3.Linhas().empty());
}

// 40.00 with 10 % off and a 2 % surcharge on what is left: the receipt's totals lines add up to
// its total (40,00 - 4,00 + 0,72 = 36,72), the surcharge on its own line.
TEST_F(ConclusaoVendaTest, AsLinhasDeTotaisDoCupomSomamOTotal) {
    const int64_t v = venda(1);
    item(v, 1, 40);
    sale::ConclusaoVenda d = dados(v, 40);
    d.calculo.setAliqDesconto(10);
    d.calculo.setAliqAcrescimo(2);
    d.calculo.Calcular();
    ASSERT_EQ(d.calculo.TotalPagar(), 36.72);
    d.calculo.setValorReceber(36.72);
    sale::TPagamento p = pagamento(36.72, {{"efetivo", 36.72}});
    dialogs_->answer(false);
    ASSERT_TRUE(sale::ConcluirVenda(d, p));

    const std::string papel = impresso();
    const auto linha = [&](const std::string& rotulo) {
        static const std::regex valor(R"(^\s*R\$\s*(-?[0-9.]*[0-9],[0-9]{2}))");
        const auto inicio = papel.find(rotulo);
        std::smatch m;
        const std::string resto = inicio == std::string::npos ? "" : papel.substr(inicio + rotulo.size(), 40);
        if (!std::regex_search(resto, m, valor)) {
            ADD_FAILURE() << rotulo << " não impresso";
            return 0.0;
        }
        std::string numero = m[1];
        numero.erase(std::remove(numero.begin(), numero.end(), '.'), numero.end());
        std::replace(numero.begin(), numero.end(), ',', '.');
        return std::stod(numero);
    };
    const double produtos = linha("Total Produtos:"), desconto = linha("Total Desconto:"),
                 outros = linha("Total Outros:"), frete = linha("Total Frete:"), st = linha("Total ICMS ST:"),
                 ipi = linha("Total IPI:"), total = linha("Total Venda:");
    EXPECT_NEAR(outros, 0.72, kCentavo);
    EXPECT_NEAR(total, 36.72, kCentavo);
    EXPECT_NEAR(produtos - desconto + outros + frete + st + ipi, total, kCentavo);
}

// "Receber Na Entrega" on 100.00: 120.00 handed over gives 20.00 change and leaves nothing to
// receive on delivery; 30.00 leaves 70.00 for the cash desk on delivery.
TEST_F(ConclusaoVendaTest, ReceberNaEntregaComEPagamentoParcial) {
    struct Caso {
        double pago;
        Linhas pagamento;
        double naEntrega;  // caixaBalcao's valor; 0: none
    };
    for (const Caso& c : {Caso{120, {"efetivo 120", "troco -20"}, 0}, Caso{30, {"efetivo 30"}, 70}}) {
        SCOPED_TRACE(c.pago);
        loja::sql("delete from sincronizacao");
        const int64_t v = venda(2);
        item(v, 1, 100);
        sale::ConclusaoVenda d = dados(v, 100);
        d.receberNaEntrega = true;
        sale::TPagamento p = pagamento(100, {{"efetivo", c.pago}});
        dialogs_->answer(false);
        ASSERT_TRUE(sale::ConcluirVenda(d, p));
        std::vector<json::Object> docs = fila();
        ASSERT_EQ(docs.size(), 1u);
        json::Object& doc = docs[0];
        EXPECT_EQ(tipos(doc.arr("pagamento")), c.pagamento);
        EXPECT_NEAR(doc.arr("financeiro")[0].asObject().number("valor"), std::min(c.pago, 100.0), kCentavo);
        EXPECT_EQ(doc.contains("caixaBalcao"), c.naEntrega > 0);
        if (c.naEntrega > 0) {
            EXPECT_NEAR(doc.obj("caixaBalcao").number("valor"), c.naEntrega, kCentavo);
        }
        EXPECT_FALSE(doc.contains("valeCredito"));
        // The record as the closing leaves it: what was due is paid, no change is left over.
        EXPECT_EQ(p.ValorPago(), pdv::platform::format::paraFixo(std::min(c.pago, 100.0)));
        EXPECT_EQ(p.ValorTroco(), 0);
    }
}

// The month a sale counts in is the shop's: at 23:30 on 31 December in Manaus (-04:00) it is already
// January in UTC and at the back office's -03:00, and still December at the counter.
TEST_F(ConclusaoVendaTest, CompetenciaEOMesDaLoja) {
    loja::sql(
        "update time_zone set utc = '-04:00' where id = (select pg.time_zone_id from empresa e join "
        "parametros_geral pg on pg.id = e.parametros_geral_id limit 1)");
    pdv::platform::format::forgetShopOffset();  // the company's data changed
    test::FusoDaMaquina utc("UTC");
    test::RelogioFixo relogio(test::horaLoja(QDate(2026, 12, 31), QTime(23, 30), -4));
    const int64_t v = venda();
    item(v, 1, 100);
    sale::ConclusaoVenda d = dados(v, 100);
    sale::TPagamento p = pagamento(100, {{"efetivo", 100}});
    dialogs_->answer(false);
    ASSERT_TRUE(sale::ConcluirVenda(d, p));
    std::vector<json::Object> docs = fila();
    ASSERT_EQ(docs.size(), 1u);
    EXPECT_EQ(docs[0].arr("financeiro")[0].asObject().str("competencia"), "2026-12");
    EXPECT_EQ(docs[0].str("data_emissao"), "2027-01-01T03:30:00.000Z") << "an instant stays an instant";
}

// A sale of 250.00 to a customer while a raffle of 100.00 a coupon runs: the queued document
// carries the raffle, its two coupons and their codes, and each coupon is printed with its own code
// after the sale's receipt.
TEST_F(ConclusaoVendaTest, SorteioNoDocumentoECuponsImpressos) {
    startup::seams::clock.fill(
        [] { return QDateTime(QDate(2026, 12, 14), QTime(10, 0), Qt::OffsetFromUTC, -3 * 3600); });
    loja::sql(
        "insert into sorteio (id, descricao, status, datainicio, datasorteio, compra_minima, empresa_id) "
        "values (10, 'NATAL', 'vigente', '2026-12-01', '2026-12-24', 100, 1)");
    const int64_t v = venda();
    item(v, 1, 250);
    sale::ConclusaoVenda d = dados(v, 250);
    sale::TPagamento p = pagamento(250, {{"efetivo", 250}});
    dialogs_->answer(false);  // venda
    const bool concluida = sale::ConcluirVenda(d, p);
    startup::seams::clock.clear();
    ASSERT_TRUE(concluida);
    std::vector<json::Object> docs = fila();
    ASSERT_EQ(docs.size(), 1u);
    json::Object& doc = docs[0];
    EXPECT_EQ(doc.integer("sorteio_id"), 10);
    EXPECT_EQ(doc.integer("qtde_cupom"), 2);
    ASSERT_EQ(doc.arr("cupons").size(), 2u);
    const std::string papel = impresso();
    EXPECT_EQ(vezes(papel, "Sorteio NATAL"), 2);
    for (const json::Value& c : doc.arr("cupons"))
        EXPECT_EQ(vezes(papel, c.asString()), 1) << c.asString();
    // Each of the coupon's lines is a line on paper: a bare carriage return between them would be
    // dropped, and the lines would run into one another.
    const std::string cupons = papel.substr(papel.find("Sorteio NATAL"));
    std::size_t de = 0;
    for (const char* linha :
         {"Sorteio NATAL", "Dia 24/12/2026", "NOME :(", "TELEFONE:", "Compra N", "Data", "Cupom N"}) {
        const std::size_t ate = cupons.find(linha, de);
        ASSERT_NE(ate, std::string::npos) << linha;
        if (de > 0) {
            EXPECT_NE(cupons.substr(de, ate - de).find('\n'), std::string::npos)
                << "no line break before " << linha;
        }
        de = ate + 1;
    }
    EXPECT_EQ(dialogs_->texts(), Linhas{"Reemprimir venda?"});
}

// A card sale the shop's rules make an NFC-e, on a terminal whose company certificate the back
// office does not have: the sale is queued, the operator sees why its note was not made,
// log_contabil keeps it, and the note that never was takes no NFC-e number, leaves no copy in the
// queue and no receipt claims a fiscal document.
TEST_F(ConclusaoVendaTest, CartaoComNfceSemCertificadoNaoTomaNumeroEOErroEVisto) {
    loja::sql("update parametros_venda set gerar_nfce_cartao = 'true'");
    startup::Sessao().LimparCache();
    const std::string numero = loja::valor("select documento from serie_fiscal where id = 2");
    const int64_t v = venda();
    item(v, 1, 30);
    sale::ConclusaoVenda d = dados(v, 30);
    sale::TPagamento p = pagamento(30, {{"credito", 30}});
    ASSERT_TRUE(sale::ConcluirVenda(d, p));
    std::vector<json::Object> docs = fila();
    ASSERT_EQ(docs.size(), 1u);
    EXPECT_EQ(docs[0].integer("hibrido_id"), v);
    EXPECT_EQ(docs[0].integer("modelo_conversao_id"), 2);
    EXPECT_EQ(docs[0].integer("serie_conversao_id"), 2);
    EXPECT_EQ(loja::valor("select documento from serie_fiscal where id = 2"), numero);
    EXPECT_EQ(impresso(), "");
    EXPECT_EQ(dialogs_->texts(), (Linhas{"Certificado não cadastrado", "Certificado não encontrado"}));
    EXPECT_NE(home_.read("log_contabil.txt").find("Certificado não encontrado documento :0"),
              std::string::npos)
        << home_.read("log_contabil.txt");
}

// A gift-voucher sale of three vouchers: no NFC-e even with a card, one "VALE PRESENTE" print
// holding the three.
TEST_F(ConclusaoVendaTest, ValePresenteComTresItensUmaImpressao) {
    loja::sql("update parametros_venda set gerar_nfce_cartao = 'true'");
    startup::Sessao().LimparCache();
    startup::Sessao().Config.set("printDireto", false);  // the chooser is answered "closed": no sale print
    const int64_t v = venda();
    loja::sql("update vendas set vale_presente = 'true' where hibrido_id = ?", {v});
    for (const char* gtin : {"0001010000123", "0001020000123", "0001030000123"})
        item(v, 1, 50, gtin);
    sale::ConclusaoVenda d = dados(v, 150);
    sale::TPagamento p = pagamento(150, {{"credito", 150}});
    dialogs_->answer(false);  // "Reemprimir VALE PRESENTE?"
    ASSERT_TRUE(sale::ConcluirVenda(d, p));
    ASSERT_EQ(fila().size(), 1u);
    EXPECT_EQ(fila()[0].integer("modelo_conversao_id"), 0);
    EXPECT_EQ(dialogs_->texts(), Linhas{"Reemprimir VALE PRESENTE?"});
    const std::string papel = impresso();
    EXPECT_EQ(vezes(papel, "V A L E - P R E S E N T E"), 3);
    for (const char* gtin : {"0001010000123", "0001020000123", "0001030000123"})
        EXPECT_GE(vezes(papel, gtin), 1) << gtin;
}

// Store credit with a down payment of 50.00 paid in cash (40.00, change 10.00), card and PIX, and
// three instalments of 50.00: the queued document's finance rows, settlement and payment lines.
TEST_F(ConclusaoVendaTest, EntradaParcelasEPagamentosMistos) {
    // The plan falls due from the day the sale is made, read on the one clock the test holds.
    const QDate hoje(2031, 1, 10);
    test::RelogioFixo relogio(test::horaLoja(hoje, QTime(23, 59, 59)));
    loja::sql("update quv_pdv set active_checkout = 'false'");
    // A non-fiscal sale, though the sample shop makes card sales NFC-e.
    loja::sql("update parametros_venda set gerar_nfce_cartao = 'false'");
    startup::Sessao().LimparCache();
    const int64_t v = venda(2);
    item(v, 2, 100);
    sale::ConclusaoVenda d = dados(v, 200);
    test::crediarioDeTeste(d, 50, {50, 50, 50});
    sale::TPagamento p = pagamento(50, {{"efetivo", 40}, {"credito", 10}, {"pix", 10}});
    dialogs_->answer(false);
    ASSERT_TRUE(sale::ConcluirVenda(d, p));

    std::vector<json::Object> docs = fila();
    ASSERT_EQ(docs.size(), 1u);
    json::Object& doc = docs[0];
    json::Array& fin = doc.arr("financeiro");
    ASSERT_EQ(fin.size(), 4u);
    Linhas parcelas;
    for (json::Value& f : fin) {
        json::Object& o = f.asObject();
        parcelas.push_back(o.str("status") + " " + o.str("parcela") + "/" + o.str("parcela_de") + " " +
                           o.str("valor") + " " + o.str("documento") + " " + o.str("origem_id"));
    }
    const std::string id = std::to_string(v);
    EXPECT_EQ(parcelas, (Linhas{"P 1/1 50 123 " + id, "A 1/3 50 001-000123 " + id,
                                "A 2/3 50 001-000123 " + id, "A 3/3 50 001-000123 " + id}));
    EXPECT_EQ(fin[1].asObject().str("vencimento"), hoje.addDays(30).toString("yyyy-MM-dd").toStdString());
    EXPECT_EQ(doc.arr("desdobramento").size(), 3u);
    ASSERT_EQ(doc.arr("financeiroBaixa").size(), 1u);
    const std::string baixa = doc.arr("financeiroBaixa")[0].asObject().str("hibrido_id");
    ASSERT_EQ(doc.arr("financeiroBaixaItens").size(), 1u);
    EXPECT_EQ(doc.arr("financeiroBaixaItens")[0].asObject().str("valor_pago"), "50");
    json::Array& liq = doc.arr("financeiroLiquidacao");
    EXPECT_EQ(tipos(liq), (Linhas{"efetivo 40", "credito 10", "pix 10", "troco -10"}));
    for (json::Value& l : liq) {
        EXPECT_EQ(l.asObject().str("hibrido_baixa_id"), baixa);
        EXPECT_EQ(l.asObject().str("pdv_id"), "7");
    }
    EXPECT_EQ(tipos(doc.arr("pagamento")), tipos(liq));
    EXPECT_NEAR(doc.obj("caixaBalcao").number("valor"), 50, kCentavo);
    EXPECT_EQ(doc.str("prazo_id"), "5");
    EXPECT_EQ(doc.number("total_entrada"), 50);
    EXPECT_EQ(p.Linhas().size(), 4u);
    EXPECT_GE(vezes(impresso(), "BISCOITO"), 1) << "the sale's receipt reached the port";
    for (const char* t : {"vendas", "venda_itens", "financeiro", "financeiro_baixa", "financeiro_liquidacao"})
        EXPECT_EQ(loja::contar(t), 0) << t;
}

// A credit sale at a terminal that prints the booklet and the promissory notes on A4 and the sale
// document on the dot-matrix or the mirrored A4 layout: the closing hands the saved sale to the
// reports, which lay out one slip and one note per instalment for the sale's customer (with the
// customer's address) and company, and the sale document lists the instalments, as the queued
// document does under dados_crediario.
TEST_F(ConclusaoVendaTest, CrediarioImprimeOCarneEAsNotasEmA4) {
    pdv::test::guiApplication();
    // The sale is made on 10 January 2031 and its instalments fall due a month apart after it.
    const QDate hoje(2031, 1, 10);
    test::RelogioFixo relogio(test::horaLoja(hoje, QTime(10, 0)));
    loja::sql(
        "update quv_pdv set active_checkout = 'false', print_carne = 'true', print_promissoria = 'true'");
    loja::sql("update parametros_venda set gerar_nfce_cartao = 'false', modelo_promissoria = 'a4'");
    startup::Sessao().LimparCache();
    startup::TSessao& s = startup::Sessao();
    s.Config.set("printModelo", 1);
    startup::seams::printModelChooser.fill([] { return std::make_pair(1, false); });
    std::vector<json::Object> documentos;
    startup::seams::documentLayouts.fill(
        [&](const std::string&, json::Object& documento, bool) { documentos.push_back(documento); });
    std::vector<pdv::platform::report::Document> carnes, notas;
    sale::seams::bookletReport.fill([&](json::Object& venda) {
        json::Object c = sale::CarregarContextoVenda(venda);
        carnes.push_back(pdv::printing::RelatorioCarne(c, pdv::printing::ajustesRelatorioDaSessao()));
    });
    sale::seams::promissoryReport.fill([&](json::Object& venda) {
        json::Object c = sale::CarregarContextoVenda(venda);
        notas.push_back(pdv::printing::RelatorioPromissoria(c, pdv::printing::ajustesRelatorioDaSessao()));
    });
    const int64_t v = venda(2);
    item(v, 2, 100);
    sale::ConclusaoVenda d = dados(v, 200);
    test::crediarioDeTeste(d, 50, {50, 50, 50}, [&hoje](int i) { return hoje.addMonths(i); });
    sale::TPagamento p = pagamento(50, {{"efetivo", 50}});
    ASSERT_TRUE(sale::ConcluirVenda(d, p));

    const std::string cliente = pdv::test::value(startup::banco(), "select nome from pessoas where id = 2");
    const std::string empresa =
        pdv::test::value(startup::banco(), "select empresa from empresa where id = 1");
    ASSERT_EQ(carnes.size(), 1u);
    ASSERT_EQ(carnes[0].pages.size(), 1u);
    auto textos = [](const pdv::platform::report::Page& pagina, const char* nome) {
        Linhas out;
        for (const auto* i : pagina.named(nome))
            out.push_back(i->text.toStdString());
        return out;
    };
    const auto& slip = carnes[0].pages[0];
    EXPECT_EQ(textos(slip, "lCanhotoParcela"), (Linhas{"1/3", "2/3", "3/3"}));
    EXPECT_EQ(textos(slip, "lVencimento"), (Linhas{"10/02/2031", "10/03/2031", "10/04/2031"}));
    EXPECT_EQ(textos(slip, "lValor"), (Linhas{"50,00", "50,00", "50,00"}));
    EXPECT_EQ(textos(slip, "lDocumento"), (Linhas{"001-000123", "001-000123", "001-000123"}));
    EXPECT_EQ(textos(slip, "lSacado"), (Linhas{cliente, cliente, cliente}));
    EXPECT_EQ(textos(slip, "lEmitente"), (Linhas{empresa, empresa, empresa}));
    ASSERT_EQ(notas.size(), 1u);
    ASSERT_EQ(notas[0].pages.size(), 1u);
    EXPECT_EQ(textos(notas[0].pages[0], "lDocumento"),
              (Linhas{"001-000123  (1/3)", "001-000123  (2/3)", "001-000123  (3/3)"}));
    EXPECT_EQ(textos(notas[0].pages[0], "lValorExtenso")[0], "cinquenta reais");
    // The customer's address (the sample shop's customer 2 has one).
    const std::string endereco = "Avenida Orosimbo Maia, 91, Apto 12";
    EXPECT_EQ(textos(notas[0].pages[0], "lSacadoEndereco"), (Linhas{endereco, endereco, endereco}));
    EXPECT_EQ(textos(notas[0].pages[0], "lSacadoCidade")[0], "Hortolândia, SP");
    EXPECT_EQ(textos(slip, "lSacadoEndereco")[0], endereco);
    EXPECT_EQ(textos(slip, "lSacadoCidade")[0], "Jardim Proença, Hortolândia, SP");

    // The sale document: its instalments, read after they were written.
    ASSERT_EQ(documentos.size(), 1u);
    Linhas parcelas;
    for (json::Value& v : documentos[0].arr("dados_crediario")) {
        json::Object& p = v.asObject();
        parcelas.push_back(p.str("parcela") + " " + p.str("vencimento") + " " + p.str("valor") + " " +
                           p.str("documento"));
    }
    EXPECT_EQ(parcelas, (Linhas{"1 2031-02-10 50 001-000123", "2 2031-03-10 50 001-000123",
                                "3 2031-04-10 50 001-000123"}));
    const QStringList matricial = pdv::printing::LinhasDadosAdicionais(documentos[0], {});
    EXPECT_TRUE(
        matricial.contains(" (Parc: 001 Vcto: 10/02/2031 Valor: R$ 50,00) (Parc: 002 Vcto: "
                           "10/03/2031 Valor: R$ 50,00)"))
        << matricial.join('\n').toStdString();
    const pdv::platform::report::Document a4 =
        pdv::printing::MontarDavEspelhado(documentos[0], {}, false, true);
    EXPECT_TRUE(a4.pages.at(0)
                    .named("lDadosAdicionais")
                    .at(0)
                    ->text.contains("Parc: 003 Vencimento: 10/04/2031 Valor : R$ 50,00"));
    std::vector<json::Object> docs = fila();
    ASSERT_EQ(docs.size(), 1u);
    EXPECT_EQ(docs[0].arr("dados_crediario").size(), 3u);
}

// A write inside the finish fails (the queue refuses the entry): the draft, every finance table
// and the payment record are exactly as before; once the queue takes entries again, a retry
// queues the sale once with each finance row and payment line once.
TEST_F(ConclusaoVendaTest, UmaFalhaNoFimDeixaORascunhoComoEstava) {
    const int64_t v = venda(2);
    item(v, 1, 100);
    sale::ConclusaoVenda d = dados(v, 100);
    sale::TPagamento p = pagamento(100, {{"efetivo", 150}});
    const Linhas antes = retrato();
    loja::sql(
        "create trigger recusar_fila before insert on sincronizacao begin select raise(abort, 'disco "
        "cheio'); end");

    EXPECT_THROW(sale::ConcluirVenda(d, p), SilentAbort);
    ASSERT_EQ(dialogs_->texts().size(), 1u);
    EXPECT_NE(dialogs_->texts()[0].find("disco cheio"), std::string::npos);
    EXPECT_EQ(retrato(), antes);
    EXPECT_EQ(p.Linhas().size(), 1u);

    loja::sql("drop trigger recusar_fila");
    dialogs_->answer(false);
    ASSERT_TRUE(sale::ConcluirVenda(d, p));
    std::vector<json::Object> docs = fila();
    ASSERT_EQ(docs.size(), 1u);
    EXPECT_EQ(tipos(docs[0].arr("financeiroLiquidacao")), (Linhas{"efetivo 150", "troco -50"}));
    EXPECT_EQ(docs[0].arr("financeiro").size(), 1u);
    EXPECT_EQ(docs[0].arr("financeiroBaixa").size(), 1u);
    EXPECT_EQ(loja::contar("financeiro") + loja::contar("financeiro_liquidacao") + loja::contar("vendas"), 0);
}

// An order edited from the back office as a quote goes back with PUT "sales/order/<id>" (without
// the certificate's password) and is not queued; a refused PUT shows the back office's message and
// leaves the draft as it was.
TEST_F(ConclusaoVendaTest, OrcamentoEditadoVaiPorPut) {
    const int64_t v = venda();
    loja::sql("update vendas set serie_id = 4, editando = 'true', id = 9876 where hibrido_id = ?", {v});
    {
        // The back office holds the quote as being edited, as after its import for editing.
        auto& pedidos = pdv::test::prevendaState(backoffice_);
        std::lock_guard trava(pedidos.mutex);
        pedidos.editing.insert(9876);
    }
    loja::sql("update parametros_certificado set senha = 'segredo-do-certificado'");
    item(v, 1, 40);
    sale::ConclusaoVenda d = dados(v, 40);
    sale::TPagamento p = pagamento(40, {});
    const Linhas antes = retrato();
    int esperas = 0;
    const startup::WaitFor espera = [&](const std::function<void()>& w) {
        ++esperas;
        w();
    };

    backoffice_.failNext(409, "{\"msg\":\"Pedido em edição por outro usuário\"}", 1, "/sales/order");
    EXPECT_FALSE(sale::ConcluirVenda(d, p, espera));
    EXPECT_EQ(dialogs_->texts(), Linhas{"Pedido em edição por outro usuário"});
    EXPECT_EQ(dialogs_->calls()[0].icon, pdv::platform::dialogs::Icon::Information);
    EXPECT_EQ(retrato(), antes);

    dialogs_->clear();
    dialogs_->answer(false);
    ASSERT_TRUE(sale::ConcluirVenda(d, p, espera)) << ::testing::PrintToString(dialogs_->texts());
    EXPECT_EQ(esperas, 2);
    const auto puts = pdv::test::withPathStarting(backoffice_.requests(), "/sales/order/9876", "PUT");
    ASSERT_EQ(puts.size(), 2u);
    json::Object corpo = json::parseObject(puts[1].body);
    EXPECT_EQ(corpo.str("status"), "salva");
    EXPECT_EQ(corpo.arr("itens").size(), 1u);
    // The certificate's password never leaves the terminal.
    EXPECT_EQ(puts[1].body.find("segredo-do-certificado"), std::string::npos);
    EXPECT_EQ(corpo.obj("certificado").str("file_name"), "certificado-homologacao.pfx");
    EXPECT_EQ(loja::contar("sincronizacao"), 0);
    EXPECT_EQ(loja::contar("vendas") + loja::contar("venda_itens"), 0);
}

// Selling with the back office away: the sale is closed, queued and printed while nothing answers;
// the upload fails and keeps it; once the back office is back the sale arrives, once.
TEST_F(ConclusaoVendaTest, VendaComOBackofficeForaChegaUmaVezQuandoEleVolta) {
    const int port = backoffice_.port();
    backoffice_.stop();
    const int64_t v = venda(1);
    item(v, 3, 10);
    sale::ConclusaoVenda d = dados(v, 30);
    sale::TPagamento p = pagamento(30, {{"efetivo", 50}});
    dialogs_->answer(false);
    ASSERT_TRUE(sale::ConcluirVenda(d, p));
    EXPECT_GE(vezes(impresso(), "BISCOITO"), 1);
    ASSERT_EQ(loja::contar("sincronizacao"), 1);

    startup::setPauseScale(0);
    {
        startup::TSendJsonApi envio(startup::Sessao().TokenRemoto(), {});
        envio.EnviarFila();
        EXPECT_TRUE(envio.Falhou());
    }
    EXPECT_EQ(loja::contar("sincronizacao"), 1);

    backoffice_.start(port);
    for (int passe = 0; passe < 2; ++passe) {
        startup::TSendJsonApi envio(startup::Sessao().TokenRemoto(), {});
        envio.EnviarFila();
        EXPECT_FALSE(envio.Falhou());
    }
    startup::setPauseScale(1);
    const auto recebidas = pdv::test::uploadStore(backoffice_.server()).entries();
    ASSERT_EQ(recebidas.size(), 1u);
    json::Object doc = json::parseObject(recebidas[0].body).obj("venda");
    EXPECT_EQ(doc.integer("hibrido_id"), v);
    EXPECT_EQ(tipos(doc.arr("pagamento")), (Linhas{"efetivo 50", "troco -20"}));
    EXPECT_EQ(loja::contar("sincronizacao"), 0);
}

// A sale of 2 x 3.99 and 0.30 sums to 8.28 in binary with a residue (8.280000000000001): the
// queued entry and the bytes the back office receives carry every number with at most 15
// significant digits, the total as 8.28.
TEST_F(ConclusaoVendaTest, OsNumerosSaemComSuasCasas) {
    const int64_t v = venda(1);
    item(v, 2, 3.99);
    item(v, 1, 0.3);
    sale::ConclusaoVenda d = dados(v, 8.28);
    sale::TPagamento p = pagamento(8.28, {{"efetivo", 10}});
    dialogs_->answer(false);
    ASSERT_TRUE(sale::ConcluirVenda(d, p));

    startup::setPauseScale(0);
    {
        startup::TSendJsonApi envio(startup::Sessao().TokenRemoto(), {});
        envio.EnviarFila();
        EXPECT_FALSE(envio.Falhou());
    }
    startup::setPauseScale(1);
    const auto recebidas = pdv::test::uploadStore(backoffice_.server()).entries();
    ASSERT_EQ(recebidas.size(), 1u);
    const std::string& corpo = recebidas[0].body;
    EXPECT_NE(corpo.find(R"("total_nota":8.28,)"), std::string::npos);
    EXPECT_NE(corpo.find(R"("total_produtos":8.28,)"), std::string::npos);
    // Every number token of the JSON text.
    static const std::regex numero(R"([:\[,](-?[0-9]+(\.[0-9]+)?([eE][-+]?[0-9]+)?)(?=[,}\]]))");
    int numeros = 0;
    for (auto it = std::sregex_iterator(corpo.begin(), corpo.end(), numero); it != std::sregex_iterator();
         ++it) {
        const std::string texto = (*it)[1];
        std::string digitos;
        for (char c : texto.substr(0, texto.find_first_of("eE")))
            if (c >= '0' && c <= '9' && !(digitos.empty() && c == '0')) digitos += c;
        EXPECT_LE(digitos.size(), 15u) << texto;
        ++numeros;
    }
    EXPECT_GT(numeros, 100);
}

// Direct printing with the matrix model: the chooser is shown; its receipt answer prints the
// receipt, a closed chooser prints nothing.
TEST_F(ConclusaoVendaTest, ImpressaoDiretaMatricialPerguntaOModelo) {
    startup::Sessao().Config.set("printModelo", 1);
    for (int resposta : {0, -1}) {
        SCOPED_TRACE(resposta);
        std::filesystem::remove(porta());
        int escolhas = 0;
        startup::seams::printModelChooser.fill([&] {
            ++escolhas;
            return std::make_pair(resposta, false);
        });
        const int64_t v = venda();
        item(v, 1, 10);
        sale::ConclusaoVenda d = dados(v, 10);
        sale::TPagamento p = pagamento(10, {{"efetivo", 10}});
        if (resposta == 0) dialogs_->answer(false);
        ASSERT_TRUE(sale::ConcluirVenda(d, p));
        EXPECT_EQ(escolhas, 1);
        EXPECT_EQ(vezes(impresso(), "BISCOITO") > 0, resposta == 0);
    }
}

}  // namespace

namespace {

// One rounding for an item's value, from the sale window to the note: weighed quantities, unit
// prices of three places and an order discount spread over the items. The customer pays what the
// window's calculator shows; the queued sale's total_nota and the NFC-e's vNF are that amount,
// and the note's items add up to it (nota_teste.h checks the note as the authority does).
TEST_F(ConclusaoVendaTest, OValorPagoEhOTotalDaNota) {
    namespace fiscal = pdv::platform::fiscal;
    pdv::test::TempFolder certificados;
    const pdv::test::FiscalCertificates certs = pdv::test::makeFiscalCertificates(certificados.path());
    const fiscal::Certificate certificado = fiscal::Certificate::loadPkcs12(certs.pfx, certs.password);
    std::filesystem::create_directories(home_ / "schemas" / "NFe");
    std::filesystem::copy(::pdv::test::caminho::schemas, home_ / "schemas" / "NFe",
                          std::filesystem::copy_options::recursive);

    struct Caso {
        const char* nome;
        std::vector<std::pair<double, double>> itens;  // quantity, unit price
        double aliqDesconto;
        double pago;  // what the window asks the customer for
    };
    const std::vector<Caso> casos = {
        {"pesado", {{0.108, 1.99}}, 0, 0.22},
        {"pesados e tres casas", {{0.108, 1.99}, {1.235, 2.999}, {0.333, 10.005}, {3, 0.335}}, 0, 8.25},
        {"desconto espalhado", {{1, 0.35}, {1, 0.35}, {1, 0.35}}, 10, 0.95},
        {"pesados com desconto", {{0.108, 1.99}, {0.757, 3.49}, {2.5, 1.333}, {1, 0.01}}, 7.5, 5.74},
    };
    int documento = 900;
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        loja::sql("delete from sincronizacao");
        const int64_t v = venda(1);
        for (const auto& [quantidade, preco] : caso.itens) {
            loja::sql(
                "insert into venda_itens (hibrido_venda_id, produto_id, descricao, ncm, quantidade, valor, "
                "valor_unitario, valor_final, vl_produtos, status, promocional, permitir_desconto, "
                "medida_descricao, tributavel_unidade) values (?, 20, 'BISCOITO', '19053100', ?, ?, ?, ?, ?, "
                "'rascunho', 'false', 'true', 'KG', 'KG')",
                {v, quantidade, preco, preco, preco, quantidade * preco});
        }
        const sale::TotaisVenda totais = sale::CarregarItensVenda(v, false).totais;
        sale::ConclusaoVenda d = dados(v, 0);
        d.calculo.setTotalBruto(sale::dinheiro(totais.TotalBruto));
        d.calculo.setTotalDescontavel(sale::dinheiro(totais.TotalDescontavel));
        d.calculo.setTotalPromocional(sale::dinheiro(totais.TotalPromocional));
        d.calculo.setAliqDesconto(caso.aliqDesconto);
        d.calculo.Calcular();
        const double pagar = d.calculo.TotalPagar();
        EXPECT_EQ(pdv::test::cents(std::to_string(pagar)), std::lround(caso.pago * 100));
        d.calculo.setValorReceber(pagar);
        sale::TPagamento p = pagamento(pagar, {{"efetivo", pagar}});
        ASSERT_TRUE(sale::ConcluirVenda(d, p));

        std::vector<json::Object> docs = fila();
        ASSERT_EQ(docs.size(), 1u);
        json::Object copia = docs[0];
        EXPECT_EQ(std::lround(copia.number("total_nota") * 100), std::lround(pagar * 100));
        copia.set("modelo", 65);
        copia.set("n_serie", 1);
        copia.set("documento", ++documento);
        copia.set("tipo_emissao", "normal");
        copia.set("n_coi", "VENDA");
        pdv::printing::ConfiguracaoNFCe config;
        config.idCSC = "000001";
        config.csc = "0123456789ABCDEF0123456789ABCDEF";
        config.certificado = &certificado;
        const pdv::printing::NFCePreenchida n = pdv::printing::PreencherNFCe(copia, config);
        pdv::test::checkSignedNote(n.xml, n.chave);
        EXPECT_EQ(pdv::test::cents(pdv::test::between(n.xml, "vNF")), std::lround(pagar * 100));
    }
}

// The finish takes the tax rules the item adds kept, unless something they are read from changed
// since: a rule written after the adds, by this connection or another one, is the rule of the
// item whose taxes the finish fills.
TEST_F(ConclusaoVendaTest, OFechamentoVeARegraMudadaDepoisDosItens) {
    ASSERT_TRUE(pdv::test::verificarIndicesProdutos());
    for (const bool outraConexao : {false, true}) {
        SCOPED_TRACE(outraConexao ? "outra conexão" : "esta conexão");
        loja::sql("delete from sincronizacao");
        const int64_t v = venda();
        ASSERT_TRUE(sale::AdicionarItemVenda("7896000000361", v, false, 1, 0, -1));
        const std::vector<std::string> ncm =
            pdv::test::rows(startup::banco(),
                            "select ncm, origem_mercadoria from venda_itens where hibrido_venda_id = ?", {v});
        ASSERT_EQ(ncm.size(), 1u);
        const std::string mudanca =
            "insert into regra_ncm (id, ncm, unica, regra, ativo) select 9301, ncm, 'true', "
            "'{\"icms_cst\":\"020\",\"icms_aliq\":7,\"cfop_interno\":5405}', 'true' from venda_itens "
            "where hibrido_venda_id = " +
            std::to_string(v);
        if (outraConexao) {
            std::thread([&] { loja::sql(mudanca); }).join();
        } else {
            loja::sql(mudanca);
        }
        // An item of the same NCM and origin whose taxes are still to be filled.
        const int64_t semImpostos = item(v, 1, 5);
        loja::sql(
            "update venda_itens set (ncm, origem_mercadoria) = (select ncm, origem_mercadoria from "
            "venda_itens "
            "where hibrido_venda_id = ?1 and hibrido_id <> ?2) where hibrido_id = ?2",
            {v, semImpostos});
        const double total = std::stod(pdv::test::rows(
            startup::banco(), "select sum(vl_produtos) from venda_itens where hibrido_venda_id = ?", {v})[0]);
        sale::ConclusaoVenda d = dados(v, total);
        sale::TPagamento p = pagamento(total, {{"efetivo", total}});
        dialogs_->answer(false);
        ASSERT_TRUE(sale::ConcluirVenda(d, p));
        loja::sql("delete from regra_ncm where id = 9301");

        std::vector<json::Object> docs = fila();
        ASSERT_EQ(docs.size(), 1u);
        json::Array& itens = docs[0].arr("itens");
        ASSERT_EQ(itens.size(), 2u);
        json::Object* it = nullptr;
        for (json::Value& i : itens)
            if (i.asObject().str("hibrido_id") == std::to_string(semImpostos)) it = &i.asObject();
        ASSERT_NE(it, nullptr);
        EXPECT_EQ(it->str("cst_icms"), "20");
        EXPECT_EQ(it->str("cfop"), "5405");
    }
}

// A surcharge and a delivery fee at the closing: the items carry both as the wizard charged them,
// so the sale stored and uploaded totals what the customer paid. The fee's rate is of the
// operation less the fee, surcharges included; taken over the items' final prices it left them
// short (100,00 with 5 % and a fee of 10,00: 114,52 for 115,00 paid).
TEST_F(ConclusaoVendaTest, AcrescimoEEntregaSomamOQueFoiPago) {
    struct Caso {
        const char* nome;
        std::vector<std::pair<double, double>> itens;  // quantity, unit price
        double aliqAcrescimo, entrega;
    };
    const Caso casos[] = {
        {"100,00 with 5 % and 10,00", {{1, 100}}, 5, 10},
        {"weighed lines with 2,5 % and 7,90", {{0.735, 6.99}, {3, 4.63}, {0.5, 5.99}}, 2.5, 7.9},
        {"a fee alone", {{2, 12.5}, {0.333, 10.005}}, 0, 3.33},
    };
    int documento = 950;
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        loja::sql("delete from sincronizacao");
        const int64_t v = venda(1);
        for (const auto& [quantidade, preco] : caso.itens)
            item(v, quantidade, preco);
        const sale::TotaisVenda totais = sale::CarregarItensVenda(v, false).totais;
        sale::ConclusaoVenda d = test::conclusaoDeTeste(v, 0, "1", std::to_string(++documento));
        d.calculo.setTotalBruto(sale::dinheiro(totais.TotalBruto));
        d.calculo.setTotalDescontavel(sale::dinheiro(totais.TotalDescontavel));
        d.calculo.setTotalPromocional(sale::dinheiro(totais.TotalPromocional));
        d.calculo.setAliqAcrescimo(caso.aliqAcrescimo);
        d.calculo.setValorEntrega(caso.entrega);
        d.calculo.Calcular();
        const double pagar = d.calculo.TotalPagar();
        d.calculo.setValorReceber(pagar);
        sale::TPagamento p = test::pagamentoDeTeste(pagar, {{"efetivo", pagar}}, documento);
        ASSERT_TRUE(sale::ConcluirVenda(d, p));
        std::vector<json::Object> docs = fila();
        ASSERT_EQ(docs.size(), 1u);
        EXPECT_EQ(std::lround(docs[0].number("total_nota") * 100), std::lround(pagar * 100));
        EXPECT_EQ(std::lround(docs[0].number("total_frete") * 100), std::lround(caso.entrega * 100));
        EXPECT_EQ(std::lround(docs[0].number("total_outras_despesas") * 100),
                  std::lround(d.calculo.ValorAcrescimo() * 100));
    }
}

}  // namespace
