#include "startup/database/tabelas_terminal.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <iterator>
#include <string>

#include "platform/db/query.h"
#include "platform/db/transaction.h"
#include "startup/base/rotinas.h"

namespace pdv::startup::tabelas_terminal {

namespace db = platform::db;

namespace {

constexpr Tabela kTabelas[] = {
    {"quv_pdv",
     "(token_local text, token_remoto text, apelido text, first_sinc text, modelo_default integer, id "
     "integer)"},
    {"sincronizacao", "( id integer PRIMARY KEY AUTOINCREMENT ,json text)"},
    {"sincronizacao_falha",
     "(id integer PRIMARY KEY AUTOINCREMENT, sincronizacao_id integer, json text, erro text, datacriacao "
     "text)"},
    {"condicional_close",
     "( hibrido_id integer PRIMARY KEY AUTOINCREMENT ,hibrido_venda_id integer,pdv_id integer)"},
    {"imagem_pendente",
     "(produto_id text not null, filename text not null, url text, tentativas integer not null default 0, "
     "primary key (produto_id, filename))"},
    {"nota_fiscal_pendente",
     "(id integer primary key autoincrement, chave_nfe text, serie_id integer, documento integer, json "
     "text not null, datacriacao text)"},
    {"fechamento_caixa_pendente",
     "(id integer primary key autoincrement, hibrido_id integer not null, caixa_id integer not null, "
     "status_anterior text, json text not null, datacriacao text)"},
};

void executar(db::Database& base, const std::string& sql) {
    db::Query q(base);
    q.setSql(sql);
    q.execSql();
}

// 0 -> 1: every table, where it is missing. A database of no version may hold any of them, each as
// it was first made, which is as this version makes it.
void criarTabelas(db::Database& base) {
    for (const Tabela& t : kTabelas)
        executar(base, "create table if not exists " + std::string(t.nome) + std::string(t.colunas));
}

// The step from version i to version i + 1.
using Passo = void (*)(db::Database&);
constexpr Passo kPassos[] = {criarTabelas};

int64_t versaoDe(db::Database& base) {
    db::Query q(base);
    q.setSql("pragma user_version");
    q.open();
    return q.field(0).asInteger();
}

}  // namespace

std::span<const Tabela> Tabelas() {
    return kTabelas;
}

int Versao() {
    return static_cast<int>(std::size(kPassos));
}

void Atualizar(db::Database& base) {
    if (versaoDe(base) >= Versao()) return;
    db::Transaction tx(base);
    // Read again under the write lock: another connection may have stepped it meanwhile.
    for (int64_t v = std::max<int64_t>(versaoDe(base), 0); v < Versao(); ++v) {
        kPassos[v](base);
        executar(base, "pragma user_version = " + std::to_string(v + 1));
    }
    tx.commit();
}

}  // namespace pdv::startup::tabelas_terminal

namespace pdv::startup {

Tdm& DataModuleCreate() {
    Tdm& modulo = Tdm::criar();
    try {
        tabelas_terminal::Atualizar(modulo.database());
    } catch (const std::exception& e) {
        GravarLog(std::string("Tabelas do terminal: ") + e.what());
        throw;
    }
    return modulo;
}

}  // namespace pdv::startup
