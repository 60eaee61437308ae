// A terminal of the sample shop for the sale windows' tests (Qt Test): the shop's rows in the
// database of a temporary home, the operator's session at terminal 7 of company 1 (price table 1,
// stock location 1), the scripted dialog service, and draft sales made as the sale window makes
// them. Make one per test function.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/db/query.h"
#include "startup/database/estrutura.h"
#include "startup/database/tabelas_terminal.h"
#include "startup/loja_local.h"
#include "startup/session/tobrik_pdv_sessao.h"
#include "support/backoffice/client_conf.h"
#include "support/backoffice/sample_back_office.h"
#include "support/db_values.h"
#include "support/scripted_dialogs.h"
#include "support/shop/caixa_de_teste.h"
#include "support/temp_home.h"

namespace pdv::test {

// The shop's rows in the database of the current home, terminal 7 of company 1 registered on the
// back office ("Caixa 1"), and the operator's session opened with its token. colunasPdv: more
// "column = value" settings of quv_pdv, joined to the terminal's own; antesDaSessao runs just
// before the session opens (for other parameters the session reads).
inline std::string registrarTerminal(const SampleShop& loja, SampleBackOffice& backoffice,
                                     const std::string& colunasPdv = {},
                                     const std::function<void()>& antesDaSessao = {}) {
    loja::carregarLoja(loja);
    const std::string terminal = backoffice.state().addTerminal(1, "Caixa 1").token;
    loja::sql("update quv_pdv set id = 7, token_remoto = ?" + (colunasPdv.empty() ? "" : ", " + colunasPdv),
              {terminal});
    if (antesDaSessao) antesDaSessao();
    loja::abrirSessao(terminal);
    return terminal;
}

// The sample shop and its running back office for a whole Qt Test case: made in initTestCase,
// dropped in cleanupTestCase.
struct LojaEBackOffice {
    SampleShop shop{sampleDataDir()};
    SampleBackOffice backoffice;
    LojaEBackOffice() { backoffice.start(); }
    ~LojaEBackOffice() { backoffice.stop(); }
};

// One test function's terminal on that back office: a temporary home whose conf.ini points at it,
// the scripted dialogs, the data module and the operator's session (registrarTerminal's
// colunasPdv and antesDaSessao; fiscal: more lines of conf.ini's [fiscal] section, as clientConf
// takes them). Made in init, dropped in cleanup after the windows that use it.
class TerminalRegistrado {
  public:
    explicit TerminalRegistrado(LojaEBackOffice& loja, const std::string& colunasPdv = {},
                                const std::function<void()>& antesDaSessao = {},
                                const std::string& fiscal = {}) {
        home.write("conf.ini", clientConf(loja.backoffice.baseUrl(), fiscal));
        startup::DataModuleCreate();
        token = registrarTerminal(loja.shop, loja.backoffice, colunasPdv, antesDaSessao);
    }
    ~TerminalRegistrado() {
        startup::releaseSession();
        startup::Tdm::destroy();
    }
    TerminalRegistrado(const TerminalRegistrado&) = delete;
    TerminalRegistrado& operator=(const TerminalRegistrado&) = delete;

    TempHome home;
    ScopedDialogs dialogs;
    std::string token;  // the terminal's token at the back office
};

// The set-up a window test case shares, for its slots to call: the shop and its back office for the
// whole case (abrirLoja in initTestCase, fecharLoja in cleanupTestCase), a registered terminal for
// each test function (abrirTerminal in init, with TerminalRegistrado's settings; fecharTerminal in
// cleanup, after the windows that use it), and the members the test functions read.
class JanelasNaLoja {
  protected:
    void abrirLoja() {
        loja_ = std::make_unique<LojaEBackOffice>();
        backoffice_ = &loja_->backoffice;
    }
    void fecharLoja() {
        backoffice_ = nullptr;
        loja_.reset();
    }
    void abrirTerminal(const std::string& colunasPdv = {}, const std::function<void()>& antesDaSessao = {},
                       const std::string& fiscal = {}) {
        terminal_ = std::make_unique<TerminalRegistrado>(*loja_, colunasPdv, antesDaSessao, fiscal);
        dialogs_ = &terminal_->dialogs;
        home_ = &terminal_->home;
    }
    void fecharTerminal() {
        dialogs_ = nullptr;
        home_ = nullptr;
        terminal_.reset();
    }

    std::unique_ptr<LojaEBackOffice> loja_;
    SampleBackOffice* backoffice_ = nullptr;
    std::unique_ptr<TerminalRegistrado> terminal_;
    ScopedDialogs* dialogs_ = nullptr;
    TempHome* home_ = nullptr;
};

class TerminalVenda {
  public:
    TerminalVenda() {
        static SampleShop loja(sampleDataDir());
        startup::DataModuleCreate();
        loja::carregarLoja(loja);
        loja::sql("update quv_pdv set id = 7, token_remoto = ?", {std::string(kToken)});
        loja::abrirSessao(kToken);
        if (!verificarIndicesProdutos()) throw std::runtime_error("índices dos produtos");
    }
    ~TerminalVenda() {
        startup::releaseSession();
        startup::Tdm::destroy();
    }
    TerminalVenda(const TerminalVenda&) = delete;
    TerminalVenda& operator=(const TerminalVenda&) = delete;

    // A draft sale of company 1 at this terminal (loja::novoRascunho); its hibrido_id.
    int64_t novaVenda() { return loja::novoRascunho(); }

    void sql(const std::string& texto, SqlValues valores = {}) { loja::sql(texto, std::move(valores)); }
    std::vector<std::string> linhas(const std::string& texto) { return rows(startup::banco(), texto); }
    std::vector<std::string> textos() { return dialogs->texts(); }
    // The last box's text; "" when none was shown.
    std::string ultimo() {
        const auto t = dialogs->texts();
        return t.empty() ? std::string() : t.back();
    }

    static constexpr const char* kToken = "ABCDEF0123456789ABCDEF0123456789";
    TempHome home;
    ScopedDialogs dialogs;
    std::string token;  // the terminal's token at the back office
};

}  // namespace pdv::test
