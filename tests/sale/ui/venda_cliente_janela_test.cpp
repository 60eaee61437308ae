// The sale window's customer, CPF, address, consultation and cash-register actions on a checkout
// terminal of the sample shop, headless, with the windows of other subsystems played by fakes in
// their seams; and the cashback label against the sample back office.
#include <QApplication>
#include <QtTest>

#include <optional>

#include "sale/draft/model_pessoa.h"
#include "sale/draft/venda_cliente.h"
#include "sale/ui/balcao_cabecalho.h"
#include "sale/ui/form_venda.h"
#include "startup/terminal_da_sessao.h"
#include "support/backoffice/client_conf.h"
#include "terminal_venda.h"

using namespace pdv;
using sale::Tform_venda;

namespace {

std::string cabecalho(test::TerminalVenda& t, int64_t venda, const std::string& colunas) {
    const auto l = t.linhas("select " + colunas + " from vendas where hibrido_id = " + std::to_string(venda));
    return l.empty() ? std::string() : l.front();
}

bool mostrou(test::TerminalVenda& t, const std::string& texto) {
    const auto textos = t.textos();
    return std::find(textos.begin(), textos.end(), texto) != textos.end();
}

// Fills a seam for the test's time.
template <class S, class F>
struct Preenchido {
    Preenchido(S& s, F f) : seam(s) { seam.fill(std::move(f)); }
    ~Preenchido() { seam.fill({}); }
    S& seam;
};

}  // namespace

class VendaClienteJanelaTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::TerminalVenda> t_;

    // A window over one draft of the sample terminal's open register.
    int64_t abrirCaixa() {
        test::abrirCaixa(t_->dialogs);
        return t_->novaVenda();
    }

  private slots:
    void init() { t_ = std::make_unique<test::TerminalVenda>(); }
    void cleanup() { t_.reset(); }

    void teclasDasAcoes() {
        Tform_venda j;
        const std::pair<QAction*, QKeySequence> casos[] = {
            {j.ac_alterarCPF, Qt::CTRL | Qt::Key_F1},
            {j.ac_historico, Qt::Key_F8},
            {j.ac_historicoItens, Qt::CTRL | Qt::Key_F8},
            {j.ac_infoProduto, Qt::Key_F10},
            {j.acConsultaPreco, Qt::Key_F4},
            {j.acImportarPreVenda, Qt::CTRL | Qt::Key_F10},
            {j.ac_condicional, Qt::Key_F9},
            {j.ac_devolucao, Qt::CTRL | Qt::Key_D},
            {j.ac_sangria, Qt::CTRL | Qt::Key_S},
            {j.ac_suprimento, Qt::CTRL | Qt::Key_U},
            {j.ac_fechaCaixa, Qt::Key_F12},
            {j.ac_recebimento, Qt::CTRL | Qt::Key_R},
            {j.ac_pendente, Qt::CTRL | Qt::Key_P},
        };
        for (const auto& [acao, tecla] : casos)
            QCOMPARE(acao->shortcut(), tecla);
    }

    void clienteEscolhidoPorIdGrandeOuCodigoOff() {
        const int64_t venda = abrirCaixa();
        t_->sql(
            "insert into pessoas (id, nome, cliente, ativo) values (1234567, 'Cliente Grande', 'true', "
            "'true')");
        t_->sql(
            "insert into pessoas (id, nome, cliente, ativo, codigooff) values (null, 'Cliente Offline', "
            "'true', 'true', 'OFF1234')");
        std::optional<sale::PessoaEscolhida> escolha;
        int buscas = 0;
        Preenchido busca(sale::seams::customerSearch, [&](bool colaboradores) {
            ++buscas;
            [&] { QVERIFY(!colaboradores); }();
            return escolha;
        });

        Tform_venda j;
        j.show();
        QCOMPARE(j.VendaAtual(), venda);

        // F1 (the right panel is shown): customer 3, whose principal address goes into the sale
        // since the delivery question is off.
        escolha = sale::PessoaEscolhida{3, ""};
        j.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&j));
        QTest::keyClick(&j, Qt::Key_F1);
        QCOMPARE(buscas, 1);
        QCOMPARE(j.ed_cliente->text(), QString("000003 Rafael Lopes Lima"));
        QCOMPARE(cabecalho(*t_, venda, "cliente_endereco_entrega_id || '|' || cliente_endereco_id"),
                 std::string("2|2"));

        // An id above 999,999 is an id.
        escolha = sale::PessoaEscolhida{1234567, ""};
        j.ac_alterarCliente->trigger();
        QCOMPARE(j.ed_cliente->text(), QString("1234567 Cliente Grande"));
        QCOMPARE(cabecalho(*t_, venda, "cliente_id || '|' || coalesce(cliente_endereco_id, '-')"),
                 std::string("1234567|-"));

        // A person not yet sent: its offline code, and its name in the header.
        escolha = sale::PessoaEscolhida{0, "OFF1234"};
        j.ac_alterarCliente->trigger();
        QCOMPARE(j.ed_cliente->text(), QString("000000 Cliente Offline"));
        QCOMPARE(cabecalho(*t_, venda, "coalesce(cliente_id, '-') || '|' || cliente_codigooff"),
                 std::string("-|OFF1234"));

        // Closed without a pick: nothing changes.
        escolha.reset();
        j.ac_alterarCliente->trigger();
        QCOMPARE(cabecalho(*t_, venda, "cliente_codigooff"), std::string("OFF1234"));

        // A sale invoicing a conditional keeps its customer; the search is not opened.
        t_->sql("update vendas set modalidade_id = 3 where hibrido_id = " + std::to_string(venda));
        j.CarregarVendaAtual();
        escolha = sale::PessoaEscolhida{3, ""};
        j.ac_alterarCliente->trigger();
        QCOMPARE(buscas, 4);
        QCOMPARE(t_->ultimo(),
                 std::string("Cliente não pode ser alterado em conversão de condicional/reserva"));
    }

    // A customer without an address picked in one draft: switching to another draft keeps the
    // addresses chosen there (customer 9's second address, not its principal one).
    void enderecoEscolhidoFicaAoTrocarDeRascunho() {
        const int64_t outra = abrirCaixa();
        t_->sql(
            "update vendas set cliente_id = 9, cliente_endereco_entrega_id = 9, cliente_endereco_id = 9 "
            "where hibrido_id = " +
            std::to_string(outra));
        const int64_t venda = t_->novaVenda();
        t_->sql(
            "insert into pessoas (id, nome, cliente, ativo) values (1234567, 'Sem Endereço', 'true', "
            "'true')");
        Preenchido busca(sale::seams::customerSearch, [](bool) {
            return std::optional<sale::PessoaEscolhida>(sale::PessoaEscolhida{1234567, ""});
        });
        Tform_venda j;
        j.show();
        j.TabControl1->setCurrentIndex(1);
        QCOMPARE(j.VendaAtual(), venda);
        j.ac_alterarCliente->trigger();
        QCOMPARE(cabecalho(*t_, venda, "cliente_id || '|' || coalesce(cliente_endereco_id, '-')"),
                 std::string("1234567|-"));

        j.TabControl1->setCurrentIndex(0);
        QCOMPARE(j.VendaAtual(), outra);
        QCOMPARE(cabecalho(*t_, outra, "cliente_endereco_entrega_id || '|' || cliente_endereco_id"),
                 std::string("9|9"));
    }

    void clienteComPerguntaDeEntregaEscolheOEndereco() {
        const int64_t venda = abrirCaixa();
        startup::Sessao().Config.remove("canalVenda");
        startup::Sessao().Config.put("canalVenda", true);
        Preenchido busca(sale::seams::customerSearch, [](bool) {
            return std::optional<sale::PessoaEscolhida>(sale::PessoaEscolhida{9, ""});
        });
        std::vector<std::pair<int64_t, int64_t>> pedidos;
        Preenchido endereco(sale::seams::addressChooser, [&pedidos](int64_t cliente, int64_t atual) {
            pedidos.emplace_back(cliente, atual);
            return int64_t{9};
        });
        Tform_venda j;
        j.show();
        j.ac_alterarCliente->trigger();
        QCOMPARE(pedidos, (std::vector<std::pair<int64_t, int64_t>>{{9, 0}}));
        QCOMPARE(cabecalho(*t_, venda, "cliente_endereco_entrega_id || '|' || cliente_endereco_id"),
                 std::string("9|9"));
        // The button beside the customer asks again from the current address.
        j.sbEndereco->click();
        QCOMPARE(pedidos.back(), (std::pair<int64_t, int64_t>{9, 9}));
    }

    void cpfPerguntaAteValidoETornaDavComNumeroNovo() {
        abrirCaixa();
        // A quote with number 1 of the quote series; the DAV series has used 1 and 2.
        t_->sql("update serie_fiscal set documento = 2 where id = 3");
        const int64_t orcamento = t_->novaVenda();
        t_->sql("update vendas set serie_id = 4, id = 1, documento = 1 where hibrido_id = " +
                std::to_string(orcamento));
        Tform_venda j;
        j.show();
        j.TabControl1->setCurrentIndex(1);
        QCOMPARE(j.VendaAtual(), orcamento);

        t_->dialogs->type(std::string("123"));
        t_->dialogs->type(std::nullopt);  // a repeated box cancelled keeps the text and asks again
        t_->dialogs->type(std::string("29164798801"));
        j.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&j));
        QTest::keyClick(&j, Qt::Key_F1, Qt::ControlModifier);
        QVERIFY(mostrou(*t_, "Informe CPF"));
        QVERIFY(mostrou(*t_, "Informe CPF Novamente"));
        QCOMPARE(
            cabecalho(*t_, orcamento,
                      "cpf || '|' || serie_id || '|' || serie_conversao_id || '|' || modelo_conversao_id || "
                      "'|' || documento"),
            std::string("29164798801|3|2|2|3"));
        // The same tab stays selected, now a DAV to become an NFC-e; the CPF edit turns green.
        QCOMPARE(j.VendaAtual(), orcamento);
        QVERIFY(j.TabControl1->tabText(j.TabControl1->currentIndex()).endsWith("**NFC-e**"));
        QCOMPARE(j.ed_cpf->text(), QString("29164798801"));
        QCOMPARE(j.ed_cpf->palette().color(QPalette::Base), QColor(0, 128, 0));

        // Cancelled at once: nothing changes.
        t_->dialogs->type(std::nullopt);
        j.ac_alterarCPF->trigger();
        QCOMPARE(cabecalho(*t_, orcamento, "cpf"), std::string("29164798801"));
    }

    void direcaoEHistoricoDoCliente() {
        const int64_t venda = abrirCaixa();
        t_->sql(
            "insert into pessoas (id, nome, cliente, ativo) values (1234567, 'Cliente Grande', 'true', "
            "'true')");
        t_->sql("update vendas set cliente_id = 1234567 where hibrido_id = " + std::to_string(venda));
        std::vector<int64_t> historicos;
        Preenchido historico(sale::seams::customerHistory,
                             [&historicos](int64_t id) { historicos.push_back(id); });
        Tform_venda j;
        j.show();
        j.ac_historico->trigger();
        QCOMPARE(historicos, std::vector<int64_t>{1234567});

        j.rbEntrada->setChecked(true);
        j.acOperacao->trigger();
        QCOMPARE(cabecalho(*t_, venda, "entrada_saida"), std::string("E"));
        QVERIFY(j.rbEntrada->isChecked());
    }

    void janelasDeOutrosSubsistemasPelasSuasPortas() {
        abrirCaixa();
        Tform_venda j;
        j.show();
        // Empty seams: the operator is told.
        const std::pair<QAction*, const char*> vazias[] = {
            {j.ac_condicional, "Condicional não disponível nesta versão"},
            {j.ac_devolucao, "Devolução não disponível nesta versão"},
            {j.ac_recebimento, "Recebimento não disponível nesta versão"},
            {j.ac_valePresenteConsulta, "Consulta de vale presente não disponível nesta versão"},
        };
        for (const auto& [acao, texto] : vazias) {
            acao->trigger();
            QCOMPARE(t_->ultimo(), std::string(texto));
        }
        // The pre-sale import is refused on a gift-voucher sale before anything else.
        t_->sql("update vendas set vale_presente = 'true'");
        j.CarregarVendaAtual();
        j.acImportarPreVenda->trigger();
        QCOMPARE(t_->ultimo(), std::string("Rotina não permitido para Vale Presente"));

        std::vector<std::string> abertas;
        Preenchido a(sale::seams::conditionalList, [&] { abertas.push_back("condicional"); });
        Preenchido b(sale::seams::returnWindow, [&] { abertas.push_back("devolucao"); });
        Preenchido c(sale::seams::storeCreditWindow, [&] { abertas.push_back("crediario"); });
        Preenchido d(sale::seams::giftVoucherQuery, [&] { abertas.push_back("vale"); });
        for (QAction* acao : {j.ac_condicional, j.ac_devolucao, j.ac_recebimento, j.ac_valePresenteConsulta})
            acao->trigger();
        QCOMPARE(abertas, (std::vector<std::string>{"condicional", "devolucao", "crediario", "vale"}));
    }

    void caixaFechamentoSangriaEPreVenda() {
        abrirCaixa();
        int fechamentos = 0;
        Preenchido fechar(startup::seams::cashClosingWindow, [&fechamentos] { ++fechamentos; });
        Tform_venda j;
        j.show();
        // F12 with an open sale.
        j.ac_fechaCaixa->trigger();
        QCOMPARE(t_->ultimo(), std::string("Existe vendas em andamento feche-as primeiro"));
        QCOMPARE(fechamentos, 0);
        // The withdrawal reaches the session's routine (the register is not known to the back
        // office yet).
        j.ac_sangria->trigger();
        QCOMPARE(t_->ultimo(), std::string("Caixa Não sincronizado com servidor tente mais tarde..."));

        // Without open sales the closing window opens.
        t_->sql("delete from vendas");
        j.CarregarVendas(false);
        j.ac_fechaCaixa->trigger();
        QCOMPARE(fechamentos, 1);

        // A pre-sale terminal refuses every register action.
        t_->sql("update quv_pdv set modelo_pre_venda = 'padrao'");
        startup::Sessao().LimparCache();
        t_->dialogs->clear();
        for (QAction* acao :
             {j.ac_sangria, j.ac_suprimento, j.ac_fechaCaixa, j.ac_recebimento, j.ac_pendente})
            acao->trigger();
        QCOMPARE(t_->textos(), std::vector<std::string>(5, "Ambiente Pré-venda não permite essa operação"));
        QCOMPARE(fechamentos, 1);
    }

    void balcaoEnderecosEntregaStEInformacoes() {
        t_->sql("update quv_pdv set layout = 'balcao', gerar_controle_entrega = 'true'");
        startup::Sessao().LimparCache();
        const int64_t venda = t_->novaVenda();
        const std::string chave = std::to_string(venda);
        t_->sql("update vendas set cliente_id = 9, cliente_endereco_id = 8 where hibrido_id = " + chave);
        t_->sql("insert into venda_itens (hibrido_venda_id, produto_id, quantidade) values (" + chave +
                ", 20, 1)");
        std::optional<sale::EnderecoCadastrado> novo;
        Preenchido formulario(sale::seams::addressForm, [&novo](int64_t cliente) {
            [&] { QCOMPARE(cliente, int64_t{9}); }();
            return novo;
        });
        Tform_venda j;
        j.show();
        sale::TpnlBalcaoCabecalho& c = *j.pnlBalcaoCabecalho;
        QVERIFY(!c.isHidden());
        QCOMPARE(c.frameBalcaoCliente->EditID->text(), QString("9"));
        QCOMPARE(c.cbEntrega->count(), 3);
        QCOMPARE(c.cbEntrega->itemText(2), QString("Inserir"));
        // The billing address is selected; the delivery one is empty and red.
        QCOMPARE(c.cbFaturamento->currentData().toLongLong(), 8);
        QCOMPARE(c.cbEntrega->currentIndex(), -1);
        QCOMPARE(c.cbEntrega->palette().color(QPalette::Base), QColor(255, 0, 0));

        // A delivery address: written at once, white.
        c.cbEntrega->setCurrentIndex(1);
        emit c.cbEntrega->activated(1);
        QCOMPARE(cabecalho(*t_, venda, "cliente_endereco_entrega_id || '|' || cliente_endereco_id"),
                 std::string("9|8"));
        QCOMPARE(c.cbEntrega->palette().color(QPalette::Base), QColor(255, 255, 255));

        // "Inserir" with the form cancelled: that combo is left without a selection.
        c.cbEntrega->setCurrentIndex(2);
        emit c.cbEntrega->activated(2);
        QCOMPARE(c.cbEntrega->currentIndex(), -1);
        QCOMPARE(c.cbEntrega->count(), 3);

        // "Inserir" on billing with an address saved: both lists get it, billing selects it.
        novo = sale::EnderecoCadastrado{500, "Rua Nova", "10", "Centro", "Campinas", "SP"};
        c.cbFaturamento->setCurrentIndex(2);
        emit c.cbFaturamento->activated(2);
        QCOMPARE(c.cbEntrega->count(), 4);
        QCOMPARE(c.cbFaturamento->currentText(), QString("Rua Nova,10 - Centro, Campinas,SP"));
        QCOMPARE(cabecalho(*t_, venda, "cliente_endereco_id"), std::string("500"));

        // Delivery flag for the sale and its items, "Aplicar ST", the notes on leaving the memo.
        j.cb_entrega->setCurrentIndex(0);
        emit j.cb_entrega->activated(0);
        QCOMPARE(cabecalho(*t_, venda, "entrega"), std::string("true"));
        QCOMPARE(t_->linhas("select entrega from venda_itens where hibrido_venda_id = " + chave),
                 std::vector<std::string>{"true"});
        c.ckAplicarSt->click();
        QCOMPARE(cabecalho(*t_, venda, "aplicar_st"),
                 std::string(c.ckAplicarSt->isChecked() ? "true" : "false"));
        c.m_infoAdicional->setPlainText("Entregar à tarde");
        emit c.infoAdicionalSaiu();
        QCOMPARE(cabecalho(*t_, venda, "dados_adicionais"), std::string("Entregar à tarde"));
        QCOMPARE(c.m_infoAdicional->toPlainText(), QString("Entregar à tarde"));
    }

    void cashbackDoClienteNoRotulo() {
        test::SampleBackOffice backoffice;
        backoffice.start();
        t_->home.write("conf.ini", test::clientConf(backoffice.baseUrl()));
        pdv::test::terminalDaSessao(backoffice.state().addTerminal(1, "Caixa 1").token);
        t_->sql("update parametros_venda set cashback_ativo = 'true'");
        startup::Sessao().LimparCache();
        const int64_t venda = abrirCaixa();
        t_->sql("update vendas set cliente_id = 3 where hibrido_id = " + std::to_string(venda));
        Tform_venda j;
        j.show();
        QCOMPARE(j.lCashBack->text(),
                 QString("CashBack Disponivel : R$ 12,50  -   CashBack A Liberar : R$ 4,30"));
        QVERIFY(!j.lCashBack->isHidden());

        // Only what is still to be released: no separator in front.
        t_->sql("update vendas set cliente_id = 6 where hibrido_id = " + std::to_string(venda));
        j.CarregarVendaAtual();
        QCOMPARE(j.lCashBack->text(), QString("CashBack A Liberar : R$ 7,90"));
        backoffice.stop();
    }
};

QTEST_MAIN(VendaClienteJanelaTest)
#include "venda_cliente_janela_test.moc"
