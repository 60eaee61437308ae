// A terminal of the sample shop for the customer tests: the shop's rows in the database of a
// temporary home, the operator's session at terminal 7 of company 1, registered on a sample back
// office on 127.0.0.1 that conf.ini points at, and the scripted dialog service.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "startup/loja_local.h"
#include "support/backoffice/client_conf.h"
#include "support/backoffice/recorded_requests.h"
#include "support/backoffice/sample_back_office.h"
#include "support/db_values.h"
#include "support/scripted_dialogs.h"
#include "support/temp_home.h"

namespace pdv::test {

class ClientesLocalTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { shop_ = new SampleShop(sampleDataDir()); }
    static void TearDownTestSuite() {
        delete shop_;
        shop_ = nullptr;
    }
    void SetUp() override {
        backoffice_.start();
        home_.write("conf.ini", clientConf(backoffice_.baseUrl()));
        startup::DataModuleCreate();
        loja::carregarLoja(*shop_);
        const std::string terminal = backoffice_.state().addTerminal(1, "Caixa 1").token;
        loja::sql("update quv_pdv set id = 7, token_remoto = ?", {terminal});
        loja::abrirSessao(terminal);
    }
    void TearDown() override {
        startup::releaseSession();
        startup::Tdm::destroy();
        backoffice_.stop();
    }

    // The requests to the person routes whose path starts with prefix (the method when given).
    std::vector<RecordedRequest> pedidos(const std::string& prefix = "/relationship/person",
                                         const std::string& metodo = {}) {
        return withPathStarting(backoffice_.requests(), prefix, metodo);
    }
    std::vector<std::string> linhas(const std::string& sql, SqlValues valores = {}) {
        return rows(startup::banco(), sql, valores);
    }

    static SampleShop* shop_;
    TempHome home_;
    ScopedDialogs dialogs_;
    SampleBackOffice backoffice_;
};

inline SampleShop* ClientesLocalTest::shop_ = nullptr;

}  // namespace pdv::test
