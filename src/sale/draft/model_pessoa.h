// The person model: a customer's or a collaborator's local record, searched and checked by the
// pickers of people (the person frame, the seller picker, the customer search), and the customer's
// cashback and enrolments the sale asks the back office for. The rest of the customer model (the
// back office's record, registration, phones) is accounts::TPessoa, which derives from this one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/db/query.h"
#include "platform/seam/seam.h"
#include "startup/backoffice/backoffice.h"

namespace pdv::startup {
class TConexao;
}

namespace pdv::sale {

class TPessoa {
  public:
    // Search filters. A name-like filter matches its words in order with anything between them
    // (every blank is a wildcard), ASCII letters in any case.
    bool Colaborador = false;       // collaborators (colaborador = 'true') instead of customers
    std::string Id;                 // exact id; when given, the only filter
    std::string Nome;               // name filter; also set by ValidarCadastro
    std::string Fantasia;           // trade-name filter
    std::string FiltroDocumento;    // cpf_cnpj filter
    std::string Fone;               // a phone of the person holds these digits
    int64_t EmpresaRegistroId = 0;  // company of registration, when above 0

    // Cashback of the last ConsultarCashback.
    double CashbackDisponivel = 0;
    double CashbackFuturo = 0;
    double CashbackAliquota = 0;

    // The people the filters select, in the connection's main query (Qry), ordered by name: id,
    // nome, fantasia, cpf_cnpj, codigooff, n_empresa_registro, cashback ("Sim" in the cashback
    // programme, else "Não") and fone, the person's latest active phone laid out by its length
    // ("(11) 9.1234-5678", "(11)3456-7890", any other length as stored; empty without one).
    // With an Id, that person alone, whatever his kind or state (an Id that is not a whole number
    // selects nobody); otherwise the active customers (collaborators with Colaborador) that every
    // filter given matches.
    void Pesquisar(startup::TConexao& conexao) const;

    // Reads the person of that id: no row or a blank name shows "Registro invalido", an inactive
    // one "Cadastro esta Inativado" (error boxes), both false; otherwise Nome := the person's
    // name, true.
    bool ValidarCadastro(const std::string& id);
    // The same check for a person registered at a terminal and not yet sent, by its offline code.
    bool ValidarCodigoOff(const std::string& codigo);

    // The customer's cashback from the back office: one GET "relationship/person/<id>/cashback" on
    // the main API host with the bearer token, run through waitFor. Only for an id that reads as
    // a whole number above 1 (else false, no message). A refusal or no reply shows the reply's
    // "msg" (or the raw reply, or why no reply came) in an error box: false. Otherwise the three
    // cashback figures are set ("disponivel", "futuro", "cashback_aliquota_aplicar"): true.
    bool ConsultarCashback(const std::string& id, const startup::WaitFor& waitFor = {});

    // Enrols the customer in the discount club (AtivarClube) or the cashback programme
    // (AtivarCashback): one PUT "relationship/person/<id>/clube" (or ".../cashback") without a
    // body on the main API host with the bearer token, run through waitFor. Accepted: the local
    // pessoas row gets clube_ativacao (programa_cashback) 'true', and the result is true. Refused
    // or no reply: the reply's "msg" (or the raw reply, or why no reply came) in an error box,
    // nothing local changes, false.
    bool AtivarClube(const std::string& id, const startup::WaitFor& waitFor = {});
    bool AtivarCashback(const std::string& id, const startup::WaitFor& waitFor = {});

  private:
    bool validar(const char* sql, const platform::db::Param& chave);
    bool ativar(const std::string& id, const char* programa, const char* coluna,
                const startup::WaitFor& waitFor);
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

// Opens the customer history of a person id through the seam customerHistory, for the windows of
// every subsystem above the sale; an empty seam is said.
void AbrirHistoricoCliente(int64_t pessoaId);

}  // namespace pdv::sale
