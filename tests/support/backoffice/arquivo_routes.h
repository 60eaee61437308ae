// Files the back office stores for the company, the fiscal certificate among them: the resolver
// of their download addresses (POST get/ with {"arquivo": [name]}, answered {"arquivo": [url]}, 404
// for a name it does not store), the files themselves (GET arquivos/<name>) and the address of the
// company's certificate (GET general/parameters/certificate, bearer token, {"url": ...}; 404 when
// none is set). The addresses point back at this server, as the request reached it.
#pragma once

#include <httplib.h>

#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "support/backoffice/backoffice_state.h"

namespace pdv::test {

// What the routes serve; tests fill it. Safe from any thread. Not kept across restarts.
class StoredFiles {
  public:
    void put(std::string name, std::string bytes);
    void remove(const std::string& name);
    std::optional<std::string> get(const std::string& name) const;
    // The stored file general/parameters/certificate points at; empty: none.
    void setCertificate(std::string name);
    std::string certificate() const;

  private:
    mutable std::mutex mutex_;
    std::map<std::string, std::string> files_;
    std::string certificate_;
};

// files and state must outlive the server.
void addArquivoRoutes(httplib::Server& server, BackOfficeState& state, StoredFiles& files);

}  // namespace pdv::test
