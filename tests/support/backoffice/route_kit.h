// What the sample back office's route files share: the JSON content type, a refusal a handler
// throws and the route answers as {"msg"}, a route's preamble (the terminal's token, the body read,
// the refusal or fault answered), a JSON reply, a data file read as JSON, a product's price, the
// registry through which tests find a route file's store for a given back office, and a store's part
// of the state kept across restarts.
#pragma once

#include <httplib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>

#include "platform/json/json.h"
#include "support/backoffice/backoffice_state.h"
#include "support/backoffice/routes.h"
#include "support/shop/sample_shop.h"

namespace pdv::test {

inline constexpr const char* kJson = "application/json; charset=utf-8";

// A request the back office refuses: status and message.
struct Recusa {
    int status;
    std::string msg;
};

[[noreturn]] inline void recusar(int status, std::string msg) {
    throw Recusa{status, std::move(msg)};
}

// A request's body as a JSON object; any other body is refused with 400 and recusa.
inline platform::json::Object corpoObjeto(const httplib::Request& req,
                                          const std::string& recusa = "Corpo da requisição inválido") {
    try {
        return platform::json::parseObject(req.body);
    } catch (const std::exception&) {
        recusar(400, recusa);
    }
}

// Runs a route's handler: a Recusa it throws answers {"msg"} with its status, any other fault 500
// with its text, in place of whatever tratar() had put in the response.
template <class Tratar>
void responderFalhas(httplib::Response& res, Tratar&& tratar) {
    try {
        tratar();
    } catch (const Recusa& r) {
        res = httplib::Response();
        replyMessage(res, r.status, r.msg);
    } catch (const std::exception& e) {
        res = httplib::Response();
        replyMessage(res, 500, e.what());
    }
}

// A route of a registered terminal: a request without its bearer token gets 401 "Token inválido"
// and tratar() does not run; otherwise as responderFalhas.
template <class Tratar>
void atender(const httplib::Request& req, httplib::Response& res, const BackOfficeState& estado,
             Tratar&& tratar) {
    if (!bearerAuthorized(req, estado)) return replyMessage(res, 401, "Token inválido");
    responderFalhas(res, std::forward<Tratar>(tratar));
}

inline void responder(httplib::Response& res, const platform::json::Value& corpo, int status = 200) {
    res.status = status;
    res.set_content(corpo.toJson(), kJson);
}

// The JSON of a sample data file; a file that cannot be opened throws "<falta>: <path>".
inline platform::json::Value lerJson(const std::filesystem::path& arquivo, const std::string& falta) {
    std::ifstream in(arquivo, std::ios::binary);
    if (!in) throw std::runtime_error(falta + ": " + arquivo.string());
    return platform::json::parse(std::string(std::istreambuf_iterator<char>(in), {}));
}

// A product's price in one of the sample shop's price tables (produtos_preco_venda); 0 when the
// table holds none for it. Where a route names no table, a product's price is table 1's.
inline double precoDeVenda(const SampleShop& shop, int64_t produto, int64_t tabela = 1) {
    for (const platform::json::Value& r : shop.rows("produtos_preco_venda")) {
        const platform::json::Object& o = r.asObject();
        if (o["produto_id"].asInteger() == produto && o["tabela_id"].asInteger() == tabela)
            return o["valor"].asNumber();
    }
    return 0;
}

// The stores of one kind, one per back office, found by the back office's state. A store lives as
// long as the routes that hold it; after that it is no longer found, and its entry goes when the
// next store is kept.
template <class Store>
class RegistroPorBackOffice {
  public:
    void guardar(const BackOfficeState& estado, const std::shared_ptr<Store>& store) {
        std::lock_guard lock(mutex_);
        std::erase_if(stores_, [](const auto& item) { return item.second.expired(); });
        stores_[&estado] = store;
    }
    std::shared_ptr<Store> achar(const BackOfficeState& estado) const {
        std::lock_guard lock(mutex_);
        const auto it = stores_.find(&estado);
        return it == stores_.end() ? nullptr : it->second.lock();
    }

  private:
    mutable std::mutex mutex_;
    std::map<const BackOfficeState*, std::weak_ptr<Store>> stores_;
};

// The store's part of what the back office keeps across a restart, under nome: its kept() when
// saved, given back to its restore() when loaded (nothing once the store is gone).
template <class Store>
void guardarParte(BackOfficeState& estado, std::string nome, const std::shared_ptr<Store>& store) {
    std::weak_ptr<Store> fraco = store;
    estado.addKeptPart(
        std::move(nome),
        [fraco]() -> platform::json::Value {
            auto s = fraco.lock();
            return s ? s->kept() : platform::json::Value();
        },
        [fraco](const platform::json::Value& v) {
            if (auto s = fraco.lock()) s->restore(v);
        });
}

}  // namespace pdv::test
