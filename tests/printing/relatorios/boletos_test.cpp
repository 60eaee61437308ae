// The express bank slips from the back office's reply to the PDF: on a terminal of the sample shop
// the customer's instalments are asked of the sample back office (Itaú and Bradesco wallets), the
// slips written as PDF, their bars decoded back from the rendered page and compared with codes
// the test computes by the published rules, and their text read back with pdftotext. Replies
// made here pin the layout choice, the bank table, the order of titles and the refusals.
#include <gtest/gtest.h>

#include <QDate>
#include <QImage>
#include <QProcess>

#include <string>
#include <vector>

#include "platform/boleto/boleto.h"
#include "platform/json/json.h"
#include "platform/report/gui_application.h"
#include "printing/relatorios/boletos.h"
#include "printing/relatorios/leitura_boleto.h"
#include "printing/sessao_servicos.h"
#include "startup/loja_importada.h"
#include "support/temp_folder.h"

namespace {

namespace json = pdv::platform::json;
namespace printing = pdv::printing;
namespace rep = pdv::platform::report;
using namespace pdv::test::boleto;

class Boletos : public ::testing::Test {
  protected:
    void SetUp() override {
        pdv::test::guiApplication();
        // The operator the token request names; the terminal is the imported one of quv_pdv.
        pdv::startup::TSessao& s = pdv::startup::Sessao();
        s.UsuarioEmail = "operador@loja.exemplo";
        s.UsuarioSenha = "1234";
        printing::seams::bankSlips.fill([this](json::Object& resposta) {
            respostas_.push_back(resposta);
            const std::string pdf =
                (pasta_ / ("boletos" + std::to_string(respostas_.size()) + ".pdf")).string();
            printing::GerarBoletos(resposta, pdf);
            pdfs_.push_back(QString::fromStdString(pdf));
        });
    }
    void TearDown() override { printing::seams::bankSlips.clear(); }

    // A reply as the back office gives it, with n titles of the wallet.
    static json::Object resposta(int64_t banco, const std::string& layout, int n, int protesto = 0) {
        json::Object carteira{{"codigo_banco", banco},
                              {"agencia", "3064"},
                              {"digito_agencia", "7"},
                              {"conta_corrente", "0112233"},
                              {"digito_cc", "4"},
                              {"codigo_cedente", "0112233"},
                              {"nome_correntista", "Loja Exemplo Ltda"},
                              {"modalidade", ""},
                              {"carteira", "09"},
                              {"protesto", protesto}};
        json::Array itens;
        for (int i = 1; i <= n; ++i) {
            json::Object cliente{{"nome", "Cliente " + std::to_string(i)},
                                 {"cpf_cnpj", "065.849.637-99"},
                                 {"endereco", "Rua José Paulino"},
                                 {"numero", "829"},
                                 {"bairro", "Guanabara"},
                                 {"cidade", "Paulínia"},
                                 {"uf", "SP"},
                                 {"cep", "13123-581"}};
            itens.add(json::Object{{"vencimento", "2026-0" + std::to_string(i) + "-10"},
                                   {"datacriacao", "2025-12-10T13:00:00.000Z"},
                                   {"documento", "1587-" + std::to_string(i)},
                                   {"id", 8100 + i},
                                   {"valor", 30.515 + i},
                                   {"cliente", std::move(cliente)}});
        }
        return json::Object{{"layout", layout},
                            {"carteira", std::move(carteira)},
                            {"empresa", json::Object{{"bairro", "Centro"},
                                                     {"cep", "13015-002"},
                                                     {"cidade", "Campinas"},
                                                     {"cnpj", "11.222.333/0001-81"},
                                                     {"complemento", "Loja 2"}}},
                            {"itens", std::move(itens)}};
    }
    static std::vector<std::string> textos(const rep::Document& d, const char* nome) {
        std::vector<std::string> out;
        for (const rep::Page& p : d.pages)
            for (const rep::DrawnItem* i : p.named(nome))
                out.push_back(i->text.toStdString());
        return out;
    }

    pdv::test::LojaImportada loja_;
    pdv::test::TempFolder pasta_;
    std::vector<json::Object> respostas_;
    std::vector<QString> pdfs_;
};

// Customer 2's instalments go out through the sample's Itaú wallet on the standard slip, one to a
// page; customer 3's through Bradesco as a booklet with a protest after 5 business days. The bars
// drawn on each page decode to the codes of the published rules, at the interbank module, with
// the quiet zone; the text carries the digitable lines, the own numbers and the payers.
TEST_F(Boletos, DaRetaguardaAoPdfComBarrasQueConferem) {
    printing::GerarBoletoExpress(json::Object{{"documentos", json::Array{8101, 8102, 8103}}});
    printing::GerarBoletoExpress(json::Object{{"documentos", json::Array{8201}}});
    ASSERT_EQ(respostas_.size(), 2u) << testing::PrintToString(loja_.dialogs->texts());
    EXPECT_TRUE(loja_.dialogs->texts().empty());

    struct Esperado {
        size_t resposta;
        std::vector<int> paginaDoItem;  // 1-based
        std::string (*codigo)(json::Object&);
        const char* banco;
        bool protesto;
    };
    const Esperado casos[] = {{0, {1, 2, 3}, &codigoItau, "341-7", false},
                              {1, {1}, &codigoBradesco, "237-2", true}};
    for (const Esperado& e : casos) {
        json::Object& r = respostas_[e.resposta];
        json::Array& itens = r.arr("itens");
        ASSERT_EQ(itens.size(), e.paginaDoItem.size());
        const QString texto = pdftotext(pdfs_[e.resposta]);
        EXPECT_TRUE(texto.contains(e.banco)) << texto.toStdString();
        EXPECT_EQ(texto.contains("Protestar no 5º dia útil após o vencimento"), e.protesto)
            << texto.toStdString();
        EXPECT_TRUE(texto.contains("Varnel Sistemas")) << texto.toStdString();
        std::vector<std::vector<Leitura>> paginas;
        for (size_t i = 0; i < itens.size(); ++i) {
            json::Object& item = itens[i].asObject();
            const int n = e.paginaDoItem[i];
            while (paginas.size() < size_t(n))
                paginas.push_back(barrasDaPagina(pagina(pdfs_[e.resposta], int(paginas.size()) + 1,
                                                        QString::fromStdString(pasta_.path().string()))));
            const std::string cod = e.codigo(item);
            bool achado = false;
            for (const Leitura& l : paginas[size_t(n - 1)]) {
                if (l.codigo != cod) continue;
                achado = true;
                EXPECT_NEAR(l.moduloMm, 0.254, 0.04);
                EXPECT_GE(l.silencioMm, 5.0);
            }
            EXPECT_TRUE(achado) << cod;
            EXPECT_TRUE(texto.contains(QString::fromStdString(linha(cod)))) << linha(cod) << "\n"
                                                                            << texto.toStdString();
            EXPECT_TRUE(texto.contains(QString::fromStdString(item.obj("cliente").str("nome"))));
        }
    }
}

// Instalments of two wallets in one request: the back office refuses, its message is shown and no
// slip is built.
TEST_F(Boletos, RecusaDaRetaguardaNaoMontaNada) {
    printing::GerarBoletoExpress(json::Object{{"documentos", json::Array{8101, 8201}}});
    EXPECT_TRUE(respostas_.empty());
    EXPECT_EQ(loja_.dialogs->texts(),
              std::vector<std::string>{"Documentos de carteiras de boleto diferentes"});
}

// Exactly "carne" gives the booklet (three to a page); any other layout the standard slip with
// its delivery-receipt stub. Codes 11 and 237 both give Bradesco; the titles keep their order and
// their payers; a code outside the table gives slips of "Não definido" without bars.
TEST_F(Boletos, LayoutBancoEOrdem) {
    for (const char* layout : {"carne", "CARNE", "", "Carne "}) {
        json::Object r = resposta(237, layout, 3);
        const rep::Document d = printing::MontarBoletos(r, pasta_.path().string());
        const bool carne = std::string(layout) == "carne";
        EXPECT_EQ(d.pages.size(), carne ? 1u : 3u) << layout;
        EXPECT_EQ(textos(d, "barras").size(), 3u) << layout;
        EXPECT_EQ(d.pages[0].texts().contains("Recibo de Entrega"), !carne) << layout;
    }
    json::Object r237 = resposta(237, "", 3), r11 = resposta(11, "", 3);
    const rep::Document d237 = printing::MontarBoletos(r237, pasta_.path().string());
    const rep::Document d11 = printing::MontarBoletos(r11, pasta_.path().string());
    EXPECT_EQ(textos(d11, "lBanco"), textos(d237, "lBanco"));
    EXPECT_EQ(textos(d11, "barras"), textos(d237, "barras"));
    EXPECT_EQ(textos(d237, "lBanco")[0], "237-2");
    EXPECT_EQ(textos(d237, "lSacado"), (std::vector<std::string>{"Cliente 1 - CPF/CNPJ: 065.849.637-99",
                                                                 "Cliente 2 - CPF/CNPJ: 065.849.637-99",
                                                                 "Cliente 3 - CPF/CNPJ: 065.849.637-99"}));
    EXPECT_EQ(textos(d237, "lDocumento"), (std::vector<std::string>{"1587-1", "1587-2", "1587-3"}));
    // The value rounded to two places: 31.515 -> 31,52.
    EXPECT_EQ(textos(d237, "lValor")[0], "31,52");
    EXPECT_EQ(textos(d237, "lNossoNumero")[0].substr(0, 15), "09/00000008101-");

    json::Object outro = resposta(1, "", 2);
    const rep::Document dn = printing::MontarBoletos(outro, pasta_.path().string());
    EXPECT_TRUE(textos(dn, "barras").empty());
    EXPECT_EQ(textos(dn, "lNomeBanco")[0], "Não definido");
    EXPECT_EQ(textos(dn, "lLinhaDigitavel")[0], "Banco não definido: boleto sem código de barras");
}

// Protest 0: no protest line; 5: the date five business days after the due date (10/02/2026 is a
// Tuesday: the next Tuesday).
TEST_F(Boletos, ProtestoEmDiasUteis) {
    json::Object sem = resposta(237, "", 2, 0), com = resposta(237, "", 2, 5);
    const rep::Document a = printing::MontarBoletos(sem, pasta_.path().string());
    const rep::Document b = printing::MontarBoletos(com, pasta_.path().string());
    EXPECT_EQ(textos(a, "lInstrucao3")[1], "");
    EXPECT_EQ(textos(b, "lInstrucao3")[1], "Protestar no 5º dia útil após o vencimento (17/02/2026).");
    EXPECT_EQ(textos(b, "lInstrucao1")[1],
              "Após o vencimento cobrar juros de 2,00% ao mês (R$ 0,02 ao dia).");
    EXPECT_EQ(textos(b, "lInstrucao2")[1], "Após o vencimento cobrar multa de 1,00% (R$ 0,33).");
}

// The component's checks stop the build with their message: an own number longer than the bank
// takes, a reply without titles, a due date that does not read (never a slip due today).
TEST_F(Boletos, RecusasDoComponente) {
    json::Object longo = resposta(341, "", 1);
    longo.obj("carteira").set("conta_corrente", "45678");
    longo.obj("carteira").set("carteira", "109");
    longo.arr("itens")[0].asObject().set("id", 123456789);
    try {
        printing::MontarBoletos(longo, pasta_.path().string());
        ADD_FAILURE() << "sem recusa";
    } catch (const pdv::platform::boleto::BoletoError& e) {
        EXPECT_STREQ(e.what(), "Tamanho Máximo do Nosso Número é: 8");
    }
    json::Object vazio = resposta(341, "", 0);
    try {
        printing::MontarBoletos(vazio, pasta_.path().string());
        ADD_FAILURE() << "sem recusa";
    } catch (const pdv::platform::boleto::BoletoError& e) {
        EXPECT_STREQ(e.what(), "Lista de Boletos está vazia");
    }
    json::Object semData = resposta(237, "", 2);
    semData.arr("itens")[1].asObject().set("vencimento", "10/02/2026");
    try {
        printing::MontarBoletos(semData, pasta_.path().string());
        ADD_FAILURE() << "sem recusa";
    } catch (const pdv::platform::boleto::BoletoError& e) {
        EXPECT_STREQ(e.what(), "Vencimento inválido no documento 1587-2: \"10/02/2026\"");
    }
}

}  // namespace
