// The reply of the data download: {"registro": n, "protocolo": "...", "resultado": {table: [rows]}}
// and the checks it must pass before any of it is written to the local tables.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/json/json.h"

namespace pdv::startup {

class TJsonSincronize {
  public:
    // Holds an empty object.
    TJsonSincronize() = default;

    // Resets the document, then parses the text. Raises json::ParseError for text that is not
    // JSON and std::runtime_error when it is not an object or "resultado" is present but not
    // an object.
    void Carregar(std::string_view texto);
    // "registro"; raises json::ConversionError when it is not a number.
    int64_t Registros() const;
    // "protocolo" as text.
    std::string Protocolo() const;
    // Members of "resultado", in document order.
    std::size_t tableCount() const;
    std::string NomeTabela(std::size_t indice) const;
    // Selects the index-th member's rows; raises std::runtime_error when they are not an array.
    platform::json::Array& SelecionarTabela(std::size_t indice);
    platform::json::Array& Linhas() { return *linhas_; }
    // Back to {"registro": 0 , "protocolo" : ""}.
    void Reiniciar();

    const platform::json::Object& Documento() const { return documento_; }

    // Checks the whole of "resultado" without writing anything: every table name and every
    // member name is a plain identifier, every table is an array of objects, every value is
    // null, a boolean, a number or a text, and the row keys ("id" and "hibrido_id") are whole
    // numbers when present. Returns the first problem as a text for the operator, empty when
    // there is none. temMarcaUpdate: set when some row carries a member named "update" (the
    // mark of the key lookup, which the rows must lose before they are applied).
    std::string Validar(bool* temMarcaUpdate = nullptr) const;

  private:
    platform::json::Object documento_;
    platform::json::Array* linhas_ = &vazio_;
    platform::json::Array vazio_;
};

}  // namespace pdv::startup
