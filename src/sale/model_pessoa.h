// The person model: a customer's or a collaborator's local record, searched and checked by the
// pickers of people (the person frame, the seller picker).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/db/query.h"
#include "platform/seam/seam.h"

namespace pdv::startup {
class TConexao;
}

namespace pdv::sale {

class TPessoa {
  public:
    // Search filters.
    bool Colaborador = false;       // collaborators (colaborador = 'true') instead of customers
    std::string Id;                 // exact id; blank: any
    std::string Nome;               // name filter, blanks inside match any run; also set by ValidarCadastro
    int64_t EmpresaRegistroId = 0;  // company of registration, when above 0

    // The people the filters select, in the connection's main query (Qry): id, nome, codigooff,
    // n_empresa_registro, ordered by name. An Id that is not a whole number selects nobody.
    void Pesquisar(startup::TConexao& conexao) const;

    // Reads the person of that id: no row shows "Registro invalido", an inactive one "Cadastro
    // esta Inativado" (error boxes), both false; otherwise Nome := the person's name, true.
    bool ValidarCadastro(const std::string& id);
    // The same check for a person registered at a terminal and not yet sent, by its offline code.
    bool ValidarCodigoOff(const std::string& codigo);

  private:
    bool validar(const char* sql, const platform::db::Param& chave);
};

// A person chosen in the customer search: the back office's id, or the offline code of a person
// registered at this terminal and not yet sent (id 0 then).
struct PessoaEscolhida {
    int64_t id = 0;
    std::string codigoOff;
};

namespace seams {
// The customer search in pick mode (collaborators when asked). Nothing picked: no value.
// Empty: the person frame tells the operator the search is not available.
inline platform::seam::Seam<std::optional<PessoaEscolhida>(bool colaboradores)> customerSearch{
    "customerSearch"};
// The customer history window of a person id, modally. Empty: the operator is told it is not
// available.
inline platform::seam::Seam<void(int64_t pessoaId)> customerHistory{"customerHistory"};
}  // namespace seams

}  // namespace pdv::sale
