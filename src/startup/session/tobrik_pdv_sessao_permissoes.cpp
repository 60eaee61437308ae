// The session's operator permissions: the level of an operator and whether a level may call a
// back-office route with a method.
#include <string>

#include "platform/dialogs/dialogs.h"
#include "platform/text/ascii.h"
#include "startup/database/first_row.h"
#include "startup/session/tobrik_pdv_sessao.h"

namespace pdv::startup {

std::string TSessao::NivelUsuario(const std::string& userId) {
    const std::string usuario = userId.empty() ? std::to_string(UsuarioId) : userId;
    return FirstRow::read("select nivel_id from usuario_schema where usuario_id = ? ", {usuario})
        .trimmed("nivel_id");
}

bool TSessao::VerificarPermissao(const std::string& url, const std::string& metodo, std::string nivel) {
    // A level "1" stands for the level of the operator at the keyboard.
    if (platform::text::trimBlanks(nivel) == "1") nivel = NivelUsuario({});
    if (nivel == "1") return true;

    const FirstRow regra = FirstRow::read(
        "select ni.permissao from nivel_itens ni "
        "left join recurso_acao ra on ra.id = ni.tobrik_recurso_acao_id "
        "left join recurso r on r.id = ra.recurso_id "
        "where url = ? and metodo = ? and ni.nivel_id = ? ",
        {url, metodo, nivel});
    if (!regra.found()) {
        platform::dialogs::information("recurso não identificado\nHost: " + url + "\nMetodo: " + metodo +
                                       "\nNivel: " + nivel);
        return false;
    }
    return regra.isTrue("permissao");
}

}  // namespace pdv::startup
