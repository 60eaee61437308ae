// A terminal of the sample shop for session tests: a temporary home, the sample back office, a
// registered terminal with the first import applied, the session created and an operator logged
// in. Dialogs go to a scripted service.
#pragma once

#include <string>

#include "startup/backoffice/backoffice.h"
#include "startup/backoffice/estrutura_login.h"
#include "startup/backoffice/model_login.h"
#include "startup/database/quv_conexao.h"
#include "startup/database/tabelas_terminal.h"
#include "startup/session/tobrik_pdv_sessao.h"
#include "startup/sync/sincFirst.h"
#include "support/backoffice/client_conf.h"
#include "support/backoffice/sample_back_office.h"
#include "support/db_values.h"
#include "support/scripted_dialogs.h"
#include "support/temp_home.h"

namespace pdv::test {

// Registers this home's terminal on the back office its conf.ini names, as the login window does
// (the sample operator, under that nickname), and applies the first import; the data module and
// the session must exist. The terminal token, or "" when the registration or the import failed.
inline std::string registrarEImportar(const std::string& apelido) {
    { startup::TConexao c; }  // a new database gets its terminal table
    startup::TClassLogin login;
    login.Apelido = apelido;
    login.Email = "operador@loja.exemplo";
    login.Senha = "1234";
    login.Registrar();
    if (!login.PrimeiraSincronizacao() || !startup::AtualizarEstrutura()) return {};
    startup::TSincFirst sinc(login.TokenRemoto, [](const std::string&) {});
    sinc.setPauses(false);
    sinc.BaixarCargaInicial();
    if (!sinc.Sucesso()) return {};
    login.ConcluirPrimeiraSincronizacao();
    return login.TokenRemoto;
}

class LojaImportada {
  public:
    // Operators of the sample shop (usuarios.id): 1 operador (level 2), 3 gerente (level 1).
    static constexpr int64_t kOperador = 1;
    static constexpr int64_t kGerente = 3;

    LojaImportada() {
        backoffice.start();
        const std::string url = backoffice.baseUrl();
        home.write("conf.ini", clientConf(url));
        startup::Producao = true;
        startup::DataModuleCreate();
        startup::createSession();
        ok = !registrarEImportar("Caixa 1").empty();
        entrar("operador@loja.exemplo", "1234");
        dialogs->clear();
    }
    ~LojaImportada() {
        if (startup::sessionExists()) startup::releaseSession();
        startup::Tdm::destroy();
        backoffice.stop();
    }
    LojaImportada(const LojaImportada&) = delete;
    LojaImportada& operator=(const LojaImportada&) = delete;

    // Logs an operator in (the session then holds its id and name).
    bool entrar(const std::string& email, const std::string& senha) {
        startup::TClassLogin l;
        l.Email = email;
        l.Senha = senha;
        return l.ValidarUsuario();
    }

    // The first column of the first row as text; "<sem linha>" without one.
    static std::string valor(const std::string& sql, SqlValues params = {}) {
        return value(startup::banco(), sql, params);
    }
    static void executar(const std::string& sql, SqlValues params = {}) {
        execute(startup::banco(), sql, params);
    }

    TempHome home;
    SampleBackOffice backoffice;
    ScopedDialogs dialogs;
    bool ok = false;  // registered and imported
};

}  // namespace pdv::test
