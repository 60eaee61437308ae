// The conditional lists' reports: a moment of the list shows as the back office's text wrote it,
// whatever the machine's zone.
#include "conditional/listagem_condicional.h"

#include <gtest/gtest.h>

#include "platform/json/json.h"
#include "platform/report/gui_application.h"
#include "platform/table/table.h"
#include "support/relogio.h"

namespace {

namespace json = pdv::platform::json;

// A moment the machine's clock skips (Chatham's daylight-saving night) shows as written.
TEST(ListagemCondicional, AMomentTheMachinesZoneSkipsShowsAsWritten) {
    pdv::test::guiApplication();
    pdv::test::FusoDaMaquina chatham("Pacific/Chatham");
    pdv::platform::table::Table lista;
    pdv::conditional::DefinirListaCondicional(lista);
    lista.loadJson(json::parseArray(
        R"([{"id": 41, "cli_nome": "Ana", "data_emissao": "2026-09-27 03:00:00.000", "pecas": 2}])"));
    const pdv::platform::report::Document d = pdv::conditional::RelatorioSimples(lista);
    ASSERT_FALSE(d.pages.empty());
    const auto emissao = d.pages[0].named("data_emissao");
    ASSERT_EQ(emissao.size(), 1u);
    EXPECT_EQ(emissao[0]->text.toStdString(), "27/09/2026 03:00");
}

// The list's pending total is a sum of money: nothing where money cannot hold it, never a wrapped
// figure.
TEST(ListagemCondicional, TotalPendenteEmDinheiro) {
    pdv::platform::table::Table lista;
    pdv::conditional::DefinirListaCondicional(lista);
    const auto linha = [&lista](int64_t pendente) {
        lista.append();
        lista.field("total_pendente").setCurrency(pendente);
        lista.post();
    };
    EXPECT_EQ(pdv::conditional::TotalPendente(lista), 0);
    linha(9'000'000'000'000'000'000);  // 900.000.000.000.000,00
    linha(564'900);
    EXPECT_EQ(pdv::conditional::TotalPendente(lista), 9'000'000'000'000'564'900);
    linha(9'000'000'000'000'000'000);
    EXPECT_EQ(pdv::conditional::TotalPendente(lista), std::nullopt);
}

}  // namespace
