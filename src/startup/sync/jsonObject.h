// The reply of the data download: {"registro": n, "protocolo": "...", "resultado": {table: [rows]}},
// read from the file it was saved to, and the checks it must pass before any of it is written to
// the local tables.
//
// A refresh can carry every row of the shop (a price change over the whole catalogue): the reply is
// never held. Carregar parses the file once to check it and keep its head, writing the rows it
// checked in a compact form to a file beside it (a member's name only when it differs from the
// previous row's at the same place); Percorrer reads them back and hands them over one at a time,
// without parsing the reply again.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/json/json.h"

namespace pdv::startup {

class TJsonSincronize {
  public:
    // Holds an empty reply.
    TJsonSincronize() = default;
    // Removes the rows' file.
    ~TJsonSincronize();
    TJsonSincronize(const TJsonSincronize&) = delete;
    TJsonSincronize& operator=(const TJsonSincronize&) = delete;

    // Resets the reply, then reads the file: keeps "registro", "protocolo", the names of the
    // tables of "resultado" and their row counts, and checks every row (see Validar), writing
    // the rows to arquivo + ".linhas" (removed by Reiniciar and with the object) while no problem
    // was found. Raises json::ParseError for text that is not JSON and std::runtime_error when a
    // file cannot be read or written, when it is not an object or when "resultado" is present but
    // not an object.
    void Carregar(const std::filesystem::path& arquivo);
    // "registro"; raises json::ConversionError when it is not a number.
    int64_t Registros() const;
    // "protocolo" as text.
    std::string Protocolo() const;
    // Members of "resultado", in document order, and the rows each holds.
    std::size_t tableCount() const { return tabelas_.size(); }
    std::string NomeTabela(std::size_t indice) const { return tabelas_.at(indice).nome; }
    std::size_t TotalLinhas(std::size_t indice) const { return tabelas_.at(indice).linhas; }
    // Back to {"registro": 0 , "protocolo" : ""}, without rows.
    void Reiniciar();

    // The check of the whole of "resultado", made by Carregar: every table name and every member
    // name is a plain identifier, every table is an array of objects, every value is null, a
    // boolean, a number or a text, and the row keys ("id" and "hibrido_id", names trimmed) are
    // whole numbers within 64 bits when present (see rowKey). Returns the first problem as a
    // text for the operator, empty when there is none. temMarcaUpdate: set when some row
    // carries a member named "update" (the mark of the key lookup; Percorrer hands the rows over
    // without it).
    std::string Validar(bool* temMarcaUpdate = nullptr) const;

    // What Percorrer hands over, in document order.
    class Leitor {
      public:
        virtual ~Leitor() = default;
        virtual void tabela(std::size_t indice) = 0;  // the table's rows follow
        // A row: an object. mesmosNomes: its member names are those of the row before it in the
        // same table, in the same order.
        virtual void linha(platform::json::Value&& registro, bool mesmosNomes) = 0;
        virtual void fimTabela(std::size_t indice) = 0;

      protected:
        // Rows the reader is done with: while Percorrer runs they go back to its reading thread,
        // which fills them again with the next rows (or frees them), so the thread that writes
        // them spends no time on it; otherwise they are freed here.
        void descartar(platform::json::Array&& linhas);
        // An empty array for the reader's next rows: one that descartar emptied, with its room,
        // while Percorrer runs; otherwise a new one.
        platform::json::Array loteVazio();

      private:
        friend class TJsonSincronize;
        std::function<void(platform::json::Array&&)> descarte_;
        std::function<platform::json::Array()> loteVazio_;
    };
    // Hands over each table's rows, one at a time, on the calling thread, with their member
    // names trimmed and without the mark "update"; for a reply Validar
    // found no problem in. The rows are read back on a thread of its own a few thousand rows ahead
    // of the reader, so reading and writing overlap. Raises std::runtime_error when the rows'
    // file cannot be read, and what the reader raises; either way the reading has stopped when
    // it returns.
    void Percorrer(Leitor& leitor) const;

  private:
    struct Tabela {
        std::string nome;
        std::size_t linhas = 0;
    };
    std::filesystem::path linhas_;  // the rows as Carregar checked them
    platform::json::Value registro_;
    platform::json::Value protocolo_;
    std::vector<Tabela> tabelas_;
    std::string problema_;
    bool marcaUpdate_ = false;
};

}  // namespace pdv::startup
