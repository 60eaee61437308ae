// A terminal of the sample shop for the customer tests: the shop's rows in the database of a
// temporary home, the operator's session at terminal 7 of company 1, registered on a sample back
// office on 127.0.0.1 that conf.ini points at, and the scripted dialog service
// (VendaNoBackOfficeTest); with the requests of the person routes and the local rows read.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/backoffice/recorded_requests.h"
#include "support/db_values.h"
#include "support/shop/rascunho_de_teste.h"

namespace pdv::test {

class ClientesLocalTest : public VendaNoBackOfficeTest {
  protected:
    // The requests to the person routes whose path starts with prefix (the method when given).
    std::vector<RecordedRequest> pedidos(const std::string& prefix = "/relationship/person",
                                         const std::string& metodo = {}) {
        return withPathStarting(backoffice_.requests(), prefix, metodo);
    }
    std::vector<std::string> linhas(const std::string& sql, SqlValues valores = {}) {
        return rows(startup::banco(), sql, valores);
    }
};

}  // namespace pdv::test
