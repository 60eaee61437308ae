// The fields of a list, described once for the list's table and for the grid over it.
#pragma once

#include <span>

#include "platform/table/table.h"

namespace pdv::platform::table {

// How a grid column shows its value: as it is, as a date and time or as money (the formats the
// window gives its grid).
enum class FormatoColuna { Texto, DataHora, Dinheiro };

// Short names for tables of fields written as data (`using namespace platform::table::abreviacoes;`).
namespace abreviacoes {
inline constexpr FieldType S = FieldType::String;
inline constexpr FieldType I = FieldType::Integer;
inline constexpr FieldType F = FieldType::Float;
inline constexpr FieldType M = FieldType::Currency;
inline constexpr FieldType B = FieldType::Boolean;
inline constexpr FieldType D = FieldType::Date;
inline constexpr FieldType DT = FieldType::DateTime;
inline constexpr FormatoColuna DATA = FormatoColuna::DataHora;
inline constexpr FormatoColuna DIN = FormatoColuna::Dinheiro;
inline constexpr FormatoColuna TXT = FormatoColuna::Texto;
}  // namespace abreviacoes

// One field of a list; a field with a title is a grid column, in the list's order. The width is
// the column's in pixels (0: the grid's default).
struct CampoLista {
    const char* nome;
    FieldType tipo;
    const char* titulo = nullptr;
    int largura = 0;
    FormatoColuna formato = FormatoColuna::Texto;
};

// Adds the fields to the table, in order, each with its title (none for an untitled field).
void DefinirColunas(Table& tabela, std::span<const CampoLista> campos);

}  // namespace pdv::platform::table
