// Upkeep of the local database's structure: applying the back office's table definitions, the
// product indexes, and the verification a synchronisation thread runs before it writes data. The
// tables the terminal needs of its own are made when the database opens (tabelas_terminal.h).
//
// Nothing here shows a window or talks to the network: downloads are handed in as functions and
// progress goes out through a callback, so the same code serves the login, the data thread and
// the first import. Everything runs on the calling thread's connection.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json/json.h"

namespace pdv::startup {

namespace json = platform::json;

// A reply of the back office as the structure routines need it.
struct Resposta {
    int status = 0;
    std::string texto;
};

inline bool isSuccessStatus(const Resposta& r) {
    return r.status >= 200 && r.status <= 207;
}

// Fixed statements of the local structure.
inline constexpr const char* kDeleteOldNcmList = "delete from lista_ncm where id < 39394";

// True when the local database has a table of that name (ASCII case ignored, as SQLite does).
bool VerificarTabela(std::string_view tabela);

// The product search's index: an FTS5 trigram table over the descricao, gtin and referencia of
// produtos, whose text it reads from produtos by rowid (it holds no copy), kept in step by three
// triggers on produtos, and the index of produtos by description (idx_produtos_descricao) the
// search reads in order when no pattern can use the trigrams. VACUUM keeps the rowids of produtos
// because the table has indexes.
//
// A big catalogue is not indexed in one go: the index is made empty, then filled in slices of rows
// by rowid (AvancarIndiceBuscaProdutos), each in its own short transaction, by the data download
// thread between its passes. Meanwhile produtos_busca_carga holds the last rowid filled and the
// triggers follow only the rows up to it; the first step makes the description index, the last
// slice puts the plain triggers in place. A search that finds the index not ready reads produtos
// alone (in the description index's order once it is there).
inline constexpr const char* kTabelaBuscaProdutos = "produtos_busca";
inline constexpr int64_t kLinhasPorEtapaBusca = 20000;
inline constexpr std::chrono::milliseconds kPausaEntreEtapasBusca{50};
// The index holds every row: its table, the description index and the three triggers are there as
// this version makes them.
bool IndiceBuscaProdutosPronto();
// The index is being filled (its table, the table of the last rowid and the triggers of that state).
bool IndiceBuscaProdutosEmCarga();
// Drops all of it (the wipe and the script of a first import do: the script's data-only rules
// refuse what the index's module does, and deleting produtos would go through it row by row).
void RemoverIndiceBuscaProdutos();
// Makes the index empty, to be filled from the first rowid, in one transaction.
void IniciarIndiceBuscaProdutos();
// Fills the next slice of up to `linhas` rows in one transaction; the last one completes the index.
// True when the index is complete (also when it already was); false while rows remain or when there
// is no index being filled.
bool AvancarIndiceBuscaProdutos(int64_t linhas);
// The verification's part: when produtos has the columns the index reads and the index is neither
// ready nor being filled, starts it again and fills the first slice (a small shop is done at once).
void CriarIndiceBuscaProdutos();
// Fills slice after slice of `linhasPorEtapa` rows, pausing between two, until the index is complete (true)
// or `parar` says stop (false); also false when there is no index being filled.
bool ContinuarIndiceBuscaProdutos(const std::function<bool()>& parar,
                                  const std::function<void(std::chrono::milliseconds)>& pausar,
                                  int64_t linhasPorEtapa = kLinhasPorEtapaBusca);

struct StructureResult {
    bool ok = true;                      // false when a CREATE or an index failed (the pass stopped)
    std::vector<std::string> criadas;    // tables created
    std::vector<std::string> alteradas;  // tables that gained columns
    std::vector<std::string> recusados;  // names that are not plain identifiers, skipped
    std::string erro;                    // message of the failure that stopped the pass
    std::string sql;                     // the statement that failed
};

// Applies a definition array ([{"item": table, "ddl": [...]}, ...]) in order: a table that
// exists (by `existe`, VerificarTabela when empty) is altered, any other is created. A bad name
// is skipped, logged and listed; a failing CREATE or index stops the pass with ok = false.
StructureResult AplicarEstrutura(const json::Array& itens,
                                 const std::function<bool(const std::string&)>& existe = {});

// The structure verification of a synchronisation thread.
class StructureChecker {
  public:
    // Progress: text and kind ("processando", "normal" or "erro").
    using Relatar = std::function<void(const std::string& texto, const std::string& tipo)>;
    // Download of the full definition array.
    using BaixarEstrutura = std::function<Resposta()>;
    // Download of one table's column array.
    using BaixarTabela = std::function<Resposta(const std::string& tabela)>;

    // Who runs it: the texts differ slightly between the two threads.
    enum class Origem {
        Dados,               // the data thread: failures end "<message> <statement>"
        PrimeiraImportacao,  // the first import: "<message> : <statement>", "tabela X Validada..."
    };

    StructureChecker(Origem origem, Relatar relatar, BaixarEstrutura baixarEstrutura,
                     BaixarTabela baixarTabela = {});

    // Runs the whole verification; the failed flag is cleared first. True when it did not fail;
    // the structure is then marked verified.
    bool VerificarEstrutura();

    // The product indexes and the product search's index (see kTabelaBuscaProdutos), in one
    // transaction.
    bool VerificarIndicesProdutos();
    // Whether the table exists; when it does not and `baixar` is set (and a single-table
    // download was given), its definition is downloaded and the table created.
    bool ValidarTabela(const std::string& tabela, bool baixar);
    bool BaixarEstruturaTabela(const std::string& tabela);

    bool falhou() const { return falhou_; }
    void definirFalha(bool falhou) { falhou_ = falhou; }
    bool estruturaVerificada() const { return verificada_; }
    // The last definition pass applied by VerificarEstrutura.
    const StructureResult& resultado() const { return resultado_; }

    // The pauses after creating the upload queue and after a single-table download.
    void definirPausa(std::chrono::milliseconds pausa) { pausa_ = pausa; }

  private:
    void relatar(const std::string& texto, const std::string& tipo = "processando");
    void executar(const std::string& sql);
    void pausar();

    Origem origem_;
    Relatar relatar_;
    BaixarEstrutura baixarEstrutura_;
    BaixarTabela baixarTabela_;
    std::atomic<bool> falhou_{false};
    std::atomic<bool> verificada_{false};
    std::chrono::milliseconds pausa_{500};
    std::string ultimoSql_;  // the last statement prepared, for failure texts
    StructureResult resultado_;
};

}  // namespace pdv::startup
