// A home with the sample shop imported into the local database, a running sample back office that
// knows the terminal, and the sample operator logged in (operador@loja.exemplo, level 2). For the
// authorisation tests of the logic and of the window.
#pragma once

#include <chrono>
#include <fstream>
#include <stdexcept>
#include <string>

#include "startup/approval/controller_liberacao.h"
#include "startup/backoffice/backoffice.h"
#include "startup/database/estrutura.h"
#include "startup/database/quv_conexao.h"
#include "startup/database/tabelas_terminal.h"
#include "startup/session/tobrik_pdv_sessao.h"
#include "startup/terminal_da_sessao.h"
#include "support/backoffice/client_conf.h"
#include "support/backoffice/recorded_requests.h"
#include "support/backoffice/routes_permission.h"
#include "support/backoffice/sample_back_office.h"
#include "support/db_values.h"
#include "support/scripted_dialogs.h"
#include "support/temp_home.h"

namespace pdv::test {

struct AmbienteLiberacao {
    TempHome home;
    SampleBackOffice backoffice;
    ScopedDialogs dialogs;
    std::string terminal;

    AmbienteLiberacao() {
        using namespace pdv::startup;
        backoffice.start();
        const std::string url = backoffice.baseUrl();
        home.write("conf.ini", clientConf(url));
        Producao = true;
        DataModuleCreate();
        createSession();
        { TConexao c; }
        if (!AplicarEstrutura(backoffice.shop().ddl()).ok) throw std::runtime_error("estrutura da loja");
        terminal = backoffice.state().addTerminal(1, "Caixa 1").token;
        {
            std::ofstream script(home / "script.db", std::ios::binary);
            ScriptOptions opcoes;
            opcoes.terminalToken = terminal;
            backoffice.shop().writeScript(script, opcoes);
        }
        TConexao c;
        if (!c.ImportarScript()) throw std::runtime_error("carga da loja: " + home.read("importacao.txt"));
        TSessao& s = Sessao();
        s.UsuarioId = 1;
        s.UsuarioNome = "Ana Paula Ribeiro";
        s.UsuarioEmail = "operador@loja.exemplo";
        s.UsuarioSenha = "1234";
        pdv::test::terminalDaSessao(terminal);
    }
    ~AmbienteLiberacao() {
        using namespace pdv::startup;
        seams::approvalWindow.fill({});
        TPermissaoWait::setRoundDuration(std::chrono::seconds(1));
        releaseSession();
        Tdm::destroy();
        backoffice.stop();
    }
    AmbienteLiberacao(const AmbienteLiberacao&) = delete;
    AmbienteLiberacao& operator=(const AmbienteLiberacao&) = delete;

    PermissionDesk& mesa() { return permissionDesk(backoffice); }

    void sql(const std::string& texto) { execute(startup::banco(), texto); }
    std::string valor(const std::string& texto) { return value(startup::banco(), texto); }

    // Requests to the back office whose method is metodo and whose path starts with prefixo.
    std::vector<RecordedRequest> pedidos(const std::string& metodo, const std::string& prefixo) {
        return withPathStarting(backoffice.requests(), prefixo, metodo);
    }
};

}  // namespace pdv::test
