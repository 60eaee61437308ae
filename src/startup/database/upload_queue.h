// The local upload queue: table sincronizacao, one JSON text per entry, sent to the back office
// by the upload thread in id order and deleted once accepted; and sincronizacao_falha, where an
// entry that can never be accepted is kept. Every statement on these two tables is here.
//
// Each function runs on this thread's connection to the local database, inside the caller's
// transaction when there is one. The tables are among the terminal's own (tabelas_terminal.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pdv::startup::upload_queue {

// Appends the entry text; returns its id. The upload flag (SincronizarEnvio) is raised once the
// entry is committed (platform::db::afterCommit): at once outside a transaction, else after the
// caller's outermost commit, and not at all when it is rolled back. Every writer of the queue
// comes through here.
int64_t insert(const std::string& texto);

struct Entry {
    int64_t id;
    std::string json;
};
// Up to limit entries whose id is above afterId, in id order.
std::vector<Entry> readAfter(int64_t afterId, int limit);

// Deletes an entry (the back office accepted it).
void remove(int64_t id);

// Moves an entry that can never be accepted into sincronizacao_falha, with the error and the
// moment (ISO-8601 text), in one transaction.
void moveToFailed(int64_t id, const std::string& texto, const std::string& erro, const std::string& quando);

}  // namespace pdv::startup::upload_queue
