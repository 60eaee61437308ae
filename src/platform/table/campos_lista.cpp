/*
 * Turns list field descriptions into table fields, in order; a null title becomes an empty one.
 */
#include "platform/table/campos_lista.h"

namespace pdv::platform::table {

void DefinirColunas(Table& tabela, std::span<const CampoLista> campos) {
    for (const CampoLista& c : campos)
        tabela.addField(c.nome, c.tipo, c.titulo ? c.titulo : "");
}

}  // namespace pdv::platform::table
