/*
 * Model behind the login window. Registrar posts the terminal's nickname to the back office, makes
 * a second call naming a company when the reply is 202 with a company list, and stores the local
 * and remote tokens in quv_pdv with first_sinc 'true'. PrimeiraSincronizacao reads that row back
 * into TokenRemoto; ConcluirPrimeiraSincronizacao then clears the flag for that token, so it
 * depends on the read coming first. ValidarUsuario finds the operator in usuarios by case-folded
 * e-mail and compares Md5Hex of the typed password with the stored digest.
 */
#include "startup/backoffice/model_login.h"

#include <QString>

#include "platform/db/query.h"
#include "platform/db/transaction.h"
#include "platform/dialogs/dialogs.h"
#include "platform/format/format.h"
#include "platform/text/ascii.h"
#include "platform/text/numbers.h"
#include "startup/backoffice/backoffice.h"
#include "startup/backoffice/model_request_http.h"
#include "startup/base/rotinas.h"
#include "startup/base/udm.h"
#include "startup/database/quv_conexao.h"
#include "startup/session/tobrik_pdv_sessao.h"

namespace pdv::startup {

namespace json = platform::json;
namespace dialogs = platform::dialogs;
using platform::text::trimBlanks;

namespace {

constexpr const char* kSelecione = "Selecione uma Empresa";
const std::string kNaoConcluido = "Registro do terminal não concluído: ";

// Digests are compared without an early exit, so the time taken tells nothing of the stored one.
bool mesmosBytes(std::string_view a, std::string_view b) {
    // A length mismatch already marks a difference, yet the loop still runs over the shorter
    // length.
    unsigned diferenca = a.size() == b.size() ? 0u : 1u;
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i)
        diferenca |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diferenca == 0;
}

}  // namespace

void TClassLogin::Registrar() {
    // A fresh GUID is made on every attempt, including ones that then fail.
    TokenLocal = NovoGuid();
    TRequisicao r;
    r.Metodo = "post";
    r.UrlBase = UrlApi(HostApi);
    r.Rota = "general/pdv";
    r.Usuario = Email;
    r.Senha = Senha;
    r.AdicionarHeader("canal-token", backofficeSettings().canalToken);
    json::Object corpo;
    corpo.put("origem", "D");
    corpo.put("apelido", Apelido);
    r.Corpo = corpo.toJson();

    // Reused for the company call: the same request is sent again with its body and headers, plus
    // empresa-id.
    const auto executar = [&] {
        bool ok = false;
        runWaiting(waitFor, [&] { ok = r.Executar(true); });
        return ok;
    };
    if (!executar()) {
        dialogs::error(kNaoConcluido + r.failureReason());
        return;
    }
    // 202 means the back office wants a company chosen before it issues the terminal token.
    if (r.Status == 202) {
        std::vector<std::string> linhas;
        try {
            json::Array empresas = json::parseArray(r.Resposta);
            for (auto& v : empresas) {
                json::Object& e = v.asObject();
                linhas.push_back(
                    platform::format::formatFloat("000000", static_cast<double>(e.integer("empresa_id"))) +
                    " " + e.str("razao") + "(" + e.str("empresa") + ")");
            }
        } catch (const std::exception& e) {
            GravarLog(std::string("Registro do terminal, lista de empresas: ") + e.what());
            dialogs::error(kNaoConcluido + "a lista de empresas do servidor não pôde ser lida");
            return;
        }
        const auto seletor = seams::companyChooser.get();
        const std::string escolha = seletor ? seletor(linhas) : std::string(kSelecione);
        // "000042 Loja(Centro)" yields 42. Without a chooser, the prompt text yields no number, so
        // empresa is 0 and the error below is shown.
        const int64_t empresa = platform::text::parseWhole(escolha.substr(0, 6)).value_or(0);
        if (empresa == 0) {
            dialogs::error("Nenhuma Empresa Selecionada");
            return;
        }
        r.AdicionarHeader("empresa-id", std::to_string(empresa));
        if (!executar()) {
            // This failure is shown as information, while the first call's failure is shown as an
            // error.
            dialogs::information(kNaoConcluido + r.failureReason());
            return;
        }
    }
    // Only a reply that carries the terminal token as a text registers the terminal.
    const auto token = textMember(r.RespostaJson, "token_pdv");
    // A second 202 also counts as no registration.
    if (r.Status == 202 || !token) {
        dialogs::error(kNaoConcluido + "o servidor não devolveu o token do terminal.");
        return;
    }
    TokenRemoto = *token;
    TConexao c;
    // first_sinc is stored as the text 'true', which PrimeiraSincronizacao compares as text.
    c.QryExec.setSql(
        "insert into quv_pdv (token_local, token_remoto, apelido, id, first_sinc) values (?, ?, ?, ?, "
        "'true')");
    c.QryExec.bind(1, TokenLocal);
    c.QryExec.bind(2, TokenRemoto);
    c.QryExec.bind(3, Apelido);
    // The terminal id comes from the reply's "id" member as text.
    c.QryExec.bind(4, r.RespostaJson["id"].asString());
    c.QryExec.execSql();
}

bool TClassLogin::PrimeiraSincronizacao() {
    TConexao c;
    c.Qry.setSql("select * from quv_pdv");
    c.Qry.open();
    if (c.Qry.eof()) {
        // With no terminal row, TokenRemoto is emptied, so callers can tell an unregistered
        // workstation.
        TokenRemoto.clear();
        return false;
    }
    TokenRemoto = c.Qry.fieldByName("token_remoto").asString();
    // Only the first row is read; only the exact text "true" means the first import is still due.
    return c.Qry.fieldByName("first_sinc").asString() == "true";
}

void TClassLogin::ConcluirPrimeiraSincronizacao() {
    TConexao c;
    // The row is matched by TokenRemoto, which PrimeiraSincronizacao or Registrar must have
    // filled.
    c.QryExec.setSql("update quv_pdv set first_sinc = 'false' where token_remoto = ?");
    c.QryExec.bind(1, TokenRemoto);
    c.QryExec.execSql();
}

bool TClassLogin::ValidarUsuario() {
    // Typed and stored e-mails are compared after the same folding, in full Unicode.
    const auto dobrar = [](std::string_view email) {
        return QString::fromStdString(std::string(trimBlanks(email))).toLower().toStdString();
    };
    const std::string procurado = dobrar(Email);
    TConexao c;
    // Users are scanned in rowid order, and the first whose folded e-mail matches wins when there
    // are duplicates.
    c.Qry2.setSql("select rowid, usuario from usuarios order by rowid");
    c.Qry2.open();
    int64_t linha = -1;
    for (; !c.Qry2.eof(); c.Qry2.next()) {
        if (dobrar(c.Qry2.field(1).asString()) == procurado) {
            linha = c.Qry2.field(0).asInteger();
            break;
        }
    }
    c.Qry2.close();
    c.Qry.setSql("select * from usuarios where rowid = ?");
    c.Qry.bind(1, linha);
    c.Qry.open();
    if (c.Qry.eof()) {
        dialogs::information("Usuario não encontrado");
        return false;
    }
    TSessao& sessao = Sessao();
    // The id and name go into the session before the active and password checks, so they stay set
    // even when the login is refused.
    sessao.UsuarioId = c.Qry.fieldByName("id").asInteger();
    sessao.UsuarioNome = c.Qry.fieldByName("nome_completo").asString();
    // Only "false" after trimming marks a user inactive; any other value, including empty, passes.
    if (trimBlanks(c.Qry.fieldByName("ativo").asString()) == "false") {
        dialogs::information("Usuario Inativo");
        return false;
    }
    const std::string guardada =
        platform::text::toLowerAscii(trimBlanks(c.Qry.fieldByName("senha").asString()));
    if (!mesmosBytes(Md5Hex(Senha), guardada)) {
        dialogs::information("Senha Invalida");
        return false;
    }
    return true;
}

}  // namespace pdv::startup
