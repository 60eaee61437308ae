// The back office's remote approval routes (auth/permission): a terminal posts an approval
// request, polls its state and may cancel it; a supervisor elsewhere approves or refuses it. Here
// the supervisor is played by the desk, which a test tells how and when to answer.
//
//   POST auth/permission         {"empresa_id", "tabela", "requerente_id", "text", "acao",
//                                 "tipo_liberacao", "status": "pendente", "schemaInfoID",
//                                 "objeto"} -> {"id": n, "status": "pendente"}
//   GET  auth/permission/<id>    -> {"id", "status", "autorizador_id", "n_autorizador",
//                                 "meio_liberacao"}; status "pendente" until the supervisor answers
//   PUT  auth/permission/<id>/   {"status": "cancelado"} with the header "motivo"
//
// Every route wants the bearer token of auth/token.
#pragma once

#include <httplib.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "support/backoffice/backoffice_state.h"

namespace pdv::test {

class SampleBackOffice;

// How the remote supervisor answers the pending requests.
struct PermissionAnswer {
    enum class Kind {
        Approve,
        Refuse,
        Never,  // the requests stay pending
    };
    Kind kind = Kind::Never;
    // Polls of a request answered "pendente" before the answer: with 2, the third poll gets it.
    int afterPolls = 0;
    int64_t approverId = 3;
    std::string approverName = "Marcos Antônio Ferreira";
    std::string means = "aplicativo";
};

// One approval request as the desk holds it.
struct PermissionRequest {
    int64_t id = 0;
    std::string body;          // as posted
    std::string status;        // "pendente", "autorizado", "negado" or "cancelado"
    int polls = 0;             // state polls received
    std::string cancelReason;  // the "motivo" header of the cancel
};

// The requests the terminals posted and the supervisor's behaviour. Safe from any thread.
class PermissionDesk {
  public:
    // Applies to every request still pending, from its next poll on.
    void setAnswer(PermissionAnswer answer);
    PermissionAnswer answer() const;

    std::vector<PermissionRequest> requests() const;  // in arrival order
    std::optional<PermissionRequest> request(int64_t id) const;

    // What the routes do.
    int64_t open(std::string body);
    // Counts a poll and lets the supervisor answer; nothing when there is no such request.
    std::optional<PermissionRequest> poll(int64_t id);
    // False when there is no such request.
    bool cancel(int64_t id, std::string reason);

  private:
    mutable std::mutex mutex_;
    PermissionAnswer answer_;
    std::vector<PermissionRequest> requests_;
};

// Adds the routes at the root of server, with a new desk for that back office's state.
void addPermissionRoutes(httplib::Server& server, BackOfficeState& state);

// The desk of a back office whose routes were added.
PermissionDesk& permissionDesk(SampleBackOffice& backOffice);

}  // namespace pdv::test
