// The sales dashboard's figures against the sample back office: the gauges (kept between 0 and
// 100), the goal and quote labels, the operator's documents by kind, the segments with their
// counts or purchases, the local segment list, and a refused search changing nothing.
#include <gtest/gtest.h>

#include <QDate>

#include <string>
#include <vector>

#include "accounts/minhas_vendas.h"
#include "platform/format/shop_clock.h"
#include "platform/json/json.h"
#include "terminal_historico.h"

namespace {

namespace accounts = pdv::accounts;
using pdv::platform::table::Table;
using Linhas = std::vector<std::string>;

class MinhasVendasTest : public pdv::test::TerminalHistoricoTest {
  protected:
    static Linhas coluna(const Table& t, const char* campo) {
        Linhas out;
        for (int i = 0; i < t.recordCount(); ++i)
            out.push_back(t.cell(i, t.fieldIndex(campo)).asString());
        return out;
    }
    const QDate hoje_ = pdv::platform::format::shopToday();
    accounts::ListasMinhasVendas listas_;
};

TEST(ValorMedidor, PercentualTruncadoEntreZeroECem) {
    struct Caso {
        double realizado, meta;
        int valor;
    };
    for (const Caso c : std::vector<Caso>{{1500, 1000, 100},
                                          {8450.5, 20000, 42},
                                          {3, 8, 37},
                                          {99.99, 100, 99},
                                          {5, 0, 0},
                                          {0, 100, 0},
                                          {-5, 100, 0}})
        EXPECT_EQ(accounts::ValorMedidor(c.realizado, c.meta), c.valor) << c.realizado << "/" << c.meta;
}

// "Minhas Vendas": the request, the gauges and labels, and the documents: sales and returns of the
// period, quotes, or the cancelled ones.
TEST_F(MinhasVendasTest, MetasEDocumentosDoPeriodo) {
    accounts::ResumoMinhasVendas r;
    ASSERT_TRUE(accounts::BuscarMinhasVendas(hoje_.addDays(-30), hoje_, false, false, listas_.documentos, r));
    EXPECT_EQ(pedidos("/sales/order/my").back().body, R"({"dataInicial":")" + dia(hoje_.addDays(-30)) +
                                                          R"(","dataFinal":")" + dia(hoje_) +
                                                          R"(","tipo":"vendas","status":"salva"})" + "\r\n");
    EXPECT_EQ(r.medidorDia, 100);
    EXPECT_EQ(r.medidorMes, 42);
    EXPECT_EQ(r.medidorOrcamentos, 37);
    EXPECT_EQ(r.metaDia, "Meta: R$ 1.000,00");
    EXPECT_EQ(r.realizadoDia, "Realizado:R$ 1.500,00");
    EXPECT_EQ(r.metaMes, "Meta: R$ 20.000,00");
    EXPECT_EQ(r.realizadoMes, "Realizado:R$ 8.450,50");
    EXPECT_EQ(r.gerados, "(8)  R$ 4.210,90");
    EXPECT_EQ(r.ganhos, "(3)  R$ 1.320,40");
    EXPECT_EQ(coluna(listas_.documentos, "id"),
              (Linhas{"71001", "71002", "71003", "71005", "71006", "4501", "4502", "4503"}));
    EXPECT_EQ(coluna(listas_.documentos, "tipo"),
              (Linhas{"Venda", "Venda", "Venda", "Venda", "Venda", "Devolução", "Devolução", "Devolução"}));
    EXPECT_EQ(coluna(listas_.documentos, "print"), Linhas(8, "P"));
    // The issue moment at -03:00, as the shop's clock read it.
    EXPECT_EQ(coluna(listas_.documentos, "data_emissao")[0], dia(hoje_.addDays(-2)) + " 14:30:00.000");

    ASSERT_TRUE(accounts::BuscarMinhasVendas(hoje_.addDays(-30), hoje_, true, false, listas_.documentos, r));
    EXPECT_EQ(coluna(listas_.documentos, "tipo"), (Linhas{"Orçamento", "Orçamento", "Orçamento"}));
    ASSERT_TRUE(accounts::BuscarMinhasVendas(hoje_.addDays(-30), hoje_, false, true, listas_.documentos, r));
    EXPECT_EQ(coluna(listas_.documentos, "id"), (Linhas{"71007"}));
    EXPECT_NE(pedidos("/sales/order/my").back().body.find(R"("status":"cancelada")"), std::string::npos);

    // A refused search says why and changes nothing.
    backoffice_.failNext(400, R"({"msg":"Periodo invalido"})", 1, "/sales/order/my");
    r.medidorDia = 7;
    EXPECT_FALSE(accounts::BuscarMinhasVendas(hoje_, hoje_.addDays(-1), false, false, listas_.documentos, r));
    EXPECT_EQ(r.medidorDia, 7);
    EXPECT_EQ(coluna(listas_.documentos, "id"), (Linhas{"71007"}));
    EXPECT_EQ(textos(), (Linhas{"Periodo invalido"}));
}

// The segment pages: every segment ("Todos") sends null, a segment its id; the slices count the
// customers or sum their purchases; an empty period gives an empty chart and list.
TEST_F(MinhasVendasTest, ClientesEVendasPorSegmento) {
    accounts::InfoSegmentos info;
    ASSERT_TRUE(accounts::BuscarVendasSegmento(hoje_.addDays(-30), hoje_, 0, true, false,
                                               listas_.clientesSegmento, info));
    EXPECT_EQ(pedidos("/sales/order/inf").back().body,
              R"({"data_venda_inicial":")" + dia(hoje_.addDays(-30)) + R"(","data_venda_final":")" +
                  dia(hoje_) + R"(","segmento_id":null,"carteira":"atendidoPorMim"})" + "\r\n");
    EXPECT_EQ(coluna(listas_.clientesSegmento, "id"), (Linhas{"2", "3", "4", "5"}));
    EXPECT_EQ(coluna(listas_.clientesSegmento, "n_segmento"),
              (Linhas{"VAREJO", "ATACADO", "NÃO INFORMADO", "VAREJO"}));
    auto fatias = [&] {
        Linhas out;
        for (const auto& f : info.fatias)
            out.push_back(f.segmento + "=" + std::to_string(f.valor));
        return out;
    };
    EXPECT_EQ(fatias(), (Linhas{"VAREJO=2.000000", "ATACADO=1.000000", "NÃO INFORMADO=1.000000"}));
    EXPECT_EQ(info.contagem, "4 Cliente(s)");

    ASSERT_TRUE(accounts::BuscarVendasSegmento(hoje_.addDays(-30), hoje_, 0, true, true,
                                               listas_.vendasSegmento, info));
    EXPECT_EQ(fatias(), (Linhas{"VAREJO=400.350000", "ATACADO=61.930000", "NÃO INFORMADO=250.000000"}));
    EXPECT_EQ(info.contagem, "4 Cliente(s) - R$: 712,28");

    ASSERT_TRUE(accounts::BuscarVendasSegmento(hoje_.addDays(-30), hoje_, 1, false, true,
                                               listas_.vendasSegmento, info));
    EXPECT_NE(pedidos("/sales/order/inf").back().body.find(R"("segmento_id":1,"carteira":"minhaCarteira")"),
              std::string::npos);
    EXPECT_EQ(coluna(listas_.vendasSegmento, "id"), (Linhas{"2", "5"}));

    ASSERT_TRUE(accounts::BuscarVendasSegmento(hoje_.addDays(1), hoje_.addDays(2), 0, true, true,
                                               listas_.vendasSegmento, info));
    EXPECT_TRUE(info.fatias.empty());
    EXPECT_EQ(listas_.vendasSegmento.recordCount(), 0);
    EXPECT_EQ(info.contagem, "0 Cliente(s) - R$: 0,00");
    EXPECT_TRUE(textos().empty());
}

// The segment list: "Todos" first, then the active segments by description, trimmed and in
// capitals.
TEST_F(MinhasVendasTest, ListaDeSegmentos) {
    accounts::CarregarSegmentos(listas_.segmentos);
    EXPECT_EQ(coluna(listas_.segmentos, "segmento"),
              (Linhas{"Todos", "ATACADO", "CONSTRUÇÃO CIVIL", "VAREJO"}));
    EXPECT_EQ(coluna(listas_.segmentos, "id"), (Linhas{"0", "2", "3", "1"}));
}

}  // namespace
