// A terminal of the sample shop for the sale tests: the shop's tables and rows in the local
// database of a temporary home, the operator's session at terminal 7 of company 1 (price table 1,
// stock location 1), and draft sales made as the sale window makes them. Tests add the rows their
// case needs with sql().
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "startup/loja_local.h"
#include "support/backoffice/sample_back_office.h"
#include "support/db_values.h"
#include "support/scripted_dialogs.h"
#include "support/temp_home.h"

namespace pdv::test {

class VendaLocalTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { shop_ = new SampleShop(sampleDataDir()); }
    static void TearDownTestSuite() {
        delete shop_;
        shop_ = nullptr;
    }
    void SetUp() override {
        startup::DataModuleCreate();
        loja::carregarLoja(*shop_);
        loja::sql("update quv_pdv set id = 7, token_remoto = ?", {std::string(kToken)});
        loja::abrirSessao(kToken);
    }
    void TearDown() override {
        startup::releaseSession();
        startup::Tdm::destroy();
    }

    // A draft sale (status 'rascunho') of company 1 at this terminal; returns its hibrido_id.
    int64_t novaVenda(int64_t cliente = 1, int64_t tabela = 1, int64_t armazenamento = 1) {
        return loja::novoRascunho(cliente, tabela, armazenamento);
    }

    // The given columns of a sale's rows in venda_itens, one text per row, in the order of their
    // local ids.
    static std::vector<std::string> itens(int64_t venda, const std::string& colunas) {
        return rows(startup::banco(),
                    "select " + colunas + " from venda_itens where hibrido_venda_id = ? order by hibrido_id",
                    {venda});
    }

    // The item table made again, empty, under the name given: a table is created with the case of
    // the name the back office's definition gives it (CriarTabela), and SQLite names it so to the
    // hooks that watch its writes. Its index is made again too.
    static void criarTabelaDeItens(const std::string& nome) {
        loja::sql("drop table venda_itens");
        platform::json::Array definicao;
        for (const platform::json::Value& item : shop_->ddl())
            if (item.asObject()["item"].asString() == "venda_itens")
                definicao.add(item).asObject().set("item", nome);
        ASSERT_EQ(definicao.size(), 1u);
        ASSERT_TRUE(startup::AplicarEstrutura(definicao).ok);
        ASSERT_TRUE(verificarIndicesProdutos());
        ASSERT_EQ(loja::valor("select name from sqlite_schema where name = 'venda_itens' collate nocase"),
                  nome);
    }

    static constexpr const char* kToken = "ABCDEF0123456789ABCDEF0123456789";
    static SampleShop* shop_;
    TempHome home_;
    ScopedDialogs dialogs_;
};

inline SampleShop* VendaLocalTest::shop_ = nullptr;

}  // namespace pdv::test
