// A terminal of the sample shop that talks to a sample back office of its own, for the tests of
// the conditional subsystem: conditionals are made on that back office as the windows make them.
#pragma once

#include <string>
#include <vector>

#include "conditional/condicional_de_teste.h"
#include "conditional/controller_condicional.h"
#include "support/backoffice/conditional_routes.h"
#include "support/backoffice/recorded_requests.h"
#include "support/shop/rascunho_de_teste.h"

namespace pdv::test {

using conditional::TCondicional;

class CondicionalTest : public VendaNoBackOfficeTest {
  protected:
    // A new conditional (or reservation) of a customer (2 unless told), seller 5, price table 1.
    TCondicional novo(int64_t tipo = 1, int64_t cliente = 2) {
        TCondicional c = condicionalDeTeste({.cliente = cliente, .tipo = tipo});
        EXPECT_TRUE(c.Criar());
        return c;
    }
    // The requests to sales/conditional since the last clearRequests().
    std::vector<RecordedRequest> pedidos() {
        return withPathStarting(backoffice_.requests(), "/sales/conditional");
    }
    ConditionalStore& condicionais() { return conditionalStore(backoffice_); }
};

}  // namespace pdv::test
