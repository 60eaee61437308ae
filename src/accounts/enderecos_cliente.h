// A customer's addresses at the counter: the CEP lookup and the street finder of the back office,
// a new address saved on the back office and copied into pessoas_endereco, and the active local
// addresses the delivery-address chooser offers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/json/json.h"
#include "startup/backoffice/backoffice.h"

namespace pdv::accounts {

// What the back office knows of a CEP.
struct EnderecoCep {
    std::string endereco, complemento, bairro, cidade, uf, ibge, pais;
};

// GET relationship/person/cep/<the CEP's digits>. Found ("encontrado" true): the address. Not
// found: nothing, no message. Refused or no reply: the reply's "msg", or "#002 Verifique sua
// conexão com internet: " and the reply, in an error box; nothing.
std::optional<EnderecoCep> ConsultarCep(const std::string& cep, const startup::WaitFor& waitFor = {});

// The street finder: POST relationship/person/cep/address {"logradouro", "cidade", "uf"} (as
// typed). Accepted: the reply's rows (bairro, complemento, endereco, cidade, uf, ibge, pais, cep),
// in its order. Refused, no reply or a reply that is not a list: the reply's "msg", or "#002
// Verifique sua conexão com internet: " and the reply, in an error box; nothing.
std::optional<platform::json::Array> BuscarLogradouro(const std::string& logradouro,
                                                      const std::string& cidade, const std::string& uf,
                                                      const startup::WaitFor& waitFor = {});

// A new address as the address form holds it.
struct NovoEndereco {
    std::string cep, endereco, numero, complemento, cidade, uf, bairro, ibge, tipo, pais;
    bool principal = false;
};

// The first check the address fails, as the message the operator reads; nothing when it passes.
// Always: number, street, country and city. In Brazil ("brasil" in any case, blanks around
// ignored) also the IBGE code, the state and a CEP of exactly 8 digits.
std::optional<std::string> ConferirEndereco(const NovoEndereco& e);

// Saves a new address of the customer: the checks (their message in an information box: -1,
// nothing sent), then POST relationship/person/<customer id>/address with {cep (digits),
// endereco, numero, complemento, cidade, uf, bairro, ibge, tipo, pais (trimmed), principal}.
// Accepted with the new address's id: the address goes into pessoas_endereco with pessoa_id, id
// and ativo 'true' (the delivery-address chooser offers it at once), and the id is returned.
// Otherwise the reply's "msg" (or "#002 Verifique sua conexão com internet: " and the reply) in
// an error box, nothing local: -1.
int64_t GravarEnderecoCliente(const std::string& pessoaId, const NovoEndereco& e,
                              const startup::WaitFor& waitFor = {});

// An address the delivery-address chooser offers.
struct EnderecoSelecao {
    int64_t id = 0;
    std::string principal;                                               // 'true', 'false' or "" as stored
    std::string tipo;                                                    // "Sem Inf." when blank
    std::string endereco, numero, complemento, bairro, cep, cidade, uf;  // trimmed
};

// The customer's active addresses, the principal ones first (then by id).
std::vector<EnderecoSelecao> EnderecosParaSelecao(int64_t clienteId);

}  // namespace pdv::accounts
