// A draft of the sample shop for the tests that make one directly: the terminal of the sale tests
// (VendaLocalTest) registered on a sample back office on 127.0.0.1 that conf.ini points at, and the
// rows a test puts on a draft (item_de_rascunho.h).
#pragma once

#include <string>
#include <utility>

#include "sale/venda_local.h"
#include "startup/terminal_da_sessao.h"
#include "support/backoffice/client_conf.h"
#include "support/backoffice/sample_back_office.h"
#include "support/shop/item_de_rascunho.h"

namespace pdv::test {

// The sale tests' terminal (VendaLocalTest) registered on a running sample back office that
// conf.ini points at, under the name apelido, the session speaking for it; antesDeIniciar runs just
// before the back office starts (for the routes a test adds).
class VendaNoBackOfficeTest : public VendaLocalTest {
  protected:
    explicit VendaNoBackOfficeTest(std::string apelido = "Caixa 1") : apelido_(std::move(apelido)) {}
    void SetUp() override {
        antesDeIniciar();
        backoffice_.start();
        home_.write("conf.ini", clientConf(backoffice_.baseUrl()));
        VendaLocalTest::SetUp();
        terminal_ = backoffice_.state().addTerminal(1, apelido_).token;
        terminalDaSessao(terminal_);
    }
    void TearDown() override {
        VendaLocalTest::TearDown();
        backoffice_.stop();
    }
    virtual void antesDeIniciar() {}

    SampleBackOffice backoffice_;
    std::string terminal_;  // the terminal's token at the back office

  private:
    std::string apelido_;
};

}  // namespace pdv::test
