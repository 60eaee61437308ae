// The back office's person routes the terminal calls:
//
//   GET  relationship/person/<id>[/]          -> the person's whole record: the registration fields,
//                                               "nascimento" (dd/mm/yyyy), "enderecos", "fones",
//                                               "emails", "classificacao"
//   POST relationship/person                  -> registers a customer (body as the quick
//                                               registration sends it); with "validar-fone: true"
//                                               a phone some person already has gives 202
//                                               {"msg", "lista": [{id, nome, fantasia, apelido}]}
//                                               and registers nobody; otherwise 200 with the new
//                                               person, his "fones" and "enderecos" (ids given),
//                                               with the shop's initial credit limit of 300,00
//   POST relationship/person/<id>/address     -> a new address of the person: 200 with it and its id
//   GET  relationship/person/cep/<8 digits>   -> {"encontrado": true, endereco, complemento, bairro,
//                                               cidade, uf, ibge, pais} or {"encontrado": false}
//   POST relationship/person/cep/address      -> the CEPs of a street {"logradouro", "cidade", "uf"}
//   GET  relationship/person/check/whatsapp/<number> -> {"error": false} for a number on WhatsApp
//                                               (a Brazilian mobile: 55, the area code and 9 digits
//                                               starting with 9; any other country's number of 8 to
//                                               15 digits), {"error": true, "msg"} otherwise
//   GET  relationship/person/<id>/cashback  -> {"disponivel", "futuro", "cashback_aliquota_aplicar"}
//   GET  relationship/person/<id>/credit-situation -> {"limiteDisponivel", "vencido"}
//   PUT  relationship/person/<id>/clube, PUT relationship/person/<id>/cashback (enrolment, no body)
//       -> 200 {"msg": ...}
//
// The people are the sample shop's (data/sample/rows) and those terminals registered; CEPs come
// from data/sample/ceps.json. A customer gets the figures of data/sample/cashback.json (zeros when
// the file names none for that person) and the credit situation of data/sample/credit_situation.json
// (else his whole limitecredito available and nothing overdue); an unknown person gets 404 {"msg"}.
// Bad input is refused with 400 {"msg"} as the real back office does (a registration without a
// name, an invalid or already registered CPF/CNPJ, an address without street, number or city, a
// Brazilian address without a CEP of 8 digits or its IBGE code). Every route wants the bearer token
// of auth/token.
//
// What terminals register is kept in the back office's state (kept across restarts) and held for
// the next data refresh, as the real back office sends new people to every terminal.
#pragma once

#include <httplib.h>

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/json/json.h"
#include "support/backoffice/backoffice_state.h"
#include "support/backoffice/routes.h"

namespace pdv::test {

class SampleBackOffice;

// The people and addresses terminals registered. Usable from any thread while the server runs.
class PersonState {
  public:
    // Each registered person as the back office keeps him, with his "fones" and "enderecos".
    std::vector<platform::json::Object> registeredPersons() const;
    // The addresses added to any person through the address route, in arrival order.
    std::vector<platform::json::Object> addedAddresses() const;

    // ---- used by the routes ----
    std::optional<platform::json::Object> registered(int64_t id) const;
    // Gives the person his id and his phone and addresses theirs, keeps him and returns him.
    platform::json::Object addPerson(platform::json::Object person);
    // Gives the address its id, keeps it and returns it.
    platform::json::Object addAddress(platform::json::Object address);

    platform::json::Value kept() const;
    void restore(const platform::json::Value& kept);

  private:
    mutable std::mutex mutex_;
    std::vector<platform::json::Object> persons_;
    std::vector<platform::json::Object> addresses_;
    // The back office's own sequences, far from the sample's ids.
    int64_t lastPerson_ = 9000;
    int64_t lastPhone_ = 9000;
    int64_t lastAddress_ = 9000;
};

void addPersonRoutes(httplib::Server& server, BackOfficeState& state, ShopSource shop,
                     const std::filesystem::path& dataDir);

// The person state of a back office; throws std::logic_error when it has no person routes.
PersonState& personState(const BackOfficeState& state);
PersonState& personState(SampleBackOffice& backOffice);

// A person the back office knows, as every route that answers about her reads her: the sample
// shop's row or the one a terminal registered, with her "fones" and "enderecos" (the addresses
// added to her since included); nothing for an id it does not know. A back office without the
// person routes knows the shop's people alone.
std::optional<platform::json::Object> knownPerson(const BackOfficeState& state, const SampleShop& shop,
                                                  int64_t id);
// Her principal address (else her first); an empty object when she has none.
platform::json::Object principalAddress(const platform::json::Object& person);
// Her principal phone (else her first) as its digits were kept; "" when she has none.
std::string principalPhone(const platform::json::Object& person);

}  // namespace pdv::test
