// A terminal of the sample shop talking to a running sample back office, for the customer
// subsystem's logic tests: the shop in the local database, the operator's session at terminal 7
// registered on the back office, the receipt printer a file, and the requests the back office got.
// The shop clock stands at 23:30 on 15 December 2026 (-03:00, already the 16th in UTC) for the
// terminal and the back office alike, so "today" is one day on both sides at any hour of the run.
#pragma once

#include <gtest/gtest.h>

#include <QDate>

#include <string>
#include <vector>

#include "platform/json/json.h"
#include "startup/session/tobrik_pdv_sessao.h"
#include "support/backoffice/recorded_requests.h"
#include "support/relogio.h"
#include "support/shop/rascunho_de_teste.h"

namespace pdv::test {

class TerminalHistoricoTest : public VendaNoBackOfficeTest {
  protected:
    void SetUp() override {
        VendaNoBackOfficeTest::SetUp();
        startup::TSessao& s = startup::Sessao();
        s.Config.set("porta", (home_ / "impressora.txt").string());
        s.Config.set("printDireto", false);
        s.Config.set("satMFE", false);
    }
    // The requests whose path starts with rota (after the host's root), in arrival order.
    std::vector<RecordedRequest> pedidos(const std::string& rota) const {
        return withPathStarting(backoffice_.requests(), rota);
    }
    // The body of the last such request, parsed.
    platform::json::Object ultimoCorpo(const std::string& rota) const {
        const auto p = pedidos(rota);
        EXPECT_FALSE(p.empty()) << rota;
        return p.empty() ? platform::json::Object() : platform::json::parseObject(p.back().body);
    }
    // What reached the receipt printer ("" when nothing).
    std::string impresso() const {
        return std::filesystem::exists(home_ / "impressora.txt") ? home_.read("impressora.txt")
                                                                 : std::string();
    }
    std::vector<std::string> textos() { return dialogs_->texts(); }

    static std::string dia(const QDate& d) { return d.toString("yyyy-MM-dd").toStdString(); }

    RelogioFixo relogio_{horaLoja(QDate(2026, 12, 15), QTime(23, 30))};
};

}  // namespace pdv::test
