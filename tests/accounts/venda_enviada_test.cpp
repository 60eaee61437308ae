// A credit sale a terminal finished and uploaded, as the sample back office answers about it
// afterwards: the customer history, the sale document, the booklet and the pending instalments
// say what the terminal sent (campaign prices, its own split of the instalments, the address of a
// customer registered at the terminal), and a settlement by Ctrl+R settles an instalment.
#include <gtest/gtest.h>

#include <QDate>
#include <QStringList>

#include <algorithm>
#include <string>
#include <vector>

#include "accounts/crediario.h"
#include "accounts/historico_acoes.h"
#include "accounts/historico_cliente.h"
#include "accounts/minhas_vendas.h"
#include "accounts/untPendencias.h"
#include "conditional/controller_devolucao.h"
#include "platform/db/query.h"
#include "platform/format/format.h"
#include "platform/format/money.h"
#include "platform/format/shop_clock.h"
#include "platform/json/json.h"
#include "platform/report/gui_application.h"
#include "printing/comprovante_venda.h"
#include "printing/reimpressao.h"
#include "printing/relatorios/boletos.h"
#include "printing/relatorios/leitura_boleto.h"
#include "printing/sessao_servicos.h"
#include "sale/closing/conclusao_de_teste.h"
#include "sale/closing/conclusao_venda.h"
#include "startup/session/tobrik_pdv_sessao.h"
#include "startup/sync/sendJsonApi.h"
#include "startup/sync/sync_thread.h"
#include "support/backoffice/person_routes.h"
#include "support/backoffice/upload_routes.h"
#include "support/relogio.h"
#include "support/shop/crediario_de_teste.h"
#include "terminal_caixa.h"

namespace {

namespace accounts = pdv::accounts;
namespace boleto = pdv::test::boleto;
namespace json = pdv::platform::json;
namespace sale = pdv::sale;
namespace startup = pdv::startup;
using pdv::test::loja::sql;
using Linhas = std::vector<std::string>;

std::string reais(double v) {
    return QString::number(v, 'f', 2).toStdString();
}

class VendaEnviadaTest : public pdv::test::TerminalCaixaTest {
  protected:
    // A customer registered at a terminal, with her address and phone, as the back office keeps her
    // and the next data refresh brings her to this terminal: her id and her address's.
    std::pair<int64_t, int64_t> clienteDoTerminal() {
        json::Object endereco{{"tipo", "Residencial"},
                              {"cep", "13015002"},
                              {"endereco", "Rua das Acácias"},
                              {"numero", "120"},
                              {"complemento", "Fundos"},
                              {"bairro", "Cambuí"},
                              {"cidade", "Campinas"},
                              {"uf", "SP"},
                              {"codigo_municipio", 3509502},
                              {"pais", "BRASIL"},
                              {"principal", true},
                              {"ativo", true}};
        json::Object pessoa =
            pdv::test::personState(backoffice_)
                .addPerson(json::Object{{"nome", "MARINA SOUZA PRADO"},
                                        {"tipo_pessoa", "F"},
                                        {"cpf_cnpj", "52910473643"},
                                        {"limitecredito", 1000},
                                        {"cliente", true},
                                        {"ativo", true},
                                        {"enderecos", json::Array{endereco}},
                                        {"fones", json::Array{json::Object{{"fone", "19991234567"},
                                                                           {"tipo", "Celular"},
                                                                           {"principal", true},
                                                                           {"ativo", true}}}}});
        const int64_t id = pessoa.integer("id");
        const int64_t enderecoId = pessoa.arr("enderecos")[0].asObject().integer("id");
        sql("insert into pessoas (id, nome, tipo_pessoa, cpf_cnpj, limitecredito, cliente, ativo) values (?, "
            "'MARINA SOUZA PRADO', 'F', '52910473643', 1000, 'true', 'true')",
            {id});
        sql("insert into pessoas_endereco (id, pessoa_id, tipo, principal, cep, endereco, numero, "
            "complemento, bairro, cidade, codigo_municipio, uf, pais, ativo) values (?, ?, 'Residencial', "
            "'true', "
            "'13015002', "
            "'Rua das Acácias', '120', 'Fundos', 'Cambuí', 'Campinas', 3509502, 'SP', 'BRASIL', 'true')",
            {enderecoId, id});
        sql("insert into pessoas_fone (pessoa_id, fone, tipo, principal, ativo) values (?, '19991234567', "
            "'Celular', 'true', 'true')",
            {id});
        return {id, enderecoId};
    }

    // An item at the unit price it is sold at (a campaign's, where there is one).
    static void item(int64_t venda, int64_t produto, const std::string& descricao, double quantidade,
                     double preco) {
        sql("insert into venda_itens (hibrido_venda_id, produto_id, descricao, quantidade, valor, "
            "valor_unitario, valor_final, vl_produtos, custo_unitario, status, promocional, "
            "permitir_desconto, medida_descricao, tributavel_unidade) values (?, ?, ?, ?, ?, ?, ?, ?, 1, "
            "'rascunho', 'true', 'true', 'UN', 'UN')",
            {venda, produto, descricao, quantidade, preco, preco, preco, quantidade * preco});
    }

    // 52,45 on credit in three instalments of 17,49, 17,48 and 17,48, due 30, 60 and 90 days from
    // today: a campaign price for the rice (26,49, its list price 27,90) and four packs at their
    // price (6,49); sent to the back office. With the term's surcharge, the packs at 6,17: 51,17
    // and 2,5 % (1,28), the same 52,45. The id the back office gave it.
    int64_t venderACrediario(int64_t cliente, int64_t endereco, bool comAcrescimo = false) {
        const int64_t v = novaVenda(cliente);
        sql("update vendas set id = 124, documento = 124, entrada_saida = 'S', cliente_endereco_id = ? where "
            "hibrido_id = ?",
            {endereco, v});
        item(v, 1, "ARROZ BRANCO TIPO 1 5KG AURORA", 1, 26.49);
        item(v, 3, "ARROZ BRANCO TIPO 1 1KG AURORA", 4, comAcrescimo ? 6.17 : 6.49);
        sale::ConclusaoVenda d = pdv::test::conclusaoDeTeste(v, comAcrescimo ? 51.17 : 52.45, "1", "124");
        if (comAcrescimo) {
            d.calculo.setAliqAcrescimo(2.5);
            d.calculo.Calcular();
        }
        pdv::test::crediarioDeTeste(d, 0, {17.49, 17.48, 17.48});
        sale::TPagamento pagamento;
        pagamento.IniciarPagamento(1, cliente, 0, true, "venda", 124);
        dialogs_->answer(false);  // "Reemprimir venda?"
        EXPECT_TRUE(sale::ConcluirVenda(d, pagamento));
        enviarFila();
        int64_t id = 0;
        for (const pdv::test::UploadedEntry& e : pdv::test::uploadStore(backoffice_.server()).entries())
            if (e.kind == "venda") id = pdv::test::uploadedSaleId(e.number);
        EXPECT_GT(id, 0);
        dialogs_->clear();
        return id;
    }

    static void enviarFila() {
        startup::setPauseScale(0);
        startup::TSendJsonApi envio(startup::Sessao().TokenRemoto(), {});
        envio.EnviarFila();
        startup::setPauseScale(1);
        ASSERT_FALSE(envio.Falhou()) << envio.Mensagem();
    }
};

// Rebuilt from list prices and split evenly, the same sale would be 53,86 in 17,95 / 17,95 / 17,96.
TEST_F(VendaEnviadaTest, UmaVendaACrediarioVoltaComoFoiEnviada) {
    const int64_t caixa = abrirCaixa();
    const auto [cliente, endereco] = clienteDoTerminal();
    const int64_t id = venderACrediario(cliente, endereco);
    const QDate hoje = pdv::platform::format::shopToday();

    // The customer history lists it at its total.
    accounts::ListasHistorico listas;
    pdv::platform::table::Table& historico = listas.vendas;
    ASSERT_TRUE(
        accounts::CarregarHistoricoVendas(historico, "", cliente, hoje.addDays(-1), "1", false, false));
    ASSERT_EQ(historico.recordCount(), 1);
    EXPECT_EQ(reais(historico.cell(0, historico.fieldIndex("total_nota")).asFloat()), "52.45");

    // The sale document: the items at the prices sold, the instalments as split, the customer's
    // address.
    std::optional<json::Object> documento = pdv::printing::BuscarDocumentoVenda(id, false);
    ASSERT_TRUE(documento);
    EXPECT_EQ(reais(documento->number("total_nota")), "52.45");
    Linhas itens;
    for (json::Value& i : documento->arr("itens"))
        itens.push_back(i.asObject().str("produto_id") + " " + reais(i.asObject().number("valor_final")) +
                        " " + reais(i.asObject().number("vl_produtos")));
    EXPECT_EQ(itens, (Linhas{"1 26.49 26.49", "3 6.49 25.96"}));
    Linhas parcelas;
    for (json::Value& p : documento->arr("desdobramento"))
        parcelas.push_back(reais(p.asObject().number("valor")));
    EXPECT_EQ(parcelas, (Linhas{"17.49", "17.48", "17.48"}));

    // The booklet reprint: the same instalments, and the address on the slip.
    std::optional<json::Object> carne = accounts::BuscarCarne(id);
    ASSERT_TRUE(carne);
    parcelas.clear();
    for (json::Value& p : carne->arr("itens"))
        parcelas.push_back(p.asObject().str("parcela") + " " + p.asObject().str("vencimento") + " " +
                           reais(p.asObject().number("valor")));
    const auto dia = [&](int dias) { return hoje.addDays(dias).toString("yyyy-MM-dd").toStdString(); };
    EXPECT_EQ(parcelas,
              (Linhas{"1 " + dia(30) + " 17.49", "2 " + dia(60) + " 17.48", "3 " + dia(90) + " 17.48"}));
    json::Object& quem = carne->obj("cliente");
    EXPECT_EQ(quem.str("endereco") + ", " + quem.str("numero") + ", " + quem.str("bairro") + ", " +
                  quem.str("cidade"),
              "Rua das Acácias, 120, Cambuí, Campinas");

    // Pending until settled: Ctrl+R's collection lists them; the first one paid leaves.
    accounts::TCrediario c;
    ASSERT_TRUE(c.Carregar(std::to_string(cliente)));
    ASSERT_EQ(c.qPendencias.recordCount(), 3);
    const auto pendentes = [](const accounts::TCrediario& t) {
        Linhas out;
        for (int i = 0; i < t.qPendencias.recordCount(); ++i)
            out.push_back(t.qPendencias.cell(i, t.qPendencias.fieldIndex("documento")).asString() + " " +
                          t.qPendencias.cell(i, t.qPendencias.fieldIndex("valor_pagar")).asString());
        return out;
    };
    EXPECT_EQ(pendentes(c), (Linhas{"001-000124 17.49", "001-000124 17.48", "001-000124 17.48"}));
    c.qPendencias.setRecNo(1);
    c.qPendencias.field("valor_pago").setCurrency(pdv::platform::format::paraFixo(17.49));
    c.qPendencias.post();
    c.RecalcularTotais();
    std::string falha;
    ASSERT_TRUE(c.EnviarBaixa(json::Array{json::Object{{"tipo_liquidacao", "efetivo"}, {"valor", 17.49}}},
                              caixa, falha))
        << falha;
    accounts::TCrediario depois;
    ASSERT_TRUE(depois.Carregar(std::to_string(cliente)));
    EXPECT_EQ(pendentes(depois), (Linhas{"001-000124 17.48", "001-000124 17.48"}));
}

// The same sale with the term's 2,5 % surcharge, reprinted from the customer history: line by
// line the receipt the closing printed (its "Total Outros" of 1,28 and the customer's phone
// included), and the sales dashboard lists the surcharge under "Out.Desp.".
TEST_F(VendaEnviadaTest, AReimpressaoDoHistoricoEhOCupomOriginal) {
    abrirCaixa();
    const auto [cliente, endereco] = clienteDoTerminal();
    const int64_t id = venderACrediario(cliente, endereco, true);
    json::Object original;
    for (const pdv::test::UploadedEntry& e : pdv::test::uploadStore(backoffice_.server()).entries())
        if (e.kind == "venda") original = json::parseObject(e.body).obj("venda");
    ASSERT_EQ(reais(original.number("total_outras_despesas")), "1.28");
    ASSERT_EQ(reais(original.number("total_nota")), "52.45");

    const pdv::printing::ReceiptSettings ajustes =
        pdv::printing::receiptSettingsFromSession(pdv::platform::format::instant());
    const auto linhas = [](const std::string& texto) {
        const QStringList l = QString::fromStdString(texto).split("\r\n");
        Linhas out;
        for (const QString& s : l)
            out.push_back(s.toStdString());
        return out;
    };
    const Linhas impresso = linhas(pdv::printing::MontarComprovanteVenda(original, ajustes));
    std::optional<json::Object> documento = pdv::printing::BuscarDocumentoVenda(id, false);
    ASSERT_TRUE(documento);
    const Linhas reimpresso = linhas(pdv::printing::MontarComprovanteVenda(*documento, ajustes));
    ASSERT_EQ(reimpresso.size(), impresso.size());
    for (std::size_t i = 0; i < impresso.size(); ++i)
        EXPECT_EQ(reimpresso[i], impresso[i]) << "linha " << i + 1;
    const auto contem = [](const Linhas& l, const std::string& trecho) {
        return std::any_of(l.begin(), l.end(),
                           [&](const std::string& s) { return s.find(trecho) != std::string::npos; });
    };
    EXPECT_TRUE(contem(reimpresso, "TELEFONE:19991234567"));
    EXPECT_TRUE(contem(reimpresso, "1,28"));

    // Inf.Vendas: the sale's row with its surcharge.
    const QDate hoje = pdv::platform::format::shopToday();
    accounts::ListasMinhasVendas painel;
    pdv::platform::table::Table& documentos = painel.documentos;
    accounts::ResumoMinhasVendas resumo;
    ASSERT_TRUE(accounts::BuscarMinhasVendas(hoje, hoje, false, false, documentos, resumo));
    bool achada = false;
    for (int i = 0; i < documentos.recordCount(); ++i) {
        if (documentos.cell(i, documentos.fieldIndex("id")).asInteger() != id) continue;
        achada = true;
        EXPECT_EQ(reais(documentos.cell(i, documentos.fieldIndex("outras_despesas")).asFloat()), "1.28");
    }
    EXPECT_TRUE(achada);
}

// The slip of an instalment of that sale: the back office issues it for what is due, on its due
// date, to the customer the terminal registered; its bars decode to the code of the published
// rules and its digitable line is that code's.
TEST_F(VendaEnviadaTest, UmaParcelaDaVendaEnviadaTemSeuBoleto) {
    pdv::test::guiApplication();
    abrirCaixa();
    const auto [cliente, endereco] = clienteDoTerminal();
    venderACrediario(cliente, endereco);
    accounts::TCrediario c;
    ASSERT_TRUE(c.Carregar(std::to_string(cliente)));
    ASSERT_EQ(c.qPendencias.recordCount(), 3);
    const int64_t financeiro = c.qPendencias.cell(1, c.qPendencias.fieldIndex("financeiro_id")).asInteger();

    std::vector<json::Object> respostas;
    const std::string pdf = (home_ / "boleto.pdf").string();
    pdv::printing::seams::bankSlips.fill([&](json::Object& resposta) {
        respostas.push_back(resposta);
        pdv::printing::GerarBoletos(resposta, pdf);
    });
    pdv::printing::GerarBoletoExpress(json::Object{{"documentos", json::Array{financeiro}}});
    pdv::printing::seams::bankSlips.clear();
    ASSERT_EQ(respostas.size(), 1u) << testing::PrintToString(textos());
    EXPECT_TRUE(textos().empty());

    json::Object& item = respostas[0].arr("itens")[0].asObject();
    const QDate hoje = pdv::platform::format::shopToday();
    EXPECT_EQ(item.integer("id"), financeiro);
    EXPECT_EQ(item.str("vencimento"), dia(hoje.addDays(60)));
    EXPECT_EQ(reais(item.number("valor")), "17.48");
    EXPECT_EQ(item.obj("cliente").str("nome"), "MARINA SOUZA PRADO");
    EXPECT_EQ(item.obj("cliente").str("endereco"), "Rua das Acácias");

    // The sale named no wallet: the shop's default one, the sample's Itaú wallet.
    const std::string codigo = boleto::codigoItau(item);
    const QString texto = boleto::pdftotext(QString::fromStdString(pdf));
    EXPECT_TRUE(texto.contains("341-7")) << texto.toStdString();
    EXPECT_TRUE(texto.contains(QString::fromStdString(boleto::linha(codigo))))
        << boleto::linha(codigo) << "\n"
        << texto.toStdString();
    EXPECT_TRUE(texto.contains("MARINA SOUZA PRADO")) << texto.toStdString();
    Linhas lidos;
    for (const boleto::Leitura& l : boleto::barrasDaPagina(
             boleto::pagina(QString::fromStdString(pdf), 1, QString::fromStdString((home_ / "").string()))))
        lidos.push_back(l.codigo);
    EXPECT_EQ(lidos, Linhas{codigo});
}

// The history, the sales dashboard, the return finder and a product's sales history show the sale
// at the moment the terminal made it, not at a time of the back office's own; the return finder
// names the customer the terminal registered.
TEST_F(VendaEnviadaTest, AVendaEnviadaApareceNaHoraEmQueFoiFeita) {
    const QDate dia = QDate(2026, 3, 10);
    const QDateTime vendida = pdv::test::horaLoja(dia, QTime(19, 28));
    std::optional<pdv::test::RelogioFixo> relogio;
    relogio.emplace(vendida);
    abrirCaixa();
    const auto [cliente, endereco] = clienteDoTerminal();
    const int64_t id = venderACrediario(cliente, endereco);
    relogio.reset();
    relogio.emplace(pdv::test::horaLoja(dia, QTime(19, 52)));
    // A moment on the shop's clock: the lists hold it as the shop reads it, the replies as the back
    // office wrote it.
    const auto momento = [](const std::string& texto) {
        if (const std::optional<QDateTime> m = pdv::platform::format::parseIso8601(texto))
            return pdv::platform::format::atShopOffset(*m).toString("yyyy-MM-dd HH:mm:ss").toStdString();
        return texto.substr(0, 19);
    };
    const std::string esperado = "2026-03-10 19:28:00";

    accounts::ListasHistorico listas;
    ASSERT_TRUE(accounts::CarregarHistoricoVendas(listas.vendas, "", cliente, dia, "1", false, false));
    ASSERT_EQ(listas.vendas.recordCount(), 1);
    EXPECT_EQ(momento(listas.vendas.cell(0, listas.vendas.fieldIndex("data_emissao")).asString()), esperado)
        << "histórico";

    accounts::ListasMinhasVendas painel;
    pdv::platform::table::Table& documentos = painel.documentos;
    accounts::ResumoMinhasVendas resumo;
    ASSERT_TRUE(accounts::BuscarMinhasVendas(dia, dia, false, false, documentos, resumo))
        << testing::PrintToString(textos());
    bool achada = false;
    for (int i = 0; i < documentos.recordCount(); ++i) {
        if (documentos.cell(i, documentos.fieldIndex("id")).asInteger() != id) continue;
        achada = true;
        EXPECT_EQ(momento(documentos.cell(i, documentos.fieldIndex("data_emissao")).asString()), esperado)
            << "Inf.Vendas";
    }
    EXPECT_TRUE(achada);

    json::Array vendas;
    ASSERT_TRUE(pdv::conditional::ListarVendasDevolucao(
        json::Object{{"cliente_id", std::to_string(cliente)},
                     {"emissao_inicial", dia.toString("yyyy-MM-dd").toStdString()}},
        vendas));
    ASSERT_EQ(vendas.size(), 1u);
    json::Object& encontrada = vendas[0].asObject();
    EXPECT_EQ(encontrada.integer("venda_id"), id);
    EXPECT_EQ(momento(encontrada.str("data_emissao")), esperado) << "localizador de devolução";
    EXPECT_EQ(encontrada.str("nome"), "MARINA SOUZA PRADO");

    // The columns the product's sales window reads.
    pdv::platform::table::Table itens;
    itens.addField("venda_id", pdv::platform::table::FieldType::Integer);
    itens.addField("data_emissao", pdv::platform::table::FieldType::DateTime);
    ASSERT_TRUE(pdv::printing::HistoricoVendasProduto(3, itens, "", dia, 1));
    achada = false;
    for (int i = 0; i < itens.recordCount(); ++i) {
        if (itens.cell(i, itens.fieldIndex("venda_id")).asInteger() != id) continue;
        achada = true;
        EXPECT_EQ(momento(itens.cell(i, itens.fieldIndex("data_emissao")).asString()), esperado)
            << "histórico do produto";
    }
    EXPECT_TRUE(achada);
}

}  // namespace
