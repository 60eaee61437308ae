// The fiscal copies a terminal numbered and has not queued yet, so that a stop never loses a note
// the authority may hold.
//
// A fiscal copy is stored (table nota_fiscal_pendente) in the same transaction that takes its
// number, with its signed note and the status "pendente" (kStatusPendente) when the note was made,
// and leaves the table in the transaction that queues it for upload: a number is never used
// without its copy stored, and a copy is queued once. A copy found there with its note still
// pending (a stop while it was sent, or an answer that proved nothing) is resolved by asking the
// authority the note's situation by its key: authorised or denied, it is recorded with the
// protocol and queued; not in the authority's base (217), the same signed note is sent again and
// its answer recorded, except an answer that proves nothing (a duplicate, 204 or 539, or a late
// sending refused, 704: platform::fiscal::onlySituationResolves), after which the authority is
// asked again and only an authorised or denied situation is recorded, else the copy stays
// pending. A copy without a note, or whose answer was recorded, is queued as it is.
//
// The resolution runs at every emission, before the new number is taken, and once after login on
// a thread of its own (a job after login the main window starts and stops, app/seams.cpp). It
// shows nothing: what it does and why it could not is logged to log_contabil. A copy being
// emitted is held by its emitter (ReservaNotaPendente), so no resolution touches it meanwhile; a
// resolution holds each copy it works on and reads it again once held
// (startup::resolveStoredRows), so two resolutions at once resolve and queue it once. Each copy is read on
// its own: one that cannot be read is logged and kept, and the others are resolved.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/json/json.h"
#include "startup/backoffice/backoffice.h"
#include "startup/base/held_rows.h"

namespace pdv::printing {

namespace notas_pendentes {

// Every statement on the table is here; each runs on this thread's connection, inside the
// caller's transaction when there is one. The table is among the terminal's own
// (startup/database/tabelas_terminal.h).

// Stores the copy (its text without the certificate's password, as it may leave the terminal);
// returns the row's id.
int64_t gravar(const platform::json::Object& documento);
// Replaces the stored copy.
void atualizar(int64_t id, const platform::json::Object& documento);

struct Nota {
    int64_t id = 0;
    platform::json::Object documento;
};
// The stored copies' ids, in the order they were stored, listed by startup::storedRowIds.
std::vector<int64_t> ids();
// The stored copy of that row; none when it is no longer there. Raises when it cannot be read:
// its text is no JSON object, or holds no numbered sale with items, each an object with its
// product (produto_id) and its quantity (quantidade).
std::optional<Nota> ler(int64_t id);
// Every stored copy that can be read, in the order they were stored, each read on its own: one
// that cannot be read is logged to log_contabil and left stored.
std::vector<Nota> todas();

// Queues the copy as a "venda" entry and deletes its row, in one transaction (a savepoint inside
// the caller's); the upload flag rises once the entry is committed. False, with nothing written, when the row
// is no longer there.
bool enfileirar(int64_t id, const platform::json::Object& documento);

}  // namespace notas_pendentes

// Holds a stored copy for the one working on it: a resolution skips a held copy. Process-wide
// (startup::RowHold on the table).
class ReservaNotaPendente {
  public:
    static constexpr std::string_view kTabela = "nota_fiscal_pendente";

    // Holds the copy; false when another holds it.
    bool reservar(int64_t id);

  private:
    startup::RowHold reserva_;
};

// Resolves every stored copy no one holds, oldest first, as said above; returns how many were
// queued. usuarioId goes into a sefaz record it writes. The authority's calls run through waitFor;
// with parar, a raised flag stops them (a call in flight is cut, a pause between queries ends) and
// the resolution ends. Never raises: a copy it could not resolve stays stored and is logged.
int ResolverNotasPendentes(int64_t usuarioId, const startup::WaitFor& waitFor = {},
                           const std::atomic<bool>* parar = nullptr);

}  // namespace pdv::printing
