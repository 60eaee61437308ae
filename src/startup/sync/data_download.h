// One pass of the data download: ask the terminal web host for the rows changed since the last
// confirmed download, write them into the local tables and confirm the download.
//
// Window-free and thread-free: the data thread runs passes on its own thread and hands progress
// to the main window; tests run passes in place. Everything is written through the calling
// thread's connection.
//
// The reply is saved to a file under the working folder's temp/ (removed when the pass ends) and
// parsed from there once, to check it whole, the rows it checked going to a compact file beside it;
// the rows are applied from that file. Neither step holds more than a block of rows and the rows
// read ahead for the next (a few thousand), whatever the size of the refresh.
//
// What a pass guarantees:
//  - the whole reply is checked (JSON, table and column names, row shapes, row keys) before any
//    of it is written; a reply that fails the check writes nothing;
//  - every table the reply names exists before any row is written (a missing one is created
//    from its single-table definition);
//  - each table's rows are written in one transaction: a table is applied whole or not at all;
//  - the download is confirmed only when every table was applied; an unconfirmed download comes
//    again and is applied again (rows already present are updated, never inserted twice).
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "platform/json/json.h"
#include "startup/database/estrutura.h"

namespace pdv::startup {

class TJsonSincronize;

// Progress of a table being applied, reported before each row: the row's place (from 1) and
// the table's row count. A table without rows reports nothing.
using ProgressoTabela = std::function<void(std::size_t linha, std::size_t total)>;

// Writes one table's downloaded rows in one transaction: rows present locally (by "id"; for
// produtos by "id" and "gradeamento_id") are updated, the others inserted; every row of
// financeiro_caixa is an update matched by "hibrido_id" that takes the back office's "id", and
// its rows whose status is "F" are then deleted. Rows are applied in order: a row that repeats an
// earlier row's key is applied after it; rows need not bring the same members. Member names are
// read trimmed; a row with no member that is a column of the table is left out and logged. After
// the parameter tables (parametros_venda, parametros_produto, parametros_fiscal, parametros_geral,
// quv_pdv) the session's caches are cleared. Raises on failure, with nothing of the table written.
// A pass streams its rows through the same writer without holding them.
void AplicarRegistros(const std::string& tabela, const platform::json::Array& linhas,
                      const ProgressoTabela& progresso = {});

class DataDownloadPass {
  public:
    // Text and kind ("processando", "normal" or "erro"), as the thread's status display takes them.
    using Relatar = std::function<void(const std::string& texto, const std::string& tipo)>;
    using Pausar = std::function<void(std::chrono::milliseconds)>;

    // token: the terminal token. pausar: how the pass waits (a plain sleep when empty).
    DataDownloadPass(std::string token, Relatar relatar, Pausar pausar = {});

    // One pass. True when it did not fail: nothing to download, or everything applied and
    // confirmed. Lowers SincronizarDados at its end in every case.
    bool BaixarAtualizacao();

    // Asked between two tables and before the confirmation: when it answers true the pass ends
    // there, unconfirmed (the thread is stopping).
    void setStopCheck(std::function<bool()> parar) { parar_ = std::move(parar); }
    // The pauses of the structure verification (after creating the upload queue and after a
    // single-table download).
    void setStructurePause(std::chrono::milliseconds pausa) { verificador_.definirPausa(pausa); }

    bool Falhou() const { return falhou_; }
    bool EstruturaVerificada() const { return verificador_.estruturaVerificada(); }
    // The protocol of the last download that came with content.
    const std::string& Protocolo() const { return protocolo_; }
    // Rows applied by the last pass.
    std::size_t LinhasAplicadas() const { return linhasAplicadas_; }

    // Applies a reply already loaded from its file (check, tables, rows read again from the
    // file table by table) without the download or the confirmation. True when everything was
    // applied.
    bool Aplicar(TJsonSincronize& dados);

    // Before a pass (whose status then stays the last shown): fills the product search's index slice by slice
    // (estrutura.h), pausing between two, until it is complete or a stop is asked; nothing when it is
    // complete already. A failure is reported and the next pass goes on from the last slice written.
    void CompletarIndiceBusca();

  private:
    void relatar(const std::string& texto, const std::string& tipo = "processando");
    void pausar(std::chrono::milliseconds ms);
    Resposta baixarEstrutura();
    Resposta baixarTabela(const std::string& tabela);
    class AplicadorDeTabelas;
    bool confirmar();
    bool interrompido();

    std::string token_;
    Relatar relatar_;
    Pausar pausar_;
    std::function<bool()> parar_;
    StructureChecker verificador_;
    std::string dataAuth_;
    std::string protocolo_;
    bool falhou_ = false;
    std::size_t linhasAplicadas_ = 0;
};

}  // namespace pdv::startup
